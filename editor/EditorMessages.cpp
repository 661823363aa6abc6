// Everything that reaches the editor as a message: parameter changes,
// published signals, popup requests and what the controller sends, each
// routed by its address through one table.
#include <iterator>
#include <vector>

#include "core/ActorRegistry.h"
#include "core/Log.h"
#include "editor/PluginEditorView.h"

#ifndef ZIRU_VERSION
#error "ZIRU_VERSION must be defined by the build"
#endif

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace
{
constexpr uint32_t kFromController = 4;

bool isSignal(const Message& m)
{
  static const Symbol editor("editor");
  static const Symbol setSignal("set_signal");
  const Symbol first = ko::firstSymbol(m.address);
  return first == setSignal || (first == editor && ko::secondSymbol(m.address) == setSignal);
}

}  // namespace

// Published signals arrive about 70 at a time, 30 times a second: a stalled
// main thread fills the queue with them first. Making room by dropping only
// the queued signals keeps parameter changes and collection updates, which
// are not sent again, in their order; a queue that holds no signal (a host
// automating many parameters while its loop stalls) grows instead, as none
// of its messages may be lost. Every sender runs on the main thread, the
// queue's only reader, so the queue can be rewritten here.
void PluginEditorView::onFullQueue()
{
  ++fullQueueCount_;
  const std::size_t queued = messageQueue_.size();
  const std::size_t slots = messageQueue_.slotCount();
  _rewriteQueue(slots, [](const Message& m) { return !isSignal(m); });
  if (messageQueue_.size() < queued)
    return;
  if (slots >= kMaxQueueSize)
  {
    ko::logLine("PluginEditorView: full queue! ");
    return;
  }
  _rewriteQueue(slots * 2, [](const Message&) { return true; });
}

void PluginEditorView::_setParam(const Message& m, const ko::Path&)
{
  const ko::Path name = ko::withoutFirst(m.address);
  if (name.getSize() == 0 && !reportedNullParam_)
  {
    ko::logLine("setting null param! ");
    reportedNullParam_ = true;
  }
  params().setNormalizedValue(name, m.value);
  if (!(m.flags & kFromController))
    sendMessageToActor(controllerName(), m);
  sendParamToWidgets(m);
}

// Each message goes to the first route whose address begins it, so a longer
// address stands before the shorter one it extends.
const PluginEditorView::MessageRoute PluginEditorView::kMessageRoutes[] = {
    {"set_signal", &PluginEditorView::_deliverSignal},
    {"patcher", &PluginEditorView::_forwardToPatcher},
    {"partials", &PluginEditorView::_forwardToPartials},
    {"popup", &PluginEditorView::_forwardToPopup},
    {"controller", &PluginEditorView::_forwardToController},
    {"set_popup_prop", &PluginEditorView::_setPopupProperty},
    {"set_param/view_size", &PluginEditorView::_changeViewSize},
    {"set_param/gui", &PluginEditorView::_setGuiParam},
    {"set_param/pulses/sync", &PluginEditorView::_setPulseSync},
    {"set_param", &PluginEditorView::_setParam},
    {"do/display_version", &PluginEditorView::_displayVersion},
    {"do/update_collection", &PluginEditorView::_updateCollection},
    {"do/update_partials", &PluginEditorView::_updatePartials},
    {"do/set_popup_widget", &PluginEditorView::_setPopupWidget},
    {"do/request_popup", &PluginEditorView::_requestPopup},
    {"do/popup_closed", &PluginEditorView::_popupClosed},
    {"do/cancel_popup", &PluginEditorView::_cancelPopup},
    {"do/show_message", &PluginEditorView::_showMessage},
    {"do/update_message", &PluginEditorView::_updateMessage},
};

void PluginEditorView::handleMessage(Message m)
{
  // The routes with their addresses as paths, made once (their symbols are our own).
  struct Route
  {
    ko::Path address;
    MessageHandler handle;
  };
  static const std::vector<Route> routes = []
  {
    std::vector<Route> made;
    for (const MessageRoute& r : kMessageRoutes)
      made.push_back({ko::Path(r.address), r.handle});
    return made;
  }();
  static const Symbol editor("editor");
  if (ko::firstSymbol(m.address) == editor)
    m.address = ko::withoutFirst(m.address);
  const ko::Path rest = ko::withoutFirst(m.address);
  for (const Route& route : routes)
  {
    if (ko::startsWith(m.address, route.address))
    {
      (this->*route.handle)(m, rest);
      return;
    }
  }
}

void PluginEditorView::_deliverSignal(const Message& m, const ko::Path& rest)
{
  if (std::vector<ko::Widget*>* list = widgetsBySignal().getValuePtr(rest))
  {
    const std::vector<ko::Widget*> targets = *list;
    const Symbol name = ko::lastSymbol(rest);
    for (ko::Widget* w : targets)
      w->receiveSignal(m.value, name);
  }
}

