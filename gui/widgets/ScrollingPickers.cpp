/*
 * Two scrolling pickers built on a shared base. ScrollingPicker keeps a float scroll position over
 * a wrapping list of items. It turns press, drag, release and wheel events into runs of
 * "editor/set_param/<param>" messages: flags 1 on the first, 0 for changes, 2 on the last. Its
 * "scroll" animation eases the position toward the selected index. ScrollingItemPicker lists text
 * items and stores the chosen index as a normalized value. ScrollingTreePicker lists the paths of
 * a FileTree handed over as a named pointer and sends either the path text or a normalized index.
 * The base calls virtual hooks for item count, values, index storage and text clicks.
 */
#include "gui/widgets/ScrollingPickers.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/TextUtils.h"
#include "gui/DrawingResources.h"
#include "gui/DrawingUtils.h"
#include "gui/widgets/WidgetColors.h"
#include "params/ParameterProjection.h"
#include "params/Projections.h"

namespace ko
{
namespace
{
// Properties more than one method of the pickers reads.
constexpr char kSendValuesFromListText[] = "send_values_from_list";
constexpr char kTreeText[] = "tree";
constexpr PropertyKey<kSendValuesFromListText> kSendValuesFromList{};
constexpr PropertyKey<kTreeText> kTree{};

// A modulo that stays in [0, count) for negative i: wrapIndex(-1, 5) is ((-1 % 5) + 5) % 5 = 4.
// count must be positive, and the callers check this first.
int wrapIndex(int i, int count)
{
  return ((i % count) + count) % count;
}

// Floored modulo for floats: wrapPosition(-0.3, 4) = -0.3 - floor(-0.075) * 4 = 3.7, so the
// position stays in [0, count).
float wrapPosition(float p, int count)
{
  const float n = static_cast<float>(count);
  return p - std::floor(p / n) * n;
}

NVGcolor pickerColor(const Widget& w, const DrawContext& dc)
{
  return scaleAlpha(styleColor(dc, styleKeys::kMark), widgetOpacity(w));
}
}  // namespace

// ---- what both pickers share ----

ScrollingPicker::ScrollingPicker(std::initializer_list<NamedValue> properties, float bracketWidth)
    : Widget(properties), bracketWidth_(bracketWidth)
{
  // Each step eases the position from animationStart to animationTarget. The end wraps the
  // position back into [0, count), because startScrollAnimation may set the target one full count
  // past the index.
  auto scroll = std::make_unique<Animation>(
      0,
      [this](float t)
      {
        position =
            animationStart + (animationTarget - animationStart) * projections::easeOutCubic(t);
        setDirty(true);
      },
      [this]
      {
        if (itemCount() > 0)
          position = wrapPosition(position, itemCount());
      });
  // The animation is created stopped; startScrollAnimation sets its duration and starts it.
  scroll->running = false;
  animations.add("scroll", std::move(scroll));
}

ScrollingPicker::~ScrollingPicker() = default;

// Looks up, by its name, the animation the constructor added.
Animation& ScrollingPicker::_scrollAnimation()
{
  return *animations["scroll"];
}

Path ScrollingPicker::_editAddress() const
{
  // Edits go to the editor's copy of the parameter: param "osc/wave" gives
  // "editor/set_param/osc/wave".
  return Path(Path("editor/set_param"), getParamPath());
}

Value ScrollingPicker::_normalizedValue() const
{
  return params.getNormalizedValue(getParamPath());
}

void ScrollingPicker::_append(MessageList& replies, const Value& v, uint32_t flags) const
{
  // An undefined value would erase the parameter wherever it arrives.
  if (v.getType() == Value::kUndefined)
    return;
  replies.push_back(Message(_editAddress(), v, flags));
}

// Moves the position by d items, wrapping, and selects the nearest item. With 5 items, position
// 4.4 plus 0.3 gives 4.7, which rounds to 5 and wraps to index 0. A new index is stored at once
// through _storeIndexValue. The result tells whether the index changed, and callers send a value
// only then.
bool ScrollingPicker::scrollBy(float d)
{
  const int count = itemCount();
  if (count <= 0)
    return false;
  position = wrapPosition(position + d, count);
  const int index = wrapIndex(static_cast<int>(std::round(position)), count);
  const bool changed = index != selectedIndex;
  if (changed)
  {
    selectedIndex = index;
    _storeIndexValue();
  }
  setDirty(true);
  return changed;
}

void ScrollingPicker::stepIndex(MessageList& replies, int step)
{
  const int count = itemCount();
  if (count <= 0)
    return;
  // From no selection a step lands on the first or the last item.
  selectedIndex =
      selectedIndex < 0 ? (step > 0 ? 0 : count - 1) : wrapIndex(selectedIndex + step, count);
  _storeIndexValue();
  setDirty(true);
  // The new value goes out with flags 0; processGUIEvent calls this on release, before it sends
  // the closing flags 2.
  _append(replies, _selectedValue(), 0);
  // The glide follows the step's direction, so stepping right from the last item moves on to the
  // first instead of sweeping back across the list.
  startScrollAnimation(kScrollAnimationMs, step);
}

// Picks a target so the glide goes the expected way around the wrap. Going forward from position 4
// to index 0 of 5, the target becomes 5. Going back from 0 to 4, it becomes -1. With direction 0,
// a position of 1 or more heading to index 0 goes forward to count; e.g. 4.7 glides to 5. The end
// callback then wraps the result.
void ScrollingPicker::startScrollAnimation(int durationMs, int direction)
{
  const float count = static_cast<float>(itemCount());
  animationStart = position;
  animationTarget = static_cast<float>(selectedIndex);
  if (direction > 0 && position > animationTarget)
    animationTarget += count;
  if (direction == 0 && position >= 1.f && selectedIndex == 0)
    animationTarget += count;
  if (direction < 0 && position < animationTarget)
    animationTarget -= count;
  if (position != animationTarget)
  {
    Animation& a = _scrollAnimation();
    a.durationMs = durationMs;
    a.elapsedMs = 0;
    a.running = true;
  }
}

void ScrollingPicker::resize(DrawContext dc)
{
  const float g = dc.coords.gridSizeInPixels;
  const Rect b = getBounds();
  // Refreshed on every resize, so that a moved picker's hit areas follow it.
  widgetOrigin = Vec2(truncateToInt(
      Vec2(b.x * g + dc.coords.originInPixels.x, b.y * g + dc.coords.originInPixels.y)));
  const Rect local = getLocalPixelBounds(dc, *this);
  // The bracket rectangles are recomputed only when the local pixel bounds change.
  if (local == lastLocalBounds)
    return;
  lastLocalBounds = local;
  // Brackets are 0.375 grid units high and bracketWidth_ units wide at the truncated grid size: a
  // 40-pixel grid with the item picker's 0.15 gives brackets 6 pixels wide and 15 high.
  const float u = static_cast<float>(floatToIntTowardZero(g));
  float h = 0.375f * u;
  float w = bracketWidth_ * u;
  Rect r = local;
  // subtract_margin narrows the area and shrinks its height toward the 0.375-unit bracket height.
  if (getBoolPropertyWithDefault("subtract_margin", false))
  {
    r = r.shrinkWidth(0.125f * u);
    r = r.shrinkHeight((local.height - 0.375f * u) / 2.f);
  }
  // A bracket taller than the area is scaled down together with its width: an area 10 pixels high
  // turns 6 by 15 into 4 by 10.
  if (h > r.height && h > 0.f)
  {
    const float k = r.height / h;
    h *= k;
    w *= k;
  }
  // Both brackets are centred vertically, one at each end of the area.
  const float y = r.y + (r.height - h) / 2.f;
  leftBracket = Rect(r.x, y, w, h);
  rightBracket = Rect(r.x + r.width - w, y, w, h);
}

// Converts a rectangle in the widget's local pixels to the parent's grid units, using the
// widgetOrigin that resize stored, so it can be tested against event positions.
Rect ScrollingPicker::_toGrid(const GUICoordinates& coords, const Rect& r) const
{
  const float g = coords.gridSizeInPixels;
  const Vec2 o = coords.originInPixels;
  return Rect((r.x + widgetOrigin.x - o.x) / g, (r.y + widgetOrigin.y - o.y) / g, r.width / g,
              r.height / g);
}

MessageList ScrollingPicker::processGUIEvent(const GUICoordinates& coords, GUIEvent e)
{
  static const Symbol down("down"), drag("drag"), up("up"), scroll("scroll");
  MessageList replies;
  const int count = itemCount();
  // A disabled or empty picker sends nothing for any event.
  if (!isEnabled() || count == 0)
    return replies;
  const float g = coords.gridSizeInPixels;
  const float yPix = e.position.y * g;
  const Rect left = _toGrid(coords, leftBracket);
  const Rect right = _toGrid(coords, rightBracket);
  const bool inLeft = left.contains(e.position);
  const bool inRight = right.contains(e.position);
  // The text area is the span between the brackets, excluding both brackets.
  const bool onText = unionRects(left, right).contains(e.position) && !inLeft && !inRight;
  const float scale = coords.displayScale > 0.f ? coords.displayScale : 1.f;
  // The pointer in display points, used only to measure how far it moved between press and
  // release.
  const Vec2 points = (e.position * g + coords.originInPixels) / scale;

  if (e.type == down)
  {
    leftPressed = inLeft;
    rightPressed = inRight;
    textPressed = onText;
    clickPosition = points;
    lastDragY = yPix;
    // A press while a gesture is still open, such as a wheel gesture waiting for its end timer,
    // first closes it with flags 2 and cancels the timer, so no begin follows another begin
    // without an end between them.
    const Value v = _downValue();
    scrollEndTimer.stop();
    if (engaged)
    {
      scrollEndPending = false;
      _append(replies, v, 2);
      engaged = false;
    }
    _append(replies, v, 1);
    engaged = true;
    setDirty(true);
  }
  else if (e.type == drag)
  {
    if (!engaged)
      return replies;
    leftPressed = inLeft;
    rightPressed = inRight;
    textPressed = onText;
    // Dragging up scrolls forward at a hundredth of an item per pixel: 50 pixels up moves the
    // position by 0.5.
    const float d = (yPix - lastDragY) * -0.01f;
    lastDragY = yPix;
    // With a single item, dragging only redraws.
    if (count >= 2 && scrollBy(d))
      _append(replies, _selectedValue(), 0);
    setDirty(true);
  }
  else if (e.type == up)
  {
    leftPressed = rightPressed = textPressed = false;
    // On release with at least two items: a bracket steps one item; a text click that moved less
    // than 4 points goes to _textClicked; anything else lets _otherUp act and glides the position
    // onto the selected index.
    if (count >= 2)
    {
      const Vec2 moved = points - clickPosition;
      if (inLeft)
        stepIndex(replies, -1);
      else if (inRight)
        stepIndex(replies, +1);
      else if (onText && std::sqrt(moved.x * moved.x + moved.y * moved.y) < 4.f)
        _textClicked(replies, e);
      else
      {
        _otherUp(replies);
        startScrollAnimation(kScrollAnimationMs, 0);
      }
    }
    // In every case the gesture ends with the current value and flags 2, and that value is also
    // stored, so the picker keeps what it sent.
    const Value v = _selectedValue();
    if (v.getType() != Value::kUndefined)
      params.setNormalizedValue(getParamPath(), v);
    _append(replies, v, 2);
    engaged = false;
    setDirty(true);
  }
  else if (e.type == scroll)
  {
    if (count < 2)
    {
      setDirty(true);
      return replies;
    }
    // A wheel event stops any glide and moves the position directly.
    Animation& a = _scrollAnimation();
    a.running = false;
    a.elapsedMs = 0;
    // Each wheel unit is 0.02 items, capped at a quarter item per event: a delta of -20 gives 0.4,
    // which is clamped to 0.25.
    float d = std::clamp(-0.02f * e.delta.y, -0.25f, 0.25f);
    if (reverseScroll)
      d = -d;
    const bool changed = scrollBy(d);
    const Value v = _normalizedValue();
    // Wheel events form their own gesture. The first sends flags 1 and arms a timer. Later ones
    // push the timer back and send only real changes. When the timer fires it only sets
    // scrollEndPending, and animate closes the gesture.
    if (engaged)
    {
      scrollEndTimer.postpone(kScrollEndMs);
      if (changed)
        _append(replies, v, 0);
    }
    else
    {
      scrollEndTimer.callOnce([this] { scrollEndPending = true; }, kScrollEndMs);
      _append(replies, v, 1);
      engaged = true;
    }
    setDirty(true);
  }
  else
  {
    setDirty(true);
  }
  return replies;
}

MessageList ScrollingPicker::animate(int elapsedMs, DrawContext dc)
{
  MessageList replies;
  // The scroll direction follows the style's reverse-scroll setting, read again every frame.
  reverseScroll =
      dc.style != nullptr && dc.style->getBoolPropertyWithDefault(styleKeys::kReverseScroll, false);
  stepAnimations(animations, elapsedMs);
  // The closing message is sent here, where replies can be returned; then the position glides onto
  // the selected index. A press that already closed the gesture leaves engaged false, so nothing
  // is sent twice.
  if (scrollEndPending)
  {
    scrollEndPending = false;
    if (engaged)
    {
      _append(replies, _scrollEndValue(), 2);
      engaged = false;
      startScrollAnimation(kScrollAnimationMs, 0);
    }
  }
  return replies;
}

// A pressed part shifts by a sixty-fourth of the truncated grid size, e.g. 0.75 pixels on a
// 48-pixel grid.
float ScrollingPicker::_pressOffset(DrawContext dc, bool pressed) const
{
  return pressed ? static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels)) / 64.f
                 : 0.f;
}

