#pragma once
// Plain UTF-8 text on the clipboard (the X11 CLIPBOARD selection).
//
// X11 has no clipboard storage: the program that copied must answer every
// paste itself for as long as it owns the selection. Text we copy is served
// by a small owner thread with its own X connection, which holds nothing but
// a copy of the text: it answers paste requests of other programs whatever
// the host's main loop is doing (editor open or closed), runs none of our
// callbacks, and ends when another program takes the clipboard or when the
// plug-in library is unloaded. X protocol errors (a requestor window that
// went away, say) arrive on that connection as events and never reach the
// host's process-wide X error handler.
//
// Reading while we own the selection returns our own copy, so it cannot wait
// for ourselves. Without a display both functions return false.

#include <string>

// Puts the text on the clipboard; true once we own the selection.
bool setClipboardText(const std::string& text);
// The clipboard's text as UTF-8; false (text untouched) when there is none,
// when the owner does not answer within a second, or without a display.
bool getClipboardText(std::string& text);
