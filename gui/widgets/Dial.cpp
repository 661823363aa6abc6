/*
 * A rotary control for one parameter, whose value is kept in normalized form in params. Pointer
 * and wheel events become new values and edits to "editor/set_param/<param>", whose flags open
 * (1), continue (0) and close (2) a gesture. engaged marks an open gesture, and dragValue holds
 * the unsnapped position that drags and the wheel move, so snapping to detents never stalls them.
 * A wheel gesture has no "up": the scroll timer only sets scrollTimedOut, and animate sends the
 * closing edit. draw computes one Look and passes it through eight steps, each drawn in pixels
 * about the dial's centre.
 */
#include "gui/widgets/Dial.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Log.h"
#include "core/ParameterValueText.h"
#include "core/TextUtils.h"
#include "gui/DrawingResources.h"
#include "gui/DrawingUtils.h"
#include "gui/widgets/WidgetColors.h"

namespace ko
{
namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDefaultA0 = 2.3561945f;
constexpr float kDefaultA1 = 6.2831855f;

// The angles of the arc's ends (radians, clockwise from 3 o'clock) and the
// detents (real units), read by input and drawing alike.
constexpr char kA0Text[] = "a0";
constexpr char kA1Text[] = "a1";
constexpr char kDetentsText[] = "detents";
constexpr PropertyKey<kA0Text> kA0{};
constexpr PropertyKey<kA1Text> kA1{};
constexpr PropertyKey<kDetentsText> kDetents{};

float clampUnit(float v)
{
  return std::clamp(v, 0.f, 1.f);
}

// Turns points about the origin by an angle in radians, as nvgRotate does.
void rotatePoints(std::vector<Vec2>& points, float angle)
{
  const float c = std::cos(angle), s = std::sin(angle);
  for (Vec2& p : points)
    p = Vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}

// Cuts a convex polygon to a rectangle, one edge of it at a time; fewer than
// three points are left when nothing of it is inside.
void clipPolygonToRect(std::vector<Vec2>& polygon, const Rect& r)
{
  // Each edge as a signed distance, positive inside.
  const auto cut = [&polygon](auto inside)
  {
    std::vector<Vec2> out;
    for (size_t i = 0; i < polygon.size(); ++i)
    {
      const Vec2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
      const float da = inside(a), db = inside(b);
      if (da >= 0.f)
        out.push_back(a);
      if ((da >= 0.f) != (db >= 0.f))
      {
        // The point where the signed distance crosses zero along the edge. With da 2 and db -1, t
        // is 2/3 of the way from a to b.
        const float t = da / (da - db);
        out.push_back(Vec2(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)));
      }
    }
    polygon.swap(out);
  };
  // The four half-planes in turn: the left, right, top and bottom edges of r.
  cut([&r](Vec2 p) { return p.x - r.x; });
  cut([&r](Vec2 p) { return r.x + r.width - p.x; });
  cut([&r](Vec2 p) { return p.y - r.y; });
  cut([&r](Vec2 p) { return r.y + r.height - p.y; });
}

// Number of floats of a matrix value; 0 for anything else.
int matrixFloatCount(const Value& v)
{
  if (v.getType() != Value::kMatrix)
    return 0;
  const Matrix& m = v.getMatrixValue();
  return m.getWidth() * m.getHeight() * m.getDepth();
}

// A filled pie of radius r from angle a to angle b, clockwise.
void fillPie(NVGcontext* vg, float r, float a, float b, NVGcolor c)
{
  nvgBeginPath(vg);
  // Starting at the centre and closing back to it makes the shape a wedge rather than a circular
  // segment.
  nvgMoveTo(vg, 0.f, 0.f);
  nvgLineTo(vg, r * std::cos(a), r * std::sin(a));
  nvgArc(vg, 0.f, 0.f, r, a, b, NVG_CW);
  nvgClosePath(vg);
  nvgFillColor(vg, c);
  nvgFill(vg);
}

