/*
 * Saves, loads, copies and pastes patches: the processor-state parameters written as a value-tree
 * form (a 16-byte header of record count and total size, then one 'P' path record and one value
 * record per parameter), compressed with zlib, and kept as ".kopreset" files below the patches
 * folder or as Base64 text on the clipboard. Loading inflates with a size limit, reads the form,
 * checks every value's type and only then applies them all. After a load the processor is paused
 * and cleared, the editor gets every parameter and the saved-patch snapshot is renewed. Parameter
 * access takes the link's lock. handleMessage routes the "do/..." verbs.
 */
#include "controller/Patches.h"

#include "core/Clipboard.h"
#include "core/DataFolders.h"
#include "core/Dialogs.h"
#include "core/Files.h"
#include "core/Log.h"
#include "core/Symbol.h"
#include "core/TextUtils.h"
#include "core/ValueTreeBinary.h"
#include "params/StateRecords.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace ko
{

namespace
{

const char kMaker[] = "Orvane";
const char kApplication[] = "Ziru";
const char kPatchExtension[] = "kopreset";
// Two little-endian 64-bit words, the record count then the form's total size, which
// getPatchAsBinary fills in last and readPatchForm checks first.
constexpr std::size_t kFormHeaderSize = 16;
// Keeps the header line's count at 15 digits, so count * 10 + digit in parseHeaderLine stays far
// below 2^64.
constexpr std::size_t kMaxByteCountDigits = 15;

Path currentPatchPath()
{
  return Path("current_patch");
}
Path unsavedChangesPath()
{
  return Path("unsaved_changes");
}

std::string toString(const TextFragment& t)
{
  // A fragment without text gives an empty string instead of a string built from null.
  return t.getText() != nullptr ? std::string(t.getText(), t.byteLength()) : std::string();
}

// The text of a value; empty when it is not a text.
// A patch name ("bass/deep.kopreset") as the path below the patches folder
// without its extension. The empty Path for a name that is not valid UTF-8,
// has no elements, or more elements than a Path holds (it would be cut).
Path patchNamePath(const TextFragment& name)
{
  // Splitting on '/' counts the elements, so a name deeper than a Path holds is refused rather
  // than cut; "bass/deep.kopreset" gives two parts and becomes the Path bass/deep.
  const std::vector<TextFragment> parts = textUtils::splitText(name, '/');
  if (parts.empty() || parts.size() > std::size_t(Path::kMaxSymbols))
  {
    return Path();
  }
  return removeFileExtension(Path(name));
}

Path patchFilePath(Path name)
{
  return getDataFilePath(kMaker, kApplication, Symbol("patches"), name);
}

Path patchesFolder()
{
  return getApplicationDataFolder(kMaker, kApplication, Symbol("patches"));
}

bool isBase64Character(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Whole-line Base64 as our copy writes it: alphabet characters, then at most
// two "=", padded to a multiple of four.
bool isPaddedBase64(const std::string& line)
{
  if (line.empty() || line.size() % 4 != 0)
  {
    return false;
  }
  std::size_t end = line.size();
  // Strips at most two trailing "=": for "QQ==" end goes 4, 3, 2 and the alphabet check covers
  // "QQ"; for "Q===" it stops at 2 and "Q=" fails.
  while (end > 0 && line[end - 1] == '=' && line.size() - end < 2)
  {
    --end;
  }
  return std::all_of(line.begin(), line.begin() + std::ptrdiff_t(end), isBase64Character);
}

bool isSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trim(const std::string& s)
{
  // Only ASCII space, tab, CR and LF count; an all-space string gives the empty string.
  std::size_t a = 0, b = s.size();
  while (a < b && isSpace(s[a]))
    ++a;
  while (b > a && isSpace(s[b - 1]))
    --b;
  return s.substr(a, b - a);
}

// The byte count of a header line "Ziru:<name>:<count> bytes"; false when
// the line does not have that form.
bool parseHeaderLine(const std::string& header, std::uint64_t& count)
{
  const std::string prefix = "Ziru:";
  const std::string suffix = " bytes";
  // The length check leaves at least two characters between prefix and suffix, room for a colon
  // and one digit.
  if (header.size() < prefix.size() + suffix.size() + 2 ||
      header.compare(0, prefix.size(), prefix) != 0 ||
      header.compare(header.size() - suffix.size(), suffix.size(), suffix) != 0)
  {
    return false;
  }
  const std::string middle =
      header.substr(prefix.size(), header.size() - prefix.size() - suffix.size());
  // The last colon splits name from count, so a patch name containing ':' still parses:
  // "Ziru:a:b.kopreset:1234 bytes" gives 1234.
  const std::size_t colon = middle.rfind(':');
  if (colon == std::string::npos)
  {
    return false;
  }
  const std::string digits = middle.substr(colon + 1);
  if (digits.empty() || digits.size() > kMaxByteCountDigits ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
  {
    return false;
  }
  count = 0;
  for (char c : digits)
  {
    count = count * 10 + std::uint64_t(c - '0');
  }
  return true;
}

// The tree of a patch's value-tree form. False when the bytes are not a
// complete form; a form without records is a patch of defaults.
bool readPatchForm(const std::vector<std::uint8_t>& form, Tree<Value>& tree)
{
  if (form.size() < kFormHeaderSize)
  {
    return false;
  }
  const std::uint64_t count = readU64LE(form.data());
  const std::uint64_t total = readU64LE(form.data() + 8);
  // The stated total must fit in the bytes held; a count of 0 then gives an empty tree, which
  // setPatchFromBinary applies as every parameter's default.
  if (total < kFormHeaderSize || total > form.size())
  {
    return false;
  }
  if (count == 0)
  {
    tree.clear();
    return true;
  }
  tree = binaryToValueTree(form);
  // A nonzero count that yields no records is a failed read.
  return tree.hasChildren();
}

// A decimal digit string plus one, without leading zeros.
std::string incrementDecimal(const std::string& digits)
{
  std::size_t first = digits.find_first_not_of('0');
  // Leading zeros are dropped and an empty or all-zero string starts from "0": "009" gives "10",
  // "" gives "1".
  std::string n = first == std::string::npos ? std::string("0") : digits.substr(first);
  int i = int(n.size()) - 1;
  for (; i >= 0; --i)
  {
    if (n[std::size_t(i)] == '9')
    {
      n[std::size_t(i)] = '0';
    }
    else
    {
      ++n[std::size_t(i)];
      break;
    }
  }
  // Every digit was a 9 and became 0, so the carry adds a new leading 1: "99" gives "100".
  if (i < 0)
  {
    n.insert(n.begin(), '1');
  }
  return n;
}

std::uintmax_t fileSize(Path file)
{
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(pathToFilesystemPath(file), ec);
  // A size that cannot be read comes back as the largest value, which loadPatchFromFile treats as
  // too large instead of reading the file.
  return ec ? std::uintmax_t(-1) : size;
}

void printDecompressFailed()
{
  ko::logLine("setPatchFromBinary: decompress failed!");
}

// Why a patch file could not be written, as far as its name tells.
const char* writeFailureReason(Path file)
{
  // The text is appended to "couldn't write <path>"; when the name tells nothing it only ends the
  // sentence.
  if (isDirectory(file))
  {
    return ": a folder has that name.";
  }
  if (lastElementText(file).byteLength() > NAME_MAX)
  {
    return ": the name is longer than a file name may be.";
  }
  return ".";
}

}  // namespace

// ---- free functions ---------------------------------------------------------

std::size_t patchInflateLimit(std::size_t compressedSize)
{
  // Zero bytes or more than a patch file may hold give 0, which inflatePatchBytes takes as a
  // refusal.
  if (compressedSize == 0 || compressedSize > kMaxPatchFileSize)
  {
    return 0;
  }
  // Doubles twice the compressed size until it reaches 1 MiB: 300 bytes give 600, then eleven
  // doublings to 1,228,800; 1 MiB compressed gives 2 MiB.
  std::size_t m = 2 * compressedSize;
  while (m < (std::size_t(1) << 20))
  {
    m *= 2;
  }
  return m;
}

bool inflatePatchBytes(const std::vector<std::uint8_t>& compressed, std::vector<std::uint8_t>& out)
{
  const std::size_t limit = patchInflateLimit(compressed.size());
  if (limit == 0)
  {
    return false;
  }
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
  {
    return false;
  }
  bool ok = false;
  try
  {
    // The output starts at four times the input, at least 4096 bytes, never above the limit, and
    // doubles as inflate needs room.
    std::vector<std::uint8_t> buffer(
        std::min(limit, std::max<std::size_t>(compressed.size() * 4, 4096)));
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = uInt(compressed.size());
    std::size_t produced = 0;
    for (;;)
    {
      stream.next_out = buffer.data() + produced;
      stream.avail_out = uInt(buffer.size() - produced);
      const int result = inflate(&stream, Z_NO_FLUSH);
      // Counted from what inflate left unfilled, so the next round resumes right after the bytes
      // already produced.
      produced = buffer.size() - stream.avail_out;
      if (result == Z_STREAM_END)
      {
        // One stream and nothing after it.
        ok = stream.avail_in == 0;
        buffer.resize(produced);
        if (ok)
        {
          out.swap(buffer);
        }
        break;
      }
      // Stops on a zlib error, on free output space without stream end (the input ran out, so the
      // data is truncated), or once the buffer has reached the limit; Z_BUF_ERROR with a full
      // buffer only means more room is needed.
      if ((result != Z_OK && result != Z_BUF_ERROR) || stream.avail_out > 0 ||
          buffer.size() >= limit)
      {
        break;  // damaged, truncated, or larger than allowed
      }
      buffer.resize(std::min(limit, buffer.size() * 2));
    }
  }
  catch (const std::bad_alloc&)
  {
    ok = false;
  }
  // Reached on every path after a successful inflateInit, so zlib's state is always released.
  inflateEnd(&stream);
  return ok;
}

// Increments the trailing digits of the last element, or appends "1" when there are none:
// "bass/deep7" gives "bass/deep8", "deep09" gives "deep10", "deep" gives "deep1"; an empty Path
// comes back unchanged.
Path incrementPathVersion(Path name)
{
  if (name.getSize() == 0)
  {
    return name;
  }
  const std::string last = toString(lastSymbol(name).getTextFragment());
  std::size_t digitsStart = last.size();
  while (digitsStart > 0 && last[digitsStart - 1] >= '0' && last[digitsStart - 1] <= '9')
  {
    --digitsStart;
  }
  const std::string next = last.substr(0, digitsStart) + incrementDecimal(last.substr(digitsStart));
  return Path(withoutLast(name), Path(Symbol(TextFragment(next.c_str(), next.size()))));
}

FileTree* updateCollection(FileCollections& collections, Path kind)
{
  std::unique_ptr<FileTree>& slot = collections[kind];
  if (!slot)
  {
    return nullptr;
  }
  slot->scan();
  return slot.get();
}

FileTree& replaceCollection(FileCollections& collections, Path kind, Path root, Symbol extension)
{
  std::unique_ptr<FileTree>& slot = collections[kind];
  if (slot)
  {
    slot->rootPath = root;
    slot->extension = extension;
  }
  else
  {
    slot = std::make_unique<FileTree>(root, extension);
  }
  return *slot;
}

void showMessageOnPanel(ControllerLink& link, const TextFragment& text)
{
  // Flags 0, unlike the parameter messages which go with flags 4.
  link.sendMessageToView(Message(Path("editor/do/show_message"), Value(text), 0));
}

// ---- Patches ----------------------------------------------------------------

Patches::Patches(ParameterTree& params, const std::vector<Path>& processorStateNames,
                 ParameterTree& savedPatch, FileCollections& collections, ControllerLink& link)
    : params_(params), processorStateNames_(processorStateNames), savedPatch_(savedPatch),
      collections_(collections), link_(link)
{
}

std::unique_lock<std::recursive_mutex> Patches::_lockParams() const
{
  return link_.lockParams();
}

Value Patches::_currentPatch() const
{
  auto lock = _lockParams();
  return params_.getRealValue(currentPatchPath());
}

void Patches::_setParamUnprojected(Path name, const Value& value)
{
  auto lock = _lockParams();
  params_.setValueUnprojected(name, value);
}

std::vector<std::uint8_t> Patches::getPatchAsBinary() const
{
  // The lock is held through writing and compressing, so the form reflects one consistent moment
  // of the parameter tree.
  auto lock = _lockParams();
  // The form of the tree, written in description order.
  std::vector<std::uint8_t> form(kFormHeaderSize, 0);
  std::uint64_t count = 0;
  for (const Path& name : processorStateNames_)
  {
    const Value v = params_.getRealValue(name);
    if (v.getType() == Value::kUndefined)
    {
      // Parameters without a value are left out; readers fall back to their defaults.
      continue;
    }
    const TextFragment pathText = pathToText(name, '/');
    if (pathText.byteLength() > kMaxRecordLength)
    {
      // A path too long for a record, or a value that cannot be recorded, makes the whole patch
      // empty, which every caller treats as a failure.
      return {};
    }
    appendU32LE(form, recordHeader('P', std::uint32_t(pathText.byteLength())));
    form.insert(form.end(), pathText.getText(), pathText.getText() + pathText.byteLength());
    if (!appendValueRecord(v, form))
    {
      return {};
    }
    ++count;
  }
  // The header is filled in last, once the record count and total size are known.
  writeU64LE(form.data(), count);
  writeU64LE(form.data() + 8, std::uint64_t(form.size()));

  std::vector<std::uint8_t> compressed;
  if (!files::compressBytes(form, compressed))
  {
    return {};
  }
  return compressed;
}

TextFragment Patches::getPatchHeaderText(std::uint64_t byteCount) const
{
  // The line parseHeaderLine reads back; byteCount is the compressed size, which pasteText
  // compares to the decoded Base64.
  return TextFragment(TextFragment("Ziru:"), _currentPatch().getTextValue(), TextFragment(":"),
                      textUtils::unsignedToText(byteCount), TextFragment(" bytes\n"));
}

bool Patches::setPatchFromBinary(const std::vector<std::uint8_t>& bytes)
{
  std::vector<std::uint8_t> form;
  // The size is checked before inflating, and decompression runs without the parameter lock.
  if (bytes.size() > kMaxPatchFileSize || !inflatePatchBytes(bytes, form))
  {
    printDecompressFailed();
    return false;
  }
  Tree<Value> patch;
  if (!readPatchForm(form, patch))
  {
    ko::logLine("setPatchFromBinary: not a patch!");
    return false;
  }

  // Locked only after the patch has been parsed, so a damaged patch never holds the lock.
  auto lock = _lockParams();
  // Each processor-state parameter takes the patch's value when it has the
  // parameter's type (floats also finite), else its default. Nothing is
  // applied before the whole patch has been read.
  struct Change
  {
    Path name;
    Value value;
  };
  std::vector<Change> changes;
  changes.reserve(processorStateNames_.size());
  bool namesAny = false;
  for (const Path& name : processorStateNames_)
  {
    const Value fallback =
        params_.normalizedToRealValue(params_.getDefaultNormalizedValue(name), name);
    // The default's type is expected, or the tree's declared type when the default has none.
    const Value::Type expected = fallback.getType() != Value::kUndefined
                                     ? fallback.getType()
                                     : params_.getRealValueType(name);
    const Value* given = patch.getValuePtr(name);
    Value chosen = fallback;
    if (given != nullptr && given->getType() != Value::kUndefined)
    {
      namesAny = true;
      // NaN and infinite floats are refused and the default is used instead.
      const bool finite =
          given->getType() != Value::kFloat || std::isfinite(given->getFloatValue());
      if (given->getType() == expected && finite)
      {
        chosen = *given;
      }
    }
    // A parameter with neither a fitting value nor a defined default is left untouched.
    if (chosen.getType() != Value::kUndefined)
    {
      changes.push_back({name, std::move(chosen)});
    }
  }
  // A patch naming some of our parameters still applies, the missing ones taking defaults; an
  // empty tree (count 0) passes as all defaults.
  if (patch.hasChildren() && !namesAny)
  {
    // Some other value tree (a partials file, say): no parameter of ours.
    ko::logLine("setPatchFromBinary: not a patch!");
    return false;
  }

  for (const Change& c : changes)
  {
    // Floats go through storeStateFloat, every other type through setRealValue.
    if (c.value.getType() == Value::kFloat)
    {
      storeStateFloat(params_, c.name, c.value.getFloatValue());
    }
    else
    {
      params_.setRealValue(c.name, c.value);
    }
  }
  return true;
}

bool Patches::loadPatchFromFile(const TextFragment& name)
{
  const std::unique_ptr<FileTree>* patches = collections_.getValuePtr(Path("patches"));
  // Without a "patches" collection no patch is loaded.
  if (patches == nullptr || !*patches)
  {
    return false;
  }
  const Path file = patchFilePath(patchNamePath(name));
  if (file.getSize() == 0 || !fileExists(file))
  {
    return false;
  }
  std::vector<std::uint8_t> bytes;
  // Checked before reading, so an oversized file is never read into memory.
  if (fileSize(file) > kMaxPatchFileSize)
  {
    printDecompressFailed();
    return false;
  }
  if (!readBinaryFile(file, bytes) || !setPatchFromBinary(bytes))
  {
    return false;
  }
  // The processor is paused and cleared before the editor gets the new values, and the snapshot
  // for unsaved changes is taken last.
  link_.pauseAndClearProcessor();
  link_.sendAllParamsToView(processorStateNames_);
  updateUnsavedChanges();
  return true;
}

void Patches::selectPatch(const Value& name)
{
  // Selecting the current patch again, or an undefined value, does nothing.
  if (name.getType() == Value::kUndefined || name == _currentPatch())
  {
    return;
  }
  if (name.getType() == Value::kText && loadPatchFromFile(name.getTextValue()))
  {
    _setParamUnprojected(currentPatchPath(), name);
  }
  // The editor shows the name it asked for; tell it which patch is current.
  link_.sendParamToView(currentPatchPath());
}

void Patches::updateUnsavedChanges()
{
  {
    auto lock = _lockParams();
    // The snapshot holds normalized values, which revertToSaved restores; parameters without a
    // value are left out of it.
    savedPatch_.clearValues();
    for (const Path& name : processorStateNames_)
    {
      const Value v = params_.getNormalizedValue(name);
      if (v.getType() != Value::kUndefined)
      {
        savedPatch_.setValueUnprojected(name, v);
      }
    }
    params_.setValueUnprojected(unsavedChangesPath(), Value(0.f));
  }
  // Sent after the lock is released.
  link_.sendParamToView(unsavedChangesPath());
}

bool Patches::_writePatchTo(Path file)
{
  // An empty Path, as patchFilePath gives for an unusable name, is refused before anything is
  // written.
  if (file.getSize() == 0)
  {
    return false;
  }
  const std::vector<std::uint8_t> bytes = getPatchAsBinary();
  return !bytes.empty() && writeBinaryFile(file, bytes);
}

void Patches::_refuseSave(const TextFragment& text)
{
  ko::logLine(text);
  showMessageOnPanel(link_, text);
}

void Patches::_announceSavedPatch()
{
  link_.sendMessageToView(Message(Path("editor/do/update_collection"), Value("patches"), 0));
  link_.sendParamToView(currentPatchPath());
}

bool Patches::saveOver()
{
  // Rebuilt from current_patch, which is always a name below the patches folder.
  const Path file = patchFilePath(patchNamePath(_currentPatch().getTextValue()));
  if (file.getSize() == 0)
  {
    _refuseSave(TextFragment("save over: the current patch has no usable name!"));
    return false;
  }
  if (!_writePatchTo(file))
  {
    _refuseSave(TextFragment(TextFragment("save over: couldn't write "), pathToAbsoluteText(file),
                             TextFragment(writeFailureReason(file))));
    return false;
  }
  updateUnsavedChanges();
  _announceSavedPatch();
  return true;
}

bool Patches::saveAs()
{
  const Path folder = patchesFolder();
  if (folder.getSize() == 0)
  {
    _refuseSave(TextFragment("save as: no patches folder!"));
    return false;
  }
  if (!fileExists(folder) && !createDirectory(folder))
  {
    // A failed creation is only logged; the isDirectory check below decides.
    ko::logLine("create directory failed. ");
  }
  if (!isDirectory(folder))
  {
    _refuseSave(TextFragment(TextFragment("save as: couldn't make the patches folder "),
                             pathToAbsoluteText(folder), TextFragment(".")));
    return false;
  }

  const Path current = removeFileExtension(Path(_currentPatch().getTextValue()));
  const TextFragment defaultName(lastElementText(current), TextFragment("."),
                                 TextFragment(kPatchExtension));
  // The dialog runs without the parameter lock; _currentPatch released it above.
  const Path chosen = saveFileDialog(defaultName, TextFragment(), folder);
  if (chosen.getSize() == 0)
  {
    return false;
  }
  // Patches are kept in the patches folder: the current patch is always a
  // name below it, which "save over" and "save version" build on. A choice
  // elsewhere (a device, another folder, ".." on the way) is refused, and
  // so is the folder itself.
  const Path relative = relativePath(folder, chosen);
  // An empty patchFilePath means the relative name is not usable as a patch name.
  if (!startsWith(chosen, folder) || relative.getSize() == 0 ||
      patchFilePath(removeFileExtension(relative)).getSize() == 0)
  {
    const TextFragment where(chosen == folder ? " is that folder, not a patch in it."
                                              : " is outside it.");
    _refuseSave(TextFragment(TextFragment("save as: patches are kept in the patches folder, "),
                             pathToAbsoluteText(folder), TextFragment("; "),
                             pathToAbsoluteText(chosen), where));
    return false;
  }
  Path file = chosen;
  if (fileExtension(chosen) != Symbol(kPatchExtension))
  {
    ko::logLine("overriding extension! ");
    // A chosen name with another extension gets ".kopreset" instead.
    file = addFileExtension(removeFileExtension(chosen), kPatchExtension);
    // The dialog asked about the name the user typed, not about this one.
    if (fileExists(file))
    {
      _refuseSave(
          TextFragment(TextFragment("save as: "), pathToAbsoluteText(file),
                       TextFragment(" exists; it was not confirmed, so it is left alone.")));
      return false;
    }
  }
  if (!_writePatchTo(file))
  {
    _refuseSave(TextFragment(TextFragment("save as: couldn't write "), pathToAbsoluteText(file),
                             TextFragment(writeFailureReason(file))));
    return false;
  }
  // Stored as the relative path with its extension, e.g. "bass/deep.kopreset", the form
  // patchNamePath reads back.
  _setParamUnprojected(currentPatchPath(), Value(pathToText(relativePath(folder, file), '/')));
  _announceSavedPatch();
  updateUnsavedChanges();
  return true;
}

bool Patches::saveVersion()
{
  const Path name = patchNamePath(_currentPatch().getTextValue());
  if (patchFilePath(name).getSize() == 0)
  {
    _refuseSave(TextFragment("save version: the current patch has no usable name!"));
    return false;
  }
  Path candidate = incrementPathVersion(name);
  Path file = patchFilePath(candidate);
  // Tries successive versions until a free name: "deep1" taken gives "deep2" and so on; an
  // unusable name ends the loop and _writePatchTo refuses it.
  while (file.getSize() != 0 && fileExists(file))
  {
    candidate = incrementPathVersion(candidate);
    file = patchFilePath(candidate);
  }
  if (!_writePatchTo(file))
  {
    _refuseSave(TextFragment(TextFragment("save version: couldn't write "),
                             pathToAbsoluteText(file), TextFragment(writeFailureReason(file))));
    return false;
  }
  updateUnsavedChanges();
  // The stored name gets the extension back, which patchNamePath strips again.
  _setParamUnprojected(currentPatchPath(),
                       Value(pathToText(addFileExtension(candidate, kPatchExtension), '/')));
  _announceSavedPatch();
  return true;
}

void Patches::revertToSaved()
{
  {
    auto lock = _lockParams();
    for (const Path& name : processorStateNames_)
    {
      // Only parameters in the snapshot are restored; any others keep their current values.
      if (savedPatch_.hasValue(name))
      {
        params_.setNormalizedValue(name, savedPatch_.getNormalizedValue(name));
      }
    }
    params_.setValueUnprojected(unsavedChangesPath(), Value(0.f));
  }
  link_.sendParamToView(unsavedChangesPath());
  // The processor is paused and cleared only after the lock is released, then the editor gets
  // every parameter.
  link_.pauseAndClearProcessor();
  link_.sendAllParamsToView(processorStateNames_);
}

bool Patches::copyToClipboard()
{
  const std::vector<std::uint8_t> bytes = getPatchAsBinary();
  if (bytes.empty())
  {
    ko::logLine("copy: the patch could not be written!");
    return false;
  }
  // Two lines: the header "Ziru:<name>:<count> bytes" and the Base64 of the compressed patch.
  const TextFragment text(getPatchHeaderText(bytes.size()), textUtils::base64Encode(bytes));
  if (!setClipboardText(toString(text)))
  {
    ko::logLine("copy: the clipboard took no text!");
    return false;
  }
  return true;
}

bool Patches::pasteFromClipboard()
{
  std::string text;
  if (!getClipboardText(text))
  {
    return false;
  }
  return pasteText(text);
}

bool Patches::pasteText(const std::string& text)
{
  // The last line is the Base64 and everything before it is the header; text without a line break
  // is a bare Base64 line, accepted without a count check.
  const std::string whole = trim(text);
  const std::size_t lastBreak = whole.rfind('\n');
  const std::string line =
      trim(lastBreak == std::string::npos ? whole : whole.substr(lastBreak + 1));
  const std::string header =
      lastBreak == std::string::npos ? std::string() : trim(whole.substr(0, lastBreak));

  // Base64 of at most the largest patch file.
  const std::size_t longestLine = (kMaxPatchFileSize + 2) / 3 * 4;
  if (line.size() > longestLine || !isPaddedBase64(line))
  {
    ko::logLine("paste: the clipboard holds no patch!");
    return false;
  }
  std::uint64_t statedCount = 0;
  const bool hasHeader = !header.empty();
  if (hasHeader && !parseHeaderLine(header, statedCount))
  {
    ko::logLine("paste: the clipboard holds no patch!");
    return false;
  }
  const std::vector<std::uint8_t> bytes =
      textUtils::base64Decode(TextFragment(line.c_str(), line.size()));
  // A count that differs from the decoded bytes means the text was cut or changed.
  if (hasHeader && statedCount != bytes.size())
  {
    ko::logLine("paste: the patch text is damaged!");
    return false;
  }
  if (!setPatchFromBinary(bytes))
  {
    return false;
  }
  link_.pauseAndClearProcessor();
  link_.sendAllParamsToView(processorStateNames_);
  updateUnsavedChanges();
  return true;
}

bool Patches::handleMessage(const Message& message)
{
  // Any address not starting with "do" is left for other handlers.
  if (symbolHash(firstSymbol(message.address)) != symbolHash("do"))
  {
    return false;
  }
  switch (symbolHash(secondSymbol(message.address)))
  {
    // Every verb below returns true even when its action failed; the action has already logged or
    // shown why.
    case symbolHash("save_over"):
      saveOver();
      return true;
    case symbolHash("save_as"):
      saveAs();
      return true;
    case symbolHash("save_version"):
      saveVersion();
      return true;
    case symbolHash("revert_to_saved"):
      revertToSaved();
      return true;
    case symbolHash("copy_to_clipboard"):
      copyToClipboard();
      return true;
    case symbolHash("paste_from_clipboard"):
      pasteFromClipboard();
      return true;
    default:
      return false;
  }
}

}  // namespace ko
