// The editor's popups, view size, learn list and pulse-rate controls on an
// editor view made in process: which popup is current, what each is told in
// which order, where it floats, and what late or malformed requests change.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/ActorRegistry.h"
#include "editor/PluginEditorView.h"
#include "pluginterfaces/gui/iplugview.h"

using Steinberg::IPlugFrame;
using Steinberg::IPlugView;
using Steinberg::ViewRect;
using Steinberg::Vst::ziru::PluginEditorView;

namespace
{
struct Recorder : ko::Actor
{
  explicit Recorder(const char* name) { registerActor(ko::Path(Symbol(name)), this); }
  void handleMessage(Message m) override { got.push_back(m); }
  std::vector<std::string> take()
  {
    got.clear();
    dispatchQueuedMessages();
    std::vector<std::string> out;
    for (const Message& m : got)
      out.push_back(pathToText(m.address, '/').getText());
    return out;
  }
  std::vector<Message> got;
};

// Records what reaches it and keeps "set_prop" values as properties, as a
// popup's frame does.
struct Probe : ko::Widget
{
  Probe(std::initializer_list<ko::NamedValue> p) : ko::Widget(p) {}
  void handleMessage(Message m, MessageList* replies) override
  {
    messages.push_back(m);
    ko::Widget::handleMessage(m, replies);
  }
  std::vector<std::string> addresses() const
  {
    std::vector<std::string> out;
    for (const Message& m : messages)
      out.push_back(pathToText(m.address, '/').getText());
    return out;
  }
  std::vector<Message> messages;
};

class FrameRecorder : public IPlugFrame
{
 public:
  Steinberg::tresult PLUGIN_API resizeView(IPlugView*, ViewRect* r) override
  {
    sizes.push_back(*r);
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
  {
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  std::vector<ViewRect> sizes;
};

const ViewRect kRect{0, 0, 1040, 560};

std::vector<float> floats(const Value& v)
{
  std::vector<float> out;
  if (v.getType() == Value::kMatrix)
    for (size_t i = 0; i < v.getMatrixValue().packedSize(); ++i)
      out.push_back(v.getMatrixValue()[static_cast<int>(i)]);
  return out;
}

class EditorPopupsTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    // As the controller's createView sets them.
    view_.setGridUnits(ko::Vec2(13.f, 7.f));
    view_.setFixedRatio(true);
    view_.setGridSizeLimits(PluginEditorView::kMinGridSize, PluginEditorView::kMaxGridSize);
    for (const char* key : {"param_popup", "files_popup", "scope_popup", "message_popup"})
      view_.widgets().addWidget<Probe>(key, {{"bounds", Value({0.f, 0.f, 0.f, 0.f})},
                                             {"state", Value("closed")},
                                             {"content_size", Value({0.f, 0.f, 3.f, 5.f})}});
    view_.setupWidgetBindings(view_.getDescriptions());
    controller_.take();
  }
  Probe& probe(const char* key) { return static_cast<Probe&>(*view_.findWidget(key)); }
  void send(const char* address, const Value& v = Value())
  {
    view_.handleMessage(Message(address, v, 0));
  }
  // What a control sends to ask for a popup beside its bounds.
  void request(const char* key, std::vector<float> bounds, float open, const char* side = nullptr)
  {
    send("editor/do/set_popup_widget", Value(key));
    send("editor/set_popup_prop/target_bounds",
         Value({bounds[0], bounds[1], bounds[2], bounds[3]}));
    if (side != nullptr)
      send("editor/set_popup_prop/float_side", Value(side));
    send("editor/do/request_popup", Value(open));
  }
  // The popup's own end of closing.
  void closed(const char* key)
  {
    probe(key).setProperty("state", Value("closed"));
    send("editor/do/popup_closed");
  }

