// The parameter popup, the tree picker and the product popups in an
// application view with a real PluginController, on a private X server with
// XTest input and a manual clock. The editor's popup operations are replayed
// here: its opening sequence, its binding of the "*" controls and its routing
// of "popup/..." and "do/update_collection" (the fixture's view rescans).
#include "support/ControllerViewFixture.h"  // gtest before the X11 headers
#include "controller/ControllerProbe.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/source/fobject.h"
#include "controller/PatchTestSupport.h"
#include "editor/popups/ZiruPopupHeader.h"
#include "editor/popups/ZiruPopupInput.h"
#include "editor/popups/ZiruPopupPartials.h"
#include "editor/popups/ZiruPopupScope.h"
#include "gui/popups/PopupParamUtils.h"
#include "gui/popups/PopupTreePicker.h"
#include "gui/widgets/CollectionPicker.h"
#include "gui/widgets/Dial.h"
#include "gui/widgets/ScrollingPickers.h"
#include "params/ParameterList.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "support/WaitUntil.h"

using guitest::Rgb;
using ko::Path;
using ko::PopupMenu;
using ko::Rect;
using ko::Symbol;
using ko::Widget;
using Steinberg::Vst::ziru::ZiruPopupHeader;
using Steinberg::Vst::ziru::ZiruPopupInput;
using Steinberg::Vst::ziru::ZiruPopupPartials;
using Steinberg::Vst::ziru::ZiruPopupScope;

namespace
{
// Pixels per grid unit in this view; px multiplies by it and rounds, so 1.5 grid units is 72
// pixels and the 0.125 margin is 6.
constexpr int kG = 48;
// Host-side parameter IDs that editsOf filters the recorder's edits by; they must match the
// controller's numbering of the ratio LFO rate and the scope mode.
constexpr Steinberg::Vst::ParamID kRatioLfoRateId = 231;
constexpr Steinberg::Vst::ParamID kScopeModeId = 58;

// Bounds and colours travel as a four-float Matrix, x, y, width and height here, as the "bounds",
// "target_bounds", "content_bounds" and "content_size" properties take them.
Value rect(float x, float y, float w, float h)
{
  return Value(Matrix{x, y, w, h});
}
Value rgba(float r, float g, float b, float a)
{
  return Value(Matrix{r, g, b, a});
}
// Copies exactly byteLength bytes of a text value; any other type yields an empty string, so a
// comparison with "" also passes for a non-text value.
std::string text(const Value& v)
{
  return v.getType() == Value::kText
             ? std::string(v.getTextValue().getText(), v.getTextValue().byteLength())
             : std::string();
}
// std::lround rounds halves away from zero: 0.1875 grid units is 9.0 pixels, and 10.625 is 510.
int px(float grid)
{
  return static_cast<int>(std::lround(grid * kG));
}

class ProductPopupsAppTest : public ko::test::ControllerViewTest
{
 protected:
  // Each popup is created hidden, with zero bounds and z -2, so it neither draws nor takes clicks
  // until openPopup gives it bounds and a state; the extra properties are set after creation and
  // so override those defaults. The key must be new, as the static_cast assumes the widget under
  // it is the T just added.
  template <typename T>
  T& addPopup(const char* key, std::initializer_list<ko::NamedValue> extra = {})
  {
    view().widgets().addWidget<T>(
        key, {{"bounds", rect(0, 0, 0, 0)}, {"visible", Value(false)}, {"z", Value(-2.f)}});
    Widget& w = *view().widgets()[key].get();
    for (const auto& p : extra)
      w.setProperty(p.name, p.value);
    return static_cast<T&>(w);
  }

  // Only top-level widgets (paths of one symbol) are touched, and those whose name starts with 'd'
  // keep their visibility; nested children such as a popup's pages are left as they are.
  void openAndShow()
  {
    open();
    // The popups stay hidden until opened.
    view().widgets().forEachWidget(
        [](Widget& w, const Path& p, int)
        {
          if (p.getSize() == 1 && ko::lastSymbol(p).getTextFragment().getText()[0] != 'd')
            w.setProperty("visible", Value(1.f));
        });
  }

