// Speed of the signal kernels. Each iteration is one 64-sample vector.
// After the benchmarks, the partial bank is timed against a plain loop that
// computes the same sines with std::sin, on the same partials, and the
// ratio is printed (the bank should be at least five times faster).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "processor/dsp/PartialBank.h"
#include "processor/dsp/Resonator.h"

#include <string>
#include <vector>
#include "processor/dsp/Reverb.h"
#include "processor/dsp/SoftClip.h"

using namespace ko;

namespace
{

// Every benchmark and the final comparison build their voice here, so the bank and the std::sin
// reference always work on the same partials.
std::unique_ptr<PartialBankVoice> makeVoice(bool fm)
{
  auto v = std::make_unique<PartialBankVoice>();
  // A fixed seed makes the random depths, noise amounts and amplitudes the same on every run.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.f, 1.f);
  v->fmMode = fm;
  v->carrierLevel = 0.8f;
  v->modLevel = 0.3f;
  for (size_t p = 0; p < kPartials; ++p)
  {
    // In the reference these are phase steps in cycles per sample, rising linearly: partial 0
    // steps 0.002 of a cycle, partial 10 steps 0.052.
    v->carrierFreqs[p] = 0.002f + 0.005f * float(p);
    v->modFreqs[p] = 0.001f + 0.003f * float(p);
    v->amDepths[p] = 0.5f * unit(rng);
    v->fmDepths[p] = 0.001f * unit(rng);
    v->modNoiseAmounts[p] = 0.01f * unit(rng);
    v->carrierNoiseAmounts[p] = 0.01f * unit(rng);
    v->partialAmps[p] = 0.1f + 0.5f * unit(rng);
    // All gates open, so every partial contributes to the output.
    v->partialGates[p] = 1.f;
  }
  return v;
}

// The same partials with std::sin per sample: a modulator and a carrier
// sine per partial, amplitude-modulated and summed as the bank does.
struct SinReference
{
  // Phases are members, not locals, so each call to run continues the waveforms where the previous
  // vector left them.
  float modPhase[kPartials] = {}, carPhase[kPartials] = {};
  SignalBlock out[kPartials];