void ScrollingPicker::_drawBrackets(DrawContext dc, NVGcolor color, float inset)
{
  NVGcontext* vg = dc.vg;
  const float u = static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels));
  // The stroke width is the feature scale times the unit times stroke_width, which defaults to
  // 1/64.
  const float s = getFloatPropertyWithDefault(widgetKeys::kFeatureScale, 1.f) * u *
                  getFloatPropertyWithDefault(widgetKeys::kStrokeWidth, 0.015625f);
  const float leftOffset = _pressOffset(dc, leftPressed);
  const float rightOffset = _pressOffset(dc, rightPressed);
  // A pressed left bracket loses height at its bottom and a pressed right one at its top, so each
  // looks pushed in by the press offset.
  Rect l(leftBracket.x, leftBracket.y, leftBracket.width, leftBracket.height - leftOffset);
  Rect r(rightBracket.x, rightBracket.y + rightOffset, rightBracket.width,
         rightBracket.height - rightOffset);
  l = l.shrink(s / 2.f + inset).shrinkHeight(1.f);
  r = r.shrink(s / 2.f + inset).shrinkHeight(1.f);
  nvgStrokeColor(vg, color);
  nvgStrokeWidth(vg, s);
  nvgBeginPath(vg);
  // Each bracket is open toward the text: the left one draws its bottom, left side and top, and
  // the right one its top, right side and bottom.
  nvgMoveTo(vg, l.x + l.width, l.y + l.height);
  nvgLineTo(vg, l.x, l.y + l.height);
  nvgLineTo(vg, l.x, l.y);
  nvgLineTo(vg, l.x + l.width, l.y);
  nvgStroke(vg);
  nvgBeginPath(vg);
  nvgMoveTo(vg, r.x, r.y);
  nvgLineTo(vg, r.x + r.width, r.y);
  nvgLineTo(vg, r.x + r.width, r.y + r.height);
  nvgLineTo(vg, r.x, r.y + r.height);
  nvgStroke(vg);
}

