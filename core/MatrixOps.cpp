// Numerical operations on Matrix: element-wise arithmetic over the flat padded
// storage, reductions, and small filters on the first row or slice.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/Matrix.h"

namespace
{
// Pairs floats by flat storage position, not by (x, y, z), over the shorter padded storage; floats
// of this matrix beyond the other's size stay unchanged, so matrices of different extents line up
// element by element only where their layouts coincide.
template <typename F>
void forEachPaired(Matrix& m, const Matrix& o, F f)
{
  const int n = std::min(m.paddedSize, o.paddedSize);
  float* d = m.data;
  const float* s = o.data;
  for (int i = 0; i < n; ++i)
    d[i] = f(d[i], s[i]);
}

// Visits every padded float, padding included, so a scalar operation such as add(1) makes the
// padding non-zero, and later reductions over padded storage see that.
template <typename F>
void forEach(Matrix& m, F f)
{
  float* d = m.data;
  const int n = m.paddedSize;
  for (int i = 0; i < n; ++i)
    d[i] = f(d[i]);
}
}  // namespace

void Matrix::add(const Matrix& o)
{
  forEachPaired(*this, o, [](float d, float v) { return d + v; });
}
void Matrix::subtract(const Matrix& o)
{
  forEachPaired(*this, o, [](float d, float v) { return d - v; });
}
void Matrix::multiply(const Matrix& o)
{
  forEachPaired(*this, o, [](float d, float v) { return d * v; });
}
void Matrix::divide(const Matrix& o)
{
  forEachPaired(*this, o, [](float d, float v) { return d / v; });
}
void Matrix::min(const Matrix& o)
{
  forEachPaired(*this, o, [](float d, float v) { return d < v ? d : v; });
}
void Matrix::max(const Matrix& o)
{
  forEachPaired(*this, o, [](float d, float v) { return d > v ? d : v; });
}
void Matrix::mix(const Matrix& target, float amount)
{
  forEachPaired(*this, target, [amount](float d, float t) { return d + (t - d) * amount; });
}

void Matrix::mix(const Matrix& target, const Matrix& amounts)
{
  const int n = std::min({paddedSize, target.paddedSize, amounts.paddedSize});
  for (int i = 0; i < n; ++i)
    data[i] = data[i] + (target.data[i] - data[i]) * amounts.data[i];
}

// The low bound is tested first, so where low exceeds high the low value wins; a NaN element fails
// both tests and stays NaN.
void Matrix::clamp(const Matrix& low, const Matrix& high)
{
  const int n = std::min({paddedSize, low.paddedSize, high.paddedSize});
  for (int i = 0; i < n; ++i)
  {
    const float d = data[i];
    data[i] = d < low.data[i] ? low.data[i] : (high.data[i] < d ? high.data[i] : d);
  }
}

void Matrix::scale(float s)
{
  forEach(*this, [s](float d) { return d * s; });
}
void Matrix::add(float s)
{
  forEach(*this, [s](float d) { return d + s; });
}
void Matrix::subtract(float s)
{
  forEach(*this, [s](float d) { return d - s; });
}
void Matrix::subtractFrom(float s)
{
  forEach(*this, [s](float d) { return s - d; });
}
void Matrix::clamp(float low, float high)
{
  forEach(*this, [low, high](float d) { return d < low ? low : (high < d ? high : d); });
}
void Matrix::min(float s)
{
  forEach(*this, [s](float d) { return d < s ? d : s; });
}
void Matrix::max(float s)
{
  forEach(*this, [s](float d) { return d > s ? d : s; });
}
void Matrix::square()
{
  forEach(*this, [](float d) { return d * d; });
}
void Matrix::squareRoot()
{
  forEach(*this, [](float d) { return std::sqrt(d); });
}
void Matrix::abs()
{
  forEach(*this, [](float d) { return std::fabs(d); });
}
void Matrix::invert()
{
  forEach(*this, [](float d) { return 1.f / d; });
}
void Matrix::sign()
{
  // Zero, negative zero and NaN all give 1, since only values below 0 compare true.
  forEach(*this, [](float d) { return d < 0.f ? -1.f : 1.f; });
}
void Matrix::exp2()
{
  forEach(*this, [](float d) { return std::exp2(d); });
}

