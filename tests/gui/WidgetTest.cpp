// Widget base and the widget tree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GuifwTestSupport.h"
#include "gui/View.h"
#include "gui/Widget.h"
#include "gui/WidgetCollection.h"

using namespace guifw_test;
using ko::Path;
using ko::Widget;

namespace
{
// Counts its destructions.
class CountedWidget : public Widget
{
 public:
  // Forwards the named values unchanged, so a CountedWidget gets its properties the same way a
  // plain Widget does.
  CountedWidget(std::initializer_list<ko::NamedValue> p) : Widget(p) {}
  // Each destruction bumps a counter that all instances share, so a test can see whether replacing
  // a widget in the tree really deletes the old one.
  ~CountedWidget() override { ++destroyed; }
  static int destroyed;
};
// Starts at zero, and tests reset it before they count, because every CountedWidget made earlier
// in the process adds to it.
int CountedWidget::destroyed = 0;

// Flattens a visit of the collection into "path@depth" strings in visiting order, for example a
// widget at a/b gives "a/b@2". Nodes that hold no widget add nothing, and a collection with no
// tree gives an empty vector.
std::vector<std::string> walk(const WidgetCollection& c)
{
  std::vector<std::string> out;
  c.forEachWidget(
      [&out](Widget&, const Path& p, int depth) {
        out.push_back(std::string(ko::pathToText(p, '/').getText()) + "@" + std::to_string(depth));
      });
  return out;
}
}  // namespace

// Only addresses of the form "set_prop/..." and "set_param/..." change the widget and mark it
// dirty. Any other verb, or "set_propx" with no separator, leaves the widget clean and sends no
// reply.
TEST(Widget, MessagesSetPropertiesAndParameterValues)
{
  struct Case
  {
    const char* address;
    Value value;
    bool dirtyAfter;
    const char* property;  // checked when set
  };
  const Case cases[] = {
      {"set_prop/visible", Value(0.f), true, "visible"},
      {"set_prop/a/b", Value(3.f), true, "a/b"},
      {"set_param/env/attack", Value(0.3f), true, nullptr},
      {"do/something", Value(1.f), false, nullptr},
      {"set_propx", Value(1.f), false, nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.address);
    Widget w({{"param", Value("osc/ratio")}});
    // Cleared first so that dirtyAfter reflects only the effect of this message.
    w.dirty = false;
    MessageList replies;
    w.handleMessage(Message(c.address, c.value, 0), &replies);
    EXPECT_EQ(w.dirty, c.dirtyAfter);
    EXPECT_TRUE(replies.empty());
    if (c.property)
    {
      // ASSERT ends this case before a property that is missing is read as a float.
      ASSERT_TRUE(w.hasProperty(c.property));
      EXPECT_FLOAT_EQ(w.getFloatProperty(c.property), c.value.getFloatValue());
    }
  }

  // Intermediate nodes hold undefined values.
  Widget w({});
  // Passing a null reply list is accepted here.
  w.handleMessage(Message("set_prop/a/b", Value(1.f)), nullptr);
  // Setting a/b also creates the node "a", but "a" holds no value of its own.
  EXPECT_EQ(w.getPropertyRef("a").getType(), Value::kUndefined);

  // A widget stores any parameter sent to it, whatever its own "param" says.
  Widget bound({{"param", Value("osc/ratio")}});
  bound.handleMessage(Message("set_param/env/attack", Value(0.3f)), nullptr);
  EXPECT_FLOAT_EQ(bound.params.getNormalizedFloatValue("env/attack"), 0.3f);
  // The widget's own bound path receives no value, because only the sent path is written.
  EXPECT_EQ(bound.params.getNormalizedValue("osc/ratio").getType(), Value::kUndefined);
}

TEST(Widget, ParameterBindingAndSetup)
{
  Widget none({});
  EXPECT_FALSE(none.isBoundToParam("env/attack"));
  // With no "param" property, setupParams adds no descriptions.
  none.setupParams();
  EXPECT_FALSE(none.params.descriptions.hasChildren());

  Widget w({{"param", Value("env/attack")}});
  EXPECT_TRUE(w.isBoundToParam("env/attack"));
  // Binding compares whole paths: a prefix or a longer path does not match.
  EXPECT_FALSE(w.isBoundToParam("env"));
  EXPECT_FALSE(w.isBoundToParam("env/attack/x"));
  Path copy("env/attack");
  copy.setCopyNumber(2);
  // A copy number on the path is ignored when checking the binding.
  EXPECT_TRUE(w.isBoundToParam(copy));

  // A parameter the instrument does not have still gets a projection.
  w.setupParams();
  ASSERT_NE(w.params.getDescription("env/attack"), nullptr);
  const ko::ParameterDescription* first = w.params.getDescription("env/attack");
  // A second setup keeps the existing description object, so pointers taken after the first call
  // stay valid.
  w.setupParams();
  EXPECT_EQ(w.params.getDescription("env/attack"), first);
  w.handleMessage(Message("set_param/env/attack", Value(0.5f)), nullptr);
  // With the projection created for an unknown parameter, normalized 0.5 reads back as real 0.5.
  EXPECT_FLOAT_EQ(w.params.getRealFloatValue("env/attack"), 0.5f);
}

