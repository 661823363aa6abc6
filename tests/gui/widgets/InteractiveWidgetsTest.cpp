// The dial, the pickers and the patcher in an application view whose
// controller is a real PluginController, driven by XTest input on a private
// X server: what reaches the host's component handler and the processor
// peer, and what the window shows (PNGs are written next to the test).
#include "controller/ControllerProbe.h"
#include "support/ControllerViewFixture.h"  // gtest before the X11 headers

#include <X11/keysym.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gui/widgets/Dial.h"
#include "gui/widgets/Patcher.h"
#include "gui/widgets/PatcherJacks.h"
#include "gui/widgets/ScrollingPickers.h"

using guitest::Rgb;
using ko::Path;
using ko::Vec2;
using ko::Widget;

namespace
{
constexpr int kG = 48;  // pixels per grid unit of the test window
// These are the host parameter ids the recorder reports for the dial's osc/ratio and the item
// picker's input/voices.
constexpr Steinberg::Vst::ParamID kRatioId = 62;
constexpr Steinberg::Vst::ParamID kVoicesId = 1;

Value rgba(float r, float g, float b, float a)
{
  return Value(Matrix{r, g, b, a});
}
Value rect(float x, float y, float w, float h)
{
  return Value(Matrix{x, y, w, h});
}

// Gives an empty string for any value that is not text, so an undefined value compares unequal to
// a file name.
std::string text(const Value& v)
{
  return v.getType() == Value::kText
             ? std::string(v.getTextValue().getText(), v.getTextValue().byteLength())
             : std::string();
}

std::string addressText(const Message& m)
{
  const ko::TextFragment t = ko::pathToText(m.address, '/');
  return std::string(t.getText(), t.byteLength());
}

// The 32 words of a matrix blob.
std::vector<uint32_t> words(const Value& v)
{
  // Anything other than a 128-byte blob gives 32 zero words.
  std::vector<uint32_t> w(32, 0);
  if (v.getType() == Value::kBlob && v.getBlobSize() == 128)
    std::memcpy(w.data(), v.getBlobData(), 128);
  return w;
}

// The largest difference among the three channels, used as a tolerance on a sampled colour.
int channelDistance(Rgb a, Rgb b)
{
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// SetUp builds the panel of widgets. Each test then opens the view and drives it with real pointer
// and key events.
class InteractiveWidgetsTest : public ko::test::ControllerViewTest
{
 protected:
  // Grid positions of the panel below.
  static constexpr float kDialX = 0.5f, kDialY = 4.75f;
  static constexpr float kProbeDialX = 2.6f, kProbeDialY = 4.75f;

  void SetUp() override
  {
    ControllerViewTest::SetUp();
    // Nothing is added when the base set-up was skipped or has failed.
    if (IsSkipped() || HasFatalFailure())
      return;
    auto& w = view().widgets();
    // The dial under test is 2 x 2 at (0.5, 4.75), with its centre at (1.5, 5.75), which is pixel
    // (72, 276). Its popup is enabled.
    w.addWidget<ko::Dial>("osc-ratio", {{"param", Value("osc/ratio")},
                                        {"bounds", rect(kDialX, kDialY, 2, 2)},
                                        {"trigger_popup", Value(1.f)},
                                        {"color", rgba(0.2f, 0.4f, 0.9f, 1.f)},
                                        {"indicator", rgba(0.9f, 0.1f, 0.1f, 1.f)}});
    // A second dial serves the pixel probes. It has no outline and no number, so samples see only
    // the sector, the track and the indicator, in pure blue and pure red.
    w.addWidget<ko::Dial>("probe-dial", {{"param", Value("osc/offset")},
                                         {"bounds", rect(kProbeDialX, kProbeDialY, 2, 2)},
                                         {"feature_scale", Value(4.f)},
                                         {"outline", Value(0.f)},
                                         {"draw_number", Value(0.f)},
                                         {"color", rgba(0.f, 0.f, 1.f, 1.f)},
                                         {"indicator", rgba(1.f, 0.f, 0.f, 1.f)}});
    w.addWidget<ko::ScrollingItemPicker>(
        "voices", {{"param", Value("input/voices")}, {"bounds", rect(5, 5.5f, 3, 0.5f)}});
    // The patch picker lists the "patches" collection, and a click on its name asks for its popup.
    w.addWidget<ko::ScrollingTreePicker>("patch-picker", {{"param", Value("current_patch")},
                                                          {"collection", Value("patches")},
                                                          {"popup", Value("preset_tree_popup")},
                                                          {"send_text_params", Value(1.f)},
                                                          {"bounds", rect(5, 6.25f, 4, 0.5f)}});
    w.addWidget<ko::ScrollingTreePicker>("scale-picker", {{"param", Value("scale_file")},
                                                          {"collection", Value("scales")},
                                                          {"send_text_params", Value(1.f)},
                                                          {"short_name_only", Value(1.f)},
                                                          {"default_extension", Value("scl")},
                                                          {"bounds", rect(9.5f, 5.5f, 3, 0.5f)}});
    w.addWidget<ko::Patcher>(
        "patcher",
        {{"param", Value("patcher_matrix")}, {"bounds", rect(0, 3, 13, 1.5f)}, {"z", Value(2.f)}});
    auto* patcher = static_cast<ko::Patcher*>(w["patcher"].get());
    // Registered in the panel's fixed order, which is not the name order of
    // the widget tree ("in10" sorts before "in2").
    for (int i = 0; i < 18; ++i)
    {
      const std::string name = "in" + std::to_string(i);
      w.addWidget<ko::PatcherInput>(
          Path(name.c_str()),
          {{"patcher_in", Value("patcher")},
           {"signal_name", Value(("patcher_in_" + std::to_string(i + 1)).c_str())},
           {"bounds", rect(0.25f + 0.5f * float(i), 2.875f, 0.25f, 0.25f)},
           {"color", rgba(0.9f, 0.5f, 0.1f, 1.f)},
           {"indicator", rgba(1.f, 1.f, 0.6f, 1.f)},
           {"z", Value(1.f)}});
      // Registering in loop order makes patcher input i the jack "in<i>".
      patcher->addInput(w[Path(name.c_str())].get());
    }
    // Output i sits at x 0.1 + 0.4 i, is 0.3 wide and lies at y 4.375 with height 0.125, so output
    // 5 is centred at (2.25, 4.4375).
    for (int i = 0; i < 32; ++i)
    {
      const std::string name = "out" + std::to_string(i);
      w.addWidget<ko::TrigInput>(Path(name.c_str()),
                                 {{"patcher_out", Value("patcher")},
                                  {"points_up", Value(1.f)},
                                  {"bounds", rect(0.1f + 0.4f * float(i), 4.375f, 0.3f, 0.125f)},
                                  {"z", Value(1.f)}});
      patcher->addOutput(w[Path(name.c_str())].get());
    }
  }

  ko::Patcher& patcher() { return *static_cast<ko::Patcher*>(view().widgets()["patcher"].get()); }
  Widget& widget(const char* name) { return *view().widgets()[name].get(); }

  // Host edits of one parameter.
  std::vector<ko::test::HandlerRecorder::Edit> editsOf(Steinberg::Vst::ParamID id) const
  {
    // Keeps one parameter's entries from the handler's record, in the order they arrived.
    std::vector<ko::test::HandlerRecorder::Edit> out;
    for (const auto& e : handler_.edits)
      if (e.id == id)
        out.push_back(e);
    return out;
  }

  // The view as the controller would set it.
  void setFromController(const char* param, const Value& v)
  {
    // Sends set_param straight to the view's actor, then pumps 64 ms so that the view applies it.
    sendMessageToActor(probe(controller_).viewName(),
                       Message(Path(Path("set_param"), Path(param)), v, 4));
    pump(64);
  }

  // Every value the processor peer got for the matrix.
  std::vector<ctltest::ProcessorPeer::Received> matrixMessages() const
  {
    // Returns the peer's received messages whose id starts with the matrix parameter.
    return peer_.withPrefix("set_param/patcher_matrix");
  }

  // Pixel position of a grid point of the view.
  static int px(float grid) { return static_cast<int>(std::lround(grid * kG)); }
};
}  // namespace

TEST_F(InteractiveWidgetsTest, DialDragsScrollsResetsAndAsksForItsPopup)
{
  open();
  // The dial's centre in pixels is (72, 276).
  const int cx = px(kDialX + 1.f), cy = px(kDialY + 1.f);

  // Press 30 pixels left of the centre (0.2), drag 100 pixels up (+0.5).
  handler_.edits.clear();
  // 30 pixels left of the centre lies on the arc at 0.2. As in the unit test, 100 pixels of travel
  // adds half the range. The host sees a begin, then performs, then an end.
  dragLine(1, cx - 30, cy, cx - 30, cy - 100, 10);
  pump(64);
  auto edits = editsOf(kRatioId);
  ASSERT_GE(edits.size(), 4u);
  EXPECT_EQ(edits.front().kind, 'b');
  EXPECT_EQ(edits.back().kind, 'e');
  ASSERT_EQ(edits[1].kind, 'p');
  // The first perform is the press's jump to 0.2.
  EXPECT_NEAR(edits[1].value, 0.2, 1e-4);
  double last = edits[1].value;
  // During an upward drag, the performs between begin and end never fall.
  for (size_t i = 2; i + 1 < edits.size(); ++i)
  {
    ASSERT_EQ(edits[i].kind, 'p') << i;
    EXPECT_GE(edits[i].value, last - 1e-6) << "performs rise";
    last = edits[i].value;
  }
  EXPECT_NEAR(last, 0.7, 1e-3);

  // With Shift the same drag moves a tenth as far.
  pump(600);  // no double click with the next press
  handler_.edits.clear();
  key(XK_Shift_L, true);
  dragLine(1, cx - 30, cy, cx - 30, cy - 100, 10);
  key(XK_Shift_L, false);
  pump(64);
  edits = editsOf(kRatioId);
  ASSERT_GE(edits.size(), 3u);
  EXPECT_NEAR(edits[1].value, 0.2, 1e-4);
  // The last perform, second to last before the end, is 0.2 plus a tenth of 0.5.
  EXPECT_NEAR(edits[edits.size() - 2].value, 0.25, 1e-3);

  // Two wheel notches 100 ms apart: one gesture, ended about 250 ms after
  // the second notch.
  pump(600);
  handler_.edits.clear();
  // 20 pixels above the centre is over the dial, and X button 4 is the wheel turning up. Each
  // notch adds 0.04 to the 0.25 left by the Shift drag, giving 0.29 and then 0.33.
  moveTo(cx, cy - 20);
  button(4, true);
  button(4, false);
  pump(100);
  button(4, true);
  button(4, false);
  pump(32);
  // 32 ms after the second notch the gesture is still open, with no end yet.
  edits = editsOf(kRatioId);
  ASSERT_GE(edits.size(), 3u);
  EXPECT_EQ(edits[0].kind, 'b');
  EXPECT_NEAR(edits[1].value, 0.29, 1e-3);
  EXPECT_NEAR(edits.back().value, 0.33, 1e-3);
  EXPECT_EQ(edits.back().kind, 'p');
  // 176 ms more makes 208 ms after the second notch, and the gesture is still open. 112 ms more
  // makes 320 ms, and by then the end has come.
  pump(176);
  EXPECT_EQ(editsOf(kRatioId).back().kind, 'p') << "ended too early";
  pump(112);
  edits = editsOf(kRatioId);
  EXPECT_EQ(edits.back().kind, 'e');
  // The two notches share one begin.
  int begins = 0;
  for (const auto& e : edits)
    begins += e.kind == 'b' ? 1 : 0;
  EXPECT_EQ(begins, 1);

  // A double click ends on the default (1 on 0.125 .. 16, logarithmic).
  pump(600);
  handler_.edits.clear();
  click(1, cx - 30, cy);
  click(1, cx - 30, cy);
  pump(64);
  edits = editsOf(kRatioId);
  ASSERT_GE(edits.size(), 2u);
  EXPECT_EQ(edits.back().kind, 'e');
  // On the logarithmic range 0.125 to 16, the value 1 is log2(8) = 3 of log2(128) = 7 octaves up,
  // so the default is 3/7 normalized.
  EXPECT_NEAR(edits[edits.size() - 2].value, 3.0 / 7.0, 1e-4);

  // A right click asks for the popup at once, on release.
  pump(600);
  view().received.clear();
  // X button 3 is the right button.
  click(3, cx - 30, cy);
  pump(64);
  std::vector<std::string> run;
  for (const Message& m : view().received)
  {
    const std::string a = addressText(m);
    // Parameter edits are dropped so that only the learn and popup messages remain, in their
    // order.
    if (a.rfind("editor/set_param", 0) != 0 && a.rfind("set_param", 0) != 0)
      run.push_back(a);
  }
  const std::vector<std::string> expected = {"controller/set_prop/learn_param",
                                             "editor/do/set_popup_widget",
                                             "editor/set_popup_prop/modal_param",
                                             "editor/set_popup_prop/target_bounds",
                                             "editor/set_popup_prop/target_click_position",
                                             "editor/set_popup_prop/float_side",
                                             "editor/set_popup_prop/indicator_color",
                                             "editor/set_popup_prop/click_and_hold_time",
                                             "editor/do/request_popup"};
  EXPECT_EQ(run, expected);
  const auto requests = view().receivedWithPrefix("editor/do/request_popup");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].value.getFloatValue(), 1.f);
  EXPECT_EQ(text(view().receivedWithPrefix("editor/do/set_popup_widget")[0].value), "param_popup");
  // The popup's learn page then starts learning for this parameter.
  peer_.messages.clear();
  // do/start_learn goes to the controller's actor, and the processor peer then gets learn_mode
  // with the parameter's name.
  sendMessageToActor(probe(controller_).actorName(), Message("do/start_learn", Value(), 0));
  pump(48);
  const auto learn = peer_.withPrefix("learn_mode");
  ASSERT_EQ(learn.size(), 1u);
  EXPECT_EQ(text(learn[0].value), "osc/ratio");

  // Press and hold: the request waits; moving 6 pixels cancels it.
  pump(600);
  view().received.clear();
  moveTo(cx - 30, cy);
  // The hold request goes out on the press and carries 0.
  button(1, true);
  pump(32);
  ASSERT_EQ(view().receivedWithPrefix("editor/do/request_popup").size(), 1u);
  EXPECT_EQ(view().receivedWithPrefix("editor/do/request_popup")[0].value.getFloatValue(), 0.f);
  EXPECT_TRUE(view().receivedWithPrefix("editor/do/cancel_popup").empty());
  // waitForEvents makes sure the 6-pixel move reached the view before pumping. Any move beyond 5
  // pixels cancels the request, as in the unit test.
  const uint64_t before = view().pushedEvents;
  moveTo(cx - 30, cy + 6);
  EXPECT_TRUE(waitForEvents(before, 1));
  pump(32);
  EXPECT_FALSE(view().receivedWithPrefix("editor/do/cancel_popup").empty());
  button(1, false);
  pump(32);
}

