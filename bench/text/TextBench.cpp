// Costs of the text core on the audio thread's paths: interning a known name
// and parsing a short path. Both must allocate nothing; the "allocs" counter
// reports every operator new made while they run.
#include <benchmark/benchmark.h>

#include <string>

#include "core/Path.h"
#include "core/TextUtils.h"
#include "support/CountingAllocator.h"

namespace
{
// A table of realistic size: a few thousand names besides the ones looked up.
void fillTable()
{
  static const bool filled = []
  {
    for (Symbol s : ko::textUtils::makeRandomSymbols(3000))
      benchmark::DoNotOptimize(s);
    return true;
  }();
  (void)filled;
}

template <class F>
void runCountingAllocations(benchmark::State& state, F f)
{
  fillTable();
  f();  // warm: the names are in the table from here on
  const ko::test::AllocationCounter counter;
  for (auto _ : state)
    f();
  state.counters["allocs"] =
      benchmark::Counter(double(counter.count()), benchmark::Counter::kAvgIterations);
}

void BM_InternExistingName(benchmark::State& state)
{
  runCountingAllocations(state,
                         []
                         {
                           Symbol s("set_param");
                           benchmark::DoNotOptimize(s);
                         });
}

void BM_InternExistingLongName(benchmark::State& state)
{
  runCountingAllocations(state,
                         []
                         {
                           Symbol s("editor/set_popup_prop/target_bounds");
                           benchmark::DoNotOptimize(s);
                         });
}

void BM_ParseTwoElementPath(benchmark::State& state)
{
  runCountingAllocations(state,
                         []
                         {
                           ko::Path p("env/attack");
                           benchmark::DoNotOptimize(p);
                         });
}

void BM_ParseFourElementPath(benchmark::State& state)
{
  runCountingAllocations(state,
                         []
                         {
                           ko::Path p("set_param/lfo/env/attack");
                           benchmark::DoNotOptimize(p);
                         });
}

void BM_SymbolHashOfSymbol(benchmark::State& state)
{
  const Symbol s("set_param");
  runCountingAllocations(state, [s] { benchmark::DoNotOptimize(symbolHash(s)); });
}

void BM_FloatToText(benchmark::State& state)
{
  float v = 0.123f;
  runCountingAllocations(state,
                         [&v]
                         {
                           v += 0.37f;
                           if (v > 1000.0f)
                             v = 0.123f;
                           benchmark::DoNotOptimize(ko::textUtils::floatToText(v, 2));
                         });
}

void BM_LessIgnoringCase(benchmark::State& state)
{
  const ko::TextFragment a("Ambient Pad 12"), b("ambient pad 13");
  runCountingAllocations(state,
                         [&] { benchmark::DoNotOptimize(ko::textUtils::lessIgnoringCase(a, b)); });
}
}  // namespace

BENCHMARK(BM_InternExistingName);
BENCHMARK(BM_InternExistingLongName);
BENCHMARK(BM_ParseTwoElementPath);
BENCHMARK(BM_ParseFourElementPath);
BENCHMARK(BM_SymbolHashOfSymbol);
BENCHMARK(BM_FloatToText);
BENCHMARK(BM_LessIgnoringCase);

BENCHMARK_MAIN();
