# The audio processor: the VST 3 component and its host side (buses, the
# process call and its 64-sample adapter, audio context, MIDI and MPE input).
ziru_library(ziru_processor
  SOURCES
    FloatRingBuffer.cpp
    HostBlockAdapter.cpp
    AudioContext.cpp
    InputVoice.cpp
    NoteConverter.cpp
    SignalProcessor.cpp
    SignalTap.cpp
    PluginProcessor.cpp
    ProcessorHandover.cpp
    ProcessorLearn.cpp
    ProcessorMessages.cpp
    ProcessorState.cpp
    ProcessorSignals.cpp
    PartialsTransfer.cpp
  LIBS ziru_engine ziru_dsp ziru_params ziru_runtime ziru_values ziru_text ziru_vst3 ziru_vst3sdk)
