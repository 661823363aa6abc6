// The Linux module entry points a VST 3 host calls right after dlopen and
// right before dlclose. Nothing needs process-wide set-up here beyond
// counting the calls, so nested loads stay balanced.

#include "pluginterfaces/base/fplatform.h"

#include <atomic>

namespace
{
std::atomic<int> moduleCounter{0};
}

extern "C"
{

  SMTG_EXPORT_SYMBOL bool ModuleEntry(void* /*sharedLibraryHandle*/)
  {
    ++moduleCounter;
    return true;
  }

  SMTG_EXPORT_SYMBOL bool ModuleExit()
  {
    if (moduleCounter.load() <= 0)
      return false;
    --moduleCounter;
    return true;
  }

}  // extern "C"
