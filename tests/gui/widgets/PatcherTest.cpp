// The patcher's cords and matrix, its mouse and jack gestures, the jacks,
// and what happens when the matrix changes under a running gesture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Symbol.h"
#include "WidgetsTestSupport.h"
#include "gui/WidgetCollection.h"
#include "gui/widgets/Patcher.h"
#include "gui/widgets/PatcherJacks.h"

using ko::Patcher;
using ko::Vec2;
using ko::Widget;

namespace
{
Value rect(float x, float y, float w, float h)
{
  // The four floats are x, y, width and height in grid units.
  return Value(Matrix{x, y, w, h});
}

// Each (input, output) pair sets bit output in row input; {{0, 5}} makes row 0 equal 32.
Value matrixWith(std::initializer_list<std::pair<int, int>> connections)
{
  Patcher::Matrix32 m{};
  for (const auto& [input, output] : connections)
    m[static_cast<size_t>(input)] |= 1u << output;
  return Patcher::matrixToValue(m);
}

// The input jack i and output j of the panel's patcher row, in the parent's
// grid units.
Vec2 inputCentre(int i)
{
  // Input jack i has bounds x = 0.25 + 0.5i and width 0.25, so its centre is 0.375 + 0.5i; its y
  // of 2.875 plus half of 0.25 gives 3.
  return Vec2(0.375f + 0.5f * float(i), 3.f);
}
Vec2 outputCentre(int j)
{
  // Output jack j has bounds x = 0.1 + 0.4j and width 0.3, so its centre is 0.25 + 0.4j; 4.375 +
  // 0.0625 gives 4.4375.
  return Vec2(0.25f + 0.4f * float(j), 4.4375f);
}

// A patcher at (0, 3, 13, 1.5) with its jacks.
struct Rig
{
  // The Rig owns the jacks in its vectors and passes only raw pointers to the patcher, so they
  // live exactly as long as the Rig.
  explicit Rig(int inputs = 18, int outputs = 32)
  {
    patcher = std::make_unique<Patcher>(std::initializer_list<ko::NamedValue>{
        {"param", Value("patcher_matrix")}, {"bounds", rect(0, 3, 13, 1.5f)}});
    for (int i = 0; i < inputs; ++i)
    {
      // The input colours repeat every ten jacks; the highlight tests compare an output's
      // hilight_color with the colour of the input dragged from.
      ins.push_back(std::make_unique<ko::PatcherInput>(std::initializer_list<ko::NamedValue>{
          {"patcher_in", Value("patcher")},
          {"bounds", rect(0.25f + 0.5f * float(i), 2.875f, 0.25f, 0.25f)},
          {"color", Value(Matrix{0.1f * float(i % 10), 0.5f, 0.2f, 1.f})}}));
      patcher->addInput(ins.back().get());
    }
    for (int j = 0; j < outputs; ++j)
    {
      outs.push_back(std::make_unique<ko::TrigInput>(std::initializer_list<ko::NamedValue>{
          {"patcher_out", Value("patcher")},
          {"bounds", rect(0.1f + 0.4f * float(j), 4.375f, 0.3f, 0.125f)}}));
      patcher->addOutput(outs.back().get());
    }
  }

