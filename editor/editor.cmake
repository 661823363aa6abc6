# The instrument's editor: the plug-in view, its message handling, style and
# resources, and the panel with its section builders (editor/sections).
ziru_library(ziru_editor
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PluginEditorView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorMessages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorStyle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PanelBuild.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Labels.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/DepthDials.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Partials.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Envelopes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Pulses.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/PatcherStrip.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Scope.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Oscillators.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Gates.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Space.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/ResOutput.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sections/Popups.cpp
  LIBS ziru_editor_displays ziru_gui_popups ziru_gui_widgets ziru_gui_platform ziru_gui ziru_resources ziru_stb ziru_controller)
target_compile_definitions(ziru_editor PRIVATE ZIRU_VERSION="${PROJECT_VERSION}")
# The controller makes the editor in createView.
target_link_libraries(ziru_controller PUBLIC ziru_editor)