// ---- item picker ----

bool operator==(const PickerItem& a, const PickerItem& b)
{
  // Items compare by both text and value, so addItem rejects an item only when both match.
  return a.text == b.text && a.value == b.value;
}

ScrollingItemPicker::ScrollingItemPicker(std::initializer_list<NamedValue> properties)
    : ScrollingPicker(properties, 0.15f)
{
}

ScrollingItemPicker::~ScrollingItemPicker() = default;

// The index and the normalized value convert through the parameter's projection.
float ScrollingItemPicker::_realToNorm(float index) const
{
  return params.getProjection(getParamPath()).realToNorm(index);
}

float ScrollingItemPicker::_normToReal(float v) const
{
  return params.getProjection(getParamPath()).normToReal(v);
}

Value ScrollingItemPicker::_selectedValue() const
{
  // With send_values_from_list the value is the chosen item's own value. With no valid choice
  // there is no value, which _append then drops.
  if (getBoolPropertyWithDefault(kSendValuesFromList, false))
  {
    if (selectedIndex >= 0 && selectedIndex < itemCount())
      return items[static_cast<size_t>(selectedIndex)].value;
    return Value();
  }
  // Before any value reached the picker, the item it shows is the value:
  // a gesture always has a value to begin with.
  const Value v = _normalizedValue();
  if (v.getType() == Value::kUndefined && selectedIndex >= 0 && selectedIndex < itemCount())
    return Value(_realToNorm(static_cast<float>(selectedIndex)));
  return v;
}

