// The editor's input hook, its relayout and the size of its window: the
// resizer in the corner asks for a size in pixels, the editor clamps it to
// the panel's limits, asks the host's frame to follow and remembers it in
// "view_size" for the next editor.
#include <cmath>
#include <cstdint>

#include "core/ActorRegistry.h"
#include "editor/PluginEditorView.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace
{
constexpr uint32_t kFromController = 4;
constexpr uint32_t kDeleteKey = 127;
// The interface's virtual key codes KEY_BACK and KEY_DELETE (its keycodes.h
// is not part of the SDK copy we build with).
constexpr int16 kVirtualKeyBack = 1;
constexpr int16 kVirtualKeyDelete = 22;
}  // namespace

void PluginEditorView::layoutView(DrawContext dc)
{
  widgets().forEachWidget([&dc](ko::Widget& w, const ko::Path&, int) { w.resize(dc); });
}

void PluginEditorView::onGUIEvent(GUIEvent e)
{
  static const Symbol keydown("keydown");
  static const Symbol down("down");
  if (e.type == keydown)
  {
    if (e.keyCode == kDeleteKey)
      if (ko::Widget* patcher = findWidget("patcher"))
        patcher->handleMessage(Message("do/delete_selected", Value(), 0), nullptr);
    return;
  }
  if (e.type == down && popups_.current().getSize() > 0)
    popups_.closeOnOutsideClick(e);
}

void PluginEditorView::resizeWindow(ko::Vec2 size)
{
  // The size comes clamped from the view-size change; written so that
  // anything else still converts in range (NaN gives 0).
  auto toPixels = [](float v, float hi)
  { return v > 0.f ? static_cast<int32>(v < hi ? v : hi) : 0; };
  const int32 w = toPixels(size.x, static_cast<float>(kGridUnitsX * kMaxGridSize));
  const int32 h = toPixels(size.y, static_cast<float>(kGridUnitsY * kMaxGridSize));
  viewRect_ = ViewRect(0, 0, w, h);
  if (platformView_ != nullptr)
    platformView_->resize(w, h);
  if (plugFrame_ != nullptr)
    plugFrame_->resizeView(this, &viewRect_);
}

void PluginEditorView::_changeViewSize(const Message& m, const ko::Path&)
{
  // Exactly two finite floats in one row: a 2 x 3 matrix or a NaN is not a
  // size.
  if (m.value.getType() != Value::kMatrix)
    return;
  const Matrix& requested = m.value.getMatrixValue();
  if (requested.getWidth() != 2 || requested.getHeight() > 1 || requested.getDepth() > 1 ||
      !std::isfinite(requested(0)) || !std::isfinite(requested(1)))
    return;
  const ko::Vec2 size = constrainSize(ko::Vec2(requested(0), requested(1)));
  resizeWindow(size);
  params().setRealValue("view_size", m.value);
  if (!(m.flags & kFromController))
    sendMessageToActor(controllerName(),
                       Message("set_param/view_size", Value(Matrix{size.x, size.y}), 0));
}

tresult PLUGIN_API PluginEditorView::onKeyDown(char16, int16 keyCode, int16)
{
  // Hosts that keep the keyboard focus forward the keys here: Delete and
  // Backspace take the platform view's own road as the delete key.
  if (keyCode != kVirtualKeyDelete && keyCode != kVirtualKeyBack)
    return kResultFalse;
  if (platformView_ == nullptr)
    return kResultFalse;
  GUIEvent e;
  e.type = Symbol("keydown");
  e.keyCode = kDeleteKey;
  return pushEvent(e) ? kResultTrue : kResultFalse;
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
