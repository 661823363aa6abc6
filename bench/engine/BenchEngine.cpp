// Renders the default patch with a 64-partial set and every stage of the
// voice chain active, with 1, 4 and 8 voices held, and prints the real-time
// factor and the time per vector, per voice and per partial-sample. Then the
// cost of silence: 8 voices allowed, with none sounding (notes released and
// their tails done), 2 and 8 sounding. Then instances made through the built
// bundle as a host makes them: the time to create one and the resident memory
// each adds (8 in one process). Runs under flush-to-zero, as process does.
//
// Usage: bench_engine [seconds of audio per case, default 5] [voices: 1, 4 or 8]
//        (a voice count runs that case only and skips the rest; "idle", "two" or
//        "all" that looped case only; "instances" the instances only). ZIRU_BENCH_NO_SKIP=1 keeps silent voices awake.

#include "processor/input/AudioContext.h"
#include "processor/engine/Engine.h"
#include "processor/dsp/FloatingPointMode.h"

#include "HostKit.h"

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
  int asleep;  // voices that skipped their audio-rate work in the last vector
};

// allowed: the "input/voices" setting; sounding: notes held while measured;
// releasedFirst: notes played and released, their tails done, before the
// measurement.
// looped: the set loops while a note is held (without it a note falls
// silent after the set's 4 s).
Result run(int allowed, int sounding, double seconds, bool releasedFirst = false,
           bool looped = false)
{
  ParameterTree params;
  ParameterDescriptionList descriptions;
  buildParameterDescriptions(descriptions);
  addParametersToTree(descriptions, params);
  params.setAllToDefaults();
  auto engine = std::make_unique<Engine>(params);
  // For before-and-after figures: silent voices kept awake.
  engine->switches.skipSilence = std::getenv("ZIRU_BENCH_NO_SKIP") == nullptr;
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
                            Value(static_cast<float>(voiceChoice[allowed]) / 6.f));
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
  if (looped)
    setReal("partials/loop", 1.f);  // "gate"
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
  auto notes = [&](int count, NoteEvent::Type type)
  {
    for (int v = 0; v < count; ++v)
    {
      NoteEvent e;
      e.type = type;
      e.channel = 1;
      e.key = static_cast<uint16_t>(45 + 5 * v);
      e.value = (static_cast<float>(e.key) - 69.f) / 12.f;
      e.velocity = type == NoteEvent::kNoteOn ? 0.9f : 0.f;
      context.addInputEvent(e);
    }
  };
  vector();  // takes the voice count
  if (releasedFirst)
  {
    notes(allowed, NoteEvent::kNoteOn);
    for (int i = 0; i < 750; ++i)
      vector();
    notes(allowed, NoteEvent::kNoteOff);
    for (int i = 0; i < 750 * 10; ++i)  // ten seconds for the tails
      vector();
  }
  notes(sounding, NoteEvent::kNoteOn);
  for (int i = 0; i < 750; ++i)  // one second of warm-up
    vector();
  if (engine->voicesInUse != allowed)
    std::printf("warning: %d voices in use, %d asked\n", engine->voicesInUse, allowed);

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
  int asleep = 0;
  for (const Voice& v : engine->voices)
    asleep += v.asleep ? 1 : 0;
  if (!std::isfinite(sink))
    std::printf("warning: output is not finite\n");
  return {seconds * 1e9 / best, best / static_cast<double>(vectors), hash, asleep};
}

long residentBytes()
{
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r"))
  {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(f);
  }
  return resident * 4096;
}

double wallSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Instances through the bundle's factory: created, initialized, connected and
// started as a host does. The first one is made and kept before measuring, so
// that what every instance shares (the module's statics, the parameter layout,
// the default partials set) is not counted per instance; its own time shows
// what building them costs once. The host's own record of messages is not
// counted.
void instances()
{
  std::string error;
  auto module = ziruhost::PluginModule::load(ZIRU_BUNDLE_PATH, error);
  if (!module)
  {
    std::printf("instances: the bundle did not load (%s)\n", error.c_str());
    return;
  }
  ziruhost::HostContext host;
  std::vector<std::unique_ptr<ziruhost::PluginInstance>> kept;
  auto make = [&]() -> bool
  {
    auto instance = ziruhost::PluginInstance::create(*module, host, error);
    if (!instance || !instance->start(kRate, 512))
    {
      std::printf("instances: creating one failed (%s)\n", error.c_str());
      return false;
    }
    // The test host keeps the latest messages that passed between the two
    // sides (about 0.7 MB per instance at connect); a host keeps no such
    // record, so it is dropped to count the plug-in's memory only.
    instance->trace.clear();
    kept.push_back(std::move(instance));
    return true;
  };
  const double firstStart = wallSeconds();
  if (!make())
    return;
  const double first = wallSeconds() - firstStart;
  constexpr int kAdded = 8;
  const long before = residentBytes();
  double best = 1e300, total = 0.0;
  for (int i = 0; i < kAdded; ++i)
  {
    const double a = wallSeconds();
    if (!make())
      return;
    const double t = wallSeconds() - a;
    best = std::min(best, t);
    total += t;
  }
  const long after = residentBytes();
  std::printf("instances: %d added, create+initialize+connect+start %.1f ms each (best %.1f ms), "
              "%.2f MB resident each; the first %.1f ms\n",
              kAdded, 1e3 * total / kAdded, 1e3 * best,
              static_cast<double>(after - before) / kAdded / (1024.0 * 1024.0), 1e3 * first);
  while (!kept.empty())
  {
    kept.back()->stop();
    kept.pop_back();
  }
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
  // The plug-in renders with denormals flushed; so does the bench.
  ScopedFlushToZero flushToZero;
  int only = 0;  // a second argument runs one voice count only
  if (argc > 2)
    only = std::atoi(argv[2]);
  if (argc > 2 && std::strcmp(argv[2], "instances") == 0)
  {
    instances();
    return 0;
  }
  if (argc > 2 && (std::strcmp(argv[2], "idle") == 0 || std::strcmp(argv[2], "two") == 0 ||
                   std::strcmp(argv[2], "all") == 0))
  {
    // For profilers: one looped case alone.
    const int sounding = argv[2][0] == 'i' ? 0 : argv[2][0] == 't' ? 2 : 8;
    const Result r = run(8, sounding, seconds, sounding == 0, true);
    std::printf("%s: %.1f x real time, %.0f ns/vector, %d asleep\n", argv[2], r.realTimeFactor,
                r.nsPerVector, r.asleep);
    return 0;
  }
  for (int voices : {1, 4, 8})
  {
    if (only && voices != only)
      continue;
    const Result r = run(voices, voices, seconds);
    std::printf("%7d %12.1f %14.0f %14.0f %20.3f %10.2f  %016llx\n", voices, r.realTimeFactor,
                r.nsPerVector, r.nsPerVector / voices, r.nsPerVector / (voices * 64.0 * 64.0),
                100.0 / r.realTimeFactor, static_cast<unsigned long long>(r.hash));
  }
  if (only)
    return 0;

  // The cases above play the 4 s set once: most of their measurement hears
  // voices that have fallen silent. These loop the set while notes are held.
  std::printf("\nthe set looped while notes are held; 8 voices allowed unless said; cost against "
              "8 of 8 sounding\n");
  std::printf("%-34s %12s %14s %12s %7s  %s\n", "case", "x real time", "ns/vector", "% of 8 of 8",
              "asleep", "output hash");
  const Result all = run(8, 8, seconds, false, true);
  const Result two = run(8, 2, seconds, false, true);
  const Result idle = run(8, 0, seconds, true, true);
  const Result one = run(1, 1, seconds, false, true);
  const struct
  {
    const char* name;
    const Result& r;
  } cases[] = {{"8 of 8 sounding", all},
               {"2 of 8 sounding", two},
               {"idle (notes released, tails done)", idle},
               {"1 voice allowed, 1 sounding", one}};
  for (const auto& c : cases)
    std::printf("%-34s %12.1f %14.0f %12.1f %7d  %016llx\n", c.name, c.r.realTimeFactor,
                c.r.nsPerVector, 100.0 * c.r.nsPerVector / all.nsPerVector, c.r.asleep,
                static_cast<unsigned long long>(c.r.hash));
  std::printf("\n");
  instances();
  return 0;
}