// Stores the index through the projection, so params holds the same kind of value that set_param
// messages carry.
void ScrollingItemPicker::_storeIndexValue()
{
  params.setNormalizedValue(getParamPath(), Value(_realToNorm(static_cast<float>(selectedIndex))));
}

void ScrollingItemPicker::_textClicked(MessageList& replies, const GUIEvent&)
{
  stepIndex(replies, +1);
}

void ScrollingItemPicker::setupParams()
{
  const Path p = getParamPath();
  // A "test" property adds one item. A parameter whose units are "list" replaces all items with
  // its slash-separated listitems, skipping empty parts ("saw/sine//tri" gives three), unless the
  // picker sends values from its list.
  if (hasProperty("test"))
    items.push_back(PickerItem{getTextProperty("test"), Value()});
  const ParameterDescription* d = params.getDescription(p);
  if (d != nullptr && d->getTextProperty("units") == TextFragment("list") &&
      !getBoolPropertyWithDefault(kSendValuesFromList, false))
  {
    items.clear();
    for (const TextFragment& t : textUtils::splitText(d->getTextProperty("listitems"), '/'))
      if (t.byteLength() > 0)
        items.push_back(PickerItem{t, Value()});
  }
  const float v = params.getNormalizedFloatValue(p);
  // With no items the index is 0. Otherwise the parameter's value is converted to an index and
  // truncated toward zero, and the position jumps there without a glide.
  if (items.empty())
  {
    selectedIndex = 0;
    position = 0.f;
  }
  else
  {
    selectedIndex = floatToIntTowardZero(_normToReal(v));
    position = static_cast<float>(selectedIndex);
  }
  Widget::setupParams();
  setDirty(true);
}

