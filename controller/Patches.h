#pragma once
// Patches: the sound of the instrument (every "processor_state" parameter) as
// a ".kopreset" file in the user's patches folder or as text on the
// clipboard, and the verbs of the editor's file menu that save, version,
// revert, copy and paste them.
//
// A patch file is one zlib stream of the value-tree binary form of the real
// parameter values; records are written in description order, so the bytes
// do not depend on the order in which names were interned. The clipboard
// text is a header line "Ziru:<patch name>:<byte count> bytes" and the
// Base64 text of those same bytes.
//
// Patch files and pasted text are outside input: a patch is applied whole or
// not at all, each value checked against its parameter's type, and only
// processor-state parameters are touched. Saving reports the real result of
// the write.
// Main thread (the controller's); reads and writes files and allocates.

#include "controller/ControllerLink.h"
#include "core/Message.h"
#include "core/Path.h"
#include "core/TextFragment.h"
#include "core/Tree.h"
#include "core/Value.h"
#include "params/ParameterTree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ko
{

// Patch files longer than this are refused without inflating them.
constexpr std::size_t kMaxPatchFileSize = 0xFFFFF;

// The largest inflated size accepted for a compressed patch of that many
// bytes: twice its size, doubled while below 1 MiB (0 for no bytes).
std::size_t patchInflateLimit(std::size_t compressedSize);

// The next version name: the run of digits that ends the last element is
// raised by one ("bass" -> "bass1", "bass09" -> "bass10", "123" -> "124"); the
// other elements stay. Any number of digits is counted exactly.
Path incrementPathVersion(Path name);

// Inflates a compressed patch: true only for one complete zlib stream that
// uses every byte and inflates within patchInflateLimit.
bool inflatePatchBytes(const std::vector<std::uint8_t>& compressed, std::vector<std::uint8_t>& out);

class Patches
{
 public:
  // Every reference must outlive this object: the controller's parameter
  // tree, its "processor_state" names in description order, its snapshot of
  // the saved normalized values, its file collections and the controller
  // itself as the way out.
  Patches(ParameterTree& params, const std::vector<Path>& processorStateNames,
          ParameterTree& savedPatch, FileCollections& collections, ControllerLink& link);

  // The patch file contents for the current values; empty when they cannot
  // be written.
  std::vector<std::uint8_t> getPatchAsBinary() const;

  // "Ziru:<current patch>:<byteCount> bytes\n".
  TextFragment getPatchHeaderText(std::uint64_t byteCount) const;

  // Applies a patch file's contents: every processor-state parameter takes
  // the patch's value or, when the patch holds none of the right type, its
  // default. False (and nothing changes, after the line
  // "setPatchFromBinary: decompress failed!" or "setPatchFromBinary: not a
  // patch!") for bytes that are not a patch.
  bool setPatchFromBinary(const std::vector<std::uint8_t>& bytes);

  // Reads and applies the patch of that name ("bass/deep.kopreset"), then
  // pauses and clears the processor, sends the values to the editor and
  // marks them saved. False, with nothing changed, when the name is unsafe
  // or the file missing or damaged. "current_patch" is left to the caller.
  bool loadPatchFromFile(const TextFragment& name);

  // "set_param/current_patch" from the editor: loads the named patch when it
  // differs from the current one. The current patch changes only when the
  // patch was read; the editor is sent the current name either way.
  void selectPatch(const Value& name);

  // Marks the current values as saved: the snapshot is taken again and
  // "unsaved_changes" is cleared and sent to the editor.
  void updateUnsavedChanges();

  // The editor's file-menu verbs. Each returns true when it did its work.
  // Save over, save as and save version name every failure (but save as's
  // cancelled dialog) in the editor's message box, as well as on the
  // console; the unsaved mark stays as it was.
  bool saveOver();
  bool saveAs();
  bool saveVersion();
  void revertToSaved();
  bool copyToClipboard();
  bool pasteFromClipboard();
  // The work of a paste on a given text.
  bool pasteText(const std::string& text);

  // Runs a "do" message of the six verbs ("do/save_over", "do/save_as",
  // "do/save_version", "do/revert_to_saved", "do/copy_to_clipboard",
  // "do/paste_from_clipboard"); false for any other address.
  bool handleMessage(const Message& message);

 private:
  std::unique_lock<std::recursive_mutex> _lockParams() const;
  Value _currentPatch() const;
  void _setParamUnprojected(Path name, const Value& value);
  bool _writePatchTo(Path file);
  // Why a save did not save, on the console and in the editor's message box.
  void _refuseSave(const TextFragment& text);
  void _announceSavedPatch();

  ParameterTree& params_;
  const std::vector<Path>& processorStateNames_;
  ParameterTree& savedPatch_;
  FileCollections& collections_;
  ControllerLink& link_;
};

}  // namespace ko