// Walks the extents through index() rather than the flat storage, so padding floats keep their
// values; a zero extent fills nothing.
void Matrix::fill(float value)
{
  for (int z = 0; z < depth; ++z)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        data[index(x, y, z)] = value;
}

// Clears all padded storage, every slice included, then puts 1 on the main diagonal of slice 0
// only; a 2 x 3 matrix gets ones at (0, 0) and (1, 1).
void Matrix::setIdentity()
{
  std::memset(data, 0, size_t(paddedSize) * sizeof(float));
  const int n = std::min(width, height);
  for (int i = 0; i < n; ++i)
    data[index(i, i, 0)] = 1.f;
}

float Matrix::getSum() const
{
  float sum = 0.f;
  for (int i = 0; i < paddedSize; ++i)
    sum += data[i];
  return sum;
}

// Divides by paddedSize rather than by the element count, so padding floats are averaged in.
float Matrix::getMean() const
{
  return paddedSize > 0 ? getSum() / float(paddedSize) : 0.f;
}

float Matrix::getRMS() const
{
  if (paddedSize <= 0)
    return 0.f;
  float sum = 0.f;
  for (int i = 0; i < paddedSize; ++i)
    sum += data[i] * data[i];
  return std::sqrt(sum / float(paddedSize));
}

// Starts from FLT_MAX, which is therefore the result when there are no floats; padding floats take
// part.
float Matrix::getMin() const
{
  float r = FLT_MAX;
  for (int i = 0; i < paddedSize; ++i)
    if (data[i] < r)
      r = data[i];
  return r;
}

float Matrix::getMax() const
{
  float r = -FLT_MAX;
  for (int i = 0; i < paddedSize; ++i)
    if (data[i] > r)
      r = data[i];
  return r;
}

bool Matrix::containsNaN() const
{
  for (int i = 0; i < paddedSize; ++i)
    if (std::isnan(data[i]))
      return true;
  return false;
}

// Compares flat padded storage, so padding differences count too; the extents must match exactly,
// otherwise -1 marks the mismatch.
float rmsDifference(const Matrix& a, const Matrix& b)
{
  if (a.width != b.width || a.height != b.height || a.depth != b.depth)
    return -1.f;
  const int n = std::min(a.paddedSize, b.paddedSize);
  float sum = 0.f;
  for (int i = 0; i < n; ++i)
  {
    const float d = a.data[i] - b.data[i];
    sum += d * d;
  }
  return std::sqrt(sum / float(n));
}

// Uses each matrix's own index(), so matrices with different padding still compare element (x, y);
// widths 4 and 6 compare the first 4 columns.
float rmsDifference2D(const Matrix& a, const Matrix& b)
{
  const int w = std::max(0, std::min(a.width, b.width));
  const int h = std::max(0, std::min(a.height, b.height));
  float sum = 0.f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      const float d = a(x, y, 0) - b(x, y, 0);
      sum += d * d;
    }
  return std::sqrt(sum / float(w * h));
}

// Filters. Each reads from a copy of the matrix taken before the call.

void Matrix::convolve3x1(float kLeft, float kCenter, float kRight)
{
  if (width < 2)
    return;
  // The copy keeps the original left neighbour, which an in-place write to data[x] would replace
  // before x + 1 reads it. At each end the missing neighbour contributes nothing.
  const Matrix in(*this);
  const float* s = in.data;
  for (int x = 0; x < width; ++x)
  {
    float v = kCenter * s[x];
    if (x > 0)
      v += kLeft * s[x - 1];
    if (x + 1 < width)
      v += kRight * s[x + 1];
    data[x] = v;
  }
}

