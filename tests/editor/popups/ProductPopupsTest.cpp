// The header, input, partials and scope popups alone: their layouts at the
// content size and others, their commands, and the scope's layout only on
// frames whose rectangle moved.
#include <string>
#include <vector>

#include "editor/popups/ZiruPopupHeader.h"
#include "editor/popups/ZiruPopupInput.h"
#include "editor/popups/ZiruPopupPartials.h"
#include "editor/popups/ZiruPopupScope.h"
#include "gui/popups/PopupTestSupport.h"

using namespace popuptest;
using ko::PopupMenu;
using ko::Rect;
using ko::Symbol;
using Steinberg::Vst::ziru::ZiruPopupHeader;
using Steinberg::Vst::ziru::ZiruPopupInput;
using Steinberg::Vst::ziru::ZiruPopupPartials;
using Steinberg::Vst::ziru::ZiruPopupScope;

namespace
{
// One child to check: its path below the popup, as findChild takes it, and the bounds it must have
// after layout, relative to the popup.
struct Expected
{
  const char* key;
  Rect bounds;
};

// One row of LayoutTables: the popup name given to make(), the rectangle sent as content_bounds,
// and the children to check; children left out of the list are not checked in that row.
struct LayoutCase
{
  const char* popup;
  Rect content;
  std::vector<Expected> children;
};

// Builds each popup under root_ from PopupFixture, with the same starting properties for all four
// kinds.
class ProductPopupsTest : public PopupFixture
{
 protected:
  // Adds the named popup to root_ as "<name>_popup", shows the tree and returns the popup found
  // under that name. Any name other than "header", "input" or "partials" adds a scope popup. The
  // result is reached with static_cast, so each popup type added here has to be a PopupMenu.
  PopupMenu& make(const std::string& name)
  {
    // The popup starts hidden, with zero bounds and at z -2; ContentSizesReplaceTheEditors checks
    // that the 3 x 2 content_size given here does not survive.
    const std::initializer_list<ko::NamedValue> props = {
        {"bounds", rect(0, 0, 0, 0)},
        {"visible", Value(false)},
        {"z", Value(-2.f)},
        // The editor's size, replaced by each popup's own.
        {"content_size", rect(0, 0, 3, 2)}};
    if (name == "header")
      root_.addWidget<ZiruPopupHeader>("header_popup", props);
    else if (name == "input")
      root_.addWidget<ZiruPopupInput>("input_popup", props);
    else if (name == "partials")
      root_.addWidget<ZiruPopupPartials>("partials_popup", props);
    else
      root_.addWidget<ZiruPopupScope>("scope_popup", props);
    showAllWidgets(root_);
    return static_cast<PopupMenu&>(*root_[(name + "_popup").c_str()]);
  }
};

// Compares the four fields with a 1e-5 tolerance, since bounds come from float arithmetic on
// margins such as 0.125; `what` names the popup, size and child on failure.
void expectRect(const Rect& actual, const Rect& expected, const std::string& what)
{
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-5f) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-5f) << what;
}

