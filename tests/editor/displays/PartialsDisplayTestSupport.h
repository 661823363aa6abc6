// Helpers of the partials display tests: small sets with chosen tracks, the
// display's bound parameters with their real descriptions, and signal blobs.
#pragma once

#include <memory>
#include <vector>

#include "core/Value.h"
#include "editor/displays/ZiruPartialsDisplay.h"
#include "params/ParameterList.h"
#include "partials/ZiruPartials.h"

namespace partials_display_test
{
using Steinberg::Vst::ziru::ZiruPartialsDisplay;

struct Track
{
  std::vector<float> time, amp, freq;
};

// A set of the given partials with its statistics computed.
inline ZiruPartials makeSet(const std::vector<Track>& tracks)
{
  ZiruPartials set;
  for (const Track& t : tracks)
  {
    ZiruPartial p;
    p.time = t.time;
    p.amp = t.amp;
    p.freq = t.freq;
    p.bw.assign(t.time.size(), 0.f);
    p.phase.assign(t.time.size(), 0.f);
    set.partials.push_back(std::move(p));
  }
  calcPartialsStats(set);
  return set;
}

// n partials of `frames` frames over [0, duration]; partial i at frequency i.
inline ZiruPartials makeRegularSet(int n, int frames, float duration = 1.f)
{
  std::vector<Track> tracks;
  for (int i = 0; i < n; ++i)
  {
    Track t;
    for (int k = 0; k < frames; ++k)
    {
      t.time.push_back(duration * static_cast<float>(k) / static_cast<float>(frames - 1));
      t.amp.push_back(0.5f);
      t.freq.push_back(static_cast<float>(i));
    }
    tracks.push_back(std::move(t));
  }
  return makeSet(tracks);
}

// Gives the display the real descriptions of the parameters it is bound to,
// as the application view does.
inline void bindParameters(ZiruPartialsDisplay& display)
{
  ko::ParameterDescriptionList list;
  ko::buildParameterDescriptions(list);
  for (const auto& d : list)
  {
    const ko::Path name = ko::getParameterName(*d);
    if (display.isBoundToParam(name))
    {
      display.params.addParameter(*d, name);
      display.params.setNormalizedValue(name, display.params.getDefaultNormalizedValue(name));
    }
  }
}

// Sets a bound parameter from its real value.
inline void setReal(ZiruPartialsDisplay& display, const char* name, float real)
{
  const ko::Path path(name);
  display.handleMessage(Message(ko::Path(ko::Path("set_param"), path),
                                Value(display.params.realToNormalized(Value(real), path))),
                        nullptr);
}

// A "partials_time" value: `blocks` blocks of 64 floats, float p of block v
// being value(v, p).
template <typename F>
Value signalBlob(int blocks, F value)
{
  std::vector<float> floats(static_cast<size_t>(blocks) * 64);
  for (int v = 0; v < blocks; ++v)
    for (int p = 0; p < 64; ++p)
      floats[static_cast<size_t>(v) * 64 + p] = value(v, p);
  return Value(floats.data(), floats.size() * sizeof(float));
}
}  // namespace partials_display_test