TEST_F(InteractiveWidgetsTest, DialPixels)
{
  open();
  // osc/offset at 0.6: the value angle points straight up.
  setFromController("osc/offset", Value(0.6f));
  pump(100);
  // The probe dial's centre is (3.6, 5.75) in grid units, which is (173, 276) in pixels.
  const int cx = px(kProbeDialX + 1.f), cy = px(kProbeDialY + 1.f);
  const guitest::Snapshot snap = snapshot("dial_enabled.png");
  ASSERT_EQ(snap.width, kWidth);
  // Samples a pixel at a given angle and radius from the centre. Screen y grows downward, so 270
  // degrees points straight up.
  auto at = [&](float degrees, float radius)
  {
    const float a = degrees * 3.14159265f / 180.f;
    return snap.at(cx + static_cast<int>(std::lround(radius * std::cos(a))),
                   cy + static_cast<int>(std::lround(radius * std::sin(a))));
  };
  // 200 degrees is left and slightly up, inside the value angle. 330 degrees, up and to the right,
  // lies past the value angle.
  const Rgb sector = at(200.f, 20.f);
  EXPECT_LT(sector.r, 40) << guitest::toString(sector);
  EXPECT_GT(sector.b, 200) << "inside the value angle: the fill colour";
  const Rgb track = at(330.f, 20.f);
  EXPECT_LT(track.b, 200) << guitest::toString(track);
  EXPECT_LT(std::abs(track.r - track.b), 16) << "beyond the value angle: the track";
  const Rgb indicator = at(270.f, 26.f);
  EXPECT_GT(indicator.r, 200) << guitest::toString(indicator);
  EXPECT_LT(indicator.b, 60) << "the indicator";

  // Disabled: no sector and no indicator.
  widget("probe-dial").setProperty("enabled", Value(0.f));
  widget("probe-dial").setDirty(true);
  pump(100);
  const guitest::Snapshot off = snapshot("dial_disabled.png");
  // 3.4907 radians is the 200 degrees sampled before. With the dial disabled, that point shows red
  // and blue about equal.
  const Rgb noSector = off.at(cx + static_cast<int>(std::lround(20.f * std::cos(3.4907f))),
                              cy + static_cast<int>(std::lround(20.f * std::sin(3.4907f))));
  EXPECT_LT(std::abs(noSector.r - noSector.b), 16) << guitest::toString(noSector);
  const Rgb noIndicator = off.at(cx, cy - 26);
  EXPECT_LT(std::abs(noIndicator.r - noIndicator.b), 16) << guitest::toString(noIndicator);
}

