// Turns pugl's input events into GUIEvents.
// Main thread (the view's event handling); nothing allocates.
#pragma once

#include <pugl/pugl.h>

#include "gui/GUIEvent.h"

namespace ko
{
// What the conversion remembers between events.
struct PuglInputState
{
  bool leftButtonDown{false};
};

// Fills `out` and returns true for the events the GUI takes: left and right
// button presses and releases ("down"/"up", right adds modifier 2), motion
// with the left button held ("drag"), wheel scrolls ("scroll", deltas negated
// so that rolling the wheel up gives a negative y) and key presses
// ("keydown"; BackSpace and Delete give key 127). Positions are pixels from
// the view's top-left corner; screen positions are root-window pixels divided
// by the display scale, so points. Modifiers: Shift 1, Control 2, Super 8.
bool puglEventToGUIEvent(const PuglEvent& event, float displayScale, PuglInputState& state,
                         GUIEvent& out);

// The key code a key event carries: 127 for BackSpace and Delete, else pugl's key.
uint32_t guiKeyCode(const PuglKeyEvent& key);
}  // namespace ko
