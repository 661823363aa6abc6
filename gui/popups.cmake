# The popup frame shared by the editor's popup menus, the item layout, the
# file menu and the message box.
ziru_library(ziru_gui_popups
  SOURCES
    popups/PopupItemLayout.cpp
    popups/PopupMenu.cpp
    popups/PopupFiles.cpp
    popups/PopupMessage.cpp
  LIBS ziru_gui_widgets ziru_gui ziru_gui_draw ziru_params)