// Marks the parameter's units as "list", first creating a bare description if there is none, and
// rebuilds its projection from the updated description.
void ScrollingItemPicker::_updateListParameter()
{
  const Path p = getParamPath();
  std::unique_ptr<ParameterDescription>* d = params.descriptions.getValuePtr(p);
  if (d == nullptr || *d == nullptr)
  {
    params.addParameter(ParameterDescription{}, p);
    d = params.descriptions.getValuePtr(p);
  }
  (*d)->setProperty("units", Value("list"));
  params.projections[p] = createParameterProjection(**d);
}

// Rejects an item that is already listed or waiting. While an insertion is animating, new items
// queue in pendingItems. Otherwise the item goes before the first item whose text sorts after it,
// ignoring case: "Bass" added to "alpha", "Crash" lands at index 1, and an equal text goes after
// its match.
bool ScrollingItemPicker::addItem(const PickerItem& item)
{
  if (std::find(items.begin(), items.end(), item) != items.end() ||
      std::find(pendingItems.begin(), pendingItems.end(), item) != pendingItems.end())
    return false;
  if (insertedIndex >= 0)
  {
    pendingItems.push_back(item);
    return true;
  }
  size_t i = 0;
  while (i < items.size() && !textUtils::lessIgnoringCase(item.text, items[i].text))
    ++i;
  items.insert(items.begin() + static_cast<long>(i), item);
  _updateListParameter();
  // The new item becomes the value at once, while animate glides the position to it.
  params.setNormalizedValue(getParamPath(), Value(_realToNorm(static_cast<float>(i))));
  setDirty(true);
  insertionStart = position;
  insertedIndex = static_cast<int>(i);
  insertionCountdown = kInsertionMs;
  return true;
}

void ScrollingItemPicker::handleMessage(Message m, MessageList* replies)
{
  static const Symbol clearItems("clear_items"), addItemVerb("add_item");
  const Path p = getParamPath();
  const bool sendValues = getBoolPropertyWithDefault(kSendValuesFromList, false);
  switch (symbolHash(firstSymbol(m.address)))
  {
    case symbolHash("set_prop"):
      Widget::handleMessage(m, replies);
      break;
    case symbolHash("set_param"):
    {
      // A picker that sends values from its list ignores set_param, and so does a message for any
      // other parameter.
      if (sendValues || withoutFirst(m.address) != p)
        break;
      const float v = m.value.getFloatValue();
      // A picker that holds no value yet reads as 0: the first value, also a
      // 0 (the first item), is always taken.
      if (params.hasValue(p) && v == params.getNormalizedFloatValue(p))
        break;
      params.setNormalizedValue(p, m.value);
      setDirty(true);
      selectedIndex = floatToIntTowardZero(_normToReal(v));
      // A value that arrives while the picker glides (a host playing its
      // automation back takes over as soon as a click's gesture ends) is
      // where the glide now ends: the picker shows the value it holds.
      if (_scrollAnimation().running)
        startScrollAnimation(kScrollAnimationMs, 0);
      else
        position = static_cast<float>(selectedIndex);
      break;
    }
    case symbolHash("do"):
    {
      const Symbol verb = secondSymbol(m.address);
      if (verb == clearItems)
      {
        items.clear();
        _updateListParameter();
        setDirty(true);
      }
      else if (verb == addItemVerb && m.address.getSize() > 2)
      {
        const Value current = (selectedIndex >= 0 && selectedIndex < itemCount())
                                  ? items[static_cast<size_t>(selectedIndex)].value
                                  : Value();
        // A value equal to the chosen item's value adds nothing.
        if (!(m.value == current))
        {
          const TextFragment text = pathToText(lastSymbols(m.address, m.address.getSize() - 2));
          if (addItem(PickerItem{text, m.value}))
          {
            const Value v = sendValues ? m.value : _normalizedValue();
            // The change goes to outbox rather than replies, and leaves with flags 3 on the next
            // animate.
            _append(outbox, v, 3);
          }
        }
        setDirty(true);
      }
      break;
    }
    default:
      break;
  }
}

