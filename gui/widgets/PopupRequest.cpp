/*
 * Builds the message runs with which a widget asks the editor for a popup. The learn parameter and
 * popup widget come first, then each pending property in order, then the open request or a
 * cancellation, all appended to the caller's reply list.
 */
#include "gui/widgets/PopupRequest.h"

namespace ko
{
void appendPopupRequest(MessageList& replies, const PopupRequest& request)
{
  replies.push_back(
      Message("controller/set_prop/learn_param", Value(pathToText(request.param, '/')), 0));
  replies.push_back(
      Message("editor/do/set_popup_widget", Value(pathToText(request.popupWidget, '/')), 0));
  // Each property name becomes the last symbol of its address, e.g.
  // "editor/set_popup_prop/float_side".
  static const Path prefix("editor/set_popup_prop");
  for (const auto& [name, value] : request.properties)
    replies.push_back(Message(Path(prefix, Path(name)), value, 0));
}

void requestPopup(MessageList& replies, const PopupRequest& request, bool openNow)
{
  appendPopupRequest(replies, request);
  // The open-now choice is sent as a float, 1 or 0.
  replies.push_back(Message("editor/do/request_popup", Value(openNow ? 1.f : 0.f), 0));
}

void cancelPopup(MessageList& replies)
{
  replies.push_back(Message("editor/do/cancel_popup", Value(), 0));
}

Value popupColorValue(const Widget& w, Path property, const Matrix& defaultColor)
{
  if (!w.hasProperty(property))
    return Value(Matrix(defaultColor));
  float c[4];
  if (!readMatrixFloats(w.getPropertyRef(property), c, 4))
    return Value(Matrix{0.f, 0.f, 0.f, 0.f});
  return Value(Matrix{c[0], c[1], c[2], c[3]});
}
}  // namespace ko
