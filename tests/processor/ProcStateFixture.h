#pragma once
// A processor created as the factory does, brought up by the test host and
// connected to a fake controller that records what it is sent.

#include "ProcStateSupport.h"
#include "ProcessorProbe.h"

#include "core/DataFolders.h"
#include "core/Files.h"
#include "core/Timers.h"
#include "partials/ZiruPartials.h"
#include "partials/ZiruPartialsFile.h"

#include <gtest/gtest.h>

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

// Writes a partials file into the data folder under name (no extension).
inline bool writePartialsFile(const char* name, const ZiruPartials& set)
{
  const ko::Path file = getDataFilePath("Orvane", "Ziru", Symbol("partials"), ko::Path(name));
  if (file.getSize() == 0)
    return false;
  std::error_code ec;
  std::filesystem::create_directories(pathToFilesystemPath(file).parent_path(), ec);
  const std::vector<uint8_t> bytes = ziruPartialsToBinary(set);
  return !bytes.empty() && writeCompressedFile(file, bytes);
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
