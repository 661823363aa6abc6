/*
 * Holds one tagged value: a float, an unsigned 32-bit integer, a text, a matrix, an interval, a
 * blob of bytes, or nothing. It also converts a value to and from a little-endian record. The
 * text, the matrix and the in-object blob buffer share one union, so every type change goes
 * through _become. _become destroys or builds the text or matrix member, and _copyMemberFrom or a
 * setter then fills the member the new type uses. Blob bytes sit in the 256-byte buffer unless the
 * type is text or matrix or the blob is longer; otherwise they go to a heap block that _freeBlob
 * releases. appendValueRecord writes records, and valueRecordSize and binaryToValue read them
 * back.
 */
#include "core/Value.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <utility>

Value::Value() {}
Value::Value(float f) : type_(kFloat), floatValue_(f) {}
// Integers above 2^24 lose precision in the float: 16777217 is stored as 16777216.
Value::Value(int i) : type_(kFloat), floatValue_(float(i)) {}
Value::Value(bool b) : type_(kFloat), floatValue_(b ? 1.f : 0.f) {}
Value::Value(long i) : type_(kFloat), floatValue_(float(i)) {}
namespace
{
// Double to float with IEEE overflow to infinity (a plain cast of an
// out-of-range double is undefined).
float doubleToFloat(double d)
{
  constexpr double kMax = 3.4028235677973366e38;  // halfway above FLT_MAX: rounds to infinity
  if (d >= kMax)
    return std::numeric_limits<float>::infinity();
  if (d <= -kMax)
    return -std::numeric_limits<float>::infinity();
  if (d > double(std::numeric_limits<float>::max()))
    return std::numeric_limits<float>::max();
  if (d < -double(std::numeric_limits<float>::max()))
    return -std::numeric_limits<float>::max();
  return float(d);  // NaN passes through
}
}  // namespace

Value::Value(double d) : type_(kFloat), floatValue_(doubleToFloat(d)) {}
Value::Value(uint32_t u) : type_(kUnsigned), unsignedValue_(u) {}
// Only the low 32 bits are kept: 0x100000001 becomes 1.
Value::Value(unsigned long u) : type_(kUnsigned), unsignedValue_(uint32_t(u)) {}
Value::Value(unsigned long long u) : type_(kUnsigned), unsignedValue_(uint32_t(u)) {}
Value::Value(const ko::TextFragment& t) : type_(kText), textValue_(t) {}
Value::Value(const char* t) : type_(kText), textValue_(t) {}
Value::Value(const Matrix& m) : type_(kMatrix), matrixValue_(m) {}
Value::Value(Matrix&& m) : type_(kMatrix), matrixValue_(std::move(m)) {}
Value::Value(ko::Interval i) : type_(kInterval), intervalValue_(i) {}
// The type is set before copying, so a blob of up to 256 bytes lands in the in-object buffer.
Value::Value(const void* data, size_t size) : type_(kBlob)
{
  copyBlobData(data, size);
}
Value::Value(const std::vector<uint8_t>& bytes) : type_(kBlob)
{
  copyBlobData(bytes.data(), bytes.size());
}

// An empty list runs neither branch and leaves the default undefined Value.
Value::Value(std::initializer_list<float> values)
{
  if (values.size() == 1)
  {
    type_ = kFloat;
    floatValue_ = *values.begin();
  }
  else if (values.size() >= 2)
  {
    // _become constructs an empty Matrix in the union first, so the assignment below has a live
    // object to assign into.
    _become(kMatrix);
    matrixValue_ = Matrix(values);
  }
}

Value::Value(const Value& other)
{
  // The target member must exist before _copyMemberFrom assigns into it, so the type changes
  // first.
  _become(other.type_);
  _copyMemberFrom(other);
}

// A fresh value takes the other's contents exactly as an assignment does.
Value::Value(Value&& other) noexcept : Value()
{
  *this = std::move(other);
}

Value& Value::operator=(const Value& other)
{
  if (this == &other)
    return *this;
  _become(other.type_);
  _copyMemberFrom(other);
  return *this;
}

// The other Value keeps its type; only its heap blob block is taken from it, while a moved text or
// matrix is left in whatever state its own move leaves it.
Value& Value::operator=(Value&& other) noexcept
{
  if (this == &other)
    return *this;
  _become(other.type_);
  switch (type_)
  {
    case kBlob:
      // A heap block changes owner: this Value frees its own block, takes the pointer, and resets
      // the source to its empty in-object buffer so the source's destructor does not delete the
      // block.
      if (other.blobData_ != other.blobBuffer_)
      {
        _freeBlob();
        blobData_ = other.blobData_;
        blobSize_ = other.blobSize_;
        other.blobData_ = other.blobBuffer_;
        other.blobSize_ = 0;
      }
      else
      {
        copyBlobData(other.blobBuffer_, other.blobSize_);  // fits in place: cannot fail
      }
      break;
    case kText:
      textValue_ = std::move(other.textValue_);
      break;
    case kMatrix:
      matrixValue_ = std::move(other.matrixValue_);
      break;
    default:
      _copyMemberFrom(other);
      break;
  }
  return *this;
}

