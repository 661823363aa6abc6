// Value: the one typed value of the library (undefined, float, text, blob,
// matrix, unsigned integer or interval), and its binary record.
//
// Record layout (little-endian, packed): a 32-bit header word holding a type
// letter in its low byte and a 24-bit byte length above it, then the data:
//   'F' float (length 4), 'L' u32 (length 4), 'T' UTF-8 text, 'B' bytes,
//   'M' u32 width, height, depth and the packed floats (length counts the
//   floats only), 'U' nothing (undefined; also written for an interval).
// A value type: any thread, one thread per object; allocates only for long
// texts, large blobs and large matrices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "core/TextFragment.h"

namespace ko
{
struct Interval
{
  float first{0.f};
  float second{0.f};
};
}  // namespace ko

class Value
{
 public:
  enum Type : uint32_t
  {
    kUndefined = 0,
    kFloat = 1,
    kText = 2,
    kBlob = 3,
    kMatrix = 4,
    kUnsigned = 5,
    kInterval = 6
  };

  static constexpr size_t kBlobBufferSize = 256;

  Value();
  Value(float f);
  Value(int i);
  Value(bool b);
  Value(long i);
  Value(double d);
  Value(uint32_t u);
  Value(unsigned long u);
  Value(unsigned long long u);
  Value(const ko::TextFragment& t);
  Value(const char* t);  // null gives the empty text
  Value(const Matrix& m);
  Value(Matrix&& m);
  Value(ko::Interval i);
  Value(const void* data, size_t size);
  Value(const std::vector<uint8_t>& bytes);
  // Empty list: undefined; one float: a float; more: a 1-D matrix of the floats.
  Value(std::initializer_list<float> values);

  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Type getType() const { return type_; }
  // The float member, whatever the type.
  float getFloatValue() const { return floatValue_; }
  // A copy of the text for a text Value, else the empty text.
  ko::TextFragment getTextValue() const;
  size_t getBlobSize() const { return type_ == kBlob ? blobSize_ : 0; }
  const uint8_t* getBlobData() const { return blobData_; }
  // The matrix for a matrix Value, else kNullMatrix.
  const Matrix& getMatrixValue() const { return type_ == kMatrix ? matrixValue_ : kNullMatrix; }
  uint32_t getUnsignedValue() const { return unsignedValue_; }
  ko::Interval getIntervalValue() const
  {
    return type_ == kInterval ? intervalValue_ : ko::Interval{};
  }

  // Each sets the type and that one member only.
  void setValue(float f);
  void setValue(int i);
  void setValue(bool b);
  void setValue(uint32_t u);
  void setValue(int64_t i);
  void setValue(double d);
  void setValue(const ko::TextFragment& t);
  void setValue(const char* t);
  void setValue(const Matrix& m);
  void setValue(ko::Interval i);

  // Replaces the blob bytes (the type is not changed): up to 256 bytes inside
  // the object, more (or any, for a text or matrix Value) in a block of their
  // own. An empty blob or a failed
  // allocation leaves the size 0.
  void copyBlobData(const void* data, size_t size);

 private:
  void _copyMemberFrom(const Value& other);
  void _freeBlob();
  // Sets the type; the text or matrix member is built when the type turns to
  // it and destroyed when the type leaves it.
  void _become(Type type);

  size_t blobSize_{0};
  uint8_t* blobData_{blobBuffer_};
  Type type_{kUndefined};
  float floatValue_{0.f};
  uint32_t unsignedValue_{0};
  ko::Interval intervalValue_{};
  // The three large members share their storage (a Value sits in every node
  // of every parameter tree and in every queued message): the text lives
  // there while the type is text, the matrix while it is a matrix, and the
  // blob's own bytes (256 at most) while it is a blob. A blob written into a
  // text or matrix Value (copyBlobData keeps the type) takes a block of its
  // own.
  // The union's members are this class's private data (the check takes them
  // for public fields of the union).
  // NOLINTBEGIN(readability-identifier-naming)
  union
  {
    uint8_t blobBuffer_[kBlobBufferSize];
    ko::TextFragment textValue_;
    Matrix matrixValue_;
  };
  // NOLINTEND(readability-identifier-naming)
};

bool operator==(const Value& a, const Value& b);
bool operator!=(const Value& a, const Value& b);

// Tree walks visit the nodes whose Value is defined.
inline bool treeValueIsSet(const Value& v)
{
  return v.getType() != Value::kUndefined;
}
std::ostream& operator<<(std::ostream& out, const Value& v);

// "(F)", "(T)", "(B)", "(M)", "(UL)", "(INT)" or "(?)".
std::string valueTypeTag(const Value& v);

// The binary record of one Value.
using ValueRecord = std::vector<uint8_t>;

// Largest length that a record's 24-bit length field can hold.
constexpr uint32_t kMaxRecordLength = 0xFFFFFFu;

// The record of the Value. Null when the Value does not fit a record (text or
// blob longer than 16,777,215 bytes, matrix of more than 4,194,303 floats).
std::unique_ptr<ValueRecord> valueToBinary(const Value& v);
// Appends the record of the Value to out; false (and out unchanged) when it does not fit.
bool appendValueRecord(const Value& v, std::vector<uint8_t>& out);

// The Value of the record in the first `size` bytes at `data`. A record whose
// data would run past those bytes, and a malformed matrix record, give an
// undefined Value; nothing outside the given bytes is read.
Value binaryToValue(const uint8_t* data, size_t size);

// The byte size of the record starting at data (4 + length, or 16 + length for
// 'M'), or 0 when fewer than 4 bytes are given.
size_t valueRecordSize(const uint8_t* data, size_t size);

// Little-endian helpers for the record readers and writers.
namespace ko
{
inline uint32_t readU32LE(const uint8_t* p)
{
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t readU64LE(const uint8_t* p)
{
  return uint64_t(readU32LE(p)) | (uint64_t(readU32LE(p + 4)) << 32);
}
inline void writeU32LE(uint8_t* p, uint32_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void writeU64LE(uint8_t* p, uint64_t v)
{
  writeU32LE(p, uint32_t(v));
  writeU32LE(p + 4, uint32_t(v >> 32));
}
inline void appendU32LE(std::vector<uint8_t>& out, uint32_t v)
{
  uint8_t b[4];
  writeU32LE(b, v);
  out.insert(out.end(), b, b + 4);
}
// A record header word: the letter in the low byte, the 24-bit length above it.
inline uint32_t recordHeader(char letter, uint32_t length)
{
  return (length << 8) | uint8_t(letter);
}
}  // namespace ko