// Adds a radial line from radius r0 to r1 at the given angle to the current path; the caller
// strokes it.
void strokeRadial(NVGcontext* vg, float angle, float r0, float r1)
{
  const float c = std::cos(angle), s = std::sin(angle);
  nvgMoveTo(vg, r0 * c, r0 * s);
  nvgLineTo(vg, r1 * c, r1 * s);
}
}  // namespace

Dial::~Dial() = default;

Path Dial::_editAddress() const
{
  return Path(Path("editor/set_param"), getParamPath());
}

// Changes the shown value only; the caller sends any edit message.
void Dial::_store(float v)
{
  params.setNormalizedValue(getParamPath(), Value(v));
  setDirty(true);
}

void Dial::handleMessage(Message m, MessageList* replies)
{
  switch (symbolHash(firstSymbol(m.address)))
  {
    case symbolHash("set_prop"):
      Widget::handleMessage(m, replies);
      break;
    case symbolHash("set_param"):
      // A value change from outside also moves dragValue, so the next drag or wheel step continues
      // from the new value instead of jumping back.
      params.setNormalizedValue(withoutFirst(m.address), m.value);
      setDirty(true);
      dragValue = m.value.getFloatValue();
      break;
    // Any other message is dropped here and does not reach the base handling.
    default:
      break;
  }
}

void Dial::setupParams()
{
  const Path p = getParamPath();
  const ParameterDescription* d = params.getDescription(p);
  if (d == nullptr)
    return;
  // List parameters name their items in "listitems", separated by "/". Empty items are skipped, so
  // "a//b" gives two items.
  if (d->getTextProperty("units") == TextFragment("list"))
  {
    listItems.clear();
    for (const TextFragment& item : textUtils::splitText(d->getTextProperty("listitems"), '/'))
      if (item.byteLength() > 0)
        listItems.push_back(item);
  }
  if (hasProperty(kDetents))
  {
    const Value& v = getPropertyRef(kDetents);
    const int n = matrixFloatCount(v);
    // Detents are cached as normalized values, the scale that drags and the wheel work in.
    detents.resize(static_cast<size_t>(n));
    const ParameterProjection& proj = params.getProjection(p);
    for (int i = 0; i < n; ++i)
      detents[static_cast<size_t>(i)] = proj.realToNorm(v.getMatrixValue().getData()[i]);
  }
  Widget::setupParams();
  // A drag that starts off the ring moves from the value shown.
  dragValue = params.getNormalizedFloatValue(p);
}

float Dial::pointToArcFraction(Vec2 p) const
{
  // p is in grid units from the centre. The result runs from 0 at a0 to 1 at a1, or is -1 near the
  // centre, beyond the ring, or in the gap between the arc's ends.
  const float r = std::sqrt(p.x * p.x + p.y * p.y);
  if (r < 0.05f || r >= getFloatPropertyWithDefault(widgetKeys::kSize, 1.f))
    return -1.f;
  const float a0 = getFloatPropertyWithDefault(kA0, kDefaultA0);
  const float a1 = getFloatPropertyWithDefault(kA1, kDefaultA1);
  // atan2 gives a value from -pi to pi, and adding turns brings theta to its first value at or
  // after a0. With the defaults, a point straight left gives pi, a fraction of about 0.2. A point
  // straight below gives pi/2, which is raised to about 7.85, past a1, so the result is -1.
  float theta = std::atan2(p.y, p.x);
  // Bounded, so that a non-finite a0 cannot hold the loop.
  for (int i = 0; i < 64 && theta < a0; ++i)
    theta += kTwoPi;
  if (theta >= a1 || theta < a0)
    return -1.f;
  return clampUnit((theta - a0) / (a1 - a0));
}

float Dial::snapToDetents(float v) const
{
  if (!hasProperty(kDetents) || detents.empty())
    return v;
  // A single detent pulls every value to itself.
  if (detents.size() == 1)
    return detents[0];
  float best = FLT_MAX;
  float result = v;
  for (float d : detents)
  {
    const float dist = std::fabs(v - d);
    // Only a strictly closer detent wins, so a value halfway between two detents goes to the
    // earlier one in the list. With detents 0, 0.5 and 1, the value 0.3 goes to 0.5.
    if (dist < best)
    {
      best = dist;
      result = d;
    }
  }
  return result;
}