  // Flags follow the jack gesture: 1 begins a drag, 0 moves it and 2 ends it, the same values a
  // PatcherInput sends for down, drag and up.
  void jackDrag(Vec2 p, uint32_t flags)
  {
    patcher->handleMessage(Message("do/drag", Value(Matrix{p.x, p.y}), flags), nullptr);
  }
  // The cord is begun on input i, moved onto output j and released there.
  void drawCord(int i, int j)
  {
    jackDrag(inputCentre(i), 1);
    jackDrag(outputCentre(j), 0);
    jackDrag(outputCentre(j), 2);
  }
  MessageList mouse(const char* type, Vec2 p, uint32_t modifiers = 0)
  {
    GUIEvent e;
    e.type = Symbol(type);
    e.position = p;
    e.modifiers = modifiers;
    return patcher->processGUIEvent(ko::GUICoordinates{}, e);
  }
  // The matrix message of the next frame, if any.
  std::vector<Message> frame()
  {
    // One 33 ms animation frame; the patcher sends any changed matrix from here and not from the
    // gesture calls.
    MessageList l = patcher->animate(33, DrawContext{});
    return std::vector<Message>(l.begin(), l.end());
  }
  float hilight(Widget& w) { return w.getFloatPropertyWithDefault("hilight", 0.f); }
  bool anyHighlight()
  {
    for (auto& w : ins)
      if (hilight(*w) != 0.f)
        return true;
    for (auto& w : outs)
      if (hilight(*w) != 0.f)
        return true;
    return false;
  }

  std::unique_ptr<Patcher> patcher;
  std::vector<std::unique_ptr<Widget>> ins;
  std::vector<std::unique_ptr<Widget>> outs;
};

// A point on the horizontal run of the cord from input 0 (lane 0.25).
Vec2 onRun(float x)
{
  // The patcher starts at y = 3, so y = 3.25 is 0.25 inside it.
  return Vec2(x, 3.25f);
}
}  // namespace

TEST(Patcher, RebuildsCordsFromTheMatrix)
{
  struct Case
  {
    std::vector<std::pair<int, int>> bits;
    size_t cords;
    size_t drawn;  // cords with points
  };
  Rig rig(18, 32);
  // In the last case both rows lie beyond the 18 inputs: two cords are built, but neither gets its
  // four points, and the matrix drops both rows.
  for (const Case& c : {Case{{}, 0, 0}, Case{{{0, 5}}, 1, 1},
                        Case{{{0, 5}, {17, 31}, {3, 0}}, 3, 3}, Case{{{18, 2}, {25, 31}}, 2, 0}})
  {
    Patcher::Matrix32 m{};
    for (const auto& [i, o] : c.bits)
      m[size_t(i)] |= 1u << o;
    // dirty is cleared first so that each rebuild must set it again.
    rig.patcher->dirty = false;
    rig.patcher->handleMessage(Message("set_param/patcher_matrix", Patcher::matrixToValue(m)),
                               nullptr);
    EXPECT_TRUE(rig.patcher->dirty) << "a rebuild is drawn";
    ASSERT_EQ(rig.patcher->cords.size(), c.cords);
    size_t drawn = 0;
    for (const auto& cord : rig.patcher->cords)
      drawn += cord->points.size() == 4 ? 1 : 0;
    EXPECT_EQ(drawn, c.drawn);
    Patcher::Matrix32 expected{};
    for (const auto& [i, o] : c.bits)
      if (i < 18)
        expected[size_t(i)] |= 1u << o;
    EXPECT_EQ(rig.patcher->getMatrix(), expected);
    // A matrix that arrives by set_param is taken as it is and must not show up in the next
    // frame's outgoing messages.
    EXPECT_TRUE(rig.frame().empty()) << "a received matrix is not sent back";
  }
  // Input 0 to output 5: the start box touches the jack's connection point.
  rig.patcher->handleMessage(Message("set_param/patcher_matrix", matrixWith({{0, 5}})), nullptr);
  const ko::Cord& c = *rig.patcher->cords.front();
  // Box and points are local to the patcher: input 0's centre x of 0.375 comes through unchanged.
  EXPECT_EQ(c.startBox, ko::Rect(0.3f, 0.125f, 0.15f, 0.15f));
  EXPECT_EQ(c.points[1], Vec2(0.375f, 0.25f));
  // Anything but a 128-byte blob changes nothing.
  const uint8_t shortBlob[3] = {1, 0, 0};
  // A three-byte blob, a float and an undefined value are all refused and leave the one existing
  // cord.
  for (const Value& v : {Value(shortBlob, 3), Value(1.f), Value()})
  {
    rig.patcher->handleMessage(Message("set_param/patcher_matrix", v), nullptr);
    EXPECT_EQ(rig.patcher->cords.size(), 1u);
  }
}

