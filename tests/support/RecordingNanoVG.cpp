/*
 * Builds a NanoVG context whose back-end callbacks record instead of drawing: each fill's corner
 * points and bounds, each stroke's width and per-path extent, and each triangle batch's extent,
 * all with the paint's inner colour. The callbacks reach the object through the context's user
 * pointer, which holds this object's address. beginFrame clears the records, drawing calls then
 * accumulate geometry, and endFrame makes NanoVG pass it to the callbacks.
 */
#include "support/RecordingNanoVG.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ko
{
namespace test
{

namespace
{
Box emptyBox()
{
  const float inf = std::numeric_limits<float>::infinity();
  // An inverted infinite box, so the first point extended into it becomes both its minimum and its
  // maximum.
  return Box{inf, inf, -inf, -inf};
}

void extend(Box& b, float x, float y)
{
  b.minX = std::min(b.minX, x);
  b.minY = std::min(b.minY, y);
  b.maxX = std::max(b.maxX, x);
  b.maxY = std::max(b.maxY, y);
}

RecordingNanoVG& self(void* u)
{
  return *static_cast<RecordingNanoVG*>(u);
}
}  // namespace

RecordingNanoVG::RecordingNanoVG()
{
  NVGparams p;
  std::memset(&p, 0, sizeof(p));
  p.userPtr = this;
  p.edgeAntiAlias = 0;  // fill vertices are then the path's own corners
  p.renderCreate = [](void*, void*) { return 1; };
  p.renderCreateTexture = [](void* u, int, int, int, int, const unsigned char*)
  { return static_cast<RecordingNanoVG*>(u)->nextTexture_++; };
  p.renderDeleteTexture = [](void*, int) { return 1; };
  p.renderUpdateTexture = [](void*, int, int, int, int, int, const unsigned char*) { return 1; };
  // Every texture reports 512 by 512, whatever size it was created with.
  p.renderGetTextureSize = [](void*, int, int* w, int* h)
  {
    *w = 512;
    *h = 512;
    return 1;
  };
  p.renderViewport = [](void*, float, float, float) {};
  p.renderCancel = [](void*) {};
  p.renderFlush = [](void*) {};
  p.renderFill = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float,
                    const float* bounds, const NVGpath* paths, int npaths)
  {
    RecordedFill f;
    f.color = paint->innerColor;
    f.bounds = Box{bounds[0], bounds[1], bounds[2], bounds[3]};
    for (int i = 0; i < npaths; ++i)
    {
      std::vector<ko::Vec2> corners;
      // With antialiasing off, these fill vertices are the path's corners after the transform.
      for (int k = 0; k < paths[i].nfill; ++k)
        corners.emplace_back(paths[i].fill[k].x, paths[i].fill[k].y);
      f.paths.push_back(corners);
    }
    self(u).fills.push_back(f);
  };
  p.renderStroke = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float,
                      float width, const NVGpath* paths, int npaths)
  {
    RecordedStroke s;
    s.color = paint->innerColor;
    s.width = width;
    for (int i = 0; i < npaths; ++i)
    {
      Box b = emptyBox();
      for (int k = 0; k < paths[i].nstroke; ++k)
        extend(b, paths[i].stroke[k].x, paths[i].stroke[k].y);
      // Paths without stroke vertices are left out, so s.paths can hold fewer boxes than npaths.
      if (paths[i].nstroke > 0)
        s.paths.push_back(b);
    }
    self(u).strokes.push_back(s);
  };
  p.renderTriangles = [](void* u, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*,
                         const NVGvertex* verts, int nverts, float)
  {
    RecordedText t;
    t.color = paint->innerColor;
    t.bounds = emptyBox();
    for (int k = 0; k < nverts; ++k)
      extend(t.bounds, verts[k].x, verts[k].y);
    self(u).texts.push_back(t);
  };
  p.renderDelete = [](void*) {};
  // Creation calls renderCreate, whose 1 lets it succeed; a null result is still checked by the
  // destructor.
  vg_ = nvgCreateInternal(&p, nullptr);
}

RecordingNanoVG::~RecordingNanoVG()
{
  if (vg_)
    nvgDeleteInternal(vg_);
}

void RecordingNanoVG::beginFrame(float w, float h)
{
  fills.clear();
  strokes.clear();
  texts.clear();
  nvgBeginFrame(vg_, w, h, 1.f);
}

void RecordingNanoVG::endFrame()
{
  nvgEndFrame(vg_);
}

}  // namespace test
}  // namespace ko
