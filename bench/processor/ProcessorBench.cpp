// Cost of the whole processor per host block with eight held notes:
// transport, note events, parameter changes, the 64-sample adapter, the note
// converter and the engine; with no editor open, and with one (the published
// signals on top).

#include "processor/PluginProcessor.h"
#include "processor/ProcessorProbe.h"
#include "support/TestHost.h"

#include "core/Value.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <benchmark/benchmark.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

void BM_ProcessBlock(benchmark::State& state)
{
  const int frames = static_cast<int>(state.range(0));
  auto* raw = new ziru::PluginProcessor;
  ko::test::ProcessorDriver driver(static_cast<IAudioProcessor*>(raw));
  raw->release();
  driver.bringUp(48000, 16384);
  if (state.range(1) != 0)
  {
    // As the controller asks once an editor is open.
    IPtr<HostMessage> open = owned(new HostMessage);
    open->setMessageID("publish_signals");
    const auto record = valueToBinary(Value(1.f));
    open->getAttributes()->setBinary("b", record->data(), static_cast<uint32>(record->size()));
    static_cast<IConnectionPoint*>(raw)->notify(open);
  }
  for (int k = 0; k < 8; ++k)
    driver.events.noteOn(k, int16(48 + 3 * k), 0.8f);
  driver.process(frames);
  driver.context.state = ProcessContext::kPlaying;
  uint32 drift = 0;
  for (size_t i = 0; i < probe(*raw).automatableNames().size(); ++i)
    if (probe(*raw).automatableNames()[i] == ko::Path("input/drift"))
      drift = static_cast<uint32>(i);
  int block = 0;
  for (auto _ : state)
  {
    driver.context.projectTimeMusic += frames / 24000.0;
    driver.changes.add(drift, 0, (block++ % 10) / 10.0);
    driver.process(frames);
    benchmark::DoNotOptimize(driver.left.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["ns/sample"] =
      benchmark::Counter(double(state.iterations()) * frames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessBlock)
    ->ArgNames({"frames", "editor"})
    ->Args({64, 0})
    ->Args({100, 0})
    ->Args({512, 0})
    ->Args({4096, 0})
    ->Args({64, 1})
    ->Args({100, 1})
    ->Args({512, 1})
    ->Args({4096, 1});

}  // namespace

BENCHMARK_MAIN();
