// Everything that reaches the editor as a message: parameter changes,
// published signals, popup requests and what the controller sends.
#include <iostream>
#include <vector>

#include "core/ActorRegistry.h"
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

ko::TextFragment textOf(const Value& v)
{
  return v.getType() == Value::kText ? v.getTextValue() : ko::TextFragment();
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
    std::cout << "PluginEditorView: full queue! " << std::endl;
    return;
  }
  _rewriteQueue(slots * 2, [](const Message&) { return true; });
}

void PluginEditorView::setParam(const Message& m)
{
  const ko::Path name = ko::withoutFirst(m.address);
  if (name.getSize() == 0 && !reportedNullParam_)
  {
    std::cout << "setting null param! " << std::endl;
    reportedNullParam_ = true;
  }
  params().setNormalizedValue(name, m.value);
  if (!(m.flags & kFromController))
    sendMessageToActor(controllerName(), m);
  sendParamToWidgets(m);
}

void PluginEditorView::handleMessage(Message m)
{
  static const Symbol editor("editor");
  if (ko::firstSymbol(m.address) == editor)
    m.address = ko::withoutFirst(m.address);
  const ko::Path rest = ko::withoutFirst(m.address);

  switch (symbolHash(ko::firstSymbol(m.address)))
  {
    case symbolHash("set_signal"):
    {
      if (std::vector<ko::Widget*>* list = widgetsBySignal().getValuePtr(rest))
      {
        const std::vector<ko::Widget*> targets = *list;
        const Symbol name = ko::lastSymbol(rest);
        for (ko::Widget* w : targets)
          w->receiveSignal(m.value, name);
      }
      break;
    }
    case symbolHash("patcher"):
      if (ko::Widget* w = findWidget("patcher"))
        w->handleMessage(Message(rest, m.value, m.flags), nullptr);
      break;
    case symbolHash("partials"):
      if (ko::Widget* w = findWidget("par-partials"))
        w->handleMessage(Message(rest, m.value, m.flags), nullptr);
      break;
    case symbolHash("popup"):
      if (ko::Widget* w = findWidget(popups_.current()))
        w->handleMessage(Message(rest, m.value, m.flags), nullptr);
      break;
    case symbolHash("controller"):
      sendMessageToActor(controllerName(), Message(rest, m.value, m.flags));
      break;
    case symbolHash("set_popup_prop"):
      if (rest.getSize() > 0)
        popups_.properties().setProperty(ko::Path(ko::firstSymbol(rest)), m.value);
      break;
    case symbolHash("set_param"):
    {
      switch (symbolHash(ko::firstSymbol(rest)))
      {
        case symbolHash("view_size"):
          _changeViewSize(m);
          break;
        case symbolHash("gui"):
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
          break;
        }
        case symbolHash("pulses"):
          if (symbolHash(ko::secondSymbol(rest)) == symbolHash("sync"))
            setPulseSyncWidgets(m.value.getType() == Value::kFloat &&
                                m.value.getFloatValue() != 0.f);
          setParam(m);
          break;
        default:
          setParam(m);
          break;
      }
      break;
    }
    case symbolHash("do"):
    {
      switch (symbolHash(ko::firstSymbol(rest)))
      {
        case symbolHash("display_version"):
          popups_.properties().setProperty("message", Value("Ziru " ZIRU_VERSION " (x86_64)"));
          break;
        case symbolHash("update_collection"):
        {
          if (controller_ == nullptr)
            break;
          const ko::Path collection(textOf(m.value));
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
          break;
        }
        case symbolHash("update_partials"):
          if (controller_ != nullptr)
            if (ko::Widget* w = findWidget("par-partials"))
              // The widget interface carries any object as void*; the
              // partials display only copies the set, so the cast takes
              // nothing from the shared set's read-only contract.
              w->receiveNamedPointer(const_cast<ZiruPartials*>(controller_->getPartials()),
                                     "partials");
          break;
        case symbolHash("set_popup_widget"):
          popups_.setRequested(ko::Path(textOf(m.value)));
          break;
        case symbolHash("request_popup"):
          popups_.request(m.value.getType() == Value::kFloat && m.value.getFloatValue() != 0.f);
          break;
        case symbolHash("popup_closed"):
          popups_.onClosed();
          break;
        case symbolHash("cancel_popup"):
          popups_.cancel();
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
}

void PluginEditorView::setPulseSyncWidgets(bool sync)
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