PopupRequest Dial::_popupRequest(const GUIEvent& e) const
{
  PopupRequest r;
  r.param = getParamPath();
  r.popupWidget = Path(getTextPropertyWithDefault(widgetKeys::kPopup, TextFragment("param_popup")));
  const Rect b = getBounds();
  r.properties = {
      {Symbol("modal_param"), Value(pathToText(r.param, '/'))},
      {Symbol("target_bounds"), Value(Matrix{b.x, b.y, b.width, b.height})},
      {Symbol("target_click_position"), Value(Matrix{e.position.x, e.position.y})},
      {Symbol("float_side"), Value(getTextPropertyWithDefault(widgetKeys::kFloatSide, "bottom"))},
      {Symbol("indicator_color"),
       popupColorValue(*this, widgetKeys::kIndicator, Matrix{0.8f, 0.8f, 0.8f, 1.f})},
      {Symbol("click_and_hold_time"), Value(1000.f)}};
  return r;
}

MessageList Dial::processGUIEvent(const GUICoordinates& coords, GUIEvent e)
{
  static const Symbol down("down"), drag("drag"), up("up"), scroll("scroll");
  MessageList replies;
  if (!isEnabled())
    return replies;
  const Path p = getParamPath();
  const Path address = _editAddress();
  const bool hasDetents = hasProperty(kDetents);
  const bool shift = e.modifiers & guiModifiers::kShift;
  const bool control = e.modifiers & guiModifiers::kControl;
  const bool command = e.modifiers & guiModifiers::kCommand;
  const bool popups = getBoolPropertyWithDefault("trigger_popup", false);
  const Rect b = getBounds();
  const Vec2 rel = e.position - b.center();
  // Pointer offset from the centre in pixels, the unit in which drag steps are measured.
  const Vec2 relPx = rel * coords.gridSizeInPixels;
  const float current = params.getNormalizedFloatValue(p);

  if (e.type == down)
  {
    float v = current;
    // Command skips the ring hit and the popup; its effect, a reset to the default, happens at the
    // "up".
    if (!command)
    {
      dragReference = relPx.y;
      const float t = pointToArcFraction(rel);
      // A press on the ring jumps the value to that point. A press anywhere else keeps the value
      // and only starts a drag.
      if (t >= 0.f && t < 1.f)
      {
        dragValue = t;
        v = hasDetents ? snapToDetents(t) : t;
        _store(v);
      }
      if (popups && !control)
      {
        requestPopup(replies, _popupRequest(e), false);
        downPosition = relPx;
      }
    }
    scrollTimer.stop();
    // A wheel gesture that is still open is closed first. Its timeout flag is cleared so that
    // animate does not close it a second time.
    if (engaged)
    {
      scrollTimedOut = false;
      replies.push_back(Message(address, Value(v), 2));
      engaged = false;
    }
    // Every "down" opens a new gesture, carrying the value after any jump.
    replies.push_back(Message(address, Value(v), 1));
    engaged = true;
  }
  else if (e.type == drag)
  {
    // A drag without a preceding "down" on this dial is ignored.
    if (!engaged)
      return replies;
    const float dy = relPx.y - dragReference;
    dragReference = relPx.y;
    if (dy != 0.f)
    {
      // Moving up raises the value: 0.005 per pixel, or 0.0005 with shift, and half that with
      // detents. Dragging up 40 px adds 0.2, or 0.1 with detents.
      float step = dy * (shift ? -0.0005f : -0.005f);
      if (hasDetents)
        step *= 0.5f;
      dragValue = clampUnit(dragValue + step);
      // Snapping reads the accumulated dragValue, so small steps add up until the nearest detent
      // changes. Holding shift turns snapping off.
      const float v = (hasDetents && !shift) ? snapToDetents(dragValue) : dragValue;
      if (v != current)
      {
        _store(v);
        replies.push_back(Message(address, Value(v), 0));
      }
    }
    if (popups)
    {
      const Vec2 d = relPx - downPosition;
      // Once the pointer is more than kPopupCancelDistance pixels from where it went down, the
      // popup request is withdrawn.
      if (std::sqrt(d.x * d.x + d.y * d.y) > kPopupCancelDistance)
        cancelPopup(replies);
    }
  }
  else if (e.type == up)
  {
    float v = current;
    if (command)
    {
      const Value def = params.getDefaultNormalizedValue(p);
      params.setNormalizedValue(p, def);
      setDirty(true);
      dragValue = params.getNormalizedFloatValue(p);
      v = dragValue;
    }
    if (engaged)
    {
      replies.push_back(Message(address, Value(v), 2));
      engaged = false;
    }
    if (popups)
    {
      // Control-click skipped the popup at the "down" and opens it now, at once; otherwise the
      // request is withdrawn.
      if (control)
        requestPopup(replies, _popupRequest(e), true);
      else
        cancelPopup(replies);
    }
  }
  else if (e.type == scroll)
  {
    const float d = e.delta.y;
    if (d == 0.f)
      return replies;
    // One wheel unit is 0.04 of the range, or 0.004 with shift, and half that with detents. With
    // reverse_scroll off, a delta of 1 lowers the value by 0.04.
    float step = d * (reverseScroll ? 0.04f : -0.04f);
    if (shift)
      step *= 0.1f;
    if (hasDetents)
      step *= 0.5f;
    dragValue = clampUnit(dragValue + step);
    const float v = (hasDetents && !shift) ? snapToDetents(dragValue) : dragValue;
    // A step that changes nothing, as at either end of the range, sends no edit and neither starts
    // nor extends a gesture.
    if (v == current)
      return replies;
    _store(v);
    if (engaged)
    {
      // Each further wheel step pushes the end of the gesture back by kScrollEndMs.
      scrollTimer.postpone(kScrollEndMs);
      replies.push_back(Message(address, Value(v), 0));
    }
    else
    {
      // The callback has no reply list, so it only sets the flag; animate sends the closing edit.
      scrollTimer.callOnce([this] { scrollTimedOut = true; }, kScrollEndMs);
      replies.push_back(Message(address, Value(v), 1));
      engaged = true;
    }
  }
  return replies;
}

