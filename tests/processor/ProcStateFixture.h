#pragma once
// A processor created as the factory does, brought up by the test host and
// connected to a fake controller that records what it is sent.

#include "ProcStateSupport.h"
#include "ProcessorProbe.h"
#include "support/PartialsFiles.h"

#include "core/DataFolders.h"
#include "core/Files.h"
#include "core/Timers.h"
#include "partials/ZiruPartials.h"
#include "partials/ZiruPartialsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace ko
{
namespace test
{

// A set of n partials of `frames` frames each; partial i's tracks hold
// recognisable values (time k * 0.01, amp 0.1, freq i / 64, bw 0.5, phase i).
inline std::unique_ptr<ZiruPartials> makePartials(int n, int frames)
{
  auto set = std::make_unique<ZiruPartials>();
  for (int i = 0; i < n; ++i)
  {
    ZiruPartial p;
    for (int k = 0; k < frames; ++k)
    {
      p.time.push_back(0.01f * static_cast<float>(k));
      p.amp.push_back(0.1f);
      p.freq.push_back(static_cast<float>(i) / 64.f);
      p.bw.push_back(0.5f);
      p.phase.push_back(static_cast<float>(i));
    }
    set->partials.push_back(std::move(p));
  }
  calcPartialsStats(*set);
  return set;
}

// Partials that sound on every note, so that the displays move: 16 partials
// at full amplitude written as "test/tone" and handed to the processor as
// the partials picker would hand them. Fails the test when that goes wrong.
inline void loadSoundingTone(Steinberg::FUnknown* component)
{
  std::unique_ptr<ZiruPartials> tone = makePartials(16, 400);
  for (ZiruPartial& p : tone->partials)
    std::fill(p.amp.begin(), p.amp.end(), 1.f);
  calcPartialsStats(*tone);
  ASSERT_TRUE(writePartialsFile("test/tone", *tone));
  Steinberg::Vst::IConnectionPoint* processorPoint = nullptr;
  ASSERT_EQ(component->queryInterface(Steinberg::Vst::IConnectionPoint::iid,
                                      reinterpret_cast<void**>(&processorPoint)),
            Steinberg::kResultOk);
  const Steinberg::tresult result =
      notifyProcessor(processorPoint, "set_param/partials_file", Value("test/tone.ziru"), 16);
  processorPoint->release();
  ASSERT_EQ(result, Steinberg::kResultOk);
}

// The test's own data folder and a timer service on an injected clock.
struct TestEnvironment
{
  TestEnvironment()
  {
    timers->setClock([this] { return nowUs; });
    timers->start();
  }
  ~TestEnvironment()
  {
    timers->stop();
    timers->setClock({});
  }

  // Moves the injected clock on and lets the timers run once.
  void tick(int64_t ms = 34)
  {
    nowUs += ms * 1000;
    timers->tick();
  }

  TemporaryHome home;
  SharedInstanceRef<Timers> timers;
  int64_t nowUs = 1000000;
};

// One processor, created as the factory does and driven by the test host.
struct ProcessorInstance
{
  ProcessorInstance()
  {
    raw = new Steinberg::Vst::ziru::PluginProcessor;
    driver = std::make_unique<ProcessorDriver>(static_cast<Steinberg::Vst::IAudioProcessor*>(raw));
    raw->release();  // the driver holds the only references now
  }
  ~ProcessorInstance()
  {
    if (connected)
      raw->disconnect(&peer);
    driver.reset();
  }

  Steinberg::Vst::ziru::PluginProcessor& p() { return *raw; }
  Steinberg::Vst::IConnectionPoint* cp()
  {
    return static_cast<Steinberg::Vst::IConnectionPoint*>(raw);
  }

  // Initialize, setup and activation, connected to the fake peer.
  void bringUp()
  {
    ASSERT_TRUE(driver->bringUp(48000.0, 16384));
    ASSERT_EQ(raw->connect(&peer), Steinberg::kResultOk);
    connected = true;
  }

  size_t position(const char* name)
  {
    const size_t* pos = probe(*raw).position(ko::Path(name));
    EXPECT_NE(pos, nullptr) << name;
    return pos ? *pos : 0;
  }
  Steinberg::Vst::ParamID idOf(const char* name)
  {
    const ko::Path path(name);
    for (size_t i = 0; i < probe(*raw).automatableNames().size(); ++i)
      if (probe(*raw).automatableNames()[i] == path)
        return static_cast<Steinberg::Vst::ParamID>(i);
    ADD_FAILURE() << name << " is not automatable";
    return 0;
  }
  float stateReal(const char* name)
  {
    return probe(*raw).stateValues().getRealFloatValue(ko::Path(name));
  }
  float audioReal(const char* name)
  {
    return probe(*raw).audioValues().getRealFloatValue(ko::Path(name));
  }

  Steinberg::Vst::ziru::PluginProcessor* raw = nullptr;
  std::unique_ptr<ProcessorDriver> driver;
  FakePeer peer;
  bool connected = false;
};

struct ProcStateFixture : ::testing::Test, TestEnvironment, ProcessorInstance
{
};

}  // namespace test
}  // namespace ko
