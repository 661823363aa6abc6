// The live picture of the loaded partials set: every partial as a trail of
// short vertical strokes (time to the right, frequency upward, length by
// loudness), rendered once per set and size into an offscreen layer; over it
// one tick per partial for each voice in use, where the voice is playing it
// ("partials_time"), and the loop region as brackets whose ends the mouse
// drags. Without a partials file it says so instead.
//
// Main thread only: messages, the set, signals, animate and draw never
// overlap, so nothing here locks. animate may render the layer: it runs
// before the platform view binds its own target and begins its frame, with
// the view's GL context current; the layer's framebuffer is freed in the
// destructor, which needs that context current too.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Path.h"
#include "gui/DrawingResources.h"
#include "gui/Widget.h"
#include "partials/ZiruPartials.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{
// The offscreen picture of a set at one size.
struct PartialsLayer
{
  // Null when the framebuffer could not be made.
  std::unique_ptr<ko::DrawableImage> framebuffer;
  NVGcontext* context{nullptr};
  // The widget's size in whole pixels when the layer was made (not clamped
  // to the framebuffer's minimum).
  int64_t width{0};
  int64_t height{0};
};

class ZiruPartialsDisplay : public ko::Widget
{
 public:
  static constexpr int kMaxVoices = 16;
  static constexpr int kMaxPartials = 64;

  ZiruPartialsDisplay(std::initializer_list<ko::NamedValue> properties = {});
  ~ZiruPartialsDisplay() override;

  // "set_prop/found" (float), "do/set_partials_duration" (float) and
  // "set_param/<path>"; everything else is ignored. No replies.
  void handleMessage(Message m, MessageList* replies) override;
  // "partials": a deep copy of the pointed-to ZiruPartials becomes pending
  // at once; the caller keeps its set, which is only read (it may be shared
  // and const behind the void*). Other names and null are ignored.
  void receiveNamedPointer(void* p, ko::Path name) override;
  // "input/voices", "partials/loop", "partials/loop_start", "partials/loop_end".
  bool isBoundToParam(ko::Path name) override;
  // Dragging the loop ends: "set_param" gestures with flags 1, 0, 2.
  MessageList processGUIEvent(const ko::GUICoordinates& coords, GUIEvent e) override;
  // Blocks of 64 floats, one per voice (at most 16 used); anything shorter
  // than one block, or not a blob, changes nothing.
  void receiveSignal(const Value& v, Symbol name) override;
  // Makes the layer for a new size, adopts a pending set, renders the layer
  // when either happened; always marks the widget dirty.
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void resize(DrawContext dc) override;
  void draw(DrawContext dc) override;

  // A voice's place on a partial, as the last draw computed it.
  struct VoiceState
  {
    float time{0.f};
    float freq{0.f};
    float amp{0.f};
  };
  // Valid for the voices drawn by the last draw (v < voice count drawn).
  VoiceState getVoiceState(int voice, int partial) const;
  // The value of "partials_time" for the partial and voice, as received.
  float getVoiceSignal(int partial, int voice) const;
  const PartialsLayer* getLayer() const { return layer_.get(); }
  const ZiruPartials* getPartials() const { return partials_.get(); }
  const ZiruPartials* getPendingPartials() const { return pendingPartials_.get(); }
  bool getNeedsRender() const { return needsRender_; }
  int getDragMarker() const { return dragMarker_; }

  // The number of voices whose ticks are drawn: the real value of
  // "input/voices" truncated, within 0 to kMaxVoices (NaN gives 0).
  int getVoiceCount() const;
  // Brings the voice states of the first `voices` voices up to date for
  // partials 0 to kMaxPartials - 1 of the shown set.
  void updateVoiceStates(int voices);

 private:
  void _renderPartialsLayer(DrawContext dc);
  void _drawNotFoundText(DrawContext dc, float width, float height);
  void _drawVoiceTicks(NVGcontext* vg, float width, float height, float g, NVGcolor color);
  void _drawLoopBrackets(NVGcontext* vg, float width, float height, float g, NVGcolor color);
  ko::Rect _getMarkerRect(int marker) const;
  void _sendParamMessage(MessageList& replies, uint32_t flags, ko::Path param, float value);
  // Per partial of the shown set: whether its times never fall, so that the
  // segment search may bisect.
  void _scanRisingTimes();

  bool partialsFound_{false};
  std::unique_ptr<PartialsLayer> layer_;
  std::unique_ptr<ZiruPartials> partials_;
  std::unique_ptr<ZiruPartials> pendingPartials_;
  bool needsRender_{false};
  bool needsResize_{false};
  ko::Vec2 sizeInPixels_{0.f, 0.f};
  float voiceSignal_[kMaxPartials][kMaxPartials]{};
  float voiceTimes_[kMaxVoices][kMaxPartials]{};
  float voiceFreqs_[kMaxVoices][kMaxPartials]{};
  float voiceAmps_[kMaxVoices][kMaxPartials]{};
  bool risingTimes_[kMaxPartials]{};
  float partialsDuration_{1.f};
  float lastDragX_{0.f};
  int dragMarker_{2};
  ko::Path loopStartParam_{"partials/loop_start"};
  ko::Path loopEndParam_{"partials/loop_end"};
  ko::Path voicesParam_{"input/voices"};
  ko::Path loopParam_{"partials/loop"};
};
}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