void Dial::receiveSignal(const Value& v, Symbol)
{
  // The signal is a blob whose first float is a real value; shorter blobs and other value types
  // are ignored.
  if (v.getType() != Value::kBlob || v.getBlobSize() < sizeof(float))
    return;
  float x;
  std::memcpy(&x, v.getBlobData(), sizeof(float));
  const float n = params.getProjection(getParamPath()).realToNorm(x);
  // Only changes larger than 0.0001 in normalized terms cause a redraw, so a steady signal costs
  // no frames.
  if (std::fabs(n - signalValue) > 0.0001f)
  {
    signalValue = n;
    setDirty(true);
  }
}

MessageList Dial::animate(int, DrawContext dc)
{
  MessageList replies;
  reverseScroll =
      dc.style != nullptr && dc.style->getBoolPropertyWithDefault(styleKeys::kReverseScroll, false);
  // Closes a wheel gesture whose timer has run out, using the value as it stands now.
  if (scrollTimedOut)
  {
    scrollTimedOut = false;
    if (engaged)
    {
      replies.push_back(Message(_editAddress(), params.getNormalizedValue(getParamPath()), 2));
      engaged = false;
    }
  }
  return replies;
}

// Draws a soft edge as 1-pixel arcs stepping from r0 toward r1 in either direction, with alpha
// falling as the cube of the remaining fraction. With r0 30, r1 27, startAlpha 0.25 and an opaque
// colour, alpha is 0.25 at radius 30 and about 0.074 at 29. At 28 it is about 0.009, below 0.01,
// so the loop stops there.
void drawArcShadow(NVGcontext* vg, float a0, float a1, float r0, float r1, NVGcolor color,
                   float startAlpha)
{
  // Equal radii would make the division in t divide by zero.
  if (r0 == r1)
    return;
  nvgStrokeWidth(vg, 1.f);
  const float dir = r0 < r1 ? 1.f : -1.f;
  for (float r = r0; dir > 0.f ? r < r1 : r > r1; r += dir)
  {
    const float t = 1.f - (r - r0) / (r1 - r0);
    const float alpha = startAlpha * t * t * t * color.a;
    if (alpha < 0.01f)
      break;
    nvgBeginPath(vg);
    nvgArc(vg, 0.f, 0.f, r, a0, a1, NVG_CW);
    nvgStrokeColor(vg, nvgRGBAf(color.r, color.g, color.b, alpha));
    nvgStroke(vg);
  }
}