TEST(Patcher, JackDragsConnectOnTheWayAndRemoveLooseCords)
{
  Rig rig;
  // Beginning on input 0 creates the dragged cord at once and lights up that input.
  rig.jackDrag(inputCentre(0), 1);
  ASSERT_NE(rig.patcher->jackDragCord, nullptr);
  EXPECT_EQ(rig.hilight(*rig.ins[0]), 1.f);
  rig.jackDrag(outputCentre(5), 0);
  EXPECT_EQ(rig.hilight(*rig.outs[5]), 1.f);
  // The output under the cord takes on the dragged input's colour as its highlight colour.
  EXPECT_EQ(rig.outs[5]->getPropertyRef("hilight_color"), rig.ins[0]->getPropertyRef("color"));
  auto sent = rig.frame();
  ASSERT_EQ(sent.size(), 1u) << "connected before the release";
  // The connection is in the matrix while the drag still runs, sent with flags 3.
  EXPECT_EQ(sent[0].flags, 3u);
  EXPECT_EQ(sent[0].value, matrixWith({{0, 5}}));
  // Releasing over the output it already reached sends no further matrix and turns off every
  // highlight.
  rig.jackDrag(outputCentre(5), 2);
  EXPECT_FALSE(rig.anyHighlight());
  EXPECT_TRUE(rig.frame().empty());
  EXPECT_FALSE(rig.patcher->jackDragActive);

  // Across two outputs and released over none: the cord goes.
  rig.jackDrag(inputCentre(1), 1);
  rig.jackDrag(outputCentre(7), 0);
  // (6, 3.7) lies between the rows of jacks, so the release is over no output and the cord from
  // input 1 goes, even though it crossed output 7.
  rig.jackDrag(Vec2(6.f, 3.7f), 0);
  rig.jackDrag(Vec2(6.f, 3.7f), 2);
  EXPECT_EQ(rig.patcher->cords.size(), 1u);
  EXPECT_EQ(rig.frame().back().value, matrixWith({{0, 5}}));

  // The same connection twice: the twin is hidden, then removed.
  rig.jackDrag(inputCentre(0), 1);
  rig.jackDrag(outputCentre(5), 0);
  // While the duplicate is dragged, the earlier cord at the front is hidden rather than drawn
  // twice.
  EXPECT_FALSE(rig.patcher->cords.front()->visible);
  rig.jackDrag(outputCentre(5), 2);
  EXPECT_EQ(rig.patcher->cords.size(), 1u);
  // Once released, one cord and one bit remain, not two.
  EXPECT_EQ(rig.patcher->getMatrix()[0], 1u << 5);
}

