// The four buttons of the panel and the popups. They share one press model
// (ButtonBase): a "down" presses the button, an "up" releases it and acts only
// when it lands inside the bounds, and while the pointer is dragged the button
// looks pressed only over itself. A disabled button ("enabled" false) answers
// "ack" to every event and changes nothing. Every reply of a "down" inside is
// non-empty, so the container gives the rest of the gesture to the button.
// Main thread only.
#pragma once

#include <cstdint>

#include "gui/Widget.h"

namespace ko
{
class ButtonBase : public Widget
{
 public:
  using Widget::Widget;
  ~ButtonBase() override = default;

  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;

  // The pointer went down on the button and has not come up (and, for the
  // buttons that follow drags, is over it).
  bool pressed{false};

 protected:
  // The replies of a "down" and of an "up" inside the bounds.
  virtual MessageList pressReply(GUIEvent e) = 0;
  virtual MessageList releaseReply(GUIEvent e) = 0;
  // Whether a "drag" sets pressed to "the pointer is inside".
  virtual bool followsDrag() const { return true; }
  // After pressed changed (the widget is already marked dirty).
  virtual void pressChanged() {}

  bool isInside(Vec2 p) const;
  // "opacity" (1 when absent) times 0.25 while disabled.
  float drawingOpacity() const;
};

// A circle that sends "controller/do/<action>" at the press and shows its
// "color" for 250 ms (then "track", default the style's "track"). "size" is
// the diameter in grid units (0.1).
class PushButton : public ButtonBase
{
 public:
  using ButtonBase::ButtonBase;
  ~PushButton() override = default;

  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;

  static constexpr int kPressColorMs = 250;
  // Milliseconds since the press; -1 while released.
  int32_t pressTime{-1};

 protected:
  MessageList pressReply(GUIEvent e) override;
  MessageList releaseReply(GUIEvent) override { return {}; }
  bool followsDrag() const override { return false; }
  void pressChanged() override { pressTime = pressed ? 0 : -1; }
};

// A line of "text" ("text_size" grid units, 0.5) that sends "do/<action>"
// when released over it.
class TextButton : public ButtonBase
{
 public:
  using ButtonBase::ButtonBase;
  ~TextButton() override = default;
  void draw(DrawContext dc) override;

 protected:
  MessageList pressReply(GUIEvent e) override;
  MessageList releaseReply(GUIEvent e) override;
};

// A small square bound to the on/off parameter named by "param": a click
// flips it (at most 0.5, or not a number, goes to 1, above 0.5 to 0) as one
// complete edit, "editor/set_param/<param>" with flags 3 (begin and end), so
// the host records it as a gesture for automation.
class ToggleButton : public ButtonBase
{
 public:
  using ButtonBase::ButtonBase;
  ~ToggleButton() override = default;
  void draw(DrawContext dc) override;

  static constexpr uint32_t kCompleteEditFlags = 3;

 protected:
  MessageList pressReply(GUIEvent e) override;
  MessageList releaseReply(GUIEvent e) override;
};

// An icon: the SVG image named by "image", fitted to the bounds (a "?" when
// the image is missing). Released over it, it sends "do/<action>" or, with a
// "popup" property, the editor's popup request: the popup's name, its
// placement ("target_bounds" from "bounds" moved by "target_offset",
// "float_side", default "bottom"), "text_color" "mark", the "editor_message"
// and "editor/do/request_popup" with 1 (open at once).
class SVGButton : public ButtonBase
{
 public:
  using ButtonBase::ButtonBase;
  ~SVGButton() override = default;
  void draw(DrawContext dc) override;

 protected:
  MessageList pressReply(GUIEvent e) override;
  MessageList releaseReply(GUIEvent e) override;
};
}  // namespace ko