void PluginEditorView::_forwardToPatcher(const Message& m, const ko::Path& rest)
{
  if (ko::Widget* w = findWidget("patcher"))
    w->handleMessage(Message(rest, m.value, m.flags), nullptr);
}

void PluginEditorView::_forwardToPartials(const Message& m, const ko::Path& rest)
{
  if (ko::Widget* w = findWidget("par-partials"))
    w->handleMessage(Message(rest, m.value, m.flags), nullptr);
}

void PluginEditorView::_forwardToPopup(const Message& m, const ko::Path& rest)
{
  if (ko::Widget* w = findWidget(popups_.current()))
    w->handleMessage(Message(rest, m.value, m.flags), nullptr);
}

void PluginEditorView::_forwardToController(const Message& m, const ko::Path& rest)
{
  sendMessageToActor(controllerName(), Message(rest, m.value, m.flags));
}

void PluginEditorView::_setPopupProperty(const Message& m, const ko::Path& rest)
{
  if (rest.getSize() > 0)
    popups_.properties().setProperty(ko::Path(ko::firstSymbol(rest)), m.value);
}

void PluginEditorView::_setGuiParam(const Message& m, const ko::Path& rest)
{
  switch (symbolHash(ko::secondSymbol(rest)))
  {
    case symbolHash("numbers"):
      style().setProperty("draw_dial_numbers", m.value);
      rootView().setDirty(true);
      break;
    case symbolHash("scroll"):
      style().setProperty("reverse_scroll", m.value);
      rootView().setDirty(true);
      break;
    default:
      break;
  }
  if (!(m.flags & kFromController))
    sendMessageToActor(controllerName(), m);
  sendParamToWidgets(m);
}

void PluginEditorView::_setPulseSync(const Message& m, const ko::Path& rest)
{
  _setPulseSyncWidgets(m.value.getType() == Value::kFloat && m.value.getFloatValue() != 0.f);
  _setParam(m, rest);
}

void PluginEditorView::_displayVersion(const Message&, const ko::Path&)
{
  popups_.properties().setProperty("message", Value("Ziru " ZIRU_VERSION " (x86_64)"));
}

void PluginEditorView::_updateCollection(const Message& m, const ko::Path&)
{
  if (controller_ == nullptr)
    return;
  const ko::Path collection(m.value.getTextValue());
  FileTree* tree = controller_->updateCollection(collection);
  if (std::vector<ko::Widget*>* list = widgetsByCollection().getValuePtr(collection))
  {
    const std::vector<ko::Widget*> targets = *list;
    for (ko::Widget* w : targets)
    {
      w->receiveNamedPointer(tree, "file_tree");
      w->setupParams();
    }
  }
}

void PluginEditorView::_updatePartials(const Message&, const ko::Path&)
{
  if (controller_ != nullptr)
    if (ko::Widget* w = findWidget("par-partials"))
      // The widget interface carries any object as void*; the partials
      // display only copies the set, so the cast takes nothing from the
      // shared set's read-only contract.
      w->receiveNamedPointer(const_cast<ZiruPartials*>(controller_->getPartials()), "partials");
}

void PluginEditorView::_setPopupWidget(const Message& m, const ko::Path&)
{
  popups_.setRequested(ko::Path(m.value.getTextValue()));
}

void PluginEditorView::_requestPopup(const Message& m, const ko::Path&)
{
  popups_.request(m.value.getType() == Value::kFloat && m.value.getFloatValue() != 0.f);
}

void PluginEditorView::_popupClosed(const Message&, const ko::Path&)
{
  popups_.onClosed();
}

void PluginEditorView::_cancelPopup(const Message&, const ko::Path&)
{
  popups_.cancel();
}

void PluginEditorView::_showMessage(const Message& m, const ko::Path&)
{
  popups_.showMessage(m.value, true);
}

void PluginEditorView::_updateMessage(const Message& m, const ko::Path&)
{
  popups_.showMessage(m.value, false);
}

void PluginEditorView::_setPulseSyncWidgets(bool sync)
{
  ko::Widget* rate = findWidget("pul-rate");
  if (rate == nullptr)
    return;
  auto background = [this](const char* key) -> ko::Widget*
  {
    ko::WidgetTree* node = rootView().background.getNode();
    const std::unique_ptr<ko::Widget>* slot =
        node != nullptr ? node->getValuePtr(ko::Path(key)) : nullptr;
    return slot != nullptr ? slot->get() : nullptr;
  };
  auto show = [](ko::Widget* w, bool visible)
  {
    if (w != nullptr)
      w->setProperty("visible", Value(visible ? 1.f : 0.f));
  };
  show(rate, !sync);
  show(background("pul-bpm"), !sync);
  show(findWidget("pul-ratio"), sync);
  show(background("pul-hostratio"), sync);
  rootView().setDirty(true);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
