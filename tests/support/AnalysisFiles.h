#pragma once
// Analysis files (".kfo") of a given size for import tests and benchmarks:
// one partial of `points` frames 10 ms apart at 440 Hz, amplitude 0.5, as the
// analysis program writes them. Any thread; allocates.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ko
{
namespace test
{
inline void writeAnalysisText(std::ostream& out, std::size_t points)
{
  out << "{\"fundamental\": 220, \"p0\": {";
  const char* tracks[] = {"time", "amp", "freq", "bw", "phase"};
  for (int t = 0; t < 5; ++t)
  {
    out << (t > 0 ? ", \"" : "\"") << tracks[t] << "\": [";
    for (std::size_t k = 0; k < points; ++k)
    {
      if (k > 0)
        out << ",";
      if (t == 0)
        out << double(k) * 0.01;
      else
        out << (t == 1 ? "0.5" : t == 2 ? "440" : "0");
    }
    out << "]";
  }
  out << "}}";
}

inline std::string analysisText(std::size_t points)
{
  std::ostringstream out;
  writeAnalysisText(out, points);
  return out.str();
}

// Writes the file, making its folder first.
inline void writeAnalysisFile(const std::filesystem::path& file, std::size_t points)
{
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file);
  writeAnalysisText(out, points);
}
}  // namespace test
}  // namespace ko
