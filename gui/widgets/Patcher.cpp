/*
 * Edits a routing matrix shown as cords from input jack widgets to output jack widgets. The matrix
 * travels as a blob of four-byte little-endian words, one per input with one bit per output.
 * "set_param/patcher_matrix" rebuilds the cords from it, and each edit sets matrixChanged so the
 * next animate sends the whole matrix back. Pointer events select cords, rubber-band select and
 * drag cord ends between jacks, while "do/drag" gestures (flags 1, 0, 2) pull a new cord out of an
 * input jack. Cord geometry is in grid units from the patcher's top left, and the front of the
 * cords list is drawn last, on top.
 */
#include "gui/widgets/Patcher.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "params/Projections.h"
#include "gui/widgets/WidgetColors.h"

namespace ko
{
namespace
{
// The handle boxes at the cord ends; kHalfBox also widens cords for hit testing.
constexpr float kBoxSize = 0.15f;
constexpr float kHalfBox = 0.075f;
// kLooseColor is used for cords without an input and for highlights over dragged cords of mixed
// colours.
const NVGcolor kLooseColor{0.9f, 0.9f, 0.9f, 1.f};
const NVGcolor kDefaultCordColor{0.5f, 0.5f, 0.5f, 1.f};

bool sameColor(const NVGcolor& a, const NVGcolor& b)
{
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

void setHighlight(Widget* w, bool on)
{
  if (w != nullptr)
    w->setProperty(widgetKeys::kHilight, Value(on ? 1.f : 0.f));
}
}  // namespace

Patcher::~Patcher() = default;

// A jack's index is its order of adding and becomes its row or bit in the matrix; null or
// overflowing jacks are refused and logged.
bool Patcher::addInput(Widget* w)
{
  if (w == nullptr || inputs.size() >= static_cast<size_t>(kMaxJacks))
  {
    ko::logLine("Patcher: input refused, the matrix has room for ", kMaxJacks, " inputs");
    return false;
  }
  inputs.push_back(w);
  return true;
}

bool Patcher::addOutput(Widget* w)
{
  if (w == nullptr || outputs.size() >= static_cast<size_t>(kMaxJacks))
  {
    ko::logLine("Patcher: output refused, the matrix has room for ", kMaxJacks, " outputs");
    return false;
  }
  outputs.push_back(w);
  return true;
}

void Patcher::setupParams() {}

Rect Patcher::_bounds() const
{
  return getBounds();
}

// Uses the jack face turned toward the patcher's middle: a jack whose centre is at or below the
// patcher's centre connects at its top, any other at its bottom. The result is relative to the
// patcher's top left, like cord points.
Vec2 Patcher::_jackConnectionPoint(const Widget* jack) const
{
  const Rect J = jack->getBounds();
  const Rect P = _bounds();
  const Vec2 point = (P.center().y <= J.y + J.height / 2.f) ? J.topCenter() : J.bottomCenter();
  return point - P.topLeft();
}

// Routes a cord vertically out of its start, across a horizontal lane, then vertically into its
// end: four points.
void Patcher::_routeCord(Cord& c)
{
  const float h = _bounds().height;
  const float half = h / 2.f;
  const int n = static_cast<int>(inputs.size());
  // Lanes spread evenly from 0.25 to h - 0.25 by lane index; with h = 4 and five inputs, lane 2
  // sits at 2.0. A single input would give a zero-width interval, so it keeps 0.25.
  float laneY = 0.25f;
  if (n - 1 != 0)
    laneY = projections::linear(Interval{0.f, static_cast<float>(n - 1)},
                                Interval{0.25f, h - 0.25f})(static_cast<float>(c.lane));
  if (c.input >= 0 && static_cast<size_t>(c.input) < inputs.size() && inputs[c.input])
    c.start = _jackConnectionPoint(inputs[c.input]);
  if (c.output >= 0 && static_cast<size_t>(c.output) < outputs.size() && outputs[c.output])
    c.end = _jackConnectionPoint(outputs[c.output]);
  const float x0 = c.start.x, y0 = c.start.y, x1 = c.end.x, y1 = c.end.y;
  const float dist = std::fabs(y1 - y0) + std::fabs(x1 - x0);
  // When both ends lie in one half, the lane is held within their Manhattan distance of that
  // half's edge, so a short cord doesn't swing across the patcher. E.g. both ends in the top half,
  // 0.8 apart, keep the lane at 0.8 or less.
  if (y0 < half && y1 < half)
    laneY = std::min(laneY, dist);
  else if (y0 > half && y1 > half)
    laneY = std::max(laneY, h - dist);
  c.points = {Vec2(x0, y0), Vec2(x0, laneY), Vec2(x1, laneY), Vec2(x1, y1)};
  const Vec2 p0 = c.points[0], p1 = c.points[1], p2 = c.points[2], p3 = c.points[3];
  // The handle boxes sit at the ends on the side toward the lane. They are placed before the ends
  // are pushed 0.25 further, so the handles stay at the jack faces.
  c.startBox = Rect(p0.x - kHalfBox, p0.y < p1.y ? p0.y : p0.y - kBoxSize, kBoxSize, kBoxSize);
  c.endBox = Rect(p3.x - kHalfBox, p2.y < p3.y ? p3.y - kBoxSize : p3.y, kBoxSize, kBoxSize);
  // Connected ends move 0.25 toward the patcher edge of their half, into the jack body.
  if (c.input >= 0)
    c.points[0].y += (y0 >= half) ? 0.25f : -0.25f;
  if (c.output >= 0)
    c.points[3].y += (y1 >= half) ? 0.25f : -0.25f;
}

// Adds a cord on top for one matrix bit; its lane is the input index and its colour the input's
// "color", grey by default.
void Patcher::_addCord(int input, int output)
{
  cords.push_front(std::make_unique<Cord>());
  Cord& c = *cords.front();
  if (input < 0 || static_cast<size_t>(input) >= inputs.size() || output < 0 ||
      static_cast<size_t>(output) >= outputs.size())
    return;
  Widget* in = inputs[static_cast<size_t>(input)];
  c.color = in->getColorPropertyWithDefault(widgetKeys::kColor, kDefaultCordColor);
  c.input = c.lane = input;
  c.start = _jackConnectionPoint(in);
  c.output = output;
  _routeCord(c);
}

// Reconnects a dragged cord. A new pair that another cord already has makes this cord invisible,
// so a duplicate is hidden while it is over the same output. The lane follows only a connected
// input. Returns true only when both ends are connected and the cord is visible.
bool Patcher::_connectCord(Cord& c, int input, int output)
{
  const bool changed = c.output != output || c.input != input;
  if (changed)
  {
    c.visible = true;
    for (const auto& other : cords)
      if (other.get() != &c && other->input == input && other->output == output)
        c.visible = false;
    c.input = input;
    if (input >= 0)
      c.lane = input;
    c.output = output;
  }
  // A loose start shows in kLooseColor; an input index past the list keeps the old colour.
  if (input < 0)
    c.color = kLooseColor;
  else if (static_cast<size_t>(input) < inputs.size())
    c.color = inputs[static_cast<size_t>(input)]->getColorProperty(widgetKeys::kColor);
  if (changed)
    matrixChanged = true;
  _routeCord(c);
  return input >= 0 && output >= 0 && c.visible;
}

void Patcher::_clearHighlights()
{
  for (Widget* w : inputs)
    setHighlight(w, false);
  for (Widget* w : outputs)
    setHighlight(w, false);
}

void Patcher::_clearSelectionAndHighlights()
{
  for (auto& c : cords)
    c->selected = false;
  _clearHighlights();
}

// Moving the node to the list's front puts the cord on top, since drawing runs from the back.
void Patcher::_bringCordToFront(Cord* c)
{
  for (auto it = cords.begin(); it != cords.end(); ++it)
  {
    if (it->get() == c)
    {
      cords.splice(cords.begin(), cords, it);
      return;
    }
  }
}

// Pointers to the cord are dropped from draggedCords and jackDragCord before the unique_ptr frees
// it.
void Patcher::_destroyCord(Cord* c)
{
  draggedCords.erase(std::remove(draggedCords.begin(), draggedCords.end(), c), draggedCords.end());
  if (jackDragCord == c)
    jackDragCord = nullptr;
  cords.remove_if([c](const std::unique_ptr<Cord>& p) { return p.get() == c; });
}

void Patcher::_endDrags()
{
  // Returns early when no drag of any kind is running, so highlights set elsewhere are left alone.
  const bool dragging =
      mouseMode != kNone || jackDragActive || jackDragCord != nullptr || !draggedCords.empty();
  if (!dragging)
    return;
  draggedCords.clear();
  jackDragCord = nullptr;
  jackDragActive = false;
  hoveredOutput = -1;
  mouseMode = kNone;
  _clearHighlights();
}

void Patcher::_deleteSelectedCords()
{
  // Drags end first, so no drag pointer outlives the removed cords; matrixChanged is set even when
  // nothing was selected.
  _endDrags();
  cords.remove_if([](const std::unique_ptr<Cord>& c) { return c->selected; });
  matrixChanged = true;
}

void Patcher::_rebuild(const Value& v)
{
  // A blob of any other size is ignored, and the current cords stay.
  if (v.getType() != Value::kBlob || v.getBlobSize() != kMatrixBytes)
    return;
  _endDrags();
  cords.clear();
  const uint8_t* bytes = v.getBlobData();
  for (int r = 0; r < kMaxJacks; ++r)
  {
    // Row r is the little-endian word at byte 4r, and bit b adds the cord from input r to output
    // b. E.g. bytes 05 00 00 00 in row 2 give cords from 2 to 0 and from 2 to 2.
    const uint32_t word = uint32_t(bytes[4 * r]) | uint32_t(bytes[4 * r + 1]) << 8 |
                          uint32_t(bytes[4 * r + 2]) << 16 | uint32_t(bytes[4 * r + 3]) << 24;
    for (int b = 0; b < kMaxJacks; ++b)
      if (word & (1u << b))
        _addCord(r, b);
  }
  setDirty(true);
}

Patcher::Matrix32 Patcher::getMatrix() const
{
  Matrix32 m{};
  // Loose ends are skipped, and duplicate cords fold into the same bit.
  for (const auto& c : cords)
    if (c->input >= 0 && c->output >= 0 && c->input < kMaxJacks && c->output < kMaxJacks)
      m[static_cast<size_t>(c->input)] |= 1u << c->output;
  return m;
}

Value Patcher::matrixToValue(const Matrix32& m)
{
  uint8_t bytes[kMatrixBytes];
  // The inverse of the decoding in _rebuild, low byte first.
  for (size_t r = 0; r < m.size(); ++r)
    for (size_t k = 0; k < 4; ++k)
      bytes[4 * r + k] = static_cast<uint8_t>(m[r] >> (8 * k));
  return Value(bytes, kMatrixBytes);
}

void Patcher::handleMessage(Message m, MessageList* replies)
{
  static const Symbol deleteSelected("delete_selected"), drag("drag"), matrix("patcher_matrix");
  switch (symbolHash(firstSymbol(m.address)))
  {
    case symbolHash("do"):
    {
      const Symbol verb = secondSymbol(m.address);
      if (verb == deleteSelected)
      {
        _deleteSelectedCords();
        setDirty(true);
        return;
      }
      if (verb == drag)
      {
        float xy[2];
        // The point must hold two floats in the same space as the patcher bounds; m.flags passes
        // on as the gesture phase.
        if (!readMatrixFloats(m.value, xy, 2))
          return;
        const Rect b = _bounds();
        _jackDrag(Vec2(xy[0] - b.x, xy[1] - b.y), m.flags);
        return;
      }
      break;
    }
    case symbolHash("set_param"):
      if (secondSymbol(m.address) == matrix)
      {
        // Handled here only; Widget::handleMessage never sees this parameter.
        _rebuild(m.value);
        return;
      }
      break;
    default:
      break;
  }
  Widget::handleMessage(m, replies);
}

// Each segment's rectangle is grown by kHalfBox, so a point within 0.075 of a segment hits it.
bool Patcher::_cordUnder(const Cord& c, Vec2 p) const
{
  for (size_t k = 1; k < c.points.size(); ++k)
    if (Rect(c.points[k - 1], c.points[k]).grow(kHalfBox).contains(p))
      return true;
  return false;
}

bool Patcher::_cordMeets(const Cord& c, const Rect& s) const
{
  for (size_t k = 1; k < c.points.size(); ++k)
    if (Rect(c.points[k - 1], c.points[k]).grow(0.0625f).intersects(s))
      return true;
  return false;
}

int Patcher::_findJackAt(const std::vector<Widget*>& jacks, Vec2 p) const
{
  // Jack bounds are in the patcher bounds' space, so p is shifted back; on overlap the lowest
  // index wins.
  const Vec2 q = p + _bounds().topLeft();
  for (size_t i = 0; i < jacks.size(); ++i)
    if (jacks[i] && jacks[i]->getBounds().contains(q))
      return static_cast<int>(i);
  return -1;
}

void Patcher::_mouseDown(Vec2 p, bool shift)
{
  // hits lists the cords under p in list order, topmost first.
  std::vector<Cord*> hits;
  int selHits = 0;
  for (const auto& c : cords)
    if (_cordUnder(*c, p))
    {
      hits.push_back(c.get());
      selHits += c->selected ? 1 : 0;
    }

  // Shift toggles the topmost cord under p, or over empty space starts a rubber band that only
  // adds to the selection.
  if (shift)
  {
    if (hits.empty())
    {
      mouseMode = kRubberBand;
      anchorPoint = currentPoint = p;
    }
    else
    {
      _bringCordToFront(hits.front());
      hits.front()->selected = !hits.front()->selected;
    }
    return;
  }

  // Selected cords come first: each one with a box under p joins one drag, so several selected
  // ends move together. A start box under p keeps the same cord's end box from being checked.
  for (const auto& c : cords)
  {
    if (c->startBox.contains(p))
    {
      if (c->selected)
      {
        draggedCords.push_back(c.get());
        mouseMode = kDragStarts;
      }
    }
    else if (c->endBox.contains(p) && c->selected)
    {
      draggedCords.push_back(c.get());
      mouseMode = kDragEnds;
    }
  }
  if (!draggedCords.empty())
  {
    _clearSelectionAndHighlights();
    for (Cord* c : draggedCords)
      c->selected = true;
    return;
  }

  // Otherwise any cord's box starts a drag of that cord alone; the search runs from the back of
  // the list.
  for (auto it = cords.rbegin(); it != cords.rend(); ++it)
  {
    Cord* c = it->get();
    const bool onStart = c->startBox.contains(p);
    if (onStart || c->endBox.contains(p))
    {
      draggedCords.push_back(c);
      mouseMode = onStart ? kDragStarts : kDragEnds;
      _clearSelectionAndHighlights();
      c->selected = true;
      return;
    }
  }

  if (hits.empty())
  {
    _clearSelectionAndHighlights();
    mouseMode = kRubberBand;
    anchorPoint = currentPoint = p;
    return;
  }

  // Among overlapping cords: with none selected, the topmost is chosen; with exactly one selected,
  // the lowest unselected, so clicks cycle a stack (A over B over C with B selected picks C, then
  // B, then A); with two or more selected, the topmost selected.
  Cord* chosen = hits.front();
  if (selHits == 1)
  {
    chosen = nullptr;
    for (auto it = hits.rbegin(); it != hits.rend() && !chosen; ++it)
      if (!(*it)->selected)
        chosen = *it;
    if (!chosen)
      chosen = hits.front();
  }
  else if (selHits >= 2)
  {
    for (Cord* c : hits)
      if (c->selected)
      {
        chosen = c;
        break;
      }
  }
  _bringCordToFront(chosen);
  _clearSelectionAndHighlights();
  chosen->selected = true;
}

void Patcher::_mouseDrag(Vec2 p, bool shift)
{
  currentPoint = p;
  switch (mouseMode)
  {
    case kRubberBand:
    {
      // Grown by 0.01 so a band of zero width still meets cords.
      const Rect s = Rect(anchorPoint, currentPoint).grow(0.01f);
      if (!shift)
      {
        _clearSelectionAndHighlights();
        for (auto& c : cords)
          c->selected = _cordMeets(*c, s);
      }
      else
      {
        for (auto& c : cords)
          if (_cordMeets(*c, s))
            c->selected = true;
      }
      break;
    }
    case kDragEnds:
    {
      // Over an output jack the end snaps to its connection point through _routeCord; elsewhere it
      // stays at the pointer.
      const int j = _findJackAt(outputs, p);
      bool any = false;
      for (Cord* c : draggedCords)
      {
        c->end = p;
        any = _connectCord(*c, c->input, j) || any;
      }
      // Output j keeps its highlight only when some dragged cord connected to it.
      for (size_t k = 0; k < outputs.size(); ++k)
        if (static_cast<int>(k) != j || !any)
          setHighlight(outputs[k], false);
      if (any && j >= 0)
      {
        // The highlight takes the dragged cords' shared colour, or kLooseColor when they differ.
        NVGcolor common = draggedCords.front()->color;
        for (Cord* c : draggedCords)
          if (!sameColor(c->color, common))
            common = kLooseColor;
        setHighlight(outputs[static_cast<size_t>(j)], true);
        outputs[static_cast<size_t>(j)]->setColorProperty(widgetKeys::kHilightColor, common);
      }
      break;
    }
    case kDragStarts:
    {
      const int i = _findJackAt(inputs, p);
      bool any = false;
      for (Cord* c : draggedCords)
      {
        c->start = p;
        any = _connectCord(*c, i, c->output) || any;
      }
      // Only the input under the pointer lights, and only when a dragged cord connected to it.
      for (size_t k = 0; k < inputs.size(); ++k)
        setHighlight(inputs[k], any && static_cast<int>(k) == i);
      break;
    }
    default:
      break;
  }
}

void Patcher::_mouseUp()
{
  if (currentPoint != anchorPoint)
  {
    if (mouseMode == kDragEnds || mouseMode == kDragStarts)
    {
      _clearHighlights();
      const std::vector<Cord*> dragged = draggedCords;
      // Cords whose dragged end was left away from any jack are removed. The list is copied first,
      // because _destroyCord erases from draggedCords.
      for (Cord* c : dragged)
      {
        if ((mouseMode == kDragEnds && c->output == -1) ||
            (mouseMode == kDragStarts && c->input == -1))
        {
          _destroyCord(c);
          matrixChanged = true;
        }
      }
    }
  }
  mouseMode = kNone;
  draggedCords.clear();
}

void Patcher::_jackDrag(Vec2 p, uint32_t flags)
{
  // Flags 1: a press on an input jack starts a new selected cord with a loose end. jackDragActive
  // is set even off any jack, which hides handles until the release.
  if (flags == 1)
  {
    jackDragCord = nullptr;
    const int i = _findJackAt(inputs, p);
    if (i >= 0)
    {
      _clearSelectionAndHighlights();
      cords.push_front(std::make_unique<Cord>());
      Cord& c = *cords.front();
      Widget* in = inputs[static_cast<size_t>(i)];
      c.color = in->getColorProperty(widgetKeys::kColor);
      setHighlight(in, true);
      in->setProperty(widgetKeys::kHilightColor, in->getPropertyRef(widgetKeys::kColor));
      c.input = c.lane = i;
      c.start = _jackConnectionPoint(in);
      c.output = -1;
      c.end = p;
      jackDragCord = &c;
      _routeCord(c);
      c.selected = true;
      hoveredOutput = -1;
    }
    jackDragActive = true;
  }
  else if (flags == 2)
  {
    // Flags 2: with no output under the release the cord is removed. An output this input already
    // reaches removes the new cord as a duplicate. Otherwise it stays, with matrixChanged already
    // set by _connectCord.
    if (Cord* c = jackDragCord)
    {
      c->selected = false;
      if (c->input >= 0 && static_cast<size_t>(c->input) < inputs.size())
        setHighlight(inputs[static_cast<size_t>(c->input)], false);
      if (hoveredOutput < 0)
      {
        _destroyCord(c);
        matrixChanged = true;
      }
      else
      {
        setHighlight(outputs[static_cast<size_t>(hoveredOutput)], false);
        bool duplicate = false;
        for (const auto& other : cords)
          if (other.get() != c && other->input == c->input && other->output == c->output)
            duplicate = true;
        if (duplicate)
        {
          _destroyCord(c);
          matrixChanged = true;
        }
      }
    }
    // Cleared in every case, even when the press found no jack.
    jackDragCord = nullptr;
    hoveredOutput = -1;
    jackDragActive = false;
  }
  else if (Cord* c = jackDragCord)
  {
    const int j = _findJackAt(outputs, p);
    hoveredOutput = j;
    c->end = p;
    const bool ok = _connectCord(*c, c->input, j);
    for (size_t k = 0; k < outputs.size(); ++k)
      if (!(ok && static_cast<int>(k) == j))
        setHighlight(outputs[k], false);
    if (ok && j >= 0)
    {
      setHighlight(outputs[static_cast<size_t>(j)], true);
      outputs[static_cast<size_t>(j)]->setColorProperty(widgetKeys::kHilightColor, c->color);
    }
    c->selected = true;
  }
  setDirty(true);
}

MessageList Patcher::processGUIEvent(const GUICoordinates&, GUIEvent e)
{
  static const Symbol down("down"), drag("drag"), up("up");
  MessageList replies;
  // A disabled patcher returns no reply at all, not even "ack".
  if (!isEnabled())
    return replies;
  const Vec2 p = e.position - _bounds().topLeft();
  const bool shift = e.modifiers & guiModifiers::kShift;
  if (e.type == down)
  {
    _mouseDown(p, shift);
    setDirty(true);
  }
  else if (e.type == drag)
  {
    _mouseDrag(p, shift);
    setDirty(true);
  }
  else if (e.type == up)
  {
    _mouseUp();
    setDirty(true);
  }
  // Every event type answers "ack", so the container keeps sending the drag here.
  replies.push_back(Message("ack", Value(), 0));
  return replies;
}

MessageList Patcher::animate(int, DrawContext)
{
  MessageList replies;
  // Edits made since the last frame leave as one message holding the whole matrix.
  if (matrixChanged)
  {
    replies.push_back(
        Message("controller/set_param/patcher_matrix", matrixToValue(getMatrix()), 3));
    matrixChanged = false;
  }
  return replies;
}

// ---- drawing ----

namespace
{
float gridInt(const DrawContext& dc)
{
  return static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels));
}

Vec2 toPixels(const DrawContext& dc, Vec2 p)
{
  return p * dc.coords.gridSizeInPixels;
}

Vec2 boxCenterPixels(const DrawContext& dc, const Rect& box)
{
  return toPixels(dc, box.center());
}

float length(Vec2 v)
{
  return std::sqrt(v.x * v.x + v.y * v.y);
}
}  // namespace

