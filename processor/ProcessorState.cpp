// The processor's component state and the parameters that name data: the
// patcher matrix, the input protocol, the partials file and the scale file.

#include "processor/PluginProcessor.h"

#include "core/DataFolders.h"
#include "core/Files.h"
#include "params/StateRecords.h"
#include "partials/ZiruPartials.h"
#include "partials/ZiruPartialsFile.h"
#include "processor/PartialsCache.h"

#include "base/source/fstreamer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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
bool writeStateString(IBStreamer& streamer, const ko::TextFragment& text)
{
  bool ok = streamer.writeInt32(static_cast<int32>(text.codePointCount()));
  for (auto it = text.begin(); it != text.end(); ++it)
    ok = streamer.writeInt32(static_cast<int32>(*it)) && ok;
  return ok;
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

// The data-file name a text parameter holds, without its extension.
ko::Path dataFileName(const Value& v)
{
  if (v.getType() != Value::kText)
    return ko::Path();
  return ko::removeFileExtension(ko::Path(v.getTextValue()));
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

namespace
{

// The record form; false when the stream did not take every byte.
bool writeRecords(const ko::ParameterTree& tree, const std::vector<ko::Path>& names,
                  IBStream* stream)
{
  IBStreamer streamer(stream, kLittleEndian);
  bool ok = true;
  for (const ko::Path& name : names)
  {
    const Value::Type t = tree.getRealValueType(name);
    ok = writeStateString(streamer, ko::pathToText(name, '/')) && ok;
    if (t == Value::kFloat)
    {
      ok = streamer.writeFloat(tree.getRealFloatValue(name)) && ok;
    }
    else if (t == Value::kText)
    {
      ok = writeStateString(streamer, tree.getRealValue(name).getTextValue()) && ok;
    }
    else if (t == Value::kBlob)
    {
      const Value v = tree.getRealValue(name);
      const int32 size = static_cast<int32>(v.getBlobSize());
      ok = streamer.writeInt32(size) && ok;
      if (size > 0)
        ok = streamer.writeRaw(v.getBlobData(), size) == size && ok;
    }
  }
  return streamer.writeInt32(0) && ok;
}

}  // namespace

void PluginProcessor::writeStateStream(const ko::ParameterTree& tree,
                                       const std::vector<ko::Path>& names, IBStream* stream)
{
  if (stream)
    writeRecords(tree, names, stream);
}

tresult PLUGIN_API PluginProcessor::getState(IBStream* state)
{
  if (!state)
    return kResultFalse;
  std::lock_guard<std::recursive_mutex> lock(mainSideLock);
  takeAudioThreadChanges();
  // A stream that cannot take the whole state is reported, not passed off as
  // saved.
  return writeRecords(stateParameters, processorStateNames, state) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PluginProcessor::setState(IBStream* state)
{
  if (!state)
    return kResultFalse;
  std::lock_guard<std::recursive_mutex> lock(mainSideLock);
  takeAudioThreadChanges();

  if (ko::stateHoldsPlainFloats(state))
  {
    // The plain-float form holds one float per name; text and blob
    // parameters (file names, the patcher) keep their values.
    IBStreamer streamer(state, kLittleEndian);
    for (const ko::Path& name : processorStateNames)
    {
      float value = 0.f;
      if (!streamer.readFloat(value))
        break;
      if (stateParameters.getRealValueType(name) == Value::kFloat)
        ko::storeStateFloat(stateParameters, name, value);
    }
  }
  else
  {
    ko::readStateStream(state, stateParameters);
  }

  // The audio thread takes every float of the state at its next block.
  for (const ko::Path& name : processorStateNames)
  {
    if (stateParameters.getRealValueType(name) != Value::kFloat)
      continue;
    if (const size_t* position = parameterIndex.getValuePtr(name))
      toAudio.post(*position, stateParameters.getRealFloatValue(name));
  }

  const FileParameterSymbols& k = fileSymbols();
  applyFileParameter(ko::Path(k.scaleFile));
  applyFileParameter(ko::Path(k.partialsFile));
  applyFileParameter(ko::Path(k.patcherMatrix));

  // Voices, reverb and audio context are reset by the audio thread at the
  // start of its next block.
  clearPending.store(true, std::memory_order_release);
  return kResultOk;
}

void PluginProcessor::applyFileParameter(ko::Path name)
{
  const FileParameterSymbols& k = fileSymbols();
  const Symbol first = ko::firstSymbol(name);

  if (first == k.patcherMatrix)
  {
    const Value v = stateParameters.getRealValue(ko::Path(k.patcherMatrix));
    const size_t size = v.getBlobSize();
    if (v.getType() != Value::kBlob || size < 4 || !v.getBlobData() || !engine)
      return;
    // The blob's words replace the first rows; the other rows stay.
    uint8_t rows[128];
    for (int i = 0; i < 32; ++i)
      ko::writeU32LE(rows + 4 * i, engine->getPatcherRow(i));
    const size_t words = std::min<size_t>(size / 4, 32);
    std::memcpy(rows, v.getBlobData(), words * 4);
    engine->setPatcherMatrix(Value(rows, sizeof rows));
    return;
  }

  if (first == k.inputProtocol)
  {
    const float f = stateParameters.getRealFloatValue(ko::Path(k.inputProtocol));
    if (f >= 0.f && f < 2.f)
      pendingProtocol.store(static_cast<int32>(f), std::memory_order_release);
    return;
  }

  if (first == k.partialsFile)
  {
    const ko::Path fileName = dataFileName(stateParameters.getRealValue(ko::Path(k.partialsFile)));
    const ko::Path file = getDataFilePath(kMakerName, kApplicationName, k.partials, fileName);
    if (file.getSize() == 0)
    {
      // Names that would leave the partials folder are refused.
      std::fputs("PluginProcessor: refused partials file name! \n", stdout);
      std::fflush(stdout);
      if (newestPartials)
        sendPartialsToController(newestPartials);
      return;
    }
    // Statistics, mean frequencies and flags come worked out; other
    // instances playing the file share the set.
    std::shared_ptr<const ZiruPartials> set = ko::loadSharedPartials(file);
    if (set && engine)
    {
      if (ko::Engine::partialsArePlayable(*set))
      {
        // The controller gets the set it is about to play; the audio thread
        // puts it in place at the start of a vector.
        const ZiruPartials* handed = set.get();
        sendPartialsToController(handed);
        if (engine->setPendingPartials(std::move(set)))
          newestPartials = handed;
        return;
      }
      std::fputs("PluginProcessor: partials file has nothing to play! \n", stdout);
      std::fflush(stdout);
    }
    // The controller keeps (or gets again) the set that is going to play.
    if (newestPartials)
      sendPartialsToController(newestPartials);
    return;
  }

  if (first == k.scaleFile)
  {
    const ko::Path fileName = dataFileName(stateParameters.getRealValue(ko::Path(k.scaleFile)));
    const ko::Path scalePath = getDataFilePath(kMakerName, kApplicationName, k.scales, fileName);
    ko::TextFragment scaleText;
    if (scalePath.getSize() == 0 || !readTextFile(scalePath, scaleText, ko::Scale::kMaxFileBytes))
    {
      std::fputs("PluginProcessor: couldn't read scale file! \n", stdout);
      std::fflush(stdout);
      return;
    }
    ko::TextFragment mapText;
    const ko::Path mapPath = getDataFilePath(kMakerName, kApplicationName, k.mappings, fileName);
    if (mapPath.getSize() > 0 && fileExists(mapPath) &&
        !readTextFile(mapPath, mapText, ko::Scale::kMaxFileBytes))
      mapText = ko::TextFragment();
    auto next = std::make_unique<ko::Scale>(stateTuning);
    next->load(textUpToNul(scaleText), textUpToNul(mapText));
    stateTuning = *next;
    tuningHandover.post(std::move(next));
    return;
  }
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
