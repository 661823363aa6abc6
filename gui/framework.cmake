# The GUI framework: widget base, widget tree, container view, application
# view and animations.
ziru_library(ko_gui
  SOURCES
    ${PROJECT_SOURCE_DIR}/gui/Widget.cpp
    ${PROJECT_SOURCE_DIR}/gui/WidgetCollection.cpp
    ${PROJECT_SOURCE_DIR}/gui/View.cpp
    ${PROJECT_SOURCE_DIR}/gui/AppView.cpp
    ${PROJECT_SOURCE_DIR}/gui/Animation.cpp
  LIBS ziru_params ko_runtime ko_gui_draw)
