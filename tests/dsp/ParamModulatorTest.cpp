/*
 * Tests ParamModulator against a parameter tree built from the full description list and set to
 * defaults. Each test calls process once per block with a stopped input, and each call moves the
 * output on by one block: first a ramp up to the value, then LFO and learn offsets, then unusual
 * parameters.
 */
#include <gtest/gtest.h>

#include <memory>

#include "params/ParameterList.h"
#include "params/ParameterTree.h"
#include "processor/dsp/ParamModulator.h"

using namespace ko;

namespace {

// Each test gets a fresh tree at its defaults, so env/sustain starts at 0.75.
struct Params
{
  ParameterDescriptionList list;
  ParameterTree tree;
  Params()
  {
    buildParameterDescriptions(list);
    addParametersToTree(list, tree);
    tree.setAllToDefaults();
  }
};

// Every sample is -1; this block is the input to every process call here.
SignalBlock stopped()
{
  SignalBlock b;
  for (float& x : b) x = -1.f;
  return b;
}

// Seconds per sample at 48 kHz, the time step given to process.
constexpr float kInvRate = 1.f / 48000.f;

}  // namespace

TEST(ParamModulator, RampsToTheParameterOwnValue)
{
  Params p;
  // "env/sustain": 0 ... 1, default 0.75, with LFO and learn sub-parameters.
  ParamModulator m(Path("env/sustain"));
  EXPECT_EQ(m.paths.lfoRate, Path("env/sustain/lfo/rate"));
  EXPECT_EQ(m.paths.meter, Path("env/sustain/meter"));
  SignalBlock b = m.process(p.tree, kInvRate, stopped());
  // The first block ramps up from 0: sample 0 holds 1/64 of the 0.75 target and sample 63 reaches
  // it.
  EXPECT_FLOAT_EQ(b[0], 0.75f / 64.f);
  EXPECT_EQ(b[63], 0.75f);
  b = m.process(p.tree, kInvRate, stopped());
  for (float x : b) EXPECT_FLOAT_EQ(x, 0.75f);

  // A parameter that is neither lfoable nor learnable: its own real value.
  ParamModulator clip(Path("out/clip"));
  p.tree.setRealValue(Path("out/clip"), Value(0.25f));
  b = clip.process(p.tree, kInvRate, stopped());
  EXPECT_EQ(b[63], 0.25f);
  EXPECT_EQ(clip.amount, 0.f);
}

TEST(ParamModulator, LfoAndLearnMoveTheNormalizedValueWithinItsRange)
{
  Params p;
  ParamModulator m(Path("env/sustain"));
  p.tree.setRealValue(Path("env/sustain/lfo/amount"), Value(1.f));
  p.tree.setRealValue(Path("env/sustain/lfo/rate"), Value(16.f));
  float lo = 2.f, hi = -1.f;
  for (int v = 0; v < 400; ++v)
  {
    const SignalBlock b = m.process(p.tree, kInvRate, stopped());
    // Skipping the first two blocks keeps the opening ramp out of lo and hi.
    if (v < 2) continue;
    lo = std::min(lo, b[63]);
    hi = std::max(hi, b[63]);
  }
  EXPECT_GE(lo, 0.75f - 1e-6f);
  EXPECT_EQ(hi, 1.f);  // limited at the top
  EXPECT_LT(lo, 0.85f);

  ParamModulator learned(Path("env/sustain"));
  p.tree.setRealValue(Path("env/sustain/lfo/amount"), Value(0.f));
  p.tree.setRealValue(Path("env/sustain/learn/input"), Value(1.f));
  p.tree.setRealValue(Path("env/sustain/learn/amount"), Value(-1.f));
  SignalBlock b = learned.process(p.tree, kInvRate, stopped());
  // Learn adds input times amount to the normalized value: 0.75 + 1 × (-1) gives -0.25, held at 0;
  // below, 0.75 + 1 × 0.1 gives 0.85.
  EXPECT_EQ(b[63], 0.f);
  p.tree.setRealValue(Path("env/sustain/learn/amount"), Value(0.1f));
  b = learned.process(p.tree, kInvRate, stopped());
  EXPECT_NEAR(b[63], 0.85f, 1e-6f);
}

TEST(ParamModulator, MissingProjectionDoesNotThrow)
{
  Params p;
  // Empty projections: even with the LFO on, the output must equal the plain real value.
  p.tree.projections.add(Path("env/sustain"), ParameterProjection{Projection(), Projection()});
  ParamModulator m(Path("env/sustain"));
  p.tree.setRealValue(Path("env/sustain/lfo/amount"), Value(1.f));
  SignalBlock b;
  EXPECT_NO_THROW(b = m.process(p.tree, kInvRate, stopped()));
  EXPECT_EQ(b[63], p.tree.getRealFloatValue(Path("env/sustain")));

  // A name the tree does not know reads 0 and stays 0.
  ParamModulator unknown(Path("no/such_param"));
  EXPECT_NO_THROW(b = unknown.process(p.tree, kInvRate, stopped()));
  for (float x : b) EXPECT_EQ(x, 0.f);
}
