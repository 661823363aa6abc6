/*
 * Implements four button widgets over one press model: ButtonBase::processGUIEvent tracks the
 * pressed flag from down, up and drag events and asks the subclass for a reply only when the event
 * lands inside the bounds. PushButton answers the press with a controller command and times a
 * press colour in animate. TextButton and SVGButton acknowledge the press and send "do/<action>"
 * on release; an SVGButton that has a popup instead opens it through a sequence of editor
 * messages. ToggleButton flips its parameter on release and tells the editor, and each draw sizes
 * itself from the grid unit truncated to whole pixels.
 */
#include "gui/widgets/Buttons.h"

#include <cmath>

#include "gui/DrawingResources.h"
#include "gui/DrawingUtils.h"
#include "gui/widgets/WidgetColors.h"
#include "params/Projections.h"

namespace ko
{
namespace
{
Message ack()
{
  return Message(Path("ack"), Value(), 0);
}

float gridUnit(const DrawContext& dc)
{
  // The grid unit is truncated to whole pixels: a grid of 37.8 pixels draws with 37.
  return static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels));
}
}  // namespace

// ---- the press model ----

bool ButtonBase::isInside(Vec2 p) const
{
  const Rect b = getBounds();
  // The test is half-open, so a point on the right or bottom edge is outside.
  return b.x <= p.x && p.x < b.x + b.width && b.y <= p.y && p.y < b.y + b.height;
}

float ButtonBase::drawingOpacity() const
{
  return widgetOpacity(*this);
}

MessageList ButtonBase::processGUIEvent(const GUICoordinates&, GUIEvent e)
{
  static const Symbol down("down"), up("up"), drag("drag");
  // A disabled button only acknowledges and never changes its pressed state.
  if (!isEnabled())
    return {ack()};

  MessageList result;
  const bool was = pressed;
  const bool inside = isInside(e.position);
  if (e.type == down)
  {
    // Pressed is set even when the press lands outside; only the reply depends on being inside.
    pressed = true;
    if (inside)
      result = pressReply(e);
  }
  else if (e.type == up)
  {
    pressed = false;
    // Releasing outside the bounds sends no release reply, so dragging off a button and letting go
    // does nothing.
    if (inside)
      result = releaseReply(e);
  }
  else if (e.type == drag)
  {
    if (followsDrag())
      pressed = inside;
  }
  // The redraw and pressChanged happen only on a real change of the pressed flag.
  if (pressed != was)
  {
    dirty = true;
    pressChanged();
  }
  return result;
}

// ---- PushButton ----

MessageList PushButton::pressReply(GUIEvent)
{
  return {
      Message(Path(Path("controller/do"), Path(getTextProperty(widgetKeys::kAction))), Value(), 0)};
}

MessageList PushButton::animate(int elapsedMs, DrawContext)
{
  // A negative pressTime means no press is being timed; dirty is set once, on the frame the count
  // first reaches kPressColorMs.
  if (pressTime >= 0)
  {
    const int32_t before = pressTime;
    pressTime += elapsedMs;
    if (before < kPressColorMs && pressTime >= kPressColorMs)
      dirty = true;
  }
  return {};
}

void PushButton::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const float u = gridUnit(dc);
  const Rect local = getLocalPixelBounds(dc, *this);
  const float d = getFloatPropertyWithDefault(widgetKeys::kSize, 0.1f) * u;
  const float cx = local.x + local.width / 2.f;
  const float cy = local.y + local.height / 2.f;
  // The colour property shows only during the timed press window; otherwise the track colour is
  // used.
  const NVGcolor fill = (pressed && pressTime >= 0 && pressTime < kPressColorMs)
                            ? getColorProperty(widgetKeys::kColor)
                            : widgetColorOrStyle(*this, dc, styleKeys::kTrack, styleKeys::kTrack);
  nvgBeginPath(vg);
  nvgFillColor(vg, fill);
  nvgCircle(vg, cx, cy, d / 2.f);
  nvgFill(vg);
  nvgBeginPath(vg);
  nvgStrokeColor(vg, scaleAlpha(styleColor(dc, styleKeys::kMark), drawingOpacity()));
  nvgStrokeWidth(vg, u / 64.f);
  nvgCircle(vg, cx, cy, d / 2.f);
  nvgStroke(vg);
}

