#pragma once
// How long the instrument may still sound after its last note-off, at the
// settings that shape the end of a note: the envelopes' release as it really
// runs (scaled across the partials and, when the envelopes follow pitch,
// slowed for the lowest note), the gates closing behind them, the
// resonators ringing out, and the reverb. Each is taken down to 60 dB below
// the note's level.
//
// A pure function: any thread, allocates nothing, takes no lock.

namespace ko
{

struct TailSettings
{
  double sampleRate = 48000.0;
  float envRelease = 0.f;  // seconds
  float envHiScale = 1.f;  // "env/hi_scale"
  float envScale = 0.f;    // "env/scale": off, velocity, pitch, both
  float gatesDecay = 1.f;  // "gates/decay"
  bool gatesLopass = false;
  float resFreq = 440.f;  // hertz
  float resQ = 0.5f;
  float resMode = 0.f;  // low-pass, band-pass, high-pass, through
  float reverb = 0.f;   // the room: 0 anechoic
};

// The tail in seconds; infinite when a stage never falls 60 dB.
double tailSeconds(const TailSettings& s);

}  // namespace ko
