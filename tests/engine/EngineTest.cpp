/*
 * Smoke tests that run the engine through EngineFixture and print what they find. NoteSounds plays
 * one note and checks only that the output peak is above zero. Defaults checks nothing: it prints
 * the real values of a list of parameters and names each listed path that no modulator targets.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace ko;
using namespace ko::test;

TEST(EngineSmoke, NoteSounds)
{
  EngineFixture f;
  // Note 57 is held while run(400) advances the engine; the nonzero rows among the first 32
  // patcher rows print in hex.
  f.noteOn(57);
  f.run(400);
  std::printf("peak %g voices %d\n", f.peak(), f.engine->voicesInUse);
  for (int i = 0; i < 32; ++i)
    if (f.engine->getPatcherRow(i))
      std::printf("row %d %08x\n", i, f.engine->getPatcherRow(i));
  EXPECT_GT(f.peak(), 0.f);
}

TEST(EngineSmoke, Defaults)
{
  EngineFixture f;
  for (const char* p : {"osc/amp", "osc/pitch", "osc/ratio", "osc/mod_index", "gates/level", "gates/carrier_osc_in",
                        "gates/mod_osc_in", "gates/decay", "env/level", "out/level", "res/freq", "res/q", "res/mode",
                        "env/attack", "env/sustain", "out/clip", "osc/amp_p", "osc/pitch_p", "space/reverb",
                        "pulses/rate", "input/voices", "partials/slew", "env/hi_scale", "pulses/hi_scale", "space/home_scale"})
    std::printf("%s = %g\n", p, f.params.getRealFloatValue(Path(p)));
  // The target path of each modulator, searched once for every listed path below.
  std::vector<Path> mods;
  for (auto& m : f.engine->modulators)
    mods.push_back(m.paths.param);
  for (const char* p : {"partials/time", "partials/slew", "partials/tilt", "partials/shape", "env/delay", "env/attack",
                        "env/decay", "env/release", "env/hi_scale", "env/sustain", "env/level", "osc/offset",
                        "osc/ratio", "osc/mod_noise", "osc/mod_index", "osc/amp", "osc/pitch", "osc/carrier_noise",
                        "pulses/hi_scale", "pulses/quant", "pulses/noise", "pulses/center", "pulses/width",
                        "pulses/prob", "pulses/level1", "pulses/level2", "pulses/rate", "pulses/ratio", "gates/level",
                        "gates/decay", "space/speed", "space/noise", "space/x", "space/y", "space/z",
                        "space/field_theta", "space/home_scale", "space/theta", "res/freq", "res/q", "out/level"}) {
    bool found = false;
    // found stays true once any modulator matches.
    for (auto& m : mods)
      found = found || m == Path(p);
    if (!found)
      std::printf("NOT MODULATED: %s\n", p);
  }
}
