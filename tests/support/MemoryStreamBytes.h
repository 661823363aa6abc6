#pragma once
// Bytes in and out of the SDK's memory stream, for tests that save and load
// states through IBStream.

#include "public.sdk/source/common/memorystream.h"

#include <cstdint>
#include <vector>

namespace ko
{
namespace test
{

// Everything the stream holds; the stream is left at its start.
inline std::vector<uint8_t> streamBytes(Steinberg::MemoryStream& stream)
{
  Steinberg::int64 size = 0;
  stream.seek(0, Steinberg::IBStream::kIBSeekEnd, &size);
  stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  Steinberg::int32 got = 0;
  if (size > 0)
    stream.read(bytes.data(), static_cast<Steinberg::int32>(size), &got);
  stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
  return bytes;
}

// Writes the bytes into the stream and rewinds it for reading.
inline void writeBytes(Steinberg::MemoryStream& stream, const std::vector<uint8_t>& bytes)
{
  Steinberg::int32 written = 0;
  if (!bytes.empty())
    stream.write(const_cast<uint8_t*>(bytes.data()), static_cast<Steinberg::int32>(bytes.size()),
                 &written);
  stream.seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
}

}  // namespace test
}  // namespace ko
