#pragma once
// The stereo placement: the partials' positions over four speakers at the
// corners of a square, glided per partial, mixed into two channels; and the
// space display's points.
// Audio thread; nothing allocates (setSampleRate while processing is
// stopped).

#include <cstdint>

#include "processor/engine/ParamBinding.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/stages/SpaceStage.h"
#include "processor/stages/Stage.h"
#include "processor/stages/StageCommon.h"

namespace ko
{

// The placement gains of one voice: for each speaker and partial a gain
// glided over whole vectors like LinearGlide, kept in affine form (sample i
// of this vector's ramp is base + slope * (i + 1) / 64) and stored by field,
// so that four partials step at once.
struct PlacementGlides
{
  alignas(16) float base[4][kVoicePartials] = {};
  alignas(16) float slope[4][kVoicePartials] = {};
  alignas(16) float target[4][kVoicePartials] = {};
  alignas(16) int32_t remaining[4][kVoicePartials];
  int32_t count = 32;
  float inverseCount = 1.f / 32.f;

  PlacementGlides();
  void setGlideTime(float seconds, float sampleRate);
  int32_t getCount() const { return count; }
  // The ramp of speaker k and partial p at its last sample.
  float last(int k, int p) const { return base[k][p] + slope[k][p]; }
};

// Where `vectors` vectors of glide steps toward their present targets would
// leave the glides (the same arithmetic as the stage's step).
void skipPlacementGlides(PlacementGlides& glides, uint64_t vectors);

struct PlacementParams
{
  float spaceTheta = 0.f;
};

struct PlacementStage : VoiceStage
{
  using Params = PlacementParams;
  static constexpr ParamBinding<PlacementParams> kBindings[] = {
      bindBlockStart("space/theta", &PlacementParams::spaceTheta),
  };

  SpacePoint speakerDirs[4];
  float speakerAngles[4] = {};
  PlaneRotation placementRotation;
  PlacementGlides placementGlides;
  // x, y, z and amplitude of each partial for the space display: 4p ... 4p + 3.
  float spaceDisplay[4 * kVoicePartials] = {};
  SignalBlock stereoOut[2];

  void setSampleRate(int sampleRate);
  // The gains are kept.
  void reset();
  void wake(uint64_t vectors, int) { skipPlacementGlides(placementGlides, vectors); }
};

void processStereoPlacement(Voice& v, const VoiceContext& c);
// The stage for a voice whose partials are all silent: the gains glide on
// and the display is kept, the mix is left out. clearOutputs: write the
// silent channels (the first of a run of silent vectors).
void stepStereoPlacementSilent(Voice& v, const VoiceContext& c, bool clearOutputs);

}  // namespace ko
