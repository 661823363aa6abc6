// The partials playback's lane work on 16 lanes (partials). Built with AVX-512
// enabled and used only when the CPU reports it (see PlaybackStage.cpp).

#include "processor/dsp/simd/Lanes16.h"
#include "processor/stages/PlaybackKernel.h"

namespace ko
{

const detail::PlaybackPath detail::kPlaybackPathAvx512 = playbackPathFor<simd::Lanes16>();

}  // namespace ko
