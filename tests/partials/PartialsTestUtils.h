// Helpers shared by the partials tests.
#pragma once

#include <string>
#include <vector>

#include "partials/ZiruPartials.h"

namespace partials_test
{

inline std::string dataPath(const char* name)
{
  return std::string(ZIRU_PARTIALS_TEST_DATA) + "/" + name;
}

// A partial with the given times; amp, freq, bw and phase filled from the lists
// or with zeros.
inline ZiruPartial makePartial(std::vector<float> time, std::vector<float> amp = {},
                               std::vector<float> freq = {}, std::vector<float> bw = {})
{
  ZiruPartial p;
  const size_t n = time.size();
  p.time = std::move(time);
  p.amp = amp.empty() ? std::vector<float>(n, 0.f) : std::move(amp);
  p.freq = freq.empty() ? std::vector<float>(n, 0.f) : std::move(freq);
  p.bw = bw.empty() ? std::vector<float>(n, 0.f) : std::move(bw);
  p.phase = std::vector<float>(n, 0.f);
  return p;
}

}  // namespace partials_test
