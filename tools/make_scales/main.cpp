// make_scales: writes the standard tunings into the user's Scales data
// folder (Music/Orvane/Scales). Files that already exist are left alone, so
// a user's own file of the same name is never replaced; running it again
// installs only what is missing. Exit status 0 when every file is present.
#include <iostream>
#include <sstream>
#include <string>

#include "tools/make_scales/StandardScales.h"

int main(int argc, char** argv)
{
  if (argc > 1)
  {
    std::cerr << "usage: " << argv[0] << "\n"
              << "Installs the standard tunings into the Scales data folder; takes no arguments.\n";
    return 2;
  }
  std::ostringstream err;
  const bool ok = installStandardScales(std::cout, err);
  const std::string failures = err.str();
  for (size_t start = 0; start < failures.size();)
  {
    const size_t end = failures.find('\n', start);
    std::cerr << "make_scales: " << failures.substr(start, end - start) << "\n";
    start = end == std::string::npos ? failures.size() : end + 1;
  }
  return ok ? 0 : 1;
}
