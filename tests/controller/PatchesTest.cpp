/*
 * Tests ko::Patches by driving it the way the controller does. Each fixture builds the
 * controller's parameter tree, an empty saved-patch tree, a file collection rooted at the private
 * home's patches folder, and a Recorder link, and hands them all to one Patches object. A test
 * typically changes the processor-state values, calls a Patches operation (save, revert, load,
 * select, paste, save as, save version, copy), then checks four things: snapshots of the real
 * values, the unsaved_changes mark, the files on disk, and the event lines the Recorder kept.
 * Failure cases capture stdout, either to match the console message or just to keep it quiet.
 * Clipboard tests run only when a private X server can be started.
 */
#include "controller/Patches.h"

#include "core/Clipboard.h"
#include "core/Files.h"
#include "core/TextUtils.h"
#include "core/ValueTreeBinary.h"

#include "PatchTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>

using namespace patchtest;
using ko::Path;
using ko::TextFragment;

namespace
{

std::string str(const TextFragment& t)
{
  // Copies exactly byteLength bytes, so the result does not depend on the fragment's text being
  // terminated.
  return std::string(t.getText(), t.byteLength());
}

std::vector<uint8_t> compressed(const std::vector<uint8_t>& in, int level = Z_DEFAULT_COMPRESSION)
{
  // compressBound gives zlib's worst-case output size for this input. compress2 then overwrites
  // size with the bytes it actually wrote, and resize trims the buffer to that.
  uLongf size = compressBound(uLong(in.size()));
  std::vector<uint8_t> out(size);
  // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
  // returning void. On failure the test goes on with whatever bytes were produced.
  EXPECT_EQ(compress2(out.data(), &size, in.data(), uLong(in.size()), level), Z_OK);
  out.resize(size);
  return out;
}

std::vector<uint8_t> patchOf(const Tree<Value>& tree)
{
  // Value tree to binary, then zlib. This is the shape every test feeds to setPatchFromBinary,
  // both for good patches and for crafted bad ones.
  return compressed(valueTreeToBinary(tree));
}

class PatchFixture : public ::testing::Test
{
 protected:
  // patches_ is the last member declared, so home_, params_, savedPatch_, collections_ and
  // recorder_ are all constructed before it receives references to them.
  PatchFixture()
      : patches_(params_.tree, params_.processorStateNames, savedPatch_, collections_, recorder_)
  {
    // The collection is registered under "patches", the name the recorder later sees in
    // update_collection. It is rooted at the private home's patches folder and filtered by the
    // kopreset extension.
    collections_[Path("patches")] =
        std::make_unique<FileTree>(filesystemPathToPath(home_.patches()), Symbol("kopreset"));
  }

  // Real (not normalized) value of a parameter, taken straight from the controller tree.
  Value real(const char* name) const { return params_.tree.getRealValue(Path(name)); }
  // The unsaved mark as a float. The tests expect 0 after a successful save, load, revert or
  // paste, and expect a failure to leave whatever value was there.
  float unsaved() const { return params_.tree.getRealFloatValue(Path("unsaved_changes")); }

  // The real value of every processor-state parameter.
  std::vector<Value> snapshot() const
  {
    // Values are kept in processorStateNames order, so index i of any two snapshots refers to the
    // same parameter.
    std::vector<Value> out;
    for (const Path& name : params_.processorStateNames)
      out.push_back(params_.tree.getRealValue(name));
    return out;
  }

  // Moves every processor-state parameter away from its value: floats to the
  // normalized value x, texts and the patcher blob to something else.
  void changeEverything(float x, const char* tag)
  {
    // Only processor-state parameters are moved. Controller settings such as view_size and
    // current_patch keep their values.
    for (const Path& name : params_.processorStateNames)
    {
      switch (params_.tree.getRealValueType(name))
      {
        case Value::kFloat:
          // A normalized value is used so one x is valid for every float parameter, whatever its
          // range.
          params_.tree.setNormalizedValue(name, Value(x));
          break;
        case Value::kText:
          // Every text parameter gets the same value, for example "edited.txt" for the tag
          // "edited".
          params_.tree.setRealValue(name, Value((std::string(tag) + ".txt").c_str()));
          break;
        case Value::kBlob:
        {
          // 128 bytes, all equal to the tag's first character: "saved" gives 128 's' bytes. This
          // differs from the blob a fresh tree holds at its defaults.
          std::vector<uint8_t> blob(128, uint8_t(tag[0]));
          params_.tree.setRealValue(name, Value(blob));
          break;
        }
        default:
          // Values of any other type are left as they are.
          break;
      }
    }
    // Raising the mark lets later checks tell a cleared mark (success) from a kept one (failure).
    params_.tree.setValueUnprojected(Path("unsaved_changes"), Value(1.f));
  }

  // Whether what went out since the recorder was cleared is at most a
  // message for the editor's message box: no value, no collection, nothing
  // for the processor.
  bool onlyMessagesSent() const
  {
    // all_of is true on an empty event list, so sending nothing passes. Any "view", "pause",
    // "all_params" or "processor" line fails the check, and so does an editor line that refreshes
    // a collection.
    return std::all_of(recorder_.events.begin(), recorder_.events.end(),
                       [](const std::string& e) {
                         return e.rfind("editor editor/", 0) == 0 &&
                                e.find("update_collection") == std::string::npos;
                       });
  }

  void expectUnchanged(const std::vector<Value>& before, const std::string& what)
  {
    // The loop is bounded by before.size(), so before must come from snapshot() on this same
    // fixture. The failure message names the parameter that differs.
    const std::vector<Value> after = snapshot();
    for (size_t i = 0; i < before.size(); ++i)
    {
      EXPECT_EQ(after[i], before[i]) << what << ": " << params_.processorStateNames[i];
    }
  }

