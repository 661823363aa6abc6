// The item and tree pickers: positions and wrapping, bracket steps and their
// glide, drags, the wheel, clicks on the text, added items, file paths, and
// what a tree picker sends when its value names no file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/SharedInstance.h"
#include "core/Timers.h"
#include "WidgetsTestSupport.h"
#include "gui/widgets/ScrollingPickers.h"

using ko::Path;
using ko::ScrollingItemPicker;
using ko::ScrollingTreePicker;
using ko::Vec2;

namespace
{
// Pixels per grid unit; with display scale 1, 0.1 units are 10 pixels.
constexpr float kG = 100.f;

Value rect(float x, float y, float w, float h)
{
  return Value(Matrix{x, y, w, h});
}

std::string addressOf(const Message& m)
{
  // Writes the path with '/' between parts, so addresses compare as plain strings.
  const ko::TextFragment t = ko::pathToText(m.address, '/');
  return std::string(t.getText(), t.byteLength());
}

std::string textOf(const Value& v)
{
  // A value that is not text becomes "<type number>", so a wrong type fails a string comparison
  // instead of being read as text.
  return v.getType() == Value::kText
             ? std::string(v.getTextValue().getText(), v.getTextValue().byteLength())
             : "<" + std::to_string(int(v.getType())) + ">";
}

class PickerTest : public ::testing::Test
{
 protected:
  PickerTest()
  {
    // The timers read nowUs_, so only advance() moves time and glides become repeatable.
    timers_->setClock([this] { return nowUs_; });
    timers_->start();
    coords_.gridSizeInPixels = kG;
    coords_.displayScale = 1.f;
    dc_.coords = coords_;
    dc_.style = &style_;
  }
  // Puts an empty clock back so no later test reads this fixture's time.
  ~PickerTest() override { timers_->setClock({}); }

  // A 3 x 0.5 item picker at the origin on the list parameter "p".
  std::unique_ptr<ScrollingItemPicker> itemPicker(const char* listItems, float value = 0.f)
  {
    // A 3 x 0.5 unit picker at 100 pixels: 300 x 50 pixels, with the brackets near x = 0 and x =
    // 3.
    auto p = std::make_unique<ScrollingItemPicker>(std::initializer_list<ko::NamedValue>{
        {"param", Value("p")}, {"bounds", rect(0, 0, 3, 0.5f)}});
    ko::ParameterDescription d;
    d.setProperty("name", Value("p"));
    d.setProperty("units", Value("list"));
    d.setProperty("listitems", Value(listItems));
    p->params.addParameter(d, "p");
    // For three items the normalized values are 0, 0.5 and 1.
    p->params.setNormalizedValue("p", Value(value));
    p->setupParams();
    p->resize(dc_);
    return p;
  }

  GUIEvent event(const char* type, float x, float y, float dy = 0.f)
  {
    GUIEvent e;
    e.type = Symbol(type);
    e.position = Vec2(x, y);
    e.delta = Vec2(0.f, dy);
    return e;
  }

  // One 16 ms step per loop: the clock moves, the timers fire, the widget animates and its
  // messages are collected. 128 ms is 8 steps; 208 is 13.
  void advance(ko::Widget& w, int ms)
  {
    for (int t = 0; t < ms; t += 16)
    {
      nowUs_ += 16000;
      timers_->tick();
      const MessageList l = w.animate(16, dc_);
      animated_.insert(animated_.end(), l.begin(), l.end());
    }
  }

  SharedInstanceRef<Timers> timers_;
  int64_t nowUs_{1000000};
  ko::GUICoordinates coords_;
  ko::PropertyTree style_;
  DrawContext dc_;
  std::vector<Message> animated_;
};
}  // namespace

