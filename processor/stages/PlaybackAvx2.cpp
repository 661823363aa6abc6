// The partials playback's lane work on 8 lanes (partials). Built with AVX2
// enabled and used only when the CPU reports it (see PlaybackStage.cpp).

#include "processor/dsp/simd/Lanes8.h"
#include "processor/stages/PlaybackKernel.h"

namespace ko
{

const detail::PlaybackPath detail::kPlaybackPathAvx2 = playbackPathFor<simd::Lanes8>();

}  // namespace ko
