// What a host pays for the instrument: instances made through the built
// bundle's factory and driven through IAudioProcessor::process as a host
// drives them (48 kHz, blocks of 512 samples, the default patch playing the
// factory saw from a Music folder of the bench's own; process sets
// flush-to-zero itself). Each case gets a fresh instance with 8 voices
// allowed and prints the thread CPU time per block (best of 3 rounds), its
// share of 8 sounding voices, and the loudest output sample it measured:
//   8 of 8 sounding       eight notes held (keys 45 to 80) with
//                         "partials/loop" on "gate", so that each loops
//                         the saw while it is held: a held note's length
//                         follows its pitch (key 80 falls silent after
//                         4.3 s, key 60 after 13.5 s), and without the loop
//                         a round would not always have all eight sounding
//   idle after the tails  eight notes played for 0.4 s, released, and
//                         rendered until the output has been exact silence
//                         for two seconds (at most 29.5 s)
//   never a note          started and never played
//   q 0.95 idle           idle after the tails with "res/q" at 0.95, where
//                         the resonators ring by themselves
//
// Usage: bench_plugin [seconds of audio per round, default 5] [bundle] [case]
//        (an argument that is no number, such as a benchmark option, runs
//        short rounds; the bundle is the one built with the bench unless
//        given, say a copy of an older build to compare with; a case name
//        runs that case alone).

#include "HostKit.h"
#include "bench/support/FactoryData.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRate = 48000.0;
constexpr int32 kBlock = 512;
// How long the tails may take (the issue's own idle renders: 29.5 s).
constexpr double kLongestTail = 29.5;

struct Figures
{
  double nsPerBlock = 0.0;
  float peak = 0.f;          // loudest output sample while measured
  double tailSeconds = 0.0;  // rendered after the notes' release before measuring
  bool ok = false;
};

double threadSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

class Bench
{
 public:
  Bench(double seconds, std::string bundle) : seconds_(seconds), bundle_(std::move(bundle)) {}

  bool load()
  {
    if (!benchsupport::installFactoryData())
      return false;
    std::string error;
    module_ = ziruhost::PluginModule::load(bundle_, error);
    if (!module_)
      std::printf("the bundle did not load (%s)\n", error.c_str());
    return module_ != nullptr;
  }

  // q < 0: the default patch's q.
  Figures run(int sounding, bool releasedFirst, float q = -1.f)
  {
    Figures f;
    std::string error;
    auto instance = ziruhost::PluginInstance::create(*module_, host_, error);
    if (!instance || !instance->start(kRate, kBlock))
    {
      std::printf("creating an instance failed (%s)\n", error.c_str());
      return f;
    }
    ziruhost::PluginInstance& p = *instance;
    p.trace.clear();
    if (!_set(p, "input/voices", 1.0) || (q >= 0.f && !_set(p, "res/q", q)) ||
        (sounding && !_setText(p, "partials/loop", u"gate")))
      return f;
    _blocks(p, 1);
    auto notes = [&](bool on)
    {
      for (int k = 0; k < 8; ++k)
      {
        const int16 key = static_cast<int16>(45 + 5 * k);
        if (on)
          p.noteOn(0, key, 0.9f);
        else
          p.noteOff(0, key);
      }
    };
    if (releasedFirst)
    {
      notes(true);
      _blocks(p, _seconds(0.4));
      notes(false);
      // Until the output has been exact silence for two seconds (the gates'
      // fades and the reverb die away), at most kLongestTail.
      long silentBlocks = 0, rendered = 0;
      const long limit = _seconds(kLongestTail);
      for (; rendered < limit && silentBlocks < _seconds(2.0); ++rendered)
      {
        p.process(kBlock);
        silentBlocks = _loudest(p) == 0.f ? silentBlocks + 1 : 0;
      }
      f.tailSeconds = static_cast<double>(rendered * kBlock) / kRate;
    }
    else
    {
      _blocks(p, _seconds(1.0));  // the output's fade-in after start
    }
    const long perRound = _seconds(seconds_);
    double best = 1e300;
    for (int round = 0; round < 3; ++round)
    {
      if (sounding)
      {
        notes(true);
        _blocks(p, _seconds(0.2));
      }
      float peak = 0.f;
      const double a = threadSeconds();
      for (long i = 0; i < perRound; ++i)
      {
        p.process(kBlock);
        peak = std::max(peak, _loudest(p));
      }
      best = std::min(best, threadSeconds() - a);
      f.peak = std::max(f.peak, peak);
      if (sounding)
      {
        notes(false);
        _blocks(p, _seconds(0.3));
      }
    }
    p.stop();
    f.nsPerBlock = 1e9 * best / static_cast<double>(perRound);
    f.ok = true;
    return f;
  }

