// Which popup is shown, what it is told, where it floats beside the control
// that asked for it, and what happens to a request while another popup is
// still on screen (see PopupController.h).
#include <cstdint>

#include "core/ActorRegistry.h"
#include "editor/PopupController.h"
#include "editor/PopupTable.h"
#include "editor/WidgetLookup.h"
#include "params/MidiSizes.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace
{
constexpr float kPanelMargin = 0.125f;
constexpr float kTargetGrowth = 0.5f;
constexpr float kGap = 0.25f;

// The first four floats of a matrix value; zeros for anything else.
ko::Rect rectOf(const Value& v)
{
  if (v.getType() != Value::kMatrix)
    return ko::Rect();
  const Matrix& m = v.getMatrixValue();
  float f[4] = {0.f, 0.f, 0.f, 0.f};
  const int n = static_cast<int>(m.packedSize() < 4 ? m.packedSize() : 4);
  for (int i = 0; i < n; ++i)
    f[i] = m[i];
  return ko::Rect(f[0], f[1], f[2], f[3]);
}

ko::Vec2 vec2Of(const Value& v)
{
  const ko::Rect r = rectOf(v);
  return ko::Vec2(r.x, r.y);
}

// The learn source's controller number; a value that is not unsigned counts
// as no controller.
uint32_t learnController(const Value& v)
{
  return v.getType() == Value::kUnsigned ? v.getUnsignedValue() % ko::kMidiControllerSlots : 0;
}

// Moves a span [x, x + w) inside [lo, lo + size): a span longer than the
// room starts at lo.
float moveInside(float x, float w, float lo, float size)
{
  const float over = x + w - (lo + size);
  x -= over > 0.f ? over : 0.f;
  return x > lo ? x : lo;
}

void send(ko::Widget& w, const char* address, const Value& v)
{
  w.handleMessage(Message(address, v, 0), nullptr);
}
}  // namespace

PopupController::PopupController(ko::AppView& app, ko::Vec2 panelSize)
    : app_(app), panelSize_(panelSize), messageBox_(popupKind(Popup::kMessage).key)
{
}

ko::Widget* PopupController::_find(ko::Path key) const
{
  return findWidget(app_.widgets(), key);
}

bool PopupController::isPopupKey(ko::Path key)
{
  return findPopupKind(key) != nullptr;
}

void PopupController::request(bool opening)
{
  // A key that names none of the popups (never set, or not a text) would
  // otherwise make the root of the widget tree the current popup.
  if (!isPopupKey(requested_) || _find(requested_) == nullptr)
    return;
  if (current_.getSize() > 0)
  {
    pending_ = requested_;
    pendingOpens_ = opening;
    if (ko::Widget* current = _find(current_))
      send(*current, "set_prop/state", Value("closing"));
    return;
  }
  open(opening, requested_);
}