MessageList ScrollingItemPicker::animate(int elapsedMs, DrawContext dc)
{
  MessageList replies = ScrollingPicker::animate(elapsedMs, dc);
  if (insertedIndex >= 0)
  {
    // Progress grows by 0.005 for each millisecond since the insertion began, so it reaches 1
    // after 200 ms.
    insertionProgress = static_cast<float>(kInsertionMs - insertionCountdown) * 0.005f;
    insertionCountdown -= elapsedMs;
    position = insertionStart + (static_cast<float>(insertedIndex) - insertionStart) *
                                    projections::easeOutCubic(insertionProgress);
    setDirty(true);
    // When the countdown runs out, the item is selected, the position lands exactly on it, and the
    // next queued item, if any, starts its own insertion.
    if (insertionCountdown <= 0)
    {
      selectedIndex = insertedIndex;
      position = static_cast<float>(insertedIndex);
      insertedIndex = -1;
      insertionProgress = 1.f;
      if (!pendingItems.empty())
      {
        const PickerItem next = pendingItems.front();
        pendingItems.erase(pendingItems.begin());
        addItem(next);
      }
    }
  }
  // Messages queued by handleMessage leave here, after the base's replies.
  replies.insert(replies.end(), outbox.begin(), outbox.end());
  outbox.clear();
  return replies;
}

void ScrollingItemPicker::draw(DrawContext dc)
{
  const FontResource* font = findFont(dc, kRegularFont);
  if (font == nullptr)
    return;
  NVGcontext* vg = dc.vg;
  const float u = static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels));
  const NVGcolor color = pickerColor(*this, dc);
  _drawBrackets(dc, color, 1.f);

  const Rect local = getLocalPixelBounds(dc, *this);
  const float F = getFloatPropertyWithDefault(widgetKeys::kTextSize, 0.5f) * u;
  const float q = 1.1f * F;
  // Two rows are visible unless vertical_overflow fills the height with rows of 1.1 text heights.
  const float rows =
      getBoolPropertyWithDefault("vertical_overflow", false) && q > 0.f ? local.height / q : 2.f;
  const int count = itemCount();
  if (count == 0)
    return;
  nvgFontFaceId(vg, font->handle);
  const Vec2 c = local.center();
  const float yOffset = _pressOffset(dc, rightPressed) - _pressOffset(dc, leftPressed) +
                        _pressOffset(dc, textPressed);
  // At most as many rows as items, centred on the position: position 2.3 with two rows draws
  // indices ceil(1.3) = 2 through floor(3.3) = 3.
  const float r = std::min(rows, static_cast<float>(count));
  const int first = static_cast<int>(std::ceil(position - r / 2.f));
  const int last = static_cast<int>(std::floor(position + r / 2.f));
  if (first > last || r <= 0.f)
    return;
  Rect textArea = unionRects(leftBracket, rightBracket).shrinkWidth(leftBracket.width / 2.f);
  if (getBoolPropertyWithDefault(kTree, false))
    textArea = textArea.shrinkWidth(0.125f * u);
  const Rect unionArea = unionRects(leftBracket, rightBracket);
  const float spacing = getFloatPropertyWithDefault(widgetKeys::kTextSpacing, -0.05f);
  // y starts one row above the first index, so the loop's first step lands on that row. An item
  // being inserted takes grow times a row and so pushes the rows after it.
  float y = c.y + yOffset + (static_cast<float>(first) - 1.f - position) * q;
  for (int i = first; i <= last; ++i)
  {
    const float grow = (insertedIndex >= 0 && i == insertedIndex)
                           ? projections::overshoot(insertionProgress)
                           : 1.f;
    y += grow * q;
    const PickerItem& item = items[static_cast<size_t>(wrapIndex(i, count))];
    const TextFragment& text = item.text;
    // Text beginning with "img_" draws the named vector image instead, scaled to fit the bracket
    // span and clipped to the text area; if the image is missing, the text is drawn instead.
    if (text.byteLength() > 4 && std::equal(text.getText(), text.getText() + 4, "img_"))
    {
      const TextFragment name(text.getText() + 4, text.byteLength() - 4);
      const std::unique_ptr<VectorImageResource>* image =
          dc.resources ? dc.resources->vectorImages.getValuePtr(Path(name)) : nullptr;
      if (image && *image && (*image)->image && (*image)->width > 0.f && (*image)->height > 0.f)
      {
        const float W = grow * unionArea.width, H = grow * unionArea.height;
        const Rect box = Rect(c.x - W / 2.f, y - H / 2.f, W, H).shrink(u / 32.f);
        const float k = std::min(box.height / (*image)->height, box.width / (*image)->width);
        nvgSave(vg);
        nvgIntersectScissor(vg, textArea.x, textArea.y, textArea.width, textArea.height);
        nvgTranslate(vg, box.x + (box.width - (*image)->width * k) / 2.f,
                     box.y + (box.height - (*image)->height * k) / 2.f);
        nvgScale(vg, k, k);
        drawSVGImage(vg, (*image)->image.get());
        nvgRestore(vg);
        continue;
      }
    }
    // Alpha falls off with the square of the distance from the position: with two rows, an item
    // half a row away has fade 0.5 and alpha 0.25.
    const float fade = 1.f - 2.f * std::fabs(static_cast<float>(i) - position) / r;
    nvgFillColor(vg, scaleAlpha(color, fade * fade));
    drawTextFitted(vg, text, Vec2(c.x, y), NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE,
                   grow * std::trunc(F), spacing, textArea.width);
  }
}

