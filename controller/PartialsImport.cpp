#include "controller/PartialsImport.h"

#include "core/DataFolders.h"
#include "core/Dialogs.h"
#include "core/Files.h"
#include "core/Geometry.h"
#include "partials/KefoPartials.h"
#include "partials/KefoToZiru.h"
#include "partials/ZiruPartialsFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <mutex>
#include <vector>

namespace ko
{

namespace
{

// Every element is a plain name: the result stays inside its folder.
bool hasPlainElements(Path p)
{
  for (Symbol s : p)
  {
    const TextFragment& t = s.getTextFragment();
    const std::string text(t.getText() != nullptr ? t.getText() : "", t.byteLength());
    if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos)
    {
      return false;
    }
  }
  return p.getSize() > 0;
}

std::vector<float>* trackOf(ZiruPartial& p, Symbol track)
{
  switch (symbolHash(track))
  {
    case symbolHash("time"):
      return &p.time;
    case symbolHash("amp"):
      return &p.amp;
    case symbolHash("freq"):
      return &p.freq;
    case symbolHash("bandwidth"):
      return &p.bw;
    case symbolHash("phase"):
      return &p.phase;
    default:
      return nullptr;
  }
}

// The received sets of the process, each held by the controllers that
// received it.
struct ReceivedSets
{
  std::mutex mutex;
  std::vector<std::weak_ptr<ZiruPartials>> sets;
};

ReceivedSets& receivedSets()
{
  static ReceivedSets s;
  return s;
}

bool sameFloats(const std::vector<float>& a, const std::vector<float>& b)
{
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The tracks bit for bit: what a transfer sets.
bool sameTracks(const ZiruPartials& a, const ZiruPartials& b)
{
  if (a.partials.size() != b.partials.size())
    return false;
  for (std::size_t i = 0; i < a.partials.size(); ++i)
  {
    const ZiruPartial& p = a.partials[i];
    const ZiruPartial& q = b.partials[i];
    if (!sameFloats(p.time, q.time) || !sameFloats(p.amp, q.amp) || !sameFloats(p.freq, q.freq) ||
        !sameFloats(p.bw, q.bw) || !sameFloats(p.phase, q.phase))
      return false;
  }
  return true;
}

// The shared set with the tracks of this one; this one, with its statistics
// worked out, when there is none yet.
std::shared_ptr<ZiruPartials> share(std::shared_ptr<ZiruPartials> set)
{
  // Worked out before the lock, which controllers on other threads wait on.
  calcPartialsStats(*set);
  calcMeanFrequencies(*set);
  ReceivedSets& r = receivedSets();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.sets.erase(std::remove_if(r.sets.begin(), r.sets.end(),
                              [](const std::weak_ptr<ZiruPartials>& w) { return w.expired(); }),
               r.sets.end());
  for (const std::weak_ptr<ZiruPartials>& w : r.sets)
    if (std::shared_ptr<ZiruPartials> s = w.lock(); s && sameTracks(*s, *set))
      return s;
  r.sets.push_back(set);
  return set;
}

float floatOf(const Value& v)
{
  return v.getType() == Value::kFloat ? v.getFloatValue() : 0.f;
}

}  // namespace

PartialsImport::PartialsImport(std::shared_ptr<ZiruPartials>& partials, std::int32_t& partialsFound,
                               FileCollections& collections, ControllerLink& link)
    : partials_(partials), partialsFound_(partialsFound), collections_(collections), link_(link)
{
}

bool PartialsImport::importPartials()
{
  const Path folder = openFolderDialog(Path());
  if (folder.getSize() == 0)
  {
    return false;
  }
  importFolder(folder);
  return true;
}

int PartialsImport::importFolder(Path folder)
{
  FileTree& sources =
      replaceCollection(collections_, Path("import_partials"), folder, Symbol("kfo"));
  sources.scan();

  const Path partialsFolder = getApplicationDataFolder("Orvane", "Ziru", Symbol("partials"));
  int written = 0;
  if (partialsFolder.getSize() == 0)
  {
    std::cout << "import partials: no Partials folder!" << std::endl;
  }
  else
  {
    for (const Path& relative : sources.paths)
    {
      const TextFragment fileName = lastElementText(relative);
      if (folder.getSize() + relative.getSize() > Path::kMaxSymbols)
      {
        std::cout << "import partials: couldn't read " << fileName << std::endl;
        continue;
      }
      std::unique_ptr<KefoPartials> kefo = loadKefoPartialsFile(Path(folder, relative));
      if (!kefo)
      {
        std::cout << "import partials: couldn't read " << fileName << std::endl;
        continue;
      }
      std::vector<std::uint8_t> bytes;
      {
        ZiruPartials converted;
        if (kefoToZiruPartials(*kefo, converted))
        {
          bytes = ziruPartialsToBinary(converted);
        }
      }
      kefo.reset();
      if (bytes.empty())
      {
        std::cout << "import partials: couldn't convert " << fileName << std::endl;
        continue;
      }
      const Path outRelative = addFileExtension(removeFileExtension(relative), "ziru");
      if (!hasPlainElements(outRelative) ||
          partialsFolder.getSize() + outRelative.getSize() > Path::kMaxSymbols)
      {
        std::cout << "import partials: couldn't create file." << std::endl;
        continue;
      }
      const Path out(partialsFolder, outRelative);
      // Only the folders are made here: an empty file is never left behind.
      const Path outFolder = withoutLast(out);
      if (!isDirectory(outFolder) && !createDirectory(outFolder))
      {
        std::cout << "import partials: couldn't create file." << std::endl;
        continue;
      }
      if (!writeCompressedFile(out, bytes))
      {
        std::cout << "import partials: couldn't save " << lastElementText(out) << std::endl;
        continue;
      }
      std::cout << "import partials: saving " << lastElementText(out) << std::endl;
      ++written;
    }
    replaceCollection(collections_, Path("partials"), partialsFolder, Symbol("ziru"));
  }

  link_.sendMessageToView(Message(Path("editor/do/update_collection"), Value("partials"), 0));
  link_.sendParamToView(Path("partials_file"));
  return written;
}

void PartialsImport::resetSpacePartials()
{
  link_.sendMessageToProcessor(Message(Path("do/reset_space_partials"), Value(1.f), 4));
}

void PartialsImport::setPartialsFound(const Value& found)
{
  partialsFound_ = floatToIntTowardZero(floatOf(found));
  link_.sendMessageToView(
      Message(Path("partials/set_prop/found"), Value(float(partialsFound_)), 0));
}

void PartialsImport::clearPartials()
{
  partials_.reset();
  shared_ = false;
}

void PartialsImport::resizePartials(const Value& count)
{
  const float n = floatOf(count);
  std::size_t size = 0;
  if (std::isfinite(n) && n >= 1.f)
  {
    size = n >= float(kMaxTransferPartials) ? kMaxTransferPartials : std::size_t(n);
  }
  partials_ = std::make_shared<ZiruPartials>();
  partials_->partials.resize(size);
  shared_ = false;
}

bool PartialsImport::receivePartialsTrack(Symbol track, std::int64_t index, const void* data,
                                          std::size_t byteCount)
{
  if (!partials_ || index < 0 || std::uint64_t(index) >= partials_->partials.size())
  {
    return false;
  }
  if (trackOf(partials_->partials[std::size_t(index)], track) == nullptr ||
      (data == nullptr && byteCount > 0))
  {
    return false;
  }
  if (shared_)
  {
    partials_ = std::make_shared<ZiruPartials>(*partials_);
    shared_ = false;
  }
  std::vector<float>* target = trackOf(partials_->partials[std::size_t(index)], track);
  const std::size_t count = byteCount / sizeof(float);
  target->resize(count);
  if (count > 0)
  {
    std::memcpy(target->data(), data, count * sizeof(float));
  }
  return true;
}

void PartialsImport::endPartials()
{
  if (partials_ && !shared_)
  {
    partials_ = share(std::move(partials_));
    shared_ = true;
  }
  link_.sendMessageToView(Message(Path("editor/do/update_partials"), Value(), 0));
}

bool PartialsImport::handleMessage(const Message& message)
{
  const uint32_t head = symbolHash(firstSymbol(message.address));
  const uint32_t verb = symbolHash(secondSymbol(message.address));
  if (head == symbolHash("set_prop"))
  {
    if (verb != symbolHash("partials_found"))
    {
      return false;
    }
    setPartialsFound(message.value);
    return true;
  }
  if (head != symbolHash("do"))
  {
    return false;
  }
  switch (verb)
  {
    case symbolHash("import_partials"):
      importPartials();
      return true;
    case symbolHash("reset_space_partials"):
      resetSpacePartials();
      return true;
    case symbolHash("clear_partials"):
      clearPartials();
      return true;
    case symbolHash("resize_partials"):
      resizePartials(message.value);
      return true;
    case symbolHash("end_partials"):
      endPartials();
      return true;
    default:
      return false;
  }
}

}  // namespace ko
