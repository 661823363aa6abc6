/*
 * Implements the application view's actor and platform client. Input events enter a fixed ring in
 * pixels and are drained on a 16 ms timer. There they pass double-click detection, are converted
 * to grid units and go to the root view, whose reply messages are dispatched before the next
 * event. Parameter messages update the local parameter copy and then reach widgets through indexes
 * that setupWidgetBindings builds. Resizes derive the grid size and geometry that event handling,
 * layout and rendering all depend on.
 */
#include "gui/AppView.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Log.h"
#include "core/TextUtils.h"

namespace ko
{
namespace
{
constexpr uint32_t kFromController = 4;

// The role and number are joined onto the app name as one symbol, with a negative number treated
// as 0; for example "app", "view" and 3 give "appview3".
Path instanceName(const TextFragment& appName, const char* role, int instanceNumber)
{
  const unsigned long n = instanceNumber < 0 ? 0ul : static_cast<unsigned long>(instanceNumber);
  const TextFragment text(appName, TextFragment(role), textUtils::unsignedToText(n));
  return Path(Symbol(text));
}

bool isFiniteVec2(const Vec2& v)
{
  return std::isfinite(v.x) && std::isfinite(v.y);
}
}  // namespace

AppView::AppView(const TextFragment& name, int instanceNumber)
    : rootView_(new View(WidgetCollection(&widgetTree_), {})),
      controllerName_(instanceName(name, "controller", instanceNumber)), widgets_(&widgetTree_),
      appName_(name), events_(kEventRingSize)
{
  resizeQueue(kDefaultQueueSize);
  registerActor(instanceName(name, "view", instanceNumber), this);
}

// The view is unregistered first so that no message arrives mid-teardown, and its timers are
// stopped so no callback runs on a dying object. The capture pointer is cleared before the tree
// destroys the widget it may point to.
AppView::~AppView()
{
  unregisterActor(this);
  stopTimersAndActor();
  doubleClickTimer_.stop();
  rootView_->mouseCaptureWidget = nullptr;
  widgetTree_.clear();
}

DrawContext AppView::_makeDrawContext(NVGcontext* vg)
{
  DrawContext dc;
  dc.vg = vg;
  dc.resources = &resources_;
  dc.style = &style_;
  dc.coords = coords_;
  return dc;
}

bool AppView::_hasUsableGrid() const
{
  // A NaN grid fails both checks, because every comparison with NaN is false.
  const float g = coords_.gridSizeInPixels;
  return std::isfinite(g) && g > 0.f && coords_.viewSizeInPixels.x > 0.f &&
         coords_.viewSizeInPixels.y > 0.f;
}

// ---- input events ----

bool AppView::willHandleEvent(GUIEvent e)
{
  static const Symbol keydown("keydown");
  return !(e.type == keydown && e.keyCode != 127);
}

bool AppView::pushEvent(GUIEvent e)
{
  if (!willHandleEvent(e))
    return false;
  // The size is a power of two, so masking wraps the index, and one slot stays empty to tell full
  // from empty; at most 2047 events wait.
  const size_t next = (eventWrite_ + 1) & (kEventRingSize - 1);
  if (next == eventRead_)
  {
    ++droppedEvents_;
    // The full-ring warning is logged once, until the reader takes an event and clears the flag.
    if (!reportedFullRing_)
    {
      ko::logLine("AppView: full event queue, input dropped! ");
      reportedFullRing_ = true;
    }
    return false;
  }
  events_[eventWrite_] = e;
  eventWrite_ = next;
  return true;
}

GUIEvent AppView::_detectDoubleClicks(GUIEvent e)
{
  static const Symbol up("up");
  if (e.type != up)
    return e;
  // Positions are divided by the display scale so the distance test is in points; a non-positive
  // scale counts as 1.
  const float s = coords_.displayScale > 0.f ? coords_.displayScale : 1.f;
  const Vec2 p(e.position.x / s, e.position.y / s);
  // The clock is in microseconds, hence the factor of 1000 on the millisecond window.
  const int64_t now = timers_->now();
  // The window is open from the first "up" for kDoubleClickMs, whichever
  // order the timer service visits its timers in.
  const bool windowOpen =
      doubleClickTimer_.isActive() && now - doubleClickStart_ < int64_t(kDoubleClickMs) * 1000;
  if (windowOpen)
  {
    const float dx = p.x - lastClickPosition_.x;
    const float dy = p.y - lastClickPosition_.y;
    if (std::sqrt(dx * dx + dy * dy) < kDoubleClickDistance)
    {
      // A second "up" within 8 points and 500 ms is marked with kCommand, and stopping the timer
      // makes a third click start a new window. A farther second click inside the window neither
      // marks nor restarts it.
      e.modifiers |= guiModifiers::kCommand;
      doubleClickTimer_.stop();
    }
    return e;
  }
  lastClickPosition_ = p;
  doubleClickStart_ = now;
  // The empty callback only keeps the timer active for the window's length.
  doubleClickTimer_.callOnce([] {}, kDoubleClickMs);
  return e;
}

void AppView::handleGUIEvents()
{
  while (eventRead_ != eventWrite_)
  {
    GUIEvent e = events_[eventRead_];
    eventRead_ = (eventRead_ + 1) & (kEventRingSize - 1);
    reportedFullRing_ = false;
    // Before the first resize, or on a view of no size, positions cannot be
    // converted to grid units: such events are dropped.
    if (!_hasUsableGrid())
      continue;
    // Double clicks are detected before the conversion below, on positions in pixels divided by
    // the display scale.
    e = _detectDoubleClicks(e);
    const float g = coords_.gridSizeInPixels;
    const Vec2 o = coords_.originInPixels;
    // Pixels become grid units relative to the origin; for example origin x 10, grid 60 and x 130
    // give (130 - 10) / 60 = 2.
    e.position = Vec2((e.position.x - o.x) / g, (e.position.y - o.y) / g);
    onGUIEvent(e);
    enqueueMessages(rootView_->processGUIEvent(coords_, e));
    // Each event's replies are dispatched before the next event is read.
    dispatchQueuedMessages();
  }
}

// ---- messages ----

void AppView::enqueueMessages(const MessageList& messages)
{
  for (const Message& m : messages)
    enqueueMessage(m);
}

void AppView::sendParamToWidgets(const Message& m)
{
  if (m.value.getType() == Value::kUndefined)
    return;
  // The leading "set_param" is dropped, leaving the parameter's name.
  const Path name = withoutFirst(m.address);
  MessageList replies;
  if (std::vector<Widget*>* list = widgetsByParam_.getValuePtr(name))
  {
    // Copied: a widget's handler must not be able to change the list under us.
    const std::vector<Widget*> targets = *list;
    for (Widget* w : targets)
      if (!w->engaged)
        w->handleMessage(m, &replies);
  }
  if (popupTarget_.getSize() > 0 && startsWith(name, popupTarget_))
  {
    if (std::vector<Widget*>* list = widgetsByPopupParam_.getValuePtr(name))
    {
      const int rest = name.getSize() - popupTarget_.getSize();
      const Message relative(Path(Path("set_param/*"), lastSymbols(name, rest)), m.value, 0);
      const std::vector<Widget*> targets = *list;
      for (Widget* w : targets)
        if (!w->engaged)
          w->handleMessage(relative, &replies);
    }
  }
  // Replies from both passes are queued together after every widget has been told.
  enqueueMessages(replies);
}

void AppView::handleMessage(Message m)
{
  static const Symbol editor("editor");
  static const Symbol viewSize("view_size");
  if (firstSymbol(m.address) == editor)
    m.address = withoutFirst(m.address);

  switch (symbolHash(firstSymbol(m.address)))
  {
    case symbolHash("do"):
      // A "do" from the controller is dropped rather than echoed back to it.
      if (m.flags & kFromController)
        return;
      sendMessageToActor(controllerName_, m);
      break;
    case symbolHash("set_param"):
    {
      const Path name = withoutFirst(m.address);
      if (firstSymbol(name) != viewSize)
      {
        // The value is stored and forwarded unless it came from the controller, then widgets are
        // updated.
        params_.setNormalizedValue(name, m.value);
        if (!(m.flags & kFromController))
          sendMessageToActor(controllerName_, m);
        sendParamToWidgets(m);
        break;
      }
      // view_size must be a two-wide matrix, or it is ignored.
      if (m.value.getType() != Value::kMatrix || m.value.getMatrixValue().getWidth() != 2)
        break;
      const Matrix& requested = m.value.getMatrixValue();
      const Vec2 size = constrainSize(Vec2(requested(0), requested(1)));
      resizeWindow(size);
      params_.setRealValue(name, m.value);
      if (!(m.flags & kFromController))
        sendMessageToActor(controllerName_,
                           Message("set_param/view_size", Value(Matrix{size.x, size.y}), 0));
      break;
    }
    case symbolHash("controller"):
      // The "controller" prefix is stripped and the flags are kept.
      sendMessageToActor(controllerName_, Message(withoutFirst(m.address), m.value, m.flags));
      break;
    default:
      break;
  }
}

// ---- layout ----

Vec2 AppView::constrainSize(Vec2 v) const
{
  Vec2 r = v;
  for (int i = 0; i < 4; ++i)
  {
    // For example, 20 grid units across with limits 30 and 120 allow 600 to 2400, so a request of
    // 3000 becomes 2400.
    const float lo = gridUnits_[i] * static_cast<float>(minGridSize_);
    const float hi = gridUnits_[i] * static_cast<float>(maxGridSize_);
    // Written so that a NaN request gives the smallest size.
    const float atLeast = (lo < v[i]) ? v[i] : lo;
    r[i] = (atLeast < hi) ? atLeast : hi;
  }
  return r;
}

void AppView::viewResized(NVGcontext* vg, Vec2 size, float scale)
{
  float g;
  if (fixedRatio_)
  {
    // With a fixed ratio the grid is the smaller fit: 1200x600 over 20x12 units gives min(60, 50)
    // = 50.
    g = std::min(size.x / gridUnits_.x, size.y / gridUnits_.y);
  }
  else
  {
    // Without a fixed ratio the grid follows the display scale, and the units follow the size:
    // 1200x720 at scale 1 gives 20x12.
    g = static_cast<float>(defaultGridSize_) * scale;
    if (std::isfinite(g) && g > 0.f)
      gridUnits_ = Vec2(size.x / g, size.y / g);
  }
  // The geometry is reset, so the origin returns to its default on every resize.
  coords_ = GUICoordinates{};
  coords_.viewSizeInPixels = size;
  coords_.displayScale = scale;
  if (std::isfinite(g) && g > 0.f && isFiniteVec2(size))
  {
    coords_.gridSizeInPixels = g;
    rootView_->setBounds(Rect(0.f, 0.f, size.x / g, size.y / g));
    layoutFixedSizeWidgets();
  }
  else
  {
    // No usable grid (a view of no size, or no grid units with a fixed
    // ratio): nothing is divided by it, and events and drawing wait.
    coords_.gridSizeInPixels = 0.f;
    rootView_->setBounds(Rect());
  }
  // layoutView runs even without a usable grid, with the zero grid size.
  layoutView(_makeDrawContext(vg));
  rootView_->setDirty(true);
}

void AppView::layoutFixedSizeWidgets()
{
  if (!_hasUsableGrid())
    return;
  const float s = coords_.displayScale;
  const float g = coords_.gridSizeInPixels;
  const Vec2 V = coords_.viewSizeInPixels;
  const Vec2 o = coords_.originInPixels;
  widgets_.forEachWidget(
      [&](Widget& w, const Path&, int)
      {
        if (w.getPropertyRef("fixed_size").getType() == Value::kUndefined)
          return;
        float a[2] = {0.f, 0.f};
        readMatrixFloats(w.getPropertyRef("anchor"), a, 2);
        const Rect F = w.getRectPropertyWithDefault("fixed_bounds", Rect());
        // For example, anchor (1, 1), a view of 1200x720, scale 2, fixed bounds (-40, -40, 32,
        // 32), origin 0 and grid 60 give x = (1200 - 80) / 60 ≈ 18.67 and width 64 / 60.
        w.setBounds(Rect((a[0] * V.x + s * F.x - o.x) / g, (a[1] * V.y + s * F.y - o.y) / g,
                         s * F.width / g, s * F.height / g));
      });
}

// ---- bindings ----

void AppView::setupWidgetBindings(const ParameterDescriptionList& descriptions)
{
  std::vector<const ParameterDescription*> list;
  list.reserve(descriptions.size());
  for (const auto& d : descriptions)
    list.push_back(d.get());
  setupWidgetBindings(list);
}

void AppView::setupWidgetBindings(const std::vector<const ParameterDescription*>& descriptions)
{
  // Only three indexes are rebuilt here; the popup index is left as it is.
  widgetsByParam_.clear();
  widgetsByCollection_.clear();
  widgetsBySignal_.clear();

  std::vector<Widget*> all;
  widgets_.forEachWidget([&all](Widget& w, const Path&, int) { all.push_back(&w); });

  for (const ParameterDescription* d : descriptions)
  {
    if (d == nullptr)
      continue;
    const Path name(d->getTextProperty("name"));
    if (name.getSize() == 0)
      continue;
    // Every widget is checked against every description, and each widget bound to a name is
    // indexed and given a copy of the description.
    for (Widget* w : all)
    {
      if (!w->isBoundToParam(name))
        continue;
      widgetsByParam_[name].push_back(w);
      w->params.addParameter(*d, name);
    }
  }

  for (Widget* w : all)
  {
    if (!w->hasProperty("collection"))
      continue;
    const Path c(w->getTextProperty("collection"));
    if (c.getSize() > 0)
      widgetsByCollection_[c].push_back(w);
  }

  // Up to nine signal keys per widget; each non-empty name is indexed, and a subscription with the
  // name joined by '/' is sent to the controller.
  static const Symbol keys[9] = {"signal_name",   "signal_name_2", "signal_name_3",
                                 "signal_name_4", "signal_name_5", "signal_name_6",
                                 "signal_name_7", "signal_name_8", "signal_name_9"};
  for (Widget* w : all)
  {
    for (const Symbol& key : keys)
    {
      if (!w->hasProperty(Path(key)))
        continue;
      const Path sig(w->getTextProperty(Path(key)));
      if (sig.getSize() == 0)
        continue;
      widgetsBySignal_[sig].push_back(w);
      sendMessageToActor(controllerName_,
                         Message("do/subscribe_to_signal", Value(pathToText(sig, '/')), 0));
    }
  }

  // setupParams runs last, once every widget has received all its parameter descriptions.
  for (Widget* w : all)
    w->setupParams();
}

void AppView::clearWidgets()
{
  // The capture pointer is cleared first so it never points into the destroyed tree.
  rootView_->mouseCaptureWidget = nullptr;
  widgetsByParam_.clear();
  widgetsByCollection_.clear();
  widgetsBySignal_.clear();
  widgetsByPopupParam_.clear();
  widgetTree_.clear();
}

// ---- timers and frames ----

void AppView::startTimersAndActor()
{
  // The frame clock is set here so that the first animate measures from the start, not from 0.
  lastFrameTime_ = timers_->now();
  eventTimer_.start([this] { handleGUIEvents(); }, kEventIntervalMs);
  secondTimer_.start([this] { onSecondTimer(); }, 1000);
  start(kEventIntervalMs);
}

void AppView::stopTimersAndActor()
{
  // The actor is stopped before the timers, mirroring the order in which they were started.
  stop();
  eventTimer_.stop();
  secondTimer_.stop();
}

void AppView::animate(NVGcontext* vg)
{
  const DrawContext dc = _makeDrawContext(vg);
  const int64_t now = timers_->now();
  const int64_t elapsedMs = (now - lastFrameTime_) / 1000;
  lastFrameTime_ = now;
  // The interval is clamped to 0..INT_MAX, so a clock that goes backwards gives 0 and a very long
  // gap saturates.
  const int dt = static_cast<int>(std::clamp<int64_t>(elapsedMs, 0, INT_MAX));
  enqueueMessages(rootView_->animate(dt, dc));
  dispatchQueuedMessages();
}

bool AppView::needsRender()
{
  return _hasUsableGrid() && rootView_->needsDraw();
}

void AppView::viewShown(bool shown)
{
  if (shown)
    rootView_->setDirty(true);
}

void AppView::render(NVGcontext* vg)
{
  if (!_hasUsableGrid())
    return;
  const float g = coords_.gridSizeInPixels;
  const Vec2 o = coords_.originInPixels;
  const Rect b = rootView_->getRectPropertyWithDefault("bounds", Rect());
  // The root bounds go to pixels. The scissor and translation then put the root at the drawing
  // origin, and shifting originInPixels by -r keeps widget conversions consistent: origin x 10
  // with bounds x 0 gives r.x = 10 and a drawing origin of 0.
  const Rect r(b.x * g + o.x, b.y * g + o.y, b.width * g, b.height * g);
  nvgSave(vg);
  nvgIntersectScissor(vg, r.x, r.y, r.width, r.height);
  nvgTranslate(vg, r.x, r.y);
  DrawContext dc = _makeDrawContext(vg);
  dc.coords.originInPixels = Vec2(o.x - r.x, o.y - r.y);
  rootView_->draw(dc);
  // The view is marked clean only after a full draw, so needsRender stays false until something
  // changes.
  rootView_->setDirty(false);
  nvgRestore(vg);
}
}  // namespace ko
