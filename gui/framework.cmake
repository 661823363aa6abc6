# The GUI framework: widget base, widget tree, container view, application
# view and animations.
ziru_library(ziru_gui
  SOURCES
    ${PROJECT_SOURCE_DIR}/gui/Widget.cpp
    ${PROJECT_SOURCE_DIR}/gui/WidgetCollection.cpp
    ${PROJECT_SOURCE_DIR}/gui/View.cpp
    ${PROJECT_SOURCE_DIR}/gui/AppView.cpp
    ${PROJECT_SOURCE_DIR}/gui/Animation.cpp
  LIBS ziru_params ziru_runtime ziru_gui_draw)
