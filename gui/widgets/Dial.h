// The rotary control: a widget bound to one parameter ("param") that shows
// the normalized value as a filled sector between the angles "a0" and "a1",
// an indicator bar (the value, or the published signal named by
// "signal_name"), tick and detent marks and the value as text. A press on
// the ring jumps to that angle, vertical drags and the wheel move the value,
// a double click or a command click resets it to the default; every change
// leaves as "editor/set_param/<param>" gestures (flags 1 begin, 0 move, 2
// end). With "trigger_popup" the dial also asks for the parameter popup: a
// held left press opens it after the click-and-hold time unless the pointer
// moves more than 5 pixels, a right (or control) click opens it at once.
// Main thread only.
#pragma once

#include <vector>

#include "core/TextFragment.h"
#include "core/Timers.h"
#include "gui/Widget.h"
#include "gui/widgets/PopupRequest.h"

namespace ko
{
class Dial : public Widget
{
 public:
  static constexpr int kScrollEndMs = 250;
  static constexpr float kPopupCancelDistance = 5.f;  // pixels

  using Widget::Widget;
  ~Dial() override;

  // "set_prop/<name>" stores the property; "set_param/<path>" stores the
  // normalized value and moves dragValue there. Both mark the dial dirty.
  void handleMessage(Message m, MessageList* replies) override;
  // List items from "listitems" of a "list" parameter, detents converted to
  // normalized values; nothing without a description of "param".
  void setupParams() override;
  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  // A blob whose first float is the signal in the parameter's real units;
  // anything shorter than one float is ignored.
  void receiveSignal(const Value& v, Symbol name) override;
  // Ends a scroll gesture once its timer has fired.
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;

  // The fraction of the arc at p (grid units from the centre), or -1 off the
  // dial (nearer than 0.05 to the centre, at "size" or beyond, or past a1).
  float pointToArcFraction(Vec2 p) const;
  // The nearest detent (the first of equal distances); v itself without detents.
  float snapToDetents(float v) const;

  float dragReference{0.f};  // pixels from the centre, y of the last press or drag
  float signalValue{0.f};
  float dragValue{0.f};
  Timer scrollTimer;
  bool scrollTimedOut{false};
  bool reverseScroll{false};
  std::vector<float> detents;
  std::vector<TextFragment> listItems;
  Vec2 downPosition;  // pixels from the centre

 private:
  struct Look;

  Path _editAddress() const;
  PopupRequest _popupRequest(const GUIEvent& e) const;
  void _store(float v);

  // The drawing, in the order of its steps (each says what it draws).
  Look _look(const DrawContext& dc, float v) const;
  void _drawBackground(NVGcontext* vg, const Look& k) const;
  void _drawValueSector(NVGcontext* vg, const Look& k) const;
  void _drawIndicator(NVGcontext* vg, const Look& k) const;
  void _drawShadowsAndOutline(NVGcontext* vg, const Look& k) const;
  void _drawTicks(NVGcontext* vg, const Look& k) const;
  void _drawDetents(NVGcontext* vg, const Look& k, const ParameterProjection& proj) const;
  void _drawValueText(const DrawContext& dc, const Look& k, const ParameterDescription& desc,
                      float x) const;

  // A dial drawn without a description of its parameter says so once.
  bool reportedMissingParam_{false};
};

// Rings of one pixel from radius r0 toward r1 between the angles a0 and a1,
// fading from startAlpha with an ease-out cubic; stops below alpha 0.01.
void drawArcShadow(NVGcontext* vg, float a0, float a1, float r0, float r1, NVGcolor color,
                   float startAlpha);
}  // namespace ko
