// The frame every popup menu of the editor is built on: a View that floats
// above the panel, grows out of the widget that asked for it, shows one page
// of items at a time, answers the mouse only while fully open, and shrinks
// away again, telling the editor once when it has closed.
//
// States (the "state" property): "closed" -> "pre_open" (the editor) ->
// "opening" (250 ms; by itself after "click_and_hold_time", or at once by the
// editor) -> "open" -> "closing" (125 ms; "do/close", a press beside the
// content, the end of a flash, or the editor) -> "closed". "cancel" (250 ms,
// the editor, from "pre_open") also ends in "closed". All timing comes from
// the frame's elapsed milliseconds handed to animate; there are no timers.
//
// Children, in the popup's own collection: "title" (a View) with the icon
// buttons "title/back" and "title/close"; "menu" (a View) whose children are
// the pages "menu/<page>", "menu/home" shown on opening; optionally
// "flash_panel" (a Panel) for flashing a chosen item. Geometry is in the grid
// units of the parent view; the children's bounds are relative to the
// content's top left corner.
//
// What a concrete popup does:
//   - builds its children in its constructor (addFrameTitleAndMenu, its own
//     pages, addFlashPanel) and sets "content_size" (setContentSize);
//   - implements layoutPopupMenu;
//   - handles its own commands in handlePopupMessage;
//   - chooses the behaviours that differ between popups in its Traits
//     (given to this constructor; documented field by field below), and may
//     override updatePulse for a dot that moves otherwise.
//
// Messages the frame handles: "set_prop/target_bounds", "set_prop/target",
// "set_prop/content_bounds", "set_prop/float_side", "set_prop/state",
// "do/back", "do/close" (and "ack"); any message whose first element is not
// "do", "set_prop" or "set_param" is passed on unchanged in the replies.
// Every message then reaches Widget::handleMessage, which stores "set_prop"
// values as properties. What it sends: "ack" for a mouse event it used, and
// "editor/do/popup_closed" from the animate after it reached "closed" (not
// after a "cancel": the editor has already forgotten a cancelled popup, and a
// late notice would make it forget a newer one).
//
// Main thread only; nothing here is locked or shared with other threads.
#pragma once

#include <vector>

#include "core/Geometry.h"
#include "core/Message.h"
#include "core/Path.h"
#include "gui/Animation.h"
#include "gui/View.h"

namespace ko
{
class PopupMenu : public View
{
 public:
  // The behaviours in which popups differ; the defaults are those of the
  // product popups' frame.
  struct Traits
  {
    // Side of the square around the target centre that is the popup's bounds
    // in "pre_open" (2; the message box uses 0.5).
    float preOpenSize{2.f};
    // The target dot's radius factor on entering "pre_open": 0 hides the dot
    // until the popup opens; 1 keeps it at full size (file menu, message box).
    float preOpenDotScale{0.f};
    // Whether the dot pulses (updatePulse) in "opening" and "open"; without a
    // pulse it keeps its full size and "open" has no frame step at all.
    bool pulse{true};
    // Where the pointer line from the target dot ends.
    enum class LineEnd
    {
      // The middle of the panel's edge that faces the target, chosen by
      // floatSide (the panel's centre for any other side).
      kFloatSideAnchor,
      // closestPointOnRectEdge of the target seen from the unscaled panel
      // (the inverse of the zoom), drawn under the zoom.
      kClosestEdge,
    };
    LineEnd lineEnd{LineEnd::kFloatSideAnchor};
    // Whether "*" in the addresses of the children's replies becomes target.
    bool replaceStarWithTarget{true};
    // Whether "do/close" replies "ack" besides starting "closing".
    bool ackOnClose{true};
    // Whether "set_prop/content_bounds" lays the popup out at once.
    bool layoutOnContentBounds{true};
    // Whether "opening" and "closing" lay out only on frames whose rectangle
    // differs from menuRect (otherwise on every frame).
    bool layoutOnlyWhenMoved{false};
    // Whether the popup's setDirty reaches only children whose "visible" is
    // true (otherwise every child, as View does).
    bool dirtyVisibleOnly{false};
    // A single page: opening shows "menu/home" without hiding other pages
    // or touching "title/back".
    bool singlePage{false};
  };

  PopupMenu(WidgetCollection children, std::initializer_list<NamedValue> properties,
            const Traits& traits);
  ~PopupMenu() override;

  // The frame's cases, after the popup's own (handlePopupMessage).
  void handleMessage(Message m, MessageList* replies) override;
  void setDirty(bool d) override;
  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;
  // The panel fill of draw takes the background's place.
  void drawBackground(DrawContext, Rect) override {}

  // Enters a state and runs its entry actions; the state already in force
  // changes nothing (its time runs on). Unknown words are stored and do
  // nothing else.
  void setPopupState(Symbol state);

  // "set_prop/opacity" (no reply list) to every widget below the node at
  // child (not the widget at the node); nothing when there is no such node.
  void setChildOpacity(float opacity, Path child);
  // "scale" and "position" of the widget at child, set directly.
  void setChildScale(float scale, Path child);
  void setChildPosition(Vec2 position, Path child);
  // Shows one page (a full path) and hides the others; "title/back" is
  // enabled on every page but "menu/home".
  void showMenuPage(Path page);
  // Goes forward to "menu/<page>", or back for "out", with the two-stage
  // zoom ("menu_page" 83 ms, "menu_page2" 250 ms).
  void changeMenuPage(Path page);
  // Flashes the item (a full path) for 250 ms on "flash_panel", then closes.
  void flashButtonAndClose(Path item);

