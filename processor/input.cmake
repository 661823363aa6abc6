# Note input: the host-block adapter, the audio context with its clock, the
# MIDI and MPE note converter and the voices' note records. Below the engine,
# which reads the records, and the processor, which feeds them.
ziru_library(ziru_input
  SOURCES
    processor/input/FloatRingBuffer.cpp
    processor/input/HostBlockAdapter.cpp
    processor/input/AudioContext.cpp
    processor/input/InputVoice.cpp
    processor/input/NoteConverter.cpp
  LIBS ziru_dsp)
