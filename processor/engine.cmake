# The synthesis engine: voices with their chain of stages, the patcher, the
# mix, reverb, soft clip and output gain, run once per 64-sample vector.
ziru_library(ziru_engine
  SOURCES
    engine/Voice.cpp
    engine/ParamBinding.cpp
    engine/Patcher.cpp
    engine/Engine.cpp
    engine/PatcherAvx2.cpp
    engine/PatcherAvx512.cpp
    stages/SpaceStage.cpp
    stages/PlaybackStage.cpp
    stages/PlaybackAvx2.cpp
    stages/PlaybackAvx512.cpp
    stages/EnvelopeStage.cpp
    stages/EnvelopeAvx2.cpp
    stages/EnvelopeAvx512.cpp
    stages/OscillatorStage.cpp
    stages/OscillatorAvx2.cpp
    stages/OscillatorAvx512.cpp
    stages/PulseStage.cpp
    stages/PulseAvx2.cpp
    stages/PulseAvx512.cpp
    stages/ScopeStage.cpp
    stages/GateStage.cpp
    stages/GateAvx2.cpp
    stages/GateAvx512.cpp
    stages/PlacementStage.cpp
    stages/PlacementAvx2.cpp
    stages/PlacementAvx512.cpp
    stages/SpaceAvx2.cpp
    stages/SpaceAvx512.cpp
    stages/ResonatorStage.cpp
    stages/OutputStage.cpp
    stages/Stage.cpp
  LIBS ziru_input ziru_dsp ziru_dsp_modulation ziru_partials ziru_params)
# The 8- and 16-lane paths of the patcher, the placement gains, the
# oscillators, the space, the envelopes, the pulses, the playback and the
# gates.
ziru_simd_paths(engine/Patcher stages/Placement stages/Oscillator stages/Space stages/Envelope
  stages/Pulse stages/Playback stages/Gate)