// The children at the popups' own sizes, the same from a rect at (5, 7).
std::vector<Expected> headerAt225()
{
  // At 2.25 x 2.25 a 0.125 margin leaves a 2 x 2 area: page rows are 1 high (gui at y 0.125,
  // unused at 1.125), columns 1 wide (numbers at x 0.125, scroll at 1.125), labels sit 0.25 above
  // the area's bottom at y 1.875, and close is at 2.25 - 0.375 = 1.875.
  return {{"menu", Rect(0, 0, 2.25f, 2.25f)},
          {"menu/home", Rect(0, 0, 2.25f, 2.25f)},
          {"menu/gui", Rect(0, 0, 2.25f, 2.25f)},
          {"menu/home/gui", Rect(0.125f, 0.125f, 2, 1)},
          {"menu/home/unused", Rect(0.125f, 1.125f, 2, 1)},
          {"menu/home/separator", Rect(0.125f, 0.125f, 2, 2)},
          {"menu/gui/separator", Rect(0.125f, 0.125f, 2, 2)},
          {"menu/gui/numbers", Rect(0.125f, 0.125f, 1, 2)},
          {"menu/gui/scroll", Rect(1.125f, 0.125f, 1, 2)},
          {"menu/gui/numbers_label", Rect(0.125f, 1.875f, 1, 0.25f)},
          {"menu/gui/scroll_label", Rect(1.125f, 1.875f, 1, 0.25f)},
          {"title", Rect(0, 0, 2.25f, 0.375f)},
          {"title/back", Rect(0, 0, 0.375f, 0.375f)},
          {"title/close", Rect(1.875f, 0, 0.375f, 0.375f)}};
}
std::vector<Expected> inputAt225()
{
  // The same 2 x 2 area as the header: protocol and mpe_bend_range take one column each, with
  // their labels along the bottom of each column.
  return {{"menu", Rect(0, 0, 2.25f, 2.25f)},
          {"menu/home", Rect(0, 0, 2.25f, 2.25f)},
          {"menu/home/protocol", Rect(0.125f, 0.125f, 1, 2)},
          {"menu/home/mpe_bend_range", Rect(1.125f, 0.125f, 1, 2)},
          {"menu/home/separator", Rect(0.125f, 0.125f, 2, 2)},
          {"menu/home/protocol_label", Rect(0.125f, 1.875f, 1, 0.25f)},
          {"menu/home/mpe_bend_range_label", Rect(1.125f, 1.875f, 1, 0.25f)},
          {"title", Rect(0, 0, 2.25f, 0.375f)},
          {"title/back", Rect(0, 0, 0.375f, 0.375f)},
          {"title/close", Rect(1.875f, 0, 0.375f, 0.375f)}};
}
std::vector<Expected> partialsAt41()
{
  // At 4 x 1 the import button fills the area inside the 0.125 margin, 4 - 0.25 by 1 - 0.25, and
  // close is at 4 - 0.375 = 3.625.
  return {{"menu", Rect(0, 0, 4, 1)},
          {"menu/home", Rect(0, 0, 4, 1)},
          {"menu/home/import", Rect(0.125f, 0.125f, 3.75f, 0.75f)},
          {"title", Rect(0, 0, 4, 0.375f)},
          {"title/back", Rect(0, 0, 0.375f, 0.375f)},
          {"title/close", Rect(3.625f, 0, 0.375f, 0.375f)}};
}
std::vector<Expected> scopeAt22()
{
  // At 2 x 2 the mode control fills the 1.75 x 1.75 area; its 1-wide label is centred, x = (2 - 1)
  // / 2 = 0.5, and sits at y = 0.125 + 1.75 - 0.25 = 1.625.
  return {{"menu", Rect(0, 0, 2, 2)},
          {"menu/home", Rect(0, 0, 2, 2)},
          {"menu/home/mode", Rect(0.125f, 0.125f, 1.75f, 1.75f)},
          {"menu/home/mode_label", Rect(0.5f, 1.625f, 1, 0.25f)},
          {"title", Rect(0, 0, 2, 0.375f)},
          {"title/back", Rect(0, 0, 0.375f, 0.375f)},
          {"title/close", Rect(1.625f, 0, 0.375f, 0.375f)}};
}
}  // namespace

