// The host's audio thread, its main thread and a thread that saves, at once.
// Meant to run under ThreadSanitizer (a build with ZIRU_TSAN=ON), which
// reports any data race between process and notify, setState, getState or
// the signal timer.

#include "ProcStateFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace ko
{
namespace test
{
namespace
{

using ThreadsTest = ProcStateFixture;

TEST_F(ThreadsTest, ProcessRunsWhileTheMainThreadTalksToTheProcessor)
{
  bringUp();
  ASSERT_TRUE(writePartialsFile("test/tone", *makePartials(8, 40)));
  ASSERT_EQ(notifyProcessor(cp(), "set_param/partials_file", Value("test/tone.ziru"), 16),
            kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "set_param/scale_file", Value("fifths.scl"), 16), kResultOk);
  const ko::Path scl = getDataFilePath("Orvane", "Ziru", Symbol("scales"), ko::Path("fifths"));
  std::error_code ec;
  std::filesystem::create_directories(pathToFilesystemPath(scl).parent_path(), ec);
  ASSERT_TRUE(writeTextFile(scl, ko::TextFragment("! fifths.scl\nfifths\n1\n3/2\n")));
  // The saved state names a partials file and a scale that both load.
  const std::vector<uint8_t> saved = stateBytes(driver->component());
  const ParamID drift = idOf("input/drift");
  const uint32 cc7 = probe(p()).automatableCount() + 7;

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<bool> finite{true};
  std::thread audio(
      [&]
      {
        int k = 0;
        while (!stop.load())
        {
          driver->events.clear();
          driver->changes.clear();
          if (k % 8 == 0)
            driver->events.noteOn(0, static_cast<int16>(48 + k % 24), 0.8f);
          driver->changes.add(drift, 0, (k % 10) / 10.0);
          driver->changes.add(cc7, 3, (k % 5) / 5.0);
          driver->process(128);
          for (float s : driver->left)
            if (!std::isfinite(s))
              finite = false;
          ++k;
          blocks.store(k);
        }
      });

  // Some hosts save from a thread of their own.
  std::thread saver(
      [&]
      {
        while (!stop.load())
        {
          stateBytes(driver->component());
          std::this_thread::yield();
        }
      });

  for (int i = 0; i < 60 || blocks.load() < 50; ++i)
  {
    notifyProcessor(cp(), "set_param/input/glide", Value((i % 7) / 7.f));
    // An editor opens and closes while the audio thread publishes.
    notifyProcessor(cp(), "publish_signals", Value(i % 3 != 0 ? 1.f : 0.f));
    notifyProcessor(cp(), "set_param/osc/ratio/learn/source", Value(7ul));
    notifyProcessor(cp(), "learn_mode", Value(i % 2 ? "osc/ratio" : ""));
    notifyProcessor(cp(), "set_param/input_protocol", Value(static_cast<float>(i % 2)));
    uint8_t rows[128] = {};
    rows[i % 128] = 1;
    notifyProcessor(cp(), "set_param/patcher_matrix", Value(rows, sizeof rows));
    if (i % 10 == 0)
      notifyProcessor(cp(), "set_param/partials_file", Value("test/tone.ziru"), 16);
    if (i % 5 == 0)
    {
      notifyProcessor(cp(), "do/clear", Value(1.f));
      notifyProcessor(cp(), "do/pause", Value(1.f));
      notifyProcessor(cp(), "do/reset_space_partials", Value(1.f));
      notifyProcessor(cp(), "do/send_partials", Value(1.f));
    }
    setStateBytes(driver->component(), saved);
    stateBytes(driver->component());
    tick();
    std::this_thread::yield();
  }
  stop = true;
  audio.join();
  saver.join();
  EXPECT_TRUE(finite.load());
  EXPECT_GT(blocks.load(), 0);
}

}  // namespace
}  // namespace test
}  // namespace ko