void Patcher::_drawCordPath(const Cord& c, DrawContext dc) const
{
  const size_t n = c.points.size();
  // Routed cords have four points; a cord that was never routed draws nothing.
  if (n < 4)
    return;
  NVGcontext* vg = dc.vg;
  const float g = dc.coords.gridSizeInPixels;
  nvgBeginPath(vg);
  const Vec2 first = toPixels(dc, c.points[0]);
  nvgMoveTo(vg, first.x, first.y);
  for (size_t k = 1; k + 1 < n; ++k)
  {
    const Vec2 prev = toPixels(dc, c.points[k - 1]);
    const Vec2 pk = toPixels(dc, c.points[k]);
    const Vec2 next = toPixels(dc, c.points[k + 1]);
    const Vec2 d1 = pk - prev, d2 = next - pk;
    const float l1 = length(d1), l2 = length(d2);
    // Corners are rounded with a radius of at most g/16 and at most half of either adjoining
    // segment; with g = 32, a corner between segments of 3 and 40 pixels gets 1.5. A zero-length
    // segment gives r = 0 and a plain corner, so there is no division by zero.
    const float r = std::min({l2 / 2.f, l1 / 2.f, g * 0.0625f});
    if (r > 0.f)
    {
      const Vec2 a = prev + d1 * ((l1 - r) / l1);
      const Vec2 b = pk + d2 * (r / l2);
      nvgLineTo(vg, a.x, a.y);
      nvgArcTo(vg, pk.x, pk.y, b.x, b.y, r);
    }
    else
    {
      nvgLineTo(vg, pk.x, pk.y);
    }
  }
  const Vec2 last = toPixels(dc, c.points[n - 1]);
  nvgLineTo(vg, last.x, last.y);
  nvgStroke(vg);
}

