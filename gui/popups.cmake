# The popup frame shared by the editor's popup menus, the item layout, the
# file menu, the message box, the parameter popup and the file tree picker.
ziru_library(ziru_gui_popups
  SOURCES
    popups/PopupItemLayout.cpp
    popups/PopupMenu.cpp
    popups/PopupFiles.cpp
    popups/PopupMessage.cpp
    popups/PopupParamUtils.cpp
    popups/PopupTreePicker.cpp
  LIBS ziru_gui_widgets ziru_gui ziru_gui_draw ziru_params)
