// Partials sets shared between instances: loaded once per file version,
// never changed once shared, and let go by every engine that played them.

#include "engine/EngineFixture.h"

#include "processor/PartialsCache.h"

#include "core/Files.h"
#include "partials/ZiruPartials.h"
#include "partials/ZiruPartialsFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

using namespace ko;

namespace
{

// Partials of two frames starting at the given octaves; amplitude a.
ZiruPartials makeSet(std::initializer_list<float> startOctaves, float a)
{
  ZiruPartials set;
  set.fundamental = 220.f;
  for (float octave : startOctaves)
  {
    ZiruPartial p;
    p.time = {0.f, 1.f};
    p.amp = {a, a};
    p.freq = {octave, octave};
    p.bw = {0.f, 0.f};
    p.phase = {0.f, 0.f};
    set.partials.push_back(p);
  }
  return set;
}

void writeSet(const test::TempFolder& folder, const char* name, const ZiruPartials& set)
{
  ASSERT_TRUE(writeCompressedFile(folder.path(name), ziruPartialsToBinary(set)));
}

}  // namespace

TEST(PartialsCache, OneFileVersionIsReadOnceAndComesReadyToPlay)
{
  test::TempFolder folder;
  ASSERT_FALSE(folder.fs().empty());
  writeSet(folder, "a.ziru", makeSet({0.f, 0.f, 1.f}, 0.5f));

  const std::shared_ptr<const ZiruPartials> first = loadSharedPartials(folder.path("a.ziru"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(loadSharedPartials(folder.path("a.ziru")), first) << "the same set, shared";
  // Statistics, mean frequencies and the engine's flags are worked out.
  EXPECT_EQ(first->nPartials, 3u);
  EXPECT_FLOAT_EQ(first->timeRange.second, 1.f);
  EXPECT_FLOAT_EQ(first->partials[2].meanFrequency, 1.f);
  EXPECT_TRUE(first->partials[0].flag);
  EXPECT_TRUE(first->partials[1].flag) << "same start as the one before";
  EXPECT_FALSE(first->partials[2].flag);

  // A new version of the file is a new set; the one handed out before stays
  // as it was.
  writeSet(folder, "a.ziru", makeSet({2.f}, 0.25f));
  const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(2);
  std::filesystem::last_write_time(folder.fs("a.ziru"), later);
  const std::shared_ptr<const ZiruPartials> second = loadSharedPartials(folder.path("a.ziru"));
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->partials.size(), 1u);
  ASSERT_EQ(first->partials.size(), 3u);
  EXPECT_FLOAT_EQ(first->partials[0].amp[0], 0.5f);

  // Another file is another set; a missing one is none.
  writeSet(folder, "b.ziru", makeSet({0.f}, 0.5f));
  const std::shared_ptr<const ZiruPartials> other = loadSharedPartials(folder.path("b.ziru"));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, second);
  EXPECT_EQ(loadSharedPartials(folder.path("missing.ziru")), nullptr);
}

TEST(PartialsCache, EnginesLetGoOfASharedSetWithoutFreeingItForOthers)
{
  test::TempFolder folder;
  writeSet(folder, "a.ziru", makeSet({0.f, 1.f}, 0.5f));
  std::weak_ptr<const ZiruPartials> watched;
  {
    test::EngineFixture a, b;
    {
      const std::shared_ptr<const ZiruPartials> set = loadSharedPartials(folder.path("a.ziru"));
      ASSERT_NE(set, nullptr);
      watched = set;
      ASSERT_TRUE(a.engine->setPendingPartials(set));
      ASSERT_TRUE(b.engine->setPendingPartials(set));
    }
    a.run(1);
    b.run(1);
    EXPECT_EQ(a.engine->getCurrentPartials(), watched.lock().get());
    EXPECT_EQ(b.engine->getCurrentPartials(), watched.lock().get());

    // Engine a moves on to a set of its own and frees what it retired; b
    // still plays the shared one.
    ASSERT_TRUE(a.engine->setPendingPartials(std::make_unique<ZiruPartials>(
        []
        {
          ZiruPartials own = makeSet({0.f}, 0.5f);
          calcPartialsStats(own);
          return own;
        }())));
    a.run(1);
    a.engine->collectRetired();
    ASSERT_FALSE(watched.expired());
    EXPECT_EQ(b.engine->getCurrentPartials(), watched.lock().get());
    EXPECT_EQ(b.engine->getCurrentPartials()->partials.size(), 2u);
  }
  EXPECT_TRUE(watched.expired()) << "freed with its last engine";
}
