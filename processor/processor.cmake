# The audio processor: the VST 3 component on top of the engine and the note
# input (buses, the process call, state, messages, MIDI learn, the published
# signals).
ziru_library(ziru_processor
  SOURCES
    SignalProcessor.cpp
    SignalTap.cpp
    PluginProcessor.cpp
    ProcessorHandover.cpp
    MidiLearn.cpp
    ProcessorMessages.cpp
    ProcessorState.cpp
    SignalPublisher.cpp
    PartialsTransfer.cpp
    PartialsCache.cpp
    TailLength.cpp
  LIBS ziru_engine ziru_input ziru_dsp ziru_params ziru_runtime ziru_values ziru_text ziru_vst3 ziru_vst3sdk)
