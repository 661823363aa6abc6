// The base of a GUI application (the instrument's editor derives from it).
//
// An application view is an actor registered under appName + "view" + the
// instance number, and owns everything the GUI shows: the widget tree with its
// root view, the drawing resources and style, its own copy of the parameter
// values, the view geometry, the indexes from parameter, collection and signal
// names to widgets, the ring of input events and its timers. Every 16 ms it
// handles the queued input events (double clicks, grid units, routing to the
// root view) and drains its message queue; once per frame the platform view
// calls animate and render. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Actor.h"
#include "core/ActorRegistry.h"
#include "core/SharedInstance.h"
#include "core/TextFragment.h"
#include "core/Timers.h"
#include "gui/DrawContext.h"
#include "gui/DrawingResources.h"
#include "gui/GUIEvent.h"
#include "gui/View.h"
#include "gui/Widget.h"
#include "gui/WidgetCollection.h"
#include "gui/platform/PlatformViewClient.h"
#include "params/ParameterDescription.h"
#include "params/ParameterTree.h"

namespace ko
{
class AppView : public Actor, public PlatformViewClient
{
 public:
  static constexpr size_t kEventRingSize = 2048;
  static constexpr int kEventIntervalMs = 16;
  static constexpr int kDoubleClickMs = 500;
  static constexpr float kDoubleClickDistance = 8.f;  // points

  AppView(const TextFragment& appName, int instanceNumber);
  ~AppView() override;

  // Actor: "set_param", "do" and "controller" messages (a leading "editor" is
  // dropped). Flag value 4 marks what came from the controller and is not
  // sent back.
  void handleMessage(Message m) override;

  // What the application fills in.
  virtual void initializeResources(NVGcontext* vg) = 0;
  virtual void clearResources() = 0;
  // After every resize, with the new coordinates.
  virtual void layoutView(DrawContext dc) = 0;
  // Every delivered event (grid units), before the root view sees it.
  virtual void onGUIEvent(GUIEvent e) = 0;
  // A window size already passed through constrainSize, in "view_size" units.
  virtual void resizeWindow(Vec2 size) = 0;
  // Once per frame before render: animates the widget tree.
  void animate(NVGcontext* vg) override;
  // Once per frame: draws the root view (only what changed when it is clean).
  void render(NVGcontext* vg) override;
  // False when a render would draw nothing: no grid, or nothing changed.
  bool needsRender() override;
  // Shown again: the whole view is drawn once.
  void viewShown(bool shown) override;
  virtual void onSecondTimer() {}

  // Queues an input event (pixels). Keys other than Delete (127) are refused
  // and left to the host. False also when the ring is full and the event
  // was dropped.
  bool pushEvent(GUIEvent e) override;
  bool willHandleEvent(GUIEvent e) override;
  void viewResized(NVGcontext* vg, Vec2 sizeInPixels, float displayScale) override;

  // Each component clamped to [gridUnits * minGridSize, gridUnits * maxGridSize].
  Vec2 constrainSize(Vec2 size) const;
  // Places widgets with a "fixed_size" by their "anchor" and "fixed_bounds".
  void layoutFixedSizeWidgets();
  // Indexes the widgets by parameter, collection and signal, copies parameter
  // descriptions into bound widgets, subscribes to signals and sets up params.
  void setupWidgetBindings(const std::vector<const ParameterDescription*>& descriptions);
  void setupWidgetBindings(const ParameterDescriptionList& descriptions);
  // Destroys every widget; the root view stays, empty, and no pointer to a
  // destroyed widget is kept.
  void clearWidgets();
  void sendParamToWidgets(const Message& m);
  void enqueueMessages(const MessageList& messages);
  // Delivers every queued input event.
  void handleGUIEvents();
  void startTimersAndActor();
  void stopTimersAndActor();

  // Number of events waiting in the ring.
  size_t queuedEventCount() const { return (eventWrite_ - eventRead_) & (kEventRingSize - 1); }
  // Number of events dropped because the ring was full.
  uint64_t droppedEventCount() const { return droppedEvents_; }

