// The binary form of a Tree<Value>, used inside patch files, partials files and
// the controller state. Little-endian and packed:
//   u64 count of pairs, u64 total byte length of the form (header included),
//   then per node with a defined Value (depth first, children in tree order)
//   a path record ('P', 24-bit length, the path text joined with "/") and the
//   Value's record.
// Any thread, one thread per tree; reading and writing allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Path.h"
#include "core/Tree.h"
#include "core/Value.h"

struct cJSON;

using ValueTreeBinary = std::vector<uint8_t>;

// The form of the tree. The root's own value is not written. Empty (not even a
// header) when a path or a Value is too long for its record: callers treat an
// empty result as a failed write.
std::vector<uint8_t> valueTreeToBinary(const Tree<Value>& tree);

// The tree of a form. Rejected input gives an empty tree: fewer than 17 bytes,
// fewer bytes than the stored total length, a count of 0, or any record that
// would run past the end of the input (a form is never read by halves).
Tree<Value> binaryToValueTree(const std::vector<uint8_t>& bytes);
Tree<Value> binaryToValueTree(const uint8_t* data, size_t size);

// Adds the parsed JSON items starting at item (and everything below them) to
// target under prefix, and returns a copy of the target. Array elements are
// named by their index, object members by their key (a key holding "/" gives
// several levels). Numbers become floats, strings texts (or blobs when they
// start with "!BLOB!" followed by Base64); true, false and null add nothing.
Tree<Value> jsonItemsToValueTree(const cJSON* item, Tree<Value>& target, bool isArray,
                                 ko::Path prefix);

// The tree of a whole JSON document (from the members of its root object); an
// empty tree when the text does not parse.
Tree<Value> jsonTextToValueTree(const char* text, size_t lengthInBytes);
