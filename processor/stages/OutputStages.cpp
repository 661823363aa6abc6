// The voice's way to its stereo output: placement of the partials over four
// speakers, the resonators, the output gain; and the chain of all stages.

#include "processor/Voice.h"
#include "processor/dsp/Numeric.h"
#include "processor/dsp/StereoMix.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace ko
{

namespace
{

// Per-lane choice by bits: a where the mask is all ones, b where it is zero. Masks from
// comparisons give only these two lane values.
inline __m128 select(__m128 mask, __m128 a, __m128 b)
{
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
// The integer form of select, for masks that come from integer comparisons.
inline __m128i selectInt(__m128i mask, __m128i a, __m128i b)
{
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The four speaker gains of partials 4g ... 4g + 3 for this vector, then one
// glide step of each toward them.
void stepPlacementGroup(Voice& v, int g)
{
  // The position is rotated about the vertical axis by the placement angle (m0 as cosine, m2 as
  // sine) and doubled; q is the squared horizontal distance and dh the distance itself.
  const PlaneRotation& rot = v.placementRotation;
  const SpacePoint* p = v.spaceOutputs + 4 * g;
  const __m128 px = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x);
  const __m128 py = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y);
  const __m128 pz = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
  const __m128 c = _mm_set1_ps(rot.m0), s = _mm_set1_ps(rot.m2), two = _mm_set1_ps(2.f);
  const __m128 X = _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(c, px), _mm_mul_ps(s, pz)));
  const __m128 Y = _mm_mul_ps(two, py);
  const __m128 Z = _mm_mul_ps(two, _mm_add_ps(_mm_mul_ps(s, px), _mm_mul_ps(c, pz)));
  const __m128 q = _mm_add_ps(_mm_mul_ps(X, X), _mm_mul_ps(Z, Z));
  const __m128 dh = _mm_sqrt_ps(q);

  // The speaker pair around the angle atan2(Z, X), found without the angle:
  // the speakers stand at -135, -45, 45 and 135 degrees.
  const __m128 zero = _mm_setzero_ps();
  // Clearing the sign bit of -0 gives |X| and |Z|. A tie marks a lane on a diagonal.
  const __m128 signMask = _mm_set1_ps(-0.f);
  const __m128 ax = _mm_andnot_ps(signMask, X), az = _mm_andnot_ps(signMask, Z);
  const __m128 tie = _mm_cmpeq_ps(ax, az);
  // Each region excludes the tie it shares with the next region and every region before it, so
  // each lane falls into exactly one. For example X = 1, Z = 0 (angle 0) lands in r12, so speakers
  // 1 and 2, at -45 and 45 degrees, take it. The origin falls into r30.
  const __m128 r01 = _mm_andnot_ps(_mm_and_ps(_mm_cmpgt_ps(X, zero), tie),
                                   _mm_and_ps(_mm_cmplt_ps(Z, zero), _mm_cmple_ps(ax, az)));
  __m128 r12 = _mm_andnot_ps(_mm_and_ps(_mm_cmpgt_ps(Z, zero), tie),
                             _mm_and_ps(_mm_cmpgt_ps(X, zero), _mm_cmple_ps(az, ax)));
  r12 = _mm_andnot_ps(r01, r12);
  __m128 r23 = _mm_andnot_ps(_mm_and_ps(_mm_cmplt_ps(X, zero), tie),
                             _mm_and_ps(_mm_cmpgt_ps(Z, zero), _mm_cmple_ps(ax, az)));
  r23 = _mm_andnot_ps(_mm_or_ps(r01, r12), r23);
  const __m128 all = _mm_cmpeq_ps(zero, zero);
  const __m128 r30 = _mm_andnot_ps(_mm_or_ps(_mm_or_ps(r01, r12), r23), all);
  const __m128 member[4] = {_mm_or_ps(r30, r01), _mm_or_ps(r01, r12), _mm_or_ps(r12, r23),
                            _mm_or_ps(r23, r30)};

  // Components with a square below 0.0001 (under 0.01 in size) become 0.0001. Z is used as it is.
  const __m128 small = _mm_set1_ps(0.0001f);
  const __m128 Xp = select(_mm_cmplt_ps(_mm_mul_ps(X, X), small), small, X);
  const __m128 Yp = select(_mm_cmplt_ps(_mm_mul_ps(Y, Y), small), small, Y);
  // Within a horizontal distance of 1, a gain is pulled toward 0.5 in proportion to q, so at the
  // centre all four speakers take 0.5 before attenuation, including those outside the pair.
  const __m128 nearCentre = _mm_cmplt_ps(dh, _mm_set1_ps(1.f));
  const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.f);
  // The attenuation is 1/128 up to distance 1, then falls as 1/d²: d = 2 gives 0.25/128.
  const __m128 d = _mm_sqrt_ps(_mm_add_ps(q, _mm_mul_ps(Y, Y)));
  const __m128 inv = _mm_div_ps(one, _mm_max_ps(d, one));
  const __m128 attenuation = _mm_mul_ps(_mm_mul_ps(inv, inv), _mm_set1_ps(0.0078125f));

  PlacementGlides& G = v.placementGlides;
  const __m128i count = _mm_set1_epi32(G.count);
  const __m128 inverseCount = _mm_set1_ps(G.inverseCount);
  const __m128i zeroInt = _mm_setzero_si128(), minusOne = _mm_set1_epi32(-1);
  for (int k = 0; k < 4; ++k)
  {
    const SpacePoint& S = v.speakerDirs[k];
    __m128 gain =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(S.z), Z), _mm_mul_ps(_mm_set1_ps(S.y), Yp)),
                   _mm_mul_ps(_mm_set1_ps(S.x), Xp));
    gain = _mm_and_ps(member[k], gain);
    gain = select(nearCentre, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(gain, half), q), half), gain);
    // The attenuated gain is clamped to [0, 1].
    gain = _mm_max_ps(_mm_min_ps(_mm_mul_ps(gain, attenuation), one), zero);

    // One glide step toward the gains (a NaN target is ignored).
    float* baseP = G.base[k] + 4 * g;
    float* slopeP = G.slope[k] + 4 * g;
    float* targetP = G.target[k] + 4 * g;
    int32_t* remainingP = G.remaining[k] + 4 * g;
    __m128 target = _mm_load_ps(targetP);
    __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(remainingP));
    // Both comparisons are false for an equal or a NaN gain, so neither one restarts the glide.
    const __m128 changed = _mm_or_ps(_mm_cmplt_ps(gain, target), _mm_cmpgt_ps(gain, target));
    target = select(changed, gain, target);
    // A new target restarts the countdown at count.
    r = selectInt(_mm_castps_si128(changed), count, r);
    const __m128 base = _mm_load_ps(baseP), slope = _mm_load_ps(slopeP);
    const __m128 sum = _mm_add_ps(base, slope);
    // The step depends on r. At r == count the slope becomes (target - ramp end) / count; while r
    // is positive the base advances by the slope and r falls; at r == 0 the base snaps to the
    // target and the glide goes idle at -1. Below 0 nothing changes. With count 4 and the ramp
    // going from b to T, the ramp ends of the vectors are b + (T-b)/4, then /2, then 3/4, then T.
    const __m128i isZero = _mm_cmpeq_epi32(r, zeroInt);
    const __m128i isCount = _mm_cmpeq_epi32(r, count);
    const __m128i isPositive = _mm_cmpgt_epi32(r, zeroInt);
    const __m128 zeroMask = _mm_castsi128_ps(isZero);
    const __m128 newBase =
        select(zeroMask, target, select(_mm_castsi128_ps(isPositive), sum, base));
    const __m128 newSlope =
        select(zeroMask, zero,
               select(_mm_castsi128_ps(isCount), _mm_mul_ps(_mm_sub_ps(target, sum), inverseCount),
                      slope));
    const __m128i newRemaining =
        selectInt(isZero, minusOne, selectInt(isPositive, _mm_add_epi32(r, minusOne), r));
    _mm_store_ps(baseP, newBase);
    _mm_store_ps(slopeP, newSlope);
    _mm_store_ps(targetP, target);
    _mm_store_si128(reinterpret_cast<__m128i*>(remainingP), newRemaining);
  }
}

}  // namespace

