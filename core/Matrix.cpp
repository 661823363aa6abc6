/*
 * Holds a float array of one to three extents whose storage is padded to a power of two along each
 * axis, so elements and slices are found by shifts. Small arrays sit in a buffer inside the
 * object, larger ones in a heap block aligned to 16 bytes, and a view points at another matrix's
 * floats with storage left null. _allocate is the one place storage is chosen and zeroed. Copying,
 * moving and assignment choose between taking over a heap block and copying floats, and subMatrix
 * returns views that share the source's floats.
 */
#include "core/Matrix.h"

#include "core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <ostream>
#include <utility>

// Constant-initialised: usable from any static initialiser.
const Matrix kNullMatrix{Matrix::EmptyTag{}};

namespace
{
// Smallest k >= 0 with 2^k >= n (0 for n <= 1).
int bitsForExtent(int n)
{
  // n = 5 gives k = 3 (8 slots); zero and negative extents give 0, and the loop stops at 31 so the
  // shift stays in range.
  int k = 0;
  while (k < 31 && (int64_t{1} << k) < int64_t{n})
    ++k;
  return k;
}
}  // namespace

void Matrix::_freeHeap()
{
  if (_onHeap())
    delete[] static_cast<unsigned char*>(storage);
  storage = nullptr;
  data = nullptr;
}

void Matrix::_allocate(int w, int h, int d)
{
  // The sum of the three bit counts fixes the padded size: 5 x 3 x 1 gives 3 + 2 + 0 = 5 bits, 32
  // floats.
  const int wb = bitsForExtent(w), hb = bitsForExtent(h), db = bitsForExtent(d);
  if (wb + hb + db > kMaxPaddedBits)
    throw std::bad_alloc();
  const int newPadded = 1 << (wb + hb + db);
  void* newStorage = nullptr;
  float* newData = nullptr;
  if (newPadded <= kLocalFloats)
  {
    newStorage = localBuffer_;
    newData = localBuffer_;
  }
  else
  {
    const size_t bytes = size_t(newPadded) * sizeof(float) + 60;
    auto* block = new unsigned char[bytes];
    // Rounding the block address up to a multiple of 16 moves data at most 15 bytes into the
    // block.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15};
    newStorage = block;
    newData = reinterpret_cast<float*>(aligned);
  }
  // The old block is freed only after the new one exists, so a throw from the size check or from
  // new leaves the matrix as it was.
  _freeHeap();
  storage = newStorage;
  data = newData;
  width = w;
  height = h;
  depth = d;
  widthBits = wb;
  heightBits = hb;
  depthBits = db;
  paddedSize = newPadded;
  // Padding floats are zeroed too; comparison and printing read the whole padded area.
  std::memset(data, 0, size_t(paddedSize) * sizeof(float));
}

Matrix::Matrix()
{
  // The empty matrix is 0 x 1 x 1 with one padded float.
  _allocate(0, 1, 1);
}

Matrix::Matrix(int w, int h, int d)
{
  _allocate(w, h, d);
}

Matrix::Matrix(int w, int h, int d, const float* src)
{
  _allocate(w, h, d);
  if (src)
    std::memcpy(data, src, size_t(paddedSize) * sizeof(float));
}

Matrix::Matrix(std::initializer_list<float> values)
{
  // A list gives a one-row matrix whose width is the number of values.
  _allocate(int(values.size()), 1, 1);
  std::copy(values.begin(), values.end(), data);
}

Matrix::Matrix(const Matrix& other)
{
  _allocate(other.width, other.height, other.depth);
  // A damaged or zero-initialised source may hold fewer floats than its extents ask.
  const int n = std::min(paddedSize, other.data ? other.paddedSize : 0);
  if (n > 0)
    std::memcpy(data, other.data, size_t(n) * sizeof(float));
  attribute = other.attribute;
}

// Extents, their bit widths and the attribute (not the storage).
void Matrix::_copyShapeFrom(const Matrix& other) noexcept
{
  width = other.width;
  height = other.height;
  depth = other.depth;
  widthBits = other.widthBits;
  heightBits = other.heightBits;
  depthBits = other.depthBits;
  attribute = other.attribute;
}