TEST_F(InteractiveWidgetsTest, ItemPickerStepsWithTheRightBracketAndWraps)
{
  open();
  // The right bracket of a 3 x 0.5 picker at (5, 5.5).
  const int bx = px(5.f + 3.f) - 3, by = px(5.5f + 0.25f);
  handler_.edits.clear();
  click(1, bx, by);
  // One click makes one complete edit: a begin, at least one perform, and an end.
  pump(300);
  auto edits = editsOf(kVoicesId);
  ASSERT_GE(edits.size(), 3u);
  EXPECT_EQ(edits.front().kind, 'b');
  EXPECT_EQ(edits.back().kind, 'e');
  // The last perform before the end lands on 4/6.
  EXPECT_NEAR(edits[edits.size() - 2].value, 4.0 / 6.0, 1e-4);

  // Two more steps reach the last item ("8"); the next wraps to the first.
  pump(600);
  // Two more clicks, 600 ms apart so that neither is a double click, move the value on to the last
  // item.
  click(1, bx, by);
  pump(600);
  click(1, bx, by);
  pump(600);
  handler_.edits.clear();
  click(1, bx, by);
  pump(300);
  edits = editsOf(kVoicesId);
  ASSERT_GE(edits.size(), 3u);
  // From the last item, the next step goes back to 0.
  EXPECT_NEAR(edits[1].value, 1.0, 1e-4) << "began on the last item";
  EXPECT_NEAR(edits[edits.size() - 2].value, 0.0, 1e-4);
  snapshot("item_picker.png");
}