// The angle parameter is converted from degrees to radians before the rotation is set.
void processStereoPlacement(Voice& v, const VoiceContext& c)
{
  const float theta = c.params->spaceTheta * 0.01745329424738884f;
  v.placementRotation.setAngle(theta);
  // Each call steps four consecutive partials.
  for (int g = 0; g < kVoicePartials / 4; ++g)
    stepPlacementGroup(v, g);

  const PlacementGlides& G = v.placementGlides;
  // The mix must follow the step, since it reads this vector's base and slope.
  mixStereoRamps(G.base, G.slope, v.partialSignals, v.stereoOut[0], v.stereoOut[1]);

  const float level = v.bankLevelSum;
  for (int i = 0; i < kVoicePartials; ++i)
  {
    v.spaceDisplay[4 * i + 0] = v.spaceOutputs[i].x;
    v.spaceDisplay[4 * i + 1] = v.spaceOutputs[i].y;
    v.spaceDisplay[4 * i + 2] = v.spaceOutputs[i].z;
    // The display amplitude is the partial's placement amplitude times its gate times the bank's
    // level sum.
    v.spaceDisplay[4 * i + 3] = v.placementAmps[i] * v.partialGates[i] * level;
  }
}

namespace
{

// The cutoff and q of the vector (the glides step) and the two filter jobs.
int prepareResonators(Voice& v, const VoiceContext& c, ResonatorJob jobs[2])
{
  // The mode is the truncated resonator mode parameter.
  const VoiceParams& P = *c.params;
  const int mode = truncateOrZero(P.resMode);
  float s28 = 0.f, s29 = 0.f, s30 = 0.f;
  for (int k = 0; k < kVoicePartials; ++k)
  {
    s28 += v.patcherOut[28][k];
    s29 += v.patcherOut[29][k];
    s30 += v.patcherOut[30][k];
  }
  const float gF = v.resonatorGlides[3](P.resFreqP)[0];
  // The cutoff factor is 2 raised to (the glided frequency depth times the sum of destination 29
  // over 16, plus the mean of destination 28). With depth 0 and mean 1 the factor is 2.
  const float cut = std::exp2(gF * (s29 * 0.0625f) + s28 * kInverseVoicePartials);
  // The Q target is the mean of destination 30 times its depth plus the base, held to [0.01,
  // 0.99].
  const float target =
      std::max(std::min(s30 * kInverseVoicePartials * P.resQP + P.resQ, 0.99f), 0.01f);
  v.resonatorQ = v.resonatorGlides[1](target);
  const float q0 = v.resonatorQ[0];
  // k is 1 up to q0 = 0.75 and rises linearly toward 1.05 at q0 = 1. For example, q0 = 0.875 gives
  // k = 1.025.
  const float k = 1.f + 0.05f * std::max(std::min((q0 - 0.75f) / 0.25f, 1.f), 0.f);
  const float fc = cut * P.resFreq * k;
  // The cutoff is held for the whole vector, while Q varies sample by sample.
  v.resonatorCutoff.fill(fc);
  // The left filter reads stereoOut[0] into resonatorLeft and the right filter reads stereoOut[1]
  // into resonatorRight; the jobs point into v.
  jobs[0] = {&v.resonatorFilters[0], &v.stereoOut[0], &v.resonatorCutoff, &v.resonatorQ,
             &v.resonatorLeft};
  jobs[1] = {&v.resonatorFilters[1], &v.stereoOut[1], &v.resonatorCutoff, &v.resonatorQ,
             &v.resonatorRight};
  return mode;
}

// The mono signal is left plus right, so it must come after both filters have run.
void finishResonators(Voice& v)
{
  for (int i = 0; i < kVoicePartials; ++i)
    v.resonatorMono[i] = v.resonatorLeft[i] + v.resonatorRight[i];
}

}  // namespace

