// Helpers of the GUI framework tests: a widget that records what it receives
// and draws; drawing goes to the recording NanoVG context of tests/support.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "gui/View.h"
#include "gui/Widget.h"
#include "nanovg.h"
#include "support/RecordingNanoVG.h"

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
  void receiveSignal(const Value& v, Symbol name) override;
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

using ko::test::RecordingNanoVG;

// Matrix value of a rectangle or colour.
Value rect(float x, float y, float w, float h);
}  // namespace guifw_test
