# The GUI's widgets: lines and indicators, the voice meter, the pickers,
# the text label, the panel and the resizer, the dial, the patcher and the
# buttons.
ziru_library(ziru_gui_widgets
  SOURCES
    widgets/WidgetColors.cpp
    widgets/LinesAndIndicators.cpp
    widgets/VoiceMeter.cpp
    widgets/CollectionPicker.cpp
    widgets/TextLabel.cpp
    widgets/PanelAndResizer.cpp
    widgets/PopupRequest.cpp
    widgets/Dial.cpp
    widgets/Patcher.cpp
    widgets/PatcherJacks.cpp
    widgets/ScrollingPickers.cpp
    widgets/Buttons.cpp
  LIBS ziru_gui ziru_gui_draw ziru_runtime)