  void run(const PartialBankVoice& v)
  {
    const float twoPi = 6.2831853f;
    for (size_t p = 0; p < kPartials; ++p)
    {
      const float amp = v.partialAmps[p] * v.partialGates[p];
      for (size_t r = 0; r < 64; ++r)
      {
        modPhase[p] += v.modFreqs[p];
        // Wrapping into [0, 1) keeps the phase small so float precision does not decay over a long
        // run; 0.98 plus 0.05 gives 1.03, which becomes 0.03.
        modPhase[p] -= std::floor(modPhase[p]);
        carPhase[p] += v.carrierFreqs[p];
        carPhase[p] -= std::floor(carPhase[p]);
        const float m = std::sin(twoPi * modPhase[p]);
        const float c = std::sin(twoPi * carPhase[p]);
        // The carrier is amplitude-modulated by 1 + depth times the modulator, and the modulator
        // is also mixed in at modLevel; FM depths and noise amounts are not read here.
        out[p][r] = amp * v.carrierLevel * (1.f + v.amDepths[p] * m) * c + m * amp * v.modLevel;
      }
    }
  }
};

void BM_PartialBank(benchmark::State& state, SimdLevel level, bool fm)
{
  // SSE2 always runs; a wider path is skipped, not substituted, when the CPU lacks it, so its row
  // shows an error instead of a misleading time.
  if ((level == SimdLevel::kAvx2 && !cpuHasAvx2()) ||
      (level == SimdLevel::kAvx512 && !cpuHasAvx512()))
  {
    state.SkipWithError("path not available on this CPU");
    return;
  }
  auto v = makeVoice(fm);
  for (auto _ : state)
  {
    processPartialBank(*v, level);
    // Consuming one output sample stops the compiler from discarding the whole call as unused.
    benchmark::DoNotOptimize(v->partialSignals[7][3]);
  }
  // Each iteration counts 64 x 64 = 4096 partial-samples; the inverted rate turns iterations per
  // second into time per partial-sample.
  state.counters["ns_per_partial_sample"] =
      benchmark::Counter(double(state.iterations()) * 64.0 * 64.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_PartialBank, sse2_am, SimdLevel::kSse2, false);
BENCHMARK_CAPTURE(BM_PartialBank, sse2_fm, SimdLevel::kSse2, true);
BENCHMARK_CAPTURE(BM_PartialBank, avx2_am, SimdLevel::kAvx2, false);
BENCHMARK_CAPTURE(BM_PartialBank, avx2_fm, SimdLevel::kAvx2, true);
BENCHMARK_CAPTURE(BM_PartialBank, avx512_am, SimdLevel::kAvx512, false);
BENCHMARK_CAPTURE(BM_PartialBank, avx512_fm, SimdLevel::kAvx512, true);

void BM_PartialBankStdSinReference(benchmark::State& state)
{
  auto v = makeVoice(false);
  auto ref = std::make_unique<SinReference>();
  for (auto _ : state)
  {
    ref->run(*v);
    benchmark::DoNotOptimize(ref->out[7][3]);
  }
  state.counters["ns_per_partial_sample"] =
      benchmark::Counter(double(state.iterations()) * 64.0 * 64.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PartialBankStdSinReference);

void BM_ResonatorVector(benchmark::State& state)
{
  ResonatorFilter f;
  SignalBlock in, cutoff, q;
  for (size_t i = 0; i < 64; ++i)
  {
    in[i] = std::sin(0.05f * float(i));
    cutoff[i] = 1200.f;
    q[i] = 0.7f;
  }
  for (auto _ : state)
  {
    SignalBlock out = f.process(in, cutoff, q, int(state.range(0)), 48000.f);
    benchmark::DoNotOptimize(out[5]);
  }
  state.SetLabel("ns per 64-sample vector, one channel");
}
BENCHMARK(BM_ResonatorVector)->Arg(0)->Arg(2);

void BM_ResonatorStereoPair(benchmark::State& state)
{
  ResonatorFilter left, right;
  SignalBlock inL, inR, cutoff, q, outL, outR;
  for (size_t i = 0; i < 64; ++i)
  {
    inL[i] = std::sin(0.05f * float(i));
    inR[i] = std::cos(0.05f * float(i));
    cutoff[i] = 1200.f;
    q[i] = 0.7f;
  }
  for (auto _ : state)
  {
    ResonatorFilter::processPair(left, right, inL, inR, cutoff, q, 0, 48000.f, outL, outR);
    benchmark::DoNotOptimize(outL[5]);
    benchmark::DoNotOptimize(outR[5]);
  }
  state.SetLabel("ns per 64-sample vector, both channels of a voice");
}
BENCHMARK(BM_ResonatorStereoPair);

// The engine's case: both channels of N voices in one group, each voice with
// its own cutoff. Args: voices, path (0 SSE2, 1 AVX2, 2 AVX-512; a path the
// CPU lacks runs the next narrower one).
void BM_ResonatorVoices(benchmark::State& state)
{
  const int voices = int(state.range(0));
  const SimdLevel path = usableSimdLevel(SimdLevel(state.range(1)));
  std::vector<ResonatorFilter> filters(size_t(2 * voices));
  std::vector<SignalBlock> in(filters.size()), cutoff(filters.size()), out(filters.size());
  SignalBlock q;
  std::vector<ResonatorJob> jobs(filters.size());
  for (size_t f = 0; f < filters.size(); ++f)
  {
    for (size_t i = 0; i < 64; ++i)
    {
      in[f][i] = std::sin(0.05f * float(i) + float(f));
      // f / 2 gives both channels of a voice the same cutoff while voices differ: voice 0 at 300
      // Hz, voice 1 at 500, voice 3 at 900.
      cutoff[f][i] = 300.f + 200.f * float(f / 2);
      q[i] = 0.7f;
    }
    // Jobs hold raw pointers into the vectors, which were sized above and are never resized, so
    // the pointers stay valid through the loop.
    jobs[f] = {&filters[f], &in[f], &cutoff[f], &q, &out[f]};
  }
  for (auto _ : state)
  {
    ResonatorFilter::processGroup(jobs.data(), int(jobs.size()), 0, 48000.f, path);
    benchmark::DoNotOptimize(out[0][5]);
  }
  const char* names[3] = {"SSE2", "AVX2", "AVX-512"};
  // The label names the path actually used after the fallback, not the one requested.
  state.SetLabel(std::string("ns per vector, all channels, ") + names[int(path)]);
}
// Nine runs: 1, 4 and 8 voices, each on all three requested paths.
BENCHMARK(BM_ResonatorVoices)->ArgsProduct({{1, 4, 8}, {0, 1, 2}});

void BM_ReverbVector(benchmark::State& state)
{
  auto rv = std::make_unique<Reverb>();
  rv->setup(48000);
  rv->reset();
  rv->setRoom(reverbRoom(int(state.range(0))));
  SignalBlock in;
  for (size_t i = 0; i < 64; ++i)
    in[i] = (i % 17) ? 0.f : 0.5f;
  for (auto _ : state)
  {
    auto out = rv->process(in);
    benchmark::DoNotOptimize(out.first[3]);
  }
  state.SetLabel("ns per 64-sample vector, stereo out");
}
BENCHMARK(BM_ReverbVector)->Arg(1)->Arg(3);

void BM_SoftClipVector(benchmark::State& state)
{
  SignalBlock in;
  for (size_t i = 0; i < 64; ++i)
    in[i] = -3.f + 0.1f * float(i);
  for (auto _ : state)
  {
    SignalBlock out = softClip(in);
    benchmark::DoNotOptimize(out[5]);
  }
}
BENCHMARK(BM_SoftClipVector);

template <typename F>
double nanosecondsPerVector(F&& f, int vectors)
{
  // One untimed call first, so first-touch costs of memory and caches do not land in the timed
  // loop.
  f();  // warm-up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < vectors; ++i)
    f();
  const auto end = std::chrono::steady_clock::now();
  // Mean time of one call over the timed calls.
  return std::chrono::duration<double, std::nano>(end - start).count() / double(vectors);
}

// Bank against the std::sin loop, same process, same partials.
void compareWithReference()
{
  auto v = makeVoice(false);
  auto ref = std::make_unique<SinReference>();
  const int vectors = 3000;
  // The best of three rounds is kept for each side, which limits the effect of other load on the
  // machine.
  double best = 1e300, bestRef = 1e300;
  for (int round = 0; round < 3; ++round)
  {
    best = std::min(best, nanosecondsPerVector([&] { processPartialBank(*v); }, vectors));
    bestRef = std::min(bestRef, nanosecondsPerVector([&] { ref->run(*v); }, vectors));
  }
  benchmark::DoNotOptimize(v->partialSignals[1][1]);
  benchmark::DoNotOptimize(ref->out[1][1]);
  const char* paths[3] = {"SSE2, 4 lanes", "AVX2, 8 lanes", "AVX-512, 16 lanes"};
  // The label follows what the CPU reports, indexing the same three-entry order as the benchmark
  // labels.
  const char* path = paths[int(cpuSimdLevel())];
  // 4096 is 64 partials times 64 samples per vector, the same count the benchmark counters use.
  std::printf("\npartial bank (%s): %.0f ns per vector, %.3f ns per partial-sample\n", path, best,
              best / 4096.0);
  std::printf("std::sin reference loop:  %.0f ns per vector, %.3f ns per partial-sample\n", bestRef,
              bestRef / 4096.0);
  // The ratio is reference time over bank time, so 5.0 means the bank took a fifth of the time.
  std::printf("speed-up of the bank: %.1fx (target: at least 5x)\n", bestRef / best);
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  // Unknown flags end the program with status 1 before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The comparison runs after the registered benchmarks and is not affected by any benchmark
  // filter on the command line.
  compareWithReference();
  return 0;
}
