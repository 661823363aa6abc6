#include "controller/PartialsImport.h"

#include "core/DataFolders.h"
#include "core/Dialogs.h"
#include "core/Files.h"
#include "core/Geometry.h"
#include "core/Log.h"
#include "core/TextUtils.h"
#include "partials/KefoPartials.h"
#include "partials/KefoToZiru.h"
#include "partials/ZiruPartialsFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// What the worker of one import and the main thread share. The worker
// writes everything under the mutex; the main thread reads it in poll.
struct PartialsImport::ImportJob
{
  Path folder;
  Path partialsFolder;
  std::atomic<bool> cancel{false};
  std::function<void(std::size_t)> step;

  std::mutex mutex;
  FileTree sources{Path(), Symbol("kfo")};
  std::size_t total = 0;
  std::size_t done = 0;
  TextFragment current;
  // What became of each file, one line each: the files not written (with
  // why not), then the files written, in the folder's order.
  std::vector<TextFragment> skipped;
  std::vector<TextFragment> imported;
  int written = 0;
  bool finished = false;
  // The last progress text shown, main thread only.
  std::string shown;
};

namespace
{

// Reads, converts and writes one analysis file; null when it was written,
// else why not.
const char* importOneFile(Path folder, Path relative, Path partialsFolder)
{
  if (folder.getSize() + relative.getSize() > Path::kMaxSymbols)
    return "couldn't read";
  // Its extension and the name of its partials file are found in its text.
  if (!textUtils::isValidUTF8(pathToText(relative, '/')))
    return "its name is not UTF-8";
  const char* refusal = nullptr;
  std::unique_ptr<KefoPartials> kefo = loadKefoPartialsFile(Path(folder, relative), &refusal);
  if (!kefo)
    return refusal != nullptr ? refusal : "couldn't read";
  std::vector<std::uint8_t> bytes;
  const char* failure = "couldn't convert";
  {
    ZiruPartials converted;
    if (kefoToZiruPartials(*kefo, converted, kMaxPartialsFileFrames, &failure))
    {
      kefo.reset();
      bytes = ziruPartialsToBinary(converted);
    }
  }
  kefo.reset();
  if (bytes.empty())
    return failure;
  const Path outRelative = addFileExtension(removeFileExtension(relative), "ziru");
  if (!hasPlainElements(outRelative) ||
      partialsFolder.getSize() + outRelative.getSize() > Path::kMaxSymbols)
  {
    ko::logLine("import partials: couldn't create file.");
    return "couldn't create its file";
  }
  const Path out(partialsFolder, outRelative);
  // Only the folders are made here: an empty file is never left behind.
  const Path outFolder = withoutLast(out);
  if (!isDirectory(outFolder) && !createDirectory(outFolder))
  {
    ko::logLine("import partials: couldn't create file.");
    return "couldn't create its file";
  }
  if (!writeCompressedFile(out, bytes))
    return "couldn't save";
  ko::logLine("import partials: saving ", lastElementText(out));
  return nullptr;
}

}  // namespace

PartialsImport::~PartialsImport()
{
  if (job_)
    job_->cancel.store(true);
  if (worker_.joinable())
    worker_.join();
}

bool PartialsImport::importPartials()
{
  if (job_)
  {
    showMessageOnPanel(link_, TextFragment("An import is still running."));
    return false;
  }
  const Path folder = openFolderDialog(Path());
  if (folder.getSize() == 0)
  {
    return false;
  }
  return importFolder(folder);
}

bool PartialsImport::importFolder(Path folder)
{
  if (job_)
  {
    ko::logLine("import partials: an import is still running.");
    showMessageOnPanel(link_, TextFragment("An import is still running."));
    return false;
  }
  job_ = std::make_shared<ImportJob>();
  job_->folder = folder;
  job_->partialsFolder = getApplicationDataFolder("Orvane", "Ziru", Symbol("partials"));
  job_->step = workerStep_;
  const TextFragment name = lastElementText(folder);
  job_->shown = "Importing " + std::string(name.getText(), name.byteLength()) + "...";
  showMessageOnPanel(link_, TextFragment(job_->shown.data(), job_->shown.size()));
  worker_ = std::thread([job = job_] { _runImport(*job); });
  return true;
}

