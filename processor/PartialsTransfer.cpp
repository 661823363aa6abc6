// The partials set as the message sequence from which the controller
// rebuilds its copy.

#include "processor/PluginProcessor.h"

#include "partials/ZiruPartials.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

uint32 trackBytes(const std::vector<float>& track)
{
  return static_cast<uint32>(track.size() * sizeof(float));
}

}  // namespace

void PluginProcessor::sendPartialsToController(const ZiruPartials* set)
{
  if (!set)
  {
    sendMessageToController(Message(ko::Path("set_prop/partials_found"), Value(false)));
    return;
  }
  const int n = static_cast<int>(set->nPartials);
  sendMessageToController(Message(ko::Path("set_prop/partials_found"), Value(true)));
  sendMessageToController(Message(ko::Path("do/clear_partials")));
  sendMessageToController(Message(ko::Path("do/resize_partials"), Value(n)));
  sendMessageToController(
      Message(ko::Path("view/partials/do/set_partials_duration"), Value(set->timeRange.second)));

  const ko::Path time("partials/time"), amp("partials/amp"), freq("partials/freq"),
      bandwidth("partials/bandwidth"), phase("partials/phase");
  // The count comes from the statistics; partials it names that the set does
  // not hold are not sent.
  const int held = std::min(n, static_cast<int>(set->partials.size()));
  for (int i = 0; i < held; ++i)
  {
    const ZiruPartial& p = set->partials[static_cast<size_t>(i)];
    sendDataToController(i, p.time.data(), trackBytes(p.time), time);
    sendDataToController(i, p.amp.data(), trackBytes(p.amp), amp);
    sendDataToController(i, p.freq.data(), trackBytes(p.freq), freq);
    sendDataToController(i, p.bw.data(), trackBytes(p.bw), bandwidth);
    sendDataToController(i, p.phase.data(), trackBytes(p.phase), phase);
  }
  sendMessageToController(Message(ko::Path("do/end_partials")));
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
