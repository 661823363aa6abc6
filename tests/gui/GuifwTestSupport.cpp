/*
 * Records everything a widget receives: each handler appends to its own vector and, when a shared
 * log is set, adds a "name:what" line, so a test can check one widget's history and the order
 * across widgets. Replies to events follow the settings: none when events are not taken, set_param
 * gestures when dial-like, else one "ack".
 */
#include "GuifwTestSupport.h"

#include "core/Symbol.h"

namespace guifw_test
{
namespace
{
void note(const RecorderSettings& s, const std::string& what)
{
  if (s.log)
    s.log->push_back(s.name + ":" + what);
}
}  // namespace

void RecordingWidget::handleMessage(Message m, MessageList* replies)
{
  messages.push_back(m);
  std::string text = ko::pathToText(m.address, '/').getText();
  note(settings, "msg " + text);
  ko::Widget::handleMessage(m, replies);
}

MessageList RecordingWidget::processGUIEvent(const ko::GUICoordinates&, GUIEvent e)
{
  events.push_back(e);
  note(settings, std::string(e.type.getTextFragment().getText()));
  if (!settings.takesEvents)
    return {};
  if (settings.dialLike)
  {
    // For a "param" of "env/attack" the address becomes "editor/set_param/env/attack".
    const ko::Path address(ko::Path("editor/set_param"), ko::Path(getTextProperty("param")));
    if (e.type == Symbol("down"))
    {
      engaged = true;
      return {Message(address, Value(0.25f), 1)};
    }
    if (e.type == Symbol("drag"))
      return {Message(address, Value(0.5f), 0)};
    if (e.type == Symbol("up"))
    {
      engaged = false;
      return {Message(address, Value(0.75f), 2)};
    }
  }
  return {Message("ack")};
}

void RecordingWidget::receiveSignal(const Value& v, Symbol)
{
  signals.push_back(v);
  note(settings, "signal");
}

MessageList RecordingWidget::animate(int elapsedMs, DrawContext)
{
  animateSteps.push_back(elapsedMs);
  return animateReply;
}

void RecordingWidget::draw(DrawContext dc)
{
  ++drawCalls;
  // Entries 4 and 5 of NanoVG's 2x3 transform are its translation, which is where the widget's
  // origin lands in pixels.
  float xf[6];
  nvgCurrentTransform(dc.vg, xf);
  drawX = xf[4];
  drawY = xf[5];
  note(settings, "draw");
}

Value rect(float x, float y, float w, float h)
{
  return Value(Matrix{x, y, w, h});
}
}  // namespace guifw_test