  // Declared first, so the dialog-tool environment is in place before anything else in the fixture
  // is built, and it is torn down last.
  PrivateHome home_;
  ControllerParams params_;
  // Starts empty. A revert before any save restores from this empty tree.
  ko::ParameterTree savedPatch_;
  ko::FileCollections collections_;
  Recorder recorder_;
  ko::Patches patches_;
};

// ---- save, change, revert, load ---------------------------------------------

TEST_F(PatchFixture, SaveThenChangeThenRevertOrLoadRestoresEveryValue)
{
  // The patches folder is made first, so this step depends only on saveOver writing into an
  // existing folder.
  fs::create_directories(home_.patches());
  changeEverything(0.37f, "saved");
  const std::vector<Value> saved = snapshot();

  // With no prior change to current_patch, saveOver writes to the default name the controller tree
  // was given.
  ASSERT_TRUE(patches_.saveOver());
  EXPECT_TRUE(fs::is_regular_file(home_.patches() / "default.kopreset"));
  EXPECT_EQ(unsaved(), 0.f);
  // A successful save sends exactly three lines, in this order: the cleared unsaved mark to the
  // view, a refresh of the patches collection, then current_patch.
  EXPECT_EQ(recorder_.events,
            (std::vector<std::string>{"view unsaved_changes",
                                      "editor editor/do/update_collection patches",
                                      "view current_patch"}));

  changeEverything(0.81f, "edited");
  recorder_.events.clear();
  patches_.revertToSaved();
  expectUnchanged(saved, "revert");
  EXPECT_EQ(unsaved(), 0.f);
  // A revert sends no per-parameter processor message. It pauses the processor and tells the view
  // about every processor-state parameter in one line whose count equals the number of names.
  EXPECT_EQ(recorder_.events,
            (std::vector<std::string>{"view unsaved_changes", "pause",
                                      "all_params " +
                                          std::to_string(params_.processorStateNames.size())}));

  changeEverything(0.12f, "again");
  recorder_.events.clear();
  // The name is taken relative to the patches folder, the same path saveOver just wrote.
  ASSERT_TRUE(patches_.loadPatchFromFile(TextFragment("default.kopreset")));
  expectUnchanged(saved, "load");
  EXPECT_EQ(unsaved(), 0.f);
  EXPECT_TRUE(recorder_.has("pause"));
}

TEST_F(PatchFixture, RevertBeforeAnySaveChangesNothingButStillResetsTheProcessor)
{
  changeEverything(0.6f, "edited");
  const std::vector<Value> before = snapshot();
  // savedPatch_ is still empty here. The values stay as edited, yet the mark is cleared and the
  // processor is paused.
  patches_.revertToSaved();
  expectUnchanged(before, "empty snapshot");
  EXPECT_EQ(unsaved(), 0.f);
  EXPECT_TRUE(recorder_.has("pause"));
}

TEST_F(PatchFixture, RecordsFollowDescriptionOrder)
{
  std::vector<uint8_t> form;
  // The form is the patch after inflation. Its bytes 8 to 15 hold, little-endian, the total length
  // of the form itself.
  ASSERT_TRUE(ko::inflatePatchBytes(patches_.getPatchAsBinary(), form));
  ASSERT_GE(form.size(), 16u);
  EXPECT_EQ(ko::readU64LE(form.data() + 8), form.size());
  std::vector<std::string> names;
  size_t pos = 16;
  // The loop stops when fewer than 4 bytes remain, and the check after it requires that pos land
  // exactly on the end, with no leftover bytes.
  while (pos + 4 <= form.size())
  {
    // The record head is little-endian. Its low byte must be 'P' and its upper 24 bits give the
    // name length: a head of 0x00000A50 means 'P' followed by a 10-byte name.
    const uint32_t head = ko::readU32LE(form.data() + pos);
    ASSERT_EQ(char(head & 0xFF), 'P');
    names.emplace_back(reinterpret_cast<const char*>(form.data() + pos + 4), head >> 8);
    pos += 4 + (head >> 8);
    // valueRecordSize reports how many bytes the value record after the name takes. The cursor
    // moves past it to the next head.
    pos += valueRecordSize(form.data() + pos, form.size() - pos);
  }
  EXPECT_EQ(pos, form.size());
  ASSERT_EQ(names.size(), params_.processorStateNames.size());
  // The names must match the description order exactly, not merely be the same set.
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(names[i], Recorder::text(params_.processorStateNames[i]));
}

// ---- versions ------------------------------------------------------------------

TEST(PatchVersions, NextNameRaisesTheTrailingNumber)
{
  // The trailing digits are read as a number and written back plus one, without padding: "bass09"
  // gives 10 and "v000" gives 1. A 20-digit run still grows correctly, so the increment does not
  // rely on a 64-bit integer. Digits that are not at the end, as in "2nd lead", are ignored, and
  // "1" is appended. A folder prefix is kept.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"bass", "bass1"},
      {"bass1", "bass2"},
      {"bass09", "bass10"},
      {"2nd lead", "2nd lead1"},
      {"123", "124"},
      {"sub/pad3", "sub/pad4"},
      {"x0", "x1"},
      {"v000", "v1"},
      {"n99999999999999999999", "n100000000000000000000"},
  };
  for (const auto& [from, to] : cases)
  {
    EXPECT_EQ(ko::pathToText(ko::incrementPathVersion(Path(from)), '/'), TextFragment(to)) << from;
  }
}

