/* The OpenGL 3 back end of NanoVG and its framebuffer helpers, compiled once
   for the whole plug-in. Needs a GL 3.3 context current when called. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"
#define NANOVG_GL3_IMPLEMENTATION 1
#include "nanovg_gl.h"
#include "nanovg_gl_utils.h"

/* Whether the context draws through this OpenGL 3 back end (and so can have
   GL framebuffers); false for any other NanoVG back end. */
int nvgIsGL3Context(NVGcontext* ctx)
{
  return ctx != NULL && nvgInternalParams(ctx)->renderCreate == glnvg__renderCreate;
}
