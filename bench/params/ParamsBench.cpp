// Building the parameter table and a parameter tree with its defaults, as
// the processor, the controller and the editor each do when they are made.
#include <benchmark/benchmark.h>

#include "params/ParameterList.h"
#include "params/ParameterTree.h"

using namespace ko;

static void BM_BuildParameterDescriptions(benchmark::State& state)
{
  for (auto _ : state)
  {
    ParameterDescriptionList list;
    buildParameterDescriptions(list);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_BuildParameterDescriptions)->Unit(benchmark::kMillisecond);

static void BM_BuildTableAndTreeWithDefaults(benchmark::State& state)
{
  for (auto _ : state)
  {
    ParameterDescriptionList list;
    buildParameterDescriptions(list);
    ParameterTree tree;
    addParametersToTree(list, tree);
    tree.setAllToDefaults();
    benchmark::DoNotOptimize(&tree);
  }
}
BENCHMARK(BM_BuildTableAndTreeWithDefaults)->Unit(benchmark::kMillisecond);

// One host parameter change as the processor applies it.
static void BM_SetNormalizedValue(benchmark::State& state)
{
  ParameterDescriptionList list;
  buildParameterDescriptions(list);
  ParameterTree tree;
  addParametersToTree(list, tree);
  tree.setAllToDefaults();
  const Path names[] = {"res/freq", "input/voices", "env/attack/lfo/rate", "space/speed"};
  float x = 0.f;
  for (auto _ : state)
  {
    for (const Path& name : names)
      tree.setNormalizedValue(name, Value(x));
    x = (x < 1.f) ? x + 0.001f : 0.f;
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_SetNormalizedValue);

// The per-vector read of the signal code.
static void BM_GetRealFloatValue(benchmark::State& state)
{
  ParameterDescriptionList list;
  buildParameterDescriptions(list);
  ParameterTree tree;
  addParametersToTree(list, tree);
  tree.setAllToDefaults();
  const Path name("env/attack/lfo/rate");
  for (auto _ : state)
    benchmark::DoNotOptimize(tree.getRealFloatValue(name));
}
BENCHMARK(BM_GetRealFloatValue);

BENCHMARK_MAIN();
