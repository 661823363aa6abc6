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
# The 8- and 16-lane paths of the partial bank, the resonators and the
# stereo mix.
ziru_simd_paths(dsp/PartialBank dsp/Resonator dsp/StereoMix)

# The per-parameter LFO and learn modulators read the parameter tree.
ziru_library(ziru_dsp_modulation
  SOURCES
    dsp/ParamModulator.cpp
  LIBS ziru_dsp ziru_params
)
