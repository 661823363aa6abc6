#pragma once
// Whole files addressed by ko::Path, compressed files (one zlib stream), and
// the conversion between ko::Path and file-system paths.
//
// Writers never replace a good file with a partial one: the bytes go to a
// temporary file in the same folder, which is renamed over the target only
// when it was written completely. No filesystem exception leaves these
// functions; failures are reported as false.
// Any thread; each call does file I/O and may allocate, and shares nothing
// between calls.

#include "core/Path.h"
#include "core/TextFragment.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

struct cJSON;

// Compressed files larger than this are refused without being read.
constexpr std::size_t kMaxCompressedFileSize = 20971519;
// Every compressed file that inflates to at most this many bytes loads,
// whatever its own size: the smallest of the largest buffers that
// loadCompressed tries. Writers of files that must load back keep to it.
constexpr std::size_t kMaxInflatedFileSize = kMaxCompressedFileSize + 1;
// Whole-file reads refuse larger files unless their kind asks for less.
constexpr std::size_t kMaxReadFileSize = 268435456;

// ---- paths -----------------------------------------------------------------

// The separator before every element: a, b, c gives "/a/b/c"; the empty Path "".
ko::TextFragment pathToAbsoluteText(ko::Path path, char32_t separator = U'/');
std::filesystem::path pathToFilesystemPath(ko::Path path);
// The elements of a file-system path. A path of more than 15 elements cannot
// be held by a ko::Path and gives the empty Path instead of a shortened one.
ko::Path filesystemPathToPath(const std::filesystem::path& path);
ko::TextFragment lastElementText(ko::Path path);
// path without the elements of base when it starts with them, else path.
ko::Path relativePath(ko::Path base, ko::Path path);

// ---- file-system queries and changes ----------------------------------------

bool fileExists(ko::Path path);
bool isDirectory(ko::Path path);
// Creates the folder and every missing parent.
bool createDirectory(ko::Path path);
// Creates the missing folders above the file, then the file itself, empty
// (an existing file is emptied).
bool createFile(ko::Path path);
bool setCurrentPath(ko::Path path);

// ---- whole files -------------------------------------------------------------

bool writeBinaryFile(ko::Path path, const std::vector<std::uint8_t>& bytes);
bool writeTextFile(ko::Path path, const ko::TextFragment& text);
bool writeCompressedFile(ko::Path path, const std::vector<std::uint8_t>& bytes);

// True only when the whole file was read; on failure the output is untouched.
// Only regular files of at most maxBytes are read: a FIFO, a device or a
// folder is refused at once, without blocking.
bool readBinaryFile(ko::Path path, std::vector<std::uint8_t>& bytes,
                    std::size_t maxBytes = kMaxReadFileSize);
bool readTextFile(ko::Path path, ko::TextFragment& text, std::size_t maxBytes = kMaxReadFileSize);
// True only for a complete, valid zlib stream whose inflated bytes fit the
// largest buffer tried; on failure the output is untouched.
bool loadCompressed(ko::Path path, std::vector<std::uint8_t>& bytes);

// ---- JSON fields (first member whose name matches the key ignoring case) ----

extern const char kNullValueString[];
ko::TextFragment getJSONString(const cJSON* object, const char* key);
double getJSONDouble(const cJSON* object, const char* key);
int getJSONInt(const cJSON* object, const char* key);

namespace ko
{
namespace files
{
// The same operations on file-system paths.
bool readWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                   std::size_t maxBytes = kMaxReadFileSize);
bool writeFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size);
bool compressBytes(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out);
// Inflates one complete zlib stream; false when it is damaged, truncated or
// inflates to more than maxOutput bytes.
bool inflateBytes(const std::uint8_t* in, std::size_t size, std::size_t maxOutput,
                  std::vector<std::uint8_t>& out);
bool loadCompressedFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);
}  // namespace files
}  // namespace ko
