# The synthesis engine: voices with their chain of stages, the patcher, the
# mix, reverb, soft clip and output gain, run once per 64-sample vector.
ziru_library(ziru_engine
  SOURCES
    processor/engine/Voice.cpp
    processor/engine/ParamBinding.cpp
    processor/engine/Patcher.cpp
    processor/engine/Engine.cpp
    processor/stages/SpaceStage.cpp
    processor/stages/PlaybackStage.cpp
    processor/stages/EnvelopeStage.cpp
    processor/stages/OscillatorStage.cpp
    processor/stages/PulseStage.cpp
    processor/stages/ScopeStage.cpp
    processor/stages/GateStage.cpp
    processor/stages/PlacementStage.cpp
    processor/stages/ResonatorStage.cpp
    processor/stages/OutputStage.cpp
  LIBS ziru_input ziru_dsp ziru_dsp_modulation ziru_partials ziru_params)
