# The popup frame shared by the editor's popup menus, the item layout, the
# file menu, the message box, the parameter popup and the file tree picker.
ziru_library(ziru_gui_popups
  SOURCES
    ${PROJECT_SOURCE_DIR}/gui/popups/PopupItemLayout.cpp
    ${PROJECT_SOURCE_DIR}/gui/popups/PopupMenu.cpp
    ${PROJECT_SOURCE_DIR}/gui/popups/PopupFiles.cpp
    ${PROJECT_SOURCE_DIR}/gui/popups/PopupMessage.cpp
    ${PROJECT_SOURCE_DIR}/gui/popups/PopupParamUtils.cpp
    ${PROJECT_SOURCE_DIR}/gui/popups/PopupTreePicker.cpp
  LIBS ziru_gui_widgets ziru_gui ziru_gui_draw ziru_params)