TEST_F(PickerTest, ItemsAndPositions)
{
  // The empty segments are dropped, so "a//b/" gives two items.
  auto two = itemPicker("a//b/");
  ASSERT_EQ(two->items.size(), 2u);
  EXPECT_EQ(two->items[1].text, ko::TextFragment("b"));

  struct Case
  {
    float position, d;
    int index;
    float after;
  };
  auto p = itemPicker("a/b/c");
  // The position wraps into [0, 3) and the selected index is the nearest item, with 3 wrapping to
  // 0. 2.6 stays 2.6 with index 0. 0 - 0.25 becomes 2.75, index 0. 2.9 + 0.2 becomes 0.1. 1 + 3
  // wraps back to 1.
  for (const Case& c :
       {Case{2.6f, 0.f, 0, 2.6f}, Case{2.4f, 0.f, 2, 2.4f}, Case{0.f, -0.25f, 0, 2.75f},
        Case{2.9f, 0.2f, 0, 0.1f}, Case{1.f, 3.f, 1, 1.f}})
  {
    p->position = c.position;
    // The index is reset so each case proves that scrollBy sets it.
    p->selectedIndex = -1;
    p->scrollBy(c.d);
    EXPECT_EQ(p->selectedIndex, c.index) << c.position << " + " << c.d;
    EXPECT_NEAR(p->position, c.after, 1e-5f);
  }
}

TEST_F(PickerTest, ItemPickerBracketsDragsAndTheWheel)
{
  auto p = itemPicker("a/b/c");
  // Right bracket: begin with the old value, then the step and the end.
  auto down = p->processGUIEvent(coords_, event("down", 2.9f, 0.25f));
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].flags, 1u);
  // The begin message carries the value before the step, 0.
  EXPECT_FLOAT_EQ(down[0].value.getFloatValue(), 0.f);
  auto up = p->processGUIEvent(coords_, event("up", 2.9f, 0.25f));
  ASSERT_EQ(up.size(), 2u);
  EXPECT_EQ(up[0].flags, 0u);
  // Stepping from item 0 to item 1 of three gives 0.5, sent once as the value and again with the
  // end flag 2.
  EXPECT_FLOAT_EQ(up[0].value.getFloatValue(), 0.5f);
  EXPECT_EQ(up[1].flags, 2u);
  EXPECT_FLOAT_EQ(up[1].value.getFloatValue(), 0.5f);
  advance(*p, 128);
  // After 8 frames the glide is between items 0 and 1; by 288 ms in total it has reached 1.
  EXPECT_GT(p->position, 0.5f);
  EXPECT_LT(p->position, 1.f);
  advance(*p, 160);
  EXPECT_FLOAT_EQ(p->position, 1.f);

  // Left from the first item: the last one, gliding from 0 toward -1.
  auto q = itemPicker("a/b/c");
  q->processGUIEvent(coords_, event("down", 0.05f, 0.25f));
  q->processGUIEvent(coords_, event("up", 0.05f, 0.25f));
  // The index jumps to the last item at once, while the position glides on from 0 toward -1 and
  // lands on 2 once wrapped.
  EXPECT_EQ(q->selectedIndex, 2);
  advance(*q, 64);
  EXPECT_LT(q->position, 0.f);
  EXPECT_GT(q->position, -1.f);
  advance(*q, 256);
  EXPECT_FLOAT_EQ(q->position, 2.f);

  // A drag of 100 pixels up moves one item on.
  auto r = itemPicker("a/b/c");
  r->processGUIEvent(coords_, event("down", 1.5f, 0.25f));
  // Ten moves of 0.1 units upward make 1 unit, 100 pixels, which moves one item on.
  for (int i = 1; i <= 10; ++i)
    r->processGUIEvent(coords_, event("drag", 1.5f, 0.25f - 0.1f * float(i)));
  EXPECT_NEAR(r->position, 1.f, 1e-4f);
  EXPECT_EQ(r->selectedIndex, 1);

  // The wheel: a delta of 20 moves a quarter item back; reversed, on.
  struct Wheel
  {
    bool reverse;
    float position;
  };
  for (const Wheel& w : {Wheel{false, 2.75f}, Wheel{true, 0.25f}})
  {
    auto s = itemPicker("a/b/c");
    // The style flag reverses the wheel: a delta of 20 moves back a quarter item, from 0 to 2.75,
    // or forward to 0.25 when reversed.
    style_.setProperty("reverse_scroll", Value(w.reverse ? 1.f : 0.f));
    advance(*s, 16);
    auto begin = s->processGUIEvent(coords_, event("scroll", 1.5f, 0.25f, 20.f));
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0].flags, 1u);
    EXPECT_NEAR(s->position, w.position, 1e-5f);
    animated_.clear();
    advance(*s, 400);
    ASSERT_FALSE(animated_.empty());
    // No up event follows a wheel, so the picker sends the end flag 2 itself within 400 ms.
    EXPECT_EQ(animated_.back().flags, 2u) << "the scroll gesture ends by itself";
  }
  style_.setProperty("reverse_scroll", Value(0.f));
}

