// Matrix: floats in up to three dimensions, stored with power-of-two padded
// extents so that element addressing is a matter of shifts and the flat storage
// can be processed four or eight floats at a time.
// A value type: any thread, one thread per object; allocates only beyond 64
// floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>

class Matrix
{
 public:
  // Largest padded size (in floats) that any matrix may take. Larger requests
  // throw std::bad_alloc instead of overflowing the shift arithmetic.
  static constexpr int kMaxPaddedBits = 28;
  static constexpr int kLocalFloats = 64;

  // The empty matrix: width 0, height 1, depth 1, one float 0.
  Matrix();
  // Every float 0. Extents below 1 in height or depth are stored as given but
  // still get one float of storage, so no operation ever meets a null pointer.
  Matrix(int width, int height, int depth);
  // As above, then paddedSize floats copied from src, which holds them in padded layout.
  Matrix(int width, int height, int depth, const float* src);
  Matrix(std::initializer_list<float> values);
  // The empty matrix, constant-initialised; kNullMatrix uses it so that it is
  // ready before any dynamic initialisation in another file reads it.
  struct EmptyTag
  {
  };
  constexpr explicit Matrix(EmptyTag)
      : data(localBuffer_), storage(localBuffer_), width(0), height(1), depth(1), attribute(0.f),
        paddedSize(1), widthBits(0), heightBits(0), depthBits(0), localBuffer_{}
  {
  }
  Matrix(const Matrix& other);
  Matrix(Matrix&& other) noexcept;
  // Wrap-extended copy: the source's first width floats, then its first n again,
  // n = wrapCount clamped to 0 .. width. Width w + n, height 1, depth 1.
  Matrix(const Matrix& source, int wrapCount);
  ~Matrix();

  Matrix& operator=(const Matrix& other);
  Matrix& operator=(Matrix&& other) noexcept;

  // Resizes; when all extents are unchanged the contents are kept, otherwise all
  // floats (padding included) become 0. Returns the new data pointer.
  float* resize(int width, int height, int depth);
  // Resizes from a matrix of extents (width 2: w, h; width 3: w, h, d; else w).
  float* resizeToDimensions(const Matrix& dims);
  // The extents as a 1-D matrix: (w, h, d), (w, h) or (w).
  Matrix getDimensions() const;
  // 1 when attribute is -1; else the height when at least 2, else the width.
  int getLength() const;

  // A view of slice index (depth >= 2) or row index (height >= 2). The view
  // owns nothing and must not outlive this matrix. A matrix with neither rows
  // nor slices gives a view of its whole storage with the same extents.
  Matrix subMatrix(int index) const;
  // Copies source's floats (one slice at most) to the start of slice index when
  // its width and height match and the slice exists.
  void setSlice(int index, const Matrix& source);

  void copyFromPackedFloats(const float* source);
  void copyToPackedFloats(float* destination) const;
  void readFloats(const float* source, int offset, int count);
  void writeFloats(float* destination, int offset, int count) const;
  void copyElements(const Matrix& source);

  void print(std::ostream& out, int verbosity) const;
  void printTextPlot(std::ostream& out) const;

  // Accessors.
  int getWidth() const { return width; }
  int getHeight() const { return height; }
  int getDepth() const { return depth; }
  int getPaddedSize() const { return paddedSize; }
  int getWidthBits() const { return widthBits; }
  int getHeightBits() const { return heightBits; }
  int getDepthBits() const { return depthBits; }
  float* getData() { return data; }
  const float* getData() const { return data; }
  bool isView() const { return storage == nullptr; }
  size_t packedSize() const;  // width * height * depth, 0 when any extent is below 1

  // Element (x, y, z); not range checked.
  float& operator()(int x, int y = 0, int z = 0) { return data[index(x, y, z)]; }
  float operator()(int x, int y = 0, int z = 0) const { return data[index(x, y, z)]; }
  float& operator[](int i) { return data[i]; }
  float operator[](int i) const { return data[i]; }
  int index(int x, int y, int z) const
  {
    return x + (y << widthBits) + (z << (widthBits + heightBits));
  }

  // Element-wise with other matrices, over the first min(paddedSize) floats, by storage position.
  void add(const Matrix& other);
  void subtract(const Matrix& other);
  void multiply(const Matrix& other);
  void divide(const Matrix& other);
  void min(const Matrix& other);
  void max(const Matrix& other);
  void mix(const Matrix& target, float amount);
  void mix(const Matrix& target, const Matrix& amounts);
  void clamp(const Matrix& low, const Matrix& high);

  // Element-wise with a scalar or alone, over the whole padded storage.
  void scale(float s);
  void add(float s);
  void subtract(float s);
  void subtractFrom(float s);
  void clamp(float low, float high);
  void min(float s);
  void max(float s);
  void square();
  void squareRoot();
  void abs();
  void invert();
  void sign();
  void exp2();

  // Every element inside the extents gets the value; padding is kept.
  void fill(float value);
  void setIdentity();

  // Reductions over the whole padded storage.
  float getSum() const;
  float getMean() const;
  float getRMS() const;
  float getMin() const;
  float getMax() const;
  bool containsNaN() const;

  // Filters on the first row or first slice. Below their size limits they do nothing.
  void convolve3x1(float kLeft, float kCenter, float kRight);
  void convolve5x1(float k1, float k2, float k3, float k4, float k5);
  void convolve3x3(float kCenter, float kOrthogonal, float kDiagonal);
  void convolve3x3ClampEdges(float kCenter, float kOrthogonal, float kDiagonal);
  void partialDiffX();
  void partialDiffY();
  void copyEdgesFromNeighbours();
  void flipVertical();

  // Fields, in storage order. Read them freely; change them only through the
  // operations above.
  float* data{nullptr};
  void* storage{nullptr};
  int width{0};
  int height{0};
  int depth{0};
  float attribute{0.f};
  int paddedSize{0};
  int widthBits{0};
  int heightBits{0};
  int depthBits{0};

 private:
  struct ViewTag
  {
  };
  Matrix(ViewTag, float* viewData, int w, int h, int d);
  void _allocate(int w, int h, int d);
  void _freeHeap();
  void _takeHeapFrom(Matrix& other) noexcept;
  void _copyShapeFrom(const Matrix& other) noexcept;
  bool _onHeap() const
  {
    return storage != nullptr && storage != static_cast<const void*>(localBuffer_);
  }

  alignas(16) float localBuffer_[kLocalFloats];
};

bool operator==(const Matrix& a, const Matrix& b);
bool operator!=(const Matrix& a, const Matrix& b);
std::ostream& operator<<(std::ostream& out, const Matrix& m);

// The wrap-extended copy of a matrix passed by value.
Matrix wrapExtended(Matrix source, int wrapCount);

// -1 when the extents differ; else the RMS of the element differences over the padded storage.
float rmsDifference(const Matrix& a, const Matrix& b);
// RMS difference over the common width and height of the two first slices.
float rmsDifference2D(const Matrix& a, const Matrix& b);

// The shared empty matrix (width 0, height 1, depth 1).
extern const Matrix kNullMatrix;