// ---- TextButton ----

MessageList TextButton::pressReply(GUIEvent)
{
  return {ack()};
}

MessageList TextButton::releaseReply(GUIEvent)
{
  // This is sent on release as "do/<action>", which the popup menus dispatch, such as "do/lfo".
  return {Message(Path(Path("do"), Path(getTextProperty(widgetKeys::kAction))), Value(), 0)};
}

void TextButton::draw(DrawContext dc)
{
  const FontResource* font = findFont(dc, kRegularFont);
  if (font == nullptr)
    return;
  NVGcontext* vg = dc.vg;
  const float u = gridUnit(dc);
  const Rect local = getLocalPixelBounds(dc, *this);
  // Pressed text drops by 1/32 of a grid unit.
  if (pressed)
    nvgTranslate(vg, 0.f, u / 32.f);
  nvgFontFaceId(vg, font->handle);
  nvgFontSize(vg, getFloatPropertyWithDefault(widgetKeys::kTextSize, 0.5f) * u);
  nvgTextLetterSpacing(vg, 0.f);
  nvgFillColor(vg, scaleAlpha(styleColor(dc, styleKeys::kMark), drawingOpacity()));
  drawText(vg, Vec2(local.width / 2.f, local.height / 2.f), getTextProperty(widgetKeys::kText),
           NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
}

// ---- ToggleButton ----

MessageList ToggleButton::pressReply(GUIEvent)
{
  return {ack()};
}

MessageList ToggleButton::releaseReply(GUIEvent)
{
  const Path param = getParamPath();
  const float v = params.getNormalizedFloatValue(param);
  // A value that is not a number counts as off.
  const float n = (std::isnan(v) || v <= 0.5f) ? 1.f : 0.f;
  // The new value is set locally first and then sent as a complete edit: 0.8 becomes 0, and 0.5
  // becomes 1.
  params.setNormalizedValue(param, Value(n));
  dirty = true;
  return {Message(Path(Path("editor/set_param"), param), Value(n), kCompleteEditFlags)};
}

void ToggleButton::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const float u = gridUnit(dc);
  const Rect local = getLocalPixelBounds(dc, *this);
  const bool enabled = isEnabled();
  const float o = drawingOpacity();
  const float s = getFloatPropertyWithDefault(widgetKeys::kSize, 0.1f) * u;
  const Rect square(local.x + (local.width - s) / 2.f, local.y + u / 64.f, s, s);

  const NVGcolor outline = scaleAlpha(styleColor(dc, styleKeys::kMark), o);
  const NVGcolor c1 = scaleAlpha(getColorProperty(widgetKeys::kColor), 0.75f * o);
  const NVGcolor c2 = scaleAlpha(getColorProperty(widgetKeys::kIndicator), o);
  const NVGcolor c3 =
      scaleAlpha(getColorPropertyWithDefault("color2", nvgLerpRGBA(c1, c2, 0.75f)), o);
  const float v = params.getNormalizedFloatValue(getParamPath());

  nvgBeginPath(vg);
  nvgRect(vg, square.x, square.y, square.width, square.height);
  // The gradient fill shows only when the button is on and enabled, so a disabled button always
  // looks off.
  if (v > 0.5f && enabled)
  {
    nvgFillPaint(vg, nvgLinearGradient(vg, 0.f, square.y, 0.f, square.y + s, c3, c1));
    nvgFill(vg);
  }
  else
  {
    nvgFillColor(vg, styleColor(dc, styleKeys::kTrack));
    nvgFill(vg);
  }
  nvgStrokeColor(vg, outline);
  nvgStrokeWidth(vg, u / 64.f);
  nvgBeginPath(vg);
  nvgRect(vg, square.x, square.y, square.width, square.height);
  nvgStroke(vg);

  const Rect r = square.shrink(u / 128.f);
  // n is -15% of the square's side, truncated. For s 40, n is -6 and the rings run from i = 0 to
  // -5, each grown by i and so 1 pixel further in, fading as t goes from 0 to 5/6. A square under
  // about 6.7 pixels gets no rings.
  const int n = floatToIntTowardZero(-0.15f * s);
  nvgStrokeWidth(vg, 1.f);
  for (int i = 0; i > n; --i)
  {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const Rect ring = r.grow(static_cast<float>(i));
    nvgStrokeColor(vg, scaleAlpha(outline, 0.375f * (1.f - projections::easeOutCubic(t))));
    nvgBeginPath(vg);
    nvgRect(vg, ring.x, ring.y, ring.width, ring.height);
    nvgStroke(vg);
  }
}

