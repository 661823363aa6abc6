#pragma once
// Tuning: Scala scale files (".scl") and keyboard maps (".kbm") turned into a
// table of 256 frequency ratios relative to 440 Hz, one per note number.
//
// A Scale is a plain value: the owner may build a new one on the main thread
// and hand the finished object (or its pitchRatios) to the audio thread.

#include <cstdint>
#include <string>

namespace ko
{

// Removes leading and trailing C-locale white space.
void trimWhitespace(std::string& s);

class Scale
{
 public:
  static constexpr int kMaxRatios = 256;
  // Scale and keyboard-map files beyond this size are refused unread: 256
  // pitch lines and their comments fit many times over.
  static constexpr size_t kMaxFileBytes = 1 << 20;
  static constexpr int kNotes = 256;
  static constexpr int kUnmappedKey = 257;

  // Twelve-tone equal temperament, note 69 at 440 Hz.
  Scale();

  // Fills the ratios with 12-tone equal temperament; keyMap and pitchRatios stay.
  void setDefault();

  // Reads a scale and (when mappingText is not empty) a keyboard map, then
  // rebuilds pitchRatios. A scale without pitches keeps the tuning in effect.
  // A map that is missing, has no entries or more than 126, or cannot give
  // finite pitches (unmapped or out-of-scale reference key or octave degree,
  // non-finite, non-positive or huge reference frequency) is replaced by the
  // default mapping.
  void load(const std::string& scaleText, const std::string& mappingText);

  // Reads a keyboard map into the header fields and keyMap; returns the
  // number of mapping entries read.
  int loadKeyboardMap(const std::string& text);

  void updatePitchTable();

  // The ratio of a scale degree: a negative degree reads degree 0, a degree
  // from ratioCount on reads 0 (no frequency).
  double degreeRatio(int64_t degree) const;

  int32_t mapSize = 0;
  int32_t middleNote = 69;
  int32_t referenceNote = 69;
  float referenceFrequency = 440.f;
  int32_t octaveDegree = 0;
  int32_t keyMap[256];
  std::string name;
  std::string description;
  double ratios[kMaxRatios];
  int32_t ratioCount = 1;
  double pitchRatios[kNotes];

 private:
  void _setDefaultMapping();
  bool _mappingIsUsable() const;
};

}  // namespace ko