// ---- tree picker ----

ScrollingTreePicker::ScrollingTreePicker(std::initializer_list<NamedValue> properties)
    : ScrollingPicker(properties, 0.124875f)
{
}

ScrollingTreePicker::~ScrollingTreePicker() = default;

// Only a pointer named under "file_tree" is kept; the picker reads the FileTree through it later,
// so it must stay valid.
void ScrollingTreePicker::receiveNamedPointer(void* p, Path name)
{
  if (symbolHash(firstSymbol(name)) == symbolHash("file_tree"))
    fileTree = static_cast<FileTree*>(p);
}

void ScrollingTreePicker::setupParams()
{
  if (fileTree != nullptr && !fileTree->paths.empty())
  {
    items.clear();
    // The items are the tree's paths joined with slashes, in the tree's index order.
    for (int i = 0; i < static_cast<int>(fileTree->paths.size()); ++i)
      items.push_back(pathToText(fileTree->getPathByIndex(i), '/'));
    // A rescan may have moved other files under the old index.
    const Value current = _normalizedValue();
    if (current.getType() == Value::kText)
      _selectValue(current);
  }
  sendText = getBoolPropertyWithDefault("send_text_params", false);
  Widget::setupParams();
  setDirty(true);
}

// Selects the item whose path is the value's text, and stores that path as the parameter's value.
// With no tree, or a path not in it, the text is kept as fallbackText and the index and position
// become -1, which draw checks. With default_extension, a last name that has no extension gets it:
// "kits/snare" with "wav" becomes "kits/snare.wav".
void ScrollingTreePicker::_selectValue(const Value& v)
{
  const TextFragment T = v.getTextValue();
  if (fileTree == nullptr || fileTree->paths.empty())
  {
    fallbackText = T;
    selectedIndex = -1;
    position = -1.f;
    setDirty(true);
    return;
  }
  Path p(T);
  if (hasProperty("default_extension") && p.getSize() > 0)
  {
    const TextFragment last = lastSymbol(p).getTextFragment();
    if (textUtils::fileExtension(last).byteLength() == 0)
    {
      const TextFragment named(textUtils::removeFileExtension(last), TextFragment("."),
                               getTextProperty("default_extension"));
      p = Path(withoutLast(p), Path(Symbol(named)));
    }
  }
  params.setNormalizedValue(getParamPath(), Value(pathToText(p, '/')));
  const int i = fileTree->getIndexOfPath(p);
  if (i >= 0)
  {
    selectedIndex = i;
    position = static_cast<float>(i);
  }
  else
  {
    fallbackText = T;
    selectedIndex = -1;
    position = -1.f;
  }
  setDirty(true);
}

void ScrollingTreePicker::handleMessage(Message m, MessageList* replies)
{
  switch (symbolHash(firstSymbol(m.address)))
  {
    case symbolHash("set_prop"):
      Widget::handleMessage(m, replies);
      break;
    case symbolHash("set_param"):
      if (withoutFirst(m.address) == getParamPath())
        _selectValue(m.value);
      break;
    default:
      break;
  }
}

