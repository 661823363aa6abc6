// The pulses stage's lane work on 16 lanes (partials). Built with AVX-512
// enabled and used only when the CPU reports it (see PulseStage.cpp).

#include "processor/dsp/simd/Lanes16.h"
#include "processor/stages/PulseKernel.h"

namespace ko
{

const detail::PulsePath detail::kPulsePathAvx512 = pulsePathFor<simd::Lanes16>();

}  // namespace ko