// The text or matrix member is destroyed first; any heap blob block, which a text or matrix Value
// can also own, is released after.
Value::~Value()
{
  _become(kUndefined);
  _freeBlob();
}

void Value::_become(Type type)
{
  // Keeping the same type keeps the live member, so setters assign into the existing text or
  // matrix.
  if (type == type_)
    return;
  if (type_ == kText)
    textValue_.~TextFragment();
  else if (type_ == kMatrix)
    matrixValue_.~Matrix();
  // An inline blob's bytes are overwritten by the new member, so its size drops to 0, while a heap
  // block is kept: a 300-byte heap blob keeps blobData_ and blobSize_ 300.
  if (type == kText || type == kMatrix)
  {
    // The member is built over the blob's own bytes.
    if (blobData_ == blobBuffer_)
      blobSize_ = 0;
    if (type == kText)
      ::new (static_cast<void*>(&textValue_)) ko::TextFragment();
    else
      ::new (static_cast<void*>(&matrixValue_)) Matrix();
  }
  type_ = type;
}

// Expects this Value to already have other's type, and copies only the member that type uses; an
// undefined source copies nothing.
void Value::_copyMemberFrom(const Value& other)
{
  switch (other.type_)
  {
    case kFloat:
      floatValue_ = other.floatValue_;
      break;
    case kText:
      textValue_ = other.textValue_;
      break;
    case kBlob:
      copyBlobData(other.blobData_, other.blobSize_);
      break;
    case kMatrix:
      matrixValue_ = other.matrixValue_;
      break;
    case kUnsigned:
      unsignedValue_ = other.unsignedValue_;
      break;
    case kInterval:
      intervalValue_ = other.intervalValue_;
      break;
    default:
      break;
  }
}

// Only a heap block is deleted; the union's bytes are left alone, so this can run while a text or
// matrix lives there.
void Value::_freeBlob()
{
  if (blobData_ != blobBuffer_)
    delete[] blobData_;
  blobData_ = blobBuffer_;
  blobSize_ = 0;
}

void Value::copyBlobData(const void* data, size_t size)
{
  const auto* bytes = static_cast<const uint8_t*>(data);
  // A source in the inline buffer needs no such copy, because memmove below handles the overlap.
  if (bytes != nullptr && size > 0 && bytes >= blobData_ && bytes < blobData_ + blobSize_ &&
      blobData_ != blobBuffer_)
  {
    // The source lies in our own separate block, which is about to be freed.
    const std::vector<uint8_t> copy(bytes,
                                    bytes + std::min(size, size_t(blobData_ + blobSize_ - bytes)));
    // The copy is clipped to the end of our block: with a 300-byte block, a source at offset 100
    // and size 500 copies 200 bytes. The recursive call's source is the vector, so it does not
    // come back here.
    copyBlobData(copy.data(), copy.size());
    return;
  }
  // Freeing comes before the size check, so empty or null input leaves an empty blob.
  _freeBlob();
  if (size == 0 || bytes == nullptr)
    return;
  // A text or matrix Value holds its member where a blob keeps its bytes.
  if (size <= kBlobBufferSize && type_ != kText && type_ != kMatrix)
  {
    std::memmove(blobBuffer_, bytes, size);
  }
  else
  {
    // On a failed allocation the blob stays empty with size 0, which is how binaryToValue detects
    // it.
    auto* block = new (std::nothrow) uint8_t[size];
    if (!block)
      return;
    std::memcpy(block, bytes, size);
    blobData_ = block;
  }
  blobSize_ = size;
}

ko::TextFragment Value::getTextValue() const
{
  return type_ == kText ? textValue_ : ko::TextFragment();
}

void Value::setValue(float f)
{
  _become(kFloat);
  floatValue_ = f;
}
void Value::setValue(int i)
{
  setValue(float(i));
}
void Value::setValue(bool b)
{
  setValue(b ? 1.f : 0.f);
}
void Value::setValue(int64_t i)
{
  setValue(float(i));
}
// doubleToFloat maps out-of-range doubles to infinity or FLT_MAX rather than casting them
// directly.
void Value::setValue(double d)
{
  setValue(doubleToFloat(d));
}
void Value::setValue(uint32_t u)
{
  _become(kUnsigned);
  unsignedValue_ = u;
}
void Value::setValue(const ko::TextFragment& t)
{
  _become(kText);
  textValue_ = t;
}
void Value::setValue(const char* t)
{
  _become(kText);
  textValue_ = ko::TextFragment(t);
}
void Value::setValue(const Matrix& m)
{
  _become(kMatrix);
  matrixValue_ = m;
}
void Value::setValue(ko::Interval i)
{
  _become(kInterval);
  intervalValue_ = i;
}

