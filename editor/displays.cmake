# The editor's live displays: the partials display with its offscreen layer and
# loop markers, and the displays of the processor's published signals.
ziru_library(ziru_editor_displays
  SOURCES
    displays/ZiruPartialsDisplay.cpp
    displays/PartialsLoopMarkers.cpp
    # Signal displays: envelopes, pulses, space, scope and output.
    displays/VoiceBlock.cpp
    displays/EnvelopePaths.cpp
    displays/EnvelopesDisplay.cpp
    displays/PulsesDisplay.cpp
    displays/SpaceDisplay.cpp
    displays/ScopeDisplay.cpp
    displays/OutputDisplay.cpp
  LIBS ziru_gui ziru_gui_widgets ziru_gui_draw ziru_partials ziru_params ziru_values)
