// Interned names.
//
// A Symbol is one 64-bit id into the process-wide SymbolTable, which keeps
// each distinct text once. Equal texts give equal ids; ids are dense and are
// handed out in the order in which texts first enter the table, so symbols
// order by first use, not alphabetically. Ids are only meaningful inside one
// run of the process: files and messages carry texts.
//
// The table may be used from any thread. Looking up a text that is already
// present allocates nothing and locks only the bucket of its hash; reading
// the text of an id takes no lock, and a text never moves once added.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <vector>

#include "core/TextFragment.h"

// The 12-bit hash of a byte range: bytes from last to first, each taken as a
// signed 8-bit value c, h = (h + c) * 31 with wrapping; the result is h & 0xfff.
constexpr uint32_t symbolHash(const char* text, size_t lengthInBytes)
{
  uint32_t h = 0;
  for (size_t i = lengthInBytes; i-- > 0;)
  {
    h = (h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])))) * 31u;
  }
  return h & 0xfffu;
}

// The hash of a NUL-terminated text, e.g. of a literal name that a message
// handler compares with symbolHash of a received symbol.
constexpr uint32_t symbolHash(const char* text)
{
  size_t n = 0;
  if (text)
  {
    while (text[n] != 0)
      ++n;
  }
  return symbolHash(text, n);
}

struct HashedText
{
  uint64_t length;
  uint32_t hash;
  const char* text;
};

class SymbolTable
{
 public:
  static constexpr size_t kBuckets = 4096;

  SymbolTable();
  ~SymbolTable();
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  // The id of the text, added when new.
  uint64_t findOrAddID(const HashedText& t);
  uint64_t findOrAddID(const char* text);
  uint64_t findOrAddID(const char* text, size_t lengthInBytes);

  // The text of an id below getSize(). No range test and no lock.
  const ko::TextFragment& textForID(uint64_t id) const
  {
    const size_t j = static_cast<size_t>(id) + kFirstChunkSize;
    const int k = (63 - __builtin_clzll(j)) - kFirstChunkBits;
    const size_t offset = j - (kFirstChunkSize << k);
    return chunks_[k].load(std::memory_order_acquire)[offset];
  }

  // Number of texts in the table.
  uint64_t getSize() const { return count_.load(std::memory_order_acquire); }

  // Writes the whole table to standard output.
  void printAll();
  // Checks that every text looks up to its own id.
  bool checkConsistency();

 private:
  static constexpr int kFirstChunkBits = 12;
  static constexpr size_t kFirstChunkSize = size_t(1) << kFirstChunkBits;
  // Chunk k holds kFirstChunkSize << k texts; 52 chunks cover every 64-bit id.
  static constexpr int kMaxChunks = 52;

  struct Bucket
  {
    std::mutex mutex;
    std::vector<uint64_t> ids;
  };

  void _clear();
  uint64_t _addText(const HashedText& t);

  std::atomic<ko::TextFragment*> chunks_[kMaxChunks];
  Bucket* buckets_;
  std::atomic<uint64_t> count_{0};
  std::mutex addMutex_;
};

// The process-wide table, made on first use from any thread and destroyed at
// process exit.
SymbolTable& globalSymbolTable();

class Symbol
{
 public:
  constexpr Symbol() = default;
  Symbol(const char* text);
  Symbol(const char* text, size_t lengthInBytes);
  Symbol(const ko::TextFragment& text);

  uint64_t getID() const { return id_; }
  const ko::TextFragment& getTextFragment() const { return globalSymbolTable().textForID(id_); }

  bool operator==(const Symbol& b) const { return id_ == b.id_; }
  bool operator!=(const Symbol& b) const { return id_ != b.id_; }
  bool operator<(const Symbol& b) const { return id_ < b.id_; }

  // The empty text.
  bool isNull() const { return id_ == 0; }

 private:
  uint64_t id_{0};
};

// The 12-bit hash of the symbol's text up to its first NUL byte.
uint32_t symbolHash(Symbol s);

std::ostream& operator<<(std::ostream& out, Symbol s);

namespace ko
{
using ::Symbol;
using ::symbolHash;
}  // namespace ko

namespace std
{
template <>
struct hash<Symbol>
{
  size_t operator()(Symbol s) const noexcept { return std::hash<uint64_t>()(s.getID()); }
};
}  // namespace std
