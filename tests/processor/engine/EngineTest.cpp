// The engine per vector on its own fixture: patcher, partials hand-over,
// resets requested from the main thread, and the guard on the voice sum.

#include "EngineFixture.h"

#include "processor/engine/PatcherKernel.h"
#include "support/CountingAllocator.h"
#include "support/FloatBits.h"

#include <gtest/gtest.h>

using namespace ko;
using namespace ko::test;

TEST(Patcher, DefaultRows)
{
  EngineFixture f;
  struct Row
  {
    int source;
    uint32_t bits;
  };
  // Each row is a 32-bit mask of destinations for one source; only sources 0, 1, 7, 8, 9, 10 and
  // 12 route anywhere by default.
  const Row rows[] = {{0, (1u << 2) | (1u << 18) | (1u << 28)},
                      {1, (1u << 3) | (1u << 4)},
                      {7, 1u << 1},
                      {8, 1u << 16},
                      {9, 1u << 17},
                      {10, (1u << 11) | (1u << 19)},
                      {12, (1u << 20) | (1u << 29)}};
  uint32_t expected[32] = {};
  for (const Row& r : rows)
    expected[r.source] = r.bits;
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(f.engine->getPatcherRow(i), expected[i]) << i;
}

TEST(Patcher, NoteSourcesAndGains)
{
  EngineFixture f;
  // vox (source 2) into destination 5, vel (source 1) into 6, time (7) into 7.
  uint8_t blob[128] = {};
  // The matrix holds 4 bytes per source, and byte 4*s covers destinations 0 to 7, so bit 6 of
  // source 1's first byte routes it to destination 6.
  blob[4 * 1] = 1u << 6;
  blob[4 * 2] = 1u << 5;
  blob[4 * 7] = 1u << 7;
  ASSERT_TRUE(f.engine->setPatcherMatrix(Value(blob, sizeof blob)));
  // A value that is not a blob is refused.
  EXPECT_FALSE(f.engine->setPatcherMatrix(Value(1.f)));
  f.run(2);  // four voices in use (the default)
  ASSERT_EQ(f.engine->voicesInUse, 4);
  for (int v = 0; v < 4; ++v)
  {
    f.engine->runPatcher(f.context, v);
    // Source 2 gives 0.25 per voice index, so voice 3 reads 0.75.
    EXPECT_FLOAT_EQ(f.engine->voices[v].patcherOut[5][9], 0.25f * static_cast<float>(v));
  }
  // A note starting inside a vector gives no velocity in that vector.
  NoteEvent e;
  e.type = NoteEvent::kNoteOn;
  e.channel = 1;
  e.key = 60;
  // Time 10 places the note-on at sample 10 of the 64-sample vector.
  e.time = 10;
  e.velocity = 0.8f;
  f.context.addInputEvent(e);
  f.run(1);
  // The converter numbers voices from 1 and the engine from 0, hence the -1 here and the +1 when
  // indexing converter.voices.
  const int voice = f.context.converter.lastNoteVoice - 1;
  ASSERT_GE(voice, 0);
  f.engine->runPatcher(f.context, voice);
  EXPECT_EQ(f.engine->voices[voice].patcherOut[6][0], 0.f);
  f.run(1);
  f.engine->runPatcher(f.context, voice);
  // The velocity appears one vector after the note began.
  EXPECT_FLOAT_EQ(f.engine->voices[voice].patcherOut[6][0], 0.8f);
  // Without a partials set the time source adds nothing.
  f.run(20);
  f.engine->runPatcher(f.context, voice);
  // After 20 more vectors, destination 7 is still 0 because no partials set was ever loaded.
  EXPECT_EQ(f.engine->voices[voice].patcherOut[7][0], 0.f);

  uint8_t empty[128] = {};
  // An all-zero matrix clears every destination on the next patcher run.
  f.engine->setPatcherMatrix(Value(empty, sizeof empty));
  f.engine->runPatcher(f.context, voice);
  for (int j = 0; j < 32; ++j)
    EXPECT_EQ(f.engine->voices[voice].patcherOut[j][0], 0.f);
}

