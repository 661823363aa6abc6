#include "ProcStateFixture.h"

#include "processor/input/NoteEvent.h"
#include "support/CountingAllocator.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace ko
{
namespace test
{
namespace
{

using MidiLearnTest = ProcStateFixture;

TEST_F(MidiLearnTest, ControllerParametersBecomeConverterEvents)
{
  bringUp();
  struct Case
  {
    uint32 index;
    double value;
    uint8_t type;
    uint8_t channel;
    uint16_t key;
    float eventValue;
  };
  const Case cases[] = {
      {0, 1.0, NoteEvent::kController, 1, 0, 1.f},
      {130 * 15 + 129, 0.5, NoteEvent::kPitchBend, 16, 0, -0.000062f},
      {129, 0.0, NoteEvent::kPitchBend, 1, 0, -1.000062f},
      {129, 1.0, NoteEvent::kPitchBend, 1, 0, 0.999938f},
      {130 * 2 + 128, 0.25, NoteEvent::kChannelPressure, 3, 0, 0.25f},
      {130 * 4 + 64, 1.0, NoteEvent::kSustain, 5, 0, 1.f},
      {130 * 9 + 7, 0.5, NoteEvent::kController, 10, 7, 0.5f},
  };
  // The host's parameter change arrives in a block of no samples: its event
  // waits in the converter for the next block that renders, at its first
  // sample (as note events do).
  const uint32 first = probe(p()).automatableCount();
  const ko::NoteConverter& converter = probe(p()).converter();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.index);
    driver->process(64);  // takes what waits
    driver->changes.add(first + c.index, 12, c.value);
    ASSERT_EQ(driver->process(0), kResultOk);
    const auto& events = converter.bufferedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, c.type);
    EXPECT_EQ(events[0].channel, c.channel);
    EXPECT_EQ(events[0].key, c.key);
    EXPECT_EQ(events[0].time, 0);
    EXPECT_FLOAT_EQ(events[0].value, c.eventValue);
    EXPECT_EQ(events[0].velocity, 0.f);
  }
  // An offset before the block is taken as its start.
  driver->process(64);
  driver->changes.add(first + 7, -40, 0.5);
  ASSERT_EQ(driver->process(0), kResultOk);
  ASSERT_EQ(converter.bufferedEvents().size(), 1u);
  EXPECT_EQ(converter.bufferedEvents()[0].time, 0);
}

TEST_F(MidiLearnTest, LearnedInputsFollowTheirControllerOnly)
{
  bringUp();
  const size_t ratioInput = position("osc/ratio/learn/input");
  // A second learnable parameter: any other learn input will do.
  size_t otherInput = 0;
  ko::Path otherSource;
  for (size_t i = 0; i < probe(p()).parameterNames().size(); ++i)
  {
    const ko::Path& n = probe(p()).parameterNames()[i];
    if (i != ratioInput && probe(p()).learn().controllerOf(i) == -1 && n.getSize() >= 2 &&
        n.symbolAt(n.getSize() - 1) == Symbol("input") &&
        n.symbolAt(n.getSize() - 2) == Symbol("learn"))
    {
      otherInput = i;
      otherSource = ko::replaceSymbol(n, Symbol("input"), Symbol("source"));
      break;
    }
  }
  ASSERT_NE(otherInput, 0u);
  const std::string otherId = "set_param/" + std::string(ko::pathToText(otherSource).getText());

  ASSERT_EQ(notifyProcessor(cp(), "set_param/osc/ratio/learn/source", Value(7ul)), kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), otherId, Value(7ul)), kResultOk);
  std::vector<size_t> both{std::min(ratioInput, otherInput), std::max(ratioInput, otherInput)};
  EXPECT_EQ(probe(p()).learn().learnedTo(7), both);

  // Controller 7 on any channel sets both inputs; controller 8 neither.
  driver->changes.add(probe(p()).automatableCount() + 130 * 3 + 7, 0, 0.625);
  driver->changes.add(probe(p()).automatableCount() + 8, 0, 0.125);
  driver->process(64);
  driver->changes.clear();
  EXPECT_FLOAT_EQ(
      probe(p()).audioValues().getNormalizedFloatValue(probe(p()).parameterNames()[ratioInput]),
      0.625f);
  EXPECT_FLOAT_EQ(
      probe(p()).audioValues().getNormalizedFloatValue(probe(p()).parameterNames()[otherInput]),
      0.625f);

  // Learning controller 10 takes the input away from 7.
  ASSERT_EQ(notifyProcessor(cp(), "set_param/osc/ratio/learn/source", Value(10ul)), kResultOk);
  EXPECT_EQ(probe(p()).learn().learnedTo(7), std::vector<size_t>{otherInput});
  EXPECT_EQ(probe(p()).learn().learnedTo(10), std::vector<size_t>{ratioInput});

  // Out-of-range numbers and names without a learn input change nothing.
  ASSERT_EQ(notifyProcessor(cp(), "set_param/osc/ratio/learn/source", Value(0ul)), kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "set_param/osc/ratio/learn/source", Value(130ul)), kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "set_param/bypass/learn/source", Value(5ul)), kResultOk);
  EXPECT_EQ(probe(p()).learn().learnedTo(10), std::vector<size_t>{ratioInput});
  EXPECT_TRUE(probe(p()).learn().learnedTo(5).empty());
  EXPECT_TRUE(probe(p()).learn().learnedTo(0).empty());
}