TEST(Patcher, MouseSelectsCyclesDragsAndDeletes)
{
  Rig rig;
  rig.drawCord(0, 5);
  rig.drawCord(0, 6);
  // The frame here consumes the matrix from the two drawn cords, so later frames show only new
  // changes.
  rig.frame();
  // Both share the run at x = 1: clicks alternate between them.
  std::vector<ko::Cord*> chosen;
  for (int k = 0; k < 3; ++k)
  {
    // Both cords share the horizontal run at x = 1, and each click picks the other one.
    auto reply = rig.mouse("down", onRun(1.f));
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].address, ko::Path("ack"));
    rig.mouse("up", onRun(1.f));
    // The selected cord is read from the front of the list, so the alternation shows up as a
    // different front cord.
    chosen.push_back(rig.patcher->cords.front().get());
    int selected = 0;
    for (const auto& c : rig.patcher->cords)
      selected += c->selected ? 1 : 0;
    EXPECT_EQ(selected, 1);
  }
  EXPECT_NE(chosen[0], chosen[1]);
  EXPECT_EQ(chosen[0], chosen[2]);

  // Shift on empty space: a rubber band that adds to the selection.
  rig.mouse("down", Vec2(9.f, 4.f), 1);
  EXPECT_EQ(rig.patcher->mouseMode, Patcher::kRubberBand);
  rig.mouse("drag", Vec2(0.5f, 3.1f), 1);
  rig.mouse("up", Vec2(0.5f, 3.1f), 1);
  for (const auto& c : rig.patcher->cords)
    EXPECT_TRUE(c->selected);
  // Without shift, empty space clears the selection and the highlights.
  rig.ins[3]->setProperty("hilight", Value(1.f));
  rig.mouse("down", Vec2(9.f, 4.f));
  rig.mouse("up", Vec2(9.f, 4.f));
  for (const auto& c : rig.patcher->cords)
    EXPECT_FALSE(c->selected);
  EXPECT_FALSE(rig.anyHighlight());

  // The end handle of a selected cord to another output keeps it there...
  rig.mouse("down", onRun(1.f));
  rig.mouse("up", onRun(1.f));
  ko::Cord* c = rig.patcher->cords.front().get();
  const int oldOutput = c->output;
  // endBox is in patcher coordinates; adding 3 to y turns it into the grid units the events use.
  const Vec2 handle = c->endBox.center() + Vec2(0.f, 3.f);
  rig.frame();
  rig.mouse("down", handle);
  EXPECT_EQ(rig.patcher->mouseMode, Patcher::kDragEnds);
  rig.mouse("drag", outputCentre(9));
  rig.mouse("up", outputCentre(9));
  EXPECT_EQ(c->output, 9);
  auto sent = rig.frame();
  ASSERT_EQ(sent.size(), 1u);
  // Row 0 now holds output 9 and the output of the cord that was not moved, 5 or 6.
  EXPECT_EQ(rig.patcher->getMatrix()[0], (1u << 9) | (1u << (oldOutput == 5 ? 6 : 5)));
  // ...and off every output removes it.
  const Vec2 handle2 = c->endBox.center() + Vec2(0.f, 3.f);
  rig.mouse("down", handle2);
  // (8, 3.6) is on no output, so the dragged cord is removed and a new matrix is sent.
  rig.mouse("drag", Vec2(8.f, 3.6f));
  rig.mouse("up", Vec2(8.f, 3.6f));
  EXPECT_EQ(rig.patcher->cords.size(), 1u);
  EXPECT_EQ(rig.frame().size(), 1u);

  // Delete with nothing selected still sends the unchanged matrix.
  for (auto& cord : rig.patcher->cords)
    cord->selected = false;
  // Even with nothing to delete, the next frame sends the matrix once.
  rig.patcher->handleMessage(Message("do/delete_selected"), nullptr);
  sent = rig.frame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(rig.patcher->cords.size(), 1u);
}