  // The editor's binding of the "*" controls to the target's sub-parameters.
  void bindStarControls(PopupMenu& popup, const char* target)
  {
    // Built once per test binary by the static lambda, so every test and every popup binding
    // searches the same list.
    static ko::ParameterDescriptionList descriptions = []
    {
      ko::ParameterDescriptionList list;
      ko::buildParameterDescriptions(list);
      return list;
    }();
    popup.children.forEachWidget(
        [&](Widget& w, const Path&, int)
        {
          if (!w.hasProperty("param"))
            return;
          const Path star(w.getTextProperty("param"));
          if (ko::firstSymbol(star) != Symbol("*"))
            return;
          const Path full(Path(target), ko::withoutFirst(star));
          const ko::ParameterDescription* found = nullptr;
          for (const auto& d : descriptions)
            if (ko::getParameterName(*d) == full)
              found = d.get();
          if (found == nullptr)
          {
            w.setProperty("enabled", Value(false));
            return;
          }
          w.params.addParameter(*found, star);
          const Value v = probe(controller_).paramTree().getNormalizedValue(full);
          if (star == Path("*/learn/source"))
          {
            w.handleMessage(Message("do/clear_items"), nullptr);
          }
          else
          {
            w.handleMessage(Message(Path(Path("set_param"), star), v, 0), nullptr);
          }
          w.setupParams();
          w.setProperty("enabled", Value(true));
        });
  }

  // The editor's opening: requester's properties, target, binding,
  // "do/update_paths", content bounds, "pre_open" and, unless held, "opening".
  void openPopup(PopupMenu& popup, Rect target, Rect content, const char* param, bool atOnce,
                 std::initializer_list<ko::NamedValue> props = {})
  {
    // The order follows the editor: the requester's properties first, then target bounds and
    // target, the star binding, path update, content bounds and finally the state. With atOnce
    // false the popup stays in "pre_open" and the click-and-hold timer moves it on, as the param
    // popup test relies on.
    for (const auto& p : props)
      popup.handleMessage(Message(Path(Path("set_prop"), Path(p.name)), p.value), nullptr);
    popup.handleMessage(
        Message("set_prop/target_bounds", rect(target.x, target.y, target.width, target.height)),
        nullptr);
    popup.handleMessage(Message("set_prop/target", Value(param)), nullptr);
    bindStarControls(popup, param);
    popup.handleMessage(Message("do/update_paths"), nullptr);
    popup.handleMessage(Message("set_prop/content_bounds",
                                rect(content.x, content.y, content.width, content.height)),
                        nullptr);
    popup.handleMessage(Message("set_prop/state", Value("pre_open")), nullptr);
    if (atOnce)
      popup.handleMessage(Message("set_prop/state", Value("opening")), nullptr);
  }

  // The editor's routing of the controller's "popup/..." messages to the
  // open popup.
  void routePopupMessages(PopupMenu& popup)
  {
    // Only "popup/..." messages are delivered, with the first symbol removed and value and flags
    // kept; all received messages are then dropped so a later call cannot deliver them twice.
    for (const Message& m : view().received)
      if (ko::firstSymbol(m.address) == Symbol("popup"))
        popup.handleMessage(Message(ko::withoutFirst(m.address), m.value, m.flags), nullptr);
    view().received.clear();
  }

  // Polls the state, pumping 16 ms of the manual clock between polls; a false result means
  // waitUntil gave up, so callers ASSERT on it.
  bool waitFor(PopupMenu& popup, const char* state)
  {
    return ko::test::waitUntil([&] { return popup.getState() == Symbol(state); },
                               [&] { pump(16); });
  }