  PluginEditorView view_{nullptr, &kRect, "EdPop", 5};
  Recorder controller_{"EdPopcontroller5"};
};

TEST_F(EditorPopupsTest, PlacedBesideTheTargetInsideThePanel)
{
  // A dial of the upper row: the popup floats below it, pushed up and left
  // into the panel.
  request("param_popup", {9.6875f, 2.1875f, 0.625f, 0.625f}, 1.f);
  EXPECT_EQ(view_.popups().current(), ko::Path("param_popup"));
  const std::vector<std::string> expected = {
      "set_prop/target_bounds",  "set_prop/target", "do/update_paths", "set_prop/float_side",
      "set_prop/content_bounds", "set_prop/state",  "set_prop/state"};
  EXPECT_EQ(probe("param_popup").addresses(), expected);
  EXPECT_EQ(probe("param_popup").getTextProperty("float_side"), ko::TextFragment("bottom"));
  const std::vector<float> content = floats(probe("param_popup").getProperty("content_bounds"));
  ASSERT_EQ(content.size(), 4u);
  EXPECT_FLOAT_EQ(content[0], 8.5f);
  EXPECT_FLOAT_EQ(content[1], 1.875f);
  EXPECT_FLOAT_EQ(content[2], 3.f);
  EXPECT_FLOAT_EQ(content[3], 5.f);
  EXPECT_EQ(probe("param_popup").getTextProperty("state"), ko::TextFragment("opening"));
  EXPECT_FALSE(view_.popups().properties().properties.hasChildren());

  struct Case
  {
    const char* what;
    std::vector<float> target;
    const char* side;
    const char* placedSide;
    std::vector<float> content;
  };
  const Case cases[] = {
      // Centre 4.8125 is below the middle: above the dial whatever was asked.
      {"lower row", {9.6875f, 4.5f, 0.625f, 0.625f}, "bottom", "top", {8.5f, 0.125f, 3.f, 5.f}},
      {"right of a picker", {1.f, 1.f, 1.f, 0.5f}, "right", "right", {2.75f, 0.125f, 3.f, 5.f}},
      {"left at the edge", {1.f, 1.f, 1.f, 0.5f}, "left", "left", {0.125f, 0.125f, 3.f, 5.f}},
      {"unknown side", {1.f, 1.f, 1.f, 0.5f}, "middle", "middle", {0.125f, 0.125f, 0.f, 0.f}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    closed("param_popup");
    probe("param_popup").messages.clear();
    request("param_popup", c.target, 0.f, c.side);
    EXPECT_EQ(probe("param_popup").getTextProperty("float_side"), ko::TextFragment(c.placedSide));
    EXPECT_EQ(floats(probe("param_popup").getProperty("content_bounds")), c.content);
    EXPECT_EQ(probe("param_popup").getTextProperty("state"), ko::TextFragment("pre_open"));
  }
}

TEST_F(EditorPopupsTest, RequestsWhileAPopupIsShownWaitForItsEnd)
{
  request("files_popup", {1.f, 0.f, 0.5f, 0.5f}, 1.f);
  probe("files_popup").setProperty("state", Value("open"));
  request("param_popup", {9.f, 2.f, 0.5f, 0.5f}, 1.f);
  request("scope_popup", {5.f, 5.f, 0.5f, 0.5f}, 0.f);
  EXPECT_EQ(probe("files_popup").getTextProperty("state"), ko::TextFragment("closing"));
  EXPECT_EQ(view_.popups().current(), ko::Path("files_popup"));
  EXPECT_TRUE(probe("param_popup").messages.empty());
  EXPECT_TRUE(probe("scope_popup").messages.empty());

  // A notice while the current popup is still closing is someone else's
  // (a cancelled popup's, say): it changes nothing.
  send("editor/do/popup_closed");
  EXPECT_EQ(view_.popups().current(), ko::Path("files_popup"));
  EXPECT_TRUE(controller_.take().empty());

  closed("files_popup");
  EXPECT_EQ(controller_.take(), std::vector<std::string>{"do/stop_learn"});
  // Only the later of the two waiting requests opens, with its own open flag.
  EXPECT_EQ(view_.popups().current(), ko::Path("scope_popup"));
  EXPECT_TRUE(probe("param_popup").messages.empty());
  EXPECT_EQ(probe("scope_popup").getTextProperty("state"), ko::TextFragment("pre_open"));
  EXPECT_EQ(view_.popups().pending().getSize(), 0);

  // A second late notice: the new popup is not closed, so it stays current.
  send("editor/do/popup_closed");
  EXPECT_EQ(view_.popups().current(), ko::Path("scope_popup"));
  EXPECT_TRUE(controller_.take().empty());
}

TEST_F(EditorPopupsTest, TheCancelDropsOnlyAPreparedPopup)
{
  request("param_popup", {9.f, 2.f, 0.5f, 0.5f}, 0.f);
  send("editor/do/cancel_popup");
  EXPECT_EQ(probe("param_popup").getTextProperty("state"), ko::TextFragment("cancel"));
  EXPECT_EQ(view_.popups().current().getSize(), 0);

  // A dial click, then "file" at once: the file menu is current and closes
  // on the next click outside, whatever the cancelled popup reports later.
  request("files_popup", {1.f, 0.f, 0.5f, 0.5f}, 1.f);
  EXPECT_EQ(view_.popups().current(), ko::Path("files_popup"));
  probe("param_popup").setProperty("state", Value("closed"));
  send("editor/do/popup_closed");
  EXPECT_EQ(view_.popups().current(), ko::Path("files_popup"));
  probe("files_popup").setProperty("state", Value("open"));
  GUIEvent down;
  down.type = Symbol("down");
  down.position = ko::Vec2(12.f, 6.f);
  view_.onGUIEvent(down);
  EXPECT_EQ(probe("files_popup").getTextProperty("state"), ko::TextFragment("closing"));

  // Opening at once: the cancel forgets only the waiting request.
  closed("files_popup");
  request("files_popup", {1.f, 0.f, 0.5f, 0.5f}, 1.f);
  request("scope_popup", {5.f, 5.f, 0.5f, 0.5f}, 1.f);
  send("editor/do/cancel_popup");
  EXPECT_EQ(view_.popups().current(), ko::Path("files_popup"));
  EXPECT_EQ(view_.popups().pending().getSize(), 0);
  closed("files_popup");
  EXPECT_EQ(view_.popups().current().getSize(), 0);
  EXPECT_TRUE(probe("scope_popup").messages.empty());
}

// The controller's texts for the message box (an import's progress and
// outcome, a refused save) arrive whenever its worker and timer get there:
// before the box has opened, while it is open, after the user closed it.
// Each reaches the box, in every order, and no other popup.
TEST_F(EditorPopupsTest, TextsForTheMessageBoxReachItWhateverIsOnScreen)
{
  Probe& box = probe("message_popup");
  auto label = [&] { return std::string(box.getTextProperty("message").getText()); };
  auto state = [&](const char* key)
  { return std::string(probe(key).getTextProperty("state").getText()); };
  // The box became the popup on screen, opening with the text.
  auto opensWith = [&](const char* text)
  {
    EXPECT_EQ(view_.popups().current(), ko::Path("message_popup"));
    EXPECT_EQ(label(), text);
    EXPECT_EQ(state("message_popup"), "opening");
  };

  // The box asked for while a menu is on screen waits for the menu's end;
  // what arrives meanwhile is what it opens with.
  request("files_popup", {1.f, 0.f, 0.5f, 0.5f}, 1.f);
  probe("files_popup").setProperty("state", Value("open"));
  send("editor/do/show_message", Value("Importing analysis..."));
  EXPECT_EQ(state("files_popup"), "closing");
  EXPECT_EQ(view_.popups().pending(), ko::Path("message_popup"));
  send("editor/do/update_message", Value("Importing 1 of 1: a.kfo"));
  send("editor/do/show_message", Value("Imported 1 of 1 files."));
  EXPECT_EQ(view_.popups().current(), ko::Path("files_popup"));
  closed("files_popup");
  opensWith("Imported 1 of 1 files.");

  // On screen: a text changes its label and nothing else.
  box.setProperty("state", Value("open"));
  for (const char* address : {"editor/do/update_message", "editor/do/show_message"})
  {
    SCOPED_TRACE(address);
    box.messages.clear();
    send(address, Value(address));
    EXPECT_EQ(box.addresses(), std::vector<std::string>{"set_prop/message"});
    EXPECT_EQ(label(), address);
    EXPECT_EQ(state("message_popup"), "open");
    EXPECT_EQ(view_.popups().pending().getSize(), 0);
  }

  // Closed by the user: progress only changes the label; the outcome opens
  // the box again once its end is reported, without closing it twice.
  box.setProperty("state", Value("closing"));
  send("editor/do/update_message", Value("Importing 2 of 2: b.kfo"));
  EXPECT_EQ(view_.popups().pending().getSize(), 0);
  box.messages.clear();
  send("editor/do/show_message", Value("Imported 2 of 2 files."));
  EXPECT_EQ(box.addresses(), std::vector<std::string>{"set_prop/message"});
  EXPECT_EQ(view_.popups().pending(), ko::Path("message_popup"));
  closed("message_popup");
  opensWith("Imported 2 of 2 files.");

  // Closed, and another popup opened since: that one closes for the box.
  box.setProperty("state", Value("open"));
  GUIEvent down;
  down.type = Symbol("down");
  down.position = ko::Vec2(12.f, 6.f);
  view_.onGUIEvent(down);
  closed("message_popup");
  send("editor/do/update_message", Value("not shown"));
  EXPECT_EQ(view_.popups().current().getSize(), 0);
  request("scope_popup", {5.f, 5.f, 0.5f, 0.5f}, 1.f);
  send("editor/do/show_message", Value("Imported 3 of 3 files."));
  EXPECT_EQ(state("scope_popup"), "closing");
  closed("scope_popup");
  opensWith("Imported 3 of 3 files.");

  // A dial's hold cancelled while the box waits: the box still opens.
  closed("message_popup");
  request("param_popup", {9.f, 2.f, 0.5f, 0.5f}, 0.f);
  send("editor/do/show_message", Value("Imported 4 of 4 files."));
  send("editor/do/cancel_popup");
  EXPECT_EQ(view_.popups().pending(), ko::Path("message_popup"));
  closed("param_popup");
  opensWith("Imported 4 of 4 files.");

  // No other popup was ever told a text of the box's.
  for (const char* key : {"files_popup", "scope_popup", "param_popup"})
    for (const std::string& address : probe(key).addresses())
      EXPECT_NE(address, "set_prop/message") << key;
}

TEST_F(EditorPopupsTest, RequestsForKeysThatHoldNoPopupAreIgnored)
{
  struct Case
  {
    const char* what;
    Value key;
  };
  const Case cases[] = {
      {"never set", Value()},
      {"not a text", Value(1.f)},
      {"a control", Value("patcher")},
      {"a popup name without a widget", Value("header_popup")},
      {"a path below a popup", Value("files_popup/title")},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    if (c.key.getType() != Value::kUndefined)
      send("editor/do/set_popup_widget", c.key);
    send("editor/do/request_popup", Value(1.f));
    EXPECT_EQ(view_.popups().current().getSize(), 0);
    EXPECT_EQ(view_.widgets().getNode()->getNode(ko::Path("patcher")), nullptr) << "no slot made";
    EXPECT_EQ(view_.widgets().getNode()->getNode(ko::Path("header_popup")), nullptr);
  }
  send("editor/popup/set_prop/x", Value(1.f));
  EXPECT_TRUE(probe("files_popup").messages.empty());
}

TEST_F(EditorPopupsTest, StarWidgetsShowTheTargetsSubParameters)
{
  ko::Widget& popup = probe("param_popup");
  ko::WidgetCollection children(view_.widgets().getNode()->getNode(ko::Path("param_popup")));
  children.addWidget<Probe>("rate", {{"param", Value("*/lfo/rate")}});
  children.addWidget<Probe>("source", {{"param", Value("*/learn/source")}});
  children.addWidget<Probe>("plain", {{"param", Value("gui/numbers")}});
  auto child = [&](const char* key) -> Probe&
  { return static_cast<Probe&>(**children.getNode()->getValuePtr(ko::Path(key))); };

  view_.params().setNormalizedValue("partials/time/lfo/rate", Value(0.25f));
  struct Case
  {
    uint32_t source;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {74, {"do/add_item/cc74"}}, {464, {"do/add_item/cc74"}}, {0, {}}, {130, {}}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.source);
    view_.params().setNormalizedValue("partials/time/learn/source", Value(c.source));
    for (const char* k : {"rate", "source"})
      child(k).messages.clear();
    send("editor/do/set_popup_widget", Value("param_popup"));
    send("editor/set_popup_prop/modal_param", Value("partials/time"));
    send("editor/do/request_popup", Value(1.f));
    EXPECT_EQ(popup.getTextProperty("target"), ko::TextFragment("partials/time"));
    ASSERT_EQ(child("rate").messages.size(), 1u);
    EXPECT_EQ(child("rate").addresses()[0], "set_param/*/lfo/rate");
    EXPECT_FLOAT_EQ(child("rate").messages[0].value.getFloatValue(), 0.25f);
    EXPECT_EQ(child("rate").getFloatProperty("enabled"), 1.f);
    std::vector<std::string> expected = {"do/clear_items"};
    expected.insert(expected.end(), c.items.begin(), c.items.end());
    EXPECT_EQ(child("source").addresses(), expected);
    EXPECT_TRUE(child("plain").messages.empty());
    closed("param_popup");
    EXPECT_EQ(view_.popupTarget().getSize(), 0);
  }

  // While open, later changes of the target's sub-parameters follow.
  send("editor/do/set_popup_widget", Value("param_popup"));
  send("editor/set_popup_prop/modal_param", Value("partials/time"));
  send("editor/do/request_popup", Value(1.f));
  child("rate").messages.clear();
  send("editor/set_param/partials/time/lfo/rate", Value(0.5f));
  ASSERT_EQ(child("rate").messages.size(), 1u);
  EXPECT_EQ(child("rate").addresses()[0], "set_param/*/lfo/rate");
  closed("param_popup");

  // A target without an LFO: its rate widget is disabled.
  send("editor/do/set_popup_widget", Value("param_popup"));
  send("editor/set_popup_prop/modal_param", Value("partials/loop"));
  send("editor/do/request_popup", Value(1.f));
  EXPECT_EQ(view_.popupTarget(), ko::Path("partials/loop"));
  EXPECT_EQ(child("rate").getFloatProperty("enabled"), 0.f);
  EXPECT_EQ(child("source").getFloatProperty("enabled"), 1.f);
  closed("param_popup");

  // A "*" path is no target: the popup keeps the one it had (none).
  send("editor/do/set_popup_widget", Value("param_popup"));
  send("editor/set_popup_prop/modal_param", Value("*/lfo/rate"));
  send("editor/do/request_popup", Value(1.f));
  EXPECT_EQ(view_.popupTarget().getSize(), 0);
  EXPECT_EQ(child("rate").getFloatProperty("enabled"), 0.f);
}

TEST_F(EditorPopupsTest, RemovedForgetsEveryPopup)
{
  request("files_popup", {1.f, 0.f, 0.5f, 0.5f}, 1.f);
  request("param_popup", {9.f, 2.f, 0.5f, 0.5f}, 1.f);
  send("editor/set_popup_prop/modal_param", Value("partials/time"));
  EXPECT_EQ(view_.removed(), Steinberg::kResultOk);
  EXPECT_EQ(view_.popups().current().getSize(), 0);
  EXPECT_EQ(view_.popups().pending().getSize(), 0);
  EXPECT_EQ(view_.popups().requested().getSize(), 0);
  EXPECT_EQ(view_.popupTarget().getSize(), 0);
  EXPECT_FALSE(view_.popups().properties().properties.hasChildren());
  EXPECT_FALSE(view_.widgetsByPopupParam().hasChildren());
  // No ghost close and no stop_learn from a request after the next build.
  view_.widgets().addWidget<Probe>("files_popup", {{"state", Value("closed")}});
  controller_.take();
  request("files_popup", {1.f, 0.f, 0.5f, 0.5f}, 1.f);
  EXPECT_EQ(probe("files_popup").getTextProperty("state"), ko::TextFragment("opening"));
  EXPECT_TRUE(controller_.take().empty());
}

TEST_F(EditorPopupsTest, ViewSizeChanges)
{
  FrameRecorder frame;
  view_.setFrame(&frame);
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    const char* what;
    Value value;
    uint32_t flags;
    bool resizes;
    int width, height;
    bool reported;
  };
  Matrix twoByThree(2, 3, 1);
  const Case cases[] = {
      {"too small", Value({400.f, 200.f}), 0, true, 520, 280, true},
      {"too large", Value({5000.f, 2000.f}), 0, true, 3120, 1680, true},
      {"from the controller", Value({1300.f, 700.f}), 4, true, 1300, 700, false},
      {"a fraction", Value({600.7f, 400.f}), 0, true, 600, 400, true},
      {"three floats", Value({600.f, 400.f, 1.f}), 0, false, 0, 0, false},
      {"one float", Value(600.f), 0, false, 0, 0, false},
      {"a 2 x 3 matrix", Value(twoByThree), 0, false, 0, 0, false},
      {"not a number", Value({nan, 400.f}), 0, false, 0, 0, false},
      {"infinite", Value({600.f, inf}), 0, false, 0, 0, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    frame.sizes.clear();
    view_.params().setRealValue("view_size", Value({1.f, 1.f}));
    view_.handleMessage(Message("editor/set_param/view_size", c.value, c.flags));
    ViewRect r;
    view_.getSize(&r);
    std::vector<Message> sent;
    controller_.take();
    sent = controller_.got;
    if (!c.resizes)
    {
      EXPECT_TRUE(frame.sizes.empty());
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(floats(view_.params().getRealValue("view_size")), (std::vector<float>{1.f, 1.f}));
      continue;
    }
    EXPECT_EQ(r.getWidth(), c.width);
    EXPECT_EQ(r.getHeight(), c.height);
    ASSERT_EQ(frame.sizes.size(), 1u);
    EXPECT_EQ(frame.sizes[0].getWidth(), c.width);
    // The editor keeps what was asked; the controller gets what was applied.
    EXPECT_EQ(floats(view_.params().getRealValue("view_size")), floats(c.value));
    ASSERT_EQ(sent.size(), c.reported ? 1u : 0u);
    if (c.reported)
    {
      EXPECT_EQ(std::string(pathToText(sent[0].address, '/').getText()), "set_param/view_size");
      EXPECT_EQ(floats(sent[0].value),
                (std::vector<float>{std::min(std::max(floats(c.value)[0], 520.f), 3120.f),
                                    std::min(std::max(floats(c.value)[1], 280.f), 1680.f)}));
    }
  }
  view_.setFrame(nullptr);
}

TEST_F(EditorPopupsTest, PulseSyncShowsOneOfTheRateControls)
{
  // Before the panel has the controls, nothing changes but the value.
  send("editor/set_param/pulses/sync", Value(1.f));
  EXPECT_EQ(controller_.take(), std::vector<std::string>{"set_param/pulses/sync"});

  view_.widgets().addWidget<Probe>("pul-rate", {{"visible", Value(1.f)}});
  view_.widgets().addWidget<Probe>("pul-ratio", {{"visible", Value(1.f)}});
  view_.rootView().background.addWidget<Probe>("pul-bpm", {{"visible", Value(1.f)}});
  view_.rootView().background.addWidget<Probe>("pul-hostratio", {{"visible", Value(1.f)}});
  auto visible = [&](const char* key, bool background)
  {
    ko::WidgetCollection& c = background ? view_.rootView().background : view_.widgets();
    return (*c.getNode()->getValuePtr(ko::Path(key)))->getFloatProperty("visible");
  };
  struct Case
  {
    float sync;
    float rate;
  };
  for (const Case& c : {Case{0.f, 1.f}, Case{1.f, 0.f}, Case{0.5f, 0.f}, Case{0.f, 1.f}})
  {
    SCOPED_TRACE(c.sync);
    view_.rootView().setDirty(false);
    send("editor/set_param/pulses/sync", Value(c.sync));
    EXPECT_EQ(visible("pul-rate", false), c.rate);
    EXPECT_EQ(visible("pul-bpm", true), c.rate);
    EXPECT_EQ(visible("pul-ratio", false), 1.f - c.rate);
    EXPECT_EQ(visible("pul-hostratio", true), 1.f - c.rate);
    EXPECT_TRUE(view_.rootView().dirty);
    EXPECT_FLOAT_EQ(view_.params().getNormalizedValue("pulses/sync").getFloatValue(), c.sync);
  }
}
}  // namespace