TEST(Patcher, AMatrixOrADeletionDuringADragEndsTheDrag)
{
  // A jack drag holding a connected cord.
  {
    Rig rig;
    rig.jackDrag(inputCentre(2), 1);
    rig.jackDrag(outputCentre(4), 0);
    ASSERT_EQ(rig.hilight(*rig.outs[4]), 1.f);
    rig.patcher->dirty = false;
    // An empty matrix arriving mid-drag ends the jack drag, drops the dragged cord and clears the
    // highlights.
    rig.patcher->handleMessage(Message("set_param/patcher_matrix", matrixWith({})), nullptr);
    EXPECT_TRUE(rig.patcher->dirty);
    EXPECT_EQ(rig.patcher->jackDragCord, nullptr);
    EXPECT_FALSE(rig.patcher->jackDragActive);
    EXPECT_FALSE(rig.anyHighlight());
    // After the abort, these drag messages with flags 0 and 2 build no cord.
    rig.jackDrag(outputCentre(6), 0);
    rig.jackDrag(outputCentre(6), 2);
    EXPECT_TRUE(rig.patcher->cords.empty());
  }
  // A mouse drag of handles, hit by a rebuild and by a deletion.
  for (const char* what : {"rebuild", "delete"})
  {
    Rig rig;
    rig.drawCord(1, 3);
    // (1.2, 3.3) lies on the run of the cord from input 1, so the click selects it.
    rig.mouse("down", Vec2(1.2f, 3.3f));
    rig.mouse("up", Vec2(1.2f, 3.3f));
    ko::Cord* c = rig.patcher->cords.front().get();
    ASSERT_TRUE(c->selected);
    rig.mouse("down", c->endBox.center() + Vec2(0.f, 3.f));
    rig.mouse("drag", outputCentre(8));
    // The drag of the end handle holds the selected cord in draggedCords.
    ASSERT_EQ(rig.patcher->draggedCords.size(), 1u);
    if (std::string(what) == "rebuild")
      rig.patcher->handleMessage(Message("set_param/patcher_matrix", matrixWith({{1, 3}})),
                                 nullptr);
    else
      rig.patcher->handleMessage(Message("do/delete_selected"), nullptr);
    EXPECT_EQ(rig.patcher->mouseMode, Patcher::kNone) << what;
    EXPECT_TRUE(rig.patcher->draggedCords.empty()) << what;
    EXPECT_FALSE(rig.anyHighlight()) << what;
    rig.mouse("drag", Vec2(7.f, 3.5f));
    rig.mouse("up", Vec2(7.f, 3.5f));
    // Neither the mouse gesture nor a lone jack move after the abort may touch the cords: the
    // rebuild keeps its one cord, and the deletion has already removed the only one.
    rig.patcher->handleMessage(Message("do/drag", Value(Matrix{7.f, 3.5f}), 0), nullptr);
    EXPECT_EQ(rig.patcher->cords.size(), std::string(what) == "rebuild" ? 1u : 0u);
  }
}

TEST(Patcher, RefusesJacksThatTheMatrixCannotHoldAndShortDrags)
{
  Rig rig(32, 32);
  ko::Widget extra;
  // Each refused jack prints one line, so two refusals make two newlines.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(rig.patcher->addInput(&extra));
  EXPECT_FALSE(rig.patcher->addOutput(&extra));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  EXPECT_EQ(rig.patcher->inputs.size(), 32u);
  EXPECT_EQ(rig.patcher->outputs.size(), 32u);
  // The last row and bit are still addressable.
  rig.patcher->handleMessage(Message("set_param/patcher_matrix", matrixWith({{31, 31}})), nullptr);
  // Row 31, bit 31 is the last place in a 32 x 32 matrix.
  EXPECT_EQ(rig.patcher->getMatrix()[31], 1u << 31);

  // A drag value of fewer than two floats is ignored.
  rig.patcher->handleMessage(Message("do/drag", Value(Matrix{0.375f}), 1), nullptr);
  // A lone float is also refused, so neither message starts a jack drag.
  rig.patcher->handleMessage(Message("do/drag", Value(1.f), 1), nullptr);
  EXPECT_FALSE(rig.patcher->jackDragActive);
  // Disabled: no events taken.
  rig.patcher->setProperty("enabled", Value(0.f));
  // A disabled patcher takes no mouse event, even one that would hit a cord.
  EXPECT_TRUE(rig.mouse("down", onRun(1.f)).empty());
}