  // A TextLabel at key centred on position (x, y), in the popups' label font.
  void addItemLabel(Path key, const TextFragment& text, Vec2 position);

  // Read-only views of the frame's fields (for the editor and tests).
  Symbol getState() const;
  int stateTime() const { return stateTime_; }
  float fade() const { return fade_; }
  float zoom() const { return zoom_; }
  float dotScale() const { return dotScale_; }
  float indicatorPhase() const { return indicatorPhase_; }
  Rect menuRect() const { return menuRect_; }
  Rect preOpenRect() const { return preOpenRect_; }
  Rect contentBounds() const { return contentBounds_; }
  Rect targetBounds() const { return targetBounds_; }
  Vec2 targetCenter() const { return targetCenter_; }
  Vec2 closingDrift() const { return closingDrift_; }
  Vec2 pageOrigin() const { return pageOrigin_; }
  Path target() const { return target_; }
  Path currentPage() const { return currentPage_; }
  Path previousPage() const { return previousPage_; }
  bool pageChangeForward() const { return pageChangeForward_; }
  Rect flashStartRect() const { return flashStartRect_; }
  Rect flashEndRect() const { return flashEndRect_; }
  const std::vector<Path>& pageStack() const { return pageStack_; }
  bool showTargetCircle() const { return showTargetCircle_; }
  bool showLines() const { return showLines_; }
  bool showBody() const { return showBody_; }
  const Traits& traits() const { return traits_; }
  AnimationTree& animations() { return animations_; }

  // The widget at a path of the popup's collection; null when none.
  Widget* findChild(Path p) const;

  static constexpr int kOpeningMs = 250;
  static constexpr int kClosingMs = 125;
  static constexpr int kCancelMs = 250;
  static constexpr int kPulseWrapMs = 4000;
  static constexpr int kPageOutMs = 83;
  static constexpr int kPageInMs = 250;
  static constexpr int kFlashMs = 250;

 protected:
  // Sets the children's bounds for a content rect; only its width and height
  // count (children are placed relative to the content's top left corner).
  // A popup whose children must recompute pixel geometry sets layoutChanged_.
  virtual void layoutPopupMenu(const Rect& content) = 0;
  // The popup's own cases, before the frame's. True claims the message: the
  // frame's case is skipped (Widget::handleMessage still runs).
  virtual bool handlePopupMessage(const Message& m, MessageList* replies) { return false; }
  // The dot's pulse for a phase in cycles of 4 s (t x 0.00025): between
  // 0.875 and 1 of its size, largest mid-cycle.
  virtual void updatePulse(float phase);

  // Builds "title", "title/back" (unless the popup has no back button),
  // "title/close", "menu" and "menu/home".
  void addFrameTitleAndMenu(bool withBackButton);
  // "flash_panel", added after the popup's own pages.
  void addFlashPanel();
  // Sets "state" "closed" and "content_size" (0, 0, width, height).
  void setContentSize(float width, float height);
  // A drawing factor NanoVG can take: NaN and values below 0 give 0, values
  // above 1 give 1.
  static float drawableFactor(float f);
  // c with its alpha multiplied by drawableFactor(factor).
  static NVGcolor faded(NVGcolor c, float factor);
  // What every frame draws with, in pixels from the popup's bounds: the
  // grid (g, and G truncated as a whole and as a float), the menu rect M and
  // its centre C, the target point T, the fade (0..1) and the zoom (0 when it
  // is not finite).
  struct FrameGeometry
  {
    float g{0.f};
    int G{0};
    float floatG{0.f};
    Rect M;
    Vec2 C;
    Vec2 T;
    float fade{0.f};
    float zoom{0.f};
  };
  FrameGeometry frameGeometry(const DrawContext& dc) const;
  // The last layers of a popup's frame, under the transform t (the zoom, or
  // the parameter popup's body transform): the paper of the menu rect M
  // (pixels) with the children clipped to it when the body shows, then its
  // outline when the lines show.
  void drawPaperAndOutline(const DrawContext& dc, const Rect& M, const float t[6], float fade,
                           float strokeWidth);

  const Traits traits_;

  // Navigation (pages and flash).
  std::vector<Path> pageStack_;
  Path currentPage_;
  Path previousPage_;
  bool pageChangeForward_{false};
  Vec2 pageOrigin_;
  Rect flashStartRect_;
  Rect flashEndRect_;
  AnimationTree animations_;

  // Placement, set by the editor.
  Path target_;
  Rect targetBounds_;
  Vec2 targetCenter_;
  Rect contentBounds_;
  Symbol floatSide_;

  // States and drawing.
  int stateTime_{0};
  float fade_{0.f};
  float zoom_{1.f};
  Rect menuRect_;
  Rect preOpenRect_;
  Vec2 closingDrift_;
  float dotScale_{0.f};
  float indicatorPhase_{0.f};
  bool showTargetCircle_{false};
  bool showLines_{false};
  bool showBody_{false};
  bool showHoldIndicator_{false};
  Message pendingMessage_;
  bool layoutChanged_{false};
  Vec2 lastViewSize_;
  // "menu_page" has ended: "menu_page2" runs from the next frame on.
  bool pageInPending_{false};

 private:
  void _enterState(Symbol state, Symbol previous);
  void _stepState(int t, float hold);
  void _layoutFrame(const Rect& r);
  void _animateVisible(WidgetTree& node, int elapsedMs, const DrawContext& dc, MessageList& out);
  void _replaceStar(MessageList& list) const;
};
}  // namespace ko