  // Edits of one ID in the order the handler recorded them; the drag test expects kind 'b' first,
  // 'p' next and 'e' last.
  std::vector<ko::test::HandlerRecorder::Edit> editsOf(Steinberg::Vst::ParamID id) const
  {
    std::vector<ko::test::HandlerRecorder::Edit> out;
    for (const auto& e : handler_.edits)
      if (e.id == id)
        out.push_back(e);
    return out;
  }

  // Empty when the child is missing, is not a ScrollingItemPicker, or has no valid selection
  // (selectedIndex -1 or past the items).
  std::string shownItem(PopupMenu& popup, const char* key)
  {
    auto* p = dynamic_cast<ko::ScrollingItemPicker*>(popup.findChild(key));
    if (p == nullptr || p->selectedIndex < 0 || p->selectedIndex >= int(p->items.size()))
      return "";
    const ko::TextFragment& t = p->items[size_t(p->selectedIndex)].text;
    return std::string(t.getText(), t.byteLength());
  }

  // A click on the right bracket of a picker at content-relative bounds
  // (inside its margin of 0.125).
  void stepPicker(const Rect& content, const Rect& picker)
  {
    // Three pixels inside the right margin, at half height: for the bend picker in the input
    // popup, x is px(3 + 1.125 + 1 - 0.125) - 3 = 237 and y is px(1.5 + 0.125 + 1) = 126. The 400
    // ms pump lets the step finish before the caller reads the picker.
    click(1, px(content.x + picker.x + picker.width - 0.125f) - 3,
          px(content.y + picker.y + picker.height * 0.5f));
    pump(400);
  }
};
}  // namespace

// One test walks three popups in turn, each closed and waited for before the next opens.
TEST_F(ProductPopupsAppTest, InputScopeAndHeaderPopupsEditTheirParameters)
{
  auto& input = addPopup<ZiruPopupInput>("input_popup");
  auto& scope = addPopup<ZiruPopupScope>("scope_popup");
  auto& header = addPopup<ZiruPopupHeader>("header_popup");
  openAndShow();

  // The controller's values of the popups' parameters, as it sends them.
  for (const char* name :
       {"input_protocol", "input/mpe_bend_range", "scope/mode", "gui/numbers", "gui/scroll"})
    sendMessageToActor(
        probe(controller_).viewName(),
        Message(Path(Path("set_param"), Path(name)),
                Value(probe(controller_).paramTree().getNormalizedFloatValue(Path(name))), 4));
  // The view actor needs time to apply the queued set_param messages before the popups are bound
  // and read them.
  pump(64);

  const Rect content(3, 1.5f, 2.25f, 2.25f);
  // An empty target leaves any "*" control without a match, so these popups show only their own
  // parameters.
  openPopup(input, Rect(1, 1, 0.5f, 0.5f), content, "", true, {{"float_side", Value("right")}});
  ASSERT_TRUE(waitFor(input, "open"));
  pump(100);
  EXPECT_EQ(shownItem(input, "menu/home/protocol"), "MIDI");
  EXPECT_EQ(shownItem(input, "menu/home/mpe_bend_range"), "24");
  snapshot("input_popup.png");
  const Rect bend(1.125f, 0.125f, 1, 2);
  // Two steps on the bend range picker, each pumped 400 ms, take the shown value from "24" to
  // "96"; the controller's real value follows.
  stepPicker(content, bend);
  stepPicker(content, bend);
  EXPECT_EQ(shownItem(input, "menu/home/mpe_bend_range"), "96");
  EXPECT_FLOAT_EQ(
      probe(controller_).paramTree().getRealValue(Path("input/mpe_bend_range")).getFloatValue(),
      96.f);
  input.handleMessage(Message("set_prop/state", Value("closing")), nullptr);
  ASSERT_TRUE(waitFor(input, "closed"));

  const Rect scopeContent(3, 1.5f, 2, 2);
  handler_.edits.clear();
  openPopup(scope, Rect(4, 5, 0.5f, 0.5f), scopeContent, "", true, {{"float_side", Value("top")}});
  ASSERT_TRUE(waitFor(scope, "open"));
  pump(100);
  EXPECT_EQ(shownItem(scope, "menu/home/mode"), "waves");
  stepPicker(scopeContent, Rect(0.125f, 0.125f, 1.75f, 1.75f));
  EXPECT_EQ(shownItem(scope, "menu/home/mode"), "bar chart");
  // Stepping the mode picker once from "waves" records host edits under the scope mode ID.
  const auto edits = editsOf(kScopeModeId);
  // The host hears the edit to "bar chart".
  double performed = -1.0;
  for (const auto& e : edits)
    if (e.kind == 'p')
      performed = e.value;
  EXPECT_NEAR(performed, 1.0, 1e-6);
  snapshot("scope_popup.png");
  scope.handleMessage(Message("set_prop/state", Value("closing")), nullptr);
  ASSERT_TRUE(waitFor(scope, "closed"));

  openPopup(header, Rect(12, 0.25f, 0.5f, 0.5f), Rect(9.5f, 1, 2.25f, 2.25f), "", true,
            {{"float_side", Value("bottom")}});
  ASSERT_TRUE(waitFor(header, "open"));
  pump(100);
  // "GUI": the upper item.
  click(1, px(9.5f + 1.125f), px(1.f + 0.625f));
  pump(500);
  ASSERT_EQ(header.currentPage(), Path("menu/gui"));
  EXPECT_EQ(shownItem(header, "menu/gui/numbers"), "on");
  stepPicker(Rect(9.5f, 1, 2.25f, 2.25f), Rect(0.125f, 0.125f, 1, 2));
  EXPECT_EQ(shownItem(header, "menu/gui/numbers"), "off");
  pump(100);
  // "off" is the normalized value 0 of gui/numbers in the controller's tree.
  EXPECT_FLOAT_EQ(probe(controller_).paramTree().getNormalizedFloatValue(Path("gui/numbers")), 0.f);
  snapshot("header_popup.png");
}