TEST(Patcher, SumsEachDestinationInSourceOrder)
{
  // Destination 9 from two note sources and four voice sources, 10 from one
  // voice source alone, 11 from note sources only: each sample is the plain
  // sum in source order, bit for bit (the order decides the rounding).
  EngineFixture f;
  f.run(2);
  const int v = 1;
  Voice& voice = f.engine->voices[v];
  const InputVoice& in = f.context.converter.voices[static_cast<size_t>(v + 1)];
  // The const_cast writes random values into the voice source blocks, so each sum sees distinct
  // inputs.
  const patcher::SourceBlocks sources = patcher::sourceBlocks(in, voice);
  uint32_t seed = 3;
  for (int i = 0; i < patcher::kVoiceSources; ++i)
    for (float& x : *const_cast<SignalBlock*>(sources.voice[i]))
    {
      seed = nextRandomState(seed);
      x = 1e3f * (unitFloatFromState(seed) - 1.5f);
    }
  // Sources below kNoteSources are note sources and the rest are voice sources; each destination
  // mixes the two kinds differently.
  const int toNine[] = {0, 3, 8, 11, 13, 17}, toTen[] = {16}, toEleven[] = {2, 5};
  uint8_t blob[128] = {};
  auto route = [&blob](const int* from, int count, int destination)
  {
    for (int k = 0; k < count; ++k)
      blob[4 * from[k] + destination / 8] |= static_cast<uint8_t>(1u << (destination % 8));
  };
  route(toNine, 6, 9);
  route(toTen, 1, 10);
  route(toEleven, 2, 11);
  ASSERT_TRUE(f.engine->setPatcherMatrix(Value(blob, sizeof blob)));
  // Distinct gains for every source and destination mean a wrong source or a wrong order changes
  // the bits.
  for (int i = 0; i < kPatcherSources; ++i)
    f.engine->patcherSourceGains[i] = 0.3f + 0.7f * static_cast<float>(i);
  for (int j = 0; j < kPatcherDestinations; ++j)
    f.engine->patcherDestGains[j] = 1.f / static_cast<float>(j + 3);
  f.engine->runPatcher(f.context, v);

  // Adds all note sources first, each as its gain times the block's last sample, then the voice
  // sources sample by sample, and finally scales by the destination gain. A bit-for-bit match pins
  // both that order and one value per vector for note sources.
  auto expected = [&](const int* from, int count, int destination, size_t k)
  {
    const float* g = f.engine->patcherSourceGains;
    float s = 0.f;
    for (int n = 0; n < count; ++n)
      if (from[n] < patcher::kNoteSources)
        s += g[from[n]] * (*sources.note[from[n]])[63];
    for (int n = 0; n < count; ++n)
      if (from[n] >= patcher::kNoteSources)
        s += (*sources.voice[from[n] - patcher::kNoteSources])[k] * g[from[n]];
    return s * f.engine->patcherDestGains[destination];
  };
  for (size_t k = 0; k < kFloatsPerVector; ++k)
  {
    EXPECT_EQ(voice.patcherOut[9][k], expected(toNine, 6, 9, k)) << k;
    EXPECT_EQ(voice.patcherOut[10][k], expected(toTen, 1, 10, k)) << k;
    EXPECT_EQ(voice.patcherOut[11][k], expected(toEleven, 2, 11, k)) << k;
    // Destination 12 has no route and stays 0.
    EXPECT_EQ(voice.patcherOut[12][k], 0.f);
  }
}

