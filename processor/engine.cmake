# The synthesis engine: voices with their chain of stages, the patcher, the
# mix, reverb, soft clip and output gain, run once per 64-sample vector.
ziru_library(ziru_engine
  SOURCES
    Voice.cpp
    Engine.cpp
    stages/SpaceStage.cpp
    stages/PlaybackStage.cpp
    stages/EnvelopeStage.cpp
    stages/OscillatorStage.cpp
    stages/PulseStage.cpp
    stages/GateStage.cpp
    stages/OutputStages.cpp
  LIBS ziru_processor ziru_dsp ziru_dsp_modulation ziru_partials ziru_params)
