// A row of small rectangles, one per voice in use, each shaded by the latest
// level of that voice. The count follows the parameter named by "param", the
// levels come from a subscribed signal (a blob of floats, one per voice).
// Main thread only, as every widget.
#pragma once

#include <array>

#include "gui/Widget.h"

namespace ko
{
class VoiceMeter : public Widget
{
 public:
  static constexpr int kMaxVoices = 16;

  using Widget::Widget;
  ~VoiceMeter() override = default;

  // Takes nothing: events go on to the widgets below.
  MessageList processGUIEvent(const GUICoordinates& coords, GUIEvent e) override;
  // Copies the first floats of the blob, up to kMaxVoices; slots the blob
  // does not reach read 0. Anything but a blob is ignored.
  void receiveSignal(const Value& v, Symbol name) override;
  void draw(DrawContext dc) override;

  // The number of segments drawn: the bound parameter's real value truncated,
  // at most kMaxVoices.
  int getSegmentCount() const;

  std::array<float, kMaxVoices> values{};
};
}  // namespace ko