TEST_F(PatchFixture, SaveVersionTakesTheFirstFreeNameAndMakesItCurrent)
{
  fs::create_directories(home_.patches() / "sub");
  writeFile(home_.patches() / "bass1.kopreset", "one");
  writeFile(home_.patches() / "bass2.kopreset", "two");
  // bass1 and bass2 exist, so the first free version of "bass" is bass3. The existing files must
  // come through byte for byte.
  params_.tree.setValueUnprojected(Path("current_patch"), Value("bass.kopreset"));
  params_.tree.setValueUnprojected(Path("unsaved_changes"), Value(1.f));

  ASSERT_TRUE(patches_.saveVersion());
  EXPECT_TRUE(fs::is_regular_file(home_.patches() / "bass3.kopreset"));
  EXPECT_EQ(readFile(home_.patches() / "bass1.kopreset"), "one");
  EXPECT_EQ(readFile(home_.patches() / "bass2.kopreset"), "two");
  EXPECT_EQ(real("current_patch"), Value("bass3.kopreset"));
  EXPECT_EQ(unsaved(), 0.f);

  // The version is made in the current patch's own folder, not at the top of the patches folder.
  params_.tree.setValueUnprojected(Path("current_patch"), Value("sub/pad3.kopreset"));
  ASSERT_TRUE(patches_.saveVersion());
  EXPECT_TRUE(fs::is_regular_file(home_.patches() / "sub" / "pad4.kopreset"));
  EXPECT_EQ(real("current_patch"), Value("sub/pad4.kopreset"));
}

// ---- reading limits ------------------------------------------------------------

TEST(PatchInflate, LimitFollowsTheBufferRule)
{
  // The rule these cases trace: the limit starts at twice the input size and doubles while it is
  // below 1 MiB. Inputs of 0x100000 bytes or more get 0, which means refused.
  const std::vector<std::pair<size_t, size_t>> cases = {
      {0, 0},               // nothing to inflate
      {1, 1 << 20},         // 2 doubled up to 1 MiB
      {100, 1638400},       // 200, 400, ... 1,638,400
      {600000, 1200000},    // already above 1 MiB: no doubling
      {0xFFFFF, 0x1FFFFE},  // the largest readable patch
      {0x100000, 0},        // one byte too long
  };
  for (const auto& [n, limit] : cases)
    EXPECT_EQ(ko::patchInflateLimit(n), limit) << n;
}

TEST_F(PatchFixture, LargestPatchIsReadAndOneByteMoreIsRefused)
{
  // A stored (uncompressed) stream grows byte for byte with its padding text.
  auto streamOfSize = [&](size_t target)
  {
    // Level 0 stores the data uncompressed, so the stream size follows the padding length almost
    // byte for byte. Block framing can make the first guess miss, which is why the size is
    // corrected and tried again, up to 20 times.
    size_t padding = target;
    std::vector<uint8_t> out;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
      Tree<Value> tree;
      tree.add(Path("osc/ratio"), Value(2.f));
      tree.add(Path("zz/padding"), Value(std::string(padding, 'p').c_str()));
      out = compressed(valueTreeToBinary(tree), 0);
      if (out.size() == target)
        break;
      // When the stream overshoots, the unsigned difference wraps around. The sum still comes out
      // as padding minus the excess.
      padding += target - out.size();
    }
    EXPECT_EQ(out.size(), target);
    return out;
  };
  const float before = params_.tree.getRealFloatValue(Path("osc/ratio"));
  // The value must start away from 2, so that a later 2 can only have come from the patch.
  ASSERT_NE(before, 2.f);

  testing::internal::CaptureStdout();
  // A stream of exactly 0x100000 bytes gets limit 0. It is refused with the console message, and
  // osc/ratio keeps its earlier value.
  const bool tooLong = patches_.setPatchFromBinary(streamOfSize(0x100000));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("setPatchFromBinary: decompress failed!"),
            std::string::npos);
  EXPECT_FALSE(tooLong);
  EXPECT_EQ(params_.tree.getRealFloatValue(Path("osc/ratio")), before);

  // One byte shorter is read, and the value 2 arrives from the patch.
  EXPECT_TRUE(patches_.setPatchFromBinary(streamOfSize(0xFFFFF)));
  EXPECT_EQ(params_.tree.getRealFloatValue(Path("osc/ratio")), 2.f);

  // A small stream that inflates past its limit.
  Tree<Value> bomb;
  bomb.add(Path("osc/ratio"), Value(3.f));
  // Three million zero bytes compress to a small stream whose inflate limit is far below the
  // inflated size. Reading it must fail, and osc/ratio must stay at 2 rather than become 3.
  bomb.add(Path("zz/padding"), Value(std::vector<uint8_t>(3000000, 0)));
  const std::vector<uint8_t> small = patchOf(bomb);
  ASSERT_LT(ko::patchInflateLimit(small.size()), 3000000u);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(patches_.setPatchFromBinary(small));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(params_.tree.getRealFloatValue(Path("osc/ratio")), 2.f);
}

// ---- what a patch may change ---------------------------------------------------

