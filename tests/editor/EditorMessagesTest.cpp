// The editor's message handling, on an editor view made in process (no host
// window needed): what is stored, what goes to the controller and to which
// widgets, and what a full queue keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ActorRegistry.h"
#include "editor/PluginEditorView.h"

using Steinberg::ViewRect;
using Steinberg::Vst::ziru::PluginEditorView;

namespace
{
// Stands in the controller's place in the actor registry and keeps what it gets.
struct Recorder : ko::Actor
{
  explicit Recorder(const char* name) { registerActor(ko::Path(Symbol(name)), this); }
  void handleMessage(Message m) override { got.push_back(m); }
  // Empties the record first and only then dispatches, so the result holds just what was queued
  // for this actor since the last call. Messages sent by name wait in the actor's queue until
  // dispatchQueuedMessages hands each of them to handleMessage.
  std::vector<Message> take()
  {
    got.clear();
    dispatchQueuedMessages();
    return got;
  }
  std::vector<Message> got;
};

// A widget that records what reaches it.
struct Probe : ko::Widget
{
  Probe(std::initializer_list<ko::NamedValue> p) : ko::Widget(p) {}
  // Records the message and then lets the base widget handle it, so a message such as
  // "set_prop/state" still changes the probe's properties, as the popup test checks after a click
  // outside.
  void handleMessage(Message m, MessageList* replies) override
  {
    messages.push_back(m);
    ko::Widget::handleMessage(m, replies);
  }
  // Counts resizes, so a layout can be checked to reach each widget exactly once.
  void resize(DrawContext) override { ++resizes; }
  // Keeps every signal's name in arrival order but only the value of the latest one.
  void receiveSignal(const Value& v, Symbol name) override
  {
    signals.push_back(name);
    lastSignal = v;
  }
  std::vector<Message> messages;
  std::vector<Symbol> signals;
  Value lastSignal;
  int resizes{0};
};

// Gives the tests the editor's queue.
class TestView : public PluginEditorView
{
 public:
  // Prefix "EdMsg" with instance 3 gives the view's actor the name "EdMsgview3" and makes it send
  // to "EdMsgcontroller3", the names the fixture and the full-queue cases use.
  TestView() : PluginEditorView(nullptr, &kRect, "EdMsg", 3) {}
  std::vector<std::string> queued()
  {
    std::vector<std::string> out;
    // Pops every entry, so the queue is empty afterwards; a second call returns nothing until more
    // messages arrive.
    while (!messageQueue_.empty())
      out.push_back(pathToText(messageQueue_.pop().address, '/').getText());
    return out;
  }
  static const ViewRect kRect;
};
const ViewRect TestView::kRect{0, 0, 1040, 560};

std::string text(const Message& m)
{
  return pathToText(m.address, '/').getText();
}

class EditorMessagesTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    // Each probe is bound by its "param" or "signal_name" property, and the bindings are made once
    // all of them are added.
    view_.widgets().addWidget<Probe>("ratio", {{"param", Value("osc/ratio")}});
    view_.widgets().addWidget<Probe>("numbers", {{"param", Value("gui/numbers")}});
    view_.widgets().addWidget<Probe>("sync", {{"param", Value("pulses/sync")}});
    view_.widgets().addWidget<Probe>("par-partials", {{"signal_name", Value("partials_time")}});
    view_.widgets().addWidget<Probe>("scope", {{"signal_name", Value("scope")}});
    view_.widgets().addWidget<Probe>("patcher", {});
    view_.setupWidgetBindings(view_.getDescriptions());
    // Binding sends messages to the controller; they are discarded here, so each test counts only
    // the messages it causes.
    controller_.take();  // the subscriptions
  }
  Probe& probe(const char* key) { return static_cast<Probe&>(*view_.findWidget(key)); }

  TestView view_;
  Recorder controller_{"EdMsgcontroller3"};
};

TEST_F(EditorMessagesTest, SetParamIsStoredForwardedAndShownUnlessFromTheController)
{
  // The "editor/" prefix marks a change made in the editor: it is stored, shown on the bound
  // widget and sent on to the controller without the prefix.
  view_.handleMessage(Message("editor/set_param/osc/ratio", Value(0.25f), 0));
  EXPECT_FLOAT_EQ(view_.params().getNormalizedValue("osc/ratio").getFloatValue(), 0.25f);
  std::vector<Message> sent = controller_.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(text(sent[0]), "set_param/osc/ratio");
  ASSERT_EQ(probe("ratio").messages.size(), 1u);

  // Without the prefix the change comes from the controller (flags 4): it is stored and shown but
  // never echoed back.
  view_.handleMessage(Message("set_param/osc/ratio", Value(0.5f), 4));
  EXPECT_FLOAT_EQ(view_.params().getNormalizedValue("osc/ratio").getFloatValue(), 0.5f);
  EXPECT_TRUE(controller_.take().empty());
  EXPECT_EQ(probe("ratio").messages.size(), 2u);
}

