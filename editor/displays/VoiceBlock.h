// Per-voice signal tables of the live displays, and how the displays read the
// published signals: blobs of 32-bit floats, counted from the byte length (a
// trailing piece of a float is ignored) and copied byte-wise, since a blob
// carries no alignment.
// Main thread (the displays'); nothing allocates.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/Value.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
constexpr int kDisplayVoices = 16;
constexpr int kDisplayPartials = 64;

// A received per-voice signal, one column per voice: [partial][voice]. Only
// the first kDisplayVoices columns are ever written or read.
using VoiceSignalTable = float[kDisplayPartials][kDisplayPartials];
// The same values in voice order: [voice][partial].
using VoiceBlock = float[kDisplayVoices][kDisplayPartials];

// destination[v][j] = source[j][v] for the first 16 columns of source. Bits
// are copied unchanged; columns 16 to 63 are never read.
void transposeVoiceBlock(const VoiceSignalTable& source, VoiceBlock& destination);

inline size_t blobFloatCount(const Value& v)
{
  return v.getType() == Value::kBlob ? v.getBlobSize() / sizeof(float) : 0;
}

// Float i of a blob; i must be below blobFloatCount.
inline float blobFloat(const Value& v, size_t i)
{
  float f;
  std::memcpy(&f, v.getBlobData() + i * sizeof(float), sizeof(float));
  return f;
}

// Rows of 64 floats, one per voice, into the columns of the table: row v to
// column v, for at most kDisplayVoices rows. Columns of rows the value does
// not hold keep what they had; a value of fewer than 64 floats stores nothing.
void storeVoiceRows(const Value& v, VoiceSignalTable& table);

// The number of voices whose rows a display draws from the real value of
// "input/voices": truncated toward zero and limited to the tables' 16 rows
// (NaN and negative counts draw none).
int voiceRowsToDraw(float voices);
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
