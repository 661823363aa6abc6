// The factory partials sets, made from first principles: Fourier series of
// the classic waveforms and a bell of inharmonic, decaying modes.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "partials/ZiruPartials.h"

struct FactoryPartialsSet
{
  std::string name;  // data-folder name without extension, e.g. "synthetic/tones/saw"
  std::unique_ptr<ZiruPartials> set;
};

// Times of a sustained tone: silent until the first frame at 2 ms, a 5 ms
// rise, a steady state on a 20 ms grid and a 50 ms fade to the end.
constexpr float kToneDuration = 8.0f;
constexpr float kFirstFrameTime = 0.002f;
constexpr float kRiseTime = 0.005f;
constexpr float kFadeTime = 0.05f;
constexpr float kFrameStep = 0.02f;
constexpr float kFactoryFundamental = 220.0f;

// A sustained harmonic tone of 64 partials: partial k has the harmonic number
// harmonics[k] and the weight weights[k]; the weights are scaled so that the
// partials' amplitudes sum to 1 in the steady state.
std::unique_ptr<ZiruPartials> makeHarmonicTone(const std::vector<float>& harmonics,
                                               const std::vector<float>& weights,
                                               const char* source);

std::unique_ptr<ZiruPartials> makeSaw();       // harmonics 1..64, amplitude 1/n
std::unique_ptr<ZiruPartials> makeSquare();    // odd harmonics 1..127, amplitude 1/n
std::unique_ptr<ZiruPartials> makeTriangle();  // odd harmonics 1..127, amplitude 1/n^2
std::unique_ptr<ZiruPartials> makeBell();      // inharmonic modes with exponential decays

// Every factory set with its name, the saw first.
std::vector<FactoryPartialsSet> makeFactoryPartials();

// Writes every factory set into the user's Partials data folder
// (Music/Orvane/Ziru/Partials under the current HOME), keeping files that
// already exist; each file gets a line on out ("installed" or "kept"), each
// failure one on err. True when every factory file is there and loads.
bool installFactoryPartials(std::ostream& out, std::ostream& err);
