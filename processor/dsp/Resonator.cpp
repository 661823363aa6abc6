/*
 * Runs a four-stage nonlinear ladder at four times the block rate, one filter at a time or many
 * filters at once in SIMD lanes. In process, the input is halved and doubled in rate twice by
 * two-branch allpass stages into four high-rate blocks. Each of those blocks is filtered sample by
 * sample and handed to the downsampler, whose output is ready after the fourth block, and that
 * output is then doubled. processGroup copies each filter's converter sections and ladder state
 * into lane rows, runs a kernel of the chosen width, and copies the state back.
 */
#include "processor/dsp/Resonator.h"

#include "processor/dsp/Random.h"
#include "processor/dsp/ResonatorKernel.h"
#include "processor/dsp/simd/Lanes4.h"

#include <cmath>
#include <cstring>

namespace ko
{

namespace
{

// Rational approximation of tanh. At a = 1 it gives 28/36 ≈ 0.778, and at a = 3 it gives exactly
// 1.
inline float tanhApprox(float a)
{
  const float a2 = a * a;
  return a * (27.f + a2) / (27.f + 9.f * a2);
}

// 1 / 0.624: the ladder's stage gain against the thermal-voltage constant.
constexpr float kLadderScale = 1.6025640964508057f;

// The gather and scatter helpers index [13][16] rows, so the build fails if the kernel's field
// count or lane maximum differs from those sizes.
static_assert(detail::kStageFields == 13 && detail::kMaxLanes == 16,
              "the stage rows of Resonator.h");

}  // namespace

// Each branch is two first-order allpass sections in series, each computing a·(input − its last
// output) + its last input. No state is updated until all four outputs are formed.
inline void HalfbandStage::_step(float a, float b, float& outA, float& outB)
{
  const float y1 = a0 * (a - y1A) + xA;
  const float y2 = a1 * (y1 - y2A) + y1AIn;
  const float z1 = a2 * (b - z1B) + xB;
  const float z2 = a3 * (z1 - z2B) + z1BIn;
  xA = a;
  y1A = y1;
  y1AIn = y1;
  y2A = y2;
  xB = b;
  z1B = z1;
  z1BIn = z1;
  z2B = z2;
  outA = y2;
  outB = z2;
}

// Doubles the rate: the same input feeds both branches and their outputs are interleaved, so out
// must hold 2n samples.
void HalfbandStage::upsample(const float* in, size_t n, float* out)
{
  for (size_t i = 0; i < n; ++i)
    _step(in[i], in[i], out[2 * i], out[2 * i + 1]);
}

// Halves the rate: even samples go to branch A and odd samples to branch B. Each output averages
// A's output with B's output of the previous pair, which is held in zd.
void HalfbandStage::downsample(const float* in, size_t n, float* out)
{
  for (size_t i = 0; i < n; ++i)
  {
    float y2, z2;
    _step(in[2 * i], in[2 * i + 1], y2, z2);
    out[i] = 0.5f * (y2 + zd);
    zd = z2;
  }
}

void HalfbandStage::clear()
{
  xA = y1A = y1AIn = y2A = 0.f;
  xB = z1B = z1BIn = z2B = 0.f;
  zd = 0.f;
}

HalfbandUpsampler::HalfbandUpsampler() : stages_(2), buffer_(4) {}

// The second stage's state carries over between its four calls, so the quarter-by-quarter split
// gives the same samples as one call over the whole of level1.
void HalfbandUpsampler::process(const SignalBlock& in)
{
  float level1[2 * kFloatsPerVector];
  stages_[0].upsample(in.data, kFloatsPerVector, level1);
  stages_[1].upsample(level1, kFloatsPerVector / 2, buffer_[0].data);
  stages_[1].upsample(level1 + kFloatsPerVector / 2, kFloatsPerVector / 2, buffer_[1].data);
  stages_[1].upsample(level1 + kFloatsPerVector, kFloatsPerVector / 2, buffer_[2].data);
  stages_[1].upsample(level1 + 3 * kFloatsPerVector / 2, kFloatsPerVector / 2, buffer_[3].data);
  readPosition_ = 0;
}

// Blocks are handed out in order, wrapping after bufferBlocks_, and process must run before each
// round of reads.
const SignalBlock& HalfbandUpsampler::next()
{
  const SignalBlock& b = buffer_[size_t(readPosition_)];
  readPosition_ = (readPosition_ + 1) % bufferBlocks_;
  return b;
}

void HalfbandUpsampler::clear()
{
  for (HalfbandStage& s : stages_)
    s.clear();
  for (SignalBlock& b : buffer_)
    b = SignalBlock{};
  readPosition_ = 0;
}

HalfbandDownsampler::HalfbandDownsampler() : stages_(2), buffer_(5) {}

void HalfbandDownsampler::process(const SignalBlock& in)
{
  // blockCounter_ cycles from 0 to 3. At 1 and 3 the pair goes through stage 0, into buffer_[2] at
  // 1 and into buffer_[3] at 3. Only at 3 does stage 1 fill buffer_[4], so the output is fresh
  // only after the fourth call of a round.
  buffer_[size_t(blockCounter_ & 1)] = in;
  if (blockCounter_ & 1)
  {
    // Two blocks at four times the rate into one block at twice the rate.
    float pair[2 * kFloatsPerVector];
    std::memcpy(pair, buffer_[0].data, sizeof buffer_[0].data);
    std::memcpy(pair + kFloatsPerVector, buffer_[1].data, sizeof buffer_[1].data);
    stages_[0].downsample(pair, kFloatsPerVector, buffer_[2 + size_t(blockCounter_ >> 1)].data);
  }
  if (blockCounter_ == 3)
  {
    float pair[2 * kFloatsPerVector];
    std::memcpy(pair, buffer_[2].data, sizeof buffer_[2].data);
    std::memcpy(pair + kFloatsPerVector, buffer_[3].data, sizeof buffer_[3].data);
    stages_[1].downsample(pair, kFloatsPerVector, buffer_[4].data);
  }
  blockCounter_ = (blockCounter_ + 1) & 3;
}

void HalfbandDownsampler::clear()
{
  for (HalfbandStage& s : stages_)
    s.clear();
  for (SignalBlock& b : buffer_)
    b = SignalBlock{};
  blockCounter_ = 0;
}

namespace
{

// The test is written as !(x <= limit) so that a NaN state counts as not quiet.
bool stageIsQuiet(const HalfbandStage& s, float limit)
{
  for (float x : {s.xA, s.y1A, s.y1AIn, s.y2A, s.xB, s.z1B, s.z1BIn, s.z2B, s.zd})
    if (!(std::fabs(x) <= limit))
      return false;
  return true;
}

}  // namespace

bool ResonatorFilter::isQuiet(float limit, float sampleRate) const
{
  // A stage moves by (derivative + last derivative) * h in one step, h as
  // the coefficients have it: derivatives are large where the stage barely
  // moves.
  const float h = 0.5f / sampleRate;
  // The converters' blocks are written afresh every vector: only their
  // sections carry state.
  for (const HalfbandStage& s : upsampler_.stages_)
    if (!stageIsQuiet(s, limit))
      return false;
  for (const HalfbandStage& s : downsampler_.stages_)
    if (!stageIsQuiet(s, limit))
      return false;
  for (int k = 0; k < 4; ++k)
    if (!(std::fabs(v_[k]) <= limit && std::fabs(d_[k]) * h <= limit && std::fabs(t_[k]) <= limit))
      return false;
  return true;
}

// A NaN sample passes this check, because its comparison is false.
bool validateBlock(const SignalBlock& block)
{
  for (float x : block)
    if (std::fabs(x) > 1e8f)
      return false;
  return true;
}

ResonatorFilter::Coefficients ResonatorFilter::_coefficients(const SignalBlock& cutoff,
                                                             const SignalBlock& q, float sr)
{
  // Clamp (a NaN cutoff takes the lower bound), then use the first sample.
  const float top = sr * 0.25f;
  float f = cutoff[0] > 1.f ? cutoff[0] : 1.f;
  f = f < top ? f : top;
  const float T = 1.f / sr;
  Coefficients c;
  c.h = 0.5f * T;
  c.G = float(double(0.25f * f) * 3.9207078216772118);
  // Example at sr = 48000 with f clamped to 12000: comp = 1.2 − 0.75 = 0.45, so K = 1.8·q. Near f
  // = 1, K is close to 4.8·q.
  const float comp = float(double(f * -3.f * T) + 1.2);
  const float q0 = q[0];
  c.K = q0 * 4.f * comp;
  c.noiseScale = q0 * q0;
  return c;
}

// The input is halved here, and _output doubles the result back.
void ResonatorFilter::_upsampleHalf(const SignalBlock& input)
{
  SignalBlock half;
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    half[i] = 0.5f * input[i];
  upsampler_.process(half);
}

const SignalBlock& ResonatorFilter::_nextValidatedBlock()
{
  const SignalBlock& b = upsampler_.next();
  if (!validateBlock(b))
    ++badBlocks_;
  return b;
}

// The four generator states take turns by j & 3. A draw in [1, 2) maps to [−0.00001, 0.00001)
// before scaling, and the states step even when the scale is 0.
void ResonatorFilter::_makeDither(float scale, float* noise)
{
  for (size_t j = 0; j < kFloatsPerVector; ++j)
  {
    const float fj = nextUnitFloat(noiseStates_[j & 3]);
    noise[j] = (fj * 0.00002f - 0.00003f) * scale;
  }
}

SignalBlock ResonatorFilter::_output() const
{
  SignalBlock result;
  const SignalBlock& low = downsampler_.output();
  for (size_t i = 0; i < kFloatsPerVector; ++i)
    result[i] = 2.f * low[i];
  return result;
}

SignalBlock ResonatorFilter::process(SignalBlock input, SignalBlock cutoff, SignalBlock q, int mode,
                                     float sr)
{
  if (mode == kResonatorThrough)
    return input;

  Coefficients c = _coefficients(cutoff, q, sr);
  if (!dither_)
    c.noiseScale = 0.f;
  const float s = kLadderScale;
  _upsampleHalf(input);

  // The downsampler finishes its output on the fourth of these blocks, so this loop must run
  // exactly four times per call.
  for (int block = 0; block < 4; ++block)
  {
    const SignalBlock& b = _nextValidatedBlock();
    float noise[kFloatsPerVector];
    _makeDither(c.noiseScale, noise);

    SignalBlock out;
    for (size_t j = 0; j < kFloatsPerVector; ++j)
    {
      // The ladder input is the dither plus the signal plus K times the last stage's state, which
      // feeds back.
      const float u = noise[j] + b[j] + c.K * v_[3];
      // Each stage integrates by the trapezoid rule: its derivative is G times (tanh of its input
      // − tanh of its own state), and v moves by (new + last derivative)·h. t_ keeps each stage's
      // tanh for the next stage, and the first stage reads t_[0] from the previous sample.
      float dd = (tanhApprox(-u * s) - t_[0]) * c.G;
      v_[0] += (dd + d_[0]) * c.h;
      d_[0] = dd;
      t_[0] = tanhApprox(v_[0] * s);
      dd = (t_[0] - t_[1]) * c.G;
      v_[1] += (dd + d_[1]) * c.h;
      d_[1] = dd;
      t_[1] = tanhApprox(v_[1] * s);
      dd = (t_[1] - t_[2]) * c.G;
      v_[2] += (dd + d_[2]) * c.h;
      d_[2] = dd;
      t_[2] = tanhApprox(v_[2] * s);
      dd = (t_[2] - t_[3]) * c.G;
      v_[3] += (dd + d_[3]) * c.h;
      d_[3] = dd;
      t_[3] = tanhApprox(v_[3] * s);
      // Modes 0 to 2 mix different stage states, and any other mode outputs zeros.
      switch (mode)
      {
        case 0:
          out[j] = v_[1];
          break;
        case 1:
          out[j] = 2.f * (2.f * v_[1] - (v_[0] + v_[2]));
          break;
        case 2:
          out[j] = (-u - v_[2]) + 3.f * (v_[1] - v_[0]);
          break;
        default:
          out[j] = 0.f;
          break;
      }
    }
    downsampler_.process(out);
  }
  return _output();
}

void ResonatorFilter::processPair(ResonatorFilter& fa, ResonatorFilter& fb, const SignalBlock& inA,
                                  const SignalBlock& inB, const SignalBlock& cutoff,
                                  const SignalBlock& q, int mode, float sr, SignalBlock& outA,
                                  SignalBlock& outB)
{
  // Both filters share cutoff and q and run on the SSE2 path, as one 4-lane vector with two unused
  // lanes.
  const ResonatorJob jobs[2] = {{&fa, &inA, &cutoff, &q, &outA}, {&fb, &inB, &cutoff, &q, &outB}};
  processGroup(jobs, 2, mode, sr, SimdLevel::kSse2);
}

void ResonatorFilter::processGroup(const ResonatorJob* jobs, int count, int mode, float sr)
{
  processGroup(jobs, count, mode, sr, cpuSimdLevel());
}

void ResonatorFilter::processGroup(const ResonatorJob* jobs, int count, int mode, float sr,
                                   SimdLevel path)
{
  using namespace detail;
  if (mode == kResonatorThrough)
  {
    for (int i = 0; i < count; ++i)
      *jobs[i].output = *jobs[i].input;
    return;
  }
  // One pass takes one AVX-512 vector of 16 filters, one or two AVX2 vectors
  // of 8, or one or two SSE2 vectors of 4: independent chains that the
  // processor overlaps while each waits on its divisions (more would not fit
  // the registers).
  path = usableSimdLevel(path);
  // Example: 11 jobs on SSE2 take two passes, first 8 lanes as two 4-lane vectors and then 3 lanes
  // in one vector. On AVX2 the same 11 jobs take a single pass of width 16.
  const int pass = path == SimdLevel::kSse2 ? 8 : 16;
  for (int first = 0; first < count; first += pass)
  {
    const int n = count - first < pass ? count - first : pass;
    // The narrowest lanes that hold the group: empty lanes cost as much as
    // used ones (a single voice's two filters take one SSE2 vector).
    const int width = n > 8 ? 16 : n > 4 ? 8 : 4;
    LaneData data;
    data.mode = mode;
    // Unused lanes hold zeros throughout.
    for (int l = n; l < width; ++l)
    {
      for (int k = 0; k < 2; ++k)
        for (int f = 0; f < kStageFields; ++f)
          data.up[k][f][l] = data.down[k][f][l] = 0.f;
      for (int k = 0; k < 4; ++k)
      {
        data.noise[k][l] = 0u;
        data.v[k][l] = data.d[k][l] = data.t[k][l] = 0.f;
      }
      data.G[l] = data.K[l] = data.noiseScale[l] = 0.f;
      for (size_t i = 0; i < kFloatsPerVector; ++i)
        data.input[i * size_t(width) + size_t(l)] = 0.f;
    }
    for (uint32_t& b : data.badBlocks)
      b = 0;
    for (int l = 0; l < n; ++l)
    {
      const ResonatorJob& job = jobs[first + l];
      ResonatorFilter& f = *job.filter;
      const Coefficients c = _coefficients(*job.cutoff, *job.q, sr);
      // h depends only on sr, so every lane writes the same value into this one shared field.
      data.h = c.h;
      data.G[l] = c.G;
      data.K[l] = c.K;
      data.noiseScale[l] = f.dither_ ? c.noiseScale : 0.f;
      const SignalBlock& in = *job.input;
      // Inputs are interleaved by sample, with sample i of lane l at i·width + l.
      for (size_t i = 0; i < kFloatsPerVector; ++i)
        data.input[i * size_t(width) + size_t(l)] = 0.5f * in[i];
      for (int k = 0; k < 2; ++k)
      {
        _gatherStage(f.upsampler_.stages_[size_t(k)], data.up[k], l);
        _gatherStage(f.downsampler_.stages_[size_t(k)], data.down[k], l);
      }
      for (int k = 0; k < 4; ++k)
      {
        // The generator states travel with the filter, so its dither continues whichever path runs
        // it.
        data.noise[k][l] = f.noiseStates_[k];
        data.v[k][l] = f.v_[k];
        data.d[k][l] = f.d_[k];
        data.t[k][l] = f.t_[k];
      }
    }
    // Width 16 goes to AVX-512 when that path is usable, and widths above 4 otherwise go to AVX2
    // unless the path is SSE2. On SSE2, width 8 runs as two 4-lane vectors, and width 4 always
    // runs on one.
    if (width == 16 && path == SimdLevel::kAvx512)
      runLanesAvx512(data);
    else if (width > 4 && path != SimdLevel::kSse2)
      runLanesAvx2(data, width);
    else if (width == 8)
      Kernel<Multi<simd::Lanes4, 2>>::run(data);
    else
      Kernel<simd::Lanes4>::run(data);
    for (int l = 0; l < n; ++l)
    {
      const ResonatorJob& job = jobs[first + l];
      ResonatorFilter& f = *job.filter;
      for (int k = 0; k < 2; ++k)
      {
        // Only the state fields are copied back, while the coefficients a0 to a3 stay as they
        // were.
        _scatterStage(data.up[k], l, f.upsampler_.stages_[size_t(k)]);
        _scatterStage(data.down[k], l, f.downsampler_.stages_[size_t(k)]);
      }
      for (int k = 0; k < 4; ++k)
      {
        f.noiseStates_[k] = data.noise[k][l];
        f.v_[k] = data.v[k][l];
        f.d_[k] = data.d[k][l];
        f.t_[k] = data.t[k][l];
      }
      f.badBlocks_ += data.badBlocks[l];
      SignalBlock& out = *job.output;
      for (size_t i = 0; i < kFloatsPerVector; ++i)
        out[i] = data.output[i * size_t(width) + size_t(l)];
    }
  }
}

void ResonatorFilter::_gatherStage(const HalfbandStage& s, float (&rows)[13][16], int l)
{
  using namespace detail;
  rows[kXA][l] = s.xA;
  rows[kY1A][l] = s.y1A;
  rows[kA0][l] = s.a0;
  rows[kY1AIn][l] = s.y1AIn;
  rows[kY2A][l] = s.y2A;
  rows[kA1][l] = s.a1;
  rows[kXB][l] = s.xB;
  rows[kZ1B][l] = s.z1B;
  rows[kA2][l] = s.a2;
  rows[kZ1BIn][l] = s.z1BIn;
  rows[kZ2B][l] = s.z2B;
  rows[kA3][l] = s.a3;
  rows[kZd][l] = s.zd;
}

void ResonatorFilter::_scatterStage(const float (&rows)[13][16], int l, HalfbandStage& s)
{
  using namespace detail;
  s.xA = rows[kXA][l];
  s.y1A = rows[kY1A][l];
  s.y1AIn = rows[kY1AIn][l];
  s.y2A = rows[kY2A][l];
  s.xB = rows[kXB][l];
  s.z1B = rows[kZ1B][l];
  s.z1BIn = rows[kZ1BIn][l];
  s.z2B = rows[kZ2B][l];
  s.zd = rows[kZd][l];
}

// The dither states and badBlocks_ are left unchanged.
void ResonatorFilter::reset()
{
  upsampler_.clear();
  downsampler_.clear();
  for (int i = 0; i < 4; ++i)
    v_[i] = d_[i] = t_[i] = 0.f;
}

}  // namespace ko