TEST_F(InteractiveWidgetsTest, TreePickerLoadsPatchesAndKeepsItsFileAcrossRescans)
{
  // Three patches, each with its own osc/ratio.
  const float ratios[3] = {0.1f, 0.3f, 0.5f};
  const char* names[3] = {"a.kopreset", "b.kopreset", "c.kopreset"};
  for (int i = 0; i < 3; ++i)
  {
    // Each patch file is the controller's state, in binary form, taken with a different ratio.
    probe(controller_).paramTree().setNormalizedValue(Path("osc/ratio"), Value(ratios[i]));
    const std::vector<uint8_t> bytes = probe(controller_).getPatchAsBinary();
    ASSERT_FALSE(bytes.empty());
    patchtest::writeFile(home_->patches() / names[i], std::string(bytes.begin(), bytes.end()));
  }
  // The controller itself starts at 3/7, so loading b shows up as a change to 0.3.
  probe(controller_).paramTree().setNormalizedValue(Path("osc/ratio"), Value(3.f / 7.f));
  open();
  auto& picker = static_cast<ko::ScrollingTreePicker&>(widget("patch-picker"));
  ASSERT_EQ(picker.items.size(), 3u);
  EXPECT_EQ(picker.selectedIndex, -1) << "\"default.kopreset\" is not in the folder";

  // The picker's right end is px(9) - 2 = 430, at px(6.5) = 312.
  const int bx = px(5.f + 4.f) - 2, by = px(6.25f + 0.25f);
  click(1, bx, by);  // from no selection to the first patch
  pump(600);
  peer_.messages.clear();
  // Loading b makes the processor peer see pause, then clear, then parameter values, and the
  // controller takes b's ratio of 0.3.
  click(1, bx, by);  // the next one
  pump(300);
  EXPECT_EQ(text(probe(controller_).paramTree().getRealValue(Path("current_patch"))), "b.kopreset");
  std::vector<std::string> ids;
  for (const auto& m : peer_.messages)
    ids.push_back(m.id);
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[0], "do/pause");
  EXPECT_EQ(ids[1], "do/clear");
  EXPECT_EQ(ids[2].rfind("set_param/", 0), 0u);
  EXPECT_NEAR(probe(controller_).paramTree().getNormalizedFloatValue(Path("osc/ratio")), 0.3f,
              1e-5f);
  snapshot("tree_picker.png");

  // A file that sorts first arrives; the collection is rescanned in place.
  patchtest::writeFile(home_->patches() / "0first.kopreset",
                       patchtest::readFile(home_->patches() / "c.kopreset"));
  // 0first.kopreset sorts before a, b and c. After the rescan the selection follows b to index 2
  // rather than staying at index 1.
  sendMessageToActor(probe(controller_).viewName(),
                     Message("editor/do/update_collection", Value("patches"), 0));
  pump(64);
  ASSERT_EQ(picker.items.size(), 4u);
  EXPECT_EQ(picker.selectedIndex, 2);
  // A click on the name asks for the popup and loads nothing.
  pump(600);
  peer_.messages.clear();
  view().received.clear();
  // px(7) is over the name, away from the right end.
  click(1, px(7.f), by);
  pump(300);
  EXPECT_TRUE(peer_.withPrefix("do/pause").empty());
  EXPECT_EQ(text(probe(controller_).paramTree().getRealValue(Path("current_patch"))), "b.kopreset");
  EXPECT_EQ(view().receivedWithPrefix("editor/do/request_popup").size(), 1u);
}

