#include "core/Log.h"

#include <iostream>

namespace ko
{
namespace detail
{

void writeLogLine(LogStream stream, const std::string& line)
{
  // Through the standard streams, synchronised with C's: one write is one
  // fwrite, which holds the stream's lock for the whole line.
  std::ostream& out = stream == LogStream::kError ? std::cerr : std::cout;
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
}

}  // namespace detail
}  // namespace ko
