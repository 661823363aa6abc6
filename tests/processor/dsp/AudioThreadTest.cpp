// The kernels run on the audio thread: after set-up they must not allocate.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "params/ParameterList.h"
#include "params/ParameterTree.h"
#include "processor/dsp/Glide.h"
#include "processor/dsp/Lfo.h"
#include "processor/dsp/ParamModulator.h"
#include "processor/dsp/PartialBank.h"
#include "processor/dsp/Resonator.h"
#include "processor/dsp/Reverb.h"
#include "processor/dsp/SoftClip.h"
#include "support/CountingAllocator.h"

using namespace ko;

TEST(AudioThread, KernelsAllocateNothingAfterSetup)
{
  auto voice = std::make_unique<PartialBankVoice>();
  for (size_t p = 0; p < kPartials; ++p)
  {
    voice->carrierFreqs[p] = 0.01f;
    voice->modFreqs[p] = 0.02f;
    voice->partialAmps[p] = 0.5f;
    voice->partialGates[p] = 1.f;
  }
  auto reverb = std::make_unique<Reverb>();
  reverb->setup(96000);
  reverb->reset();
  reverb->setRoom(reverbRoom(3));
  auto resonator = std::make_unique<ResonatorFilter>();
  LinearGlide glide;
  ScalarGlide scalar;
  Lfo lfo;
  ParameterDescriptionList list;
  buildParameterDescriptions(list);
  auto params = std::make_unique<ParameterTree>();
  addParametersToTree(list, *params);
  params->setAllToDefaults();
  params->setRealValue(Path("env/sustain/lfo/amount"), Value(0.5f));
  ParamModulator modulator(Path("env/sustain"));

  SignalBlock in, cutoff, q, tempo;
  for (size_t i = 0; i < 64; ++i)
  {
    in[i] = 0.1f * float(i % 7);
    cutoff[i] = 900.f;
    q[i] = 0.6f;
    tempo[i] = 0.001f * float(i);
  }

  const test::AllocationCounter allocations;
  float sink = 0.f;
  // Fifty blocks with changing inputs: the resonator mode cycles through v % 3, the glide target
  // changes every call so it keeps restarting, and the LFO's flag flips each block.
  for (int v = 0; v < 50; ++v)
  {
    processPartialBank(*voice);
    auto [l, r] = reverb->process(in);
    const SignalBlock f = resonator->process(l, cutoff, q, v % 3, 96000.f);
    const SignalBlock g = glide(float(v % 5));
    const SignalBlock c = softClip(r);
    const SignalBlock o = lfo.process(2.f, 1.f, float(v % 5), v % 2 == 0, 1.f / 96000.f, tempo);
    const SignalBlock m = modulator.process(*params, 1.f / 96000.f, tempo);
    // Summing one sample of each output keeps every result in use, and the finiteness check
    // catches kernels that only stay quiet by producing NaN.
    sink += f[3] + g[5] + c[7] + o[9] + m[11] + scalar(float(v)) + voice->partialSignals[3][3];
  }
  EXPECT_EQ(allocations.count(), 0u);
  EXPECT_TRUE(std::isfinite(sink));
}
