#include "processor/TailLength.h"

#include "core/Numeric.h"
#include "processor/dsp/Resonator.h"
#include "processor/dsp/Reverb.h"
#include "processor/stages/EnvelopeStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ko
{

namespace
{

// 60 dB as a natural logarithm of an amplitude ratio.
constexpr double kSixtyDecibels = 6.907755278982137;
// The lowest pitch a note reaches, in octaves from 440 Hz: key 0 with two
// octaves of bend below it.
constexpr double kLowestPitchOctaves = -8.0;
// The lowest partial the gates' low-pass follows, in hertz.
constexpr double kLowestPartialHz = 20.0;
// Glides and ramps that follow the envelopes (the gates' levels, the
// output's gain).
constexpr double kRampSeconds = 0.1;

// The envelopes end their release at exactly 0, whatever their curve: it
// lasts the release time of the highest partial's scale, at the stage's
// rate (which follows pitch in the "pitch" and "both" scale modes).
double envelopeSeconds(const TailSettings& s)
{
  const double release = std::max(static_cast<double>(s.envRelease), 0.0001);
  const double hi = static_cast<double>(s.envHiScale) + 0.001;
  double seconds = release * std::max(1.0, hi);
  const int32_t mode = truncateOrZero(s.envScale);
  if (mode == kEnvScalePitch || mode == kEnvScaleBoth)
    seconds /= std::exp2(kLowestPitchOctaves * 0.5849625);
  return seconds;
}

// A closing gate falls by a fixed share per vector, slowest below half
// open; with the low-pass that share follows the partial's pitch.
double gateSeconds(const TailSettings& s)
{
  const double rate = s.sampleRate;
  const double decay = std::max(static_cast<double>(s.gatesDecay), 0.0);
  double base = decay > 0.0 ? 64.0 / (rate * decay) : std::numeric_limits<double>::infinity();
  if (s.gatesLopass)
    base *= kLowestPartialHz / 440.0;
  const double share = std::min(base * 2.2, 0.75);
  if (!(share > 0.0))
    return std::numeric_limits<double>::infinity();
  const double vectors = kSixtyDecibels / -std::log1p(-share);
  return vectors * 64.0 / rate;
}

// The resonators' ladder rings out at the decay rate of its slowest poles:
// four stages of rate G s in a loop of gain K s^-3.
double resonatorSeconds(const TailSettings& s)
{
  if (truncateOrZero(s.resMode) == kResonatorThrough)
    return 0.0;
  const double fastRate = 4.0 * s.sampleRate;
  const double f = std::min(std::max(static_cast<double>(s.resFreq), 1.0), fastRate * 0.25);
  const double q = std::min(std::max(static_cast<double>(s.resQ), 0.01), 0.99);
  const double g = 0.25 * f * 3.9207078216772118;
  const double k = q * 4.0 * (1.2 - 3.0 * f / fastRate);
  const double gain = 1.6025640964508057;
  const double loop = std::pow(std::max(k, 0.0) / (gain * gain * gain), 0.25);
  const double sigma = g * gain * (1.0 - std::sqrt(0.5) * loop);
  if (!(sigma > 0.0))
    return std::numeric_limits<double>::infinity();
  return kSixtyDecibels / sigma;
}

// The reverb's loop loses 60 dB in 0.8 * 25^decay seconds.
double reverbSeconds(const TailSettings& s)
{
  const ReverbRoom room = reverbRoom(truncateOrZero(s.reverb));
  if (!(room.inputLevel > 0.f))
    return 0.0;
  if (room.decay >= 1.f)
    return std::numeric_limits<double>::infinity();
  return 0.8 * std::pow(25.0, static_cast<double>(room.decay));
}

}  // namespace

double tailSeconds(const TailSettings& s)
{
  return envelopeSeconds(s) + gateSeconds(s) + resonatorSeconds(s) + reverbSeconds(s) +
         kRampSeconds;
}

}  // namespace ko
