# The GUI framework: widget base, widget tree, container view, application
# view and animations.
ziru_library(ziru_gui
  SOURCES
    Widget.cpp
    WidgetCollection.cpp
    View.cpp
    AppView.cpp
    Animation.cpp
  LIBS ziru_params ziru_runtime ziru_gui_draw)
