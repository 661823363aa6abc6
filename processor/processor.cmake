# The audio processor: the VST 3 component on top of the engine and the note
# input (buses, the process call, state, messages, MIDI learn, the published
# signals).
ziru_library(ziru_processor
  SOURCES
    processor/AudioEffect.cpp
    processor/SignalProcessor.cpp
    processor/SignalTap.cpp
    processor/PluginProcessor.cpp
    processor/ProcessorHandover.cpp
    processor/ProcessorLearn.cpp
    processor/ProcessorMessages.cpp
    processor/ProcessorState.cpp
    processor/ProcessorSignals.cpp
    processor/PartialsTransfer.cpp
  LIBS ziru_engine ziru_input ziru_dsp ziru_params ziru_runtime ziru_values ziru_text ziru_vst3sdk)