void PartialsImport::_runImport(ImportJob& job)
{
  FileTree sources(job.folder, Symbol("kfo"));
  sources.scan();
  {
    std::lock_guard<std::mutex> lock(job.mutex);
    job.total = sources.paths.size();
  }
  if (job.partialsFolder.getSize() == 0)
    ko::logLine("import partials: no Partials folder!");
  for (std::size_t i = 0; i < sources.paths.size() && job.partialsFolder.getSize() > 0; ++i)
  {
    if (job.cancel.load())
      break;
    const Path& relative = sources.paths[i];
    const TextFragment fileName = lastElementText(relative);
    {
      std::lock_guard<std::mutex> lock(job.mutex);
      job.current = textUtils::escapeForDisplay(fileName);
    }
    if (job.step)
      job.step(i);
    const char* failure = importOneFile(job.folder, relative, job.partialsFolder);
    if (failure != nullptr)
      ko::logLine("import partials: ", fileName, ": ", failure);
#ifdef __GLIBC__
    // The parsed document's many small blocks go back to the system before
    // the next file, so memory follows the file being converted.
    malloc_trim(0);
#endif
    // Shown by its place in the folder, whatever bytes its name holds.
    const TextFragment shownName = textUtils::escapeForDisplay(pathToText(relative, '/'));
    std::lock_guard<std::mutex> lock(job.mutex);
    ++job.done;
    // Until the next file starts, the progress shown names this one.
    job.current = TextFragment();
    if (failure != nullptr)
      job.skipped.push_back(TextFragment(shownName, TextFragment(": "), TextFragment(failure)));
    else
    {
      job.imported.push_back(TextFragment(shownName, TextFragment(": imported")));
      ++job.written;
    }
  }
  if (job.step)
    job.step(sources.paths.size());
  std::lock_guard<std::mutex> lock(job.mutex);
  job.sources = std::move(sources);
  job.finished = true;
}

bool PartialsImport::poll()
{
  if (!job_)
    return false;
  bool finished = false;
  std::string progress;
  {
    std::lock_guard<std::mutex> lock(job_->mutex);
    finished = job_->finished;
    if (!finished && job_->total > 0 && job_->current.byteLength() > 0)
      progress = "Importing " + std::to_string(job_->done + 1) + " of " +
                 std::to_string(job_->total) + ": " +
                 std::string(job_->current.getText(), job_->current.byteLength());
  }
  if (finished)
  {
    _finishImport();
    return true;
  }
  if (!progress.empty() && progress != job_->shown)
  {
    job_->shown = progress;
    // The box alone, which a user who closed it does not see open again.
    link_.sendMessageToView(Message(Path("editor/do/update_message"),
                                    Value(TextFragment(progress.data(), progress.size())), 0));
  }
  return false;
}

int PartialsImport::waitForImport()
{
  if (!job_)
    return 0;
  if (worker_.joinable())
    worker_.join();
  return _finishImport();
}

int PartialsImport::_finishImport()
{
  if (worker_.joinable())
    worker_.join();
  std::shared_ptr<ImportJob> job = std::move(job_);
  job_.reset();

  FileTree& sources =
      replaceCollection(collections_, Path("import_partials"), job->folder, Symbol("kfo"));
  sources.tree = std::move(job->sources.tree);
  sources.paths = std::move(job->sources.paths);
  if (job->partialsFolder.getSize() > 0)
    replaceCollection(collections_, Path("partials"), job->partialsFolder, Symbol("ziru"));

  // What became of the folder and of each of its files, in the message box
  // (which scrolls a list too long for it).
  std::string summary = "Imported " + std::to_string(job->written) + " of " +
                        std::to_string(job->total) + (job->total == 1 ? " file." : " files.");
  if (job->partialsFolder.getSize() == 0)
    summary += "\nThere is no Partials folder.";
  for (const std::vector<TextFragment>* lines : {&job->skipped, &job->imported})
    for (const TextFragment& line : *lines)
      summary += "\n" + std::string(line.getText(), line.byteLength());
  // Opens the box again if the user closed it meanwhile: a host's user has
  // no other place to read it.
  showMessageOnPanel(link_, TextFragment(summary.data(), summary.size()));

  link_.sendMessageToView(Message(Path("editor/do/update_collection"), Value("partials"), 0));
  link_.sendParamToView(Path("partials_file"));
  return job->written;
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
