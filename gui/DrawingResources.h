// Named fonts, images, SVG icons, offscreen layers and byte buffers that the
// application loads once and widgets look up by path.
// Main thread, with the GL context current; loading allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Tree.h"
#include "gui/SvgImage.h"

struct NVGcontext;
struct NVGLUframebuffer;

struct FontResource
{
  int handle{-1};  // NanoVG font id; NanoVG keeps fonts as long as its context
};

struct ImageResource
{
  ImageResource() = default;
  ImageResource(int h, int w, int ht, NVGcontext* o) : handle(h), width(w), height(ht), owner(o) {}
  ImageResource(const ImageResource&) = delete;
  ImageResource& operator=(const ImageResource&) = delete;
  // Deletes the NanoVG image when there is one and an owner to delete it with.
  ~ImageResource();

  int handle{-1};
  int width{-1};
  int height{-1};
  NVGcontext* owner{nullptr};
};

struct VectorImageResource
{
  std::unique_ptr<ko::SvgImage> image;
  NVGcontext* owner{nullptr};
  float width{0.f};
  float height{0.f};
};

namespace ko
{
// The names the fonts are loaded under and looked up by: the regular face,
// the default of every widget that draws text, and the oblique one.
inline constexpr char kRegularFont[] = "orvanesans";
inline constexpr char kObliqueFont[] = "orvanesansoblique";

// An offscreen RGBA image that NanoVG draws into and then paints like any
// image. The framebuffer is at least 16 x 16 pixels; width and height keep the
// requested size. Needs the owner's GL context current when made and destroyed.
// On a NanoVG back end without GL framebuffers a plain image of the back end
// stands in: it is valid and painted like the framebuffer's image, binding
// does nothing and what is drawn goes wherever that back end draws.
class DrawableImage
{
 public:
  // Creates the framebuffer, clears it to transparent and binds it as the
  // drawing target.
  DrawableImage(NVGcontext* vg, int width, int height);
  ~DrawableImage();
  DrawableImage(const DrawableImage&) = delete;
  DrawableImage& operator=(const DrawableImage&) = delete;

  // False when the framebuffer could not be made.
  bool isValid() const { return framebuffer_ != nullptr || plainImage_ >= 0; }
  // Binds the framebuffer as the drawing target (viewport included).
  void bind() const;
  // Binds the window's framebuffer again.
  static void bindScreen();
  // The NanoVG image id of the pixels; -1 when invalid.
  int getImage() const;
  int framebufferWidth() const { return fbWidth_; }
  int framebufferHeight() const { return fbHeight_; }
  NVGcontext* context() const { return vg_; }

  size_t width;
  size_t height;

 private:
  NVGLUframebuffer* framebuffer_{nullptr};
  int plainImage_{-1};  // the stand-in image on a back end without GL
  NVGcontext* vg_{nullptr};
  int fbWidth_{0};
  int fbHeight_{0};
};
}  // namespace ko

// The application view's resources. Members are destroyed in reverse order,
// fonts first.
struct DrawingResources
{
  Tree<std::unique_ptr<std::vector<uint8_t>>> dataBuffers;
  Tree<std::unique_ptr<VectorImageResource>> vectorImages;
  Tree<std::unique_ptr<ko::DrawableImage>> layers;
  Tree<std::unique_ptr<ImageResource>> images;
  Tree<std::unique_ptr<FontResource>> fonts;
};
