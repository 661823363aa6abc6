# The audio processor: the VST 3 component and its host side (buses, the
# process call and its 64-sample adapter, audio context, MIDI and MPE input).
ziru_library(ziru_processor
  SOURCES
    processor/FloatRingBuffer.cpp
    processor/HostBlockAdapter.cpp
    processor/AudioContext.cpp
    processor/InputVoice.cpp
    processor/NoteConverter.cpp
    processor/SignalProcessor.cpp
    processor/SignalTap.cpp
    processor/PluginProcessor.cpp
    processor/ProcessorHandover.cpp
    processor/ProcessorLearn.cpp
    processor/ProcessorMessages.cpp
    processor/ProcessorState.cpp
    processor/ProcessorSignals.cpp
    processor/PartialsTransfer.cpp
  LIBS ziru_engine ziru_dsp ziru_params ziru_runtime ziru_values ziru_text ziru_vst3 ziru_vst3sdk)