// Takes over another matrix's heap block and shape, leaving it empty.
void Matrix::_takeHeapFrom(Matrix& other) noexcept
{
  storage = other.storage;
  data = other.data;
  paddedSize = other.paddedSize;
  _copyShapeFrom(other);
  // The source's pointers are cleared before it is reset, so its _allocate does not free the block
  // now owned here.
  other.storage = nullptr;
  other.data = nullptr;
  other._allocate(0, 1, 1);  // local storage: cannot throw
  other.attribute = 0.f;
}

Matrix::Matrix(Matrix&& other) noexcept
{
  if (other._onHeap())
  {
    _takeHeapFrom(other);
    return;
  }
  // Local storage or a view: copy the floats into our own buffer. A view of more
  // than 64 floats cannot be moved without allocating; it is never moved in
  // practice (views are returned by value and elided), and falls back to a copy.
  try
  {
    _allocate(other.width, other.height, other.depth);
    std::memcpy(data, other.data, size_t(paddedSize) * sizeof(float));
    attribute = other.attribute;
  }
  catch (...)
  {
    _allocate(0, 1, 1);
  }
  // Like a moved heap matrix, the source is left as the empty matrix.
  other._allocate(0, 1, 1);
  other.attribute = 0.f;
}

// Only the extents and bit widths are computed; the floats stay owned by whoever owns viewData.
Matrix::Matrix(ViewTag, float* viewData, int w, int h, int d)
{
  width = w;
  height = h;
  depth = d;
  widthBits = bitsForExtent(w);
  heightBits = bitsForExtent(h);
  depthBits = bitsForExtent(d);
  paddedSize = 1 << (widthBits + heightBits + depthBits);
  data = viewData;
  storage = nullptr;
  attribute = 0.f;
}

Matrix::Matrix(const Matrix& source, int wrapCount)
{
  const int w = std::max(0, source.width);
  // A width-4 source [a b c d] with wrapCount 2 gives [a b c d a b]; the count is clamped to 0
  // through the width.
  const int n = std::clamp(wrapCount, 0, w);
  _allocate(w + n, 1, 1);
  // A source without data contributes nothing, and the zeroed result is kept.
  const int available = source.data ? source.paddedSize : 0;
  for (int i = 0; i < w && i < available; ++i)
    data[i] = source.data[i];
  for (int i = 0; i < n && i < available; ++i)
    data[w + i] = source.data[i];
  attribute = source.attribute;
}

Matrix wrapExtended(Matrix source, int wrapCount)
{
  return Matrix(source, wrapCount);
}

Matrix::~Matrix()
{
  // Only the heap block is released: kNullMatrix stays readable for any static
  // destructor that runs after it.
  if (_onHeap())
    delete[] static_cast<unsigned char*>(storage);
}

Matrix& Matrix::operator=(const Matrix& other)
{
  if (this == &other)
    return *this;
  const int otherPadded = other.data ? other.paddedSize : 0;
  // With equal padded sizes the existing floats are reused, so a view assigned a matrix of its
  // padded size writes through into the matrix it views.
  if (data == nullptr || paddedSize != other.paddedSize)
  {
    if (other.storage == nullptr && other.data != nullptr)
    {
      // other may be a view into our own storage, which is about to be replaced.
      Matrix copy(other);
      return *this = std::move(copy);
    }
    // A view assigned a matrix of another padded size gets storage of its own.
    _allocate(other.width, other.height, other.depth);
  }
  if (otherPadded > 0)
    std::memmove(data, other.data, size_t(std::min(paddedSize, otherPadded)) * sizeof(float));
  _copyShapeFrom(other);
  return *this;
}