// Each popup at its own size; the same size moved to (5, 7), which must give the same child bounds
// because children are placed relative to the popup; and at 4 x 3 and 3 x 2.5, where the margins
// stay 0.125 and the rest stretches.
TEST_F(ProductPopupsTest, LayoutTables)
{
  // Worked rows: the header at 4 x 3 has a 3.75 x 2.75 area, two columns of 1.875 so scroll starts
  // at 0.125 + 1.875 = 2, and its label sits at x 2 + (1.875 - 1) / 2 = 2.4375, y 0.125 + 2.75 -
  // 0.25 = 2.625. At 3 x 2.5 the area is 2.75 x 2.25: columns of 1.375, numbers_label at x 0.125 +
  // 0.1875 = 0.3125, and the lower home row at y 0.125 + 1.125 = 1.25.
  const std::vector<LayoutCase> cases = {
      {"header", Rect(0, 0, 2.25f, 2.25f), headerAt225()},
      {"header", Rect(5, 7, 2.25f, 2.25f), headerAt225()},
      {"header",
       Rect(0, 0, 4, 3),
       {{"menu/home/gui", Rect(0.125f, 0.125f, 3.75f, 1.375f)},
        {"menu/gui/scroll", Rect(2, 0.125f, 1.875f, 2.75f)},
        {"menu/gui/scroll_label", Rect(2.4375f, 2.625f, 1, 0.25f)},
        {"title/close", Rect(3.625f, 0, 0.375f, 0.375f)}}},
      {"header",
       Rect(1, 2, 3, 2.5f),
       {{"menu/home/unused", Rect(0.125f, 1.25f, 2.75f, 1.125f)},
        {"menu/gui/numbers", Rect(0.125f, 0.125f, 1.375f, 2.25f)},
        {"menu/gui/numbers_label", Rect(0.3125f, 2.125f, 1, 0.25f)},
        {"title/close", Rect(2.625f, 0, 0.375f, 0.375f)}}},
      {"input", Rect(0, 0, 2.25f, 2.25f), inputAt225()},
      {"input", Rect(5, 7, 2.25f, 2.25f), inputAt225()},
      {"input",
       Rect(0, 0, 4, 3),
       {{"menu/home/protocol", Rect(0.125f, 0.125f, 1.875f, 2.75f)},
        {"menu/home/mpe_bend_range", Rect(2, 0.125f, 1.875f, 2.75f)},
        {"menu/home/mpe_bend_range_label", Rect(2.4375f, 2.625f, 1, 0.25f)},
        {"title/close", Rect(3.625f, 0, 0.375f, 0.375f)}}},
      {"input",
       Rect(1, 2, 3, 2.5f),
       {{"menu/home/protocol", Rect(0.125f, 0.125f, 1.375f, 2.25f)},
        {"menu/home/protocol_label", Rect(0.3125f, 2.125f, 1, 0.25f)},
        {"title/close", Rect(2.625f, 0, 0.375f, 0.375f)}}},
      {"partials", Rect(0, 0, 4, 1), partialsAt41()},
      {"partials", Rect(5, 7, 4, 1), partialsAt41()},
      {"partials",
       Rect(0, 0, 4, 3),
       {{"menu/home/import", Rect(0.125f, 0.125f, 3.75f, 2.75f)},
        {"title/close", Rect(3.625f, 0, 0.375f, 0.375f)}}},
      {"partials",
       Rect(1, 2, 3, 2.5f),
       {{"menu/home/import", Rect(0.125f, 0.125f, 2.75f, 2.25f)},
        {"title/close", Rect(2.625f, 0, 0.375f, 0.375f)}}},
      {"scope", Rect(0, 0, 2, 2), scopeAt22()},
      {"scope", Rect(5, 7, 2, 2), scopeAt22()},
      {"scope",
       Rect(0, 0, 4, 3),
       {{"menu/home/mode", Rect(0.125f, 0.125f, 3.75f, 2.75f)},
        {"menu/home/mode_label", Rect(1.5f, 2.625f, 1, 0.25f)},
        {"title/close", Rect(3.625f, 0, 0.375f, 0.375f)}}},
      {"scope",
       Rect(1, 2, 3, 2.5f),
       {{"menu/home/mode", Rect(0.125f, 0.125f, 2.75f, 2.25f)},
        {"menu/home/mode_label", Rect(1, 2.125f, 1, 0.25f)},
        {"title", Rect(0, 0, 3, 0.375f)},
        {"title/close", Rect(2.625f, 0, 0.375f, 0.375f)}}},
  };
  for (const LayoutCase& c : cases)
  {
    // make runs again for every row, with that row's popup name.
    PopupMenu& p = make(c.popup);
    const Rect& r = c.content;
    if (std::string(c.popup) == "scope")
    {
      // The scope lays out from its animation only: one opening frame.
      p.handleMessage(Message("set_prop/content_bounds", rect(r.x, r.y, r.width, r.height)),
                      nullptr);
      // "pre_open" goes before "opening"; ScopeLaysOutOnlyOnFramesWhoseRectMoved shows that
      // "pre_open" alone places nothing.
      p.handleMessage(Message("set_prop/state", Value("pre_open")), nullptr);
      p.handleMessage(Message("set_prop/state", Value("opening")), nullptr);
      // After this single 16 ms frame the rows still expect the bounds at the full content size,
      // not at a partly opened rectangle.
      frames(p, 1, 16);
    }
    else
    {
      // The other three popups lay out as soon as content_bounds is set, with no frame.
      p.handleMessage(Message("set_prop/content_bounds", rect(r.x, r.y, r.width, r.height)),
                      nullptr);
    }
    // Failure label such as "header at 0.000000,0.000000 4.000000x3.000000: ", since
    // std::to_string prints floats with six decimals.
    const std::string at = std::string(c.popup) + " at " + std::to_string(r.x) + "," +
                           std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                           std::to_string(r.height) + ": ";
    for (const Expected& e : c.children)
    {
      ko::Widget* w = p.findChild(e.key);
      // ASSERT stops the test before a missing child is dereferenced below.
      ASSERT_NE(w, nullptr) << at << e.key;
      // A child never laid out has no bounds and reads as Rect(), which fails the comparison
      // rather than the lookup.
      expectRect(w->getRectPropertyWithDefault("bounds", Rect()), e.bounds, at + e.key);
    }
  }
}

