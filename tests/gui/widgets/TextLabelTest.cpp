// The text label: place, alignment, size and colour of its text, drawn into a
// recording NanoVG context and compared with the same text drawn directly.
#include <gtest/gtest.h>

#include <string>

#include "WidgetsTestSupport.h"
#include "gui/widgets/TextLabel.h"

using namespace widgets_test;

namespace
{
class TextLabelTest : public ::testing::Test
{
 protected:
  void SetUp() override
  {
    if (!canvas_.loadFont())
      GTEST_SKIP() << "no font file " << kFontFile;
    // The handle of the font loaded as "orvanesans" is kept so that reference() draws with the
    // same face the label's text is compared against.
    font_ = canvas_.resources.fonts.getValuePtr("orvanesans")->get()->handle;
  }

  // The extent of text drawn straight at (x, y) with the alignment and size.
  Box reference(const char* text, float x, float y, int align, float size, float spacing = 0.f)
  {
    // Each reference is drawn in its own frame, so the size check below can expect exactly this
    // one text in the records.
    canvas_.nvg.beginFrame();
    nvgFontFaceId(canvas_.nvg.vg(), font_);
    nvgFontSize(canvas_.nvg.vg(), size);
    nvgTextLetterSpacing(canvas_.nvg.vg(), spacing);
    nvgTextAlign(canvas_.nvg.vg(), align);
    nvgText(canvas_.nvg.vg(), x, y, text, nullptr);
    canvas_.nvg.endFrame();
    EXPECT_EQ(canvas_.nvg.texts.size(), 1u);
    return canvas_.nvg.texts.at(0).bounds;
  }

  // Draws the label and returns the extent of its text.
  Box drawn(ko::TextLabel& label, float grid)
  {
    canvas_.draw(label, grid);
    EXPECT_EQ(canvas_.nvg.texts.size(), 1u);
    // An empty Box is returned when nothing was recorded, so the test fails on the comparison
    // instead of indexing an empty vector; reference() uses at() instead.
    return canvas_.nvg.texts.empty() ? Box{} : canvas_.nvg.texts[0].bounds;
  }

  Canvas canvas_;
  int font_{-1};
};
}  // namespace

TEST_F(TextLabelTest, AlignsToTheEdgesAndMiddleOfItsBounds)
{
  // A null h or v means that alignment property is left unset, so the label's default applies.
  struct Case
  {
    const char* h;  // null: absent
    const char* v;
    float x, y;
    int align;
  };
  // A label of 4 x 1 grid units at 50 pixels: 200 x 50.
  const Case cases[] = {
      {nullptr, nullptr, 0, 0, NVG_ALIGN_LEFT | NVG_ALIGN_TOP},
      {"right", "bottom", 200, 50, NVG_ALIGN_RIGHT | NVG_ALIGN_BOTTOM},
      {"center", "middle", 100, 25, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE},
      {"left", "top", 0, 0, NVG_ALIGN_LEFT | NVG_ALIGN_TOP},
      {"centre", "Middle", 0, 0, NVG_ALIGN_LEFT | NVG_ALIGN_TOP},
      {"Center", "bottom", 0, 50, NVG_ALIGN_LEFT | NVG_ALIGN_BOTTOM},
      {"right", "baseline", 200, 0, NVG_ALIGN_RIGHT | NVG_ALIGN_TOP},
  };
  // Each axis falls back to left or top on its own. "centre", "Middle", "Center" and "baseline"
  // are not taken, while "bottom" still applies beside an unknown horizontal value.
  for (const Case& c : cases)
  {
    // The bounds start at grid (2, 3), yet the expected x runs from 0 to 200: the label draws
    // relative to its own origin.
    ko::TextLabel label({{"bounds", rect(2, 3, 4, 1)}, {"text", Value("Level 12")}});
    if (c.h)
      label.setProperty("h_align", Value(c.h));
    if (c.v)
      label.setProperty("v_align", Value(c.v));
    const Box got = drawn(label, 50.f);
    // 12.5 is 0.25 of the 50-pixel grid unit. The centre case expects (100, 25), half of the 200 x
    // 50 bounds.
    const Box want = reference("Level 12", c.x, c.y, c.align, 12.5f);
    EXPECT_TRUE(nearBox(got, want)) << (c.h ? c.h : "-") << " / " << (c.v ? c.v : "-") << ": "
                                    << toString(got) << " want " << toString(want);
  }
}

TEST_F(TextLabelTest, SizeAndSpacingFollowTheWholeGridSize)
{
  // 0.25 at 50.9 pixels per grid unit: size 12.5, the grid size truncated first.
  ko::TextLabel label({{"bounds", rect(0, 0, 4, 1)}, {"text", Value("Level 12")}});
  // With 50.9 pixels per grid unit, truncating to 50 gives 0.25 x 50 = 12.5; without truncation
  // the size would be 12.725.
  EXPECT_TRUE(nearBox(drawn(label, 50.9f),
                      reference("Level 12", 0, 0, NVG_ALIGN_LEFT | NVG_ALIGN_TOP, 12.5f)));
  // Spacing 0.5 of the font size: 6.25 pixels.
  label.setProperty("text_spacing", Value(0.5f));
  // The spacing is a fraction of the font size: 0.5 x 12.5 = 6.25 pixels.
  const Box spaced = drawn(label, 50.f);
  EXPECT_TRUE(
      nearBox(spaced, reference("Level 12", 0, 0, NVG_ALIGN_LEFT | NVG_ALIGN_TOP, 12.5f, 6.25f)))
      << toString(spaced);
}