void Matrix::convolve5x1(float k1, float k2, float k3, float k4, float k5)
{
  // Rows under 4 floats are left unchanged. At x = 0 only k3, k4 and k5 apply, since taps outside
  // the row are skipped.
  if (width < 4)
    return;
  const Matrix in(*this);
  const float* s = in.data;
  const float k[5] = {k1, k2, k3, k4, k5};
  for (int x = 0; x < width; ++x)
  {
    float v = 0.f;
    for (int j = -2; j <= 2; ++j)
    {
      const int xi = x + j;
      if (xi >= 0 && xi < width)
        v += k[j + 2] * s[xi];
    }
    data[x] = v;
  }
}

void Matrix::convolve3x3(float kCenter, float kOrthogonal, float kDiagonal)
{
  if (width < 2 || height < 2)
    return;
  const Matrix in(*this);
  // Neighbours outside the slice read as 0, so a corner sums only 3 of its 8 neighbours.
  auto at = [&](int x, int y)
  { return (x < 0 || y < 0 || x >= width || y >= height) ? 0.f : in(x, y, 0); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
    {
      const float o = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1);
      const float d = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
      (*this)(x, y, 0) = kCenter * at(x, y) + kOrthogonal * o + kDiagonal * d;
    }
}

void Matrix::convolve3x3ClampEdges(float kCenter, float kOrthogonal, float kDiagonal)
{
  if (width < 2 || height < 2)
    return;
  const Matrix in(*this);
  // Outside coordinates clamp to the nearest edge, so at (0, 0) the left and upper neighbours are
  // (0, 0) itself.
  auto at = [&](int x, int y)
  { return in(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1), 0); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
    {
      const float o = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1);
      const float d = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
      (*this)(x, y, 0) = kCenter * at(x, y) + kOrthogonal * o + kDiagonal * d;
    }
}

// Central difference halved, with 0 outside the slice: a row 1, 2, 4 gives 1 at x = 0, 1.5 at x =
// 1 and -1 at x = 2.
void Matrix::partialDiffX()
{
  if (width < 2 || height < 1)
    return;
  const Matrix in(*this);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
    {
      const float right = x + 1 < width ? in(x + 1, y, 0) : 0.f;
      const float left = x > 0 ? in(x - 1, y, 0) : 0.f;
      (*this)(x, y, 0) = (right - left) * 0.5f;
    }
}

void Matrix::partialDiffY()
{
  if (height < 2 || width < 1)
    return;
  const Matrix in(*this);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
    {
      const float below = y + 1 < height ? in(x, y + 1, 0) : 0.f;
      const float above = y > 0 ? in(x, y - 1, 0) : 0.f;
      (*this)(x, y, 0) = (below - above) * 0.5f;
    }
}

void Matrix::copyEdgesFromNeighbours()
{
  if (width < 2 || height < 2)
    return;
  Matrix& m = *this;
  // Top and bottom rows copy from their inner neighbours first, corners excluded, so that the
  // column pass below gives each corner its diagonal inner value: (0, 0) gets the original (1, 1).
  if (width >= 3)
  {
    for (int x = 1; x <= width - 2; ++x)
    {
      m(x, 0, 0) = m(x, 1, 0);
      m(x, height - 1, 0) = m(x, height - 2, 0);
    }
  }
  // With width 2 the right column copies the already updated left one, which then holds the right
  // column's own values, so that column is unchanged.
  for (int y = 0; y < height; ++y)
  {
    m(0, y, 0) = m(1, y, 0);
    m(width - 1, y, 0) = m(width - 2, y, 0);
  }
}

void Matrix::flipVertical()
{
  if (height < 2 || width < 1)
    return;
  // Swaps row j with row height - 1 - j in slice 0 only; with an odd height the middle row stays.
  for (int j = 0; j < height / 2; ++j)
  {
    float* a = data + index(0, j, 0);
    float* b = data + index(0, height - 1 - j, 0);
    for (int x = 0; x < width; ++x)
      std::swap(a[x], b[x]);
  }
}