TEST_F(ProductPopupsAppTest, PresetTreePopupBrowsesLoadsAndSeesNewFiles)
{
  namespace fs = std::filesystem;
  // The controller's current patch, written three times: two files under factory/bass and one in
  // factory.
  const std::vector<uint8_t> bytes = probe(controller_).getPatchAsBinary();
  ASSERT_FALSE(bytes.empty());
  const std::string patch(bytes.begin(), bytes.end());
  fs::create_directories(home_->patches() / "factory" / "bass");
  patchtest::writeFile(home_->patches() / "factory" / "bass" / "deep.kopreset", patch);
  patchtest::writeFile(home_->patches() / "factory" / "bass" / "wide.kopreset", patch);
  patchtest::writeFile(home_->patches() / "factory" / "lead.kopreset", patch);

  view().widgets().addWidget<ko::PopupTreePicker>("preset_tree_popup",
                                                  {{"bounds", rect(0, 0, 0, 0)},
                                                   {"visible", Value(false)},
                                                   {"param", Value("current_patch")},
                                                   {"collection", Value("patches")},
                                                   {"z", Value(-2.f)}});
  auto& tree = static_cast<ko::PopupTreePicker&>(*view().widgets()["preset_tree_popup"].get());
  openAndShow();
  // The current patch, as the controller would set it.
  sendMessageToActor(probe(controller_).viewName(),
                     Message("set_param/current_patch", Value("factory/bass/deep.kopreset"), 4));
  pump(64);

  const Rect content(4, 0.5f, 4, 6);
  openPopup(tree, Rect(1, 1, 0.5f, 0.5f), content, "", true,
            {{"collection", Value("patches")}, {"content_size", rect(0, 0, 4, 6)}});
  ASSERT_TRUE(waitFor(tree, "open"));
  pump(100);
  auto& picker = static_cast<ko::CollectionPicker&>(*tree.findChild("menu/home/picker"));
  EXPECT_EQ(text(tree.findChild("title/directory")->getPropertyRef("text")), "/factory/bass");
  EXPECT_TRUE(tree.findChild("title/back")->getBoolPropertyWithDefault("enabled", true));
  ASSERT_EQ(picker.entries.size(), 2u);
  snapshot("tree_popup_bass.png");

  // Back: up to /factory.
  click(1, px(content.x + 0.165f), px(content.y + 0.165f));
  pump(200);
  EXPECT_EQ(text(tree.findChild("title/directory")->getPropertyRef("text")), "/factory");
  ASSERT_EQ(picker.entries.size(), 2u);  // bass/ and lead
  // Into bass again, then the other patch ("wide", the second line).
  peer_.messages.clear();
  // Rows are scanned downward in 2 pixel steps from this first row until a click loads
  // wide.kopreset or the scan reaches 2 grid units below the content top; the y that loaded it is
  // kept, 0 meaning no row did.
  const int firstRowY = px(content.y + 0.33f) + 8;
  click(1, px(content.x + 1.f), firstRowY);
  pump(200);
  ASSERT_EQ(text(tree.findChild("title/directory")->getPropertyRef("text")), "/factory/bass");
  int rowHeight = 0;
  for (int y = firstRowY; y < px(content.y + 2.f) && rowHeight == 0; y += 2)
  {
    click(1, px(content.x + 1.f), y);
    pump(200);
    if (text(probe(controller_).paramTree().getRealValue(Path("current_patch"))) ==
        "factory/bass/wide.kopreset")
      rowHeight = y;
  }
  ASSERT_NE(rowHeight, 0) << "no line loaded the second patch";
  std::vector<std::string> ids;
  // A load sends "do/pause" and "do/clear" to the peer, and the popup stays open afterwards.
  for (const auto& m : peer_.messages)
    ids.push_back(m.id);
  ASSERT_GE(ids.size(), 2u);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "do/pause"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "do/clear"), ids.end());
  EXPECT_EQ(tree.getState(), Symbol("open"));
  snapshot("tree_popup_loaded.png");

  // Close; a file arrives on disk; the next opening shows it.
  click(1, px(content.x + 4.f - 0.165f), px(content.y + 0.165f));
  ASSERT_TRUE(waitFor(tree, "closed"));
  patchtest::writeFile(home_->patches() / "factory" / "bass" / "added.kopreset", patch);
  // Reopening runs "do/update_paths" again, so the file written while closed is found: three
  // entries where there were two.
  openPopup(tree, Rect(1, 1, 0.5f, 0.5f), content, "", true, {{"collection", Value("patches")}});
  ASSERT_TRUE(waitFor(tree, "open"));
  EXPECT_EQ(picker.entries.size(), 3u);
}

