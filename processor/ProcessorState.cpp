// The processor's component state and the parameters that name data: the
// patcher matrix, the input protocol, the partials file and the scale file.

#include "processor/ProcessorState.h"

#include "core/Log.h"
#include "processor/PartialsTransfer.h"

#include "core/DataFolders.h"
#include "core/Files.h"
#include "params/ParameterDescription.h"
#include "params/ParameterLayout.h"
#include "params/StateRecords.h"
#include "partials/ZiruPartials.h"
#include "partials/ZiruPartialsFile.h"
#include "processor/PartialsCache.h"

#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

namespace
{

const char* const kMakerName = "Orvane";
const char* const kApplicationName = "Ziru";

// int32 count of code points, then each code point as an int32.
void appendStateString(std::vector<uint8_t>& bytes, const ko::TextFragment& text)
{
  ko::appendU32LE(bytes, static_cast<uint32_t>(text.codePointCount()));
  for (auto it = text.begin(); it != text.end(); ++it)
    ko::appendU32LE(bytes, static_cast<uint32_t>(*it));
}

// The text up to its first NUL byte.
std::string textUpToNul(const ko::TextFragment& t)
{
  const char* bytes = t.getText();
  if (!bytes)
    return std::string();
  const size_t n = t.byteLength();
  const void* nul = std::memchr(bytes, 0, n);
  return std::string(bytes, nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : n);
}

// The data file a text parameter names, as a file-system path: the name
// stays text, so that names from outside input are never interned. Empty
// for a value that is no text or a name the data folders refuse.
std::filesystem::path dataFile(const Value& v, Symbol kind)
{
  if (v.getType() != Value::kText)
    return std::filesystem::path();
  return getDataFileSystemPath(kMakerName, kApplicationName, kind, v.getTextValue());
}

// A whole text file of at most maxBytes; false when it cannot be read.
bool readText(const std::filesystem::path& file, ko::TextFragment& text, size_t maxBytes)
{
  std::vector<uint8_t> bytes;
  if (file.empty() || !ko::files::readWholeFile(file, bytes, maxBytes))
    return false;
  text = ko::TextFragment(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

struct FileParameterSymbols
{
  Symbol patcherMatrix{"patcher_matrix"};
  Symbol inputProtocol{"input_protocol"};
  Symbol partialsFile{"partials_file"};
  Symbol scaleFile{"scale_file"};
  Symbol partials{"partials"};
  Symbol scales{"scales"};
  Symbol mappings{"mappings"};
};

const FileParameterSymbols& fileSymbols()
{
  static const FileParameterSymbols s;
  return s;
}

}  // namespace

bool ProcessorState::writeRecords(const ko::ParameterTree& tree, const std::vector<ko::Path>& names,
                                  IBStream* stream)
{
  if (!stream)
    return false;
  // Little-endian records, made in memory and written at once.
  std::vector<uint8_t> bytes;
  bytes.reserve(names.size() * 96);
  for (const ko::Path& name : names)
  {
    const Value::Type t = tree.getRealValueType(name);
    appendStateString(bytes, ko::pathToText(name, '/'));
    if (t == Value::kFloat)
    {
      const float f = tree.getRealFloatValue(name);
      uint32_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      ko::appendU32LE(bytes, bits);
    }
    else if (t == Value::kText)
    {
      appendStateString(bytes, tree.getRealValue(name).getTextValue());
    }
    else if (t == Value::kBlob)
    {
      const Value v = tree.getRealValue(name);
      ko::appendU32LE(bytes, static_cast<uint32_t>(v.getBlobSize()));
      if (v.getBlobSize() > 0)
        bytes.insert(bytes.end(), v.getBlobData(), v.getBlobData() + v.getBlobSize());
    }
  }
  ko::appendU32LE(bytes, 0);
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32>::max()))
    return false;
  int32 written = 0;
  return stream->write(bytes.data(), static_cast<int32>(bytes.size()), &written) == kResultOk &&
         written == static_cast<int32>(bytes.size());
}

ProcessorState::ProcessorState(const std::vector<ko::Path>& names, const Tree<size_t>& index,
                               const std::vector<ko::Path>& stateNames)
    : names_(names), index_(index), stateNames_(stateNames)
{
}

void ProcessorState::setUp(const std::vector<ko::Path>& automatableNames, ko::Engine* engine,
                           ControllerOutlet* outlet)
{
  engine_ = engine;
  outlet_ = outlet;

  // The main thread's copy of every parameter, with the same descriptions.
  values_.useLayout(ko::instrumentParameterLayout());
  values_.setAllToDefaults();

  toAudio_.resize(names_.size());
  toMain_.resize(names_.size());

  automatablePositions_.clear();
  for (const ko::Path& name : automatableNames)
  {
    const size_t* position = index_.getValuePtr(name);
    automatablePositions_.push_back(position ? *position : names_.size());
  }
}

bool ProcessorState::write(IBStream* stream)
{
  takeAudioThreadChanges();
  return writeRecords(values_, stateNames_, stream);
}