namespace
{
// Builds the panel's jacks in a widget tree (sorted by name), registers them
// in the panel's fixed order and connects input 2 to output 10 by a jack
// drag; the word of row 2.
uint32_t rowTwoAfterAJackDrag()
{
  ko::WidgetTree tree;
  ko::WidgetCollection widgets(&tree);
  widgets.addWidget<Patcher>("patcher", {{"bounds", rect(0, 3, 13, 1.5f)}});
  auto* patcher = static_cast<Patcher*>(widgets["patcher"].get());
  // The jacks are added to the collection by name, but are registered with the patcher in index
  // order below.
  for (int i = 0; i < 18; ++i)
    widgets.addWidget<ko::PatcherInput>(
        ko::Path(("in" + std::to_string(i)).c_str()),
        {{"bounds", rect(0.25f + 0.5f * float(i), 2.875f, 0.25f, 0.25f)}});
  for (int j = 0; j < 32; ++j)
    widgets.addWidget<ko::TrigInput>(
        ko::Path(("out" + std::to_string(j)).c_str()),
        {{"bounds", rect(0.1f + 0.4f * float(j), 4.375f, 0.3f, 0.125f)}});
  for (int i = 0; i < 18; ++i)
    patcher->addInput(widgets[ko::Path(("in" + std::to_string(i)).c_str())].get());
  for (int j = 0; j < 32; ++j)
    patcher->addOutput(widgets[ko::Path(("out" + std::to_string(j)).c_str())].get());
  // Input 2 is connected to output 10 by a full begin, move and end.
  auto drag = [&](Vec2 p, uint32_t flags) {
    patcher->handleMessage(Message("do/drag", Value(Matrix{p.x, p.y}), flags), nullptr);
  };
  drag(inputCentre(2), 1);
  drag(outputCentre(10), 0);
  drag(outputCentre(10), 2);
  const Patcher::Matrix32 m = patcher->getMatrix();
  uint32_t others = 0;
  for (size_t r = 0; r < m.size(); ++r)
    others |= r == 2 ? 0 : m[r];
  // All ones can never equal 1 << 10, so a bit in any other row makes the comparison fail.
  return others == 0 ? m[2] : 0xffffffffu;
}
}  // namespace

