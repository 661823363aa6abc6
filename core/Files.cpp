/*
 * Reads and writes whole files and converts between ko::Path and std::filesystem::path. Reads open
 * without blocking, accept only regular files within a byte limit, and hand bytes back only on
 * full success. Writes go to a hidden temporary file in the same folder, which is synced, then
 * renamed over the target. Compressed files pass through zlib, with inflation growing its buffer
 * by doubling up to a cap derived from the input size. The JSON helpers give an empty string or
 * zero when a member is absent or of another type.
 */
#include "core/Files.h"
#include "core/Log.h"

#include <cjson/cJSON.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

std::string fragmentString(const ko::TextFragment& t)
{
  return std::string(t.getText() != nullptr ? t.getText() : "", t.byteLength());
}

// Encodes the one code point as UTF-8 through TextFragment, giving the separator's text.
std::string utf8(char32_t c)
{
  ko::TextFragment t(c);
  return fragmentString(t);
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size)
{
  while (size > 0)
  {
    // write may store fewer bytes than asked; the loop resumes after them and retries a call cut
    // short by a signal.
    ssize_t n = ::write(fd, data, size);
    if (n < 0)
    {
      if (errno == EINTR)
      {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The largest output buffer tried for an input of inputSize bytes: the input
// size doubled until it first exceeds the file size limit.
std::size_t largestInflateBuffer(std::size_t inputSize)
{
  // Needs a nonempty input, as zero never grows; e.g. 3 input bytes against a limit of 10 give 6,
  // then 12, so 12.
  std::size_t size = inputSize;
  do
  {
    size *= 2;
  } while (size <= kMaxCompressedFileSize);
  return size;
}

const char* kDecompressFailed = "loadCompressed: decompress failed!";

}  // namespace

namespace ko
{
namespace files
{

bool readWholeFile(const fs::path& path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes)
{
  // Opening a FIFO for reading would wait for a writer: open without
  // blocking, and read nothing but regular files.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
  {
    return false;
  }
  bool ok = false;
  struct stat st
  {
  };
  // A file larger than maxBytes, a negative size or anything but a regular file is refused without
  // reading.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<std::uintmax_t>(st.st_size) <= maxBytes)
  {
    try
    {
      // Sized from fstat; an empty file gives an empty, successful read.
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(st.st_size));
      std::size_t got = 0;
      ok = true;
      while (got < buffer.size())
      {
        ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR)
        {
          continue;
        }
        if (n <= 0)
        {
          ok = false;  // an error, or the file is shorter than it said
          break;
        }
        got += static_cast<std::size_t>(n);
      }
      if (ok)
      {
        // bytes changes only on success; on any failure the caller's vector keeps its old
        // contents.
        bytes.swap(buffer);
      }
    }
    catch (const std::bad_alloc&)
    {
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

bool writeFileAtomically(const fs::path& path, const void* data, std::size_t size)
{
  if (path.empty() || !path.has_filename())
  {
    return false;
  }
  const fs::path folder = path.parent_path();
  const std::string name = path.filename().native();

  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  int fd = -1;
  fs::path temp;
  // The name holds the process id, a per-process counter and random bits; with O_EXCL an existing
  // name fails with EEXIST and a new name is tried, up to 16 times, while any other error gives up
  // at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
  {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".tmp%d-%u-%08x", static_cast<int>(::getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(entropy()));
    // The temporary file sits in the target's folder and starts with ".", so rename stays within
    // one file system and scans skipping hidden files pass it by.
    temp = folder / ("." + name + suffix);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
    {
      return false;
    }
  }
  if (fd < 0)
  {
    return false;
  }

  // A replaced file keeps its permissions.
  struct stat old
  {
  };
  // Only an existing regular file's permission bits are copied; a new file gets 0666 less the
  // umask.
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
  {
    (void)::fchmod(fd, old.st_mode & 07777);
  }

  bool ok = writeAll(fd, static_cast<const std::uint8_t*>(data), size);
  // Syncing before the rename switches the name only after the contents reached the disk; a
  // failing close also counts as failure.
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  // Any failed step removes the temporary file and leaves the target as it was.
  if (!ok)
  {
    ::unlink(temp.c_str());
  }
  return ok;
}

bool compressBytes(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out)
{
  try
  {
    // compressBound is zlib's worst-case size, so one call suffices; the buffer is then shrunk to
    // the reported length.
    uLongf length = compressBound(static_cast<uLong>(in.size()));
    std::vector<std::uint8_t> buffer(length);
    if (compress(buffer.data(), &length, in.data(), static_cast<uLong>(in.size())) != Z_OK)
    {
      return false;
    }
    buffer.resize(length);
    out.swap(buffer);
    return true;
  }
  catch (const std::bad_alloc&)
  {
    return false;
  }
}

bool inflateBytes(const std::uint8_t* in, std::size_t size, std::size_t maxOutput,
                  std::vector<std::uint8_t>& out)
{
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
  {
    return false;
  }
  bool ok = false;
  try
  {
    // The first guess is four times the input, at least 256 bytes and at most maxOutput, e.g. 100
    // input bytes start at 400.
    std::vector<std::uint8_t> buffer(std::min(maxOutput, std::max<std::size_t>(size * 4, 256)));
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(size);
    std::size_t produced = 0;
    for (;;)
    {
      stream.next_out = buffer.data() + produced;
      stream.avail_out = static_cast<uInt>(buffer.size() - produced);
      int result = inflate(&stream, Z_NO_FLUSH);
      produced = buffer.size() - stream.avail_out;
      if (result == Z_STREAM_END)
      {
        buffer.resize(produced);
        out.swap(buffer);
        ok = true;
        break;
      }
      // Z_BUF_ERROR only means no progress was possible; the checks below decide what it means
      // here.
      if (result != Z_OK && result != Z_BUF_ERROR)
      {
        break;  // damaged data, a preset dictionary or no memory
      }
      if (stream.avail_out > 0)
      {
        break;  // all input used and the stream did not end: truncated
      }
      if (buffer.size() >= maxOutput)
      {
        break;  // inflates to more than allowed
      }
      // A full buffer is doubled, capped at maxOutput, and inflation resumes where it stopped,
      // e.g. 400, 800, 1600.
      buffer.resize(std::min(maxOutput, buffer.size() * 2));
    }
  }
  catch (const std::bad_alloc&)
  {
    ok = false;
  }
  inflateEnd(&stream);
  return ok;
}

bool loadCompressedFile(const fs::path& path, std::vector<std::uint8_t>& bytes)
{
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
  {
    return false;
  }
  // Checking the size first reports an oversized file without reading it; readWholeFile applies
  // the limit again in case the file changed.
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size == 0)
  {
    return false;
  }
  if (size > kMaxCompressedFileSize)
  {
    ko::logLine(kDecompressFailed);
    return false;
  }
  std::vector<std::uint8_t> input;
  // Missing or unreadable files fail silently; only oversized or undecodable ones log
  // kDecompressFailed.
  if (!readWholeFile(path, input, kMaxCompressedFileSize) || input.empty())
  {
    return false;
  }
  if (!inflateBytes(input.data(), input.size(), largestInflateBuffer(input.size()), bytes))
  {
    ko::logLine(kDecompressFailed);
    return false;
  }
  return true;
}

}  // namespace files
}  // namespace ko

using namespace ko;

// ---- paths -----------------------------------------------------------------

TextFragment pathToAbsoluteText(Path path, char32_t separator)
{
  // Each element is preceded by the separator, so a/b gives "/a/b" and the empty Path gives empty
  // text.
  const std::string sep = utf8(separator);
  std::string text;
  for (Symbol s : path)
  {
    text += sep;
    text += fragmentString(s.getTextFragment());
  }
  return TextFragment(text.data(), text.size());
}

fs::path pathToFilesystemPath(Path path)
{
  return fs::path(fragmentString(pathToAbsoluteText(path, U'/')));
}

Path filesystemPathToPath(const fs::path& path)
{
  const std::string& text = path.native();
  if (text.find('\0') != std::string::npos)
  {
    return Path();
  }
  // Counts non-empty elements between slashes, e.g. "/a//b/" has two, so an over-deep path is
  // refused before any Path is built.
  int elements = 0;
  std::size_t i = 0;
  while (i < text.size())
  {
    while (i < text.size() && text[i] == '/')
    {
      ++i;
    }
    if (i < text.size())
    {
      ++elements;
    }
    while (i < text.size() && text[i] != '/')
    {
      ++i;
    }
  }
  if (elements > Path::kMaxSymbols)
  {
    return Path();
  }
  return Path(TextFragment(text.data(), text.size()), '/');
}

TextFragment lastElementText(Path path)
{
  return lastSymbol(path).getTextFragment();
}

Path relativePath(Path base, Path path)
{
  // With base /a/b, /a/b/c/d gives c/d; a path outside base comes back whole.
  if (startsWith(path, base))
  {
    return lastSymbols(path, path.getSize() - base.getSize());
  }
  return path;
}

// ---- file-system queries and changes ----------------------------------------

bool fileExists(Path path)
{
  std::error_code ec;
  return fs::exists(pathToFilesystemPath(path), ec);
}

bool isDirectory(Path path)
{
  std::error_code ec;
  return fs::is_directory(pathToFilesystemPath(path), ec);
}

bool createDirectory(Path path)
{
  std::error_code ec;
  fs::create_directories(pathToFilesystemPath(path), ec);
  // Success is judged by existence afterwards, so an already existing path also gives true.
  return fileExists(path);
}

bool createFile(Path path)
{
  if (path.getSize() == 0)
  {
    return false;
  }
  std::error_code ec;
  const fs::path target = pathToFilesystemPath(path);
  fs::create_directories(target.parent_path(), ec);
  // An existing file is truncated to empty.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
  {
    return false;
  }
  ::close(fd);
  return fileExists(path);
}

bool setCurrentPath(Path path)
{
  std::error_code ec;
  fs::current_path(pathToFilesystemPath(path), ec);
  if (ec)
  {
    ko::logLine("could not set current path ", path);
    return false;
  }
  return true;
}

// ---- whole files -------------------------------------------------------------

bool writeBinaryFile(Path path, const std::vector<std::uint8_t>& bytes)
{
  if (path.getSize() == 0)
  {
    return false;
  }
  return files::writeFileAtomically(pathToFilesystemPath(path), bytes.data(), bytes.size());
}

bool writeTextFile(Path path, const TextFragment& text)
{
  if (path.getSize() == 0)
  {
    return false;
  }
  return files::writeFileAtomically(pathToFilesystemPath(path), text.getText(), text.byteLength());
}

bool writeCompressedFile(Path path, const std::vector<std::uint8_t>& bytes)
{
  std::vector<std::uint8_t> compressed;
  if (!files::compressBytes(bytes, compressed))
  {
    return false;
  }
  return writeBinaryFile(path, compressed);
}

bool readBinaryFile(Path path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes)
{
  if (path.getSize() == 0)
  {
    return false;
  }
  return files::readWholeFile(pathToFilesystemPath(path), bytes, maxBytes);
}

bool readTextFile(Path path, TextFragment& text, std::size_t maxBytes)
{
  std::vector<std::uint8_t> bytes;
  if (!readBinaryFile(path, bytes, maxBytes))
  {
    return false;
  }
  text = TextFragment(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

bool loadCompressed(Path path, std::vector<std::uint8_t>& bytes)
{
  if (path.getSize() == 0)
  {
    return false;
  }
  return files::loadCompressedFile(pathToFilesystemPath(path), bytes);
}

// ---- JSON fields -------------------------------------------------------------

const char kNullValueString[] = "";

namespace
{
const cJSON* jsonMember(const cJSON* object, const char* key)
{
  if (object == nullptr || key == nullptr || !cJSON_IsObject(object))
  {
    return nullptr;
  }
  // cJSON's lookup compares names ignoring case and takes the first match.
  return cJSON_GetObjectItem(object, key);
}
}  // namespace

TextFragment getJSONString(const cJSON* object, const char* key)
{
  const cJSON* item = jsonMember(object, key);
  if (cJSON_IsString(item) && item->valuestring != nullptr)
  {
    return TextFragment(item->valuestring);
  }
  // A missing or non-string member, or one with null text, gives kNullValueString rather than a
  // null text.
  return TextFragment(kNullValueString);
}

double getJSONDouble(const cJSON* object, const char* key)
{
  const cJSON* item = jsonMember(object, key);
  return cJSON_IsNumber(item) ? item->valuedouble : 0.0;
}

int getJSONInt(const cJSON* object, const char* key)
{
  const cJSON* item = jsonMember(object, key);
  // Absent members and those of any other type give 0; valueint is cJSON's integer form of the
  // number.
  return cJSON_IsNumber(item) ? item->valueint : 0;
}