// A picker that opens on its first item holds no value until one arrives,
// and the first to arrive is 0: either way a click is one whole gesture,
// begun with the first item's value.
TEST_F(PickerTest, AtTheFirstItemAClickIsOneWholeGesture)
{
  struct Case
  {
    const char* name;
    bool valueArrives;
  };
  for (const Case c : {Case{"no value yet", false}, Case{"0 arrived", true}})
  {
    SCOPED_TRACE(c.name);
    ScrollingItemPicker p({{"param", Value("p")}, {"bounds", rect(0, 0, 3, 0.5f)}});
    ko::ParameterDescription d;
    d.setProperty("name", Value("p"));
    d.setProperty("units", Value("list"));
    d.setProperty("listitems", Value("a/b/c"));
    p.params.addParameter(d, "p");
    p.setupParams();
    p.resize(dc_);
    // Whether or not a value of 0 has arrived, the click is expected to give the same begin, step
    // and end.
    if (c.valueArrives)
      p.handleMessage(Message("set_param/p", Value(0.f), 4), nullptr);
    MessageList all = p.processGUIEvent(coords_, event("down", 2.9f, 0.25f));
    const MessageList up = p.processGUIEvent(coords_, event("up", 2.9f, 0.25f));
    all.insert(all.end(), up.begin(), up.end());
    ASSERT_EQ(all.size(), 3u);
    // Begin, step and end: 0 before, then 0.5 twice.
    const uint32_t flags[] = {1u, 0u, 2u};
    const float values[] = {0.f, 0.5f, 0.5f};
    for (size_t i = 0; i < 3; ++i)
    {
      EXPECT_EQ(all[i].flags, flags[i]) << i;
      EXPECT_FLOAT_EQ(all[i].value.getFloatValue(), values[i]) << i;
    }
  }
}

// A host playing automation back takes the value over as soon as a click's
// gesture ends, while the picker still glides to the clicked item: the
// glide ends on the host's item, also after a step back across the wrap.
TEST_F(PickerTest, AValueArrivingDuringTheGlideIsWhereItStops)
{
  struct Case
  {
    const char* name;
    float clickX;  // on the right or the left bracket
    float value;
    int index;
  };
  // A right-bracket click steps on, a left-bracket click from item 0 steps back across the wrap;
  // the value that arrives picks 0, 1 or 2 of three.
  const Case cases[] = {{"a step on, back to the first item", 2.9f, 0.f, 0},
                        {"a step on, on to the last item", 2.9f, 1.f, 2},
                        {"a step back across the wrap, the first item", 0.05f, 0.f, 0},
                        {"a step back across the wrap, the middle item", 0.05f, 0.5f, 1}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    auto p = itemPicker("a/b/c");
    p->processGUIEvent(coords_, event("down", c.clickX, 0.25f));
    p->processGUIEvent(coords_, event("up", c.clickX, 0.25f));
    advance(*p, 48);
    // 48 ms is three frames, not enough to finish the glide, so the host's value comes in
    // mid-glide.
    ASSERT_TRUE(p->animations["scroll"]->running);
    p->handleMessage(Message("set_param/p", Value(c.value), 4), nullptr);
    advance(*p, 400);
    EXPECT_EQ(p->selectedIndex, c.index);
    // The glide ends on the host's item, not the clicked one, and position, index and stored value
    // all agree.
    EXPECT_FLOAT_EQ(p->position, static_cast<float>(c.index));
    EXPECT_FLOAT_EQ(p->params.getNormalizedFloatValue("p"), c.value);
  }
}

