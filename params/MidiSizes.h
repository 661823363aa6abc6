#pragma once
// The sizes of the MIDI input the instrument maps: 16 channels of 130
// controller slots each (controllers 0 ... 127, then channel pressure and
// pitch bend). The host sees one hidden parameter per channel and slot,
// after the automatable ones; a learn input follows one slot on any channel.
// Constants only: usable from any thread.

#include <cstdint>

namespace ko
{
constexpr int kMidiChannels = 16;
constexpr int kMidiControllerSlots = 130;
constexpr uint32_t kMidiControllerParameters = kMidiChannels * kMidiControllerSlots;
}  // namespace ko
