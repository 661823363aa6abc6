/*
 * Sends a partials set to the controller as one ordered message sequence: a found flag, clear,
 * resize to the statistics' count, the duration (the end of the time range), then five float
 * tracks for each held partial, and an end marker. Each track goes as raw bytes tagged with the
 * partial's index and its track path. A null set sends only the found flag, as false.
 */
#include "processor/PartialsTransfer.h"

#include <algorithm>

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
  // Bytes of a track's floats: 100 samples give 400 bytes.
  return static_cast<uint32>(track.size() * sizeof(float));
}

}  // namespace

void sendPartials(ControllerOutlet& outlet, const ZiruPartials* set)
{
  if (!set)
  {
    outlet.sendMessageToController(Message(ko::Path("set_prop/partials_found"), Value(false)));
    return;
  }
  const int n = static_cast<int>(set->nPartials);
  outlet.sendMessageToController(Message(ko::Path("set_prop/partials_found"), Value(true)));
  outlet.sendMessageToController(Message(ko::Path("do/clear_partials")));
  outlet.sendMessageToController(Message(ko::Path("do/resize_partials"), Value(n)));
  outlet.sendMessageToController(
      Message(ko::Path("view/partials/do/set_partials_duration"), Value(set->timeRange.second)));

  const ko::Path time("partials/time"), amp("partials/amp"), freq("partials/freq"),
      bandwidth("partials/bandwidth"), phase("partials/phase");
  // The count comes from the statistics; partials it names that the set does
  // not hold are not sent.
  const int held = std::min(n, static_cast<int>(set->partials.size()));
  for (int i = 0; i < held; ++i)
  {
    const ZiruPartial& p = set->partials[static_cast<size_t>(i)];
    outlet.sendDataToController(i, p.time.data(), trackBytes(p.time), time);
    outlet.sendDataToController(i, p.amp.data(), trackBytes(p.amp), amp);
    outlet.sendDataToController(i, p.freq.data(), trackBytes(p.freq), freq);
    outlet.sendDataToController(i, p.bw.data(), trackBytes(p.bw), bandwidth);
    outlet.sendDataToController(i, p.phase.data(), trackBytes(p.phase), phase);
  }
  // Sent also when no partial is held, so every non-null set ends its sequence with it.
  outlet.sendMessageToController(Message(ko::Path("do/end_partials")));
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