void PopupController::open(bool opening, ko::Path key)
{
  ko::Widget* popup = isPopupKey(key) ? _find(key) : nullptr;
  if (popup == nullptr)
  {
    properties_.properties.clear();
    return;
  }
  current_ = key;

  ko::Rect contentSize = rectOf(popup->getProperty("content_size"));
  ko::TextFragment side("bottom");
  for (const auto& entry : properties_.properties.getChildren())
  {
    const Symbol name = entry.first;
    const Value& v = entry.second.getValue();
    switch (symbolHash(name))
    {
      case symbolHash("popup_size"):
        contentSize = rectOf(v);
        send(*popup, "set_prop/content_size", v.getType() == Value::kMatrix ? v : Value(Matrix()));
        break;
      case symbolHash("collection"):
        send(*popup, "set_prop/collection", Value(v.getTextValue()));
        break;
      case symbolHash("float_side"):
        side = v.getTextValue();
        break;
      case symbolHash("modal_param"):
      {
        const ko::Path target(v.getTextValue());
        if (ko::firstSymbol(target) != Symbol("*"))
          app_.setPopupTarget(target);
        break;
      }
      case symbolHash("target_click_position"):
        break;
      default:
        popup->handleMessage(Message(ko::Path(ko::Path("set_prop"), ko::Path(name)), v, 0),
                             nullptr);
        break;
    }
  }
  properties_.properties.clear();

  const ko::Rect target = rectOf(popup->getProperty("target_bounds"));
  if (target.y + target.height / 2.f >= panelSize_.y / 2.f)
    side = "top";
  send(*popup, "set_prop/target", Value(ko::pathToText(app_.popupTarget(), '/')));
  bindWidgets();
  send(*popup, "do/update_paths", Value());
  const ko::Vec2 offset = vec2Of(popup->getProperty("content_offset"));

  const ko::Rect bounds(kPanelMargin, kPanelMargin, panelSize_.x - 2.f * kPanelMargin,
                        panelSize_.y - 2.f * kPanelMargin);
  const ko::Rect anchor(target.x - kTargetGrowth, target.y - kTargetGrowth,
                        target.width + 2.f * kTargetGrowth, target.height + 2.f * kTargetGrowth);
  const float W = contentSize.width, H = contentSize.height;
  const float acx = anchor.x + anchor.width / 2.f, acy = anchor.y + anchor.height / 2.f;
  ko::Rect content;
  if (side == ko::TextFragment("bottom"))
    content = ko::Rect(acx - W / 2.f, anchor.y + anchor.height + kGap, W, H);
  else if (side == ko::TextFragment("top"))
    content = ko::Rect(acx - W / 2.f, anchor.y - kGap - H, W, H);
  else if (side == ko::TextFragment("left"))
    content = ko::Rect(anchor.x - kGap - W, acy - H / 2.f, W, H);
  else if (side == ko::TextFragment("right"))
    content = ko::Rect(anchor.x + anchor.width + kGap, acy - H / 2.f, W, H);
  content.x = moveInside(content.x, content.width, bounds.x, bounds.width) + offset.x;
  content.y = moveInside(content.y, content.height, bounds.y, bounds.height) + offset.y;

  // The side actually used, so that the popup draws its pointer line from
  // the edge that faces the target.
  send(*popup, "set_prop/float_side", Value(side));
  send(*popup, "set_prop/content_bounds",
       Value({content.x, content.y, content.width, content.height}));
  send(*popup, "set_prop/state", Value("pre_open"));
  if (opening)
    send(*popup, "set_prop/state", Value("opening"));
}

void PopupController::bindWidgets()
{
  static const Symbol star("*");
  app_.widgetsByPopupParam().clear();
  ko::WidgetTree* root = app_.widgets().getNode();
  ko::WidgetTree* node =
      (root != nullptr && current_.getSize() > 0) ? root->getNode(current_) : nullptr;
  if (node == nullptr)
    return;

  std::vector<ko::Widget*> relative;
  auto collect = [&relative](ko::Widget& w)
  {
    if (ko::firstSymbol(ko::Path(w.getTextProperty("param"))) == star)
      relative.push_back(&w);
  };
  if (node->getValue() != nullptr)
    collect(*node->getValue());
  ko::WidgetCollection(node).forEachWidget([&collect](ko::Widget& w, const ko::Path&, int)
                                           { collect(w); });

  for (ko::Widget* w : relative)
  {
    const ko::Path rel(w->getTextProperty("param"));
    const ko::Path full(app_.popupTarget(), ko::withoutFirst(rel));
    const ko::ParameterDescription* description = app_.params().getDescription(full);
    if (description == nullptr)
    {
      w->setProperty("enabled", Value(0.f));
    }
    else
    {
      w->params.addParameter(*description, rel);
      const Value value = app_.params().getNormalizedValue(full);
      const int n = full.getSize();
      if (n >= 2 && full.symbolAt(n - 2) == Symbol("learn") &&
          full.symbolAt(n - 1) == Symbol("source"))
      {
        send(*w, "do/clear_items", Value());
        const uint32_t cc = learnController(value);
        if (cc != 0)
        {
          const std::string item = "cc" + std::to_string(cc);
          w->handleMessage(
              Message(ko::Path(ko::Path("do/add_item"), ko::Path(Symbol(item.c_str()))), value, 0),
              nullptr);
        }
      }
      else
      {
        w->handleMessage(Message(ko::Path(ko::Path("set_param"), rel), value, 0), nullptr);
      }
      w->setProperty("enabled", Value(1.f));
      w->setupParams();
    }
    // Listed under the full name: later changes of the target's
    // sub-parameters reach the open popup through the application view.
    app_.widgetsByPopupParam().findOrAddNode(full, {}).getValue().push_back(w);
  }
}

