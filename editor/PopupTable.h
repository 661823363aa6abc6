#pragma once
// The popups that open over the panel, in one table: each one's widget key,
// how it is made and the side of its opener it floats on. The panel makes
// them from it, the editor opens no other key, and the openers take key and
// side from it. Read-only after static initialisation: any thread; looking
// up allocates nothing, making a popup allocates its widget (GUI thread).

#include "core/Path.h"
#include "core/Value.h"
#include "gui/WidgetCollection.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// In the panel's order.
enum class Popup
{
  kParam,
  kHeader,
  kInput,
  kMessage,
  kPresetTree,
  kPartialsTree,
  kScalesTree,
  kFiles,
  kPartials,
  kScope,
  kCount
};

struct PopupKind
{
  Popup popup;
  const char* key;
  // Adds the popup, closed and with zero bounds, under key.
  void (*make)(ko::WidgetCollection& widgets, const char* key);
  const char* side;
};

// Every popup, in the order of Popup.
extern const PopupKind kPopupKinds[static_cast<int>(Popup::kCount)];

inline const PopupKind& popupKind(Popup popup)
{
  return kPopupKinds[static_cast<int>(popup)];
}
// The popup whose key is the one-element path key; null for any other path.
const PopupKind* findPopupKind(ko::Path key);

// An opener's "popup" and "float_side" properties.
inline Value popupKey(Popup popup)
{
  return Value(popupKind(popup).key);
}
inline Value popupSide(Popup popup)
{
  return Value(popupKind(popup).side);
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
