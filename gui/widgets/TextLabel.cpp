/*
 * Draws a label's text with nanovg. draw first checks visibility, then applyTextStyle sets the
 * font, size, spacing and fill colour on the context, and only after that are the anchor point and
 * alignment flags worked out from the local pixel bounds. getTextColor is called from inside
 * applyTextStyle, so the fill colour is set after the font face. Events produce no messages.
 */
#include "gui/widgets/TextLabel.h"

#include "gui/DrawingResources.h"
#include "gui/DrawingUtils.h"
#include "gui/widgets/WidgetColors.h"

namespace ko
{
void TextLabel::handleMessage(Message m, MessageList* replies)
{
  Widget::handleMessage(m, replies);
}

MessageList TextLabel::processGUIEvent(const GUICoordinates&, GUIEvent)
{
  return {};
}

NVGcolor TextLabel::getTextColor(const DrawContext& dc) const
{
  // A matrix value is read directly as a colour. A text value names a style colour. Any other type
  // falls back to the style's mark colour.
  const Value& v = getPropertyRef("text_color");
  NVGcolor c;
  if (v.getType() == Value::kMatrix)
    c = colorFromValue(v);
  else if (v.getType() == Value::kText)
    c = styleColor(dc, Path(v.getTextValue()));
  else
    c = styleColor(dc, styleKeys::kMark);
  // A disabled label with opacity 1 draws at a quarter of the colour's alpha.
  return scaleAlpha(c, widgetOpacity(*this));
}

bool TextLabel::applyTextStyle(const DrawContext& dc) const
{
  const FontResource* font =
      findFont(dc, Path(getTextPropertyWithDefault(widgetKeys::kFont, kRegularFont)));
  // An empty text returns before anything is set on vg, so draw then skips the label.
  if (font == nullptr || getTextProperty(widgetKeys::kText).byteLength() == 0)
    return false;
  NVGcontext* vg = dc.vg;
  // The grid size is truncated to whole pixels first: with a 40.7 px grid and the default 0.25,
  // the font is 10 px.
  const float u = static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels));
  const float size = getFloatPropertyWithDefault(widgetKeys::kTextSize, 0.25f) * u;
  nvgFontFaceId(vg, font->handle);
  nvgFontSize(vg, size);
  // The spacing is a fraction of the font size: 0.1 at size 10 gives 1 px between letters.
  nvgTextLetterSpacing(vg, getFloatPropertyWithDefault(widgetKeys::kTextSpacing, 0.f) * size);
  nvgFillColor(vg, getTextColor(dc));
  return true;
}

void TextLabel::draw(DrawContext dc)
{
  if (!getBoolPropertyWithDefault(widgetKeys::kVisible, true))
    return;
  if (!applyTextStyle(dc))
    return;
  const TextFragment text = getTextProperty(widgetKeys::kText);

  NVGcontext* vg = dc.vg;
  const Rect bounds = getLocalPixelBounds(dc, *this);

  const TextFragment hAlign = getTextProperty("h_align");
  const TextFragment vAlign = getTextProperty("v_align");
  // The anchor is in local pixels: 0 for left and top, and any unrecognised alignment text falls
  // back to left or top.
  float x = 0.f, y = 0.f;
  int align = 0;
  if (hAlign == TextFragment("center"))
  {
    x = bounds.width / 2.f;
    align |= NVG_ALIGN_CENTER;
  }
  else if (hAlign == TextFragment("right"))
  {
    x = bounds.width;
    align |= NVG_ALIGN_RIGHT;
  }
  else
  {
    align |= NVG_ALIGN_LEFT;
  }
  if (vAlign == TextFragment("middle"))
  {
    y = bounds.height / 2.f;
    align |= NVG_ALIGN_MIDDLE;
  }
  else if (vAlign == TextFragment("bottom"))
  {
    y = bounds.height;
    align |= NVG_ALIGN_BOTTOM;
  }
  else
  {
    align |= NVG_ALIGN_TOP;
  }

  // Wrapping uses the full bounds width while keeping the same anchor, so centred text wraps
  // around x = width / 2.
  if (getBoolProperty("multi_line"))
    drawWrappedText(vg, Vec2(x, y), text, align, bounds.width);
  else
    drawText(vg, Vec2(x, y), text, align);
}
}  // namespace ko