// ---- SVGButton ----

MessageList SVGButton::pressReply(GUIEvent)
{
  return {ack()};
}

MessageList SVGButton::releaseReply(GUIEvent e)
{
  // Without a popup property, it sends "do/<action>" like TextButton.
  if (!hasProperty(widgetKeys::kPopup))
    return {Message(Path(Path("do"), Path(getTextProperty(widgetKeys::kAction))), Value(), 0)};

  Rect target = getBounds();
  // The offset starts at zero and shifts the target bounds when "target_offset" is read.
  float offset[2] = {0.f, 0.f};
  readMatrixFloats(getPropertyRef("target_offset"), offset, 2);
  target.x += offset[0];
  target.y += offset[1];
  MessageList out;
  out.emplace_back(Path("editor/do/set_popup_widget"), getProperty(widgetKeys::kPopup), 0);
  out.emplace_back(Path("editor/set_popup_prop/modal_param"), Value(TextFragment()), 0);
  out.emplace_back(Path("editor/set_popup_prop/target_click_position"),
                   Value(Matrix{e.position.x, e.position.y}), 0);
  out.emplace_back(Path("editor/set_popup_prop/target_bounds"),
                   Value(Matrix{target.x, target.y, target.width, target.height}), 0);
  out.emplace_back(Path("editor/set_popup_prop/float_side"),
                   Value(getTextPropertyWithDefault(widgetKeys::kFloatSide, "bottom")), 0);
  out.emplace_back(Path("editor/set_popup_prop/text_color"), Value("mark"), 0);
  out.emplace_back(Path(Path("editor"), Path(getTextProperty("editor_message"))), Value(), 0);
  // request_popup comes last, after the popup widget and all its properties are set for the
  // editor.
  out.emplace_back(Path("editor/do/request_popup"), Value(1.f), 0);
  return out;
}

void SVGButton::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const float u = gridUnit(dc);
  const Rect local = getLocalPixelBounds(dc, *this);
  if (pressed)
    nvgTranslate(vg, 0.f, u / 32.f);
  const float a = drawingOpacity();
  nvgSave(vg);
  // Alpha below 1 is applied and a negative alpha is clamped to 0; nvgRestore undoes it together
  // with the icon's transform.
  if (a < 1.f)
    nvgGlobalAlpha(vg, a < 0.f ? 0.f : a);

  const VectorImageResource* icon = nullptr;
  if (dc.resources != nullptr)
  {
    const std::unique_ptr<VectorImageResource>* slot =
        dc.resources->vectorImages.getValuePtr(Path(getTextProperty("image")));
    if (slot != nullptr && *slot && (*slot)->image)
      icon = slot->get();
  }
  if (icon != nullptr && icon->width > 0.f && icon->height > 0.f && local.height > 0.f)
  {
    // The icon is fitted with its aspect kept and then centred: a 24×12 icon in a 30×30 box is
    // relatively wider, so the scale is 30/24 = 1.25, and it is drawn 30×15 and shifted 7.5 down.
    const float scale = (icon->width / icon->height >= local.width / local.height)
                            ? local.width / icon->width
                            : local.height / icon->height;
    nvgTranslate(vg, local.x + (local.width - icon->width * scale) / 2.f,
                 local.y + (local.height - icon->height * scale) / 2.f);
    nvgScale(vg, scale, scale);
    drawSVGImage(vg, icon->image.get());
  }
  else if (const FontResource* font = findFont(dc, "d_din"))
  {
    // This branch is reached when there is no usable icon and the "d_din" font is found, and it
    // draws a "?"; without the font nothing is drawn.
    nvgFontFaceId(vg, font->handle);
    nvgFontSize(vg, u / 2.f);
    nvgFillColor(vg, styleColor(dc, styleKeys::kMark));
    drawText(vg, Vec2(local.x + local.width / 2.f, local.y + local.height / 2.f), TextFragment("?"),
             NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
  }
  nvgRestore(vg);
}
}  // namespace ko