TEST_F(PatchFixture, PatchSetsProcessorStateOnlyWithTypeCheckedValues)
{
  // offset is moved away from its default so the last check can show that a parameter the patch
  // does not mention goes back to its default.
  params_.tree.setNormalizedValue(Path("osc/offset"), Value(0.9f));
  params_.tree.setValueUnprojected(Path("view_size"), Value{800.f, 400.f});
  const Value viewSize = real("view_size");
  const Value numbers = real("gui/numbers");
  const Value defaultRatio = params_.tree.normalizedToRealValue(
      params_.tree.getDefaultNormalizedValue(Path("osc/ratio")), Path("osc/ratio"));

  Tree<Value> tree;
  tree.add(Path("env/attack"), Value(0.25f));           // a good value
  tree.add(Path("osc/ratio"), Value("fast"));           // text for a number
  tree.add(Path("partials_file"), Value(3.f));          // number for a text
  tree.add(Path("pulses/rate"), Value(std::nanf("")));  // not a number
  tree.add(Path("view_size"), Value{10.f, 10.f});       // controller settings
  tree.add(Path("current_patch"), Value("evil.kopreset"));
  tree.add(Path("gui/numbers"), Value(0.f));
  tree.add(Path("zz/unknown"), Value(5.f));  // no such parameter
  // The patch as a whole is accepted. Each entry is then judged on its own: only processor-state
  // parameters with a value of the right type and a finite number are taken. Type mismatches fall
  // back to defaults, and controller settings and unknown names are ignored.
  ASSERT_TRUE(patches_.setPatchFromBinary(patchOf(tree)));

  EXPECT_EQ(real("env/attack"), Value(0.25f));
  // A text where a number belongs gives the parameter's default, not the value it had before.
  EXPECT_EQ(real("osc/ratio"), defaultRatio);
  EXPECT_EQ(real("partials_file"), Value("synthetic/tones/saw.ziru"));
  EXPECT_TRUE(std::isfinite(params_.tree.getRealFloatValue(Path("pulses/rate"))));
  EXPECT_EQ(real("view_size"), viewSize);
  EXPECT_EQ(real("current_patch"), Value("default.kopreset"));
  EXPECT_EQ(real("gui/numbers"), numbers);
  // An unknown name in a patch creates no parameter in the tree.
  EXPECT_EQ(real("zz/unknown").getType(), Value::kUndefined);
  // Not mentioned: back to its default.
  EXPECT_EQ(real("osc/offset"),
            params_.tree.normalizedToRealValue(
                params_.tree.getDefaultNormalizedValue(Path("osc/offset")), Path("osc/offset")));
}

TEST_F(PatchFixture, EmptyPatchGivesDefaultsButForeignTreesAreRefused)
{
  changeEverything(0.3f, "edited");
  const std::vector<Value> edited = snapshot();

  // Another kind of value tree (a partials file, say) is not a patch.
  Tree<Value> foreign;
  // A tree whose type entry names another kind of file must be refused outright, not read as a
  // patch made of unknown names.
  foreign.add(Path("type"), Value("ZiruPartials"));
  foreign.add(Path("p0/time"), Value(std::vector<uint8_t>(8, 0)));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(patches_.setPatchFromBinary(patchOf(foreign)));
  testing::internal::GetCapturedStdout();
  expectUnchanged(edited, "foreign tree");

  // An empty tree is a valid patch. Every processor-state value ends up equal to that of a freshly
  // built tree, that is, at its defaults.
  EXPECT_TRUE(patches_.setPatchFromBinary(patchOf(Tree<Value>())));
  ControllerParams fresh;
  for (const Path& name : params_.processorStateNames)
  {
    EXPECT_EQ(params_.tree.getRealValue(name), fresh.tree.getRealValue(name)) << name;
  }
}

// ---- damaged files and text ------------------------------------------------------

TEST_F(PatchFixture, DamagedOrUnsafePatchFilesChangeNothing)
{
  fs::create_directories(home_.patches());
  // Taken before the edits, so the "good" bytes are a patch of the default values.
  const std::vector<uint8_t> good = patches_.getPatchAsBinary();
  const std::string goodText(good.begin(), good.end());
  changeEverything(0.7f, "edited");
  const std::vector<Value> before = snapshot();

  // A valid zlib stream whose content is not a form.
  std::vector<uint8_t> notForm = compressed(std::vector<uint8_t>(64, 0x5a));
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty", ""},
      {"not_zlib", "this is not a patch"},
      {"truncated", goodText.substr(0, goodText.size() / 2)},
      {"trailing", goodText + "xx"},
      {"not_a_form", std::string(notForm.begin(), notForm.end())},
      {"too_long", std::string(0x100000, '\0')},
  };
  for (const auto& [name, bytes] : files)
    writeFile(home_.patches() / (name + ".kopreset"), bytes);

  std::vector<std::string> names;
  for (const auto& f : files)
    names.push_back(f.first + ".kopreset");
  // Names that do not exist, that climb out of the folder, that are empty, or that start with
  // "./".
  for (const char* n :
       {"missing.kopreset", "../default.kopreset", "a/../../x.kopreset", "", "./x.kopreset"})
    names.push_back(n);

  for (const std::string& name : names)
  {
    recorder_.events.clear();
    testing::internal::CaptureStdout();
    // Whatever the failure, selection changes no value and neither clears the mark nor moves
    // current_patch. Its one event resends current_patch to the view.
    patches_.selectPatch(Value(name.c_str()));
    testing::internal::GetCapturedStdout();
    expectUnchanged(before, name);
    EXPECT_EQ(real("current_patch"), Value("default.kopreset")) << name;
    EXPECT_EQ(unsaved(), 1.f) << name;
    EXPECT_EQ(recorder_.events, std::vector<std::string>{"view current_patch"}) << name;
  }

  // A good file is read, and only then becomes the current patch.
  writeFile(home_.patches() / "good.kopreset", goodText);
  // A good file passes, and only then does current_patch take its name and the mark clear.
  patches_.selectPatch(Value("good.kopreset"));
  EXPECT_EQ(real("current_patch"), Value("good.kopreset"));
  EXPECT_EQ(unsaved(), 0.f);
}

