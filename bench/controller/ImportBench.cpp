// A partials import as the controller runs it: the worker converts while the
// caller polls every 16 ms as the controller's timer does. Prints, for a
// folder holding one analysis partial of 400,000 points (about 13 MB of
// JSON, refused by the import's bounds) and one holding the largest partial
// the import accepts: the longest poll (what the import costs the host's
// message thread), the time to the end of the import and the peak growth of
// the resident set while it ran (sampled every millisecond).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "controller/PartialsImport.h"
#include "core/Files.h"
#include "partials/ZiruPartialsFile.h"
#include "tests/support/AnalysisFiles.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace
{

class NullLink : public ko::ControllerLink
{
 public:
  void pauseAndClearProcessor() override {}
  void sendParamToView(ko::Path) override {}
  void sendAllParamsToView(const std::vector<ko::Path>&) override {}
  void sendMessageToView(const Message&) override {}
  bool sendMessageToProcessor(const Message&) override { return true; }
  std::unique_lock<std::recursive_mutex> lockParams() const override
  {
    return std::unique_lock<std::recursive_mutex>(mutex_);
  }

 private:
  mutable std::recursive_mutex mutex_;
};

double residentMegabytes()
{
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

void importOne(benchmark::State& state, std::size_t points)
{
  // The Music folder the import writes into is in a home of the bench's own.
  ko::test::TemporaryHome home;
  if (home.root().empty())
  {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path folder = home.root() / "analysis";
  fs::create_directories(folder);
  ko::test::writeAnalysisFile(folder / "one.kfo", points);

  std::shared_ptr<ZiruPartials> partials;
  std::int32_t found = 0;
  ko::FileCollections collections;
  NullLink link;
  for (auto _ : state)
  {
    ko::PartialsImport import(partials, found, collections, link);
    const double before = residentMegabytes();
    std::atomic<bool> sampling{true};
    double peak = before;
    std::thread sampler(
        [&]
        {
          while (sampling.load())
          {
            peak = std::max(peak, residentMegabytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        });
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::streambuf* saved = std::cout.rdbuf();
    std::ostringstream log;
    std::cout.rdbuf(log.rdbuf());
    double longest = 0.0;
    {
      const Clock::time_point t0 = Clock::now();
      import.importFolder(filesystemPathToPath(folder));
      longest = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    for (bool done = false; !done;)
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      const Clock::time_point t0 = Clock::now();
      done = import.poll();
      longest =
          std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::cout.rdbuf(saved);
    const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    sampling.store(false);
    sampler.join();
    state.counters["longest_poll_ms"] = longest;
    state.counters["import_ms"] = total;
    state.counters["peak_growth_MB"] = peak - before;
    state.counters["written"] = fs::exists(home.dataFolder() / "Partials" / "one.ziru") ? 1 : 0;
  }
}

}  // namespace

BENCHMARK_CAPTURE(importOne, points_400000, std::size_t(400000))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(importOne, largest_accepted, kMaxPartialsFileFrames / 64 - 2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
