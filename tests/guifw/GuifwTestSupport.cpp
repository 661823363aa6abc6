/*
 * Supports the GUI framework tests with a widget that records every call it gets and a NanoVG
 * context whose back end stores fill geometry instead of drawing. RecordingWidget appends each
 * message, event, signal, animate step and draw to its vectors. When its settings carry a log, it
 * also writes a "name:what" line there, so widgets sharing one log show the order of calls across
 * them. FakeNanoVG hands NanoVG a callback table with itself as user pointer, and its static
 * callbacks cast that back to update fills and strokes.
 */
#include "GuifwTestSupport.h"

#include <cstring>

#include "core/Symbol.h"

namespace guifw_test
{
namespace
{
void note(const RecorderSettings& s, const std::string& what)
{
  // A null log only turns off the shared log; the widget's own vectors still fill.
  if (s.log) s.log->push_back(s.name + ":" + what);
}
}  // namespace

void RecordingWidget::handleMessage(Message m, MessageList* replies)
{
  messages.push_back(m);
  std::string text = ko::pathToText(m.address, '/').getText();
  note(settings, "msg " + text);
  // Recording happens before the base class runs, so the widget's normal message handling still
  // takes place.
  ko::Widget::handleMessage(m, replies);
}

MessageList RecordingWidget::processGUIEvent(const ko::GUICoordinates&, GUIEvent e)
{
  events.push_back(e);
  note(settings, std::string(e.type.getTextFragment().getText()));
  // With takesEvents off the event is still recorded and logged, but no reply is returned.
  if (!settings.takesEvents) return {};
  if (settings.dialLike)
  {
    // The address is built from editor/set_param and the widget's param text property.
    const ko::Path address(ko::Path("editor/set_param"), ko::Path(getTextProperty("param")));
    if (e.type == Symbol("down"))
    {
      engaged = true;
      // The dial gesture runs as down, drag, up, giving values 0.25, 0.5, 0.75 with third argument
      // 1, 0, 2; any other event type falls through to ack.
      return {Message(address, Value(0.25f), 1)};
    }
    if (e.type == Symbol("drag")) return {Message(address, Value(0.5f), 0)};
    if (e.type == Symbol("up"))
    {
      engaged = false;
      return {Message(address, Value(0.75f), 2)};
    }
  }
  return {Message("ack")};
}

void RecordingWidget::receiveSignal(const Value& v)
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
  // A NanoVG transform is six floats a to f. Entries 4 and 5 are the translation, so drawX and
  // drawY give where the widget's origin lands in pixels.
  float xf[6];
  nvgCurrentTransform(dc.vg, xf);
  drawX = xf[4];
  drawY = xf[5];
  note(settings, "draw");
}

FakeNanoVG::FakeNanoVG()
{
  NVGparams p;
  // Zeroing leaves every callback not assigned below as null.
  std::memset(&p, 0, sizeof(p));
  p.userPtr = this;
  p.edgeAntiAlias = 0;
  p.renderCreate = [](void*, void*) { return 1; };
  p.renderCreateTexture = &FakeNanoVG::renderCreateTexture;
  p.renderDeleteTexture = [](void*, int) { return 1; };
  p.renderUpdateTexture = [](void*, int, int, int, int, int, const unsigned char*) { return 1; };
  // Every texture reports 64 by 64 pixels whatever was created.
  p.renderGetTextureSize = [](void*, int, int* w, int* h) {
    *w = 64;
    *h = 64;
    return 1;
  };
  p.renderViewport = [](void*, float, float, float) {};
  p.renderCancel = [](void*) {};
  p.renderFlush = [](void*) {};
  p.renderFill = &FakeNanoVG::renderFill;
  p.renderStroke = &FakeNanoVG::renderStroke;
  p.renderTriangles = [](void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, const NVGvertex*, int,
                         float) {};
  p.renderDelete = [](void*) {};
  // The callbacks reach this object through userPtr, so the context lives exactly as long as the
  // FakeNanoVG and is deleted in its destructor.
  vg_ = nvgCreateInternal(&p, nullptr);
}

FakeNanoVG::~FakeNanoVG()
{
  if (vg_) nvgDeleteInternal(vg_);
}

void FakeNanoVG::beginFrame(float w, float h)
{
  // The records are reset per frame, so after endFrame they hold only that frame's fills and
  // strokes.
  fills.clear();
  strokes = 0;
  nvgBeginFrame(vg_, w, h, 1.f);
}

void FakeNanoVG::endFrame() { nvgEndFrame(vg_); }

int FakeNanoVG::renderCreateTexture(void* u, int, int, int, int, const unsigned char*)
{
  // Texture ids start at 1 and rise by one per texture.
  return static_cast<FakeNanoVG*>(u)->nextTexture_++;
}

void FakeNanoVG::renderFill(void* u, NVGpaint*, NVGcompositeOperationState, NVGscissor* s, float,
                            const float* bounds, const NVGpath*, int)
{
  Fill f;
  std::memcpy(f.bounds, bounds, sizeof(f.bounds));
  // The scissor's half-size and the translation of its transform give the clip rectangle's size
  // and centre, so tests can check clipping.
  f.scissorExtent[0] = s->extent[0];
  f.scissorExtent[1] = s->extent[1];
  f.scissorCenter[0] = s->xform[4];
  f.scissorCenter[1] = s->xform[5];
  static_cast<FakeNanoVG*>(u)->fills.push_back(f);
}

void FakeNanoVG::renderStroke(void* u, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float, float,
                              const NVGpath*, int)
{
  ++static_cast<FakeNanoVG*>(u)->strokes;
}

Value rect(float x, float y, float w, float h) { return Value(Matrix{x, y, w, h}); }
}  // namespace guifw_test