TEST_F(PickerTest, ItemPickerTextClicksAndDisabledInput)
{
  struct Case
  {
    float upX;
    int index;
  };
  // Pressed at x = 1.5: a release 3 pixels away steps on to item 1, while one 4.5 pixels away
  // leaves item 0.
  for (const Case& c : {Case{1.53f, 1}, Case{1.545f, 0}})
  {
    auto p = itemPicker("a/b/c");
    p->processGUIEvent(coords_, event("down", 1.5f, 0.25f));
    p->processGUIEvent(coords_, event("up", c.upX, 0.25f));
    EXPECT_EQ(p->selectedIndex, c.index) << c.upX;
  }
  auto off = itemPicker("a/b/c");
  off->setProperty("enabled", Value(0.f));
  // Disabled, no event type gets a message back.
  for (const char* type : {"down", "drag", "up", "scroll"})
    EXPECT_TRUE(off->processGUIEvent(coords_, event(type, 2.9f, 0.25f, 1.f)).empty());
  auto other = itemPicker("a/b/c");
  other->dirty = false;
  // A key event returns nothing but still asks for a redraw.
  EXPECT_TRUE(other->processGUIEvent(coords_, event("keydown", 1.5f, 0.25f)).empty());
  EXPECT_TRUE(other->dirty);
}

TEST_F(PickerTest, ItemPickerAddsItemsInOrderOneAtATime)
{
  // Built without bounds or a list; items come only from add_item messages, whose float is the
  // value sent.
  auto p = std::make_unique<ScrollingItemPicker>(std::initializer_list<ko::NamedValue>{
      {"param", Value("p")}, {"send_values_from_list", Value(1.f)}});
  p->setupParams();
  p->handleMessage(Message("do/add_item/a", Value(1.f)), nullptr);
  // 208 ms, 13 frames, lets each added item finish before the next is added.
  advance(*p, 208);
  p->handleMessage(Message("do/add_item/c", Value(3.f)), nullptr);
  advance(*p, 208);
  animated_.clear();
  ASSERT_EQ(p->items.size(), 2u);

  p->handleMessage(Message("do/add_item/b", Value(2.f)), nullptr);
  ASSERT_EQ(p->items.size(), 3u);
  EXPECT_EQ(p->items[1].text, ko::TextFragment("b"));
  EXPECT_EQ(p->selectedIndex, 1) << "c was selected; b moves in at 1 only at the end";
  advance(*p, 16);
  ASSERT_EQ(animated_.size(), 1u);
  // The frame after the insertion sends b's value 2 with flags 3.
  EXPECT_EQ(animated_[0].flags, 3u);
  EXPECT_EQ(animated_[0].value, Value(2.f));
  advance(*p, 208);
  EXPECT_EQ(p->selectedIndex, 1);
  EXPECT_FLOAT_EQ(p->position, 1.f);

  animated_.clear();
  // Neither a repeated name nor a new name with an existing value adds an item or sends anything.
  p->handleMessage(Message("do/add_item/b", Value(2.f)), nullptr);  // the same again
  p->handleMessage(Message("do/add_item/x", Value(2.f)), nullptr);  // the selected value
  advance(*p, 16);
  EXPECT_EQ(p->items.size(), 3u);
  EXPECT_TRUE(animated_.empty());

  // Two in one frame: the second waits, and is inserted without a message.
  p->handleMessage(Message("do/add_item/d", Value(4.f)), nullptr);
  // Added in the same frame, d goes in at once and e waits in pendingItems.
  p->handleMessage(Message("do/add_item/e", Value(5.f)), nullptr);
  EXPECT_EQ(p->items.size(), 4u);
  EXPECT_EQ(p->pendingItems.size(), 1u);
  animated_.clear();
  // 448 ms, 28 frames, places e as well: five items and two messages in all.
  advance(*p, 448);
  EXPECT_EQ(p->items.size(), 5u);
  EXPECT_EQ(animated_.size(), 2u);
}

namespace
{
class TreePickerTest : public PickerTest
{
 protected:
  // Files come from the paths set by hand, with scl as the extension.
  TreePickerTest() : tree_(Path("/nonexistent"), Symbol("scl"))
  {
    tree_.paths = {Path("a.scl"), Path("equal/12.scl"), Path("z.scl")};
  }

  std::unique_ptr<ScrollingTreePicker> treePicker(std::initializer_list<ko::NamedValue> extra = {})
  {
    auto p = std::make_unique<ScrollingTreePicker>(
        std::initializer_list<ko::NamedValue>{{"param", Value("scale_file")},
                                              {"collection", Value("scales")},
                                              {"send_text_params", Value(1.f)},
                                              {"default_extension", Value("scl")},
                                              {"bounds", rect(0, 0, 3, 0.5f)}});
    // The extra properties are set before the tree pointer and setupParams, so they shape the
    // first build.
    for (const auto& nv : extra)
      p->setProperty(nv.name, nv.value);
    p->receiveNamedPointer(&tree_, "file_tree");
    p->setupParams();
    p->resize(dc_);
    return p;
  }

