/*
 * Drives a hosted instance through timed notes and parameter moves one block at a time. Each
 * event's time is turned into a frame and handed over at its offset within the block that holds
 * it. After each process call, the block's samples are appended, and the run loop is pumped with
 * whole milliseconds while the fraction carries over. writeWavFile builds the whole little-endian
 * RIFF image in memory, then writes it to a temporary file renamed over the target.
 */
#include "Render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace ziruhost
{

namespace
{

int64_t toFrames(double seconds, double sampleRate)
{
  // The negated test also sends NaN to 0. Otherwise the result is rounded to the nearest frame,
  // e.g. 0.1 s at 48000 Hz gives 4800.
  if (!(seconds > 0.0))
    return 0;
  return static_cast<int64_t>(std::llround(seconds * sampleRate));
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
  // Low byte first, as RIFF fields are little-endian.
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
  put16(out, static_cast<uint16_t>(v));
  put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

bool render(PluginInstance& instance, HostContext& host, const std::vector<NoteSpec>& notes,
            const std::vector<ParamMove>& moves, double seconds, double sampleRate, int32 blockSize,
            std::vector<float>& left, std::vector<float>& right, std::string& error,
            const std::function<void()>& afterBlock)
{
  const int64_t total = toFrames(seconds, sampleRate);
  left.clear();
  right.clear();
  left.reserve(static_cast<std::size_t>(total));
  right.reserve(static_cast<std::size_t>(total));
  double pendingMs = 0.0;

  for (int64_t blockStart = 0; blockStart < total; blockStart += blockSize)
  {
    // Only the last block can be short: 1000 frames in blocks of 512 give 512, then 488.
    const int32 frames = static_cast<int32>(std::min<int64_t>(blockSize, total - blockStart));
    const int64_t blockEnd = blockStart + frames;
    auto inBlock = [&](int64_t frame) { return frame >= blockStart && frame < blockEnd; };

    // Every move and note is tested against every block, so events at or past the end of the
    // render never fire.
    for (const ParamMove& move : moves)
    {
      const int64_t at = toFrames(move.time, sampleRate);
      if (inBlock(at))
        instance.automate(move.id, move.value, static_cast<int32>(at - blockStart));
    }
    for (const NoteSpec& note : notes)
    {
      const int64_t on = toFrames(note.start, sampleRate);
      // A note lasts at least one frame, so a zero-length note still gets its note-off. Within a
      // block, note-offs are handed over before the note-ons.
      const int64_t off = on + std::max<int64_t>(1, toFrames(note.length, sampleRate));
      if (inBlock(off))
        instance.noteOff(static_cast<int32>(off - blockStart), static_cast<int16>(note.pitch),
                         static_cast<int16>(note.channel));
      if (inBlock(on))
        instance.noteOn(static_cast<int32>(on - blockStart), static_cast<int16>(note.pitch),
                        note.velocity, static_cast<int16>(note.channel));
    }

    if (instance.process(frames) != kResultOk)
    {
      error = "process failed at frame " + std::to_string(blockStart);
      return false;
    }
    // Assumes instance.left and right hold at least frames samples, so blockSize must not exceed
    // the maximum the instance was started with.
    left.insert(left.end(), instance.left.begin(), instance.left.begin() + frames);
    right.insert(right.end(), instance.right.begin(), instance.right.begin() + frames);

    // The fraction carries over: 512 frames at 48000 Hz is 10.667 ms, so the loop pumps 10, then
    // 11 (0.667 + 10.667), and so on.
    pendingMs += frames * 1000.0 / sampleRate;
    const uint64_t wholeMs = static_cast<uint64_t>(pendingMs);
    pendingMs -= static_cast<double>(wholeMs);
    host.runLoop.pump(wholeMs);
    if (afterBlock)
      afterBlock();
  }
  return true;
}

bool writeWavFile(const std::string& path, const std::vector<float>& left,
                  const std::vector<float>& right, int sampleRate, bool asFloat, std::string& error)
{
  const std::size_t frames = std::min(left.size(), right.size());
  const uint16_t bytesPerSample = asFloat ? 4 : 2;
  const uint64_t dataBytes = static_cast<uint64_t>(frames) * 2u * bytesPerSample;
  // RIFF sizes are 32-bit fields, and the margin covers the header counted with the data.
  if (dataBytes > 0xFFFFFFFFull - 64)
  {
    error = "too long for a WAV file";
    return false;
  }
  std::vector<uint8_t> out;
  out.reserve(static_cast<std::size_t>(dataBytes) + 64);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts the 36 header bytes that follow this field, plus the data.
  put32(out, static_cast<uint32_t>(36 + dataBytes));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(out, 16);
  // Format tag 3 is IEEE float and 1 is integer PCM.
  put16(out, asFloat ? 3 : 1);
  put16(out, 2);
  put32(out, static_cast<uint32_t>(sampleRate));
  put32(out, static_cast<uint32_t>(sampleRate) * 2u * bytesPerSample);
  put16(out, static_cast<uint16_t>(2 * bytesPerSample));
  put16(out, static_cast<uint16_t>(8 * bytesPerSample));
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(out, static_cast<uint32_t>(dataBytes));
  for (std::size_t i = 0; i < frames; ++i)
  {
    for (float sample : {left[i], right[i]})
    {
      if (asFloat)
      {
        uint32_t bits = 0;
        std::memcpy(&bits, &sample, 4);
        put32(out, bits);
      }
      else
      {
        // Non-finite samples become silence. Scaling by 32767 maps -1 to -32767, not -32768.
        const float clipped = std::isfinite(sample) ? std::max(-1.f, std::min(1.f, sample)) : 0.f;
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lrint(clipped * 32767.f))));
      }
    }
  }

  // The process id in the name keeps concurrent runs from sharing a temporary file. The target is
  // replaced only after a full write and a successful close.
  const std::string temporary = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file)
  {
    error = "cannot write " + temporary;
    return false;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0)
  {
    std::remove(temporary.c_str());
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace ziruhost
