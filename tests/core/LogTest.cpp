// The console log: whole lines to the right stream, numbers in the classic
// locale whatever the global one is, and lines from several threads that
// never mix.
#include <gtest/gtest.h>

#include <cstdio>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "core/Path.h"

namespace
{

TEST(Log, PartsMakeOneLineOnItsStream)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ko::logLine("save as: ", ko::Path("a/b"), " exists; ", 3, " left alone.");
  ko::logErrorLine("PlatformView: could not create the window (error ", 2, ").");
  ko::logLine("");
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "save as: a/b exists; 3 left alone.\n\n");
  EXPECT_EQ(err, "PlatformView: could not create the window (error 2).\n");
}

// A locale as a host may set it: a comma for the decimal point, thousands
// grouped with dots.
struct CommaDecimal : std::numpunct<char>
{
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(Log, NumbersIgnoreTheGlobalLocale)
{
  const std::locale saved =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  std::ostringstream host;
  host << 1234567 << " " << 0.25;
  testing::internal::CaptureStdout();
  ko::logLine("frames ", 1234567, " at ", 0.25, " s");
  const std::string out = testing::internal::GetCapturedStdout();
  std::locale::global(saved);
  ASSERT_EQ(host.str(), "1.234.567 0,25");  // the locale is in force
  EXPECT_EQ(out, "frames 1234567 at 0.25 s\n");
}

constexpr int kThreads = 8;
constexpr int kLines = 200;

TEST(Log, LinesFromSeveralThreadsStayWhole)
{
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [t]
        {
          for (int i = 0; i < kLines; ++i)
            ko::logLine("thread ", t, " writes a line long enough to be cut ", i, " of ", kLines);
        });
  for (std::thread& thread : threads)
    thread.join();
  std::istringstream out(testing::internal::GetCapturedStdout());
  std::map<int, int> next;  // per thread, the line it wrote next
  int lines = 0;
  for (std::string line; std::getline(out, line); ++lines)
  {
    int t = -1, i = -1;
    char rest[64] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d writes a line long enough to be cut %d of %63s",
                          &t, &i, rest),
              3)
        << line;
    EXPECT_EQ(i, next[t]++) << line;
    EXPECT_EQ(std::string(rest), std::to_string(kLines)) << line;
  }
  EXPECT_EQ(lines, kThreads * kLines);
}

}  // namespace