TEST_F(PatchFixture, PastedPatchRestoresValuesAndGarbageChangesNothing)
{
  const std::vector<uint8_t> bytes = patches_.getPatchAsBinary();
  const std::vector<Value> original = snapshot();
  const std::string b64 = str(ko::textUtils::base64Encode(bytes));
  const std::string header = str(patches_.getPatchHeaderText(bytes.size()));
  // The copied header is "Ziru:<current patch>:<byte count> bytes" followed by a line end.
  EXPECT_EQ(header, "Ziru:default.kopreset:" + std::to_string(bytes.size()) + " bytes\n");

  changeEverything(0.55f, "edited");
  const std::vector<Value> edited = snapshot();

  std::vector<uint8_t> notForm = compressed(std::vector<uint8_t>(64, 0x5a));
  // Half of the stream, with a header whose count matches that half. So a matching count alone is
  // not enough; the bytes must also inflate to a patch.
  const std::string half = str(ko::textUtils::base64Encode(
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)));
  std::vector<uint8_t> trailing = bytes;
  trailing.push_back(0);
  const std::vector<std::pair<const char*, std::string>> garbage = {
      {"empty", ""},
      {"newlines only", "\n\n\n"},
      {"invalid UTF-8", "\xff\xfe\n\xc3"},
      {"wrong product", "Zuru:default.kopreset:" + std::to_string(bytes.size()) + " bytes\n" + b64},
      {"no count", "Ziru:default.kopreset: bytes\n" + b64},
      {"wrong count",
       "Ziru:default.kopreset:" + std::to_string(bytes.size() + 1) + " bytes\n" + b64},
      {"bad character", header + b64.substr(0, 8) + "!" + b64.substr(9)},
      {"bad padding", header + b64 + "===="},
      {"plain words", "hello world"},
      {"half a stream", "Ziru:x:" + std::to_string(bytes.size() / 2) + " bytes\n" + half},
      {"trailing byte", str(ko::textUtils::base64Encode(trailing))},
      {"not a form", str(ko::textUtils::base64Encode(notForm))},
      {"text before header", "see this:\n" + header + b64},
  };
  for (const auto& [what, text] : garbage)
  {
    recorder_.events.clear();
    testing::internal::CaptureStdout();
    // Each rejected paste sends nothing at all, not even a view update.
    EXPECT_FALSE(patches_.pasteText(text)) << what;
    testing::internal::GetCapturedStdout();
    expectUnchanged(edited, what);
    EXPECT_EQ(real("current_patch"), Value("default.kopreset")) << what;
    EXPECT_EQ(unsaved(), 1.f) << what;
    EXPECT_TRUE(recorder_.events.empty()) << what;
  }

  // The copied text, also with trailing line ends, and the bare Base64 line.
  for (const std::string& text :
       {header + b64, header + b64 + "\n\n\n", b64, header + b64 + "\r\n"})
  {
    changeEverything(0.55f, "edited");
    recorder_.events.clear();
    ASSERT_TRUE(patches_.pasteText(text));
    expectUnchanged(original, "paste");
    EXPECT_EQ(unsaved(), 0.f);
    EXPECT_TRUE(recorder_.has("pause"));
  }
}

// ---- saving reports the real result ------------------------------------------------

TEST_F(PatchFixture, SavingNeverWritesOutsideThePatchesFolderOrReportsAFailedWrite)
{
  fs::create_directories(home_.patches());
  params_.tree.setValueUnprojected(Path("unsaved_changes"), Value(1.f));
  // A non-text name, empty names, "/", names that climb out of the folder, a "./" name, and a name
  // sixteen folders deep.
  const std::vector<Value> names = {Value(3.f),
                                    Value(""),
                                    Value("/"),
                                    Value("../evil.kopreset"),
                                    Value("a/../../evil.kopreset"),
                                    Value("./x.kopreset"),
                                    Value("a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p.kopreset")};
  for (const Value& name : names)
  {
    params_.tree.setValueUnprojected(Path("current_patch"), name);
    recorder_.events.clear();
    testing::internal::CaptureStdout();
    // Both verbs must refuse each name and must leave the mark at 1.
    EXPECT_FALSE(patches_.saveOver()) << name;
    EXPECT_FALSE(patches_.saveVersion()) << name;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(unsaved(), 1.f) << name;
    EXPECT_TRUE(onlyMessagesSent()) << name;
  }
  // filesBelow lists regular files only, so this shows that no file at all was written under the
  // home, folder or not.
  EXPECT_EQ(filesBelow(home_.root()), std::vector<std::string>{"fake-dialog"});

  // A write that fails (a folder stands where the file goes).
  params_.tree.setValueUnprojected(Path("current_patch"), Value("default.kopreset"));
  // A folder where the file goes makes the write fail. It must be reported as a failure, with the
  // mark kept.
  fs::create_directories(home_.patches() / "default.kopreset");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(patches_.saveOver());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(unsaved(), 1.f);
  EXPECT_TRUE(onlyMessagesSent());

  // A patch that cannot be written (a value too long for its record) leaves
  // the old file whole, and copies nothing.
  fs::remove(home_.patches() / "default.kopreset");
  writeFile(home_.patches() / "default.kopreset", "old patch");
  const Value partialsFile = real("partials_file");
  // A 16 MiB text does not fit its record, so the patch cannot be encoded. Neither a save nor a
  // copy may go ahead.
  params_.tree.setRealValue(Path("partials_file"), Value(std::string(0x1000000, 'x').c_str()));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(patches_.saveOver());
  EXPECT_FALSE(patches_.copyToClipboard());
  testing::internal::GetCapturedStdout();
  // The old file is intact, so the existing file is not touched before the patch has been encoded.
  EXPECT_EQ(readFile(home_.patches() / "default.kopreset"), "old patch");
  EXPECT_EQ(unsaved(), 1.f);
  EXPECT_TRUE(onlyMessagesSent());
  // The original text is put back so the remaining steps encode normally.
  params_.tree.setRealValue(Path("partials_file"), partialsFile);

  // A folder that cannot be written keeps its old file whole.
  if (::getuid() != 0)
  {
    fs::permissions(home_.patches(), fs::perms::owner_read | fs::perms::owner_exec);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(patches_.saveOver());
    testing::internal::GetCapturedStdout();
    // Write permission is restored before the checks, so the temporary home can still be cleaned
    // up.
    fs::permissions(home_.patches(), fs::perms::owner_all);
    EXPECT_EQ(readFile(home_.patches() / "default.kopreset"), "old patch");
    EXPECT_EQ(unsaved(), 1.f);
  }
}