// Everything the steps of one drawing share: pixels, colours with the
// widget's opacity applied, and angles in radians.
struct Dial::Look
{
  float R;   // outer radius: ticks and detents reach it
  float r0;  // radius of the track, the sector and the indicator
  float f;   // feature scale: line widths and the highlight ring
  float s;   // depth of the inner shadow
  bool enabled;
  NVGcolor mark, shadow, textColor, fill, indicator, background, hilightColor;
  float a0, a1, span;  // the arc
  float sectorStart, sectorEnd;
  float indicatorAngle;  // the value, or the signal when the dial shows one
};

// v is the normalized value. Every length is scaled by the grid size rounded toward zero to whole
// pixels.
Dial::Look Dial::_look(const DrawContext& dc, float v) const
{
  Look k;
  const float g = static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels));
  k.enabled = isEnabled();

  k.R = getFloatPropertyWithDefault(widgetKeys::kSize, 1.f) * g;
  k.r0 = 0.75f * k.R;
  k.f = getFloatPropertyWithDefault(widgetKeys::kFeatureScale, 1.f) * g;
  const float shadowThickness =
      dc.style ? dc.style->getFloatPropertyWithDefault("dial_shadow_thickness", 0.03125f)
               : 0.03125f;
  k.s = k.f * shadowThickness;

  const float o = widgetOpacity(*this);
  k.mark = scaleAlpha(styleColor(dc, styleKeys::kMark), o);
  k.shadow = scaleAlpha(styleColor(dc, styleKeys::kShadow), o);
  k.textColor = scaleAlpha(widgetColorOrStyle(*this, dc, "dial_text_color", "dial_text_color"), o);
  // The editor's style always names the fill opacity; without a style it is 1.
  const bool styleHasFillOpacity = dc.style && dc.style->hasProperty("dial_fill_opacity");
  // "fill_opacity" wins; otherwise the alpha of the style's dial_fill_opacity colour is used, or 1
  // when neither is present.
  const float fillOpacity = getFloatPropertyWithDefault(
      "fill_opacity", styleHasFillOpacity ? styleColor(dc, "dial_fill_opacity").a : 1.f);
  k.fill = scaleAlpha(getColorProperty(widgetKeys::kColor), fillOpacity * o);
  k.indicator = scaleAlpha(getColorProperty(widgetKeys::kIndicator), o);
  k.background =
      getBoolPropertyWithDefault("opaque_bg", false)
          ? widgetColorOrStyle(*this, dc, styleKeys::kOpaqueDialBg, styleKeys::kOpaqueDialBg)
          : widgetColorOrStyle(*this, dc, styleKeys::kTrack, styleKeys::kTrack);
  k.hilightColor =
      getColorPropertyWithDefault(widgetKeys::kHilightColor, nvgRGBAf(0.5f, 0.5f, 0.5f, 1.f));

  k.a0 = getFloatPropertyWithDefault(kA0, kDefaultA0);
  k.a1 = getFloatPropertyWithDefault(kA1, kDefaultA1);
  k.span = k.a1 - k.a0;
  const float valueAngle = k.a0 + v * k.span;
  k.sectorStart = k.a0;
  k.sectorEnd = valueAngle;
  // Bipolar fills from the middle of the arc toward the value. At v 0.25 the sector runs from the
  // value angle to the middle, and at v 0.75 from the middle to the value angle.
  if (getBoolPropertyWithDefault("bipolar", false))
  {
    const float mid = k.a0 + 0.5f * k.span;
    k.sectorStart = v > 0.5f ? mid : valueAngle;
    k.sectorEnd = v > 0.5f ? valueAngle : mid;
  }
  k.indicatorAngle = hasProperty("signal_name") ? k.a0 + signalValue * k.span : valueAngle;
  return k;
}