 private:
  SharedInstanceRef<ActorRegistry> registry_;
  SharedInstanceRef<Timers> timers_;
  WidgetTree widgetTree_;

 public:
  // ---- what the application and its tests reach ----
  // The widget tree's root: the widgets and the background decorations.
  View& rootView() { return *rootView_; }
  const View& rootView() const { return *rootView_; }
  DrawingResources& resources() { return resources_; }
  const DrawingResources& resources() const { return resources_; }
  // Named colours, sizes and flags every widget draws with.
  PropertyTree& style() { return style_; }
  const PropertyTree& style() const { return style_; }
  // The application's own copy of the parameter values.
  ParameterTree& params() { return params_; }
  const ParameterTree& params() const { return params_; }
  // The actor that parameter changes and commands are sent to.
  const Path& controllerName() const { return controllerName_; }
  // The view geometry of the last resize.
  const GUICoordinates& coords() const { return coords_; }
  // The view's size in grid units; with a fixed ratio it sets the grid size,
  // without one a resize works it out from the default grid size.
  Vec2 gridUnits() const { return gridUnits_; }
  void setGridUnits(Vec2 units) { gridUnits_ = units; }
  bool fixedRatio() const { return fixedRatio_; }
  void setFixedRatio(bool fixed) { fixedRatio_ = fixed; }
  // The grid size's bounds in pixels, for constrainSize.
  size_t minGridSize() const { return minGridSize_; }
  size_t maxGridSize() const { return maxGridSize_; }
  void setGridSizeLimits(size_t minSize, size_t maxSize)
  {
    minGridSize_ = minSize;
    maxGridSize_ = maxSize;
  }
  // The widgets bound to each parameter, collection and signal (setupWidgetBindings).
  WidgetListTree& widgetsByParam() { return widgetsByParam_; }
  const WidgetListTree& widgetsByParam() const { return widgetsByParam_; }
  WidgetListTree& widgetsByCollection() { return widgetsByCollection_; }
  const WidgetListTree& widgetsByCollection() const { return widgetsByCollection_; }
  WidgetListTree& widgetsBySignal() { return widgetsBySignal_; }
  const WidgetListTree& widgetsBySignal() const { return widgetsBySignal_; }
  // The open popup's "*" widgets by the full names of the popup target's
  // sub-parameters, which sendParamToWidgets also delivers to them.
  WidgetListTree& widgetsByPopupParam() { return widgetsByPopupParam_; }
  const WidgetListTree& widgetsByPopupParam() const { return widgetsByPopupParam_; }
  const Path& popupTarget() const { return popupTarget_; }
  void setPopupTarget(Path target) { popupTarget_ = target; }
  // Every widget of the tree, by key.
  WidgetCollection& widgets() { return widgets_; }
  const WidgetCollection& widgets() const { return widgets_; }

 protected:
  GUIEvent _detectDoubleClicks(GUIEvent e);
  DrawContext _makeDrawContext(NVGcontext* vg);
  // A grid that positions can be divided by.
  bool _hasUsableGrid() const;

 protected:
  size_t defaultGridSize_{60};

 private:
  std::unique_ptr<View> rootView_;
  DrawingResources resources_;
  PropertyTree style_;
  ParameterTree params_;
  Path controllerName_;
  GUICoordinates coords_;
  Vec2 gridUnits_;
  bool fixedRatio_{false};
  size_t minGridSize_{30};
  size_t maxGridSize_{120};
  WidgetListTree widgetsByParam_;
  WidgetListTree widgetsByCollection_;
  WidgetListTree widgetsBySignal_;
  WidgetListTree widgetsByPopupParam_;
  Path popupTarget_;
  WidgetCollection widgets_;
  TextFragment appName_;
  int64_t lastFrameTime_{0};  // microseconds of the steady clock
  Timer eventTimer_;
  Timer doubleClickTimer_;
  Timer secondTimer_;
  Vec2 lastClickPosition_;
  std::vector<GUIEvent> events_;
  size_t eventWrite_{0};
  size_t eventRead_{0};
  uint64_t droppedEvents_{0};
  bool reportedFullRing_{false};
  int64_t doubleClickStart_{0};
};
}  // namespace ko
