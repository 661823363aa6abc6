// The pulses stage's lane work on 8 lanes (partials). Built with AVX2
// enabled and used only when the CPU reports it (see PulseStage.cpp).

#include "processor/dsp/simd/Lanes8.h"
#include "processor/stages/PulseKernel.h"

namespace ko
{

const detail::PulsePath detail::kPulsePathAvx2 = pulsePathFor<simd::Lanes8>();

}  // namespace ko