TEST(Patcher, EveryPathSumsAsThePlainLoop)
{
  // Rows of 0 to 10 sources with samples and gains at the edges (NaN,
  // infinities, signed zeros): every lane-width path against the plain loop,
  // bit for bit; a cleared block holds +0 everywhere.
  float sources[patcher::kVoiceSources][kSamplesPerVector];
  const float edges[] = {NAN, INFINITY, -INFINITY, -0.f, 0.f, 3e38f, -1e-42f};
  uint32_t seed = 9;
  for (int r = 0; r < patcher::kVoiceSources; ++r)
    for (int k = 0; k < kSamplesPerVector; ++k)
    {
      seed = nextRandomState(seed);
      sources[r][k] = 100.f * (unitFloatFromState(seed) - 1.5f);
      if ((k + 5 * r) % 13 == 0)
        sources[r][k] = edges[(k + r) % 7];
    }
  const float* blocks[patcher::kVoiceSources];
  float gains[patcher::kVoiceSources];
  for (int r = 0; r < patcher::kVoiceSources; ++r)
  {
    blocks[r] = sources[r];
    gains[r] = r == 4 ? -0.f : 0.37f * static_cast<float>(r) - 1.f;
  }
  for (SimdLevel level : {SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512})
  {
    const detail::PatcherKernels& kernels = detail::choosePatcherKernels(level);
    for (int count = 0; count <= patcher::kVoiceSources; ++count)
    {
      // s is the starting value. Count 3 starts from NaN and count 7 uses a -0 destination gain,
      // so NaN propagation and the sign of zero are compared as well.
      const float s = count == 3 ? NAN : 0.5f * static_cast<float>(count);
      const float destGain = count == 7 ? -0.f : 1.f / static_cast<float>(count + 2);
      SignalBlock dest;
      // The offset (kVoiceSources - count) % 3 starts each row at block 0, 1 or 2, so the rows
      // start at different blocks.
      kernels.sumRow(dest.data, s, blocks + (patcher::kVoiceSources - count) % 3, gains, count,
                     destGain);
      for (int k = 0; k < kSamplesPerVector; ++k)
      {
        // Reference loop: start at s, add each block times its gain in row order, then scale by
        // the destination gain.
        float x = s;
        for (int r = 0; r < count; ++r)
          x += blocks[(patcher::kVoiceSources - count) % 3 + r][k] * gains[r];
        ASSERT_EQ(bitsOf(dest[static_cast<size_t>(k)]), bitsOf(x * destGain))
            << static_cast<int>(level) << " " << count << " " << k;
      }
      // Filling with NaN means clear must overwrite every sample with +0, whose bit pattern is 0.
      SignalBlock cleared = SignalBlock::filled(NAN);
      kernels.clear(cleared.data);
      for (float x : cleared)
        ASSERT_EQ(bitsOf(x), 0u);
    }
  }
}

TEST(PartialsHandOver, EmptySetsNeverReplaceThePlayingOne)
{
  EngineFixture f;
  auto empty = std::make_unique<ZiruPartials>();
  // Three kinds of set are refused, and none is ever taken up: no partials, partials without
  // frames, and a zero-length time range.
  EXPECT_FALSE(f.engine->setPendingPartials(std::move(empty)));
  auto noFrames = std::make_unique<ZiruPartials>();
  noFrames->partials.resize(3);
  noFrames->timeRange = {0.f, 2.f};
  EXPECT_FALSE(f.engine->setPendingPartials(std::move(noFrames)));
  auto zeroDuration = makeHarmonicSet(4, 1.f);
  zeroDuration->timeRange = {0.f, 0.f};
  EXPECT_FALSE(f.engine->setPendingPartials(std::move(zeroDuration)));
  f.run(1);
  EXPECT_EQ(f.engine->getCurrentPartials(), nullptr);
  EXPECT_EQ(f.engine->patcherSourceGains[7], 0.f);

  ASSERT_TRUE(f.engine->setPendingPartials(makeHarmonicSet(8, 2.f)));
  f.run(1);
  const ZiruPartials* playing = f.engine->getCurrentPartials();
  ASSERT_NE(playing, nullptr);
  // Source 7's gain is one over the set's time span: the 2-second set gives 0.5 and the 4-second
  // set below gives 0.25.
  EXPECT_FLOAT_EQ(f.engine->patcherSourceGains[7], 0.5f);
  // Harmonics all start at different frequencies: the flags alternate.
  for (size_t i = 0; i < playing->partials.size(); ++i)
    EXPECT_EQ(playing->partials[i].flag, i % 2 == 0) << i;

  // A refused set changes neither the playing pointer nor the gain.
  EXPECT_FALSE(f.engine->setPendingPartials(std::make_unique<ZiruPartials>()));
  f.run(1);
  EXPECT_EQ(f.engine->getCurrentPartials(), playing);
  EXPECT_FLOAT_EQ(f.engine->patcherSourceGains[7], 0.5f);

  // A new set replaces it; the old one is freed on the main thread.
  ASSERT_TRUE(f.engine->setPendingPartials(makeHarmonicSet(4, 4.f)));
  f.run(1);
  EXPECT_NE(f.engine->getCurrentPartials(), playing);
  EXPECT_FLOAT_EQ(f.engine->patcherSourceGains[7], 0.25f);
  // Called after the vector that swapped the sets, so the old set is released outside
  // processVector.
  f.engine->collectRetired();
}

