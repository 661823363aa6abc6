// Finding a widget of the editor's widget tree by its key without making a
// slot for it (the collection's operator[] would add one). Any thread that
// owns the tree (the editor's: the main thread); allocates nothing, locks
// nothing.
#pragma once

#include <memory>

#include "core/Path.h"
#include "gui/WidgetCollection.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// The widget under key, or null (also for the empty key).
inline ko::Widget* findWidget(const ko::WidgetCollection& widgets, ko::Path key)
{
  ko::WidgetTree* node = widgets.getNode();
  if (node == nullptr || key.getSize() == 0)
    return nullptr;
  const std::unique_ptr<ko::Widget>* slot = node->getValuePtr(key);
  return slot != nullptr ? slot->get() : nullptr;
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