// make() alone, with no content_bounds: each popup's content_size must hold its own width and
// height in place of the editor's 3 x 2, and the popup must start "closed".
TEST_F(ProductPopupsTest, ContentSizesReplaceTheEditors)
{
  const struct
  {
    const char* popup;
    float w, h;
  } cases[] = {
      {"header", 2.25f, 2.25f}, {"input", 2.25f, 2.25f}, {"partials", 4, 1}, {"scope", 2, 2}};
  for (const auto& c : cases)
  {
    PopupMenu& p = make(c.popup);
    const auto& size = p.getPropertyRef("content_size").getMatrixValue();
    // content_size is a 4-value matrix of x, y, width and height; only the width and height at 2
    // and 3 are checked.
    ASSERT_EQ(size.getLength(), 4) << c.popup;
    EXPECT_FLOAT_EQ(size[2], c.w) << c.popup;
    EXPECT_FLOAT_EQ(size[3], c.h) << c.popup;
    EXPECT_EQ(p.getState(), Symbol("closed")) << c.popup;
  }
}

// The scope places its children only while animating, and only on a frame whose animated rectangle
// differs from the one last laid out.
TEST_F(ProductPopupsTest, ScopeLaysOutOnlyOnFramesWhoseRectMoved)
{
  PopupMenu& p = make("scope");
  p.handleMessage(Message("set_prop/content_bounds", rect(3, 1, 2, 2)), nullptr);
  // Not animating: nothing placed yet.
  EXPECT_FALSE(p.findChild("menu/home/mode")->hasProperty("bounds"));
  int layouts = 0;
  // Count layouts by moving a child out of place before each frame.
  const auto frameLaidOut = [&](int ms)
  {
    // The title is moved to (9, 9, 9, 9) before the frame; only a new layout puts it back at (0,
    // 0, 2, 0.375), the title row of a 2-wide popup.
    p.findChild("title")->setBounds(Rect(9, 9, 9, 9));
    frames(p, 1, ms);
    const bool laid =
        p.findChild("title")->getRectPropertyWithDefault("bounds", Rect()) == Rect(0, 0, 2, 0.375f);
    // layouts counts only frames run through frameLaidOut; frames() called directly is not
    // counted.
    layouts += laid ? 1 : 0;
    return laid;
  };
  p.handleMessage(Message("set_prop/state", Value("pre_open")), nullptr);
  EXPECT_FALSE(frameLaidOut(16));  // "pre_open" never lays out
  p.handleMessage(Message("set_prop/state", Value("opening")), nullptr);
  // Each 40 ms opening frame moves the rectangle, so each one lays out.
  EXPECT_TRUE(frameLaidOut(40));
  EXPECT_TRUE(frameLaidOut(40));
  // Past the opening time the rect stays at the content: equal frames lay
  // out once.
  frames(p, 1, 300);
  // The 300 ms frame has to finish opening; the layout it does is not counted.
  ASSERT_EQ(p.getState(), Symbol("open"));
  p.handleMessage(Message("set_prop/state", Value("closing")), nullptr);
  EXPECT_FALSE(frameLaidOut(0));  // the closing rect at time 0 equals the last one
  // 40 ms into closing, the rectangle has moved again.
  EXPECT_TRUE(frameLaidOut(40));
  // Two opening frames plus one closing frame; the "pre_open" frame and the 0 ms closing frame do
  // not count.
  EXPECT_EQ(layouts, 3);
}