TEST_F(InteractiveWidgetsTest, TreePickerWithAMissingScaleSendsNoUndefinedValue)
{
  const auto scales = home_->music() / "Orvane" / "Scales";
  patchtest::writeFile(scales / "equal.scl", "! equal\n12\n");
  patchtest::writeFile(scales / "other.scl", "! other\n12\n");
  open();
  auto& picker = static_cast<ko::ScrollingTreePicker&>(widget("scale-picker"));
  ASSERT_EQ(picker.items.size(), 2u);
  EXPECT_EQ(picker.selectedIndex, -1) << "the default scale file is missing";
  peer_.messages.clear();
  // A click on the name chooses a file, and the parameter takes the name the picker gives it.
  click(1, px(11.f), px(5.75f));  // the name
  pump(600);
  EXPECT_EQ(text(probe(controller_).paramTree().getRealValue(Path("scale_file"))), "12-equal.scl");
  moveTo(px(11.f), px(5.75f));
  // X button 5 is the wheel turning down.
  button(5, true);  // and the wheel
  button(5, false);
  pump(400);
  const auto sent = peer_.withPrefix("set_param/scale_file");
  // Every scale_file value the processor received has to be text.
  for (const auto& m : sent)
    EXPECT_EQ(m.value.getType(), Value::kText) << "an undefined value erases the scale";
  EXPECT_FALSE(text(probe(controller_).paramTree().getRealValue(Path("scale_file"))).empty());
}

