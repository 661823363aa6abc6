/*
 * Turns dialog filter text into DialogFilter records: the text is split at semicolons into
 * filters, and each filter at its first colon into a trimmed label and comma-separated, trimmed
 * extensions.
 */
#include "core/Dialogs.h"

#include <cstddef>

const char* const kSaveDialogFilters[2] = {"WAV audio:wav", "Kefo partials:kfo"};

namespace
{

std::string trim(const std::string& s)
{
  std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos)
  {
    return std::string();
  }
  std::size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

std::vector<std::string> split(const std::string& s, char separator)
{
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;)
  {
    std::size_t end = s.find(separator, start);
    // Empty parts are kept, e.g. "a;;b" gives a, an empty part and b, so callers skip them.
    parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
    {
      return parts;
    }
    start = end + 1;
  }
}

}  // namespace

std::vector<DialogFilter> parseDialogFilters(const std::string& text)
{
  std::vector<DialogFilter> filters;
  for (const std::string& part : split(text, ';'))
  {
    std::size_t colon = part.find(':');
    if (colon == std::string::npos)
    {
      continue;
    }
    DialogFilter f;
    // Only the first colon splits; "Audio:wav, ,flac;junk" gives one filter, Audio with wav and
    // flac, and the colonless part is dropped.
    f.label = trim(part.substr(0, colon));
    for (const std::string& e : split(part.substr(colon + 1), ','))
    {
      std::string ext = trim(e);
      if (!ext.empty())
      {
        f.extensions.push_back(ext);
      }
    }
    if (!f.label.empty() && !f.extensions.empty())
    {
      filters.push_back(std::move(f));
    }
  }
  return filters;
}