Matrix& Matrix::operator=(Matrix&& other) noexcept
{
  if (this == &other)
    return *this;
  // Only a matrix that owns storage takes over the block; a view copies instead, as the copy
  // assignment does.
  if (other._onHeap() && storage != nullptr)
  {
    _freeHeap();
    _takeHeapFrom(other);
    return *this;
  }
  try
  {
    *this = static_cast<const Matrix&>(other);
  }
  catch (...)
  {
    _allocate(0, 1, 1);
  }
  other._allocate(0, 1, 1);
  other.attribute = 0.f;
  return *this;
}

float* Matrix::resize(int w, int h, int d)
{
  // Same extents with storage of its own keep the contents; any other call reallocates and zeroes
  // every float.
  if (storage != nullptr && w == width && h == height && d == depth)
    return data;
  _allocate(w, h, d);  // a view gets storage of its own
  return data;
}

// Reads dims as getDimensions writes them: a width of 2 gives two extents, a width of 3 gives
// three, any other width only the first.
float* Matrix::resizeToDimensions(const Matrix& dims)
{
  const int w = ko::floatToIntTowardZero(dims.data[0]);
  if (dims.width == 2)
    return resize(w, ko::floatToIntTowardZero(dims.data[1]), 1);
  if (dims.width == 3)
    return resize(w, ko::floatToIntTowardZero(dims.data[1]),
                  ko::floatToIntTowardZero(dims.data[2]));
  return resize(w, 1, 1);
}

Matrix Matrix::getDimensions() const
{
  // 5 x 3 x 1 gives [5 3], and 4 x 1 x 1 gives the single value [4].
  if (depth >= 2)
    return Matrix{float(width), float(height), float(depth)};
  if (height >= 2)
    return Matrix{float(width), float(height)};
  Matrix m(1, 1, 1);
  m.data[0] = float(width);
  return m;
}

int Matrix::getLength() const
{
  // An attribute of -1 makes the length 1 whatever the extents.
  if (attribute == -1.f)
    return 1;
  // Rows for a matrix of two or more rows, otherwise the width.
  return height >= 2 ? height : width;
}

size_t Matrix::packedSize() const
{
  if (width < 1 || height < 1 || depth < 1)
    return 0;
  // Floats without padding: 5 x 3 x 1 gives 15, against 32 padded.
  return size_t(width) * size_t(height) * size_t(depth);
}

Matrix Matrix::subMatrix(int i) const
{
  // Slice i of a 3-D matrix is a 2-D view, row i of a 2-D matrix a 1-D view, and anything else a
  // view of the whole.
  if (depth >= 2)
    return Matrix(ViewTag{}, data + (i << (widthBits + heightBits)), width, height, 1);
  if (height >= 2)
    return Matrix(ViewTag{}, data + (i << widthBits), width, 1, 1);
  return Matrix(ViewTag{}, data, width, height, depth);
}

void Matrix::setSlice(int i, const Matrix& source)
{
  if (source.width != width || source.height != height || source.paddedSize == 0)
    return;
  // One slice at most, and only into a slice that exists: a source of several
  // slices must not write past the end of the storage.
  if (i < 0 || i >= std::max(depth, 1))
    return;
  // Slices lie 2^(widthBits + heightBits) floats apart: for 5 x 3, 32 floats, so slice 2 starts at
  // 64.
  const int sliceSize = 1 << (widthBits + heightBits);
  const int offset = i * sliceSize;
  std::memmove(data + offset, source.data,
               size_t(std::min(source.paddedSize, sliceSize)) * sizeof(float));
}

void Matrix::copyFromPackedFloats(const float* source)
{
  if (depth < 1 || height < 1 || width < 1)
    return;
  for (int z = 0; z < depth; ++z)
    for (int y = 0; y < height; ++y)
    {
      // Each packed row of width floats goes to the padded start of row y in slice z, skipping the
      // padding between rows.
      std::memcpy(data + index(0, y, z), source, size_t(width) * sizeof(float));
      source += width;
    }
}

void Matrix::copyToPackedFloats(float* destination) const
{
  if (depth < 1 || height < 1 || width < 1)
    return;
  for (int z = 0; z < depth; ++z)
    for (int y = 0; y < height; ++y)
    {
      std::memcpy(destination, data + index(0, y, z), size_t(width) * sizeof(float));
      destination += width;
    }
}