void Patcher::_drawCordBody(const Cord& c, DrawContext dc) const
{
  if (!c.visible)
    return;
  NVGcontext* vg = dc.vg;
  const float gi = gridInt(dc);
  const NVGcolor color =
      c.selected ? c.color : nvgLerpRGBA(c.color, styleColor(dc, styleKeys::kPanelBg), 0.25f);
  nvgStrokeColor(vg, color);
  nvgStrokeWidth(vg, gi / 24.f + (c.selected ? 2.f : 0.f));
  _drawCordPath(c, dc);
  const size_t n = c.points.size();
  if (n >= 3)
  {
    const Vec2 last = toPixels(dc, c.points[n - 1]);
    const Vec2 prev = toPixels(dc, c.points[n - 2]);
    // The arrowhead at the output end points the way the last segment runs, downward when it comes
    // from above, gi/8 wide and gi/8 long.
    const float d = prev.y < last.y ? gi : -gi;
    nvgBeginPath(vg);
    nvgMoveTo(vg, last.x - d / 16.f, last.y);
    nvgLineTo(vg, last.x + d / 16.f, last.y);
    nvgLineTo(vg, last.x, last.y + d / 8.f);
    nvgClosePath(vg);
    nvgFillColor(vg, color);
    nvgFill(vg);
  }
}

