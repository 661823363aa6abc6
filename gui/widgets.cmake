# The GUI's widgets: lines and indicators, the voice meter, the pickers,
# the text label, the panel and the resizer, the dial, the patcher and the
# buttons.
ziru_library(ziru_gui_widgets
  SOURCES
    ${PROJECT_SOURCE_DIR}/gui/widgets/WidgetColors.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/LinesAndIndicators.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/VoiceMeter.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/CollectionPicker.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/TextLabel.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/PanelAndResizer.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/PopupRequest.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/Dial.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/Patcher.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/PatcherJacks.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/ScrollingPickers.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/Buttons.cpp
  LIBS ziru_gui ziru_gui_draw ziru_runtime)