void PopupController::onClosed()
{
  // The notice does not say which popup closed: only the current popup's own
  // end counts, so a late notice cannot make the editor forget a newer popup.
  ko::Widget* current = _find(current_);
  if (current == nullptr || current->getTextProperty("state") != ko::TextFragment("closed"))
    return;
  current_ = ko::Path();
  app_.widgetsByPopupParam().clear();
  app_.setPopupTarget(ko::Path());
  sendMessageToActor(app_.controllerName(), Message("do/stop_learn", Value(), 0));
  if (pending_.getSize() > 0)
  {
    const ko::Path next = pending_;
    pending_ = ko::Path();
    open(pendingOpens_, next);
  }
}

void PopupController::cancel()
{
  ko::Widget* current = _find(current_);
  if (current != nullptr && current->getTextProperty("state") == ko::TextFragment("pre_open"))
  {
    app_.widgetsByPopupParam().clear();
    app_.setPopupTarget(ko::Path());
    send(*current, "set_prop/state", Value("cancel"));
    current_ = ko::Path();
  }
  // The control's own request goes; a text waiting for the message box
  // does not belong to it.
  if (pending_ == messageBox_)
  {
    if (current_.getSize() == 0)
    {
      pending_ = ko::Path();
      open(pendingOpens_, messageBox_);
    }
    return;
  }
  pending_ = ko::Path();
}

void PopupController::showMessage(const Value& text, bool open)
{
  ko::Widget* box = _find(messageBox_);
  if (box == nullptr)
    return;
  // The label keeps its text through closing and opening.
  send(*box, "set_prop/message", text);
  if (pending_ == messageBox_)
  {
    // The text it was asked to open with would be handed to it last.
    properties_.setProperty("message", text);
    pendingOpens_ = pendingOpens_ || open;
    return;
  }
  const ko::TextFragment state = box->getTextProperty("state");
  const bool leaving = state == ko::TextFragment("closing") || state == ko::TextFragment("closed");
  if (!open || (current_ == messageBox_ && !leaving))
    return;
  // Opened for no control: nothing another request left behind goes with it.
  properties_.properties.clear();
  properties_.setProperty("message", text);
  if (current_ == messageBox_)
  {
    // Already on its way out: it opens again once its end is reported.
    pending_ = messageBox_;
    pendingOpens_ = true;
    return;
  }
  requested_ = messageBox_;
  request(true);
}

bool PopupController::closeOnOutsideClick(const GUIEvent& e)
{
  ko::Widget* popup = _find(current_);
  if (popup == nullptr || popup->getTextProperty("state") != ko::TextFragment("open"))
    return false;
  const ko::Rect b = rectOf(popup->getProperty("bounds"));
  const ko::Vec2 p = e.position;
  if (b.x <= p.x && p.x < b.x + b.width && b.y <= p.y && p.y < b.y + b.height)
    return false;
  send(*popup, "set_prop/state", Value("closing"));
  return true;
}

void PopupController::clear()
{
  properties_.properties.clear();
  requested_ = ko::Path();
  current_ = ko::Path();
  pending_ = ko::Path();
  pendingOpens_ = false;
  app_.setPopupTarget(ko::Path());
  app_.widgetsByPopupParam().clear();
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
