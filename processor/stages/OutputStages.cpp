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
  const float a = std::atan2(Z, X);
  const float* A = v.speakerAngles;
  int k0, k1;
  if (a < A[0]) {
    k0 = 3;
    k1 = 0;
  } else if (a < A[1]) {
    k0 = 0;
    k1 = 1;
  } else if (a < A[2]) {
    k0 = 1;
    k1 = 2;
  } else if (a < A[3]) {
    k0 = 2;
    k1 = 3;
  } else {
    k0 = 3;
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

  for (int i = 0; i < kVoicePartials; ++i) {
    const PlacementGains pg = placementGains(v, v.spaceOutputs[i]);
    const SignalBlock G0 = v.placementGlides[0][i](pg.g[0]);
    const SignalBlock G1 = v.placementGlides[1][i](pg.g[1]);
    const SignalBlock G2 = v.placementGlides[2][i](pg.g[2]);
    const SignalBlock G3 = v.placementGlides[3][i](pg.g[3]);
    const float* s = v.partialSignals[i].data;
    for (int j = 0; j < 16; ++j) {
      const __m128 x = _mm_load_ps(s + 4 * j);
      const __m128 gl = _mm_add_ps(_mm_load_ps(G0.data + 4 * j), _mm_load_ps(G3.data + 4 * j));
      const __m128 gr = _mm_add_ps(_mm_load_ps(G1.data + 4 * j), _mm_load_ps(G2.data + 4 * j));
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
