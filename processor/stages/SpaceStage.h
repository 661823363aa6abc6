#pragma once
// The space stage: partials as points in three dimensions, carried by a
// vector field, jittered by noise, offset as a whole and brought back when
// they fly too far; the change of each partial's distance gives its Doppler
// pitch ratio.
// Audio thread; nothing allocates (setSampleRate while processing is
// stopped).

#include <cstdint>

#include "processor/engine/ParamBinding.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/SignalBlock.h"
#include "processor/dsp/simd/Cpu.h"
#include "processor/stages/Stage.h"
#include "processor/stages/StageCommon.h"

namespace ko
{

// A point of the voice's space.
struct SpacePoint
{
  float x = 0.f;
  float y = 0.f;
  float z = 0.f;
};

// Coordinates of the voice's 64 points, one array per axis: the lanes read
// and write them without turning rows into columns.
struct SpacePointArrays
{
  float x[kVoicePartials] = {};
  float y[kVoicePartials] = {};
  float z[kVoicePartials] = {};

  SpacePoint at(int i) const { return {x[i], y[i], z[i]}; }
  void set(int i, const SpacePoint& p)
  {
    x[i] = p.x;
    y[i] = p.y;
    z[i] = p.z;
  }
};

// A rotation about the y axis that rebuilds its entries only when asked for
// another angle.
struct PlaneRotation
{
  float angle = 0.f;
  float m0 = 1.f, m1 = -0.f, m2 = 0.f, m3 = 1.f;

  void setAngle(float theta);
  SpacePoint apply(const SpacePoint& p) const
  {
    return {m0 * p.x + m1 * p.z, p.y, m2 * p.x + m3 * p.z};
  }
};

struct SpaceParams
{
  float spaceSpeed = 0.f;
  float spaceNoise = 0.f;
  float spaceX = 0.f;
  float spaceY = 0.f;
  float spaceZ = 0.f;
  float spaceFieldTheta = 0.f;
  float spaceHomeScale = 0.f;
  float spaceXP = 0.f;
  float spaceYP = 0.f;
  float spaceZP = 0.f;
  float spaceSpeedP = 0.f;
  float spaceNoiseP = 0.f;
  float spaceHome = 0.f;
  float spaceField = 0.f;
  float spaceFar = 0.f;
  float spacePlane = 0.f;
};

// The items of "space/home", "space/plane", "space/field" and "space/far",
// in their order: where the partials start, the plane the home shapes lie
// in, the field that carries them, and what becomes of one that flew too far.
enum SpaceHome : int
{
  kSpaceHomeOrigin,
  kSpaceHomeLine,
  kSpaceHomeRing,
  kSpaceHomeGrid,
  kSpaceHomeArc,
  kSpaceHomeNebula,
  kSpaceHomes
};
enum SpacePlane : int
{
  kSpacePlaneXz,
  kSpacePlaneXy,
  kSpacePlaneYz,
  kSpacePlanes
};
enum SpaceField : int
{
  kSpaceFieldTranslate,
  kSpaceFieldRotate,
  kSpaceFieldScale,
  kSpaceFieldWave,
  kSpaceFieldHalvorsen,
  kSpaceFields
};
enum SpaceFar : int
{
  kSpaceFarBye,
  kSpaceFarHome,
  kSpaceFarFlip,
  kSpaceFarRandom,
  kSpaceFars
};

struct SpaceStage : VoiceStage
{
  using Params = SpaceParams;
  static constexpr ParamBinding<SpaceParams> kBindings[] = {
      bindBlockStart("space/speed", &SpaceParams::spaceSpeed),
      bindBlockStart("space/noise", &SpaceParams::spaceNoise),
      bindBlockStart("space/x", &SpaceParams::spaceX),
      bindBlockStart("space/y", &SpaceParams::spaceY),
      bindBlockStart("space/z", &SpaceParams::spaceZ),
      bindBlockStart("space/field_theta", &SpaceParams::spaceFieldTheta),
      bindBlockStart("space/home_scale", &SpaceParams::spaceHomeScale),
      bindReal("space/x_p", &SpaceParams::spaceXP),
      bindReal("space/y_p", &SpaceParams::spaceYP),
      bindReal("space/z_p", &SpaceParams::spaceZP),
      bindReal("space/speed_p", &SpaceParams::spaceSpeedP),
      bindReal("space/noise_p", &SpaceParams::spaceNoiseP),
      bindReal("space/home", &SpaceParams::spaceHome),
      bindReal("space/field", &SpaceParams::spaceField),
      bindReal("space/far", &SpaceParams::spaceFar),
      bindReal("space/plane", &SpaceParams::spacePlane),
  };

  LinearGlide spaceDepthGlides[5];
  SpacePointArrays spacePositions;
  SpacePointArrays spaceOutputs;
  SpacePointArrays spacePrevOutputs;
  SpacePoint homePositions[kVoicePartials];
  PlaneRotation fieldRotation;
  float homeScale = 1.f;
  // Lane p: this vector's Doppler ratio ramp of partial p at its first
  // sample; dopplerTargets holds where each ramp ends (its last sample).
  SignalBlock dopplerRatios;
  SignalBlock dopplerTargets;
  float resetMemory[kVoicePartials] = {};
  uint32_t spaceNoiseSeed = 0;
  int32_t lastHome = -1;
  int32_t lastPlane = -1;

  void setSampleRate(int sampleRate);
  // Puts every partial at its scaled home position.
  void resetSpacePositions();
  // Every partial home; the depth glides and the last outputs (the Doppler
  // ratios' start) are kept.
  void reset();
  // The depth glides run on; the points stood still, so no Doppler shift is
  // carried over.
  void wake(uint64_t vectors, int sampleRate);
};

// Reads destinations 22 ... 27 and overwrites 23 ... 27 with the final controls.
void processSpace(Voice& v, const VoiceContext& c);
// The same on the given SIMD path (the narrower of it and the CPU's); every
// path gives the same bits.
void processSpace(Voice& v, const VoiceContext& c, SimdLevel path);
// The displacement a vector field gives point p in one vector at speed h.
SpacePoint getVectorField(int field, SpacePoint p, float h);
void makeHomePositions(SpacePoint* out, int home, int plane);

}  // namespace ko