  FileTree tree_;
};
}  // namespace

TEST_F(TreePickerTest, ValuesFindTheirFiles)
{
  struct Case
  {
    const char* value;
    int index;
    const char* stored;
  };
  auto p = treePicker();
  // A value without its extension finds the file and is stored with .scl added. A value with
  // another extension, like z.kbm, is stored as given. A missing name is stored with .scl
  // appended.
  for (const Case& c :
       {Case{"equal/12", 1, "equal/12.scl"}, Case{"equal/12.scl", 1, "equal/12.scl"},
        Case{"z.kbm", -1, "z.kbm"}, Case{"missing", -1, "missing.scl"}})
  {
    p->handleMessage(Message("set_param/scale_file", Value(c.value)), nullptr);
    EXPECT_EQ(p->selectedIndex, c.index) << c.value;
    EXPECT_EQ(textOf(p->params.getNormalizedValue("scale_file")), c.stored);
    // With no match, the picker shows the value as it arrived and parks its position at -1.
    if (c.index < 0)
    {
      EXPECT_EQ(p->fallbackText, ko::TextFragment(c.value));
      EXPECT_FLOAT_EQ(p->position, -1.f);
    }
  }
}

TEST_F(TreePickerTest, ARescanFindsTheSameFileAgain)
{
  auto p = treePicker();
  p->handleMessage(Message("set_param/scale_file", Value("equal/12.scl")), nullptr);
  ASSERT_EQ(p->selectedIndex, 1);
  // A file that sorts first moves the old one to 2.
  tree_.paths = {Path("0.scl"), Path("a.scl"), Path("equal/12.scl"), Path("z.scl")};
  // setupParams rebuilds the list and finds the stored path again; the new first file pushes it
  // from index 1 to 2.
  p->setupParams();
  EXPECT_EQ(p->selectedIndex, 2);
  EXPECT_FLOAT_EQ(p->position, 2.f);
  // The file is gone: no selection.
  tree_.paths = {Path("0.scl"), Path("a.scl")};
  p->setupParams();
  EXPECT_EQ(p->selectedIndex, -1);
  // A rescan that finds nothing leaves the list.
  tree_.paths.clear();
  // An empty scan leaves the two items from the previous scan in place.
  p->setupParams();
  EXPECT_EQ(p->items.size(), 2u);
}

TEST_F(TreePickerTest, NoSelectionSendsTheCurrentTextNeverUndefined)
{
  auto p = treePicker();
  p->handleMessage(Message("set_param/scale_file", Value("missing.scl")), nullptr);
  std::vector<Message> all;
  for (const char* type : {"down", "up"})
  {
    const MessageList l = p->processGUIEvent(coords_, event(type, 1.5f, 0.25f));
    all.insert(all.end(), l.begin(), l.end());
  }
  // The click sends a begin and an end, both with the stored text "missing.scl", never an
  // undefined value.
  ASSERT_EQ(all.size(), 2u);
  for (const Message& m : all)
    EXPECT_EQ(textOf(m.value), "missing.scl") << addressOf(m);
  EXPECT_EQ(all[1].flags, 2u);

  // Steps from no selection land on the first or the last file.
  struct Case
  {
    float x;
    int index;
  };
  // Without a selection, the right bracket steps to the first file and the left bracket to the
  // last.
  for (const Case& c : {Case{2.95f, 0}, Case{0.05f, 2}})
  {
    auto q = treePicker();
    q->handleMessage(Message("set_param/scale_file", Value("missing.scl")), nullptr);
    q->processGUIEvent(coords_, event("down", c.x, 0.25f));
    const MessageList l = q->processGUIEvent(coords_, event("up", c.x, 0.25f));
    EXPECT_EQ(q->selectedIndex, c.index);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(textOf(l.back().value), textOf(Value(ko::pathToText(tree_.paths[size_t(c.index)]))));
  }
}

