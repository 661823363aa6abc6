#pragma once
// Partials in the edit controller: importing a folder of analysis files
// (".kfo") into the Partials data folder as the instrument's own partials
// files (".ziru"), and receiving the processor's current partials set, which
// the editor's partials display reads in place.
//
// Transfer from the processor, in order: "set_prop/partials_found" (1),
// "do/clear_partials", "do/resize_partials" (count), the five
// "data/partials/<track>" messages of each partial, "do/end_partials"; the
// editor then gets "editor/do/update_partials". Messages out of order, bad
// indices or counts and short tracks are ignored or cut, never trusted.
//
// An import runs beside the main thread: importFolder starts a worker that
// lists and converts the files one at a time (each within the bounds of
// loadKefoPartialsFile and kefoToZiruPartials, so memory follows the file
// being converted and every file written loads back). The controller's
// dispatch timer calls poll on the main thread, which shows the progress in
// the editor's message box ("editor/do/update_message", which leaves a box
// the user closed closed) and, once the worker is done, takes its file list,
// refreshes the "partials" collection and tells the editor; the outcome
// opens the box again if the user closed it (showMessageOnPanel).
//
// Threads: every member function runs on the main thread (the worker is
// private and touches only its own job record, under the job's lock, and
// the files it writes). poll allocates the progress text it sends; the
// destructor waits for the worker to finish the file it is converting.
//
// A received set is shared: every controller of the process that receives
// the same tracks holds one copy (most instances play the default set), and
// a track received into a shared set goes to a copy of its own first. A
// shared set is never written again; any thread may read it.

#include "controller/ControllerLink.h"
#include "core/Message.h"
#include "core/Path.h"
#include "core/Symbol.h"
#include "core/Value.h"
#include "partials/ZiruPartials.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace ko
{

// The most partials a transfer may announce; larger counts are cut to it.
constexpr std::size_t kMaxTransferPartials = 1 << 16;

class PartialsImport
{
 public:
  // The references are the controller's members and must outlive this object.
  PartialsImport(std::shared_ptr<ZiruPartials>& partials, std::int32_t& partialsFound,
                 FileCollections& collections, ControllerLink& link);

  // Stops a running import after the file it is converting and waits for it.
  ~PartialsImport();
  PartialsImport(const PartialsImport&) = delete;
  PartialsImport& operator=(const PartialsImport&) = delete;

  // "do/import_partials": asks for a folder (the dialog is modal), then
  // importFolder. False when the dialog was cancelled or an import runs.
  bool importPartials();

  // Starts converting every ".kfo" file below the folder (hidden files left
  // out) into Partials/<relative path>.ziru on a worker thread, logging
  // "import partials: saving <file>" for each file written; a file that
  // cannot be read, is beyond the import's bounds, or cannot be converted or
  // written is skipped with a log line. At the end the editor's message box
  // shows a summary line and then every file by its path in the folder
  // (bytes that are not UTF-8 escaped): the skipped ones with why, then the
  // imported ones. False, with a message, while another import runs.
  bool importFolder(Path folder);

  // Main thread, from the dispatch timer: passes progress on to the editor,
  // and when the worker has finished, refreshes the "partials" collection
  // and tells the editor. True when an import finished in this call.
  bool poll();
  bool importRunning() const { return job_ != nullptr; }
  // For tests, which hold the worker at a step of their choosing: the next
  // import's worker calls step as it starts each file (the progress names
  // it) with the number of files done, and with the number of files before
  // it reports its end.
  void setWorkerStep(std::function<void(std::size_t done)> step) { workerStep_ = std::move(step); }
  // Waits for a running import and finishes it as poll does; the number of
  // files it wrote (0 without an import).
  int waitForImport();

  // "do/reset_space_partials": to the processor with the float 1, flags 4.
  void resetSpacePartials();

  // The transfer from the processor.
  void setPartialsFound(const Value& found);
  void clearPartials();
  void resizePartials(const Value& count);
  // One "data/partials/<track>" message: track "time", "amp", "freq",
  // "bandwidth" or "phase", the partial index and the track's bytes (32-bit
  // floats; a partial float at the end is dropped). False, with nothing
  // changed, without a set, for an index outside it or an unknown track.
  bool receivePartialsTrack(Symbol track, std::int64_t index, const void* data,
                            std::size_t byteCount);
  // Works the set's statistics out, or takes the shared set with the same
  // tracks, which has them.
  void endPartials();

  // Runs "do/import_partials", "do/reset_space_partials",
  // "set_prop/partials_found", "do/clear_partials", "do/resize_partials" and
  // "do/end_partials"; false for any other address.
  bool handleMessage(const Message& message);

 private:
  std::shared_ptr<ZiruPartials>& partials_;
  // partials_ is the process's shared copy of its tracks (other
  // controllers may hold it): a track written into it goes to a copy.
  bool shared_ = false;
  std::int32_t& partialsFound_;
  FileCollections& collections_;
  ControllerLink& link_;
  // The running import: what the worker and the main thread share.
  struct ImportJob;
  std::shared_ptr<ImportJob> job_;
  std::thread worker_;
  std::function<void(std::size_t)> workerStep_;
  int _finishImport();
  // The worker: lists the folder, converts its files one at a time.
  static void _runImport(ImportJob& job);
};

}  // namespace ko
