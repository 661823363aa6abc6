// Figures for the value-tree binary form, tree lookups and Value copies.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/Tree.h"
#include "core/Value.h"
#include "core/ValueTreeBinary.h"

namespace
{
// A tree shaped like a patch: about 460 parameters in 40 sections.
Tree<Value> patchLikeTree()
{
  Tree<Value> t;
  // 40 sections of 12 parameters give 480 leaves: 400 floats, 40 texts and 40 four-element
  // matrices.
  for (int s = 0; s < 40; ++s)
    for (int p = 0; p < 12; ++p)
    {
      const std::string path = "section" + std::to_string(s) + "/param" + std::to_string(p);
      // param11 of each section is a matrix and param10 a text; param0 to param9 hold floats from
      // 0 to 0.9.
      if (p == 11)
        t.add(path.c_str(), Value(Matrix{1.f, 2.f, 3.f, 4.f}));
      else if (p == 10)
        t.add(path.c_str(), Value("some text"));
      else
        t.add(path.c_str(), Value(float(p) * 0.1f));
    }
  return t;
}

void BM_ValueTreeToBinary(benchmark::State& state)
{
  const Tree<Value> t = patchLikeTree();
  for (auto _ : state)
    benchmark::DoNotOptimize(valueTreeToBinary(t));
}
BENCHMARK(BM_ValueTreeToBinary);

void BM_BinaryToValueTree(benchmark::State& state)
{
  // Encoded once before the loop, so each iteration times decoding alone.
  const std::vector<uint8_t> bytes = valueTreeToBinary(patchLikeTree());
  for (auto _ : state)
    benchmark::DoNotOptimize(binaryToValueTree(bytes));
  // Throughput is iterations times the encoded length, reported as bytes per second decoded.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_BinaryToValueTree);

void BM_TreeLookup(benchmark::State& state)
{
  const Tree<Value> t = patchLikeTree();
  // Parsed once outside the loop, so only the lookup is timed; section17 and param5 both exist in
  // the tree.
  const ko::Path p("section17/param5");
  for (auto _ : state)
    benchmark::DoNotOptimize(t.getNode(p));
}
BENCHMARK(BM_TreeLookup);

void BM_ValueCopyFloat(benchmark::State& state)
{
  const Value v(0.5f);
  for (auto _ : state)
  {
    // A float Value copied into a fresh Value, built and destroyed each iteration.
    Value c(v);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_ValueCopyFloat);
}  // namespace
BENCHMARK_MAIN();
