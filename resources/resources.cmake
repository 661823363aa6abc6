# The editor's resources, embedded into the plug-in at build time: the panel
# font's two faces (Debian's fonts-roboto-unhinted), the generated paper
# background, colour ramps and wordmark (tools/make_resources) and the icons
# drawn for the editor (resources/icons).
set(ZIRU_FONT_DIR /usr/share/fonts/truetype/roboto/unhinted
    CACHE PATH "Folder of the Roboto Condensed faces (fonts-roboto-unhinted)")
foreach(_face Regular Italic Bold)
  if(NOT EXISTS ${ZIRU_FONT_DIR}/RobotoCondensed-${_face}.ttf)
    message(FATAL_ERROR "RobotoCondensed-${_face}.ttf not found in ${ZIRU_FONT_DIR}: run scripts/setup.sh")
  endif()
endforeach()

set(_ziru_gen_dir ${CMAKE_BINARY_DIR}/resources)
set(_ziru_generated
  ${_ziru_gen_dir}/background.jpg ${_ziru_gen_dir}/spectrum3.png
  ${_ziru_gen_dir}/spectrum4.png ${_ziru_gen_dir}/masthead.svg)
add_custom_command(
  OUTPUT ${_ziru_generated}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_ziru_gen_dir}
  COMMAND ziru-make-resources ${_ziru_gen_dir}
          ${ZIRU_FONT_DIR}/RobotoCondensed-Bold.ttf ${ZIRU_FONT_DIR}/RobotoCondensed-Regular.ttf
  DEPENDS ziru-make-resources
  COMMENT "Generating the editor's background, colour ramps and wordmark"
  VERBATIM)

# Name, file; the icons in the order the editor loads them.
set(_ziru_icons ellipsis ellipsis_small file close back exp_down exp_up ramp_down ramp_up
  rectangle2 gauss gauss_inv seq_ab)
set(_ziru_embed_args
  orvanesans=${ZIRU_FONT_DIR}/RobotoCondensed-Regular.ttf
  orvanesansoblique=${ZIRU_FONT_DIR}/RobotoCondensed-Italic.ttf
  background=${_ziru_gen_dir}/background.jpg
  spectrum3=${_ziru_gen_dir}/spectrum3.png
  spectrum4=${_ziru_gen_dir}/spectrum4.png
  masthead=${_ziru_gen_dir}/masthead.svg)
set(_ziru_embed_files
  ${ZIRU_FONT_DIR}/RobotoCondensed-Regular.ttf ${ZIRU_FONT_DIR}/RobotoCondensed-Italic.ttf
  ${_ziru_generated})
foreach(_icon ${_ziru_icons})
  list(APPEND _ziru_embed_args ${_icon}=${CMAKE_CURRENT_LIST_DIR}/icons/${_icon}.svg)
  list(APPEND _ziru_embed_files ${CMAKE_CURRENT_LIST_DIR}/icons/${_icon}.svg)
endforeach()

add_custom_command(
  OUTPUT ${_ziru_gen_dir}/EmbeddedResourceData.cpp
  COMMAND ziru-embed-resources ${_ziru_gen_dir}/EmbeddedResourceData.cpp ${_ziru_embed_args}
  DEPENDS ziru-embed-resources ${_ziru_embed_files}
  COMMENT "Embedding the editor's resources"
  VERBATIM)

ziru_library(ziru_resources
  SOURCES
    EmbeddedResources.cpp
    ${_ziru_gen_dir}/EmbeddedResourceData.cpp)
