# Third-party drawing and windowing code for the editor: NanoVG (OpenGL 3 back
# end) and pugl (X11 with OpenGL), both compiled from the dpf-source package's
# installed sources under ${DPF_SRC_DIR}; nothing of them is copied here.
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(X11 REQUIRED)

set(ZIRU_NANOVG_DIR ${DPF_SRC_DIR}/nanovg)
set(ZIRU_PUGL_DIR ${DPF_SRC_DIR}/pugl-upstream)
if(NOT EXISTS ${ZIRU_NANOVG_DIR}/nanovg_gl.h OR NOT EXISTS ${ZIRU_PUGL_DIR}/src/x11_gl.c)
  message(FATAL_ERROR "NanoVG or pugl sources not found under ${DPF_SRC_DIR}: run scripts/setup.sh")
endif()

# NanoVG with fontstash and its own stb copies (renamed symbols), plus the GL3
# back end and the framebuffer helpers implemented in gui/platform/nanovg_gl3.c.
ziru_sources(_ziru_nanovg_ours platform/nanovg_gl3.c)
add_library(ziru_nanovg STATIC ${ZIRU_NANOVG_DIR}/nanovg.c ${_ziru_nanovg_ours})
# This NanoVG copy is written to be compiled as C++ (its header keeps C linkage).
set_source_files_properties(${ZIRU_NANOVG_DIR}/nanovg.c PROPERTIES LANGUAGE CXX)
target_include_directories(ziru_nanovg SYSTEM PUBLIC ${ZIRU_NANOVG_DIR})
target_compile_definitions(ziru_nanovg PUBLIC NANOVG_GL3=1)
# Its stb_truetype copy is kept private (static) and a stray stb_image helper
# renamed, so that they cannot clash with another stb implementation linked
# into the same plug-in.
target_compile_definitions(ziru_nanovg PRIVATE
  STBTT_STATIC=1 stbi__tga_read_rgb16=ziru_nanovg_stbi__tga_read_rgb16)
target_compile_options(ziru_nanovg PRIVATE -w)
set_target_properties(ziru_nanovg PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
target_link_libraries(ziru_nanovg PUBLIC OpenGL::GL m)
if(ZIRU_SANITIZE)
  # Its stb_image JPEG decoder shifts negative values by design (the editor's
  # background is a JPEG).
  target_compile_options(ziru_nanovg PRIVATE -fno-sanitize=shift)
endif()

# pugl: the X11 platform and its OpenGL (GLX) back end only. This copy's
# header declares no C linkage, so it is compiled as C++ like its users.
set(_ziru_pugl_sources
  ${ZIRU_PUGL_DIR}/src/common.c
  ${ZIRU_PUGL_DIR}/src/internal.c
  ${ZIRU_PUGL_DIR}/src/x11.c
  ${ZIRU_PUGL_DIR}/src/x11_gl.c)
set_source_files_properties(${_ziru_pugl_sources} PROPERTIES LANGUAGE CXX)
add_library(ziru_pugl STATIC ${_ziru_pugl_sources})
target_include_directories(ziru_pugl SYSTEM PUBLIC ${ZIRU_PUGL_DIR}/include)
target_compile_definitions(ziru_pugl
  PUBLIC PUGL_STATIC=1 PUGL_DISABLE_DEPRECATED=1 "PUGL_API="
  PRIVATE PUGL_INTERNAL=1)
target_compile_options(ziru_pugl PRIVATE -w)
set_target_properties(ziru_pugl PROPERTIES CXX_VISIBILITY_PRESET hidden)
target_link_libraries(ziru_pugl PUBLIC OpenGL::GL OpenGL::GLX X11::X11 m)
