# Note input: the host-block adapter, the audio context with its clock, the
# MIDI and MPE note converter and the voices' note records. Below the engine,
# which reads the records, and the processor, which feeds them.
ziru_library(ziru_input
  SOURCES
    input/HostBlockAdapter.cpp
    input/AudioContext.cpp
    input/InputVoice.cpp
    input/NoteConverter.cpp
  LIBS ziru_dsp ziru_values)