TEST_F(TreePickerTest, AClickOnTheNameAsksForThePopup)
{
  auto p =
      treePicker({{"popup", Value("scales_tree_popup")}, {"popup_size", Value(Matrix{4.f, 3.f})}});
  p->handleMessage(Message("set_param/scale_file", Value("a.scl")), nullptr);
  p->processGUIEvent(coords_, event("down", 1.5f, 0.25f));
  // A release 1 pixel from the press counts as a click on the name.
  const MessageList l = p->processGUIEvent(coords_, event("up", 1.51f, 0.25f));
  std::vector<std::string> run;
  for (const Message& m : l)
    run.push_back(addressOf(m));
  // Learn the parameter, set up the popup and its properties, request it, then send the current
  // value.
  const std::vector<std::string> expected = {"controller/set_prop/learn_param",
                                             "editor/do/set_popup_widget",
                                             "editor/set_popup_prop/target_bounds",
                                             "editor/set_popup_prop/popup_size",
                                             "editor/set_popup_prop/target_click_position",
                                             "editor/set_popup_prop/float_side",
                                             "editor/set_popup_prop/indicator_color",
                                             "editor/set_popup_prop/click_and_hold_time",
                                             "editor/set_popup_prop/collection",
                                             "editor/do/request_popup",
                                             "editor/set_param/scale_file"};
  EXPECT_EQ(run, expected);
  EXPECT_EQ(textOf(l[0].value), "scale_file");
  // The ninth message carries the picker's collection name.
  EXPECT_EQ(textOf(l[8].value), "scales");
  EXPECT_EQ(textOf(l.back().value), "a.scl");

  // Without "popup" only the gesture; far from the press, a cancel.
  auto q = treePicker();
  q->handleMessage(Message("set_param/scale_file", Value("a.scl")), nullptr);
  q->processGUIEvent(coords_, event("down", 1.5f, 0.25f));
  EXPECT_EQ(q->processGUIEvent(coords_, event("up", 1.51f, 0.25f)).size(), 1u);
  q->processGUIEvent(coords_, event("down", 1.5f, 0.25f));
  // 10 pixels from the press is no click: the picker cancels the popup, then sends one more
  // message.
  const MessageList far = q->processGUIEvent(coords_, event("up", 1.6f, 0.25f));
  ASSERT_EQ(far.size(), 2u);
  EXPECT_EQ(addressOf(far[0]), "editor/do/cancel_popup");
}

TEST_F(PickerTest, ItemPickerShowsTheItemsNearItsPosition)
{
  widgets_test::Canvas canvas;
  // Text is drawn only with a font, so the test is skipped when the font file is missing.
  if (!canvas.loadFont())
    GTEST_SKIP() << "no font file " << widgets_test::kFontFile;
  auto p = itemPicker("a/b/img_shape");
  p->resize(canvas.context(kG));
  struct Case
  {
    float position;
    std::vector<float> alphas;  // of the texts drawn, in row order
  };
  // At position 1 only item b is shown, at full alpha. At 1.5, b and the item after it are both
  // shown at a quarter, measured against the mark colour's alpha.
  for (const Case& c : {Case{1.f, {1.f}}, Case{1.5f, {0.25f, 0.25f}}})
  {
    p->position = c.position;
    canvas.draw(*p, kG);
    std::vector<float> alphas;
    for (const auto& t : canvas.nvg.texts)
      if (t.color.a > 0.f)
        alphas.push_back(t.color.a / widgets_test::markColor().a);
    ASSERT_EQ(alphas.size(), c.alphas.size()) << c.position;
    for (size_t i = 0; i < alphas.size(); ++i)
      EXPECT_NEAR(alphas[i], c.alphas[i], 1e-4f);
  }
  // An icon item without its icon is drawn as its text.
  p->position = 2.f;
  // At 2 the item img_shape has no icon loaded, so it is drawn as one visible text.
  canvas.draw(*p, kG);
  int visible = 0;
  for (const auto& t : canvas.nvg.texts)
    visible += t.color.a > 0.f ? 1 : 0;
  EXPECT_EQ(visible, 1);
  // Disabled: brackets and texts at a quarter of the alpha.
  p->setProperty("enabled", Value(0.f));
  canvas.draw(*p, kG);
  ASSERT_FALSE(canvas.nvg.strokes.empty());
  // Disabled, the first stroke (a bracket) is drawn at a quarter of the mark colour's alpha.
  EXPECT_NEAR(canvas.nvg.strokes[0].color.a, 0.25f * widgets_test::markColor().a, 1e-4f);
}
