/*
 * Jacks for the patcher. PatcherInput turns its own press, drag and release into "do/drag"
 * messages for the Patcher named by its "patcher_in", keeps a signal level and draws a shaded
 * socket. TrigInput ignores events and draws a small triangle. The Patcher controls both through
 * the "hilight" property, which each draw reads; TrigInput also reads its "hilight_color".
 */
#include "gui/widgets/PatcherJacks.h"

#include <cmath>
#include <cstring>

#include "gui/widgets/WidgetColors.h"

namespace ko
{
MessageList PatcherInput::processGUIEvent(const GUICoordinates&, GUIEvent e)
{
  static const Symbol down("down"), drag("drag"), up("up");
  MessageList replies;
  if (!isEnabled())
    return replies;
  // The address is the patcher's path followed by "do/drag", so the message reaches that Patcher
  // rather than this jack.
  const Path address(Path(getTextProperty("patcher_in")), Path("do/drag"));
  // The pointer goes on unchanged, in the grid units the event carries, as a two-element matrix.
  const Value position(Matrix{e.position.x, e.position.y});
  if (e.type == down)
  {
    replies.push_back(Message(address, position, 1));
    engaged = true;
  }
  else if (e.type == drag)
  {
    replies.push_back(Message(address, position, 0));
  }
  else if (e.type == up)
  {
    replies.push_back(Message(address, position, 2));
    engaged = false;
  }
  return replies;
}

void PatcherInput::receiveSignal(const Value& v, Symbol)
{
  // A signal that is not a blob, or is shorter than one float, leaves the level unchanged.
  if (v.getType() != Value::kBlob || v.getBlobSize() < sizeof(float))
    return;
  float x;
  // memcpy reads the float without depending on how the blob data is aligned.
  std::memcpy(&x, v.getBlobData(), sizeof(float));
  // Only a change above the threshold redraws: level 0.5 and x 0.5004 differ by 0.0004, so the
  // level stays 0.5.
  if (std::fabs(level - x) > 0.001f)
  {
    level = x;
    setDirty(true);
  }
}

void PatcherInput::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  // Sizes come from the grid size truncated to whole pixels: a 48.7-pixel grid gives gi 48, a
  // socket radius of 2 and a ring 0.75 pixels wide.
  const float gi = static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels));
  const Rect local = getLocalPixelBounds(dc, *this);
  const float o = widgetOpacity(*this);
  const NVGcolor background = styleColor(dc, styleKeys::kOpaqueDialBg);
  const NVGcolor ring = scaleAlpha(styleColor(dc, styleKeys::kMark), o);
  const NVGcolor c = scaleAlpha(getColorProperty(widgetKeys::kColor), o);
  const NVGcolor ind = scaleAlpha(getColorProperty(widgetKeys::kIndicator), o);
  const NVGcolor fill = levelColor(level, c, ind, background);

  nvgSave(vg);
  const Vec2 centre = local.center();
  // Translating to the truncated centre lets both circles be drawn around the origin; nvgRestore
  // undoes the translation.
  nvgTranslate(vg, std::trunc(centre.x), std::trunc(centre.y));
  const float R = std::trunc(gi / 24.f);
  nvgBeginPath(vg);
  nvgCircle(vg, 0.f, 0.f, R);
  nvgFillColor(vg, fill);
  nvgFill(vg);
  nvgStrokeColor(vg, ring);
  nvgStrokeWidth(vg, gi / 64.f);
  nvgStroke(vg);
  // The highlight ring sits outside the socket at radius gi/16 (3 pixels for gi 48), in the jack's
  // own colour.
  if (getBoolPropertyWithDefault(widgetKeys::kHilight, false))
  {
    nvgBeginPath(vg);
    nvgCircle(vg, 0.f, 0.f, std::trunc(gi / 16.f));
    nvgStrokeColor(vg, c);
    nvgStrokeWidth(vg, gi / 32.f);
    nvgStroke(vg);
  }
  nvgRestore(vg);
}

MessageList TrigInput::processGUIEvent(const GUICoordinates&, GUIEvent)
{
  return {};
}

void TrigInput::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const float gi = static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels));
  const Rect local = getLocalPixelBounds(dc, *this);
  // A highlighted marker uses hilight_color, or mid grey when that is missing; otherwise it uses
  // the style's mark colour faded by the widget's opacity.
  const NVGcolor color =
      getBoolPropertyWithDefault(widgetKeys::kHilight, false)
          ? getColorPropertyWithDefault(widgetKeys::kHilightColor, nvgRGBAf(0.5f, 0.5f, 0.5f, 1.f))
          : scaleAlpha(styleColor(dc, styleKeys::kMark), widgetOpacity(*this));
  // a is the gap from the edge, hw the half-width of the base and len the height. With gi 48 the
  // base lies 2.4 pixels inside the edge and is 4 pixels wide, and the tip is 4 pixels further in.
  const float a = gi * 0.05f, hw = gi / 24.f, len = gi / 12.f;
  nvgBeginPath(vg);
  // With "points_up" the triangle sits at the bottom edge and points up; otherwise it hangs from
  // the top edge and points down.
  if (getBoolPropertyWithDefault("points_up", false))
  {
    const Vec2 p = local.bottomCenter();
    nvgMoveTo(vg, p.x - hw, p.y - a);
    nvgLineTo(vg, p.x + hw, p.y - a);
    nvgLineTo(vg, p.x, p.y - a - len);
  }
  else
  {
    const Vec2 p = local.topCenter();
    nvgMoveTo(vg, p.x - hw, p.y + a);
    nvgLineTo(vg, p.x + hw, p.y + a);
    nvgLineTo(vg, p.x, p.y + a + len);
  }
  nvgClosePath(vg);
  nvgFillColor(vg, color);
  nvgFill(vg);
}
}  // namespace ko