// The header switches pages and passes parameter edits on; the partials popup answers only its own
// command and closes some time after an import.
TEST_F(ProductPopupsTest, HeaderPagesAndPartialsImport)
{
  PopupMenu& header = make("header");
  // Opens from a 1 x 1 rectangle at (1, 1) to the 2.25 x 2.25 content at (3, 1); 20 frames of 20
  // ms, 400 ms in all, let the opening finish.
  openPopup(header, Rect(1, 1, 1, 1), Rect(3, 1, 2.25f, 2.25f));
  frames(header, 20, 20);
  MessageList replies;
  // The page change animates, so frames run before currentPage is checked.
  header.handleMessage(Message("do/gui"), &replies);
  frames(header, 20, 20);
  EXPECT_EQ(header.currentPage(), ko::Path("menu/gui"));
  header.handleMessage(Message("do/back"), &replies);
  frames(header, 20, 20);
  EXPECT_EQ(header.currentPage(), ko::Path("menu/home"));
  // A parameter edit with flags 3 comes back as the only reply with its address unchanged, and the
  // popup stays open.
  header.handleMessage(Message("editor/set_param/gui/numbers", Value(0.f), 3), &replies);
  EXPECT_EQ(addresses(replies), "editor/set_param/gui/numbers;");
  EXPECT_EQ(header.getState(), Symbol("open"));

  PopupMenu& partials = make("partials");
  openPopup(partials, Rect(1, 1, 1, 1), Rect(3, 1, 4, 1));
  frames(partials, 20, 20);
  replies.clear();
  partials.handleMessage(Message("do/gui"), &replies);  // the header's command: nothing
  EXPECT_TRUE(replies.empty());
  // The import goes out as one reply to the controller, and the popup is still open right after.
  partials.handleMessage(Message("do/import"), &replies);
  EXPECT_EQ(addresses(replies), "controller/do/import_partials;");
  EXPECT_EQ(partials.getState(), Symbol("open"));
  // Still open through 12 more frames (240 ms) and closing after 2 more (280 ms), so the import
  // closes the popup after a delay between those two times.
  frames(partials, 12, 20);
  EXPECT_EQ(partials.getState(), Symbol("open"));
  frames(partials, 2, 20);
  EXPECT_EQ(partials.getState(), Symbol("closing"));
}
