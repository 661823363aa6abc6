# The instrument's live displays: the partials display with its offscreen
# layer and loop markers.
ziru_library(ziru_editor_displays
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/displays/ZiruPartialsDisplay.cpp
  LIBS ziru_gui ziru_gui_widgets ziru_gui_draw ziru_partials ziru_params)
