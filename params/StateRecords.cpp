#include "params/StateRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/Log.h"
#include "core/TextUtils.h"
#include "pluginterfaces/base/ibstream.h"

using Steinberg::IBStream;
using Steinberg::IBStreamer;
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::uint32;

namespace ko
{

namespace
{
struct Statuses
{
  Symbol ok{"ok"};
  Symbol end{"end"};
  Symbol nameTooLong{"name_too_long"};
  Symbol earlyEnd{"early_end"};
  Symbol cut{"cut"};
  Symbol badLength{"bad_length"};
};

const Statuses& statuses()
{
  static const Statuses s;
  return s;
}

// Bytes left after the stream's position, or -1 when the stream cannot say.
int64 bytesRemaining(IBStream* stream)
{
  int64 pos = 0, end = 0;
  if (stream->tell(&pos) != Steinberg::kResultOk)
    return -1;
  if (stream->seek(0, IBStream::kIBSeekEnd, &end) != Steinberg::kResultOk)
    return -1;
  if (stream->seek(pos, IBStream::kIBSeekSet, nullptr) != Steinberg::kResultOk)
    return -1;
  return std::max<int64>(0, end - pos);
}

int64 readFully(IBStreamer& streamer, void* out, int64 count)
{
  return readStreamBytes(*streamer.getStream(), out, count);
}

// Moves past count bytes without keeping them; false when the stream ends
// first.
bool skipBytes(IBStreamer& streamer, int64 count)
{
  IBStream* stream = streamer.getStream();
  int64 pos = 0;
  if (stream->tell(&pos) == Steinberg::kResultOk)
  {
    int64 remaining = bytesRemaining(stream);
    if (remaining >= 0)
    {
      stream->seek(pos + std::min(count, remaining), IBStream::kIBSeekSet, nullptr);
      return count <= remaining;
    }
  }
  char scratch[4096];
  while (count > 0)
  {
    const int64 want = std::min<int64>(count, sizeof(scratch));
    const int64 got = streamer.readRaw(scratch, want);
    if (got <= 0)
      return false;
    count -= got;
  }
  return true;
}

// Reads length code points into text; false (text unchanged) when the
// stream ends first.
bool readCodePoints(IBStreamer& streamer, int32 length, TextFragment& text)
{
  // One read for the whole string.
  const size_t n = static_cast<size_t>(length);
  std::vector<char32_t> codePoints(n, 0);
  if (readFully(streamer, codePoints.data(), static_cast<int64>(n * 4)) < static_cast<int64>(n * 4))
    return false;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(codePoints.data());
  for (size_t i = 0; i < n; ++i)
    codePoints[i] = static_cast<char32_t>(readU32LE(bytes + 4 * i));
  text = textFromCodePoints(codePoints);
  return true;
}

// Reads a state string whose length may be up to maxLength code points.
// Longer strings (up to what the stream holds) are skipped whole and give
// "name_too_long" when skipLonger is set; otherwise they are left unread.
// When allCodePoints is set, a code point that cannot be read gives
// "early_end" and leaves text unchanged.
Symbol readString(IBStreamer& streamer, TextFragment& text, int32 maxLength, bool skipLonger,
                  bool allCodePoints)
{
  const Statuses& s = statuses();
  int32 length = 0;
  if (!streamer.readInt32(length))
    return s.earlyEnd;
  if (length == 0)
    return s.end;
  if (length < 0)
    return s.badLength;
  if (length > maxLength)
  {
    if (skipLonger)
      skipBytes(streamer, int64(length) * 4);
    return s.nameTooLong;
  }
  // One read for the whole string; a code point the stream ends in reads 0.
  const size_t n = static_cast<size_t>(length);
  std::vector<char32_t> codePoints(n, 0);
  const int64 got = readFully(streamer, codePoints.data(), static_cast<int64>(n * 4));
  const size_t whole = got > 0 ? static_cast<size_t>(got) / 4 : 0;
  if (whole < n && allCodePoints)
    return s.earlyEnd;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(codePoints.data());
  for (size_t i = 0; i < n; ++i)
    codePoints[i] = i < whole ? static_cast<char32_t>(readU32LE(bytes + 4 * i)) : 0;
  text = textFromCodePoints(codePoints);
  return s.ok;
}

}  // namespace

int64_t readStreamBytes(IBStream& stream, void* out, int64_t count)
{
  int64_t done = 0;
  while (done < count)
  {
    const int64_t piece = std::min<int64_t>(count - done, std::numeric_limits<int32>::max());
    int32 got = 0;
    stream.read(static_cast<uint8_t*>(out) + done, static_cast<int32>(piece), &got);
    if (got <= 0)
      break;
    done += got;
  }
  return done;
}

Symbol readStateString(IBStreamer& streamer, TextFragment& text)
{
  return readString(streamer, text, kMaxStateNameLength, false, false);
}

bool stateHoldsPlainFloats(IBStream* stream)
{
  if (!stream)
    return false;
  int64 start = 0;
  const bool canReturn = stream->tell(&start) == Steinberg::kResultOk;

  IBStreamer streamer(stream, kLittleEndian);
  TextFragment scratch;
  bool answer = false;
  if (readStateString(streamer, scratch) != statuses().ok)
  {
    float value = 0.f;
    if (streamer.readFloat(value))
      answer = (value >= -1e9f) && (value < 1e9f);
  }
  stream->seek(canReturn ? start : 0, IBStream::kIBSeekSet, nullptr);
  return answer;
}

bool storeStateFloat(ParameterTree& tree, Path name, float value)
{
  if (!std::isfinite(value))
    return false;
  float lo = 0.f, hi = 0.f;
  if (tree.realRange(name, lo, hi))
    value = std::max(lo, std::min(value, hi));
  tree.setRealValue(name, Value(value));
  return true;
}

bool readPlainFloatState(IBStream* stream, const std::vector<Path>& names, ParameterTree& tree)
{
  if (!stream)
    return false;
  // One byte more than the form can hold tells a longer stream apart.
  IBStreamer streamer(stream, kLittleEndian);
  const int64 most = static_cast<int64>(names.size()) * 4;
  std::vector<uint8_t> bytes(static_cast<size_t>(most) + 1);
  const int64 got = readFully(streamer, bytes.data(), most + 1);
  if (got > most)
    return false;
  const size_t floats = static_cast<size_t>(got) / 4;
  for (size_t i = 0; i < floats; ++i)
  {
    if (tree.getRealValueType(names[i]) != Value::kFloat)
      continue;
    const uint32_t bits = readU32LE(bytes.data() + 4 * i);
    float value = 0.f;
    std::memcpy(&value, &bits, sizeof value);
    storeStateFloat(tree, names[i], value);
  }
  return true;
}

bool readComponentState(IBStream* stream, const std::vector<Path>& names, ParameterTree& tree)
{
  if (!stream)
    return false;
  if (stateHoldsPlainFloats(stream))
    return readPlainFloatState(stream, names, tree);
  return stateStatusLoads(readStateStream(stream, tree));
}

bool stateStatusLoads(Symbol status)
{
  const Statuses& s = statuses();
  return status == s.end || status == s.earlyEnd;
}

Symbol readStateStream(IBStream* stream, ParameterTree& tree)
{
  const Statuses& s = statuses();
  if (!stream)
    return s.earlyEnd;
  IBStreamer streamer(stream, kLittleEndian);
  // The whole stream is read before the tree changes: a stream that breaks
  // off changes nothing.
  struct Record
  {
    Path name;
    Value value;
  };
  std::vector<Record> records;
  const ParameterLayout* layout = tree.getLayout();
  Symbol status;
  while (true)
  {
    // A record starts here, or the stream ends (states may lack the end mark).
    uint8_t lengthBytes[4];
    const int64 lengthRead = readFully(streamer, lengthBytes, 4);
    if (lengthRead == 0)
    {
      status = s.earlyEnd;
      break;
    }
    if (lengthRead < 4)
    {
      status = s.cut;
      break;
    }
    const int32 nameLength = static_cast<int32>(readU32LE(lengthBytes));
    if (nameLength == 0)
    {
      status = s.end;
      break;
    }
    if (nameLength < 0)
    {
      status = s.badLength;
      break;
    }
    if (nameLength > kMaxStateNameLength)
    {
      status = s.nameTooLong;
      break;
    }
    TextFragment nameText;
    if (!readCodePoints(streamer, nameLength, nameText))
    {
      status = s.cut;
      break;
    }
    // Names are looked up, never interned: what a stream names must not grow
    // the process-wide symbol table. A name the tree does not have is
    // skipped (no value can be read for it). Trees of the shared layout
    // find every name there; a tree with descriptions of its own parses it.
    const Path* known =
        layout ? layout->findName(std::string_view(nameText.getText(), nameText.byteLength()))
               : nullptr;
    if (layout && !known)
      continue;
    const Path name = known ? *known : Path(nameText);

    bool whole = true;
    switch (tree.getRealValueType(name))
    {
      case Value::kFloat:
      {
        float f = 0.f;
        whole = streamer.readFloat(f);
        if (whole)
          records.push_back({name, Value(f)});
        break;
      }
      case Value::kText:
      {
        int32 length = 0;
        if (!streamer.readInt32(length))
        {
          whole = false;
          break;
        }
        if (length < 0)
        {
          status = s.badLength;
          break;
        }
        if (length > kMaxStateTextLength)
        {
          // Too long to keep: skipped whole.
          whole = skipBytes(streamer, int64(length) * 4);
          break;
        }
        // An empty text keeps the current one.
        TextFragment text;
        whole = readCodePoints(streamer, length, text);
        if (whole && length > 0)
          records.push_back({name, Value(text)});
        break;
      }
      case Value::kBlob:
      {
        int32 count = 0;
        if (!streamer.readInt32(count))
        {
          whole = false;
          break;
        }
        if (count < 0)
        {
          status = s.badLength;
          break;
        }
        if (count == 0)
        {
          ko::logLine("empty blob!");
          break;
        }
        const int64 remaining = bytesRemaining(stream);
        if (remaining >= 0 && count > remaining)
        {
          whole = false;
          break;
        }
        if (count > kMaxStateBlobSize)
        {
          // Too large to keep: skipped whole.
          whole = skipBytes(streamer, count);
          break;
        }
        // Read in pieces, so that a stream that cannot report its size never
        // makes us allocate more than it delivers.
        std::vector<uint8_t> bytes;
        int64 left = count;
        while (left > 0 && whole)
        {
          const int64 piece = std::min<int64>(left, 1 << 16);
          const size_t at = bytes.size();
          bytes.resize(at + static_cast<size_t>(piece));
          whole = readFully(streamer, bytes.data() + at, piece) == piece;
          left -= piece;
        }
        if (whole)
          records.push_back({name, Value(bytes)});
        break;
      }
      default:
        break;
    }
    if (!whole)
      status = s.cut;
    if (!status.isNull())
      break;
  }
  if (!stateStatusLoads(status))
    return status;
  for (const Record& r : records)
  {
    if (r.value.getType() == Value::kFloat)
      storeStateFloat(tree, r.name, r.value.getFloatValue());
    else
      tree.setRealValue(r.name, r.value);
  }
  return status;
}

}  // namespace ko
