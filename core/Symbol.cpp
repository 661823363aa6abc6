/*
 * Interns texts as 64-bit ids in a process-wide table that Symbol constructors reach through
 * globalSymbolTable. Texts sit in chunks that double in size, so earlier texts never move and an
 * id maps to a chunk and an offset by arithmetic. Buckets chosen by the low bits of the hash each
 * list the ids whose hash falls there and have their own mutex. findOrAddID scans one bucket under
 * its lock and adds under a second lock, and _clear makes id 0 the empty text.
 */
#include "core/Symbol.h"
#include "core/Log.h"

#include <cstdlib>
#include <ostream>
#include <new>

// ---- SymbolTable -------------------------------------------------------------

SymbolTable::SymbolTable()
{
  for (auto& c : chunks_)
    c.store(nullptr, std::memory_order_relaxed);
  buckets_ = new Bucket[kBuckets];
  _clear();
}

SymbolTable::~SymbolTable()
{
  delete[] buckets_;
  // Texts are destroyed in place, newest first, before their raw chunk memory is freed.
  const uint64_t count = count_.load(std::memory_order_acquire);
  for (uint64_t id = count; id-- > 0;)
  {
    const_cast<ko::TextFragment&>(textForID(id)).~TextFragment();
  }
  for (auto& c : chunks_)
  {
    ::operator delete(c.load(std::memory_order_relaxed));
    c.store(nullptr, std::memory_order_relaxed);
  }
}

void SymbolTable::_clear()
{
  const uint64_t count = count_.load(std::memory_order_acquire);
  // The count drops to zero before the texts are destroyed, so a reader that loads the count sees
  // no id whose text is going away.
  count_.store(0, std::memory_order_release);
  for (uint64_t id = count; id-- > 0;)
  {
    const_cast<ko::TextFragment&>(textForID(id)).~TextFragment();
  }
  // Room for the first 4096 texts.
  if (!chunks_[0].load(std::memory_order_relaxed))
  {
    chunks_[0].store(
        static_cast<ko::TextFragment*>(::operator new(sizeof(ko::TextFragment) * kFirstChunkSize)),
        std::memory_order_release);
  }
  for (size_t b = 0; b < kBuckets; ++b)
  {
    std::lock_guard<std::mutex> lock(buckets_[b].mutex);
    buckets_[b].ids.clear();
  }
  _addText(HashedText{0, 0, ""});
}

uint64_t SymbolTable::_addText(const HashedText& t)
{
  std::lock_guard<std::mutex> lock(addMutex_);
  const uint64_t id = count_.load(std::memory_order_relaxed);
  const size_t j = static_cast<size_t>(id) + kFirstChunkSize;
  // Chunk k holds kFirstChunkSize << k texts. With a first chunk of 4096, id 5000 gives j 9096,
  // whose top bit is 13, so k is 1 and the offset is 9096 - 8192 = 904.
  const int k = (63 - __builtin_clzll(j)) - kFirstChunkBits;
  const size_t offset = j - (kFirstChunkSize << k);
  ko::TextFragment* chunk = chunks_[k].load(std::memory_order_relaxed);
  if (!chunk)
  {
    chunk = static_cast<ko::TextFragment*>(
        ::operator new(sizeof(ko::TextFragment) * (kFirstChunkSize << k)));
    chunks_[k].store(chunk, std::memory_order_release);
  }
  new (chunk + offset) ko::TextFragment(t.text, static_cast<size_t>(t.length));
  buckets_[t.hash].ids.push_back(id);
  // The release store comes after the text is constructed, so a reader that acquires the count
  // finds every text below it built.
  count_.store(id + 1, std::memory_order_release);
  return id;
}

uint64_t SymbolTable::findOrAddID(const HashedText& t)
{
  Bucket& bucket = buckets_[t.hash & (kBuckets - 1)];
  std::lock_guard<std::mutex> lock(bucket.mutex);
  for (uint64_t id : bucket.ids)
  {
    const ko::TextFragment& text = textForID(id);
    if (text.byteLength() == t.length)
    {
      // An empty text is matched by length alone, with no memcmp.
      if (t.length == 0 || std::memcmp(text.getText(), t.text, static_cast<size_t>(t.length)) == 0)
        return id;
    }
  }
  // The hash is passed as a bucket index, because _addText indexes buckets_ by it directly.
  return _addText(HashedText{t.length, t.hash & static_cast<uint32_t>(kBuckets - 1), t.text});
}

uint64_t SymbolTable::findOrAddID(const char* text, size_t lengthInBytes)
{
  // A null text is interned as the empty text.
  if (!text)
    lengthInBytes = 0;
  return findOrAddID(HashedText{lengthInBytes, symbolHash(text, lengthInBytes), text ? text : ""});
}

uint64_t SymbolTable::findOrAddID(const char* text)
{
  return findOrAddID(text, text ? std::strlen(text) : 0);
}

void SymbolTable::printAll()
{
  const uint64_t count = getSize();
  ko::logLine(std::string(57, '-'));
  ko::logLine(count, " symbols:");
  for (uint64_t id = 0; id < count; ++id)
  {
    ko::logLine("    ID ", id, " = ", textForID(id).getText());
  }
  for (size_t b = 0; b < kBuckets; ++b)
  {
    std::lock_guard<std::mutex> lock(buckets_[b].mutex);
    if (buckets_[b].ids.empty())
      continue;
    std::string line = "#" + std::to_string(b) + " ";
    for (uint64_t id : buckets_[b].ids)
      line += std::to_string(id) + " " + textForID(id).getText() + " ";
    ko::logLine(line);
  }
}

bool SymbolTable::checkConsistency()
{
  const uint64_t count = getSize();
  for (uint64_t id = 0; id < count; ++id)
  {
    const ko::TextFragment& text = textForID(id);
    // Each text should map back to its own id, and a duplicate or misfiled entry returns another
    // id.
    const uint64_t found = findOrAddID(text.getText(), text.byteLength());
    if (found != id)
    {
      ko::logLine("SymbolTable: error in symbol table, line ", id, ":");
      ko::logLine("    ID ", id, " = ", text.getText(), ", ID B = ", found);
      return false;
    }
  }
  return true;
}

// ---- the process-wide table ----------------------------------------------------

namespace
{
SymbolTable* gSymbolTable = nullptr;
}

void destroyGlobalSymbolTable()
{
  SymbolTable* t = gSymbolTable;
  gSymbolTable = nullptr;
  delete t;
}

SymbolTable& globalSymbolTable()
{
  // The lambda runs once, under the language's thread-safe static initialisation, and the atexit
  // handler deletes the table at exit.
  static const bool made = []
  {
    gSymbolTable = new SymbolTable();
    std::atexit(destroyGlobalSymbolTable);
    return true;
  }();
  (void)made;
  return *gSymbolTable;
}

// ---- Symbol --------------------------------------------------------------------

Symbol::Symbol(const char* text) : id_(globalSymbolTable().findOrAddID(text)) {}

Symbol::Symbol(const char* text, size_t lengthInBytes)
    : id_(globalSymbolTable().findOrAddID(text, lengthInBytes))
{
}

Symbol::Symbol(const ko::TextFragment& text)
    : id_(globalSymbolTable().findOrAddID(text.getText(), text.byteLength()))
{
}

uint32_t symbolHash(Symbol s)
{
  const ko::TextFragment& t = s.getTextFragment();
  return symbolHash(t.getText(), std::strlen(t.getText()));
}

std::ostream& operator<<(std::ostream& out, Symbol s)
{
  return out << s.getTextFragment();
}