TEST_F(ProductPopupsAppTest, PartialsPopupImportsAFolderThroughTheDialog)
{
  namespace fs = std::filesystem;
  // Two files, one in a subfolder; answerDialog makes the folder dialog return this folder.
  const fs::path source = home_->root() / "analysis";
  fs::create_directories(source / "sub");
  const fs::path good = fs::path(ZIRU_PATCHES_TEST_DATA) / "import" / "good.kfo";
  fs::copy_file(good, source / "x.kfo");
  fs::copy_file(good, source / "sub" / "y.kfo");
  home_->answerDialog(source.string());

  auto& popup = addPopup<ZiruPopupPartials>("partials_popup");
  openAndShow();
  const Rect content(3, 2, 4, 1);
  openPopup(popup, Rect(1, 2.25f, 0.5f, 0.5f), content, "", true, {{"float_side", Value("right")}});
  ASSERT_TRUE(waitFor(popup, "open"));
  pump(100);
  snapshot("partials_popup.png");
  // The import button fills the content; its centre is pixels (240, 120).
  click(1, px(content.x + 2.f), px(content.y + 0.5f));
  // The flash: the popup is still open, then closes.
  pump(100);
  EXPECT_EQ(popup.getState(), Symbol("open"));
  ASSERT_TRUE(waitFor(popup, "closed"));
  // The import runs beside the panel: wait for both files.
  ko::test::waitUntil(
      [&]
      {
        return fs::exists(home_->partials() / "sub" / "y.ziru") &&
               fs::exists(home_->partials() / "x.ziru");
      },
      [&] { pump(50); });
  // The subfolder is kept and the extension changes: sub/y.kfo becomes sub/y.ziru.
  EXPECT_TRUE(fs::exists(home_->partials() / "x.ziru"));
  EXPECT_TRUE(fs::exists(home_->partials() / "sub" / "y.ziru"));
}