bool ProcessorState::read(IBStream* state)
{
  takeAudioThreadChanges();

  // A stream of neither form (records that break off, a damaged first
  // length taken for floats) changed nothing. Text and blob parameters (file
  // names, the patcher) keep their values in the plain-float form.
  if (!ko::readComponentState(state, stateNames_, values_))
    return false;

  // The audio thread takes every float of the state at its next block.
  for (const ko::Path& name : stateNames_)
    if (values_.getRealValueType(name) == Value::kFloat)
      _post(name);

  const FileParameterSymbols& k = fileSymbols();
  applyFileParameter(ko::Path(k.scaleFile));
  applyFileParameter(ko::Path(k.partialsFile));
  applyFileParameter(ko::Path(k.patcherMatrix));

  // Voices, reverb and audio context are reset by the audio thread at the
  // start of its next block.
  requestClear();
  return true;
}

void ProcessorState::_post(const ko::Path& name)
{
  if (const size_t* position = index_.getValuePtr(name))
    toAudio_.post(*position, values_.getRealFloatValue(name));
}

void ProcessorState::setParameter(const ko::Path& path, const Value& value, uint32_t flags)
{
  if (value.getType() == Value::kUndefined)
    return;
  const size_t* position = index_.getValuePtr(path);
  const Value current = values_.getRealValue(path);
  // Only known parameters change, and only with a value of their own type:
  // anything else would end up in the state in a form no reader expects.
  const bool known = position && values_.getDescription(path);
  const bool sameType =
      current.getType() == Value::kUndefined || current.getType() == value.getType();
  const bool usable = value.getType() != Value::kFloat || std::isfinite(value.getFloatValue());
  if (!known || !sameType || !usable || (value == current && !(flags & 16u)))
    return;
  if (value.getType() == Value::kFloat)
  {
    const float normalized = std::fmin(std::fmax(value.getFloatValue(), 0.f), 1.f);
    values_.setNormalizedValue(path, Value(normalized));
    toAudio_.post(*position, values_.getRealFloatValue(path));
  }
  else
  {
    values_.setNormalizedValue(path, value);
  }
  applyFileParameter(path);
}

void ProcessorState::takeAudioThreadChanges()
{
  toMain_.take([this](size_t position, float normalized)
               { values_.setNormalizedValue(names_[position], Value(normalized)); });
}

void ProcessorState::noteAutomatableChange(uint32_t id, double normalized)
{
  if (id < automatablePositions_.size())
    toMain_.post(automatablePositions_[id], static_cast<float>(normalized));
}

void ProcessorState::applyFileParameter(ko::Path name)
{
  const FileParameterSymbols& k = fileSymbols();
  const Symbol first = ko::firstSymbol(name);

  if (first == k.patcherMatrix)
  {
    const Value v = values_.getRealValue(ko::Path(k.patcherMatrix));
    const size_t size = v.getBlobSize();
    if (v.getType() != Value::kBlob || size < 4 || !v.getBlobData() || !engine_)
      return;
    // The blob's words replace the first rows; the other rows stay.
    uint8_t rows[128];
    for (int i = 0; i < 32; ++i)
      ko::writeU32LE(rows + 4 * i, engine_->getPatcherRow(i));
    const size_t words = std::min<size_t>(size / 4, 32);
    std::memcpy(rows, v.getBlobData(), words * 4);
    engine_->setPatcherMatrix(Value(rows, sizeof rows));
    return;
  }

  if (first == k.inputProtocol)
  {
    const float f = values_.getRealFloatValue(ko::Path(k.inputProtocol));
    if (f >= 0.f && f < 2.f)
      pendingProtocol_.store(static_cast<int32>(f), std::memory_order_release);
    return;
  }

  if (first == k.partialsFile)
  {
    const std::filesystem::path file =
        dataFile(values_.getRealValue(ko::Path(k.partialsFile)), k.partials);
    if (file.empty())
    {
      // Names that would leave the partials folder are refused.
      ko::logLine("PluginProcessor: refused partials file name! ");
      if (newestPartials_)
        sendPartials(*outlet_, newestPartials_);
      return;
    }
    // Statistics, mean frequencies and flags come worked out; other
    // instances playing the file share the set.
    std::shared_ptr<const ZiruPartials> set = ko::loadSharedPartials(file);
    if (set && engine_)
    {
      if (ko::Engine::partialsArePlayable(*set))
      {
        // The controller gets the set it is about to play; the audio thread
        // puts it in place at the start of a vector.
        const ZiruPartials* handed = set.get();
        sendPartials(*outlet_, handed);
        if (engine_->setPendingPartials(std::move(set)))
          newestPartials_ = handed;
        return;
      }
      ko::logLine("PluginProcessor: partials file has nothing to play! ");
    }
    // The controller keeps (or gets again) the set that is going to play.
    if (newestPartials_)
      sendPartials(*outlet_, newestPartials_);
    return;
  }

  if (first == k.scaleFile)
  {
    const Value scaleName = values_.getRealValue(ko::Path(k.scaleFile));
    ko::TextFragment scaleText;
    if (!readText(dataFile(scaleName, k.scales), scaleText, ko::Scale::kMaxFileBytes))
    {
      ko::logLine("PluginProcessor: couldn't read scale file! ");
      return;
    }
    ko::TextFragment mapText;
    const std::filesystem::path mapPath = dataFile(scaleName, k.mappings);
    std::error_code error;
    if (!mapPath.empty() && std::filesystem::exists(mapPath, error) &&
        !readText(mapPath, mapText, ko::Scale::kMaxFileBytes))
      mapText = ko::TextFragment();
    auto next = std::make_unique<ko::Scale>(tuning_);
    next->load(textUpToNul(scaleText), textUpToNul(mapText));
    tuning_ = *next;
    tuningHandover_.post(std::move(next));
    return;
  }
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
