/*
 * Converts pugl input events into the GUI's own events. puglEventToGUIEvent switches on the event
 * type, copies positions relative to the view, turns root-window positions into points through
 * screenPoint and maps pugl's modifier bits through guiModifiersOf. The caller keeps one
 * PuglInputState across calls; it records only whether the left button is down, and that decides
 * whether motion becomes a drag. For events the GUI does not take, the function returns false and
 * leaves out as a default GUIEvent.
 */
#include "gui/platform/PuglEvents.h"

#include <cmath>

namespace ko
{
namespace
{
// Only Shift, Control and Super are translated, and every other pugl modifier bit is dropped; for
// example, Shift with Super gives kShift | kCommand.
uint32_t guiModifiersOf(PuglMods mods)
{
  uint32_t m = 0;
  if (mods & PUGL_MOD_SHIFT)
    m |= guiModifiers::kShift;
  if (mods & PUGL_MOD_CTRL)
    m |= guiModifiers::kControl;
  if (mods & PUGL_MOD_SUPER)
    m |= guiModifiers::kCommand;
  return m;
}

Vec2 screenPoint(double xRoot, double yRoot, float displayScale)
{
  // A scale that is zero, negative, infinite or NaN falls back to 1, so a bad scale is never
  // divided by; for example, root (300, 150) at scale 2 gives (150, 75).
  const float scale = displayScale > 0.f && std::isfinite(displayScale) ? displayScale : 1.f;
  return Vec2(static_cast<float>(xRoot) / scale, static_cast<float>(yRoot) / scale);
}

// pugl numbers the buttons left 0, right 1, middle 2.
constexpr uint32_t kLeftButton = 0;
constexpr uint32_t kRightButton = 1;
}  // namespace

uint32_t guiKeyCode(const PuglKeyEvent& key)
{
  // Both erase keys share 127, so receivers cannot tell them apart; every other key passes through
  // unchanged.
  if (key.key == PUGL_KEY_BACKSPACE || key.key == PUGL_KEY_DELETE)
    return 127;
  return key.key;
}

bool puglEventToGUIEvent(const PuglEvent& event, float displayScale, PuglInputState& state,
                         GUIEvent& out)
{
  // Reset first so that fields an event type does not set (delta, keyCode, screenPosition for
  // keys) hold defaults, and so that a false result leaves out cleared.
  out = GUIEvent{};
  switch (event.type)
  {
    case PUGL_BUTTON_PRESS:
    case PUGL_BUTTON_RELEASE:
    {
      const PuglButtonEvent& b = event.button;
      // Middle and higher buttons are dropped before the state is touched.
      if (b.button != kLeftButton && b.button != kRightButton)
        return false;
      const bool press = event.type == PUGL_BUTTON_PRESS;
      // Only the left button's state is tracked, so a right-button press never starts a drag.
      if (b.button == kLeftButton)
        state.leftButtonDown = press;
      out.type = Symbol(press ? "down" : "up");
      out.position = Vec2(static_cast<float>(b.x), static_cast<float>(b.y));
      out.screenPosition = screenPoint(b.xRoot, b.yRoot, displayScale);
      out.modifiers = guiModifiersOf(b.state);
      // A right click is reported as a press with Control added, so receivers treat it as they
      // would treat Control with a click.
      if (b.button == kRightButton)
        out.modifiers |= guiModifiers::kControl;
      return true;
    }
    case PUGL_MOTION:
    {
      // Motion without the left button held, such as hovering or a right-button drag, is not
      // forwarded.
      if (!state.leftButtonDown)
        return false;
      const PuglMotionEvent& m = event.motion;
      out.type = Symbol("drag");
      out.position = Vec2(static_cast<float>(m.x), static_cast<float>(m.y));
      out.screenPosition = screenPoint(m.xRoot, m.yRoot, displayScale);
      out.modifiers = guiModifiersOf(m.state);
      return true;
    }
    case PUGL_SCROLL:
    {
      const PuglScrollEvent& s = event.scroll;
      // A scroll that is zero on both axes carries nothing and is dropped.
      if (s.dx == 0.0 && s.dy == 0.0)
        return false;
      out.type = Symbol("scroll");
      out.position = Vec2(static_cast<float>(s.x), static_cast<float>(s.y));
      out.screenPosition = screenPoint(s.xRoot, s.yRoot, displayScale);
      out.delta = Vec2(static_cast<float>(-s.dx), static_cast<float>(-s.dy));
      out.modifiers = guiModifiersOf(s.state);
      return true;
    }
    case PUGL_KEY_PRESS:
    {
      const PuglKeyEvent& k = event.key;
      // Key releases fall to the default case and are not forwarded, and a key event gets no
      // screen position.
      out.type = Symbol("keydown");
      out.position = Vec2(static_cast<float>(k.x), static_cast<float>(k.y));
      out.keyCode = guiKeyCode(k);
      out.modifiers = guiModifiersOf(k.state);
      return true;
    }
    default:
      return false;
  }
}
}  // namespace ko