// Prepares the two jobs, filters both channels at the voice's sample rate, then forms the mono
// sum.
void processResonators(Voice& v, const VoiceContext& c)
{
  ResonatorJob jobs[2];
  const int mode = prepareResonators(v, c, jobs);
  ResonatorFilter::processGroup(jobs, 2, mode, static_cast<float>(c.sampleRate));
  finishResonators(v);
}

// The same gain as the output stage, read from destination 31.
void processVoiceOutput(Voice& v, const VoiceContext& c)
{
  const VoiceParams& P = *c.params;
  float sum = 0.f;
  for (int k = 0; k < kVoicePartials; ++k)
    sum += v.patcherOut[31][k];
  const float m = sum * kInverseVoicePartials;
  const float level = 0.1f * P.outLevel;
  float g = P.outAmpP * m + level * level;
  g = std::min(g, 8.f);
  g = std::max(g, 0.f);
  v.outputGainRamp.ramp(v.lastOutputGain, g);
  v.lastOutputGain = g;
  for (int i = 0; i < kSamplesPerVector; ++i)
  {
    v.outputLeft[i] = v.outputGainRamp[i] * v.resonatorLeft[i];
    v.outputRight[i] = v.outputGainRamp[i] * v.resonatorRight[i];
  }
}

// The same stages as processVoiceChain, split at the filters: the caller must run
// ResonatorFilter::processGroup on the jobs with the returned mode and then call
// processVoiceChainEnd.
int processVoiceChainStart(Voice& v, const VoiceContext& c, ResonatorJob jobs[2])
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
  return prepareResonators(v, c, jobs);
}

void processVoiceChainEnd(Voice& v, const VoiceContext& c)
{
  finishResonators(v);
  processVoiceOutput(v, c);
}

// Placement reads the bank's partial signals, the resonators read placement's stereo channels, and
// the output reads the resonators, so these stages must keep this order.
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
