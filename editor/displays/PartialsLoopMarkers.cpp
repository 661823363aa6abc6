// The partials display's loop markers: the brackets drawn at the loop's
// start and end, and the drags that move them (see ZiruPartialsDisplay.h).
#include <algorithm>
#include <cmath>

#include "editor/displays/ZiruPartialsDisplay.h"
#include "gui/DrawingUtils.h"
#include "params/Projections.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
namespace
{
// Marker index 0 is the loop start and 1 is the loop end; 2 means no marker is held.
constexpr int kNoMarker = 2;
// These two constants are in the units of getBounds(), not pixels. They give the marker's width
// and how close to a marker's centre a press must land to pick it.
constexpr float kMarkerWidth = 1.f / 16.f;
constexpr float kMarkerPickDistance = 0.5f;
}  // namespace

void ZiruPartialsDisplay::_drawLoopBrackets(NVGcontext* vg, float W, float H, float g,
                                            NVGcolor color)
{
  // All sizes here are whole pixels. A 96-pixel grid gives a stroke of 2, an inset of 1 and arms 6
  // long.
  const int gi = static_cast<int>(g);
  const int sw = gi / 48;
  const float s = params.getNormalizedFloatValue(loopStartParam_);
  const float e = params.getNormalizedFloatValue(loopEndParam_);
  const ko::Projection positionToX = ko::projections::linear({0.f, 1.f}, {0.f, W - 1.f});
  const float x = positionToX(s);
  // The projection starts at 0, so mapping e - s gives the loop's width in pixels.
  const float width = positionToX(e - s);
  const float inset = static_cast<float>(sw / 2);
  const float L = x + inset;
  const float R = x + width - inset;
  const float T = inset;
  const float B = H - inset;
  const float a = static_cast<float>(gi / 16);

  nvgStrokeColor(vg, color);
  nvgStrokeWidth(vg, static_cast<float>(sw));
  nvgBeginPath(vg);
  // The start bracket's arms point right and the end bracket's arms point left, so both point
  // inward toward the loop.
  nvgMoveTo(vg, L + a, B);
  nvgLineTo(vg, L, B);
  nvgLineTo(vg, L, T);
  nvgLineTo(vg, L + a, T);
  nvgMoveTo(vg, R - a, T);
  nvgLineTo(vg, R, T);
  nvgLineTo(vg, R, B);
  nvgLineTo(vg, R - a, B);
  nvgStroke(vg);
}

ko::Rect ZiruPartialsDisplay::_getMarkerRect(int marker) const
{
  const ko::Rect b = getBounds();
  switch (marker)
  {
    case 0:
      // The start marker begins at the loop start and the end marker finishes at the loop end, so
      // both lie inside the loop. Any other index gives an empty rect.
      return ko::Rect(params.getNormalizedFloatValue(loopStartParam_) * b.width, 0.f, kMarkerWidth,
                      b.height);
    case 1:
      return ko::Rect(params.getNormalizedFloatValue(loopEndParam_) * b.width - kMarkerWidth, 0.f,
                      kMarkerWidth, b.height);
    default:
      return ko::Rect();
  }
}

void ZiruPartialsDisplay::_sendParamMessage(MessageList& replies, uint32_t flags, ko::Path param,
                                            float value)
{
  // The local value changes at once, before any host reply, and the display is redrawn.
  params.setNormalizedValue(param, Value(value));
  dirty = true;
  // The flags are 1 on a press, 0 on each drag step and 2 on release.
  replies.push_back(Message(ko::Path(ko::Path("set_param"), param), Value(value), flags));
}

MessageList ZiruPartialsDisplay::processGUIEvent(const ko::GUICoordinates&, GUIEvent e)
{
  MessageList replies;
  const bool enabled = isEnabled();
  const ko::Rect bounds = getBounds();
  const float x = e.position.x - bounds.x;
  const float s = params.getNormalizedFloatValue(loopStartParam_);
  const float end = params.getNormalizedFloatValue(loopEndParam_);
  // Chosen from the marker held on entry, before a press in this event can change it; only the up
  // case uses it.
  const ko::Path heldParam = dragMarker_ == 0 ? loopStartParam_ : loopEndParam_;

  switch (symbolHash(e.type))
  {
    case symbolHash("down"):
    {
      if (!enabled)
        return replies;
      const ko::Rect r0 = _getMarkerRect(0);
      const ko::Rect r1 = _getMarkerRect(1);
      const float d0 = std::fabs(x - (r0.x + r0.width / 2.f));
      const float d1 = std::fabs(x - (r1.x + r1.width / 2.f));
      // A press away from both markers keeps any marker still held from an earlier press. If none
      // is held, the press is ignored.
      if (std::min(d0, d1) < kMarkerPickDistance)
        dragMarker_ = d0 >= d1 ? 1 : 0;  // the end wins a tie
      else if (dragMarker_ == kNoMarker)
        return replies;
      const bool start = dragMarker_ == 0;
      // Opens the edit with the held marker's current, unchanged value.
      _sendParamMessage(replies, 1, start ? loopStartParam_ : loopEndParam_, start ? s : end);
      engaged = true;
      lastDragX_ = x;
      break;
    }
    case symbolHash("drag"):
    {
      if (!enabled)
        return replies;
      // lastDragX_ is updated before the early returns, so each later step measures only its own
      // motion.
      const float delta = x - lastDragX_;
      lastDragX_ = x;
      if (delta == 0.f || dragMarker_ == kNoMarker || !(bounds.width > 0.f))
        return replies;
      // Drag distance is scaled by the bounds width. On a 20-wide bound, moving 2 units shifts the
      // point by 0.1, or by 0.01 with shift held.
      float dn = delta / bounds.width;
      if (e.modifiers & ko::guiModifiers::kShift)
        dn *= 0.1f;
      if (dragMarker_ == 0)
      {
        const float moved = std::clamp(s + dn, 0.f, 1.f);
        _sendParamMessage(replies, 0, loopStartParam_, moved);
        // Pushing the start past the end carries the end along, and the else branch does the
        // reverse, so the start never exceeds the end.
        if (moved > end)
          _sendParamMessage(replies, 0, loopEndParam_, moved);
      }
      else
      {
        const float moved = std::clamp(end + dn, 0.f, 1.f);
        _sendParamMessage(replies, 0, loopEndParam_, moved);
        if (moved < s)
          _sendParamMessage(replies, 0, loopStartParam_, moved);
      }
      break;
    }
    case symbolHash("up"):
      // Ends an open gesture even while disabled, so that the host's edit of
      // the loop point is always closed.
      if (engaged && dragMarker_ != kNoMarker)
      {
        // Sends the value read at the start of this event, which is the last one sent while
        // dragging.
        _sendParamMessage(replies, 2, heldParam, dragMarker_ == 0 ? s : end);
        engaged = false;
        dragMarker_ = kNoMarker;
      }
      break;
    default:
      break;
  }
  return replies;
}
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