 private:
  long _seconds(double s) const { return std::max(1L, std::lround(s * kRate / kBlock)); }

  static void _blocks(ziruhost::PluginInstance& p, long n)
  {
    for (long i = 0; i < n; ++i)
      p.process(kBlock);
  }

  static float _loudest(const ziruhost::PluginInstance& p)
  {
    float m = 0.f;
    for (int32 i = 0; i < kBlock; ++i)
      m = std::max(m, std::max(std::fabs(p.left[size_t(i)]), std::fabs(p.right[size_t(i)])));
    return m;
  }

  static bool _set(ziruhost::PluginInstance& p, const char* name, double normalized)
  {
    ParamID id = 0;
    if (!p.findParameter(name, id))
    {
      std::printf("no parameter %s\n", name);
      return false;
    }
    p.automate(id, normalized, 0);
    return true;
  }

  // A list parameter set to one of its items by the item's text, as a host
  // does through the controller.
  static bool _setText(ziruhost::PluginInstance& p, const char* name, const char16_t* item)
  {
    ParamID id = 0;
    ParamValue normalized = 0.0;
    std::u16string text(item);
    if (!p.findParameter(name, id) ||
        p.controller->getParamValueByString(id, text.data(), normalized) != kResultOk)
    {
      std::printf("no parameter %s with that item\n", name);
      return false;
    }
    p.automate(id, normalized, 0);
    return true;
  }

  double seconds_;
  std::string bundle_;
  std::unique_ptr<ziruhost::PluginModule> module_;
  ziruhost::HostContext host_;
};

void print(const char* name, const Figures& f, double reference)
{
  if (!f.ok)
  {
    std::printf("%-24s failed\n", name);
    return;
  }
  const double blockSeconds = kBlock / kRate;
  const double dbfs = f.peak > 0.f ? 20.0 * std::log10(static_cast<double>(f.peak)) : -INFINITY;
  std::printf("%-24s %12.1f %14.0f %12.2f %12.1f %10.1f\n", name, 1e9 * blockSeconds / f.nsPerBlock,
              f.nsPerBlock, 100.0 * f.nsPerBlock / reference, dbfs, f.tailSeconds);
}

}  // namespace

int main(int argc, char** argv)
{
  double seconds = 5.0;
  if (argc > 1)
    seconds = std::max(0.1, std::atof(argv[1]));
  // The factory data and everything the instances write stay in a home of
  // the bench's own.
  ko::test::TemporaryHome home;
  Bench bench(seconds, argc > 2 && argv[2][0] != '\0' ? argv[2] : ZIRU_BUNDLE_PATH);
  if (!bench.load())
    return 1;
  // A third argument runs one case alone (for profilers): "sounding",
  // "idle", "never" or "ringing".
  const char* only = argc > 3 ? argv[3] : nullptr;
  if (only)
  {
    const bool sounding = std::strcmp(only, "sounding") == 0;
    const bool never = std::strcmp(only, "never") == 0;
    const Figures f = bench.run(sounding ? 8 : 0, !sounding && !never,
                                std::strcmp(only, "ringing") == 0 ? 0.95f : -1.f);
    print(only, f, f.nsPerBlock);
    return f.ok ? 0 : 1;
  }
  std::printf("through the bundle's process: %.0f Hz, blocks of %d, the default patch, 8 voices "
              "allowed, thread CPU time, best of 3; the held notes loop their partials "
              "(\"partials/loop\" on \"gate\")\n",
              kRate, kBlock);
  std::printf("%-24s %12s %14s %12s %12s %10s\n", "case", "x real time", "ns/block", "% of 8 of 8",
              "peak dBFS", "tail s");
  const Figures all = bench.run(8, false);
  const Figures idle = bench.run(0, true);
  const Figures never = bench.run(0, false);
  const Figures ringing = bench.run(0, true, 0.95f);
  print("8 of 8 sounding", all, all.nsPerBlock);
  print("idle after the tails", idle, all.nsPerBlock);
  print("never a note", never, all.nsPerBlock);
  print("q 0.95, idle after tails", ringing, all.nsPerBlock);
  return all.ok && idle.ok && never.ok && ringing.ok ? 0 : 1;
}
