# Signal-processing and control kernels of the synthesis engine.
ziru_library(ziru_dsp
  SOURCES
    processor/dsp/simd/Cpu.cpp
    processor/dsp/Glide.cpp
    processor/dsp/SoftClip.cpp
    processor/dsp/PulseShapes.cpp
    processor/dsp/Scale.cpp
    processor/dsp/PartialBank.cpp
    processor/dsp/PartialBankAvx2.cpp
    processor/dsp/PartialBankAvx512.cpp
    processor/dsp/Reverb.cpp
    processor/dsp/Resonator.cpp
    processor/dsp/ResonatorAvx2.cpp
    processor/dsp/ResonatorAvx512.cpp
    processor/dsp/StereoMix.cpp
    processor/dsp/StereoMixAvx512.cpp
    processor/dsp/Lfo.cpp
)
# The 8-lane partial bank is built for AVX2 and only called on CPUs that have
# it. No contraction into fused multiply-adds: both paths must round alike.
set_source_files_properties(${PROJECT_SOURCE_DIR}/processor/dsp/PartialBankAvx2.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
# The same for the bank's 16-lane loop and the resonators' 8- and 16-lane kernels.
set_source_files_properties(${PROJECT_SOURCE_DIR}/processor/dsp/PartialBankAvx512.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx512f;-ffp-contract=off")
set_source_files_properties(${PROJECT_SOURCE_DIR}/processor/dsp/ResonatorAvx2.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
set_source_files_properties(${PROJECT_SOURCE_DIR}/processor/dsp/ResonatorAvx512.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx512f;-ffp-contract=off")
# The stereo mix's 16-lane path.
set_source_files_properties(${PROJECT_SOURCE_DIR}/processor/dsp/StereoMixAvx512.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx512f;-ffp-contract=off")

# The per-parameter LFO and learn modulators read the parameter tree.
ziru_library(ziru_dsp_modulation
  SOURCES
    processor/dsp/ParamModulator.cpp
  LIBS ziru_dsp ziru_params
)