TEST(Patcher, JackNumbersFollowRegistrationNotInterningOrNames)
{
  // In a fresh process whose symbol table took the jack names in reverse.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the threadsafe style the child runs in a fresh process, so the loops intern the jack
  // names in reverse before anything else does.
  EXPECT_EXIT(
      {
        for (int j = 31; j >= 0; --j)
          (void)Symbol(("out" + std::to_string(j)).c_str());
        for (int i = 17; i >= 0; --i)
          (void)Symbol(("in" + std::to_string(i)).c_str());
        std::exit(rowTwoAfterAJackDrag() == (1u << 10) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // And here, where the names were interned in their natural order.
  EXPECT_EQ(rowTwoAfterAJackDrag(), 1u << 10);
}

TEST(PatcherJacks, InputForwardsItsGestureAndFollowsItsLevel)
{
  // A PatcherInput forwards its gestures as do/drag messages to the patcher named by patcher_in.
  ko::PatcherInput in({{"patcher_in", Value("patcher")}, {"bounds", rect(1, 1, 0.25f, 0.25f)}});
  struct Case
  {
    const char* type;
    int messages;
    uint32_t flags;
    bool engaged;
  };
  // Down, drag and up each send one message with flags 1, 0 and 2. Scroll and keydown send nothing
  // and leave the input engaged, and only the up disengages it.
  for (const Case& c :
       {Case{"down", 1, 1, true}, Case{"drag", 1, 0, true}, Case{"scroll", 0, 0, true},
        Case{"keydown", 0, 0, true}, Case{"up", 1, 2, false}})
  {
    GUIEvent e;
    e.type = Symbol(c.type);
    e.position = Vec2(1.1f, 1.2f);
    const MessageList l = in.processGUIEvent(ko::GUICoordinates{}, e);
    ASSERT_EQ(static_cast<int>(l.size()), c.messages) << c.type;
    if (c.messages)
    {
      EXPECT_EQ(l.front().address, ko::Path("patcher/do/drag"));
      EXPECT_EQ(l.front().flags, c.flags);
      // The value is the event's grid position, which lets the patcher find the output under it.
      EXPECT_EQ(l.front().value, Value(Matrix{1.1f, 1.2f}));
    }
    EXPECT_EQ(in.engaged, c.engaged) << c.type;
  }
  // Levels: changes of 0.001 or less are dropped.
  struct Level
  {
    float value;
    bool redraw;
    float level;
  };
  // 0.5009 differs from 0.5 by 0.0009, which is below the threshold, so the level stays 0.5 and no
  // redraw is asked. 0.502 differs by 0.002 and is taken.
  for (const Level& l :
       {Level{0.5f, true, 0.5f}, Level{0.5009f, false, 0.5f}, Level{0.502f, true, 0.502f}})
  {
    in.dirty = false;
    // The signal arrives as the raw bytes of one float.
    in.receiveSignal(Value(&l.value, sizeof l.value), Symbol("s"));
    EXPECT_EQ(in.dirty, l.redraw);
    EXPECT_FLOAT_EQ(in.level, l.level);
  }
  in.setProperty("enabled", Value(0.f));
  GUIEvent down;
  down.type = Symbol("down");
  EXPECT_TRUE(in.processGUIEvent(ko::GUICoordinates{}, down).empty());
  // A TrigInput built without properties returns nothing for a down.
  ko::TrigInput out;
  EXPECT_TRUE(out.processGUIEvent(ko::GUICoordinates{}, down).empty());
}

TEST(PatcherDrawing, CordWidthsShadowsAndHandlesAtGrid48)
{
  widgets_test::Canvas canvas;
  canvas.style.setProperty("shadow", widgets_test::color(0.05f, 0.05f, 0.05f, 1.f));
  Rig rig;
  rig.drawCord(0, 5);
  ko::Cord& c = *rig.patcher->cords.front();
  auto widths = [&](NVGcolor color)
  {
    std::vector<float> w;
    for (const auto& s : canvas.nvg.strokes)
      if (widgets_test::sameColor(s.color, color, 1e-3f))
        w.push_back(s.width);
    return w;
  };
  // The expected panel colour that unselected cords are blended toward.
  const NVGcolor panel = nvgRGBAf(0.1f, 0.2f, 0.3f, 0.9f);
  canvas.draw(*rig.patcher, 48.f);
  // An unselected cord is one 2-pixel stroke, a quarter of the way from its colour to the panel
  // colour.
  EXPECT_EQ(widths(nvgLerpRGBA(c.color, panel, 0.25f)), std::vector<float>{2.f});

  c.selected = true;
  canvas.draw(*rig.patcher, 48.f);
  // Selected, the cord is drawn at 4 pixels in its own colour, over two shadow strokes of 4 and 6
  // pixels at half the style's shadow alpha.
  EXPECT_EQ(widths(c.color), std::vector<float>{4.f});
  const NVGcolor shadow = nvgRGBAf(0.05f, 0.05f, 0.05f, 0.5f);
  EXPECT_EQ(widths(shadow), (std::vector<float>{4.f, 6.f}));
  // Handles: a dot at each connected end, each over its shadow discs.
  int dots = 0;
  // Fills in the cord colour narrower than 8 pixels are the small parts: the handles and the arrow
  // head.
  for (const auto& f : canvas.nvg.fills)
    dots += widgets_test::sameColor(f.color, c.color) && f.bounds.maxX - f.bounds.minX < 8.f;
  EXPECT_EQ(dots, 3) << "two handles and the arrow head";

  // While a jack drag runs, no handles.
  rig.patcher->jackDragActive = true;
  // With a jack drag running, the handles are left out and only the arrow head stays.
  canvas.draw(*rig.patcher, 48.f);
  dots = 0;
  for (const auto& f : canvas.nvg.fills)
    dots += widgets_test::sameColor(f.color, c.color) && f.bounds.maxX - f.bounds.minX < 8.f;
  EXPECT_EQ(dots, 1) << "the arrow head only";
  rig.patcher->jackDragActive = false;

  // A hidden twin draws nothing at all.
  c.visible = false;
  // A hidden cord draws no stroke and no fill; the single fill left is the background.
  canvas.draw(*rig.patcher, 48.f);
  EXPECT_TRUE(canvas.nvg.strokes.empty());
  EXPECT_EQ(canvas.nvg.fills.size(), 1u) << "the background only";
}
