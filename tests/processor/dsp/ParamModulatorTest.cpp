#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "params/ParameterList.h"
#include "params/ParameterTree.h"
#include "processor/dsp/ParamModulator.h"

using namespace ko;

namespace
{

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

SignalBlock stopped()
{
  SignalBlock b;
  for (float& x : b)
    x = -1.f;
  return b;
}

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
  EXPECT_FLOAT_EQ(b[0], 0.75f / 64.f);
  EXPECT_EQ(b[63], 0.75f);
  b = m.process(p.tree, kInvRate, stopped());
  for (float x : b)
    EXPECT_FLOAT_EQ(x, 0.75f);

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
    if (v < 2)
      continue;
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
  EXPECT_EQ(b[63], 0.f);
  p.tree.setRealValue(Path("env/sustain/learn/amount"), Value(0.1f));
  b = learned.process(p.tree, kInvRate, stopped());
  EXPECT_NEAR(b[63], 0.85f, 1e-6f);
}

TEST(ParamModulator, MissingProjectionDoesNotThrow)
{
  Params p;
  p.tree.projections.add(Path("env/sustain"), ParameterProjection{Projection(), Projection()});
  ParamModulator m(Path("env/sustain"));
  p.tree.setRealValue(Path("env/sustain/lfo/amount"), Value(1.f));
  SignalBlock b;
  EXPECT_NO_THROW(b = m.process(p.tree, kInvRate, stopped()));
  EXPECT_EQ(b[63], p.tree.getRealFloatValue(Path("env/sustain")));

  // A name the tree does not know reads 0 and stays 0.
  ParamModulator unknown(Path("no/such_param"));
  EXPECT_NO_THROW(b = unknown.process(p.tree, kInvRate, stopped()));
  for (float x : b)
    EXPECT_EQ(x, 0.f);
}

// The engine steps all modulators at once; LFOs at equal settings and state
// share one step. Every block and every LFO state equals its own process
// call, through setting changes that split and rejoin the LFOs, noise,
// synchronized LFOs with the transport moving and stopping, and learn input.
TEST(ParamModulator, ProcessAllEqualsOneCallPerModulator)
{
  Params a, b;
  std::vector<Path> names;  // the first eight with an LFO
  for (const Path& n : getParamNamesInGroup(a.list, Symbol("utils_compatible")))
    if (names.size() < 8 && a.tree.getDescription(Path(n, Path("lfo/rate"))))
      names.push_back(n);
  ASSERT_EQ(names.size(), 8u);
  names.insert(names.begin() + 3, Path("out/clip"));  // neither lfoable nor learnable
  const size_t count = names.size();
  std::vector<ParamModulator> single, all;
  for (const Path& n : names)
  {
    single.emplace_back(n);
    all.emplace_back(n);
  }
  std::vector<SignalBlock> blocks(count);
  std::vector<SignalBlock*> outputs;
  for (SignalBlock& block : blocks)
    outputs.push_back(&block);

  auto set = [&](size_t i, const char* sub, float v)
  {
    const Path p(names[i], Path(sub));
    a.tree.setRealValue(p, Value(v));
    b.tree.setRealValue(p, Value(v));
  };
  for (size_t i = 0; i < count; ++i)
    set(i, "lfo/amount", 0.25f + 0.05f * float(i));
  // At a depth of 0 a modulator follows its own value alone, while its LFO
  // runs on for when the depth comes back.
  set(6, "lfo/amount", 0.f);
  set(7, "learn/input", 0.7f);
  auto setOwn = [&](size_t i, float normalized)
  {
    a.tree.setNormalizedValue(names[i], Value(normalized));
    b.tree.setNormalizedValue(names[i], Value(normalized));
  };
  const float defaultRate = a.tree.getRealFloatValue(Path(names[0], Path("lfo/rate")));

  SignalBlock tempo;
  float beat = 0.f;
  for (int v = 0; v < 600; ++v)
  {
    if (v == 50)
      set(1, "lfo/rate", 7.f);  // one LFO leaves the others
    if (v == 90)
      set(2, "lfo/shape", 4.f);  // noise
    if (v == 90)
      set(2, "lfo/rate", 16.f);
    if (v == 120)
      set(4, "lfo/sync", 1.f);
    if (v == 120)
      set(4, "lfo/ratio", 2.f);
    if (v == 150)
      set(1, "lfo/rate", defaultRate);
    if (v == 200)
      set(5, "lfo/shape", 2.f);
    if (v == 260)
      set(0, "learn/input", 0.5f);
    if (v == 260)
      set(0, "learn/amount", 0.3f);
    if (v == 300)
      set(7, "lfo/amount", 0.f);
    if (v == 330 || v == 331 || v == 450)
      setOwn(6, 0.1f * float(v % 7));
    if (v == 340)
      setOwn(7, 0.9f);
    if (v == 400)
      set(7, "lfo/amount", -0.5f);
    if (v == 420)
      set(6, "lfo/amount", 1.f);
    const bool moving = (v / 100) % 2 == 1;
    for (size_t i = 0; i < 64; ++i)
    {
      if (moving)
      {
        beat += 1.f / 24000.f;
        if (beat >= 1.f)
          beat -= 1.f;
      }
      tempo[i] = moving ? beat : -1.f;
    }

    std::vector<SignalBlock> want;
    for (size_t i = 0; i < count; ++i)
      want.push_back(single[i].process(a.tree, kInvRate, tempo));
    ParamModulator::processAll(all.data(), count, b.tree, kInvRate, tempo, outputs.data());
    // At a depth of 0 the block ends on the projection of the own value.
    for (size_t i : {size_t(6), size_t(7)})
    {
      const bool depth0 = i == 6 ? v < 420 : v >= 300 && v < 400;
      const ParameterProjection& projection = b.tree.getProjection(names[i]);
      if (!depth0)
        continue;
      ASSERT_EQ(blocks[i][63], projection.normToReal(b.tree.getNormalizedFloatValue(names[i])))
          << "vector " << v << " modulator " << i;
    }
    for (size_t i = 0; i < count; ++i)
    {
      ASSERT_EQ(std::memcmp(want[i].data, blocks[i].data, sizeof want[i].data), 0)
          << "vector " << v << " modulator " << i;
      const Lfo& x = single[i].lfo;
      const Lfo& y = all[i].lfo;
      ASSERT_EQ(x.phasor.phase, y.phasor.phase) << "vector " << v << " modulator " << i;
      ASSERT_EQ(std::memcmp(&x.shaper.smoothed, &y.shaper.smoothed, sizeof(float)), 0)
          << v << " " << i;
      ASSERT_EQ(std::memcmp(&x.syncPhase, &y.syncPhase, sizeof(float)), 0) << v << " " << i;
      ASSERT_EQ(std::memcmp(&x.lastTempoPhase, &y.lastTempoPhase, sizeof(float)), 0)
          << v << " " << i;
      ASSERT_EQ(x.shaper.seed, y.shaper.seed) << v << " " << i;
      ASSERT_EQ(x.shaper.holdCount, y.shaper.holdCount) << v << " " << i;
      ASSERT_EQ(std::memcmp(&x.shaper.held, &y.shaper.held, sizeof x.shaper.held), 0)
          << v << " " << i;
    }
  }
  // The changed LFOs have moved apart from the others.
  EXPECT_NE(all[2].lfo.shaper.seed, all[0].lfo.shaper.seed);
  EXPECT_NE(all[1].lfo.phasor.phase, all[0].lfo.phasor.phase);
}
