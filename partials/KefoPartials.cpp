/*
 * Turns the analysis program's JSON text into a KefoPartials set. loadKefoPartialsFile checks the
 * extension, the file size and a cheap value count before cJSON parses anything, then
 * kefoPartialsFromJSON walks the root's members: objects keyed with a leading 'p' become partials,
 * strings set type and source, and numbers go to readNumber. Member names are matched by their
 * detail::textHash values, and the stats are computed only after every partial is in.
 */
#include "partials/KefoPartials.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/Files.h"
#include "core/Log.h"
#include "partials/detail/PartialsStats.h"

namespace detail = ko::detail;

namespace
{

// The integer part of a JSON number, saturated to the range of int.
int integerPart(double d)
{
  if (std::isnan(d))
    return 0;
  // Values at or beyond the int limits saturate, so the cast below never sees an out-of-range
  // double. The minimum is written as -2147483647 - 1 because 2147483648 is not an int literal.
  // Inside the range the cast truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
  if (d >= 2147483647.0)
    return 2147483647;
  if (d <= -2147483648.0)
    return -2147483647 - 1;
  return static_cast<int>(d);
}

void appendTrack(std::vector<float>& track, const cJSON* array)
{
  if (!cJSON_IsArray(array))
    return;
  // Elements are appended, so a key met twice extends the same track. A non-number element still
  // adds a 0, keeping one entry per element.
  for (const cJSON* e = array->child; e; e = e->next)
  {
    track.push_back(cJSON_IsNumber(e) ? static_cast<float>(e->valuedouble) : 0.f);
  }
}

void readPartial(KefoPartial& p, const cJSON* object)
{
  constexpr int kTime = detail::textHash("time");
  constexpr int kAmp = detail::textHash("amp");
  constexpr int kFreq = detail::textHash("freq");
  constexpr int kBw = detail::textHash("bw");
  constexpr int kPhase = detail::textHash("phase");
  // Any member name outside the five tracks only logs a warning, and its data is dropped.
  for (const cJSON* m = object->child; m; m = m->next)
  {
    const int h = m->string ? detail::textHash(m->string) : 0;
    switch (h)
    {
      case kTime:
        appendTrack(p.time, m);
        break;
      case kAmp:
        appendTrack(p.amp, m);
        break;
      case kFreq:
        appendTrack(p.freq, m);
        break;
      case kBw:
        appendTrack(p.bw, m);
        break;
      case kPhase:
        appendTrack(p.phase, m);
        break;
      default:
        ko::logLine("warning: unknown data in partial!");
        break;
    }
  }
}

void readNumber(KefoPartials& set, const char* key, double number)
{
  constexpr int kResolution = detail::textHash("resolution");
  constexpr int kSourceDuration = detail::textHash("source_duration");
  constexpr int kWindowWidth = detail::textHash("window_width");
  constexpr int kAmpFloor = detail::textHash("amp_floor");
  constexpr int kFreqDrift = detail::textHash("freq_drift");
  constexpr int kLoCut = detail::textHash("lo_cut");
  constexpr int kHiCut = detail::textHash("hi_cut");
  constexpr int kFundamental = detail::textHash("fundamental");
  constexpr int kVersion = detail::textHash("version");

  ko::logLine(" loaded JSON ", key, " : ", number);
  const float f = static_cast<float>(number);
  switch (detail::textHash(key))
  {
    case kResolution:
      set.resolution = f;
      break;
    case kSourceDuration:
      set.sourceDuration = f;
      break;
    case kWindowWidth:
      set.windowWidth = f;
      break;
    case kAmpFloor:
      set.ampFloor = f;
      break;
    case kFreqDrift:
      set.freqDrift = f;
      break;
    case kLoCut:
      set.loCut = f;
      break;
    case kHiCut:
      set.hiCut = f;
      break;
    case kFundamental:
      set.fundamental = f;
      break;
    // version goes through integerPart rather than the float, so a huge number saturates and a NaN
    // gives 0.
    case kVersion:
      set.version = integerPart(number);
      break;
    default:
      break;
  }
}

}  // namespace

