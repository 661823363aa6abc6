#pragma once
// Plain UTF-8 text on the system clipboard. Each platform's back end
// (core/platform/, library ziru_core_platform) implements these two
// functions; the X11 one serves our copies from a thread of its own, so the
// text stays pastable while the host's main loop is busy. Without a display
// both functions return false.

#include <string>

// Puts the text on the clipboard; true once we own the selection.
bool setClipboardText(const std::string& text);
// The clipboard's text as UTF-8; false (text untouched) when there is none,
// when the owner does not answer within a second, or without a display.
bool getClipboardText(std::string& text);