TEST_F(InteractiveWidgetsTest, PatcherDrawsSelectsAndDeletesACord)
{
  open();
  ASSERT_EQ(patcher().inputs.size(), 18u);
  ASSERT_EQ(patcher().outputs.size(), 32u);
  // Start from an empty patch.
  sendMessageToActor(
      probe(controller_).viewName(),
      Message("set_param/patcher_matrix", ko::Patcher::matrixToValue(ko::Patcher::Matrix32{}), 0));
  pump(64);
  ASSERT_TRUE(patcher().cords.empty());
  peer_.messages.clear();

  // From input 0 to output 5.
  const uint64_t framesBefore = view().frames;
  // The drag goes from input 0's centre (0.375, 3) to a point on output 5 at (2.25, 4.43), in 12
  // steps.
  dragLine(1, px(0.375f), px(3.f), px(0.1f + 5 * 0.4f + 0.15f), px(4.43f), 12);
  pump(64);
  const auto sent = matrixMessages();
  ASSERT_FALSE(sent.empty());
  // The patcher sends the matrix at most once per drawn frame, however many motion events the drag
  // had.
  EXPECT_LE(sent.size(), view().frames - framesBefore) << "at most one matrix per frame";
  const auto& last = sent.back();
  EXPECT_EQ(last.flags, 19);
  ASSERT_EQ(last.value.getBlobSize(), 128u);
  std::vector<uint32_t> expected(32, 0);
  // Input 0 maps to word 0, and output 5 to bit 5 of that word.
  expected[0] = 1u << 5;
  EXPECT_EQ(words(last.value), expected);
  ASSERT_EQ(patcher().cords.size(), 1u);

  // The unselected cord: 2 pixels wide at grid 48, on its horizontal run.
  const guitest::Snapshot plain = snapshot("patcher_cord.png");
  // The cord's horizontal run lies at y 3.25, which is pixel 156, and x 1.25 is pixel 60. The
  // panel colour is sampled 8 pixels above the run.
  const int runY = px(3.25f), probeX = px(1.25f);
  const Rgb panel = plain.at(probeX, runY - 8);
  // Cord pixels are orange; the shadow only darkens the panel.
  auto inked = [&](const guitest::Snapshot& s, int y)
  {
    // Red well above blue marks the orange cord. The shadow only darkens the panel, so it never
    // passes this test.
    const Rgb p = s.at(probeX, y);
    return p.r - p.b > 100;
  };
  int width = 0;
  for (int y = runY - 6; y <= runY + 6; ++y)
    width += inked(plain, y) ? 1 : 0;
  EXPECT_EQ(width, 2);

  // A click on the run selects it: 4 pixels, with a shadow beside.
  click(1, probeX, runY);
  pump(64);
  ASSERT_TRUE(patcher().cords.front()->selected);
  const guitest::Snapshot selected = snapshot("patcher_selected.png");
  width = 0;
  for (int y = runY - 6; y <= runY + 6; ++y)
    width += inked(selected, y) ? 1 : 0;
  EXPECT_EQ(width, 4);
  // Rows 3 above and 2 below the run are not cord, but their channel sum is more than 30 below the
  // panel's: this is the shadow.
  for (int y : {runY - 3, runY + 2})
  {
    const Rgb beside = selected.at(probeX, y);
    EXPECT_FALSE(inked(selected, y));
    EXPECT_LT(beside.r + beside.g + beside.b, panel.r + panel.g + panel.b - 30)
        << "shadow " << guitest::toString(beside);
  }

  // Delete removes it.
  peer_.messages.clear();
  const uint64_t before = view().pushedEvents;
  // Delete acts on the cord under the pointer, so the pointer is moved there first. The patch then
  // goes out as 32 zero words.
  moveTo(probeX, runY);
  key(XK_Delete, true);
  key(XK_Delete, false);
  ASSERT_TRUE(waitForEvents(before, 1));
  pump(64);
  ASSERT_FALSE(matrixMessages().empty());
  EXPECT_EQ(words(matrixMessages().back().value), std::vector<uint32_t>(32, 0));
  EXPECT_TRUE(patcher().cords.empty());
}