TEST(Widget, GeometryHelpers)
{
  Widget w({{"bounds", rect(3.f, 4.f, 2.5f, 1.f)}});
  DrawContext dc;
  dc.coords.gridSizeInPixels = 37.5f;
  // The bounds are in grid units, and the origin is local (0, 0) whatever x and y are. Width 2.5 ×
  // 37.5 = 93.75 gives 93 and height 1 × 37.5 = 37.5 gives 37, so the fractions are dropped.
  EXPECT_EQ(ko::getLocalPixelBounds(dc, w), ko::Rect(0, 0, 93, 37));
  EXPECT_EQ(ko::getLocalPixelBounds(dc, Widget({})), ko::Rect(0, 0, 0, 0));

  // Setters create and overwrite, and never mark the widget dirty.
  w.dirty = false;
  w.setBounds(ko::Rect(1, 2, 3, 4));
  w.setColorProperty("color", nvgRGBAf(0.25f, 0.5f, 0.75f, 1.f));
  w.setVectorProperty("pos/xy", ko::Vec2(5, 6));
  EXPECT_FALSE(w.dirty);
  EXPECT_EQ(w.getRectPropertyWithDefault("bounds", ko::Rect()), ko::Rect(1, 2, 3, 4));
  // Any four floats read back as a rectangle, so a colour reads as its r, g, b, a values.
  EXPECT_EQ(w.getRectPropertyWithDefault("color", ko::Rect()), ko::Rect(0.25f, 0.5f, 0.75f, 1.f));
  // A two-float vector reads as a rectangle with zero width and height.
  EXPECT_EQ(w.getRectPropertyWithDefault("pos/xy", ko::Rect()), ko::Rect(5, 6, 0, 0));

  // Not a rectangle: the default.
  w.setProperty("short", Value(Matrix{1.f, 2.f}));
  w.setProperty("text", Value("1 2 3 4"));
  // Two floats, text that merely looks like four numbers, and a missing key all fall back to the
  // default.
  EXPECT_EQ(w.getRectPropertyWithDefault("short", ko::Rect(9, 9, 9, 9)), ko::Rect(9, 9, 9, 9));
  EXPECT_EQ(w.getRectPropertyWithDefault("text", ko::Rect(9, 9, 9, 9)), ko::Rect(9, 9, 9, 9));
  EXPECT_EQ(w.getRectPropertyWithDefault("missing", ko::Rect(9, 9, 9, 9)), ko::Rect(9, 9, 9, 9));
}

