#pragma once
// The one way tests look inside the edit controller: its parameter tree, the
// parameter lists, its actor names and the partials it received.

#include "controller/PluginController.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

class PluginControllerProbe
{
 public:
  // These two also serve the bundle test, which reads a controller that the
  // loaded bundle made and cannot see its type information: no dynamic-type
  // check on them in the sanitizer build.
  __attribute__((no_sanitize("vptr"))) explicit PluginControllerProbe(PluginController* controller)
      : controller_(*controller)
  {
  }

  ko::ParameterTree& paramTree() const { return controller_.paramTree_; }
  const std::vector<ko::Path>& automatableParamNames() const
  {
    return controller_.automatableParamNames_;
  }
  const std::vector<ko::Path>& processorStateParamNames() const
  {
    return controller_.processorStateParamNames_;
  }
  const std::vector<ko::Path>& controllerStateParamNames() const
  {
    return controller_.controllerStateParamNames_;
  }
  __attribute__((no_sanitize("vptr"))) int32 instanceNumber() const
  {
    return controller_.instanceNumber_;
  }
  ko::Path actorName() const { return controller_.actorName_; }
  ko::Path viewName() const { return controller_.viewName_; }
  ko::Path learnParamPath() const { return controller_.learnParamPath_; }
  std::shared_ptr<ZiruPartials>& partials() const { return controller_.partials_; }
  int32 partialsFound() const { return controller_.partialsFound_; }
  void pauseAndClearProcessor() const { controller_.pauseAndClearProcessor(); }
  std::unique_lock<std::recursive_mutex> lockParams() const { return controller_.lockParams(); }
  Timers& timers() const { return *controller_.timers_; }
  std::vector<uint8_t> getPatchAsBinary() const { return controller_.patches_.getPatchAsBinary(); }

 private:
  PluginController& controller_;
};

inline PluginControllerProbe probe(PluginController* controller)
{
  return PluginControllerProbe(controller);
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
