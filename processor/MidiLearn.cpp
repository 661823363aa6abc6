/*
 * Finds the learn inputs among the parameter names for the learn map, and sends the controller
 * numbers queued by the audio thread to the controller, one message each.
 */
#include "processor/MidiLearn.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

// True only for paths of at least two symbols whose last two are a then b, such as
// .../learn/input.
bool endsWith(const ko::Path& p, Symbol a, Symbol b)
{
  const size_t n = p.getSize();
  return n >= 2 && p.symbolAt(n - 2) == a && p.symbolAt(n - 1) == b;
}

}  // namespace

void MidiLearn::setUp(const std::vector<ko::Path>& names)
{
  std::vector<size_t> learnInputs;
  const Symbol learn("learn"), input("input");
  for (size_t i = 0; i < names.size(); ++i)
    if (endsWith(names[i], learn, input))
      learnInputs.push_back(i);
  map_.setCandidates(std::move(learnInputs));
}

void MidiLearn::sendReports(ControllerOutlet& outlet)
{
  uint32_t controller = 0;
  // The queue is drained fully; each number becomes the value of its own message.
  while (reports_.pop(controller))
    outlet.sendMessageToController(Message(ko::Path("set_prop/midi_learn_source"),
                                           Value(static_cast<unsigned long>(controller))));
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