TEST_F(PatchFixture, SaveAsKeepsToTheExtensionRuleAndOverwritesOnlyWhatWasConfirmed)
{
  const fs::path folder = home_.patches();
  ASSERT_FALSE(fs::exists(folder));

  // Cancelled: nothing, though the folder is made first.
  EXPECT_FALSE(patches_.saveAs());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(filesBelow(folder).empty());

  // A chosen name with another extension is saved as a patch.
  params_.tree.setValueUnprojected(Path("unsaved_changes"), Value(1.f));
  home_.answerDialog((folder / "lead.txt").string());
  testing::internal::CaptureStdout();
  ASSERT_TRUE(patches_.saveAs());
  // The chosen extension is replaced by kopreset, and the console says so.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("overriding extension! "),
            std::string::npos);
  EXPECT_EQ(filesBelow(folder), std::vector<std::string>{"lead.kopreset"});
  EXPECT_EQ(real("current_patch"), Value("lead.kopreset"));
  EXPECT_EQ(unsaved(), 0.f);
  const std::string first = readFile(folder / "lead.kopreset");

  // The same answer again would replace lead.kopreset, which the user never
  // confirmed: nothing is written.
  params_.tree.setNormalizedValue(Path("env/attack"), Value(0.9f));
  params_.tree.setValueUnprojected(Path("current_patch"), Value("other.kopreset"));
  params_.tree.setValueUnprojected(Path("unsaved_changes"), Value(1.f));
  testing::internal::CaptureStdout();
  // The answer "lead.txt" maps to lead.kopreset, which now exists. The dialog only confirmed
  // lead.txt, so nothing is written, and the current patch and the mark stay as they were.
  EXPECT_FALSE(patches_.saveAs());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(readFile(folder / "lead.kopreset"), first);
  EXPECT_EQ(real("current_patch"), Value("other.kopreset"));
  EXPECT_EQ(unsaved(), 1.f);

  // Chosen as it is (the dialog asked about it): replaced.
  home_.answerDialog((folder / "lead.kopreset").string());
  // An answer naming lead.kopreset itself counts as confirmed, so the file is replaced.
  ASSERT_TRUE(patches_.saveAs());
  EXPECT_NE(readFile(folder / "lead.kopreset"), first);

  // Into a sub-folder: the name keeps its folder.
  fs::create_directories(folder / "sub");
  home_.answerDialog((folder / "sub" / "pad.kopreset").string());
  ASSERT_TRUE(patches_.saveAs());
  // current_patch stays relative to the patches folder and keeps its sub-folder.
  EXPECT_EQ(real("current_patch"), Value("sub/pad.kopreset"));
  EXPECT_TRUE(recorder_.has("editor editor/do/update_collection patches"));
}

TEST_F(PatchFixture, SaveAsOutsideThePatchesFolderIsRefusedAndSaveVersionWorksAfterAnyChoice)
{
  const fs::path folder = home_.patches();
  fs::create_directories(folder / "sub");
  fs::create_directories(home_.root() / "elsewhere");
  const fs::path fifo = home_.root() / "elsewhere" / "pipe";
  // A named pipe outside the patches folder. The test must not write into it or replace it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // Each answer lies outside the patches folder, or is the folder itself;
  // the refusal names it as it was chosen.
  const std::string kept = "save as: patches are kept in the patches folder, " + folder.string();
  struct Case
  {
    fs::path answer;
    fs::path named;  // what the dialog made of it: an added extension, not a folder
    const char* where;
  };
  // For the pipe and /dev/null, the refusal names the path with the kopreset extension added. Each
  // of the other answers is named as chosen.
  const Case cases[] = {
      {home_.root() / "elsewhere" / "lead.kopreset", {}, " is outside it."},
      {fifo, fifo.string() + ".kopreset", " is outside it."},
      {"/dev/null", "/dev/null.kopreset", " is outside it."},
      {folder / ".." / "lead.kopreset", {}, " is outside it."},
      {folder, {}, " is that folder, not a patch in it."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.answer.string());
    params_.tree.setValueUnprojected(Path("current_patch"), Value("default.kopreset"));
    recorder_.events.clear();
    home_.answerDialog(c.answer.string());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(patches_.saveAs());
    const std::string log = testing::internal::GetCapturedStdout();
    const std::string refusal =
        kept + "; " + (c.named.empty() ? c.answer : c.named).string() + c.where;
    // The console line and the message-box text are the same refusal, and the box gets exactly one
    // message.
    EXPECT_EQ(log, refusal + "\n");
    EXPECT_EQ(real("current_patch"), Value("default.kopreset"));
    // The refusal is shown on the panel, in the message box.
    EXPECT_EQ(recorder_.events,
              (std::vector<std::string>{"editor editor/do/show_message " + refusal}));

    // "save #" still writes into the patches folder.
    ASSERT_TRUE(patches_.saveVersion());
    EXPECT_EQ(real("current_patch"), Value("default1.kopreset"));
    ASSERT_TRUE(fs::is_regular_file(folder / "default1.kopreset"));
    fs::remove(folder / "default1.kopreset");
  }
  EXPECT_TRUE(filesBelow(home_.root() / "elsewhere").empty());
  EXPECT_FALSE(fs::exists(home_.root() / "elsewhere" / "pipe.kopreset"));
  // The pipe is still a pipe, so it was neither written to nor replaced.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_FALSE(fs::exists(home_.root() / "lead.kopreset"));

  // After a save-as into a sub-folder, "save #" numbers the patch there.
  home_.answerDialog((folder / "sub" / "pad.kopreset").string());
  ASSERT_TRUE(patches_.saveAs());
  // The version is made next to the patch that save as just chose.
  ASSERT_TRUE(patches_.saveVersion());
  EXPECT_EQ(real("current_patch"), Value("sub/pad1.kopreset"));
  EXPECT_TRUE(fs::is_regular_file(folder / "sub" / "pad1.kopreset"));
}

