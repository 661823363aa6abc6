# The GUI's drawing layer (drawing context, resources, drawing utilities and
# the SVG reader) and the Linux platform view (pugl child window, GL 3.3,
# NanoVG). gui/platform.cmake defines the third-party targets used here.
ziru_library(ziru_gui_draw
  SOURCES
    SvgImage.cpp
    DrawingResources.cpp
    DrawingUtils.cpp
  LIBS ziru_values ziru_text ziru_nanovg)

ziru_library(ziru_gui_platform
  SOURCES
    platform/PuglEvents.cpp
    platform/PlatformView.cpp
  LIBS ziru_gui_draw ziru_pugl ziru_vst3sdk)