TEST_F(MidiLearnTest, SustainPressureAndBendNeverLearnNorReport)
{
  bringUp();
  ASSERT_EQ(notifyProcessor(cp(), "learn_mode", Value("osc/ratio")), kResultOk);
  for (uint32 slot : {64u, 128u, 129u})
    driver->changes.add(probe(p()).automatableCount() + slot, 0, 0.5);
  driver->process(64);
  driver->changes.clear();
  tick();
  EXPECT_TRUE(peer.startingWith("set_prop/midi_learn_source").empty());
}

TEST_F(MidiLearnTest, LearnModeReportsEveryPointFromTheMainThread)
{
  bringUp();
  ASSERT_EQ(notifyProcessor(cp(), "learn_mode", Value("osc/ratio")), kResultOk);
  ASSERT_EQ(notifyProcessor(cp(), "set_param/osc/ratio/learn/source", Value(7ul)), kResultOk);
  for (int i = 0; i < 8; ++i)
    driver->changes.add(probe(p()).automatableCount() + 7, i * 8, 0.1 * i);
  driver->process(64);  // warm-up (the driver empties its changes after each block)
  for (int i = 0; i < 8; ++i)
    driver->changes.add(probe(p()).automatableCount() + 7, i * 8, 0.1 * i);
  // Learned and reported controller changes allocate nothing on the audio thread.
  const uint64_t before = allocationCount();
  driver->process(64);
  EXPECT_EQ(allocationCount(), before);
  EXPECT_FLOAT_EQ(
      probe(p()).audioValues().getNormalizedFloatValue(ko::Path("osc/ratio/learn/input")), 0.7f);

  // Nothing is sent from the audio thread; the timer sends the reports.
  EXPECT_TRUE(peer.startingWith("set_prop/midi_learn_source").empty());
  tick();
  const auto reports = peer.startingWith("set_prop/midi_learn_source");
  ASSERT_EQ(reports.size(), 16u);
  for (const SentMessage& m : reports)
  {
    EXPECT_EQ(m.value().getType(), Value::kUnsigned);
    EXPECT_EQ(m.value().getUnsignedValue(), 7u);
  }

  // Learn mode off: no more reports.
  ASSERT_EQ(notifyProcessor(cp(), "learn_mode", Value("")), kResultOk);
  driver->changes.add(probe(p()).automatableCount() + 7, 0, 0.3);
  driver->process(64);
  driver->changes.clear();
  peer.messages.clear();
  tick();
  EXPECT_TRUE(peer.startingWith("set_prop/midi_learn_source").empty());
}

}  // namespace
}  // namespace test
}  // namespace ko