// What the widgets read when a common property is missing or holds the wrong
// type: a colour shorter than four floats, or four floats in two rows, is
// transparent black and never read past its end; only an absent colour takes
// the default.
TEST(Widget, TypedReadsOfTheCommonProperties)
{
  // The default passed to getColorPropertyWithDefault; the table shows it is used only when the
  // colour is absent.
  const NVGcolor grey = nvgRGBAf(0.5f, 0.5f, 0.5f, 1.f);
  const NVGcolor clear = nvgRGBAf(0.f, 0.f, 0.f, 0.f);
  struct ColorCase
  {
    const char* what;
    bool present;
    Value value;
    NVGcolor read;             // getColorProperty
    NVGcolor readWithDefault;  // getColorPropertyWithDefault(grey)
  };
  const ColorCase colors[] = {
      {"absent", false, Value(), clear, grey},
      {"four floats", true, Value(Matrix{0.1f, 0.2f, 0.3f, 0.4f}), nvgRGBAf(0.1f, 0.2f, 0.3f, 0.4f),
       nvgRGBAf(0.1f, 0.2f, 0.3f, 0.4f)},
      {"five floats", true, Value(Matrix{0.1f, 0.2f, 0.3f, 0.4f, 0.9f}),
       nvgRGBAf(0.1f, 0.2f, 0.3f, 0.4f), nvgRGBAf(0.1f, 0.2f, 0.3f, 0.4f)},
      {"three floats", true, Value(Matrix{1.f, 1.f, 1.f}), clear, clear},
      {"two rows of two", true, Value(Matrix(2, 2, 1)), clear, clear},
      {"a number", true, Value(1.f), clear, clear},
      {"text", true, Value("red"), clear, clear},
  };
  for (const ColorCase& c : colors)
  {
    SCOPED_TRACE(c.what);
    Widget w({});
    if (c.present)
      w.setProperty(ko::widgetKeys::kColor, c.value);
    const NVGcolor read = w.getColorProperty(ko::widgetKeys::kColor);
    const NVGcolor withDefault = w.getColorPropertyWithDefault(ko::widgetKeys::kColor, grey);
    // The colours are compared channel by channel with float tolerance; a failure reports the
    // channel index.
    for (int i = 0; i < 4; ++i)
    {
      EXPECT_FLOAT_EQ(read.rgba[i], c.read.rgba[i]) << i;
      EXPECT_FLOAT_EQ(withDefault.rgba[i], c.readWithDefault.rgba[i]) << i;
    }
  }

  // Bounds, enabled and param: absent or of another type reads as the
  // default; only a number turns a widget off, and NaN does too.
  struct Case
  {
    const char* what;
    Value value;
    ko::Rect bounds;
    bool enabled;
    const char* param;
  };
  const Case cases[] = {
      {"absent", Value(), ko::Rect(), true, ""},
      {"a number", Value(0.f), ko::Rect(), false, ""},
      {"NaN", Value(std::numeric_limits<float>::quiet_NaN()), ko::Rect(), false, ""},
      {"another number", Value(2.f), ko::Rect(), true, ""},
      {"text", Value("env/attack"), ko::Rect(), true, "env/attack"},
      {"three floats", Value(Matrix{1.f, 2.f, 3.f}), ko::Rect(), true, ""},
      {"four floats", rect(1.f, 2.f, 3.f, 4.f), ko::Rect(1.f, 2.f, 3.f, 4.f), true, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Widget w({});
    // In the absent case the three keys stay unset. Otherwise one value is written to bounds,
    // enabled and param alike, so a single row checks all three readers.
    if (c.value.getType() != Value::kUndefined)
      for (const Path& key : {Path(ko::widgetKeys::kBounds), Path(ko::widgetKeys::kEnabled),
                              Path(ko::widgetKeys::kParam)})
        w.setProperty(key, c.value);
    EXPECT_EQ(w.getBounds(), c.bounds);
    EXPECT_EQ(w.isEnabled(), c.enabled);
    EXPECT_EQ(w.getParamPath(), Path(c.param));
  }
}

TEST(WidgetTree, PlacingReplacingAndLookingUp)
{
  ko::WidgetTree tree;
  WidgetCollection root(&tree);

  // Adding at a/b creates the intermediate node "a" with no widget. The walk skips that node, and
  // the root has no direct child widgets.
  root.addWidget<Widget>("a/b", {});
  EXPECT_FALSE(tree.children.begin()->second.value);  // "a" is an empty node
  EXPECT_EQ(walk(root), (std::vector<std::string>{"a/b@2"}));
  EXPECT_TRUE(root.getChildWidgets().empty());

  // Replacing a widget destroys it and keeps the node's children.
  CountedWidget::destroyed = 0;
  root.addWidget<CountedWidget>("a", {});
  // Adding at a path that already holds a widget destroys that widget once, keeps the node's
  // children, and stores the new one.
  root.addWidget<CountedWidget>("a", {{"z", Value(1.f)}});
  EXPECT_EQ(CountedWidget::destroyed, 1);
  EXPECT_EQ(walk(root), (std::vector<std::string>{"a@1", "a/b@2"}));
  EXPECT_FLOAT_EQ(root["a"]->getFloatProperty("z"), 1.f);

  // Lookups of missing paths leave empty nodes; the empty path is the own slot.
  EXPECT_FALSE(root["m/n"]);
  EXPECT_TRUE(tree.hasNode("m/n"));
  // The empty path refers to the tree's own value slot itself, not a copy.
  EXPECT_EQ(&root[Path()], &tree.value);

  // A null collection does nothing and reads as empty.
  WidgetCollection null;
  null.addWidget<Widget>("x", {});
  EXPECT_FALSE(null["x"]);
  EXPECT_TRUE(walk(null).empty());
  null.sendMessageToEachWidget(Message("set_prop/q", Value(1.f)));
}

TEST(WidgetTree, ViewsOwnTheirNodeAndKeepChildrenWhenReplaced)
{
  ko::WidgetTree tree;
  WidgetCollection root(&tree);
  root.addWidget<ko::View>("v", {});
  root.addWidget<Widget>("v/x", {});
  root.addWidget<Widget>("v/y", {});
  root.addWidget<Widget>("w", {});

  auto* v = static_cast<ko::View*>(root["v"].get());
  // A View lists the widgets of its child nodes; w is a sibling, not a child, so the count is 2.
  EXPECT_EQ(v->getChildWidgets().size(), 2u);
  EXPECT_EQ(walk(root), (std::vector<std::string>{"v@1", "v/x@2", "v/y@2", "w@1"}));

  // Taken before the View is replaced, to show that the child object survives at the same address.
  Widget* x = root["v/x"].get();
  root.addWidget<ko::View>("v", {{"z", Value(2.f)}});
  auto* v2 = static_cast<ko::View*>(root["v"].get());
  ASSERT_EQ(v2->getChildWidgets().size(), 2u);
  EXPECT_EQ(v2->getChildWidgets()[0], x);
}

TEST(WidgetTree, SiblingOrderDoesNotDependOnInterningOrder)
{
  // These names are interned here in reverse alphabetical order, and the
  // widgets are added in yet another order.
  const Symbol late("order-test-zz");
  const Symbol mid("order-test-mm");
  const Symbol early("order-test-aa");
  (void)late;
  (void)mid;
  (void)early;
  ko::WidgetTree tree;
  WidgetCollection root(&tree);
  root.addWidget<Widget>("order-test-mm", {});
  root.addWidget<Widget>("order-test-zz", {});
  root.addWidget<Widget>("order-test-aa", {});
  root.addWidget<Widget>("order-test-a", {});
  // Siblings come out in text order, so "order-test-a" sorts before "order-test-aa", which it
  // prefixes.
  EXPECT_EQ(walk(root), (std::vector<std::string>{"order-test-a@1", "order-test-aa@1",
                                                  "order-test-mm@1", "order-test-zz@1"}));
}

TEST(WidgetTree, Broadcasts)
{
  ko::WidgetTree tree;
  WidgetCollection root(&tree);
  root.addWidget<ko::View>("popup", {});
  root.addWidget<ko::View>("popup/page1", {});
  root.addWidget<Widget>("popup/page1/item", {});
  root.addWidget<Widget>("popup/page2", {});
  // The collection is rooted at "popup", so broadcasts reach only its descendants and not popup
  // itself.
  WidgetCollection popup(tree.getNode("popup"));

  std::vector<std::string> paths;
  Path current;
  // current is left at the last widget visited, as a path relative to popup; page2 comes last.
  popup.sendMessageToEachWidget(Message("set_prop/opacity", Value(0.5f)), &current);
  EXPECT_FLOAT_EQ(root["popup/page1/item"]->getFloatProperty("opacity"), 0.5f);
  EXPECT_FALSE(root["popup"]->hasProperty("opacity"));
  EXPECT_EQ(current, Path("page2"));

  // Children only: page1 and page2 receive the message, but their own children do not.
  popup.sendMessageToEachChild(Message("set_prop/visible", Value(0.f)), &current);
  EXPECT_TRUE(root["popup/page1"]->hasProperty("visible"));
  EXPECT_TRUE(root["popup/page2"]->hasProperty("visible"));
  EXPECT_FALSE(root["popup/page1/item"]->hasProperty("visible"));
}

TEST(WidgetTree, SendMessagesToReceiverCollectsReplies)
{
  Log log;
  RecordingWidget r({});
  r.settings.log = &log;
  // An empty message list produces no replies and writes nothing to the log.
  EXPECT_TRUE(ko::sendMessagesToReceiver(r, {}).empty());
  EXPECT_TRUE(log.empty());

  // A receiver that answers every message with two.
  struct Echo : ko::MessageReceiver
  {
    void handleMessage(Message m, MessageList* replies) override
    {
      replies->push_back(m);
      // Replies follow the order of the messages, so the two messages give a, ack, b, ack and "b"
      // ends up at index 2.
      replies->push_back(Message("ack"));
    }
  } echo;
  const MessageList out = ko::sendMessagesToReceiver(echo, {Message("a"), Message("b")});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].address, Path("a"));
  EXPECT_EQ(out[2].address, Path("b"));
}
