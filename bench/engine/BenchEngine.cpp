// Renders the default patch with a 64-partial set and every stage of the
// voice chain active, with 1, 4 and 8 voices held, and prints the real-time
// factor and the time per vector, per voice and per partial-sample.
//
// Usage: bench_engine [seconds of audio per case, default 5] [voices: 1, 4 or 8]

#include "processor/input/AudioContext.h"
#include "processor/engine/Engine.h"

#include "core/Value.h"
#include "params/ParameterDescription.h"
#include "params/ParameterList.h"
#include "params/ParameterTree.h"
#include "partials/ZiruPartials.h"

#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>

using namespace ko;

namespace
{

constexpr int kRate = 48000;

std::unique_ptr<ZiruPartials> makeSet()
{
  auto set = std::make_unique<ZiruPartials>();
  const int frames = 401;  // 4 s, a frame every 10 ms
  for (int p = 0; p < 64; ++p)
  {
    ZiruPartial partial;
    for (int f = 0; f < frames; ++f)
    {
      const float t = static_cast<float>(f) * 0.01f;
      partial.time.push_back(t);
      partial.amp.push_back(0.01f / static_cast<float>(p + 1) *
                            (1.f + 0.2f * std::sin(t * 3.f + p)));
      partial.freq.push_back(std::log2(static_cast<float>(p + 1)) + 0.001f * std::sin(t * 5.f));
      partial.bw.push_back(0.05f);
      partial.phase.push_back(0.f);
    }
    set->partials.push_back(std::move(partial));
  }
  calcPartialsStats(*set);
  return set;
}

struct Result
{
  double realTimeFactor;
  double nsPerVector;
  uint64_t hash;
};

Result run(int voices, double seconds)
{
  ParameterTree params;
  ParameterDescriptionList descriptions;
  buildParameterDescriptions(descriptions);
  addParametersToTree(descriptions, params);
  params.setAllToDefaults();
  auto engine = std::make_unique<Engine>(params);
  AudioContext context(0, 2);
  context.setSampleRate(kRate);
  context.converter.setPolyphony(8);
  engine->setSampleRate(kRate);
  engine->resetVoicesAndReverb();
  context.clear();
  context.setTime(true, 0.0, 120.0, kRate);

  auto setReal = [&](const char* p, float v) { params.setRealValue(Path(p), Value(v)); };
  // Every stage does its work: moving, noisy partials in a field, pulses and
  // their window, gates, AM, resonators in a filter mode, reverb and clip.
  const int voiceChoice[] = {0, 0, 1, 2, 3, 4, 5, 6, 6};  // list "1/2/3/4/5/6/8"
  params.setNormalizedValue(Path("input/voices"),
                            Value(static_cast<float>(voiceChoice[voices]) / 6.f));
  setReal("space/speed", 0.5f);
  setReal("space/noise", 0.3f);
  setReal("space/field", 1.f);
  setReal("space/home", 2.f);
  setReal("space/reverb", 2.f);
  setReal("pulses/level1", 1.f);
  setReal("pulses/level2", 0.5f);
  setReal("pulses/noise", 0.3f);
  setReal("osc/mod_index", 2.f);
  setReal("osc/mod_noise", 0.1f);
  setReal("osc/carrier_noise", 0.1f);
  setReal("gates/level", 0.2f);
  setReal("res/mode", 1.f);
  setReal("out/clip", 1.f);
  engine->setPendingPartials(makeSet());

  // A fingerprint of every output sample: the same figures before and after
  // a change that must not alter the sound.
  uint64_t hash = 14695981039346656037ull;
  auto vector = [&]()
  {
    context.processVector(0);
    engine->processVector(context, false);
    context.converter.clearEvents();
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 64; ++i)
      {
        uint32_t bits;
        std::memcpy(&bits, &context.outputs[c][i], sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
      }
  };
  vector();  // takes the voice count
  for (int v = 0; v < voices; ++v)
  {
    NoteEvent e;
    e.type = NoteEvent::kNoteOn;
    e.channel = 1;
    e.key = static_cast<uint16_t>(45 + 5 * v);
    e.value = (static_cast<float>(e.key) - 69.f) / 12.f;
    e.velocity = 0.9f;
    context.addInputEvent(e);
  }
  for (int i = 0; i < 750; ++i)  // one second of warm-up
    vector();
  if (engine->voicesInUse != voices)
    std::printf("warning: %d voices in use, %d asked\n", engine->voicesInUse, voices);

  // The thread's CPU time: on a shared machine wall time also counts the
  // time other processes held the core. Best of three rounds.
  const long vectors = static_cast<long>(seconds * kRate / 64.0);
  double sink = 0.0;
  double best = 1e300;
  for (int round = 0; round < 3; ++round)
  {
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    for (long i = 0; i < vectors; ++i)
    {
      vector();
      sink += context.outputs[0][0];
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    const double ns = (static_cast<double>(b.tv_sec - a.tv_sec) * 1e9 +
                       static_cast<double>(b.tv_nsec - a.tv_nsec));
    best = std::min(best, ns);
  }
  if (!std::isfinite(sink))
    std::printf("warning: output is not finite\n");
  return {seconds * 1e9 / best, best / static_cast<double>(vectors), hash};
}

}  // namespace

int main(int argc, char** argv)
{
  double seconds = 5.0;
  if (argc > 1)
    seconds = std::max(0.1, std::atof(argv[1]));
  std::printf("engine at %d Hz, 64-partial set, every stage active, %.1f s of audio per case, "
              "thread CPU time, best of 3\n",
              kRate, seconds);
  std::printf("%7s %12s %14s %14s %20s %10s  %s\n", "voices", "x real time", "ns/vector",
              "ns/voice", "ns/partial-sample", "% of core", "output hash");
  int only = 0;  // a second argument runs one voice count only
  if (argc > 2)
    only = std::atoi(argv[2]);
  for (int voices : {1, 4, 8})
  {
    if (only && voices != only)
      continue;
    const Result r = run(voices, seconds);
    std::printf("%7d %12.1f %14.0f %14.0f %20.3f %10.2f  %016llx\n", voices, r.realTimeFactor,
                r.nsPerVector, r.nsPerVector / voices, r.nsPerVector / (voices * 64.0 * 64.0),
                100.0 / r.realTimeFactor, static_cast<unsigned long long>(r.hash));
  }
  return 0;
}