// A name the dialog accepted that cannot be written: a folder of that name,
// a name longer than a file name may be, a file that only the added
// extension reaches. Each failure names the file, from the root, on the
// console and in the message box; nothing is written and nothing changes.
TEST_F(PatchFixture, SaveAsThatCannotSaveSaysWhyInTheMessageBox)
{
  const fs::path folder = home_.patches();
  fs::create_directories(folder / "dir.kopreset");
  writeFile(folder / "taken.kopreset", "old patch");
  // 300 characters, more than a file name may hold on common file systems.
  const std::string longName(300, 'n');
  struct Case
  {
    fs::path answer;
    std::string failure;
  };
  const Case cases[] = {
      {folder / "dir.kopreset", "save as: couldn't write " + (folder / "dir.kopreset").string() +
                                    ": a folder has that name."},
      {folder / (longName + ".kopreset"), "save as: couldn't write " +
                                              (folder / (longName + ".kopreset")).string() +
                                              ": the name is longer than a file name may be."},
      {folder / "taken.txt", "save as: " + (folder / "taken.kopreset").string() +
                                 " exists; it was not confirmed, so it is left alone."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.answer.string().substr(0, 120));
    params_.tree.setValueUnprojected(Path("current_patch"), Value("default.kopreset"));
    params_.tree.setValueUnprojected(Path("unsaved_changes"), Value(1.f));
    recorder_.events.clear();
    home_.answerDialog(c.answer.string());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(patches_.saveAs());
    const std::string log = testing::internal::GetCapturedStdout();
    // find rather than equality, so other console lines around the failure are allowed. The
    // message box must still get exactly the failure text.
    EXPECT_NE(log.find(c.failure + "\n"), std::string::npos) << log;
    EXPECT_EQ(recorder_.events,
              (std::vector<std::string>{"editor editor/do/show_message " + c.failure}));
    EXPECT_EQ(real("current_patch"), Value("default.kopreset"));
    EXPECT_EQ(unsaved(), 1.f);
  }
  EXPECT_TRUE(fs::is_directory(folder / "dir.kopreset"));
  EXPECT_TRUE(fs::is_empty(folder / "dir.kopreset"));
  // Neither the long name nor anything inside dir.kopreset was created, and taken.kopreset is
  // untouched.
  EXPECT_EQ(filesBelow(folder), std::vector<std::string>{"taken.kopreset"});
  EXPECT_EQ(readFile(folder / "taken.kopreset"), "old patch");

  // A patches folder that cannot be made: a file stands in its place.
  fs::remove_all(folder);
  // A regular file where the patches folder should be, so save as cannot make that folder.
  writeFile(folder, "not a folder");
  recorder_.events.clear();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(patches_.saveAs());
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(recorder_.has("editor editor/do/show_message save as: couldn't make the "
                            "patches folder " +
                            folder.string() + "."));
  EXPECT_EQ(readFile(folder), "not a folder");
}

// Save over and save version that cannot save: a current patch with no
// usable name, a folder where the file goes, a name longer than a file name
// may be, a patches folder that is a file. Each says why, naming the file
// from the root, on the console and in the message box; nothing is written,
// and the unsaved mark and the current patch stay as they were.
TEST_F(PatchFixture, SaveOverAndSaveVersionThatCannotSaveSayWhyInTheMessageBox)
{
  const fs::path folder = home_.patches();
  const std::string longName(300, 'n');
  struct Case
  {
    // A pointer to the Patches member to call, so one table covers both verbs.
    bool (ko::Patches::*verb)();
    std::string current;
    bool folderIsAFile;
    std::string failure;
  };
  const Case cases[] = {
      {&ko::Patches::saveOver, "../evil.kopreset", false,
       "save over: the current patch has no usable name!"},
      {&ko::Patches::saveVersion, "../evil.kopreset", false,
       "save version: the current patch has no usable name!"},
      {&ko::Patches::saveOver, "dir.kopreset", false,
       "save over: couldn't write " + (folder / "dir.kopreset").string() +
           ": a folder has that name."},
      {&ko::Patches::saveOver, longName + ".kopreset", false,
       "save over: couldn't write " + (folder / (longName + ".kopreset")).string() +
           ": the name is longer than a file name may be."},
      {&ko::Patches::saveVersion, longName + ".kopreset", false,
       "save version: couldn't write " + (folder / (longName + "1.kopreset")).string() +
           ": the name is longer than a file name may be."},
      {&ko::Patches::saveOver, "default.kopreset", true,
       "save over: couldn't write " + (folder / "default.kopreset").string() + "."},
      {&ko::Patches::saveVersion, "default.kopreset", true,
       "save version: couldn't write " + (folder / "default1.kopreset").string() + "."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.failure.substr(0, 120));
    std::error_code ec;
    // The folder is rebuilt for each case, so one case's leftovers cannot change the next case's
    // outcome.
    fs::remove_all(folder, ec);
    if (c.folderIsAFile)
      writeFile(folder, "not a folder");
    else
      fs::create_directories(folder / "dir.kopreset");
    const std::vector<std::string> files = filesBelow(home_.root());
    const Value current(c.current.c_str());
    // The mark is tried at both 0 and 1, to show that a failure keeps whichever value it found
    // rather than setting one.
    for (float mark : {0.f, 1.f})
    {
      params_.tree.setValueUnprojected(Path("current_patch"), current);
      params_.tree.setValueUnprojected(Path("unsaved_changes"), Value(mark));
      recorder_.events.clear();
      testing::internal::CaptureStdout();
      // The console line, the message box, the mark, current_patch and the file list must all show
      // no change.
      EXPECT_FALSE((patches_.*c.verb)());
      const std::string log = testing::internal::GetCapturedStdout();
      EXPECT_EQ(log, c.failure + "\n");
      EXPECT_EQ(recorder_.events,
                std::vector<std::string>{"editor editor/do/show_message " + c.failure});
      EXPECT_EQ(unsaved(), mark);
      EXPECT_EQ(real("current_patch"), current);
      EXPECT_EQ(filesBelow(home_.root()), files);
    }
  }
  // The file standing in for the folder is still there after every case.
  EXPECT_TRUE(fs::is_regular_file(folder));
}