void Patcher::_drawCordHandles(const Cord& c, DrawContext dc) const
{
  if (!c.visible || c.points.empty())
    return;
  NVGcontext* vg = dc.vg;
  const float gi = gridInt(dc);
  const float r = c.startBox.width * dc.coords.gridSizeInPixels / 2.f;
  // A connected end shows a filled dot half the box wide at the box centre; a loose end shows a
  // half-transparent cross gi/4 across at the end point.
  auto end = [&](bool connected, const Rect& box, Vec2 point)
  {
    if (connected)
    {
      const Vec2 m = boxCenterPixels(dc, box);
      nvgBeginPath(vg);
      nvgCircle(vg, m.x, m.y, r);
      nvgFillColor(vg, c.color);
      nvgFill(vg);
      return;
    }
    const Vec2 m = toPixels(dc, point);
    const float k = gi / 8.f;
    nvgBeginPath(vg);
    nvgMoveTo(vg, m.x - k, m.y - k);
    nvgLineTo(vg, m.x + k, m.y + k);
    nvgMoveTo(vg, m.x + k, m.y - k);
    nvgLineTo(vg, m.x - k, m.y + k);
    nvgStrokeColor(vg, scaleAlpha(c.color, 0.5f));
    nvgStrokeWidth(vg, gi / 24.f);
    nvgStroke(vg);
  };
  end(c.input >= 0, c.startBox, c.points.front());
  end(c.output >= 0, c.endBox, c.points.back());
}

