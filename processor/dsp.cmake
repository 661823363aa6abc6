# Signal-processing and control kernels of the synthesis engine.
ziru_library(ziru_dsp
  SOURCES
    dsp/simd/Cpu.cpp
    dsp/Glide.cpp
    dsp/SoftClip.cpp
    dsp/PulseShapes.cpp
    dsp/Scale.cpp
    dsp/PartialBank.cpp
    dsp/PartialBankAvx2.cpp
    dsp/PartialBankAvx512.cpp
    dsp/Reverb.cpp
    dsp/Resonator.cpp
    dsp/ResonatorAvx2.cpp
    dsp/ResonatorAvx512.cpp
    dsp/StereoMix.cpp
    dsp/StereoMixAvx2.cpp
    dsp/StereoMixAvx512.cpp
    dsp/Lfo.cpp
)
# The 8-lane partial bank is built for AVX2 and only called on CPUs that have
# it. No contraction into fused multiply-adds: both paths must round alike.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/dsp/PartialBankAvx2.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
# The same for the bank's 16-lane loop and the resonators' 8- and 16-lane kernels.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/dsp/PartialBankAvx512.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx512f;-ffp-contract=off")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/dsp/ResonatorAvx2.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/dsp/ResonatorAvx512.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx512f;-ffp-contract=off")
# The stereo mix's 8- and 16-lane paths.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/dsp/StereoMixAvx2.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/dsp/StereoMixAvx512.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx512f;-ffp-contract=off")

# The per-parameter LFO and learn modulators read the parameter tree.
ziru_library(ziru_dsp_modulation
  SOURCES
    dsp/ParamModulator.cpp
  LIBS ziru_dsp ziru_params
)