// A widget without a parameter name sends "set_param" alone, perhaps on
// every frame: the editor says so once, not once a frame.
TEST_F(EditorMessagesTest, ASetParamWithoutANameIsReportedOnce)
{
  // Thirty frames must print exactly one line, so a warning on every frame would fail the exact
  // match.
  testing::internal::CaptureStdout();
  for (int frame = 0; frame < 30; ++frame)
    view_.handleMessage(Message("editor/set_param", Value(0.5f), 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "setting null param! \n");
}

TEST_F(EditorMessagesTest, GuiParametersSetTheStyleNotTheEditorsValues)
{
  const Value before = view_.params().getNormalizedValue("gui/numbers");
  // The property starts at 0 and the dirty flag is cleared, so both checks below can only pass if
  // the message changes them.
  view_.style().setProperty("draw_dial_numbers", Value(0.f));
  view_.rootView().setDirty(false);
  view_.handleMessage(Message("set_param/gui/numbers", Value(1.f), 0));
  EXPECT_TRUE(view_.style().getBoolProperty("draw_dial_numbers"));
  EXPECT_TRUE(view_.rootView().dirty);
  EXPECT_EQ(view_.params().getNormalizedValue("gui/numbers").getFloatValue(),
            before.getFloatValue());
  EXPECT_EQ(controller_.take().size(), 1u);
  EXPECT_EQ(probe("numbers").messages.size(), 1u);

  // "gui/scroll" sets "reverse_scroll"; with flags 4 it is treated like a value from the
  // controller and is not forwarded.
  view_.handleMessage(Message("set_param/gui/scroll", Value(1.f), 4));
  EXPECT_TRUE(view_.style().getBoolProperty("reverse_scroll"));
  EXPECT_TRUE(controller_.take().empty());
}

TEST_F(EditorMessagesTest, PulseSyncIsStoredLikeAnyParameter)
{
  view_.handleMessage(Message("set_param/pulses/sync", Value(1.f), 0));
  EXPECT_FLOAT_EQ(view_.params().getNormalizedValue("pulses/sync").getFloatValue(), 1.f);
  EXPECT_EQ(controller_.take().size(), 1u);
  EXPECT_EQ(probe("sync").messages.size(), 1u);
}

TEST_F(EditorMessagesTest, SignalsReachOnlyTheirSubscribersWithTheirName)
{
  // Signals go by the widget's "signal_name", not its key: "partials_time" reaches the widget
  // keyed "par-partials".
  view_.handleMessage(Message("set_signal/partials_time", Value(0.75f), 0));
  ASSERT_EQ(probe("par-partials").signals.size(), 1u);
  EXPECT_EQ(probe("par-partials").signals[0], Symbol("partials_time"));
  EXPECT_FLOAT_EQ(probe("par-partials").lastSignal.getFloatValue(), 0.75f);
  EXPECT_TRUE(probe("scope").signals.empty());
  // A signal with no subscriber is dropped, and the "editor/" prefix reaches "scope" just as a
  // plain address would.
  view_.handleMessage(Message("set_signal/nobody", Value(1.f), 0));
  view_.handleMessage(Message("editor/set_signal/scope", Value(1.f), 0));
  EXPECT_EQ(probe("par-partials").signals.size(), 1u);
  EXPECT_EQ(probe("scope").signals.size(), 1u);
}

TEST_F(EditorMessagesTest, ForwardsToWidgetsAndController)
{
  // A leading widget name routes the rest of the address to that widget: "patcher/" reaches the
  // probe "patcher", and "partials/" reaches "par-partials".
  view_.handleMessage(Message("patcher/do/delete_selected", Value(), 0));
  ASSERT_EQ(probe("patcher").messages.size(), 1u);
  EXPECT_EQ(text(probe("patcher").messages[0]), "do/delete_selected");
  view_.handleMessage(Message("partials/set_prop/x", Value(1.f), 0));
  ASSERT_EQ(probe("par-partials").messages.size(), 1u);
  EXPECT_EQ(text(probe("par-partials").messages[0]), "set_prop/x");
  // No popup is current: nothing to pass to.
  view_.handleMessage(Message("popup/set_prop/x", Value(1.f), 0));

  // "controller/" is stripped and the rest is forwarded with its value and flags unchanged.
  view_.handleMessage(Message("controller/do/stop_learn", Value(2.f), 1));
  std::vector<Message> sent = controller_.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(text(sent[0]), "do/stop_learn");
  EXPECT_EQ(sent[0].flags, 1u);
  EXPECT_FLOAT_EQ(sent[0].value.getFloatValue(), 2.f);
}

TEST_F(EditorMessagesTest, PopupPropertiesAndCommands)
{
  // Only the first element of the address after "set_popup_prop" names the stored property. The
  // rest of the path is not stored, whole or in part.
  view_.handleMessage(Message("set_popup_prop/popup_size/content_size", Value(3.f), 0));
  EXPECT_TRUE(view_.popups().properties().hasProperty("popup_size"));
  EXPECT_FALSE(view_.popups().properties().hasProperty("popup_size/content_size"));
  EXPECT_FALSE(view_.popups().properties().hasProperty("content_size"));

  view_.handleMessage(Message("editor/do/display_version", Value(), 0));
  EXPECT_EQ(view_.popups().properties().getTextProperty("message"),
            ko::TextFragment("Ziru " ZIRU_VERSION " (x86_64)"));

  // A text value names the requested popup, and a value that is not text clears the request to an
  // empty path.
  view_.handleMessage(Message("do/set_popup_widget", Value("scope_popup"), 0));
  EXPECT_EQ(view_.popups().requested(), ko::Path("scope_popup"));
  view_.handleMessage(Message("do/set_popup_widget", Value(1.f), 0));
  EXPECT_EQ(view_.popups().requested().getSize(), 0);

  // Without a controller there are no collections or partials to hand out.
  view_.handleMessage(Message("do/update_collection", Value("patches"), 0));
  // With a null controller neither request gives "par-partials" anything.
  view_.handleMessage(Message("do/update_partials", Value(), 0));
  EXPECT_TRUE(probe("par-partials").messages.empty());
}

TEST_F(EditorMessagesTest, UnknownAddressesChangeNothing)
{
  // None of these addresses matches a route, so neither the controller nor any widget receives
  // anything.
  for (const char* address : {"do/close_popup", "nothing/at/all", "do/unknown", "set_prop/x"})
    view_.handleMessage(Message(address, Value(1.f), 0));
  EXPECT_TRUE(controller_.take().empty());
  EXPECT_TRUE(probe("patcher").messages.empty());
  EXPECT_TRUE(probe("ratio").messages.empty());
}

TEST_F(EditorMessagesTest, DeleteKeyAndClicksOutsideTheOpenPopup)
{
  // Key code 127 deletes the patcher's selection through the same "do/delete_selected" command;
  // any other key, such as 'a', sends nothing.
  GUIEvent key;
  key.type = Symbol("keydown");
  key.keyCode = 127;
  view_.onGUIEvent(key);
  ASSERT_EQ(probe("patcher").messages.size(), 1u);
  EXPECT_EQ(text(probe("patcher").messages[0]), "do/delete_selected");
  key.keyCode = 'a';
  view_.onGUIEvent(key);
  EXPECT_EQ(probe("patcher").messages.size(), 1u);

  // Bounds {4, 2, 3, 2} cover x from 4 up to 7 and y from 2 up to 4, the left and top edges
  // included.
  view_.widgets().addWidget<Probe>(
      "scope_popup", {{"bounds", Value({4.f, 2.f, 3.f, 2.f})}, {"state", Value("open")}});
  // Placed and opened at once: the opening's own messages are not clicks.
  view_.popups().open(false, ko::Path("scope_popup"));
  ASSERT_EQ(view_.popups().current(), ko::Path("scope_popup"));
  // After opening, the state is set to "open" and the messages are cleared, so only the clicks
  // below are counted.
  probe("scope_popup").setProperty("state", Value("open"));
  probe("scope_popup").messages.clear();
  auto click = [&](float x, float y)
  {
    GUIEvent e;
    e.type = Symbol("down");
    e.position = ko::Vec2(x, y);
    view_.onGUIEvent(e);
    // Returns the total number of messages received so far, not the number this click caused.
    return probe("scope_popup").messages.size();
  };
  EXPECT_EQ(click(4.f, 2.f), 0u);  // left and top edges are inside
  EXPECT_EQ(click(6.9f, 3.9f), 0u);
  // At x = 4 + 3 = 7 the click is just outside the bounds, so the popup is sent "set_prop/state".
  // The base widget applies it, which is why the state then reads "closing".
  EXPECT_EQ(click(7.f, 3.f), 1u);  // the right edge is outside
  EXPECT_EQ(text(probe("scope_popup").messages[0]), "set_prop/state");
  EXPECT_EQ(probe("scope_popup").getTextProperty("state"), ko::TextFragment("closing"));
  // Only an open popup closes on a click outside.
  probe("scope_popup").setProperty("state", Value("opening"));
  // The count stays 1: a popup in the "opening" state receives nothing from a click outside it.
  EXPECT_EQ(click(0.f, 0.f), 1u);
}

TEST_F(EditorMessagesTest, LayoutResizesEveryWidgetOnce)
{
  // One layout pass over all the widgets added in SetUp.
  view_.layoutView(DrawContext());
  for (const char* key : {"ratio", "numbers", "sync", "par-partials", "scope", "patcher"})
    EXPECT_EQ(probe(key).resizes, 1) << key;
}

// A full queue drops only the queued signals, keeps the rest in order and
// takes the newcomer; a queue of values and commands alone grows and keeps
// them all.
TEST(EditorFullQueueTest, DropsOnlySignals)
{
  struct Case
  {
    const char* name;
    std::vector<const char*> queued;  // 7 fill a queue of 8 slots
    const char* newcomer;
    std::vector<const char*> after;
  };
  // In "mixed" the four signals are dropped, the three other messages stay in order, and the
  // newcomer signal goes last.
  const std::vector<Case> cases = {
      {"all signals",
       {"set_signal/a", "set_signal/b", "set_signal/c", "set_signal/d", "set_signal/e",
        "set_signal/f", "editor/set_signal/g"},
       "set_param/osc/ratio",
       {"set_param/osc/ratio"}},
      {"mixed",
       {"set_param/a", "set_signal/b", "do/update_collection", "set_signal/c", "set_param/d",
        "set_signal/e", "set_signal/f"},
       "set_signal/g",
       {"set_param/a", "do/update_collection", "set_param/d", "set_signal/g"}},
      {"no signals",
       {"set_param/a", "set_param/b", "set_param/c", "set_param/d", "set_param/e", "set_param/f",
        "set_param/g"},
       "set_param/h",
       {"set_param/a", "set_param/b", "set_param/c", "set_param/d", "set_param/e", "set_param/f",
        "set_param/g", "set_param/h"}},
  };
  for (const Case& c : cases)
  {
    // Every case gets a new view under the same actor names; the previous view is gone when its
    // iteration ends.
    TestView view;
    view.resizeQueue(8);
    // Sending by name only fills the view's queue; nothing is dispatched until queued() drains it.
    for (const char* a : c.queued)
      sendMessageToActor("EdMsgview3", Message(a, Value(1.f), 0));
    // Seven messages do not yet count as a full queue; the eighth is counted exactly once.
    EXPECT_EQ(view.fullQueueCount(), 0u) << c.name;
    sendMessageToActor("EdMsgview3", Message(c.newcomer, Value(1.f), 0));
    EXPECT_EQ(view.fullQueueCount(), 1u) << c.name;
    const std::vector<std::string> after = view.queued();
    EXPECT_EQ(after, std::vector<std::string>(c.after.begin(), c.after.end())) << c.name;
  }
}

TEST(EditorFullQueueTest, TheEditorsQueueHolds2047)
{
  Recorder controller("EdMsgcontroller5");
  const Value size({1040.f, 560.f});
  // The view made here takes the actor name "Ziruview5", the name the messages below are sent to.
  Steinberg::IPlugView* plug = PluginEditorView::create(nullptr, "editor", size, 5);
  ASSERT_NE(plug, nullptr);
  auto* view = static_cast<PluginEditorView*>(plug);
  // 2047 queued signals are not yet counted as a full queue.
  for (int i = 0; i < 2047; ++i)
    sendMessageToActor("Ziruview5", Message("set_signal/scope", Value(1.f), 0));
  EXPECT_EQ(view->fullQueueCount(), 0u);
  // The parameter arriving at the full queue is counted once and is still applied after dispatch,
  // so the signals, not it, made room.
  sendMessageToActor("Ziruview5", Message("set_param/osc/ratio", Value(0.5f), 0));
  EXPECT_EQ(view->fullQueueCount(), 1u);
  view->dispatchQueuedMessages();
  EXPECT_FLOAT_EQ(view->params().getNormalizedValue("osc/ratio").getFloatValue(), 0.5f);
  // A count of 0 after release shows that the test held the view's only reference.
  EXPECT_EQ(plug->release(), 0u);
}
}  // namespace