std::unique_ptr<KefoPartials> kefoPartialsFromJSON(const cJSON& root)
{
  constexpr int kType = detail::textHash("type");
  constexpr int kSource = detail::textHash("source");

  auto set = std::make_unique<KefoPartials>();
  for (const cJSON* item = root.child; item; item = item->next)
  {
    const char* key = item->string;
    if (!key)
      continue;  // items of a root that is not an object have no keys
    if (cJSON_IsObject(item))
    {
      // Only objects whose key begins with 'p' become partials, appended in document order; other
      // objects are ignored.
      if (key[0] == 'p')
      {
        set->partials.emplace_back();
        readPartial(set->partials.back(), item);
      }
    }
    else if (cJSON_IsString(item))
    {
      const int h = detail::textHash(key);
      const char* text = item->valuestring ? item->valuestring : "";
      if (h == kType)
        set->type = Symbol(text);
      else if (h == kSource)
        set->source = ko::TextFragment(text);
    }
    else if (cJSON_IsNumber(item))
    {
      readNumber(*set, key, item->valuedouble);
    }
  }
  // loadKefoPartialsFile reads timeRange after this call returns.
  calcPartialsStats(*set);
  return set;
}

const char* kefoTextFault(const char* text, size_t size)
{
  if (size > kMaxKefoFileBytes)
    return "the file is too large to import";
  // The root counts as one value. For {"a":[1,2]} the count is 4 (root, then '{', '[' and ','), as
  // many as the object, the array and its two numbers. Inside a string a backslash skips the next
  // character, so an escaped quote does not end the string.
  size_t values = 1;
  bool inString = false;
  for (size_t i = 0; i < size; ++i)
  {
    const char c = text[i];
    if (inString)
    {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    }
    else if (c == '"')
      inString = true;
    else if (c == ',' || c == '[' || c == '{')
      ++values;
  }
  return values > kMaxKefoValues ? "the file holds too many values to import" : nullptr;
}

std::unique_ptr<KefoPartials> loadKefoPartialsFile(ko::Path file, const char** refusal)
{
  if (fileExtension(file) != Symbol("kfo"))
    return nullptr;
  auto refuse = [&file, refusal](const char* why)
  {
    ko::logLine("loadKefoPartialsFile: ", lastElementText(file), ": ", why, "!");
    if (refusal)
      *refusal = why;
    return nullptr;
  };
  std::error_code ec;
  // When the size cannot be read (ec set), readTextFile's own limit and kefoTextFault still bound
  // the text.
  const std::uintmax_t size = std::filesystem::file_size(pathToFilesystemPath(file), ec);
  if (!ec && size > kMaxKefoFileBytes)
    return refuse("the file is too large to import");
  ko::TextFragment text;
  // A failed read returns null without setting *refusal.
  if (!readTextFile(file, text, kMaxKefoFileBytes))
    return nullptr;
  if (const char* fault = kefoTextFault(text.getText(), text.byteLength()))
    return refuse(fault);

  cJSON* doc = cJSON_ParseWithLength(text.getText(), text.byteLength());
  // Unparsable text becomes an empty object, giving an empty set rather than null.
  if (!doc)
    doc = cJSON_CreateObject();
  if (!doc)
    return nullptr;
  std::unique_ptr<KefoPartials> set = kefoPartialsFromJSON(*doc);
  cJSON_Delete(doc);

  // A duration of 0 or NaN counts as missing and is replaced by the end of timeRange.
  if (set->sourceDuration == 0.f || std::isnan(set->sourceDuration))
  {
    ko::logLine("No duration found! using partials range [", set->timeRange.first, " - ",
                set->timeRange.second, "]");
    set->sourceDuration = set->timeRange.second;
  }
  return set;
}

ko::Interval calcFieldRange(const KefoPartials& set, Symbol field)
{
  return detail::fieldRange(set, static_cast<int>(symbolHash(field)));
}

void calcPartialsStats(KefoPartials& set)
{
  detail::fillStats(set);
  ko::logLine("max active partials: ", set.maxActivePartials, " at time: ", set.maxActiveTime);
}