TEST_F(TextLabelTest, ColourFromItsPropertyOrTheStyle)
{
  struct Case
  {
    const char* what;
    Value textColor;
    float opacity;
    bool enabled;
    NVGcolor expected;
  };
  const NVGcolor mark = markColor();
  // The disabled case multiplies the opacity by a quarter: 0.8 x 0.25 = 0.2. A named colour
  // missing from the style, or a matrix of three floats, gives transparent black. A plain number
  // keeps the mark.
  const Case cases[] = {
      {"default: the style's mark", Value(), 1, true, mark},
      {"own colour", color(0.25f, 0.5f, 0.75f, 1), 1, true, nvgRGBAf(0.25f, 0.5f, 0.75f, 1)},
      {"named style colour", Value("highlight"), 1, true, highlightColor()},
      {"missing style colour", Value("nowhere"), 1, true, nvgRGBAf(0, 0, 0, 0)},
      {"three floats: transparent", Value(Matrix{1, 1, 1}), 1, true, nvgRGBAf(0, 0, 0, 0)},
      {"neither matrix nor text", Value(3.f), 1, true, mark},
      {"opacity", Value(), 0.5f, true, nvgRGBAf(mark.r, mark.g, mark.b, 0.5f)},
      {"disabled with opacity 0.8", Value(), 0.8f, false, nvgRGBAf(mark.r, mark.g, mark.b, 0.2f)},
  };
  for (const Case& c : cases)
  {
    ko::TextLabel label({{"bounds", rect(0, 0, 4, 1)},
                         {"text", Value("Hi")},
                         {"opacity", Value(c.opacity)},
                         {"enabled", Value(c.enabled)}});
    // An undefined Value stands for "no text_color set", so the style's default is tested.
    if (c.textColor.getType() != Value::kUndefined)
      label.setProperty("text_color", c.textColor);
    canvas_.draw(label, 50.f);
    // ASSERT_EQ ends the whole test on the first failing case, so texts[0] below is never read
    // from an empty vector.
    ASSERT_EQ(canvas_.nvg.texts.size(), 1u) << c.what;
    EXPECT_TRUE(sameColor(canvas_.nvg.texts[0].color, c.expected))
        << c.what << ": " << toString(canvas_.nvg.texts[0].color);
  }
}

TEST_F(TextLabelTest, DrawsNothingWithoutTextFontOrVisibility)
{
  struct Case
  {
    const char* what;
    const char* property;
    Value value;
  };
  // Each case changes one property of a label that would otherwise draw "Hi".
  const Case cases[] = {
      {"hidden", "visible", Value(0.f)},
      {"empty text", "text", Value("")},
      {"unknown font", "font", Value("serif")},
  };
  for (const Case& c : cases)
  {
    ko::TextLabel label({{"bounds", rect(0, 0, 4, 1)}, {"text", Value("Hi")}});
    label.setProperty(c.property, c.value);
    canvas_.draw(label, 50.f);
    // canvas_.nvg.empty() checks that no drawing at all was recorded, not only that no text was.
    EXPECT_TRUE(canvas_.nvg.empty()) << c.what;
  }
  // A font loaded under another name is used when named.
  ASSERT_TRUE(canvas_.loadFont("other"));
  ko::TextLabel named(
      {{"bounds", rect(0, 0, 4, 1)}, {"text", Value("Hi")}, {"font", Value("other")}});
  canvas_.draw(named, 50.f);
  EXPECT_EQ(canvas_.nvg.texts.size(), 1u);
}

TEST_F(TextLabelTest, MessagesChangeTheCaptionAndTheLabelTakesNoInput)
{
  ko::TextLabel label({{"bounds", rect(0, 0, 4, 1)}, {"text", Value("Hi")}});
  const Box before = drawn(label, 50.f);
  // dirty is cleared first, so the check below shows the message itself set it.
  label.dirty = false;
  label.handleMessage(Message("set_prop/text", Value("Hello there")), nullptr);
  EXPECT_TRUE(label.dirty);
  // The label is left aligned at x 0, so the longer caption can only grow to the right.
  EXPECT_GT(drawn(label, 50.f).maxX, before.maxX);

  GUIEvent down;
  down.type = Symbol("down");
  down.position = ko::Vec2(1, 0.5f);
  // The down event at (1, 0.5) lies inside the 4 x 1 bounds, and still no result is returned.
  EXPECT_TRUE(label.processGUIEvent(ko::GUICoordinates{}, down).empty());
}

TEST_F(TextLabelTest, MultiLineWrapsToTheWidth)
{
  ko::TextLabel label(
      {{"bounds", rect(0, 0, 4, 2)},
       {"text", Value("a long caption that cannot fit on a single line of this label")},
       {"multi_line", Value(1.f)},
       {"h_align", Value("center")},
       {"v_align", Value("middle")}});
  canvas_.draw(label, 50.f);
  ASSERT_FALSE(canvas_.nvg.texts.empty());
  // The union of every recorded line's box gives the extent of the whole wrapped block.
  Box all = canvas_.nvg.texts[0].bounds;
  for (const RecordedText& t : canvas_.nvg.texts)
  {
    all.minX = std::min(all.minX, t.bounds.minX);
    all.maxX = std::max(all.maxX, t.bounds.maxX);
    all.minY = std::min(all.minY, t.bounds.minY);
    all.maxY = std::max(all.maxY, t.bounds.maxY);
  }
  // Within the 200 pixels of width, several lines around the middle (y 50).
  EXPECT_GE(all.minX, -1.f);
  EXPECT_LE(all.maxX, 201.f);
  // A height of more than twice the 12.5 font size shows the text broke into several lines.
  EXPECT_GT(all.maxY - all.minY, 2 * 12.5f);
  // Middle alignment centres the block on half of the 100-pixel height, within 4 pixels.
  EXPECT_NEAR((all.minY + all.maxY) / 2, 50.f, 4.f);
}
