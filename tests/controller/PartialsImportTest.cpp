#include "controller/PartialsImport.h"

#include "core/Files.h"
#include "partials/KefoPartials.h"
#include "partials/ZiruPartialsFile.h"

#include "PatchTestSupport.h"
#include "support/AnalysisFiles.h"
#include "support/StepGate.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <limits>

using namespace patchtest;
using ko::Path;

namespace
{

const fs::path kImportFolder = fs::path(ZIRU_PATCHES_TEST_DATA) / "import";

// The text of the message that ends an import ("Imported ..."); empty when none was sent.
std::string importSummary(const Recorder& recorder)
{
  const std::string prefix = "editor editor/do/show_message ";
  std::string summary;
  for (const std::string& e : recorder.events)
    if (e.rfind(prefix + "Imported", 0) == 0)
      summary = e.substr(prefix.size());
  return summary;
}

std::vector<std::string> linesOf(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class PartialsFixture : public ::testing::Test
{
 protected:
  PartialsFixture() : link_(partials_, partialsFound_, collections_, recorder_) {}

  PrivateHome home_;
  std::shared_ptr<ZiruPartials> partials_;
  int32_t partialsFound_{0};
  ko::FileCollections collections_;
  Recorder recorder_;
  ko::PartialsImport link_;
};

// ---- import ------------------------------------------------------------------------

TEST_F(PartialsFixture, ImportWritesExactlyTheConvertibleAnalysisFiles)
{
  // A picker holds the partials collection while the import runs.
  collections_[Path("partials")] = std::make_unique<FileTree>(Path("elsewhere"), Symbol("ziru"));
  FileTree* held = collections_[Path("partials")].get();

  testing::internal::CaptureStdout();
  ASSERT_TRUE(link_.importFolder(filesystemPathToPath(kImportFolder)));
  EXPECT_EQ(link_.waitForImport(), 2);
  const std::string log = testing::internal::GetCapturedStdout();

  EXPECT_EQ(filesBelow(home_.partials()),
            (std::vector<std::string>{"good.ziru", "nested/deeper/two.ziru"}));
  EXPECT_NE(log.find("import partials: saving good.ziru\n"), std::string::npos) << log;
  EXPECT_NE(log.find("import partials: saving two.ziru\n"), std::string::npos) << log;
  for (const char* skipped : {"damaged.kfo", "unusable.kfo", "empty.kfo"})
  {
    EXPECT_NE(log.find(skipped), std::string::npos) << skipped << "\n" << log;
  }
  EXPECT_EQ(log.find("hidden"), std::string::npos);

  for (const char* file : {"good.ziru", "nested/deeper/two.ziru"})
  {
    std::unique_ptr<ZiruPartials> set =
        loadZiruPartialsFromFile(filesystemPathToPath(home_.partials() / file));
    ASSERT_NE(set, nullptr) << file;
    EXPECT_FALSE(set->partials.empty()) << file;
  }

  // The editor is told, in the message box, what came of each file, and the
  // collection it holds is still the same object.
  ASSERT_EQ(recorder_.events.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(recorder_.events.begin(), recorder_.events.begin() + 1),
            (std::vector<std::string>{"editor editor/do/show_message Importing import..."}));
  const std::string& summary = recorder_.events[1];
  EXPECT_EQ(summary.rfind("editor editor/do/show_message Imported 2 of 5 files.", 0), 0u)
      << summary;
  for (const char* skipped : {"damaged.kfo", "unusable.kfo", "empty.kfo"})
  {
    EXPECT_NE(summary.find(skipped), std::string::npos) << skipped;
  }
  EXPECT_EQ(std::vector<std::string>(recorder_.events.begin() + 2, recorder_.events.end()),
            (std::vector<std::string>{"editor editor/do/update_collection partials",
                                      "view partials_file"}));
  EXPECT_EQ(collections_[Path("partials")].get(), held);
  EXPECT_EQ(held->rootPath, filesystemPathToPath(home_.partials()));
  ASSERT_EQ(ko::updateCollection(collections_, Path("partials")), held);
  EXPECT_EQ(held->paths.size(), 2u);
  ASSERT_NE(collections_[Path("import_partials")], nullptr);
  EXPECT_EQ(collections_[Path("import_partials")]->paths.size(),
            5u);  // every visible .kfo, usable or not

  // A second import replaces the files with the same content.
  const std::string first = readFile(home_.partials() / "good.ziru");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(link_.importFolder(filesystemPathToPath(kImportFolder)));
  EXPECT_EQ(link_.waitForImport(), 2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(readFile(home_.partials() / "good.ziru"), first);
  EXPECT_EQ(filesBelow(home_.partials()).size(), 2u);
}

TEST_F(PartialsFixture, ImportAsksForTheFolderAndACancelChangesNothing)
{
  EXPECT_FALSE(link_.importPartials());
  EXPECT_TRUE(recorder_.events.empty());
  EXPECT_FALSE(fs::exists(home_.partials()));

  home_.answerDialog(kImportFolder.string());
  testing::internal::CaptureStdout();
  EXPECT_TRUE(link_.importPartials());
  EXPECT_EQ(link_.waitForImport(), 2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(filesBelow(home_.partials()).size(), 2u);

  // An empty folder converts nothing and still refreshes the editor.
  fs::create_directories(home_.root() / "nothing");
  recorder_.events.clear();
  ASSERT_TRUE(link_.importFolder(filesystemPathToPath(home_.root() / "nothing")));
  EXPECT_EQ(link_.waitForImport(), 0);
  EXPECT_TRUE(recorder_.has("editor editor/do/update_collection partials"));
}

// The most points one partial may have: spread over 64 outputs, with a
// lead-in and a lead-out frame each, it fills what a partials file may hold.
constexpr std::size_t kLargestPartial = kMaxPartialsFileFrames / 64 - 2;

TEST_F(PartialsFixture, ImportWritesOnlySetsThatLoadBackAndRefusesTheRestWithAMessage)
{
  const fs::path folder = home_.root() / "analysis";
  struct Case
  {
    const char* name;
    std::size_t points;  // 0: a file of the given size, of spaces
    std::size_t bytes;
    const char* reason;  // null: written
  };
  const Case cases[] = {
      {"largest", kLargestPartial, 0, nullptr},
      {"one-more", kLargestPartial + 1, 0, "the set would be too large to load back"},
      {"twice", 32000, 0, "the set would be too large to load back"},
      // Beyond what one import may read: refused before it is parsed.
      {"dense", kMaxKefoValues / 5 + 1, 0, "the file holds too many values to import"},
      {"huge", 0, kMaxKefoFileBytes + 1, "the file is too large to import"},
  };
  for (const Case& c : cases)
  {
    const fs::path file = folder / (std::string(c.name) + ".kfo");
    if (c.points > 0)
      writeFile(file, ko::test::analysisText(c.points));
    else
    {
      writeFile(file, "");
      fs::resize_file(file, c.bytes);
    }
  }

  testing::internal::CaptureStdout();
  ASSERT_TRUE(link_.importFolder(filesystemPathToPath(folder)));
  // One import at a time.
  EXPECT_FALSE(link_.importFolder(filesystemPathToPath(folder)));
  EXPECT_EQ(link_.waitForImport(), 1);
  const std::string log = testing::internal::GetCapturedStdout();

  EXPECT_EQ(filesBelow(home_.partials()), std::vector<std::string>{"largest.ziru"});
  std::string summary;
  for (const std::string& e : recorder_.events)
    if (e.rfind("editor editor/do/show_message Imported", 0) == 0)
      summary = e;
  EXPECT_NE(summary.find("Imported 1 of 5 files."), std::string::npos) << summary;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    if (c.reason != nullptr)
    {
      EXPECT_NE(summary.find(std::string(c.name) + ".kfo: " + c.reason), std::string::npos)
          << summary;
      EXPECT_NE(log.find(std::string(c.name) + ".kfo: " + c.reason), std::string::npos);
    }
  }
  EXPECT_NE(log.find("at most " + std::to_string(kMaxPartialsFileFrames) + " load back"),
            std::string::npos);

  // The largest accepted set loads back whole.
  testing::internal::CaptureStdout();
  std::unique_ptr<ZiruPartials> set =
      loadZiruPartialsFromFile(filesystemPathToPath(home_.partials() / "largest.ziru"));
  testing::internal::GetCapturedStdout();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->partials.size(), 64u);
  for (const ZiruPartial& p : set->partials)
    EXPECT_EQ(p.frameCount(), kLargestPartial + 2);
}

// The message box is told what came of every file, however many there are:
// a summary line, the files not imported with why, then the files imported,
// each by its path in the folder. Bytes of a name that are not UTF-8 (and
// control characters) are escaped, so the name and its reason both show.
TEST_F(PartialsFixture, ImportNamesEveryFileWithItsOutcomeAndEscapesNamesThatAreNotUtf8)
{
  const fs::path folder = home_.root() / "analysis";
  const std::string damaged = "{\"fundamental\": 220, \"p0\": {";
  const std::string noPartials = ": no usable partials";
  const std::string notUtf8 = ": its name is not UTF-8";
  std::vector<std::string> expectedSkipped;
  for (int i = 0; i < 12; ++i)
  {
    const std::string name = "damaged" + std::to_string(i) + ".kfo";
    writeFile(folder / name, damaged);
    expectedSkipped.push_back(name + noPartials);
  }
  struct Named
  {
    std::string onDisk;
    std::string listed;
  };
  const Named oddNames[] = {
      {"\xE9t\xE9.kfo", "\\xE9t\\xE9.kfo" + notUtf8},        // Latin-1
      {"\x80lone.kfo", "\\x80lone.kfo" + notUtf8},           // a lone continuation byte
      {"two\nlines.kfo", "two\\x0Alines.kfo" + noPartials},  // a line break
      {"caf\xC3\xA9.kfo", "caf\xC3\xA9.kfo" + noPartials},   // valid UTF-8 stays
  };
  for (const Named& n : oddNames)
  {
    writeFile(folder / n.onDisk, damaged);
    expectedSkipped.push_back(n.listed);
  }
  writeFile(folder / "good.kfo", ko::test::analysisText(20));
  writeFile(folder / "sub" / "deeper.kfo", ko::test::analysisText(20));

  testing::internal::CaptureStdout();
  ASSERT_TRUE(link_.importFolder(filesystemPathToPath(folder)));
  EXPECT_EQ(link_.waitForImport(), 2);
  const std::string log = testing::internal::GetCapturedStdout();

  const std::vector<std::string> lines = linesOf(importSummary(recorder_));
  ASSERT_EQ(lines.size(), 1u + 16u + 2u) << importSummary(recorder_);
  EXPECT_EQ(lines[0], "Imported 2 of 18 files.");
  std::vector<std::string> listedSkipped(lines.begin() + 1, lines.begin() + 17);
  std::sort(expectedSkipped.begin(), expectedSkipped.end());
  std::sort(listedSkipped.begin(), listedSkipped.end());
  EXPECT_EQ(listedSkipped, expectedSkipped);
  std::vector<std::string> listedImported(lines.begin() + 17, lines.end());
  std::sort(listedImported.begin(), listedImported.end());
  EXPECT_EQ(listedImported,
            (std::vector<std::string>{"good.kfo: imported", "sub/deeper.kfo: imported"}));
  // Each skipped file also has its line on the console.
  for (int i = 0; i < 12; ++i)
    EXPECT_NE(log.find("damaged" + std::to_string(i) + ".kfo" + noPartials), std::string::npos)
        << i;
}

TEST_F(PartialsFixture, ImportRunsBesideTheCallerAndShowsItsProgress)
{
  const fs::path folder = home_.root() / "analysis";
  for (const char* name : {"a.kfo", "b.kfo", "c.kfo"})
    writeFile(folder / name, ko::test::analysisText(kLargestPartial));
  // The worker waits as it starts b.kfo, a.kfo written.
  ko::test::StepGate gate(1);
  link_.setWorkerStep(gate.step());

  testing::internal::CaptureStdout();
  ASSERT_TRUE(link_.importFolder(filesystemPathToPath(folder)));
  // The call returns before the files are converted: the caller polls.
  EXPECT_TRUE(link_.importRunning());
  EXPECT_TRUE(recorder_.has("editor editor/do/show_message Importing analysis..."));
  ASSERT_TRUE(ko::test::waitUntil([&] { return gate.reached(); }));
  EXPECT_FALSE(link_.poll());
  EXPECT_TRUE(link_.importRunning());
  // The box alone, never opened for it.
  EXPECT_EQ(recorder_.events.back(), "editor editor/do/update_message Importing 2 of 3: b.kfo");
  EXPECT_EQ(filesBelow(home_.partials()), (std::vector<std::string>{"a.ziru"}));
  // A poll with nothing new sends nothing.
  const std::size_t sent = recorder_.events.size();
  EXPECT_FALSE(link_.poll());
  EXPECT_EQ(recorder_.events.size(), sent);

  gate.release();
  const bool finished = ko::test::waitUntil([&] { return link_.poll(); });
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(finished) << "the import did not finish";
  EXPECT_FALSE(link_.importRunning());
  // The outcome opens the box (again, if it was closed meanwhile).
  EXPECT_EQ(linesOf(importSummary(recorder_)).front(), "Imported 3 of 3 files.");
  EXPECT_EQ(filesBelow(home_.partials()), (std::vector<std::string>{"a.ziru", "b.ziru", "c.ziru"}));
  EXPECT_FALSE(link_.poll());
}

TEST_F(PartialsFixture, AnImportStillRunningStopsWithItsOwner)
{
  const fs::path folder = home_.root() / "analysis";
  for (int i = 0; i < 20; ++i)
    writeFile(folder / ("f" + std::to_string(i) + ".kfo"), ko::test::analysisText(kLargestPartial));
  testing::internal::CaptureStdout();
  {
    ko::PartialsImport owner(partials_, partialsFound_, collections_, recorder_);
    ASSERT_TRUE(owner.importFolder(filesystemPathToPath(folder)));
  }
  testing::internal::GetCapturedStdout();
  // It stopped after the file it was converting; what it wrote loads.
  EXPECT_LT(filesBelow(home_.partials()).size(), 20u);
  for (const std::string& f : filesBelow(home_.partials()))
  {
    testing::internal::CaptureStdout();
    EXPECT_NE(loadZiruPartialsFromFile(filesystemPathToPath(home_.partials() / f)), nullptr) << f;
    testing::internal::GetCapturedStdout();
  }
}

// ---- transfer from the processor -----------------------------------------------------

void sendTrack(ko::PartialsImport& link, const char* track, int64_t index,
               std::vector<float> floats)
{
  EXPECT_TRUE(
      link.receivePartialsTrack(Symbol(track), index, floats.data(), floats.size() * sizeof(float)))
      << track << " " << index;
}

TEST_F(PartialsFixture, TransferBuildsTheSetAndAnnouncesIt)
{
  EXPECT_TRUE(link_.handleMessage(Message(Path("set_prop/partials_found"), Value(1.f))));
  EXPECT_TRUE(link_.handleMessage(Message(Path("do/clear_partials"))));
  EXPECT_TRUE(link_.handleMessage(Message(Path("do/resize_partials"), Value(3.f))));
  for (int i = 0; i < 3; ++i)
  {
    const float f = 100.f * float(i + 1);
    sendTrack(link_, "time", i, {0.f, 0.5f, 1.f});
    sendTrack(link_, "amp", i, {0.1f, 0.2f, 0.3f});
    sendTrack(link_, "freq", i, {f - 100.f, f, f + 100.f});
    sendTrack(link_, "bandwidth", i, {0.f, 0.f, 0.f});
    sendTrack(link_, "phase", i, {0.f, 1.f, 2.f});
  }
  EXPECT_TRUE(link_.handleMessage(Message(Path("do/end_partials"))));

  ASSERT_NE(partials_, nullptr);
  ASSERT_EQ(partials_->partials.size(), 3u);
  EXPECT_FLOAT_EQ(partials_->partials[0].meanFrequency, 100.f);
  EXPECT_FLOAT_EQ(partials_->partials[1].meanFrequency, 200.f);
  EXPECT_FLOAT_EQ(partials_->partials[2].meanFrequency, 300.f);
  EXPECT_EQ(partials_->nPartials, 3u);
  EXPECT_EQ(partialsFound_, 1);
  EXPECT_EQ(recorder_.events,
            (std::vector<std::string>{"editor partials/set_prop/found 1",
                                      "editor editor/do/update_partials [undefined]"}));

  // No set found: the display is told, the last set stays.
  ZiruPartials* kept = partials_.get();
  EXPECT_TRUE(link_.handleMessage(Message(Path("set_prop/partials_found"), Value(0.f))));
  EXPECT_EQ(partialsFound_, 0);
  EXPECT_EQ(partials_.get(), kept);
  EXPECT_TRUE(recorder_.has("editor partials/set_prop/found 0"));

  EXPECT_TRUE(link_.handleMessage(Message(Path("do/reset_space_partials"))));
  EXPECT_TRUE(recorder_.has("processor do/reset_space_partials 1 4"));
  EXPECT_FALSE(link_.handleMessage(Message(Path("do/save_over"))));
}

TEST_F(PartialsFixture, MalformedTransfersCannotCrash)
{
  const float one = 1.f;
  // Data and the end without any set.
  EXPECT_FALSE(link_.receivePartialsTrack(Symbol("amp"), 0, &one, sizeof one));
  link_.handleMessage(Message(Path("do/end_partials")));
  EXPECT_EQ(partials_, nullptr);
  EXPECT_TRUE(recorder_.has("editor editor/do/update_partials [undefined]"));

  // Counts that are not a count.
  const std::vector<std::pair<Value, size_t>> counts = {
      {Value(std::nanf("")), 0},
      {Value(-5.f), 0},
      {Value(std::numeric_limits<float>::infinity()), 0},
      {Value(1e30f), ko::kMaxTransferPartials},
      {Value("three"), 0},
      {Value(2.9f), 2},
  };
  for (const auto& [count, size] : counts)
  {
    link_.handleMessage(Message(Path("do/resize_partials"), count));
    ASSERT_NE(partials_, nullptr);
    EXPECT_EQ(partials_->partials.size(), size) << count;
  }

  // Bad indices, unknown tracks and odd sizes.
  EXPECT_FALSE(link_.receivePartialsTrack(Symbol("amp"), -1, &one, sizeof one));
  EXPECT_FALSE(link_.receivePartialsTrack(Symbol("amp"), 2, &one, sizeof one));
  EXPECT_FALSE(link_.receivePartialsTrack(Symbol("amp"), int64_t(1) << 40, &one, sizeof one));
  EXPECT_FALSE(link_.receivePartialsTrack(Symbol("loudness"), 0, &one, sizeof one));
  EXPECT_FALSE(link_.receivePartialsTrack(Symbol("amp"), 0, nullptr, 8));
  const uint8_t seven[7] = {0, 0, 0x80, 0x3f, 1, 2, 3};
  EXPECT_TRUE(link_.receivePartialsTrack(Symbol("amp"), 0, seven, sizeof seven));
  EXPECT_EQ(partials_->partials[0].amp, std::vector<float>{1.f});
  EXPECT_TRUE(link_.receivePartialsTrack(Symbol("freq"), 1, nullptr, 0));

  // Partials with empty or uneven tracks still end the transfer.
  sendTrack(link_, "time", 0, {0.f, 1.f, 2.f});
  link_.handleMessage(Message(Path("do/end_partials")));
  EXPECT_EQ(partials_->partials.size(), 2u);
  EXPECT_TRUE(std::isnan(partials_->partials[1].meanFrequency));

  link_.handleMessage(Message(Path("do/clear_partials")));
  EXPECT_EQ(partials_, nullptr);
  EXPECT_FALSE(link_.receivePartialsTrack(Symbol("amp"), 0, &one, sizeof one));
}

// Controllers that receive the same tracks share one set; a track received
// into a shared set goes to a copy, and the other holders keep what they had.
TEST_F(PartialsFixture, SameTransfersShareOneSetAndWritesCopyIt)
{
  std::shared_ptr<ZiruPartials> otherPartials;
  int32_t otherFound{0};
  ko::FileCollections otherCollections;
  Recorder otherRecorder;
  ko::PartialsImport other(otherPartials, otherFound, otherCollections, otherRecorder);

  auto transfer = [](ko::PartialsImport& to, float firstAmp)
  {
    to.handleMessage(Message(Path("do/resize_partials"), Value(2.f)));
    for (int i = 0; i < 2; ++i)
    {
      sendTrack(to, "time", i, {0.f, 1.f});
      sendTrack(to, "amp", i, {i == 0 ? firstAmp : 0.5f, 0.5f});
      sendTrack(to, "freq", i, {100.f * float(i + 1), 100.f * float(i + 1)});
      sendTrack(to, "bandwidth", i, {0.f, 0.f});
      sendTrack(to, "phase", i, {0.f, 0.f});
    }
    to.handleMessage(Message(Path("do/end_partials")));
  };
  transfer(link_, 0.25f);
  transfer(other, 0.25f);
  ASSERT_NE(partials_, nullptr);
  EXPECT_EQ(partials_, otherPartials);
  EXPECT_EQ(partials_->nPartials, 2u);
  EXPECT_FLOAT_EQ(partials_->partials[1].meanFrequency, 200.f);

  // -0 is not 0: the tracks must match bit for bit.
  transfer(other, -0.f);
  const std::shared_ptr<ZiruPartials> negativeZero = otherPartials;
  transfer(other, 0.f);
  EXPECT_NE(otherPartials, negativeZero);
  EXPECT_NE(otherPartials, partials_);

  transfer(other, 0.25f);
  ASSERT_EQ(otherPartials, partials_);
  const ZiruPartials* shared = partials_.get();
  sendTrack(other, "amp", 1, {0.9f, 0.9f});
  EXPECT_NE(otherPartials.get(), shared);
  EXPECT_EQ(partials_.get(), shared);
  EXPECT_EQ(partials_->partials[1].amp, (std::vector<float>{0.5f, 0.5f}));
  EXPECT_EQ(otherPartials->partials[1].amp, (std::vector<float>{0.9f, 0.9f}));
  EXPECT_EQ(otherPartials->partials[0].amp, partials_->partials[0].amp);
  other.handleMessage(Message(Path("do/end_partials")));
  EXPECT_FLOAT_EQ(otherPartials->ampRange.second, 0.9f);
  EXPECT_FLOAT_EQ(partials_->ampRange.second, 0.5f);
}

}  // namespace
