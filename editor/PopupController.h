// The popups over the panel, from the editor's side: which one is shown,
// which one waits for it to close, which one a control last asked for and
// the properties the control sent with it; where the popup floats beside its
// opener; and the target parameter whose sub-parameters its "*" widgets show.
// The popups animate and report their own closing; this only decides what
// opens when, so a late notice or a second request cannot leave two popups
// open or a popup bound to a target it no longer shows.
//
// Main thread only (the editor's message handling and input events), like the
// widgets it drives; opening and binding send the popup's widgets messages
// and may allocate; nothing locks.
#pragma once

#include "core/Geometry.h"
#include "core/Path.h"
#include "core/PropertyTree.h"
#include "gui/AppView.h"
#include "gui/GUIEvent.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
class PopupController
{
 public:
  // Works on the application view's widgets, parameter values and popup
  // bindings; panelSize is the panel's size in grid units, which bounds
  // where a popup floats.
  PopupController(ko::AppView& app, ko::Vec2 panelSize);

  // One of the keys of the popup table (editor/PopupTable.h).
  static bool isPopupKey(ko::Path key);

  // What the next popup is told ("set_popup_prop"), used up when it opens.
  ko::PropertyTree& properties() { return properties_; }
  const ko::PropertyTree& properties() const { return properties_; }
  // The popup a control asks for ("do/set_popup_widget").
  void setRequested(ko::Path key) { requested_ = key; }
  const ko::Path& requested() const { return requested_; }
  // The popup on screen, and the one that opens once it has closed.
  const ko::Path& current() const { return current_; }
  const ko::Path& pending() const { return pending_; }

  // Opens the requested popup, or asks the current one to close and keeps
  // the request until it has.
  void request(bool opening);
  // Places the popup beside its target, hands it the properties and binds its
  // "*" widgets; then "opening", or without opening it waits in "pre_open".
  void open(bool opening, ko::Path key);
  // Gives the current popup's "*" widgets the target's descriptions and
  // values and lists them in the view's popup bindings.
  void bindWidgets();
  // The current popup reports "closed": the next one opens, if any.
  void onClosed();
  // A popup still in "pre_open" goes without opening; no request waits but
  // the message box's (showMessage).
  void cancel();
  // A text for the message box ("message_popup") and nothing else, whatever
  // is on screen: the box on screen or about to open shows it (the text it
  // was asked to open with gives way); a box that is closed or closing takes
  // it as its label and, when `open`, opens again with it, after the popup
  // on screen has closed. No other popup is told the text.
  void showMessage(const Value& text, bool open);
  // True when it asked the current popup to close.
  bool closeOnOutsideClick(const GUIEvent& e);
  // Forgets every popup, request and binding (the widgets are gone).
  void clear();

 private:
  ko::Widget* _find(ko::Path key) const;

  ko::AppView& app_;
  ko::Vec2 panelSize_;
  ko::PropertyTree properties_;
  ko::Path requested_;
  ko::Path current_;
  ko::Path pending_;
  bool pendingOpens_{false};
  // The message box's key, from the popup table.
  const ko::Path messageBox_;
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