TEST(PartialsHandOver, PartialsSoundInsideTheirSpan)
{
  EngineFixture f;
  ASSERT_TRUE(f.engine->setPendingPartials(makeHarmonicSet(16, 2.f, 0.01f)));
  f.noteOn(57);
  f.run(200);
  const Voice& v = f.engine->voices[f.context.converter.lastNoteVoice - 1];
  EXPECT_GT(v.playback.ampOut[0], 0.f);
  // Partial index 1 sits at log2(2) = 1 octave above the fundamental.
  EXPECT_NEAR(v.playback.freqOut[1], 1.f, 1e-5f);  // partial 2 is an octave up
  EXPECT_EQ(v.playback.ampOut[20], 0.f);           // no partial in that lane
  // Samples from 6400 on, the last 100 of the 200 vectors, must reach 1e-3; 12800 samples at 48
  // kHz is about 0.27 s, well inside the set's 2 seconds.
  EXPECT_GT(f.peak(100 * 64), 1e-3f);
}

TEST(VoiceSum, NonFiniteValuesAreZeroedBeforeTheClip)
{
  EngineFixture f;
  f.set("osc/amp", 1.f);
  f.set("out/clip", 1.f);
  f.noteOn(69);
  f.run(50);
  ASSERT_GT(f.peak(), 0.f);
  f.set("out/amp_p", NAN);  // breaks every voice's output gain
  f.left.clear();
  f.right.clear();
  f.run(200);
  for (size_t i = 0; i < f.left.size(); ++i)
  {
    ASSERT_TRUE(std::isfinite(f.left[i]) && std::isfinite(f.right[i])) << i;
    ASSERT_LT(std::fabs(f.left[i]), 0.5f) << i;  // never full-scale DC
  }
  // The engine's counter shows that non-finite samples were met.
  EXPECT_GT(f.engine->nonFiniteSamples, 0u);
}

TEST(Resets, ClearRequestTakesEffectAtTheNextVector)
{
  EngineFixture f;
  f.set("osc/amp", 1.f);
  f.noteOn(69);
  f.run(100);
  const int voice = f.context.converter.lastNoteVoice - 1;
  ASSERT_TRUE(f.context.converter.voices[static_cast<size_t>(voice + 1)].isHeld());
  // requestClear only records the request; processVector acts on it.
  f.engine->requestClear();
  EXPECT_TRUE(f.context.converter.voices[static_cast<size_t>(voice + 1)].isHeld());  // nothing yet
  f.left.clear();
  // The vector that takes up the clear releases the note, idles the envelopes and outputs only
  // zeros.
  f.run(1);
  EXPECT_FALSE(f.context.converter.voices[static_cast<size_t>(voice + 1)].isHeld());
  EXPECT_EQ(f.engine->voices[voice].envelopes.stage[0], PartialEnvelope::kIdle);
  for (float x : f.left)
    EXPECT_EQ(x, 0.f);
  // One more vector shows the envelopes stay idle rather than restarting.
  f.run(1);
  EXPECT_EQ(f.engine->voices[voice].envelopes.stage[0], PartialEnvelope::kIdle);
}

TEST(Resets, FadeOutRampsTheVectorToZero)
{
  EngineFixture f;
  f.set("osc/amp", 1.f);
  f.set("res/mode", 3.f);
  f.noteOn(69);
  f.run(200);
  f.left.clear();
  f.right.clear();
  // fadeOut applies only to the first vector of this run: its last sample, 63, ends at exactly 0
  // and the note is released.
  f.run(1, true);
  EXPECT_EQ(f.left[63], 0.f);
  EXPECT_FALSE(f.context.converter.voices[1].isHeld());
  f.run(1);
  // The next vector, samples 64 to 127 of left, is silent.
  for (size_t i = 64; i < 128; ++i)
    EXPECT_EQ(f.left[i], 0.f);
}

TEST(Resets, SpaceResetPutsPartialsHome)
{
  EngineFixture f;
  f.set("space/speed", 1.f);
  f.run(50);
  // After 50 vectors at speed 1, the first partial has moved past 0.4 on x.
  EXPECT_GT(f.engine->voices[0].spacePositions.x[0], 0.4f);
  f.engine->requestSpaceReset();
  f.run(1);
  // The reset, taken up in the next vector, returns the first partial of every voice in use to x =
  // 0.01.
  for (int v = 0; v < f.engine->voicesInUse; ++v)
    EXPECT_NEAR(f.engine->voices[v].spacePositions.x[0], 0.01f, 1e-5f) << v;
}

