/*
 * Helpers for the popup tests: rect and colour values as four-element matrices, reply addresses as
 * text, and the editor's opening sequence. The fixture sets the style's "mark" and "paper"
 * colours, which a test may override before its first draw. frames() advances the popup by fixed
 * steps with a 60 px grid. draw() renders into the recording NanoVG translated to the popup's
 * bounds.
 */
#include "PopupTestSupport.h"

#include <sstream>

namespace popuptest
{
Value rect(float x, float y, float w, float h)
{
  return Value(Matrix{x, y, w, h});
}

Value color(float r, float g, float b, float a)
{
  return Value(Matrix{r, g, b, a});
}

// Each address is written with '/' and followed by ";". An empty list yields "" and a single ack
// yields "ack;".
std::string addresses(const MessageList& list)
{
  std::ostringstream out;
  for (const Message& m : list)
  {
    const ko::TextFragment t = ko::pathToText(m.address, '/');
    out << std::string(t.getText(), t.byteLength()) << ";";
  }
  return out.str();
}

// Compares as paths, so the text is parsed into a Path before matching.
int countAddress(const MessageList& list, const char* address)
{
  int n = 0;
  for (const Message& m : list)
    if (m.address == ko::Path(address))
      ++n;
  return n;
}

void showAllWidgets(WidgetCollection root)
{
  root.forEachWidget([](ko::Widget& w, const ko::Path&, int)
                     { w.setProperty("visible", Value(true)); });
}

// Order matters: the target's bounds and name come before "do/update_paths", which comes before
// the content bounds, and "pre_open" is set last. With atOnce the popup moves straight to
// "opening" and skips the hold.
void openPopup(ko::PopupMenu& popup, ko::Rect t, ko::Rect c, bool atOnce, const char* target)
{
  popup.handleMessage(Message("set_prop/target_bounds", rect(t.x, t.y, t.width, t.height)),
                      nullptr);
  popup.handleMessage(Message("set_prop/target", Value(target)), nullptr);
  popup.handleMessage(Message("do/update_paths"), nullptr);
  popup.handleMessage(Message("set_prop/content_bounds", rect(c.x, c.y, c.width, c.height)),
                      nullptr);
  popup.handleMessage(Message("set_prop/state", Value("pre_open")), nullptr);
  if (atOnce)
    popup.handleMessage(Message("set_prop/state", Value("opening")), nullptr);
}

PopupFixture::PopupFixture()
{
  style_.setProperty("mark", color(0.9f, 0.8f, 0.7f, 1.f));
  style_.setProperty("paper", color(0.2f, 0.3f, 0.4f, 1.f));
}

DrawContext PopupFixture::context(float grid)
{
  DrawContext dc;
  dc.vg = nvg_.vg();
  dc.resources = &resources_;
  dc.style = &style_;
  dc.coords.gridSizeInPixels = grid;
  // The view is 13 x 7 grid units at the given grid size.
  dc.coords.viewSizeInPixels = ko::Vec2(13.f * grid, 7.f * grid);
  return dc;
}

MessageList PopupFixture::frames(ko::PopupMenu& popup, int n, int ms)
{
  MessageList all;
  // Each frame uses the default 60 px context, and replies are kept in frame order.
  for (int i = 0; i < n; ++i)
    append(all, popup.animate(ms, context()));
  return all;
}

void PopupFixture::draw(ko::PopupMenu& popup, float grid)
{
  // Each call starts a new recording, so the nvg_ checks in tests see only this draw.
  nvg_.beginFrame(13.f * grid, 7.f * grid);
  const ko::Rect b = popup.getRectPropertyWithDefault("bounds", ko::Rect());
  nvgSave(nvg_.vg());
  nvgTranslate(nvg_.vg(), b.x * grid, b.y * grid);
  popup.draw(context(grid));
  nvgRestore(nvg_.vg());
  nvg_.endFrame();
}
}  // namespace popuptest
