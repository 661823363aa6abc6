/*
 * Builds a NanoVG context whose back end draws nothing and records each call instead. renderFill
 * stores the colour, bounds and corner vertices of a fill, renderStroke stores the colour, width
 * and per-path outline extents, and renderTriangles stores each batch's colour and extent as a
 * text run. Canvas owns that context, a style of four named colours and the drawing resources that
 * hold loaded fonts. Its draw clears the records, draws one widget between save and restore, and
 * ends the frame, so the fills, strokes and texts vectors then describe just that widget.
 */
#include "WidgetsTestSupport.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace widgets_test
{
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

namespace
{
// Min starts at +infinity and max at -infinity, so the first extend sets every edge to that point;
// a box never extended keeps these values.
Box emptyBox()
{
  const float inf = std::numeric_limits<float>::infinity();
  return Box{inf, inf, -inf, -inf};
}

// Grows the box to include the point; e.g. extending an empty box by (2, 3) and then (5, 1) gives
// [2, 1 .. 5, 3].
void extend(Box& b, float x, float y)
{
  b.minX = std::min(b.minX, x);
  b.minY = std::min(b.minY, y);
  b.maxX = std::max(b.maxX, x);
  b.maxY = std::max(b.maxY, y);
}

// Callbacks receive the userPtr that the constructor sets to this object; copying is deleted
// because that pointer is tied to this address.
RecordingNanoVG& self(void* u) { return *static_cast<RecordingNanoVG*>(u); }
}  // namespace

RecordingNanoVG::RecordingNanoVG()
{
  NVGparams p;
  // Zeroing leaves every callback not assigned below null and every flag off.
  std::memset(&p, 0, sizeof(p));
  p.userPtr = this;
  p.edgeAntiAlias = 0;  // fill vertices are then the path's own corners
  // Returning nonzero tells nvgCreateInternal that the back end was created.
  p.renderCreate = [](void*, void*) { return 1; };
  p.renderCreateTexture = [](void* u, int, int, int, int, const unsigned char*) {
    // Ids count up from 1, so each texture NanoVG creates, such as its font atlas, gets a distinct
    // nonzero id.
    return static_cast<RecordingNanoVG*>(u)->nextTexture_++;
  };
  p.renderDeleteTexture = [](void*, int) { return 1; };
  p.renderUpdateTexture = [](void*, int, int, int, int, int, const unsigned char*) { return 1; };
  // Every texture reports 512 x 512 whatever its id, since nothing is stored.
  p.renderGetTextureSize = [](void*, int, int* w, int* h) {
    *w = 512;
    *h = 512;
    return 1;
  };
  p.renderViewport = [](void*, float, float, float) {};
  p.renderCancel = [](void*) {};
  p.renderFlush = [](void*) {};
  p.renderFill = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float, const float* bounds,
                    const NVGpath* paths, int npaths) {
    // bounds holds minX, minY, maxX, maxY of the whole fill; each path's fill vertices are copied
    // as its corners.
    RecordedFill f;
    f.color = paint->innerColor;
    f.bounds = Box{bounds[0], bounds[1], bounds[2], bounds[3]};
    for (int i = 0; i < npaths; ++i)
    {
      std::vector<ko::Vec2> corners;
      for (int k = 0; k < paths[i].nfill; ++k) corners.emplace_back(paths[i].fill[k].x, paths[i].fill[k].y);
      f.paths.push_back(corners);
    }
    self(u).fills.push_back(f);
  };
  p.renderStroke = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float, float width,
                      const NVGpath* paths, int npaths) {
    RecordedStroke s;
    s.color = paint->innerColor;
    s.width = width;
    for (int i = 0; i < npaths; ++i)
    {
      // Each path's stroke vertices are reduced to their extent; a path with no stroke vertices
      // adds nothing, so s.paths can hold fewer boxes than npaths.
      Box b = emptyBox();
      for (int k = 0; k < paths[i].nstroke; ++k) extend(b, paths[i].stroke[k].x, paths[i].stroke[k].y);
      if (paths[i].nstroke > 0) s.paths.push_back(b);
    }
    self(u).strokes.push_back(s);
  };
  p.renderTriangles = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, const NVGvertex* verts,
                         int nverts, float) {
    // Every triangle batch becomes one text record with the extent of all its vertices.
    RecordedText t;
    t.color = paint->innerColor;
    t.bounds = emptyBox();
    for (int k = 0; k < nverts; ++k) extend(t.bounds, verts[k].x, verts[k].y);
    self(u).texts.push_back(t);
  };
  p.renderDelete = [](void*) {};
  // vg_ stays null if creation fails, which the destructor checks.
  vg_ = nvgCreateInternal(&p, nullptr);
}

RecordingNanoVG::~RecordingNanoVG()
{
  if (vg_) nvgDeleteInternal(vg_);
}

void RecordingNanoVG::beginFrame(float w, float h)
{
  // Clearing first makes each frame's records stand alone; the pixel ratio is fixed at 1.
  fills.clear();
  strokes.clear();
  texts.clear();
  nvgBeginFrame(vg_, w, h, 1.f);
}

void RecordingNanoVG::endFrame() { nvgEndFrame(vg_); }

Canvas::Canvas()
{
  // These values must match markColor, markBrightColor, panelColor and highlightColor below, which
  // tests compare recorded colours against.
  style.setProperty("mark", color(0.9f, 0.8f, 0.7f, 1.f));
  style.setProperty("mark_bright", color(1.f, 1.f, 0.5f, 1.f));
  style.setProperty("panel_bg", color(0.1f, 0.2f, 0.3f, 0.9f));
  style.setProperty("highlight", color(0.2f, 0.9f, 0.4f, 1.f));
}

bool Canvas::loadFont(const char* name)
{
  // The file is checked before nvgCreateFont; a negative handle also means failure, and on success
  // the handle is stored in the font table under the same name.
  if (!std::ifstream(kFontFile).good()) return false;
  const int handle = nvgCreateFont(nvg.vg(), name, kFontFile);
  if (handle < 0) return false;
  auto font = std::make_unique<FontResource>();
  font->handle = handle;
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
  // Fixed at 400 x 400, the same as the default frame size of beginFrame.
  dc.coords.viewSizeInPixels = ko::Vec2(400.f, 400.f);
  return dc;
}

void Canvas::draw(ko::Widget& w, float gridSizeInPixels)
{
  nvg.beginFrame();
  // Save and restore keep any transform or state the widget sets from carrying into later frames.
  nvgSave(nvg.vg());
  w.draw(context(gridSizeInPixels));
  nvgRestore(nvg.vg());
  nvg.endFrame();
}

Value color(float r, float g, float b, float a) { return Value(Matrix{r, g, b, a}); }
Value rect(float x, float y, float w, float h) { return Value(Matrix{x, y, w, h}); }

bool sameColor(NVGcolor a, NVGcolor b, float tolerance)
{
  // Written as !(<=) so a NaN channel counts as a mismatch.
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(a.rgba[i] - b.rgba[i]) <= tolerance)) return false;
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

NVGcolor markColor() { return nvgRGBAf(0.9f, 0.8f, 0.7f, 1.f); }
NVGcolor markBrightColor() { return nvgRGBAf(1.f, 1.f, 0.5f, 1.f); }
NVGcolor panelColor() { return nvgRGBAf(0.1f, 0.2f, 0.3f, 0.9f); }
NVGcolor highlightColor() { return nvgRGBAf(0.2f, 0.9f, 0.4f, 1.f); }
}  // namespace widgets_test