// Floats compare with ==, so a NaN Value never equals itself and 0 equals -0.
bool operator==(const Value& a, const Value& b)
{
  if (a.getType() != b.getType())
    return false;
  switch (a.getType())
  {
    case Value::kUndefined:
      return true;
    case Value::kFloat:
      return a.getFloatValue() == b.getFloatValue();
    case Value::kText:
    {
      const ko::TextFragment ta = a.getTextValue(), tb = b.getTextValue();
      // Texts compare byte for byte over their byte length.
      return ta.byteLength() == tb.byteLength() &&
             std::memcmp(ta.getText(), tb.getText(), ta.byteLength()) == 0;
    }
    case Value::kBlob:
      // Two empty blobs are equal without reading their data pointers.
      return a.getBlobSize() == b.getBlobSize() &&
             (a.getBlobSize() == 0 ||
              std::memcmp(a.getBlobData(), b.getBlobData(), a.getBlobSize()) == 0);
    case Value::kMatrix:
      return a.getMatrixValue() == b.getMatrixValue();
    case Value::kUnsigned:
      return a.getUnsignedValue() == b.getUnsignedValue();
    case Value::kInterval:
      return a.getIntervalValue().first == b.getIntervalValue().first &&
             a.getIntervalValue().second == b.getIntervalValue().second;
  }
  // Reached only for a type value outside the enum.
  return false;
}

bool operator!=(const Value& a, const Value& b)
{
  return !(a == b);
}

std::ostream& operator<<(std::ostream& out, const Value& v)
{
  switch (v.getType())
  {
    case Value::kFloat:
      out << v.getFloatValue();
      break;
    case Value::kText:
    {
      const ko::TextFragment t = v.getTextValue();
      // Written by byte length, so zero bytes inside the text are printed too.
      out.write(t.getText(), std::streamsize(t.byteLength()));
      break;
    }
    case Value::kBlob:
      out << "[blob, " << v.getBlobSize() << " bytes]";
      break;
    case Value::kMatrix:
      out << v.getMatrixValue();
      break;
    case Value::kUnsigned:
      out << v.getUnsignedValue();
      break;
    case Value::kInterval:
      out << "[" << v.getIntervalValue().first << " - " << v.getIntervalValue().second << "]";
      break;
    default:
      out << "[undefined]";
      break;
  }
  return out;
}

std::string valueTypeTag(const Value& v)
{
  switch (v.getType())
  {
    case Value::kFloat:
      return "(F)";
    case Value::kText:
      return "(T)";
    case Value::kBlob:
      return "(B)";
    case Value::kMatrix:
      return "(M)";
    case Value::kUnsigned:
      return "(UL)";
    case Value::kInterval:
      return "(INT)";
    default:
      return "(?)";
  }
}

// ---------------------------------------------------------------------------
// Records