TEST_F(ProductPopupsAppTest, ParamPopupHoldLfoAndLearnOnARealController)
{
  view().widgets().addWidget<ko::Dial>("osc-ratio", {{"param", Value("osc/ratio")},
                                                     {"bounds", rect(0.5f, 4.5f, 2, 2)},
                                                     {"color", rgba(0.2f, 0.4f, 0.9f, 1.f)},
                                                     {"indicator", rgba(0.9f, 0.1f, 0.1f, 1.f)}});
  auto& popup = addPopup<ko::PopupParamUtils>("param_popup", {{"bounce", Value(false)}});
  openAndShow();
  const Rect dial(0.5f, 4.5f, 2, 2);
  const Rect content(4, 1.5f, 2.25f, 2.25f);
  // The dial asks: it names its parameter for learning, the editor opens
  // the popup held.
  sendMessageToActor(probe(controller_).actorName(),
                     Message("set_prop/learn_param", Value("osc/ratio"), 0));
  // The button stays down on the dial's centre, pixels (72, 264), while the held popup counts down
  // its 1000 ms.
  moveTo(px(1.5f), px(5.5f));
  button(1, true);
  openPopup(
      popup, dial, content, "osc/ratio", false,
      {{"indicator_color", rgba(1.f, 1.f, 0.f, 1.f)}, {"click_and_hold_time", Value(1000.f)}});
  // 752 ms is short of the hold time, so the state is still "pre_open" and the snapshot shows the
  // hold indicator.
  pump(752);
  ASSERT_EQ(popup.getState(), Symbol("pre_open"));
  const guitest::Snapshot held = snapshot("param_popup_hold.png");
  // The ring around the dial's centre at radius 0.125 G (6 pixels) is
  // yellow-ish; the centre is not.
  const int cx = px(1.5f), cy = px(5.5f);
  // r + g - 2b measures how yellow a pixel is; the ring six pixels right of the centre must exceed
  // the centre by more than 40.
  const Rgb ring = held.at(cx + 6, cy);
  const Rgb centre = held.at(cx, cy);
  EXPECT_GT(int(ring.r) + int(ring.g) - 2 * int(ring.b),
            int(centre.r) + int(centre.g) - 2 * int(centre.b) + 40)
      << guitest::toString(ring) << " vs " << guitest::toString(centre);
  ASSERT_TRUE(waitFor(popup, "open"));
  // The button is released only after the popup has opened, so the release does not count as a
  // click inside it.
  button(1, false);
  pump(100);

  // "LFO" (upper item), sync to "sync": the ratio dial from the next frame.
  click(1, px(content.x + 1.125f), px(content.y + 0.625f));
  pump(500);
  ASSERT_EQ(popup.currentPage(), Path("menu/lfo"));
  EXPECT_TRUE(popup.findChild("menu/lfo/rate")->getBoolProperty("visible"));
  // Each step on the sync picker toggles between "free" and "sync": in sync the ratio dial shows
  // and the rate dial hides.
  const Rect sync(1.125f, 0.125f, 1, 1);
  stepPicker(content, sync);
  EXPECT_EQ(shownItem(popup, "menu/lfo/sync"), "sync");
  EXPECT_TRUE(popup.findChild("menu/lfo/ratio")->getBoolProperty("visible"));
  EXPECT_FALSE(popup.findChild("menu/lfo/rate")->getBoolProperty("visible"));
  snapshot("param_popup_lfo_sync.png");
  // Back to "free"; drag the rate dial.
  stepPicker(content, sync);
  EXPECT_TRUE(popup.findChild("menu/lfo/rate")->getBoolProperty("visible"));
  handler_.edits.clear();
  // The rate dial at pixels (222, 153) is dragged 30 pixels up in 6 moves, enough for a begin, at
  // least one perform and an end.
  const int rx = px(content.x + 0.625f), ry = px(content.y + 1.6875f);
  dragLine(1, rx, ry, rx, ry - 30, 6);
  pump(200);
  const auto edits = editsOf(kRatioLfoRateId);
  ASSERT_GE(edits.size(), 3u);
  EXPECT_EQ(edits.front().kind, 'b');
  EXPECT_EQ(edits[1].kind, 'p');
  EXPECT_EQ(edits.back().kind, 'e');
  snapshot("param_popup_lfo_free.png");

  // Back to home, "learn".
  click(1, px(content.x + 0.1875f), px(content.y + 0.1875f));
  pump(500);
  ASSERT_EQ(popup.currentPage(), Path("menu/home"));
  peer_.messages.clear();
  // The "learn" item sends exactly one learn_mode message, whose text names the popup's target.
  click(1, px(content.x + 1.125f), px(content.y + 1.625f));
  pump(32);
  auto learn = peer_.withPrefix("learn_mode");
  ASSERT_EQ(learn.size(), 1u);
  EXPECT_EQ(text(learn[0].value), "osc/ratio");
  // A controller moved on the instrument's input, as the processor reports it.
  {
    // The processor's report: the value is serialized into the binary attribute "b" of a
    // HostMessage and given to the controller, which forwards it to the view as a "popup/..."
    // message.
    Steinberg::IPtr<Steinberg::Vst::HostMessage> message =
        Steinberg::owned(new Steinberg::Vst::HostMessage());
    message->setMessageID("set_prop/midi_learn_source");
    std::unique_ptr<ValueRecord> record = valueToBinary(Value(74u));
    message->getAttributes()->setBinary("b", record->data(), Steinberg::uint32(record->size()));
    ASSERT_EQ(controller_->notify(message), Steinberg::kResultOk);
  }
  pump(64);
  routePopupMessages(popup);
  pump(100);
  auto* source = dynamic_cast<ko::ScrollingItemPicker*>(popup.findChild("menu/learn/source"));
  ASSERT_NE(source, nullptr);
  bool listed = false;
  // The new source may still be pending in the picker, so both lists are searched for "cc74".
  for (const auto& item : source->items)
    listed |= std::string(item.text.getText(), item.text.byteLength()) == "cc74";
  for (const auto& item : source->pendingItems)
    listed |= std::string(item.text.getText(), item.text.byteLength()) == "cc74";
  EXPECT_TRUE(listed);
  snapshot("param_popup_learn.png");
  // Back once the learn page is shown: learning stops.
  peer_.messages.clear();
  view().received.clear();
  click(1, px(content.x + 0.1875f), px(content.y + 0.1875f));
  pump(32);
  learn = peer_.withPrefix("learn_mode");
  ASSERT_EQ(learn.size(), 1u);
  EXPECT_EQ(text(learn[0].value), "");
  pump(500);
  ASSERT_EQ(popup.currentPage(), Path("menu/home"));

  // Back 200 ms after "learn", before the page change has ended: learning
  // stops all the same.
  click(1, px(content.x + 1.125f), px(content.y + 1.625f));
  pump(192);
  EXPECT_NE(popup.previousPage(), Path("menu/learn"));
  peer_.messages.clear();
  click(1, px(content.x + 0.1875f), px(content.y + 0.1875f));
  pump(32);
  learn = peer_.withPrefix("learn_mode");
  ASSERT_EQ(learn.size(), 1u);
  EXPECT_EQ(text(learn[0].value), "");
}
