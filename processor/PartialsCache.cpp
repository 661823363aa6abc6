/*
 * A process-wide cache shares prepared partials sets between instances, keyed by path and by a
 * stamp of size and modification time. It holds only weak pointers, so a set lives only while some
 * processor keeps it. One mutex covers the whole lookup, including any load. A miss, a changed
 * stamp or an expired set loads and prepares the file again and replaces the entry.
 */
#include "processor/PartialsCache.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/Files.h"
#include "partials/ZiruPartials.h"
#include "partials/ZiruPartialsFile.h"
#include "processor/engine/Engine.h"

namespace ko
{

namespace
{

// What tells one version of a file from the next.
struct FileStamp
{
  std::uintmax_t size = 0;
  std::int64_t modified = 0;

  bool operator==(const FileStamp& b) const { return size == b.size && modified == b.modified; }
};

// Fails when either the size or the write time cannot be read. The time is stored as nanoseconds
// since its clock's epoch.
bool stampOf(const std::filesystem::path& path, FileStamp& stamp)
{
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error)
    return false;
  const auto modified = std::filesystem::last_write_time(path, error);
  if (error)
    return false;
  stamp.size = size;
  stamp.modified = static_cast<std::int64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count());
  return true;
}

struct CachedSet
{
  std::filesystem::path file;
  FileStamp stamp;
  // Weak: a set nobody plays any more is freed, not kept for later.
  std::weak_ptr<const ZiruPartials> set;
};

struct Cache
{
  std::mutex mutex;
  std::vector<CachedSet> sets;
};

Cache& cache()
{
  static Cache c;
  return c;
}

std::shared_ptr<const ZiruPartials> loadPrepared(const std::filesystem::path& file)
{
  // Statistics and mean frequencies are worked out for every loaded set, but partial flags only
  // for a playable one. An unreadable file gives null.
  std::unique_ptr<ZiruPartials> set = loadZiruPartialsFromFile(file);
  if (!set)
    return nullptr;
  calcPartialsStats(*set);
  calcMeanFrequencies(*set);
  if (Engine::partialsArePlayable(*set))
    Engine::markPartialFlags(*set);
  return std::shared_ptr<const ZiruPartials>(std::move(set));
}

}  // namespace

std::shared_ptr<const ZiruPartials> loadSharedPartials(Path file)
{
  // An empty Path becomes an empty file-system path, which stampOf cannot stat, so it goes
  // straight through loadPrepared.
  return loadSharedPartials(file.getSize() == 0 ? std::filesystem::path()
                                                : pathToFilesystemPath(file));
}

std::shared_ptr<const ZiruPartials> loadSharedPartials(const std::filesystem::path& file)
{
  FileStamp stamp;
  if (!stampOf(file, stamp))
    return loadPrepared(file);  // reports the failure as a load does

  Cache& c = cache();
  // Held while loading, so that instances made at the same time read the
  // file once between them.
  std::lock_guard<std::mutex> lock(c.mutex);
  // Expired entries are pruned on every call, so the list holds only sets that are still alive.
  c.sets.erase(std::remove_if(c.sets.begin(), c.sets.end(),
                              [](const CachedSet& s) { return s.set.expired(); }),
               c.sets.end());
  auto found = std::find_if(c.sets.begin(), c.sets.end(),
                            [&](const CachedSet& s) { return s.file == file; });
  // A hit needs the same path, an unchanged stamp and a set that someone still holds.
  if (found != c.sets.end() && found->stamp == stamp)
  {
    if (std::shared_ptr<const ZiruPartials> kept = found->set.lock())
      return kept;
  }
  std::shared_ptr<const ZiruPartials> set = loadPrepared(file);
  // The stale entry is dropped even when the reload fails, so a failed load leaves no entry for
  // the file.
  if (found != c.sets.end())
    c.sets.erase(found);
  if (set)
    c.sets.push_back({file, stamp, set});
  return set;
}

}  // namespace ko