TEST(EngineRate, LowSampleRatesStayFinite)
{
  EngineFixture f(8000);
  f.set("osc/amp", 1.f);
  f.set("env/attack", 0.f);
  f.noteOn(60);
  f.run(100);
  for (float x : f.left)
    ASSERT_TRUE(std::isfinite(x));
  // Nothing non-finite may reach the voice sum at 8 kHz with zero attack.
  EXPECT_EQ(f.engine->nonFiniteSamples, 0u);
}

TEST(EngineAllocations, VectorsAllocateNothing)
{
  EngineFixture f;
  f.engine->setPendingPartials(makeHarmonicSet(64, 2.f));
  f.set("space/reverb", 3.f);
  f.set("space/field", 4.f);
  f.set("space/speed", 1.f);
  for (int k = 0; k < 4; ++k)
    f.noteOn(50 + 5 * k);
  f.run(20);
  // A new set and a new voice count taken up while counting.
  f.engine->setPendingPartials(makeHarmonicSet(32, 3.f));
  test::AllocationCounter counter;
  // run(0) runs no vector. The loop below calls processVector directly and never appends to left
  // and right.
  f.run(0);
  for (int i = 0; i < 200; ++i)
  {
    if (i == 100)
      f.params.setNormalizedValue(Path("input/voices"), Value(1.f));
    if (i == 150)
      f.engine->requestSpaceReset();
    f.context.processVector(0);
    f.engine->processVector(f.context, false);
  }
  // No allocation is allowed across all 200 vectors, including the voice-count change at vector
  // 100 and the space reset at vector 150.
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_EQ(f.engine->voicesInUse, 8);
  // 1/3 is one over the 3-second span, which shows the new set was taken up while counting.
  EXPECT_FLOAT_EQ(f.engine->patcherSourceGains[7], 1.f / 3.f);
}

TEST(PulseClock, FreeSyncedAndStopped)
{
  EngineFixture f;
  f.set("pulses/rate", 120.f);
  f.run(3);
  const Engine& e = *f.engine;
  // A rate of 120 per minute is two cycles a second, so the clock advances 2/48000 per sample at
  // 48 kHz.
  EXPECT_NEAR(e.pulseClock[1] - e.pulseClock[0], 2.f / 48000.f, 1e-8f);
  EXPECT_NEAR(e.pulseClockRate, 2.f / 48000.f, 1e-8f);

  f.set("pulses/sync", 1.f);
  f.context.setTime(false, 0.0, 120.0, 48000.0);
  f.run(2);
  // Synced with the transport stopped, the clock holds 0 and the phase reads -1.
  for (float x : e.pulseClock)
    EXPECT_EQ(x, 0.f);
  EXPECT_EQ(e.pulseClockPhase, -1.f);

  // The transport starts: the clock starts at fmod(ratio x beat phase, 1)
  // and runs at ratio times the beat rate.
  f.set("pulses/ratio", 2.f);
  f.run(1);
  for (double position : {0.25, 0.5})
  {
    // Each position first stops the transport for a vector, then starts it and runs one vector by
    // hand, so T is the phasor of that same vector.
    f.context.setTime(false, 0.0, 120.0, 48000.0);
    f.run(1);
    f.context.setTime(true, position, 120.0, 48000.0);
    f.context.processVector(0);
    f.engine->processVector(f.context, false);
    const SignalBlock& T = f.context.clock.phasor;
    ASSERT_GE(T[0], 0.f);
    // With ratio 2 the clock starts at fmod(2 × T[0], 1): T[0] = 0.75 would give 0.5.
    EXPECT_NEAR(e.pulseClock[0], std::fmod(2.f * T[0], 1.f), 1e-5f) << position;
    EXPECT_NEAR(e.pulseClock[1] - e.pulseClock[0], 2.f * (T[1] - T[0]), 1e-6f);
  }
}

TEST(EngineSetup, OutputGainGlideAndVoiceGain)
{
  EngineFixture f;
  // The glide lasts 375 samples at 48 kHz and 344 at 44.1 kHz, both close to 7.8 ms.
  EXPECT_EQ(f.engine->outputGainGlide.getCount(), 375);
  f.params.setNormalizedValue(Path("input/voices"), Value(0.f));
  f.run(1);
  EXPECT_EQ(f.engine->voicesInUse, 1);
  // With one voice, source 2's gain is 1, against the 0.25 step per voice index seen with four
  // voices.
  EXPECT_EQ(f.engine->patcherSourceGains[2], 1.f);
  EngineFixture g(44100);
  EXPECT_EQ(g.engine->outputGainGlide.getCount(), 344);
}