Value ScrollingTreePicker::_selectedValue() const
{
  if (selectedIndex < 0 || selectedIndex >= itemCount())
  {
    // No file of the collection is chosen: the value stays what it was.
    const Value current = _normalizedValue();
    return current.getType() == Value::kText ? current : Value();
  }
  // sendText sends the path itself; otherwise the index goes through the parameter's
  // real-to-normalized conversion.
  if (sendText)
    return Value(items[static_cast<size_t>(selectedIndex)]);
  return Value(params.realToNormalized(Value(static_cast<float>(selectedIndex)), getParamPath()));
}

// An undefined value, as when nothing is chosen and the parameter holds no text, leaves the stored
// value unchanged.
void ScrollingTreePicker::_storeIndexValue()
{
  const Value v = _selectedValue();
  if (v.getType() != Value::kUndefined)
    params.setNormalizedValue(getParamPath(), v);
}

// A click on the text asks for the popup named by the popup property, to open at once, passing the
// picker's bounds, the click point and its collection. Without that property a click does nothing.
void ScrollingTreePicker::_textClicked(MessageList& replies, const GUIEvent& e)
{
  if (!hasProperty(widgetKeys::kPopup))
    return;
  PopupRequest r;
  r.param = getParamPath();
  r.popupWidget = Path(getTextProperty(widgetKeys::kPopup));
  const Rect b = getBounds();
  r.properties = {
      {Symbol("target_bounds"), Value(Matrix{b.x, b.y, b.width, b.height})},
      {Symbol("popup_size"),
       hasProperty("popup_size") ? getPropertyRef("popup_size") : Value(Matrix())},
      {Symbol("target_click_position"), Value(Matrix{e.position.x, e.position.y})},
      {Symbol("float_side"), Value(getTextPropertyWithDefault(widgetKeys::kFloatSide, "bottom"))},
      {Symbol("indicator_color"),
       popupColorValue(*this, widgetKeys::kIndicator, Matrix{0.8f, 0.8f, 0.8f, 1.f})},
      {Symbol("click_and_hold_time"), Value(1000.f)},
      {Symbol("collection"), Value(getTextProperty("collection"))}};
  requestPopup(replies, r, true);
}

// A release that was neither a bracket step nor a text click cancels any popup still waiting.
void ScrollingTreePicker::_otherUp(MessageList& replies)
{
  cancelPopup(replies);
}

void ScrollingTreePicker::draw(DrawContext dc)
{
  const FontResource* font = findFont(dc, kRegularFont);
  if (font == nullptr)
    return;
  NVGcontext* vg = dc.vg;
  const float u = static_cast<float>(floatToIntTowardZero(dc.coords.gridSizeInPixels));
  const NVGcolor color = pickerColor(*this, dc);
  _drawBrackets(dc, color, 0.f);
  const int count = itemCount();
  if (count == 0 || !isEnabled())
    return;

  const Rect local = getLocalPixelBounds(dc, *this);
  const Vec2 c = local.center();
  const float L = getFloatPropertyWithDefault(widgetKeys::kTextSize, 0.4f) * u;
  const float spacing = getFloatPropertyWithDefault(widgetKeys::kTextSpacing, -0.05f);
  float side = leftBracket.width;
  if (getBoolPropertyWithDefault(kTree, false))
    side += 0.125f * u;
  const float maxWidth = unionRects(leftBracket, rightBracket).width - 2.f * side;
  const float yOffset = _pressOffset(dc, rightPressed) - _pressOffset(dc, leftPressed) +
                        _pressOffset(dc, textPressed);
  nvgFontFaceId(vg, font->handle);
  // A negative index and position mean no file is chosen, so only the fallback text is shown.
  if (selectedIndex < 0 && position < 0.f)
  {
    nvgFillColor(vg, color);
    drawTextFitted(vg, fallbackText, c, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE, std::trunc(L), spacing,
                   maxWidth);
    return;
  }
  const bool shortName = getBoolPropertyWithDefault("short_name_only", false);
  // Up to three rows around the position; each fades linearly and vanishes at a full row's
  // distance.
  for (int i = static_cast<int>(std::ceil(position - 1.f));
       i <= static_cast<int>(std::floor(position + 1.f)); ++i)
  {
    const float d = static_cast<float>(i) - position;
    TextFragment text = items[static_cast<size_t>(wrapIndex(i, count))];
    if (shortName)
      text = textUtils::fileNameOf(text);
    // Names are shown without their extension, and with short_name_only they are first reduced by
    // fileNameOf.
    text = textUtils::removeFileExtension(text);
    nvgFillColor(vg, scaleAlpha(color, 1.f - std::fabs(d)));
    drawTextFitted(vg, text, Vec2(c.x, c.y + d * L + yOffset), NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE,
                   std::trunc(L), spacing, maxWidth);
  }
}
}  // namespace ko
