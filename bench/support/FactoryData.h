// The factory data a bench plays with, installed as the set-up installs it:
// the factory partials (the default patch's "synthetic/tones/saw.ziru") and
// the standard tunings (the default patch's "12-equal.scl"), into the Music
// folder of the current HOME (a bench sets a home of its own first,
// ko::test::TemporaryHome). Main thread; writes files.
#pragma once

#include <cstdio>
#include <sstream>

#include "tools/make_partials/FactoryPartials.h"
#include "tools/make_scales/StandardScales.h"

namespace benchsupport
{
// False, with the reason printed, when a file could not be installed.
inline bool installFactoryData()
{
  std::ostringstream out, err;
  if (!installFactoryPartials(out, err))
  {
    std::printf("the factory partials could not be installed: %s\n", err.str().c_str());
    return false;
  }
  if (!installStandardScales(out, err))
  {
    std::printf("the standard tunings could not be installed: %s\n", err.str().c_str());
    return false;
  }
  return true;
}
}  // namespace benchsupport
