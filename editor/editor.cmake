# The instrument's editor: the plug-in view, its message handling, style and
# resources, and the panel with its section builders (editor/sections).
ziru_library(ziru_editor
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PluginEditorView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorMessages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorPopups.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorResize.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorStyle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PanelBuild.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Labels.cpp
  LIBS ziru_gui_widgets ziru_gui_platform ziru_gui ziru_resources ziru_stb ziru_controller)
target_compile_definitions(ziru_editor PRIVATE ZIRU_VERSION="${PROJECT_VERSION}")
# The controller makes the editor in createView.
target_link_libraries(ziru_controller PUBLIC ziru_editor)