void Matrix::readFloats(const float* source, int offset, int count)
{
  if (count <= 0)
    return;
  // The floats go to the start of data as they come, with no regard for row padding.
  std::memcpy(data, source + offset, size_t(count) * sizeof(float));
}

void Matrix::writeFloats(float* destination, int offset, int count) const
{
  if (count <= 0)
    return;
  std::memcpy(destination + offset, data, size_t(count) * sizeof(float));
}

void Matrix::copyElements(const Matrix& source)
{
  // Copies as many padded floats as both hold and keeps this matrix's extents.
  const int n = std::min(paddedSize, source.paddedSize);
  if (n > 0)
    std::memmove(data, source.data, size_t(n) * sizeof(float));
}

bool operator==(const Matrix& a, const Matrix& b)
{
  if (a.width != b.width || a.height != b.height || a.depth != b.depth)
    return false;
  const int n = std::min(a.paddedSize, b.paddedSize);
  // Padding floats are compared too, and any NaN makes the matrices unequal.
  for (int i = 0; i < n; ++i)
    if (!(a.data[i] == b.data[i]))
      return false;
  return a.paddedSize == b.paddedSize;
}

bool operator!=(const Matrix& a, const Matrix& b)
{
  return !(a == b);
}

void Matrix::print(std::ostream& out, int verbosity) const
{
  out << width << "x" << height << "x" << depth << ": ";
  // The product is taken in unsigned arithmetic, where it wraps instead of overflowing.
  const int32_t count = int32_t(uint32_t(width) * uint32_t(height) * uint32_t(depth));
  if (count > 16)
  {
    // More than 16 elements are summarised by the sum of every padded float; fewer print the first
    // row.
    float sum = 0.f;
    for (int i = 0; i < paddedSize; ++i)
      sum += data[i];
    out << "[sum " << sum << "]";
  }
  else
  {
    out << "[";
    for (int x = 0; x < width && x < paddedSize; ++x)
    {
      if (x > 0)
        out << " ";
      out << data[x];
    }
    out << "]";
  }
  if (verbosity <= 0)
    return;
  if (width >= 2 && height >= 2 && depth >= 2)
  {
    // The precision set here stays on the stream after return.
    out.precision(4);
    out << "\n";
    for (int z = 0; z < depth; ++z)
    {
      for (int y = 0; y < height; ++y)
      {
        for (int x = 0; x < width; ++x)
          out << (*this)(x, y, z) << " ";
        out << "\n";
      }
      out << "\n";
    }
  }
  else if (width >= 2 && height >= 2 && depth == 1)
  {
    out.precision(4);
    for (int y = 0; y < height; ++y)
    {
      out << y << " | ";
      for (int x = 0; x < width; ++x)
        out << (*this)(x, y, 0) << " ";
      out << "\n";
    }
  }
  else
  {
    out.precision(5);
    for (int x = 0; x < width && x < paddedSize; ++x)
    {
      // Verbosity 2 or more prefixes each float with its index.
      if (verbosity >= 2)
        out << "[" << x << "]" << data[x] << " ";
      else
        out << data[x] << " ";
    }
    out << "\n";
  }
}

std::ostream& operator<<(std::ostream& out, const Matrix& m)
{
  // The summary only, with no line end.
  m.print(out, 0);
  return out;
}

void Matrix::printTextPlot(std::ostream& out) const
{
  static const char kRamp[] = " .:;+=xX$&";
  if (height < 1)
    return;
  for (int y = 0; y < height; ++y)
  {
    out << "|";
    for (int x = 0; x < width; ++x)
    {
      // Values from 0 to 1 pick one of ten characters: 0.57 becomes 5 and prints '='. Values
      // outside the range clamp to the ends, and only slice 0 is plotted.
      const int i = std::clamp(ko::floatToIntTowardZero((*this)(x, y, 0) * 10.f), 0, 9);
      out << kRamp[i];
    }
    out << "|\n";
  }
}