void Dial::draw(DrawContext dc)
{
  const Path p = getParamPath();
  const ParameterDescription* desc = params.getDescription(p);
  if (desc == nullptr)
  {
    // A missing parameter is logged on the first draw only, and the dial stays blank until the
    // parameter exists.
    if (!reportedMissingParam_)
      ko::logLine("no param ", p);
    reportedMissingParam_ = true;
    return;
  }
  NVGcontext* vg = dc.vg;
  const Rect local = getLocalPixelBounds(dc, *this);
  const float v = params.getNormalizedFloatValue(p);
  const float x = params.getRealFloatValue(p);
  const Look k = _look(dc, v);

  nvgSave(vg);
  // Puts the origin at the centre, truncated to whole pixels; every step below draws about it.
  nvgTranslate(vg, std::trunc(local.width / 2.f), std::trunc(local.height / 2.f));
  _drawBackground(vg, k);
  // A disabled dial shows neither its value's sector nor the indicator; the text step checks
  // enabled on its own.
  if (k.enabled)
  {
    _drawValueSector(vg, k);
    _drawIndicator(vg, k);
  }
  _drawShadowsAndOutline(vg, k);
  _drawTicks(vg, k);
  _drawDetents(vg, k, params.getProjection(p));
  _drawValueText(dc, k, *desc, x);
  nvgRestore(vg);
}

// 1. The track: a disc (with the highlight ring) when the arc closes on
// itself, else a pie between a0 and a1.
void Dial::_drawBackground(NVGcontext* vg, const Look& k) const
{
  // The arc counts as closed when its ends agree, modulo a full turn, within 0.01 radians.
  if (std::fabs(std::fmod(k.a0, kTwoPi) - std::fmod(k.a1, kTwoPi)) < 0.01f)
  {
    nvgBeginPath(vg);
    nvgCircle(vg, 0.f, 0.f, k.r0);
    nvgFillColor(vg, k.background);
    nvgFill(vg);
    if (getBoolPropertyWithDefault(widgetKeys::kHilight, false))
    {
      nvgBeginPath(vg);
      nvgCircle(vg, 0.f, 0.f, k.r0 + k.f / 128.f + k.f / 64.f);
      nvgStrokeColor(vg, k.hilightColor);
      nvgStrokeWidth(vg, 0.03125f * k.f);
      nvgStroke(vg);
    }
  }
  else
  {
    fillPie(vg, k.r0, k.a0, k.a1, k.background);
  }
}

// 2. The value's sector, from the middle of the arc when bipolar.
void Dial::_drawValueSector(NVGcontext* vg, const Look& k) const
{
  // Narrow or reversed sectors are skipped, including the empty one at the start of the arc.
  if (k.sectorEnd - k.sectorStart > 0.01f)
    fillPie(vg, k.r0, k.sectorStart, k.sectorEnd, k.fill);
}

