/*
 * Moves per-voice display values between the received column layout and voice order, and turns the
 * voices parameter into a row count. storeVoiceRows fills the columns and transposeVoiceBlock
 * reads them out by voice.
 */
#include "editor/displays/VoiceBlock.h"

#include <algorithm>

#include "core/Geometry.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
void transposeVoiceBlock(const VoiceSignalTable& source, VoiceBlock& destination)
{
  for (int v = 0; v < kDisplayVoices; ++v)
    for (int j = 0; j < kDisplayPartials; ++j)
      std::memcpy(&destination[v][j], &source[j][v], sizeof(float));
}

void storeVoiceRows(const Value& v, VoiceSignalTable& table)
{
  // 200 floats give 3 whole rows, and the last 8 floats are ignored.
  const size_t rows = std::min(blobFloatCount(v) / kDisplayPartials, size_t(kDisplayVoices));
  const uint8_t* bytes = v.getBlobData();
  for (size_t r = 0; r < rows; ++r)
    for (size_t k = 0; k < size_t(kDisplayPartials); ++k)
      std::memcpy(&table[k][r], bytes + (r * kDisplayPartials + k) * sizeof(float), sizeof(float));
}

int voiceRowsToDraw(float voices)
{
  // For example, 3.7 gives 3 and 20 gives 16.
  return std::clamp(ko::floatToIntTowardZero(voices), 0, kDisplayVoices);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
