/*
 * Builds a NanoVG context whose back-end callbacks all succeed and discard their input, so each
 * frame still goes through NanoVG's path building and tessellation while nothing is drawn or kept.
 */
#include "support/SilentNanoVG.h"

#include <cstring>

namespace ko
{
namespace test
{
SilentNanoVG::SilentNanoVG(bool antiAlias)
{
  NVGparams p;
  std::memset(&p, 0, sizeof(p));
  // Only this setting varies between such contexts; it changes how many vertices NanoVG computes
  // for each path.
  p.edgeAntiAlias = antiAlias ? 1 : 0;
  p.renderCreate = [](void*, void*) { return 1; };
  // Every texture gets id 1 and reports 512 by 512; no pixels are stored.
  p.renderCreateTexture = [](void*, int, int, int, int, const unsigned char*) { return 1; };
  p.renderDeleteTexture = [](void*, int) { return 1; };
  p.renderUpdateTexture = [](void*, int, int, int, int, int, const unsigned char*) { return 1; };
  p.renderGetTextureSize = [](void*, int, int* w, int* h)
  {
    *w = *h = 512;
    return 1;
  };
  p.renderViewport = [](void*, float, float, float) {};
  p.renderCancel = [](void*) {};
  p.renderFlush = [](void*) {};
  p.renderFill = [](void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float, const float*,
                    const NVGpath*, int) {};
  p.renderStroke = [](void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float, float,
                      const NVGpath*, int) {};
  p.renderTriangles = [](void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*,
                         const NVGvertex*, int, float) {};
  p.renderDelete = [](void*) {};
  vg = nvgCreateInternal(&p, nullptr);
}

SilentNanoVG::~SilentNanoVG()
{
  if (vg)
    nvgDeleteInternal(vg);
}
}  // namespace test
}  // namespace ko
