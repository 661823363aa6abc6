# The GUI's drawing layer (drawing context, resources, drawing utilities and
# the SVG reader) and the Linux platform view (pugl child window, GL 3.3,
# NanoVG). gui/platform.cmake defines the third-party targets used here.
ziru_library(ko_gui_draw
  SOURCES
    ${PROJECT_SOURCE_DIR}/gui/SvgImage.cpp
  LIBS ziru_nanovg)