void Patcher::_drawCordShadow(const Cord& c, DrawContext dc) const
{
  if (!c.selected || !c.visible)
    return;
  // n strokes, each 2 pixels wider, from w0 + 2 to w0 + 2n, stack so the alpha builds up toward
  // the cord. E.g. gi = 48 gives w0 = 2, n = 2, an alpha factor of 0.5 and widths of 4 and 6.
  const float w0 = gridInt(dc) / 24.f;
  const int n = static_cast<int>(std::max(1.f, w0));
  const NVGcolor shadow = styleColor(dc, styleKeys::kShadow);
  nvgStrokeColor(dc.vg, scaleAlpha(shadow, 2.f * std::max(std::pow(2.f, float(-n)), 0.008f)));
  for (int i = 1; i <= n; ++i)
  {
    nvgStrokeWidth(dc.vg, w0 + 2.f * static_cast<float>(i));
    _drawCordPath(c, dc);
  }
}

void Patcher::_drawHandleShadows(const Cord& c, DrawContext dc) const
{
  if (!c.selected || !c.visible)
    return;
  NVGcontext* vg = dc.vg;
  // The same build-up for the handle dots: one ring per 32 grid pixels (at least one), each 2
  // pixels larger, only at connected ends.
  const int n = static_cast<int>(std::max(gridInt(dc) * 0.03125f, 1.f));
  const NVGcolor color =
      scaleAlpha(styleColor(dc, styleKeys::kShadow), std::max(std::pow(2.f, float(-n)), 0.008f));
  const float r = c.startBox.width * dc.coords.gridSizeInPixels / 2.f;
  for (int i = 0; i < n; ++i)
  {
    const float ri = r + 2.f * static_cast<float>(i);
    for (int k = 0; k < 2; ++k)
    {
      if ((k == 0 && c.input < 0) || (k == 1 && c.output < 0))
        continue;
      const Vec2 m = boxCenterPixels(dc, k == 0 ? c.startBox : c.endBox);
      nvgBeginPath(vg);
      nvgCircle(vg, m.x, m.y, ri);
      nvgFillColor(vg, color);
      nvgFill(vg);
    }
  }
}

