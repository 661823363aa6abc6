# The GUI's passive widgets: lines and indicators, the voice meter, the
# collection picker, the text label, the panel and the resizer; and the
# buttons.
ziru_library(ziru_gui_widgets
  SOURCES
    ${PROJECT_SOURCE_DIR}/gui/widgets/WidgetColors.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/LinesAndIndicators.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/VoiceMeter.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/CollectionPicker.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/TextLabel.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/PanelAndResizer.cpp
    ${PROJECT_SOURCE_DIR}/gui/widgets/Buttons.cpp
  LIBS ziru_gui ziru_gui_draw ziru_runtime)
