# The GUI's passive widgets: lines and indicators, the voice meter, the
# collection picker, the text label, the panel and the resizer.
ziru_library(ziru_gui_widgets
  SOURCES
    widgets/WidgetColors.cpp
    widgets/LinesAndIndicators.cpp
    widgets/VoiceMeter.cpp
    widgets/CollectionPicker.cpp
    widgets/TextLabel.cpp
    widgets/PanelAndResizer.cpp
  LIBS ziru_gui ziru_gui_draw ziru_runtime)
