#pragma once
// The console log: one line of text at a time for whoever reads the
// program's output (a host's terminal, a test that captures it). logLine
// writes to standard output, where notes and refusals go; logErrorLine to
// standard error, where failures of the window system and of the panel's
// own build go. The parts are printed one after another as an ostream
// prints them, numbers in the classic locale whatever the host set, and a
// line end follows; the line is flushed at once.
//
// Threads: any thread but the audio thread. A line is written whole in one
// call, so lines from several threads never mix within a line. A call
// allocates (it builds the line) and takes the stream's lock: nothing that
// runs in process may log.

#include <locale>
#include <sstream>
#include <string>

namespace ko
{

namespace detail
{
enum class LogStream
{
  kOutput,
  kError,
};
// Writes the whole line and flushes the stream.
void writeLogLine(LogStream stream, const std::string& line);

template <typename... Parts>
std::string logText(const Parts&... parts)
{
  std::ostringstream line;
  line.imbue(std::locale::classic());
  (line << ... << parts);
  line << '\n';
  return line.str();
}
}  // namespace detail

template <typename... Parts>
void logLine(const Parts&... parts)
{
  detail::writeLogLine(detail::LogStream::kOutput, detail::logText(parts...));
}

template <typename... Parts>
void logErrorLine(const Parts&... parts)
{
  detail::writeLogLine(detail::LogStream::kError, detail::logText(parts...));
}

}  // namespace ko
