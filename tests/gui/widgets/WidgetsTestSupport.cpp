/*
 * Sets up what the widget tests draw through. A Canvas pairs a recording NanoVG context with a
 * drawing-resource table and a style tree. The style's four named colours match the NVGcolor
 * helpers at the end. A test may call loadFont, then draw, which puts one widget's drawing in a
 * frame of its own. The other helpers build matrix values and compare or print colours and boxes
 * within a tolerance.
 */
#include "WidgetsTestSupport.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace widgets_test
{
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Canvas::Canvas()
{
  style.setProperty("mark", color(0.9f, 0.8f, 0.7f, 1.f));
  style.setProperty("mark_bright", color(1.f, 1.f, 0.5f, 1.f));
  style.setProperty("panel_bg", color(0.1f, 0.2f, 0.3f, 0.9f));
  style.setProperty("highlight", color(0.2f, 0.9f, 0.4f, 1.f));
}

bool Canvas::loadFont(const char* name)
{
  // Checking the file first makes a machine without it report false. A negative NanoVG handle is
  // the other failure.
  if (!std::ifstream(kFontFile).good())
    return false;
  const int handle = nvgCreateFont(nvg.vg(), name, kFontFile);
  if (handle < 0)
    return false;
  auto font = std::make_unique<FontResource>();
  font->handle = handle;
  // The resource entry and the NanoVG font share the name, and the resources take ownership of the
  // FontResource.
  resources.fonts.add(ko::Path(name), std::move(font));
  return true;
}

DrawContext Canvas::context(float gridSizeInPixels)
{
  DrawContext dc;
  dc.vg = nvg.vg();
  dc.resources = &resources;
  dc.style = &style;
  dc.coords.gridSizeInPixels = gridSizeInPixels;
  // The view size stays 400 by 400 pixels whatever grid size is passed.
  dc.coords.viewSizeInPixels = ko::Vec2(400.f, 400.f);
  return dc;
}

void Canvas::draw(ko::Widget& w, float gridSizeInPixels)
{
  nvg.beginFrame();
  // Save and restore keep any transform or state the widget sets from reaching later draws on the
  // same context.
  nvgSave(nvg.vg());
  w.draw(context(gridSizeInPixels));
  nvgRestore(nvg.vg());
  nvg.endFrame();
}

Value color(float r, float g, float b, float a)
{
  return Value(Matrix{r, g, b, a});
}
Value rect(float x, float y, float w, float h)
{
  return Value(Matrix{x, y, w, h});
}

bool sameColor(NVGcolor a, NVGcolor b, float tolerance)
{
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(a.rgba[i] - b.rgba[i]) <= tolerance))
      return false;
  return true;
}

std::string toString(NVGcolor c)
{
  std::ostringstream s;
  s << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
  return s.str();
}

std::string toString(const Box& b)
{
  std::ostringstream s;
  s << "[" << b.minX << ", " << b.minY << " .. " << b.maxX << ", " << b.maxY << "]";
  return s.str();
}

bool nearBox(const Box& a, const Box& b, float tolerance)
{
  return std::fabs(a.minX - b.minX) <= tolerance && std::fabs(a.minY - b.minY) <= tolerance &&
         std::fabs(a.maxX - b.maxX) <= tolerance && std::fabs(a.maxY - b.maxY) <= tolerance;
}

NVGcolor markColor()
{
  return nvgRGBAf(0.9f, 0.8f, 0.7f, 1.f);
}
NVGcolor markBrightColor()
{
  return nvgRGBAf(1.f, 1.f, 0.5f, 1.f);
}
NVGcolor panelColor()
{
  return nvgRGBAf(0.1f, 0.2f, 0.3f, 0.9f);
}
NVGcolor highlightColor()
{
  return nvgRGBAf(0.2f, 0.9f, 0.4f, 1.f);
}
}  // namespace widgets_test
