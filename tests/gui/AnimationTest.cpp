// Animations: steps, ends, loops and the owner's tree of animations.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/Animation.h"

namespace
{
// Records every progress value and counts done calls for one animation. The callbacks capture
// this, so the Recorder must outlive the animation it makes.
struct Recorder
{
  std::vector<float> progress;
  int done{0};
  std::unique_ptr<Animation> make(int durationMs, bool loop = false)
  {
    return std::make_unique<Animation>(
        durationMs, [this](float p) { progress.push_back(p); }, [this] { ++done; }, loop);
  }
};
}  // namespace

TEST(Animation, StepsReportProgressAndEndAtExactlyOne)
{
  struct Case
  {
    const char* what;
    int durationMs;
    bool loop;
    std::vector<int> steps;
    std::vector<float> progress;
    int done;
    bool runningAfter;
  };
  // Rows trace step(): at 83 ms with 33 ms steps, progress is 33/83 then 66/83; the third step
  // reaches 99 >= 83, so it reports exactly 1 and calls done, and the fourth reports nothing
  // because the animation has stopped. A 100 ms loop wraps 120 to 0.2 and keeps running without
  // done; a single 250 ms step reports 1.5, one duration taken off rather than a full wrap.
  const Case cases[] = {
      {"0 ms one-shot", 0, false, {33}, {1.f}, 1, false},
      {"0 ms one-shot with a 0 ms step", 0, false, {0}, {1.f}, 1, false},
      {"83 ms at 30 frames a second",
       83,
       false,
       {33, 33, 33, 33},
       {33.f / 83.f, 66.f / 83.f, 1.f},
       1,
       false},
      {"one long step", 100, false, {250}, {1.f}, 1, false},
      {"exactly the duration", 100, false, {50, 50}, {0.5f, 1.f}, 1, false},
      {"looping across its end",
       100,
       true,
       {30, 30, 30, 30, 30},
       {0.3f, 0.6f, 0.9f, 0.2f, 0.5f},
       0,
       true},
      {"looping, a step longer than the duration", 100, true, {250}, {1.5f}, 0, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Recorder r;
    auto a = r.make(c.durationMs, c.loop);
    for (int dt : c.steps)
      a->step(dt);
    ASSERT_EQ(r.progress.size(), c.progress.size());
    for (size_t i = 0; i < c.progress.size(); ++i)
      EXPECT_NEAR(r.progress[i], c.progress[i], 1e-6f) << i;
    EXPECT_EQ(r.done, c.done);
    EXPECT_EQ(a->running, c.runningAfter);
    // A one-shot clamps elapsedMs to its duration: 250 ms of stepping a 100 ms animation leaves
    // 100, and a 0 ms one stays at 0.
    if (!c.loop)
    {
      EXPECT_EQ(a->elapsedMs, c.durationMs);
    }
  }
}

// step() returns whether the animation is still running afterwards; a stopped one neither advances
// nor reports.
TEST(Animation, StoppedAndRestartedAnimations)
{
  Recorder r;
  auto a = r.make(100);
  a->running = false;
  EXPECT_FALSE(a->step(30));
  EXPECT_EQ(a->elapsedMs, 0);
  EXPECT_TRUE(r.progress.empty());

  a->running = true;
  EXPECT_TRUE(a->step(30));
  EXPECT_FALSE(a->step(100));
  // Set running again without resetting: it ends again at the next step.
  a->running = true;
  EXPECT_FALSE(a->step(10));
  // The restart reports 1 again and calls done a second time, because elapsedMs was left at the
  // duration.
  EXPECT_EQ(r.progress, (std::vector<float>{0.3f, 1.f, 1.f}));
  EXPECT_EQ(r.done, 2);

  // An animation without callbacks steps without failing.
  Animation bare;
  bare.durationMs = 10;
  EXPECT_FALSE(bare.step(20));
}

// stepAnimations advances only running animations and leaves finished ones in the tree but
// stopped; a done callback may start another animation in the tree.
TEST(Animation, TreeStepsRunningAnimationsAndKeepsFinishedOnes)
{
  AnimationTree tree;
  Recorder page, flash, idle;
  tree.add("menu_page", page.make(60));
  tree.add("flash_panel", flash.make(100, true));
  tree.add("stopped", idle.make(50));
  tree["stopped"]->running = false;

  // "menu_page" starts "menu_page2" from its done callback, as the popups do.
  Recorder second;
  tree.add("menu_page2", second.make(40));
  tree["menu_page2"]->running = false;
  tree["menu_page"]->done = [&]
  {
    ++page.done;
    tree["menu_page2"]->running = true;
  };

  // Three 33 ms steps: menu_page (60 ms) ends on the second step, at 66 ms, and its done starts
  // menu_page2; the looping flash_panel reports three times.
  stepAnimations(tree, 33);
  stepAnimations(tree, 33);
  stepAnimations(tree, 33);
  EXPECT_EQ(page.progress.back(), 1.f);
  EXPECT_EQ(page.done, 1);
  ASSERT_NE(tree["menu_page"], nullptr);  // finished, kept, stopped
  EXPECT_FALSE(tree["menu_page"]->running);
  EXPECT_FALSE(second.progress.empty());
  EXPECT_EQ(flash.progress.size(), 3u);
  EXPECT_TRUE(idle.progress.empty());
  EXPECT_EQ(tree["stopped"]->elapsedMs, 0);

  // Replacing a running animation by name does not call its done.
  Recorder replacement;
  // The replaced animation gets no more progress and no done; the 10 ms replacement ends in one 33
  // ms step.
  tree.add("flash_panel", replacement.make(10));
  EXPECT_EQ(flash.done, 0);
  stepAnimations(tree, 33);
  EXPECT_EQ(replacement.done, 1);
  EXPECT_EQ(flash.progress.size(), 3u);
}

// Each 10 ms animation ends in its first 16 ms step, and its done adds a new one under the same
// name while the tree is being stepped. The third done adds none, so five steps leave restarts at
// 3.
TEST(Animation, DoneMayReplaceItsOwnAnimation)
{
  AnimationTree tree;
  int restarts = 0;
  std::function<void()> restart;
  restart = [&]
  {
    if (++restarts < 3)
      tree.add("flash", std::make_unique<Animation>(
                            10, [](float) {}, restart));
  };
  tree.add("flash", std::make_unique<Animation>(
                        10, [](float) {}, restart));
  for (int i = 0; i < 5; ++i)
    stepAnimations(tree, 16);
  EXPECT_EQ(restarts, 3);
}