TEST_F(InteractiveWidgetsTest, JackAtAThirdShowsItsColour)
{
  open();
  auto& jack = static_cast<ko::PatcherInput&>(widget("in0"));
  // A signal of 1/3 on patcher_in_1 reaches input 0. That jack's colour (0.9, 0.5, 0.1) is about
  // (230, 128, 26) in bytes, and its centre must come within 8 of that.
  const float third = 1.f / 3.f;
  jack.receiveSignal(Value(&third, sizeof third), Symbol("patcher_in_1"));
  EXPECT_TRUE(jack.dirty);
  pump(100);
  const guitest::Snapshot snap = snapshot("patcher_jack.png");
  const Rgb centre = snap.at(px(0.375f), px(3.f));
  EXPECT_LE(channelDistance(centre, Rgb{230, 128, 26}), 8) << guitest::toString(centre);
}

TEST_F(InteractiveWidgetsTest, RevertDuringDragsEndsThemCleanly)
{
  open();
  // A jack drag that holds a connected cord when the patch is reverted.
  moveTo(px(0.875f), px(3.f));
  button(1, true);
  pump(16);
  // Six moves of 15 by 10 pixels, each one waited for, turn the press into a jack drag that holds
  // a cord.
  for (int i = 1; i <= 6; ++i)
  {
    const uint64_t before = view().pushedEvents;
    moveTo(px(0.875f) + 15 * i, px(3.f) + 10 * i);
    ASSERT_TRUE(waitForEvents(before, 1));
    pump(16);
  }
  ASSERT_NE(patcher().jackDragCord, nullptr);
  // Reverting to the saved patch in the middle of the drag has to drop the dragged cord and clear
  // the drag state.
  sendMessageToActor(probe(controller_).actorName(), Message("do/revert_to_saved", Value(), 0));
  pump(64);
  EXPECT_EQ(patcher().jackDragCord, nullptr);
  EXPECT_FALSE(patcher().jackDragActive);
  // Later moves and the release must not bring the drag back.
  for (int i = 7; i <= 9; ++i)
  {
    moveTo(px(0.875f) + 15 * i, px(4.4f));
    pump(16);
  }
  button(1, false);
  pump(64);

  // A mouse drag of a selected cord's end handle, reverted halfway.
  ASSERT_FALSE(patcher().cords.empty());
  ko::Cord& c = *patcher().cords.back();
  ASSERT_GE(c.points.size(), 4u);
  // Takes the middle of the run between points 1 and 2. Cord points are in the patcher's units,
  // and its top is at grid y 3.
  const Vec2 runPoint((c.points[1].x + c.points[2].x) / 2.f, c.points[1].y);
  click(1, px(runPoint.x), px(3.f + runPoint.y));
  // The 600 ms wait keeps the next press from counting as a double click.
  pump(600);
  const Vec2 handle = c.endBox.center();
  moveTo(px(handle.x), px(3.f + handle.y));
  button(1, true);
  pump(16);
  moveTo(px(handle.x) + 20, px(3.f + handle.y) - 10);
  pump(16);
  // Reverting while the end handle is held has to reset the mouse mode and drop the dragged cords.
  // The move and release that follow then change nothing.
  sendMessageToActor(probe(controller_).actorName(), Message("do/revert_to_saved", Value(), 0));
  pump(64);
  EXPECT_EQ(patcher().mouseMode, ko::Patcher::kNone);
  EXPECT_TRUE(patcher().draggedCords.empty());
  moveTo(px(handle.x) + 40, px(3.f + handle.y) - 20);
  pump(16);
  button(1, false);
  pump(64);
  snapshot("patcher_after_revert.png");
}
