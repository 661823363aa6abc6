/*
 * Implements the message box popup and its scrolling label. MessageText learns its line height and
 * overflow only in draw, so the wheel in processGUIEvent acts only after a frame has been drawn
 * with a text too tall for the band. Its animate reads the scroll direction from the style on each
 * frame. PopupMessage configures the PopupMenu frame through messageBoxTraits and builds its
 * single page in the constructor. It places the children from the content size in layoutPopupMenu
 * and forwards its two text properties to the label.
 */
#include "gui/popups/PopupMessage.h"

#include <algorithm>
#include <cmath>

#include "gui/DrawingUtils.h"
#include "gui/widgets/WidgetColors.h"

using ko::Path;
using ko::Rect;

namespace ko
{
namespace
{
// The bar beside a text too long for the box, and its gap to the text.
constexpr float kBarWidth = 0.0625f;
constexpr float kBarGap = 0.125f;
}  // namespace

void MessageText::handleMessage(Message m, MessageList* replies)
{
  static const Path setText("set_prop/text");
  if (m.address == setText)
    scroll_ = 0.f;
  TextLabel::handleMessage(m, replies);
}

MessageList MessageText::processGUIEvent(const GUICoordinates&, GUIEvent e)
{
  static const Symbol scroll("scroll");
  // overflow_ stays 0 until a draw finds the text too tall, so wheel events before that are not
  // claimed.
  if (e.type != scroll || overflow_ <= 0.f)
    return {};
  // As a list moves under the wheel.
  const float d = reverseScroll_ ? -e.delta.y : e.delta.y;
  // In grid units: with lineHeight_ 0.3, delta.y 1 and scroll_ 0.5, next is 0.2; the clamp stops
  // it at the first line (0) and at the last (overflow_).
  const float next = std::clamp(scroll_ - lineHeight_ * d, 0.f, overflow_);
  if (next != scroll_)
  {
    scroll_ = next;
    setDirty(true);
  }
  // Claimed even when the text is already at an end, so the wheel does not reach widgets below.
  return {Message("ack", Value(), 0)};
}

MessageList MessageText::animate(int, DrawContext dc)
{
  reverseScroll_ =
      dc.style != nullptr && dc.style->getBoolPropertyWithDefault(styleKeys::kReverseScroll, false);
  return {};
}

void MessageText::draw(DrawContext dc)
{
  if (!getBoolPropertyWithDefault(widgetKeys::kVisible, true) || !applyTextStyle(dc))
  {
    // Zero overflow makes processGUIEvent ignore the wheel while the label is hidden or unstyled.
    overflow_ = 0.f;
    return;
  }
  NVGcontext* vg = dc.vg;
  const float g = dc.coords.gridSizeInPixels;
  const Rect bounds = getLocalPixelBounds(dc, *this);
  const TextFragment text = getTextProperty(widgetKeys::kText);
  const float top = std::round(kTopMargin * g);
  const float band = bounds.height - top - std::round(kBottomMargin * g);
  const float lineHeight = wrappedLineHeight(vg);
  lineHeight_ = g > 0.f ? lineHeight / g : 0.f;
  // The fit test uses the full width; a text that fits there is drawn as a plain TextLabel.
  if (g <= 0.f || band <= 0.f || !getBoolProperty("multi_line") ||
      float(countWrappedLines(vg, text, bounds.width)) * lineHeight <= band)
  {
    scroll_ = 0.f;
    overflow_ = 0.f;
    TextLabel::draw(dc);
    return;
  }

  const float bar = std::max(1.f, std::round(kBarWidth * g));
  const float textWidth = bounds.width - bar - std::round(kBarGap * g);
  // Lines are counted again at the narrower width left beside the bar, since narrower wrapping can
  // add lines.
  const float textHeight = float(countWrappedLines(vg, text, textWidth)) * lineHeight;
  overflow_ = std::max(0.f, (textHeight - band) / g);
  // Keeps an earlier offset in range when the text or the box has shrunk.
  scroll_ = std::clamp(scroll_, 0.f, overflow_);

  const TextFragment hAlign = getTextProperty("h_align");
  const int align = hAlign == TextFragment("center")  ? NVG_ALIGN_CENTER
                    : hAlign == TextFragment("right") ? NVG_ALIGN_RIGHT
                                                      : NVG_ALIGN_LEFT;
  nvgSave(vg);
  nvgIntersectScissor(vg, 0.f, top, bounds.width, band);
  drawWrappedTextDown(vg, 0.f, top - std::round(scroll_ * g), text, align, textWidth);
  nvgRestore(vg);

  // The bar: a faint track the band's height, and on it the part in view.
  const NVGcolor color = getTextColor(dc);
  const float x = bounds.width - bar;
  nvgBeginPath(vg);
  nvgRoundedRect(vg, x, top, bar, band, bar / 2.f);
  nvgFillColor(vg, scaleAlpha(color, 0.2f));
  nvgFill(vg);
  // The thumb is the band's share of the text, at least two bar widths: a band of 100 px and a
  // text of 400 px give 25 px, and y then runs from top to top + 75 as scroll_ goes from 0 to
  // overflow_.
  const float thumb = std::max(2.f * bar, band * band / textHeight);
  const float y = top + (band - thumb) * (overflow_ > 0.f ? scroll_ / overflow_ : 0.f);
  nvgBeginPath(vg);
  nvgRoundedRect(vg, x, std::round(y), bar, std::round(thumb), bar / 2.f);
  nvgFillColor(vg, color);
  nvgFill(vg);
}
}  // namespace ko

