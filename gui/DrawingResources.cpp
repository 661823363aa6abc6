/*
 * Releases the NanoVG images of loaded resources and builds DrawableImage, an offscreen target
 * that is a GL framebuffer on the OpenGL 3 back end and a plain NanoVG image on any other back
 * end; getImage and isValid work the same way for both.
 */
#include "gui/DrawingResources.h"

#include <algorithm>

#include "gui/NanoVGGL.h"

ImageResource::~ImageResource()
{
  if (handle != -1 && owner)
    nvgDeleteImage(owner, handle);
}

namespace ko
{
namespace
{
constexpr int kMinimumLayerSize = 16;
}

DrawableImage::DrawableImage(NVGcontext* vg, int w, int h)
    : width(static_cast<size_t>(std::max(w, 0))), height(static_cast<size_t>(std::max(h, 0))),
      vg_(vg)
{
  // A 4 x 40 request gives a 16 x 40 framebuffer, while width and height stay 4 and 40.
  fbWidth_ = std::max(w, kMinimumLayerSize);
  fbHeight_ = std::max(h, kMinimumLayerSize);
  if (vg_ && !nvgIsGL3Context(vg_))
  {
    const int image =
        nvgCreateImageRGBA(vg_, fbWidth_, fbHeight_, NVG_IMAGE_PREMULTIPLIED, nullptr);
    // Ids of 0 or less become -1, which isValid and the destructor treat as no image.
    plainImage_ = image > 0 ? image : -1;
    return;
  }
  if (vg_)
    framebuffer_ = nvgluCreateFramebuffer(vg_, fbWidth_, fbHeight_, 0);
  if (!framebuffer_)
    return;
  bind();
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

DrawableImage::~DrawableImage()
{
  if (framebuffer_)
    nvgluDeleteFramebuffer(framebuffer_);
  if (plainImage_ >= 0)
    nvgDeleteImage(vg_, plainImage_);
}

void DrawableImage::bind() const
{
  if (!framebuffer_)
    return;
  nvgluBindFramebuffer(framebuffer_);
  glViewport(0, 0, fbWidth_, fbHeight_);
}

void DrawableImage::bindScreen()
{
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

int DrawableImage::getImage() const
{
  return framebuffer_ ? framebuffer_->image : plainImage_;
}
}  // namespace ko
