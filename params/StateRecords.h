// Readers of the processor's component state.
//
// Record form: for each "processor_state" parameter, its name as a state
// string (int32 length, then that many uint32 code points) followed by its
// real value in the form of the reader's current value type (float32; a
// state string; int32 byte count and the bytes; nothing for other types).
// A length of 0 ends the records. Plain-float form: at most one float32 real
// value per "processor_state" parameter, nothing else. Everything is
// little-endian.
//
// Readers report how they stopped as a symbol: "ok", "end" (length 0),
// "name_too_long" (length above 256), "early_end" (the stream ended before a
// length), "cut" (the stream ended inside a record) or "bad_length" (a
// negative length or byte count).
// Any thread, one thread per stream; reading allocates.
#pragma once

#include <vector>

#include "base/source/fstreamer.h"
#include "core/Path.h"
#include "core/Symbol.h"
#include "core/TextFragment.h"
#include "params/ParameterTree.h"

namespace ko
{

// The longest name a state string may hold, in code points.
constexpr int32_t kMaxStateNameLength = 256;
// The longest text value read from a state, in code points; longer texts are
// skipped whole.
constexpr int32_t kMaxStateTextLength = 1 << 16;
// The largest blob value read from a state, in bytes; larger blobs are
// skipped whole.
constexpr int32_t kMaxStateBlobSize = 1 << 24;

// Reads count bytes from the stream's position, asking again after a short
// read (a stream may deliver less than asked before its end); returns how
// many arrived.
int64_t readStreamBytes(Steinberg::IBStream& stream, void* out, int64_t count);

// Reads one state string of at most 256 code points. text changes only when
// the status is "ok".
Symbol readStateString(Steinberg::IBStreamer& streamer, TextFragment& text);

// True when the stream holds the plain-float form. Leaves the stream at the
// position where it found it.
bool stateHoldsPlainFloats(Steinberg::IBStream* stream);

// Reads the records from the stream's position and returns how reading
// stopped. The tree takes them only when the stream reads whole: up to its
// end mark ("end") or up to its end on a record boundary ("early_end", as
// older states may end); any other status changes nothing. Names the tree
// does not have are skipped (with the shared layout, without being
// interned); values read whole but unusable (non-finite floats, empty texts
// and blobs, texts and blobs too large to keep) leave their parameters
// alone; floats are clamped to the parameter's range.
Symbol readStateStream(Steinberg::IBStream* stream, ParameterTree& tree);

// True for the statuses after which readStateStream changed the tree.
bool stateStatusLoads(Symbol status);

// Reads the plain-float form from the stream's position: one float per name,
// in order, each stored with storeStateFloat where the name's value is a
// float (a text or blob never turns into a number). A stream that ends
// early leaves the names after its last whole float as they were. A stream
// that holds more bytes than one float per name is not this form: false,
// and nothing changes.
bool readPlainFloatState(Steinberg::IBStream* stream, const std::vector<Path>& names,
                         ParameterTree& tree);

// Reads a component state of either form from the stream's position:
// true when the tree took it; false, and nothing changes, for a stream that
// is neither form whole (records that break off, a plain-float stream longer
// than the names).
bool readComponentState(Steinberg::IBStream* stream, const std::vector<Path>& names,
                        ParameterTree& tree);

// Stores a real value read from a state: false (and nothing changes) for a
// NaN or an infinity; otherwise the value is clamped to the parameter's real
// range and set with setRealValue.
bool storeStateFloat(ParameterTree& tree, Path name, float value);

}  // namespace ko