ko::PopupMenu::Traits PopupMessage::messageBoxTraits()
{
  Traits t;
  t.preOpenSize = 0.5f;
  t.preOpenDotScale = 1.f;
  t.pulse = false;
  t.lineEnd = Traits::LineEnd::kClosestEdge;
  t.replaceStarWithTarget = false;
  t.dirtyVisibleOnly = true;
  t.singlePage = true;
  return t;
}

PopupMessage::PopupMessage(WidgetCollection childCollection,
                           std::initializer_list<ko::NamedValue> properties)
    : PopupMenu(childCollection, properties, messageBoxTraits())
{
  setContentSize(5.5f, 1.75f);
  addFrameTitleAndMenu(false);
  // Added after addFrameTitleAndMenu, which creates the "menu/home" page this label lives under.
  children.addWidget<ko::MessageText>("menu/home/message", {{"text", Value("This label is blank.")},
                                                            {"text_size", Value(0.255f)},
                                                            {"multi_line", Value(true)},
                                                            {"h_align", Value("center")},
                                                            {"v_align", Value("middle")}});
}

PopupMessage::~PopupMessage() = default;

void PopupMessage::layoutPopupMenu(const Rect& content)
{
  const float w = content.width;
  const float h = content.height;
  const auto place = [this](Path p, const Rect& b)
  {
    if (ko::Widget* widget = findChild(p))
      widget->setBounds(b);
  };
  place("menu", Rect(0.f, 0.f, w, h));
  place("menu/home", Rect(0.f, 0.f, w, h));
  // The label is inset 0.375 on each side and spans the full height; MessageText itself keeps its
  // text below the 0.375 title bar.
  place("menu/home/message", Rect(0.375f, 0.f, w - 0.75f, h));
  place("title", Rect(0.f, 0.f, w, 0.375f));
  place("title/close", Rect(w - 0.375f, 0.f, 0.375f, 0.375f));
}

bool PopupMessage::handlePopupMessage(const Message& m, MessageList* replies)
{
  // Returning true claims the message so the frame skips its own case; Widget::handleMessage still
  // stores the property.
  if (symbolHash(firstSymbol(m.address)) != symbolHash("set_prop"))
    return false;
  Path labelKey;
  switch (symbolHash(secondSymbol(m.address)))
  {
    case symbolHash("message"):
      labelKey = "set_prop/text";
      break;
    case symbolHash("text_color"):
      labelKey = "set_prop/text_color";
      break;
    default:
      return false;
  }
  const ko::TextFragment text = m.value.getTextValue();
  if (ko::Widget* label = findChild("menu/home/message"))
    label->handleMessage(Message(labelKey, Value(text), 0), nullptr);
  return true;
}