void Patcher::draw(DrawContext dc)
{
  NVGcontext* vg = dc.vg;
  const Rect local = getLocalPixelBounds(dc, *this);
  nvgBeginPath(vg);
  nvgRect(vg, local.x, local.y, local.width, local.height);
  nvgFillColor(vg, widgetColorOrStyle(*this, dc, widgetKeys::kColor, styleKeys::kPanelBg));
  nvgFill(vg);

  // Drawn back to front so the list's front ends on top: unselected bodies, then all selected
  // shadows, then selected bodies, so a selected cord covers every unselected one.
  for (auto it = cords.rbegin(); it != cords.rend(); ++it)
    if (!(*it)->selected)
      _drawCordBody(**it, dc);
  for (auto it = cords.rbegin(); it != cords.rend(); ++it)
    if ((*it)->selected)
    {
      _drawCordShadow(**it, dc);
      // Handles and their shadows are hidden during a jack drag.
      if (!jackDragActive)
        _drawHandleShadows(**it, dc);
    }
  for (auto it = cords.rbegin(); it != cords.rend(); ++it)
    if ((*it)->selected)
    {
      _drawCordBody(**it, dc);
      if (!jackDragActive)
        _drawCordHandles(**it, dc);
    }

  if (mouseMode == kRubberBand)
  {
    // The rubber band has a white outline and a 10% white fill.
    const Rect r(toPixels(dc, anchorPoint), toPixels(dc, currentPoint));
    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.width, r.height);
    nvgStrokeColor(vg, nvgRGBAf(1.f, 1.f, 1.f, 1.f));
    nvgStrokeWidth(vg, 1.f);
    nvgStroke(vg);
    nvgFillColor(vg, nvgRGBAf(1.f, 1.f, 1.f, 0.1f));
    nvgFill(vg);
  }
}
}  // namespace ko
