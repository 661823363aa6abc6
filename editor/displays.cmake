# The editor's live displays: the partials display with its offscreen layer and
# loop markers, and the displays of the processor's published signals.
ziru_library(ziru_editor_displays
  SOURCES
    editor/displays/ZiruPartialsDisplay.cpp
    # Signal displays: envelopes, pulses, space, scope and output.
    editor/displays/VoiceBlock.cpp
    editor/displays/EnvelopePaths.cpp
    editor/displays/EnvelopesDisplay.cpp
    editor/displays/PulsesDisplay.cpp
    editor/displays/SpaceDisplay.cpp
    editor/displays/Scope.cpp
    editor/displays/OutputDisplay.cpp
  LIBS ziru_gui ziru_gui_widgets ziru_gui_draw ziru_partials ziru_params ziru_input)