TEST_F(PatchFixture, FileMenuVerbsAreRoutedByName)
{
  patches_.handleMessage(Message(Path("do/revert_to_saved")));
  EXPECT_TRUE(recorder_.has("pause"));
  // Only do/ verbs this class handles return true. Import belongs elsewhere, and a set_param
  // address is not a verb.
  EXPECT_FALSE(patches_.handleMessage(Message(Path("do/import_partials"))));
  EXPECT_FALSE(patches_.handleMessage(Message(Path("set_param/save_over"))));
  fs::create_directories(home_.patches());
  EXPECT_TRUE(patches_.handleMessage(Message(Path("do/save_over"))));
  EXPECT_TRUE(fs::is_regular_file(home_.patches() / "default.kopreset"));
  // default.kopreset now exists, and save version numbers it as default1.
  EXPECT_TRUE(patches_.handleMessage(Message(Path("do/save_version"))));
  EXPECT_TRUE(fs::is_regular_file(home_.patches() / "default1.kopreset"));
}

// ---- the clipboard --------------------------------------------------------------

class PatchClipboard : public PatchFixture
{
 protected:
  void SetUp() override
  {
    // GTEST_SKIP in SetUp skips the test body, so a machine without Xvfb reports the test as
    // skipped, not failed.
    if (!server_.start())
      GTEST_SKIP() << "no private X server (Xvfb) could be started";
  }
  // Declared in the derived fixture, so it is built after the PatchFixture members and destroyed
  // before them.
  PrivateXServer server_;
};

TEST_F(PatchClipboard, CopyThenPasteRoundTrips)
{
  changeEverything(0.42f, "copied");
  const std::vector<Value> copied = snapshot();
  ASSERT_TRUE(patches_.copyToClipboard());

  std::string text;
  // The text is read back from the X clipboard, not from Patches, to check what another program
  // would see.
  ASSERT_TRUE(getClipboardText(text));
  // "Ziru:default.kopreset:<count> bytes\n<Base64>", nothing else.
  const std::string prefix = "Ziru:default.kopreset:";
  ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text.substr(0, 80);
  const size_t lineEnd = text.find('\n');
  ASSERT_NE(lineEnd, std::string::npos);
  const std::string countText = text.substr(prefix.size(), lineEnd - prefix.size());
  ASSERT_GT(countText.size(), 6u);
  ASSERT_EQ(countText.substr(countText.size() - 6), " bytes");
  const std::string digits = countText.substr(0, countText.size() - 6);
  ASSERT_TRUE(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
      << digits;
  const std::string b64 = text.substr(lineEnd + 1);
  // The Base64 body must be a multiple of 4 long, use only the standard alphabet, and have '='
  // only in its last two places.
  ASSERT_EQ(b64.size() % 4, 0u);
  ASSERT_EQ(
      b64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos);
  const size_t padding = b64.find('=');
  EXPECT_TRUE(padding == std::string::npos || padding + 2 >= b64.size());
  const std::vector<uint8_t> decoded = ko::textUtils::base64Decode(TextFragment(b64.c_str()));
  // The count in the header must equal the decoded length, and the decoded bytes must equal the
  // current patch exactly.
  EXPECT_EQ(decoded.size(), std::stoul(digits));
  EXPECT_EQ(decoded, patches_.getPatchAsBinary());

  changeEverything(0.9f, "edited");
  ASSERT_TRUE(patches_.pasteFromClipboard());
  expectUnchanged(copied, "paste");
  EXPECT_EQ(unsaved(), 0.f);

  // Odd clipboards change nothing and never crash.
  changeEverything(0.9f, "edited");
  const std::vector<Value> edited = snapshot();
  // An empty text, a bare line end, a full MiB of 'A', and a header whose count matches its body
  // ("AAAA" decodes to three zero bytes), although those bytes are no patch.
  for (const std::string& odd : {std::string(), std::string("\n"), std::string(1 << 20, 'A'),
                                 std::string("Ziru:x:3 bytes\nAAAA")})
  {
    ASSERT_TRUE(setClipboardText(odd));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(patches_.pasteFromClipboard());
    testing::internal::GetCapturedStdout();
    expectUnchanged(edited, "odd clipboard");
    // A failed paste leaves the mark at 1.
    EXPECT_EQ(unsaved(), 1.f);
  }
}

}  // namespace
