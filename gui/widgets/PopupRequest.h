// The run of messages with which a widget bound to a parameter asks the
// editor for a popup beside itself. A widget never opens a popup: it returns
// this run from processGUIEvent, and the application view routes
// "controller/..." to the controller and "editor/..." to the editor.
// Main thread (the widgets'); the run allocates its messages.
#pragma once

#include <utility>
#include <vector>

#include "core/Message.h"
#include "core/Path.h"
#include "core/Value.h"
#include "gui/Widget.h"

namespace ko
{
// One request: the parameter the popup is about, the popup widget's path
// and the pending popup properties, in the order they are sent.
struct PopupRequest
{
  Path param;
  Path popupWidget;
  std::vector<std::pair<Symbol, Value>> properties;
};

// "controller/set_prop/learn_param", "editor/do/set_popup_widget", then one
// "editor/set_popup_prop/<name>" per property; all with flags 0.
void appendPopupRequest(MessageList& replies, const PopupRequest& request);
// The same, then "editor/do/request_popup" with 1 (open now) or 0 (open
// after click-and-hold).
void requestPopup(MessageList& replies, const PopupRequest& request, bool openNow);
// "editor/do/cancel_popup": a popup still waiting for its click-and-hold
// time is not opened.
void cancelPopup(MessageList& replies);

// A colour property as a 4-float matrix for a popup: the default when the
// property is absent, transparent black when it holds fewer than four floats.
Value popupColorValue(const Widget& w, Path property, const Matrix& defaultColor);
}  // namespace ko