// 3. The indicator bar, clipped at the arc's ends unless "clip_indicator" is 0.
// The clip is cut from the bar's outline in the frame of the arc's end: a
// scissor there would be a rectangle turned against the caller's, which NanoVG
// can only widen to the box around both, drawing outside the caller's clip.
void Dial::_drawIndicator(NVGcontext* vg, const Look& k) const
{
  const float w = 0.01171875f * k.f;
  // The bar lies along +x: a point at the centre, then a width of 2w out to r0.
  std::vector<Vec2> bar = {{0.f, 0.f}, {w, -w}, {k.r0, -w}, {k.r0, w}, {w, w}};
  const bool clip = getBoolPropertyWithDefault("clip_indicator", true);
  float frame = k.indicatorAngle;
  // Near an end, the bar is turned into that end's own frame, where the end lies on the +x axis,
  // and cut to the side the arc lies on. At indicatorAngle equal to a0 the bar is halved, keeping
  // y from 0 to w.
  if (clip && k.indicatorAngle < k.a0 + kPi / 4.f)
  {
    frame = k.a0;
    rotatePoints(bar, k.indicatorAngle - k.a0);
    clipPolygonToRect(bar, Rect(0.f, 0.f, k.r0, 1.28033f * k.R));
  }
  else if (clip && k.indicatorAngle > k.a1 - kPi / 4.f)
  {
    frame = k.a1;
    rotatePoints(bar, k.indicatorAngle - k.a1);
    clipPolygonToRect(bar, Rect(0.f, -1.28033f * k.R, k.r0, 1.28033f * k.R));
  }
  // Nothing is left after clipping, so nothing is drawn.
  if (bar.size() < 3)
    return;
  nvgSave(vg);
  // Rotating by the frame restores the bar's own angle, since the points already carry the
  // remaining turn.
  nvgRotate(vg, frame);
  nvgBeginPath(vg);
  nvgMoveTo(vg, bar[0].x, bar[0].y);
  for (size_t i = 1; i < bar.size(); ++i)
    nvgLineTo(vg, bar[i].x, bar[i].y);
  nvgClosePath(vg);
  nvgFillColor(vg, k.indicator);
  nvgFill(vg);
  nvgRestore(vg);
}

// 4. and 5. The inner shadow, then the outline with a shadow of its own.
void Dial::_drawShadowsAndOutline(NVGcontext* vg, const Look& k) const
{
  // The inner shadow in the mark colour, running from the track's edge inward by the shadow depth
  // s.
  drawArcShadow(vg, k.a0, k.a1, k.r0, k.r0 - k.s, k.mark, 0.25f);
  if (getBoolPropertyWithDefault("outline", true))
  {
    nvgBeginPath(vg);
    nvgArc(vg, 0.f, 0.f, k.r0 + k.f / 128.f, k.a0, k.a1, NVG_CW);
    nvgStrokeColor(vg, k.mark);
    nvgStrokeWidth(vg, k.f / 64.f);
    nvgStroke(vg);
    // A second shadow, half as deep and in the shadow colour, under the outline.
    drawArcShadow(vg, k.a0, k.a1, k.r0, k.r0 - k.s / 2.f, k.shadow, 0.25f);
  }
}

// 6. "ticks" marks spread evenly over the arc, both ends included.
void Dial::_drawTicks(NVGcontext* vg, const Look& k) const
{
  const int ticks = getIntPropertyWithDefault("ticks", 0);
  if (ticks <= 0)
    return;
  nvgBeginPath(vg);
  for (int i = 0; i < ticks; ++i)
  {
    // A spacing of span/(ticks - 1) puts the first tick at a0 and the last at a1, so 5 ticks over
    // a span of 4 radians are 1 radian apart. A single tick sits at a0.
    const float angle =
        ticks == 1 ? k.a0 : k.a0 + static_cast<float>(i) * k.span / static_cast<float>(ticks - 1);
    // All ticks go into one path, which is stroked once, each running from 0.875 R to R.
    strokeRadial(vg, angle, 0.875f * k.R, k.R);
  }
  nvgStrokeColor(vg, k.mark);
  nvgStrokeWidth(vg, k.f / 128.f);
  nvgStroke(vg);
}

