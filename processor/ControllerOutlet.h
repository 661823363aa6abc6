#pragma once
// The processor's ways out to its edit controller, as the parts that talk to
// the controller (MIDI learn's reports, the partials transfer, the published
// signals) see them. The processor implements it over its connection point.
//
// Main thread only (under the processor's main-side lock): every call makes a
// host message.

#include "core/Message.h"
#include "core/Path.h"

#include "pluginterfaces/base/ftypes.h"

#include <cstddef>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

class ControllerOutlet
{
 public:
  virtual ~ControllerOutlet() = default;

  // The address as the message identifier, the value's record as "b". True
  // when the peer took it.
  virtual bool sendMessageToController(const Message& message) = 0;
  // "data/<address>": the bytes as "b", index as "n".
  virtual bool sendDataToController(int index, const void* data, uint32 byteCount,
                                    ko::Path address) = 0;
  // False while no message can be made (no host context yet): senders then
  // keep what they would have sent.
  virtual bool canMakeMessages() const = 0;
  // "signal/<name>": frames x channels floats as "b", channels as "c",
  // frames as "f".
  virtual bool sendSignalToController(const ko::Path& name, size_t channels, size_t frames,
                                      const float* floats) = 0;
};

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
