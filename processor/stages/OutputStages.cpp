// The voice's way to its stereo output: placement of the partials over four
// speakers, the resonators, the output gain; and the chain of all stages.

#include "processor/Voice.h"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

namespace ko {

namespace {

struct PlacementGains
{
  float g[4];
};

PlacementGains placementGains(Voice& v, SpacePoint p)
{
  const PlaneRotation& rot = v.placementRotation;
  const float c = rot.m0, s = rot.m2;
  const float X = 2.f * (c * p.x - s * p.z);
  const float Y = 2.f * p.y;
  const float Z = 2.f * (s * p.x + c * p.z);
  const float q = X * X + Z * Z;
  const float dh = std::sqrt(q);
  // The speaker pair around the angle atan2(Z, X), found without the angle:
  // the speakers stand at -135, -45, 45 and 135 degrees.
  int k0, k1;
  const float ax = std::fabs(X), az = std::fabs(Z);
  if (Z < 0.f && ax <= az && !(X > 0.f && ax == az)) {
    k0 = 0;  // [-135, -45)
    k1 = 1;
  } else if (X > 0.f && az <= ax && !(Z > 0.f && ax == az)) {
    k0 = 1;  // [-45, 45)
    k1 = 2;
  } else if (Z > 0.f && ax <= az && !(X < 0.f && ax == az)) {
    k0 = 2;  // [45, 135)
    k1 = 3;
  } else {
    k0 = 3;  // [135, 180] and [-180, -135)
    k1 = 0;
  }
  const float Xp = X * X < 0.0001f ? 0.0001f : X;
  const float Yp = Y * Y < 0.0001f ? 0.0001f : Y;
  PlacementGains out{{0.f, 0.f, 0.f, 0.f}};
  for (int k : {k0, k1}) {
    const SpacePoint& S = v.speakerDirs[k];
    out.g[k] = S.z * Z + S.y * Yp + S.x * Xp;
  }
  if (dh < 1.f)
    for (float& g : out.g)
      g = (g - 0.5f) * q + 0.5f;
  const float d = std::sqrt(q + Y * Y);
  const float inv = 1.f / std::max(d, 1.f);
  const float attenuation = inv * inv * 0.0078125f;
  for (float& g : out.g)
    g = std::max(std::min(g * attenuation, 1.f), 0.f);
  return out;
}

}  // namespace

void processStereoPlacement(Voice& v, const VoiceContext& c)
{
  const float theta = c.params->spaceTheta * 0.01745329424738884f;
  v.placementRotation.setAngle(theta);
  SignalBlock& left = v.stereoOut[0];
  SignalBlock& right = v.stereoOut[1];
  __m128 accL[16], accR[16];
  for (int j = 0; j < 16; ++j)
    accL[j] = accR[j] = _mm_setzero_ps();
  alignas(16) static const float kFractions[64] = {
      1 / 64.f,  2 / 64.f,  3 / 64.f,  4 / 64.f,  5 / 64.f,  6 / 64.f,  7 / 64.f,  8 / 64.f,  9 / 64.f,  10 / 64.f,
      11 / 64.f, 12 / 64.f, 13 / 64.f, 14 / 64.f, 15 / 64.f, 16 / 64.f, 17 / 64.f, 18 / 64.f, 19 / 64.f, 20 / 64.f,
      21 / 64.f, 22 / 64.f, 23 / 64.f, 24 / 64.f, 25 / 64.f, 26 / 64.f, 27 / 64.f, 28 / 64.f, 29 / 64.f, 30 / 64.f,
      31 / 64.f, 32 / 64.f, 33 / 64.f, 34 / 64.f, 35 / 64.f, 36 / 64.f, 37 / 64.f, 38 / 64.f, 39 / 64.f, 40 / 64.f,
      41 / 64.f, 42 / 64.f, 43 / 64.f, 44 / 64.f, 45 / 64.f, 46 / 64.f, 47 / 64.f, 48 / 64.f, 49 / 64.f, 50 / 64.f,
      51 / 64.f, 52 / 64.f, 53 / 64.f, 54 / 64.f, 55 / 64.f, 56 / 64.f, 57 / 64.f, 58 / 64.f, 59 / 64.f, 60 / 64.f,
      61 / 64.f, 62 / 64.f, 63 / 64.f, 1.f};

  for (int i = 0; i < kVoicePartials; ++i) {
    const PlacementGains pg = placementGains(v, v.spaceOutputs[i]);
    GainGlide* g[4] = {&v.placementGlides[0][i], &v.placementGlides[1][i], &v.placementGlides[2][i],
                       &v.placementGlides[3][i]};
    for (int k = 0; k < 4; ++k)
      g[k]->step(pg.g[k]);
    // Each speaker's gain ramp is affine in the sample index, so the two
    // channels' gains are too: base + slope * (i + 1) / 64.
    const float baseL = g[0]->base + g[3]->base, slopeL = g[0]->slope + g[3]->slope;
    const float baseR = g[1]->base + g[2]->base, slopeR = g[1]->slope + g[2]->slope;
    if (baseL == 0.f && slopeL == 0.f && baseR == 0.f && slopeR == 0.f)
      continue;
    const __m128 bl = _mm_set1_ps(baseL), sl = _mm_set1_ps(slopeL);
    const __m128 br = _mm_set1_ps(baseR), sr = _mm_set1_ps(slopeR);
    const float* s = v.partialSignals[i].data;
    for (int j = 0; j < 16; ++j) {
      const __m128 x = _mm_load_ps(s + 4 * j);
      const __m128 f = _mm_load_ps(kFractions + 4 * j);
      const __m128 gl = _mm_add_ps(bl, _mm_mul_ps(sl, f));
      const __m128 gr = _mm_add_ps(br, _mm_mul_ps(sr, f));
      accL[j] = _mm_add_ps(accL[j], _mm_mul_ps(gl, x));
      accR[j] = _mm_add_ps(accR[j], _mm_mul_ps(gr, x));
    }
  }
  for (int j = 0; j < 16; ++j) {
    _mm_store_ps(left.data + 4 * j, accL[j]);
    _mm_store_ps(right.data + 4 * j, accR[j]);
  }

  const float level = v.bankLevelSum;
  for (int i = 0; i < kVoicePartials; ++i) {
    v.spaceDisplay[4 * i + 0] = v.spaceOutputs[i].x;
    v.spaceDisplay[4 * i + 1] = v.spaceOutputs[i].y;
    v.spaceDisplay[4 * i + 2] = v.spaceOutputs[i].z;
    v.spaceDisplay[4 * i + 3] = v.placementAmps[i] * v.partialGates[i] * level;
  }
}

void processResonators(Voice& v, const VoiceContext& c)
{
  const VoiceParams& P = *c.params;
  const int mode = P.resMode > -2147483648.f && P.resMode < 2147483648.f ? static_cast<int>(P.resMode) : 0;
  float s28 = 0.f, s29 = 0.f, s30 = 0.f;
  for (int k = 0; k < kVoicePartials; ++k) {
    s28 += v.patcherOut[28][k];
    s29 += v.patcherOut[29][k];
    s30 += v.patcherOut[30][k];
  }
  const float gF = v.resonatorGlides[3](P.resFreqP)[0];
  const float cut = std::exp2(gF * (s29 * 0.0625f) + s28 * 0.015625f);
  const float target = std::max(std::min(s30 * 0.015625f * P.resQP + P.resQ, 0.99f), 0.01f);
  const SignalBlock Q = v.resonatorGlides[1](target);
  const float q0 = Q[0];
  const float k = 1.f + 0.05f * std::max(std::min((q0 - 0.75f) / 0.25f, 1.f), 0.f);
  const float fc = cut * P.resFreq * k;
  SignalBlock cutoff;
  for (float& x : cutoff)
    x = fc;
  ResonatorFilter::processPair(v.resonatorFilters[0], v.resonatorFilters[1], v.stereoOut[0], v.stereoOut[1],
                               cutoff, Q, mode, static_cast<float>(c.sampleRate), v.resonatorLeft,
                               v.resonatorRight);
  for (int i = 0; i < kVoicePartials; ++i)
    v.resonatorMono[i] = v.resonatorLeft[i] + v.resonatorRight[i];
}

void processVoiceOutput(Voice& v, const VoiceContext& c)
{
  const VoiceParams& P = *c.params;
  float sum = 0.f;
  for (int k = 0; k < kVoicePartials; ++k)
    sum += v.patcherOut[31][k];
  const float m = sum * 0.015625f;
  const float level = 0.1f * P.outLevel;
  float g = P.outAmpP * m + level * level;
  g = std::min(g, 8.f);
  g = std::max(g, 0.f);
  const float p = v.lastOutputGain;
  v.lastOutputGain = g;
  for (int i = 0; i < kVoicePartials; ++i) {
    const float r = p + (g - p) * (static_cast<float>(i + 1) * 0.015625f);
    v.outputGainRamp[i] = r;
    v.outputLeft[i] = r * v.resonatorLeft[i];
    v.outputRight[i] = r * v.resonatorRight[i];
  }
}

void processVoiceChain(Voice& v, const VoiceContext& c)
{
  processSpace(v, c);
  v.playback.process(v.patcherOut, c.partials, c.inverseSampleRate, *c.params);
  processEnvelopes(v, c);
  processOscillators(v, c);
  processPulses(v, c);
  processScope(v, c);
  processGates(v, c);
  processPartialBank(v);
  processStereoPlacement(v, c);
  processResonators(v, c);
  processVoiceOutput(v, c);
}

}  // namespace ko