// 7. A mark at each detent (given in the parameter's real units).
void Dial::_drawDetents(NVGcontext* vg, const Look& k, const ParameterProjection& proj) const
{
  // Read from the property in real units, not from the cached detents, and converted with the
  // current projection.
  const Value& detentValue = getPropertyRef(kDetents);
  const int detentCount = matrixFloatCount(detentValue);
  for (int i = 0; i < detentCount; ++i)
  {
    const float d = proj.realToNorm(detentValue.getMatrixValue().getData()[i]);
    nvgBeginPath(vg);
    strokeRadial(vg, k.a0 + d * k.span, 0.875f * k.R, k.R);
    nvgStrokeColor(vg, k.mark);
    nvgStrokeWidth(vg, k.f / 128.f);
    nvgStroke(vg);
  }
}

// 8. The real value x as text below the centre (a list item for a list
// parameter), or the infinity sign at the top of a range that ends there.
void Dial::_drawValueText(const DrawContext& dc, const Look& k, const ParameterDescription& desc,
                          float x) const
{
  NVGcontext* vg = dc.vg;
  const bool styleNumbers =
      dc.style == nullptr || dc.style->getBoolPropertyWithDefault("draw_dial_numbers", true);
  const FontResource* font =
      findFont(dc, Path(getTextPropertyWithDefault(widgetKeys::kFont, TextFragment(kRegularFont))));
  if (!k.enabled || !getBoolPropertyWithDefault("draw_number", true) || !styleNumbers || !font)
    return;
  const bool integerValues = desc.getBoolPropertyWithDefault("integer_values", false);
  const int precision = integerValues ? 0 : getIntPropertyWithDefault("precision", 2);
  TextFragment text;
  if (desc.getTextProperty("units") == TextFragment("list"))
  {
    // A list value indexes listItems after truncation toward zero; an index outside the list
    // leaves the text empty.
    const int index = floatToIntTowardZero(x);
    if (index >= 0 && static_cast<size_t>(index) < listItems.size())
      text = listItems[static_cast<size_t>(index)];
  }
  else
  {
    text = textUtils::formatParameterValue(x, 2, precision, false, Symbol("default"));
  }
  const float defaultTextSize =
      dc.style ? dc.style->getFloatPropertyWithDefault("dial_text_size", 0.f) : 0.f;
  // F scales with the outer radius R; with no text_size and no size from the style, it is 0.
  const float F = getFloatPropertyWithDefault(widgetKeys::kTextSize, defaultTextSize) * k.R;
  float range[2] = {0.f, 0.f};
  const bool hasRange = readMatrixFloats(desc.getPropertyRef("range"), range, 2);
  const float maxInfinity = desc.getFloatPropertyWithDefault("maxinfinity", 0.f);
  // The infinity image replaces the number when maxinfinity is set and x is within 0.00001 of the
  // top of a range that could be read.
  if (maxInfinity != 0.f && hasRange && x >= range[1] - 0.00001f)
  {
    const std::unique_ptr<VectorImageResource>* image =
        dc.resources ? dc.resources->vectorImages.getValuePtr("infinity") : nullptr;
    if (image && *image && (*image)->image && (*image)->width > 0.f)
    {
      nvgSave(vg);
      nvgTranslate(vg, -0.1125f * F, 0.140625f * k.R);
      // Scaled so that the image is 1.575 F wide.
      const float s = 1.575f * F / (*image)->width;
      nvgScale(vg, s, s);
      drawSVGImage(vg, (*image)->image.get());
      nvgRestore(vg);
    }
  }
  else
  {
    float tx = -0.1125f * F;
    // A value that starts with "-" is moved a further 0.225 F to the left.
    if (text.byteLength() > 0 && text.getText()[0] == '-')
      tx -= 0.225f * F;
    nvgFontFaceId(vg, font->handle);
    nvgFontSize(vg, F);
    nvgTextLetterSpacing(vg, 1.f);
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_TOP);
    nvgFillColor(vg, k.textColor);
    nvgText(vg, tx, 0.09375f * k.R, text.getText(), text.getText() + text.byteLength());
  }
}
}  // namespace ko
