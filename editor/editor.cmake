# The instrument's editor: the plug-in view, its message handling, style and
# resources, and the panel with its section builders (editor/sections).
ziru_library(ziru_editor
  SOURCES
    PluginEditorView.cpp
    EditorMessages.cpp
    PopupController.cpp
    EditorResize.cpp
    EditorStyle.cpp
    EditorPanel.cpp
    PanelBuilder.cpp
    sections/Frame.cpp
    sections/Input.cpp
    sections/Partials.cpp
    sections/Envelopes.cpp
    sections/Pulses.cpp
    sections/PatcherStrip.cpp
    sections/Scope.cpp
    sections/Oscillators.cpp
    sections/Gates.cpp
    sections/Space.cpp
    sections/ResOutput.cpp
    sections/Popups.cpp
  LIBS ziru_editor_displays ziru_editor_popups ziru_gui_popups ziru_gui_widgets ziru_gui_platform ziru_gui ziru_resources ziru_stb ziru_params ziru_partials ziru_runtime ziru_vst3 ziru_vst3sdk)
target_compile_definitions(ziru_editor PRIVATE ZIRU_VERSION="${PROJECT_VERSION}")
