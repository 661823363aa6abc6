// NanoVG with its OpenGL 3 back end and framebuffer helpers, included in the
// right order with C linkage for the helpers.
// Main thread, with the view's GL context current.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"
#include "nanovg_gl.h"

extern "C"
{
#include "nanovg_gl_utils.h"

  // Whether the context draws through the OpenGL 3 back end; false for any
  // other NanoVG back end (such as the tests' recording context).
  int nvgIsGL3Context(NVGcontext* ctx);
}
