// Helpers of the GUI framework tests: a widget that records what it receives
// and draws, and a NanoVG context without a GPU that records its fills.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "gui/View.h"
#include "gui/Widget.h"
#include "nanovg.h"

namespace guifw_test
{
// One line per event, message, signal or draw, shared by all recorders of a test.
using Log = std::vector<std::string>;

struct RecorderSettings
{
  Log* log{nullptr};
  std::string name;
  // Reply to "down"/"drag"/"up" with an "ack" (the event is taken).
  bool takesEvents{true};
  // Behave like a dial bound to "param": engaged from "down" to "up", and
  // reply with "editor/set_param" gestures (flags 1, 0, 2).
  bool dialLike{false};
};

class RecordingWidget : public ko::Widget
{
 public:
  RecordingWidget(std::initializer_list<ko::NamedValue> properties) : ko::Widget(properties) {}

  void handleMessage(Message m, MessageList* replies) override;
  MessageList processGUIEvent(const ko::GUICoordinates& coords, GUIEvent e) override;
  void receiveSignal(const Value& v) override;
  MessageList animate(int elapsedMs, DrawContext dc) override;
  void draw(DrawContext dc) override;

  RecorderSettings settings;
  std::vector<GUIEvent> events;
  std::vector<Message> messages;
  std::vector<Value> signals;
  std::vector<int> animateSteps;
  int drawCalls{0};
  // The drawing origin (pixels) seen by the last draw.
  float drawX{0.f};
  float drawY{0.f};
  MessageList animateReply;
};

// A NanoVG context whose back end records fills and strokes instead of drawing.
struct Fill
{
  float bounds[4];  // minx, miny, maxx, maxy in pixels
  float scissorExtent[2];
  float scissorCenter[2];
};

class FakeNanoVG
{
 public:
  FakeNanoVG();
  ~FakeNanoVG();
  NVGcontext* vg() const { return vg_; }
  void beginFrame(float w, float h);
  void endFrame();

  std::vector<Fill> fills;
  int strokes{0};

 private:
  NVGcontext* vg_{nullptr};
  int nextTexture_{1};
  static int renderCreateTexture(void* u, int, int, int, int, const unsigned char*);
  static void renderFill(void* u, NVGpaint*, NVGcompositeOperationState, NVGscissor* s, float,
                         const float* bounds, const NVGpath*, int);
  static void renderStroke(void* u, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float, float,
                           const NVGpath*, int);
};

// Matrix value of a rectangle or colour.
Value rect(float x, float y, float w, float h);
}  // namespace guifw_test