namespace
{
// Largest padded size a matrix read from a record may take: a record holds at
// most kMaxRecordLength / 4 floats, and padding at most doubles each extent.
constexpr uint64_t kMaxReadPaddedFloats = uint64_t{1} << 25;

void appendBytes(std::vector<uint8_t>& out, const void* p, size_t n)
{
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// The float's bit pattern is written little-endian, so the record holds the same bytes on any
// host.
void appendFloat(std::vector<uint8_t>& out, float f)
{
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  ko::appendU32LE(out, bits);
}

float readFloatLE(const uint8_t* p)
{
  const uint32_t bits = ko::readU32LE(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
}  // namespace

// Each case checks its limits before writing its header, so a false return leaves out unchanged.
bool appendValueRecord(const Value& v, std::vector<uint8_t>& out)
{
  using ko::appendU32LE;
  using ko::recordHeader;
  switch (v.getType())
  {
    case Value::kFloat:
      appendU32LE(out, recordHeader('F', 4));
      appendFloat(out, v.getFloatValue());
      return true;
    case Value::kUnsigned:
      appendU32LE(out, recordHeader('L', 4));
      appendU32LE(out, v.getUnsignedValue());
      return true;
    case Value::kText:
    {
      const ko::TextFragment t = v.getTextValue();
      if (t.byteLength() > kMaxRecordLength)
        return false;
      appendU32LE(out, recordHeader('T', uint32_t(t.byteLength())));
      appendBytes(out, t.getText(), t.byteLength());
      return true;
    }
    case Value::kBlob:
      if (v.getBlobSize() > kMaxRecordLength)
        return false;
      appendU32LE(out, recordHeader('B', uint32_t(v.getBlobSize())));
      if (v.getBlobSize() > 0)
        appendBytes(out, v.getBlobData(), v.getBlobSize());
      return true;
    case Value::kMatrix:
    {
      const Matrix& m = v.getMatrixValue();
      const size_t n = m.packedSize();
      // The length counts the packed floats only; the three extents follow outside it, which is
      // why valueRecordSize adds 16 for 'M'.
      if (n * 4 > kMaxRecordLength || m.width < 0 || m.height < 0 || m.depth < 0)
        return false;
      appendU32LE(out, recordHeader('M', uint32_t(n * 4)));
      appendU32LE(out, uint32_t(m.width));
      appendU32LE(out, uint32_t(m.height));
      appendU32LE(out, uint32_t(m.depth));
      if (n > 0)
      {
        std::vector<float> packed(n);
        m.copyToPackedFloats(packed.data());
        for (float f : packed)
          appendFloat(out, f);
      }
      return true;
    }
    // An interval is written as 'U' and so reads back as an undefined Value.
    default:  // undefined and interval
      appendU32LE(out, recordHeader('U', 0));
      return true;
  }
}

std::unique_ptr<ValueRecord> valueToBinary(const Value& v)
{
  auto record = std::make_unique<ValueRecord>();
  if (!appendValueRecord(v, *record))
    return nullptr;
  return record;
}

// Does not compare the record size with size; callers must check it fits. An 'F' record gives 4 +
// 4 = 8 bytes.
size_t valueRecordSize(const uint8_t* data, size_t size)
{
  if (data == nullptr || size < 4)
    return 0;
  const uint32_t header = ko::readU32LE(data);
  const size_t length = header >> 8;
  return (char(header & 0xFF) == 'M' ? 16 : 4) + length;
}

Value binaryToValue(const uint8_t* data, size_t size)
{
  if (data == nullptr || size < 4)
    return Value();
  const uint32_t header = ko::readU32LE(data);
  const char letter = char(header & 0xFF);
  const size_t length = header >> 8;
  // Cannot wrap, since size is at least 4 here.
  const size_t available = size - 4;
  switch (letter)
  {
    case 'B':
    {
      if (length > available)
        return Value();
      Value v(data + 4, length);
      if (v.getBlobSize() != length)
        return Value();  // allocation failed
      return v;
    }
    case 'T':
      if (length > available)
        return Value();
      return Value(ko::TextFragment(reinterpret_cast<const char*>(data + 4), length));
    case 'F':
      // For 'F' and 'L' the header's length is not consulted; only 4 readable data bytes are
      // required.
      if (available < 4)
        return Value();
      return Value(readFloatLE(data + 4));
    case 'L':
      if (available < 4)
        return Value();
      return Value(ko::readU32LE(data + 4));
    case 'M':
    {
      if (available < 12)
        return Value();
      const uint64_t w = ko::readU32LE(data + 4);
      const uint64_t h = ko::readU32LE(data + 8);
      const uint64_t d = ko::readU32LE(data + 12);
      // The empty matrix (0 x 1 x 1) is the one matrix with an extent of 0.
      const bool empty = (w == 0 && h == 1 && d == 1);
      // Any other zero extent is rejected: 0 x 2 x 1 gives an undefined Value.
      if (!empty && (w < 1 || h < 1 || d < 1))
        return Value();
      // Smallest power of two not below n: padded(0) and padded(1) are 1, padded(5) is 8.
      auto padded = [](uint64_t n)
      {
        uint64_t p = 1;
        while (p < n)
          p <<= 1;
        return p;
      };
      // Each product below stays under 2^50: no 64-bit overflow.
      if (w > kMaxReadPaddedFloats || h > kMaxReadPaddedFloats || d > kMaxReadPaddedFloats)
        return Value();
      // Checked step by step: 5 x 3 x 1 pads to 8 * 4 * 1 = 32 floats.
      uint64_t paddedSize = padded(w) * padded(h);
      if (paddedSize > kMaxReadPaddedFloats)
        return Value();
      paddedSize *= padded(d);
      if (paddedSize > kMaxReadPaddedFloats)
        return Value();
      const uint64_t count = w * h * d;  // at most paddedSize
      // For 5 x 3 x 1, 60 bytes of floats must follow the 12 extent bytes.
      if (count * 4 > available - 12)
        return Value();
      Matrix m(static_cast<int>(w), static_cast<int>(h), static_cast<int>(d));
      const uint8_t* p = data + 16;
      // Floats are stored with x varying fastest, then y, then z; the empty matrix reads none.
      for (uint64_t z = 0; z < d; ++z)
        for (uint64_t y = 0; y < h; ++y)
          for (uint64_t x = 0; x < w; ++x, p += 4)
            m(int(x), int(y), int(z)) = readFloatLE(p);
      return Value(std::move(m));
    }
    // Unknown letters, and 'U', give an undefined Value.
    default:
      return Value();
  }
}
