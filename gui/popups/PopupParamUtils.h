// The menu that opens over a dial for that dial's parameter (the target):
// the target's LFO (shape, sync, rate or ratio, amount) on the page "lfo",
// its MIDI learn (source list, amount) on the page "learn". Every control is
// bound to a "*/..." name; "*" becomes the target's path in every reply.
//
// Pages: "menu/home" (the "LFO" and "learn" buttons), "menu/lfo",
// "menu/learn". Content 2.25 x 2.25 grid units.
//
// Commands: "do/lfo", "do/learn" (replies "controller/do/start_learn"),
// "do/back" (replies "controller/do/stop_learn" when the learn page is shown
// or being entered), "do/close" (no "ack"), "do/update_paths" (enables each
// home button when its page has an enabled control), "do/cancel" (from
// "pre_open" only; replies "ack"), and "learn_source_menu/<rest>", which goes
// on as <rest> to the learn-source list.
//
// Main thread only.
#pragma once

#include "gui/popups/PopupMenu.h"

namespace ko
{
class PopupParamUtils : public PopupMenu
{
 public:
  PopupParamUtils(WidgetCollection children, std::initializer_list<NamedValue> properties);
  ~PopupParamUtils() override;

  static PopupMenu::Traits paramPopupTraits();

  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;

  bool colorsPending() const { return colorsPending_; }
  Vec2 bodyOffset() const { return bodyOffset_; }
  float bodyAngle() const { return bodyAngle_; }

 protected:
  void layoutPopupMenu(const Rect& content) override;
  bool handlePopupMessage(const Message& m, MessageList* replies) override;
  void updatePulse(float phase) override;

 private:
  // One of the menu's four dials: they look alike and differ in their
  // parameter, whether they are bipolar and whether they show three digits.
  Widget* _addMenuDial(Path key, const char* param, bool bipolar, bool precision);
  void _showRateOrRatio();
  void _updatePaths();

  bool colorsPending_{true};
  Vec2 bodyOffset_;
  float bodyAngle_{0.f};
};
}  // namespace ko
