// What the default patch makes of a partials set, through the processor's
// VST 3 interfaces: how fast a note moves through the set, and how loud one
// full partial comes out.

#include "ProcStateFixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace ko
{
namespace test
{
namespace
{

constexpr int kBlock = 512;

struct DefaultPatch : ProcStateFixture
{
  // Brings the processor up on a set of n partials of amplitude 1 lasting
  // 3.99 s, sent as the controller sends a chosen file.
  void playSet(int n)
  {
    bringUp();
    // As with an editor open: the controller asks for the signals.
    ASSERT_EQ(notifyProcessor(cp(), "publish_signals", Value(1.f)), kResultOk);
    std::unique_ptr<ZiruPartials> set = makePartials(n, 400);
    for (ZiruPartial& p : set->partials)
      std::fill(p.amp.begin(), p.amp.end(), 1.f);
    calcPartialsStats(*set);
    ASSERT_TRUE(writePartialsFile("test/full", *set));
    ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("test/full.ziru"), 16),
              kResultOk);
    duration = set->timeRange.second;
  }

  void setReal(const char* name, float value)
  {
    ASSERT_EQ(notifyProcessor(cp(), std::string("set_param/") + name, Value(value), 16), kResultOk);
  }

  // Renders blocks and returns the peak of both channels.
  float render(int blocks)
  {
    float peak = 0.f;
    for (int b = 0; b < blocks; ++b)
    {
      driver->process(kBlock);
      driver->events.clear();
      for (int i = 0; i < kBlock; ++i)
        peak = std::max(
            {peak, std::fabs(driver->left[size_t(i)]), std::fabs(driver->right[size_t(i)])});
    }
    return peak;
  }

  // The position of partial 0 for the voice of the last note, in the newest
  // "partials_time" frames (one per voice in use, in voice order).
  float publishedTime()
  {
    peer.messages.clear();
    tick();  // the signal timer
    const std::vector<SentMessage> sent = peer.startingWith("signal/partials_time");
    EXPECT_EQ(sent.size(), 1u);
    if (sent.empty())
      return 0.f;
    const std::vector<float> frames = sent[0].floats();
    const size_t voices = static_cast<size_t>(probe(p()).engine().voicesInUse);
    const size_t voice = static_cast<size_t>(probe(p()).converter().lastNoteVoice - 1);
    const size_t row = frames.size() / 64 - voices + voice;
    return frames.size() >= 64 * voices && voice < voices ? frames[64 * row] : 0.f;
  }

  float duration = 0.f;
};

// The default matrix patches the note's time (divided by the set's duration)
// into the added time and the note's pitch (octaves from 440 Hz) into that
// time's exponent: a note plays the set at 2^(octaves from A4) of its speed.
TEST_F(DefaultPatch, ANotePlaysTheSetAtTheSpeedOfItsPitch)
{
  playSet(16);
  render(8);
  struct Case
  {
    int16 key;
    float speed;
  };
  for (const Case& c : {Case{69, 1.f}, Case{57, 0.5f}, Case{81, 2.f}})
  {
    driver->events.noteOn(0, c.key, 0.9f);
    const int blocks = 47;  // about half a second
    render(blocks);
    const float seconds = blocks * kBlock / 48000.f;
    // The position's smoothing ("partials/slew" 0.05 s) lags by about 9 ms.
    EXPECT_NEAR(publishedTime() * duration / seconds, c.speed, 0.03f * c.speed) << c.key;
    driver->events.noteOff(0, c.key);
    render(8);
  }
}

// One partial of amplitude 1 at the centre of the space, its gate fully open
// and only its carrier heard, unfiltered: the playback's factor 64, the
// centre's 1/256 on each of a channel's two speakers and the output level 5
// (a gain of 0.25) give a peak of exactly 0.125.
TEST_F(DefaultPatch, OneFullPartialAtTheCentrePeaksAtOneEighth)
{
  playSet(1);
  setReal("gates/level", 1.f);
  setReal("gates/level_p", 0.f);
  setReal("gates/mod_osc_in", 0.f);
  setReal("res/mode", 3.f);  // thru
  render(8);
  driver->events.noteOn(0, 60, 0.9f);
  render(24);  // the gains' glides settle
  EXPECT_NEAR(render(24), 0.125f, 1e-4f);
}

}  // namespace
}  // namespace test
}  // namespace ko
