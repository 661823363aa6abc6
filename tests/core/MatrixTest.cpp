// Matrix storage, copying, views, packed exchange, equality and printing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Matrix.h"

namespace
{
// True when the low four address bits are zero.
bool aligned16(const float* p)
{
  return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}
// True when data points into the Matrix object itself, that is, when the elements are stored
// inline.
bool inside(const Matrix& m)
{
  return m.data >= reinterpret_cast<const float*>(&m) &&
         m.data < reinterpret_cast<const float*>(&m + 1);
}

// Each element encodes its coordinates as 1 + x + 10y + 100z, so element (2,1,1) holds 113.
Matrix ramp(int w, int h, int d)
{
  Matrix m(w, h, d);
  for (int z = 0; z < d; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        m(x, y, z) = float(1 + x + 10 * y + 100 * z);
  return m;
}

std::string printed(const Matrix& m, int verbosity)
{
  std::ostringstream s;
  m.print(s, verbosity);
  return s.str();
}
}  // namespace

TEST(Matrix, StorageRule)
{
  struct Case
  {
    int w, h, d;
    int padded, widthBits, heightBits;
    bool inPlace;
  };
  // In these cases, storage of 64 floats or fewer lies inside the object and 128 floats does not;
  // even zero extents get one padded float.
  const std::vector<Case> cases = {
      {0, 1, 1, 1, 0, 0, true},  {3, 1, 1, 4, 2, 0, true},    {5, 3, 1, 32, 3, 2, true},
      {8, 8, 1, 64, 3, 3, true}, {9, 8, 1, 128, 4, 3, false}, {1, 1, 65, 128, 0, 0, false},
      {2, 3, 5, 64, 1, 2, true}, {0, 0, 0, 1, 0, 0, true},
  };
  for (const Case& c : cases)
  {
    const Matrix m(c.w, c.h, c.d);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.d));
    EXPECT_EQ(m.paddedSize, c.padded);
    EXPECT_EQ(m.widthBits, c.widthBits);
    EXPECT_EQ(m.heightBits, c.heightBits);
    EXPECT_EQ(inside(m), c.inPlace);
    // Each case must give 16-byte-aligned storage that starts out all zero, padding included.
    EXPECT_TRUE(aligned16(m.data));
    for (int i = 0; i < m.paddedSize; ++i)
      ASSERT_EQ(m.data[i], 0.f);
  }
  Matrix m(5, 3, 1);
  m(1, 2) = 4.f;
  // Width 5 gives widthBits 3, so rows are 8 floats apart and (1,2) sits at 1 + 2 * 8 = 17.
  EXPECT_EQ(m.data[17], 4.f);

  // The null matrix is 0 x 1 x 1, the same as a default-constructed one.
  EXPECT_EQ(kNullMatrix.width, 0);
  EXPECT_EQ(kNullMatrix.height, 1);
  EXPECT_EQ(kNullMatrix.depth, 1);
  EXPECT_EQ(kNullMatrix, Matrix());
  EXPECT_EQ(Matrix({}), Matrix());
}

TEST(Matrix, ResizeAndAssign)
{
  Matrix m{1, 2, 3};
  // Resizing to the same extents keeps the contents.
  m.resize(3, 1, 1);
  EXPECT_EQ(m, (Matrix{1, 2, 3}));  // same extents keep the contents
  m.resize(4, 1, 1);                // same padded size, new extents: zeroed
  EXPECT_EQ(m.getSum(), 0.f);
  EXPECT_EQ(m.width, 4);

  Matrix small{1, 2, 3};
  const float* before = small.data;
  small = Matrix{5, 6, 7, 8};
  EXPECT_EQ(small.data, before);  // padded sizes equal: storage reused
  EXPECT_EQ(small, (Matrix{5, 6, 7, 8}));

  Matrix grown{1, 2};
  grown = ramp(20, 20, 1);
  EXPECT_EQ(grown, ramp(20, 20, 1));
  // Shrinking back to a one-element matrix moves the data inside the object again.
  grown = Matrix{3};
  EXPECT_EQ(grown, Matrix{3});
  EXPECT_TRUE(inside(grown));

  Matrix dims;
  // The sizes are read from the values; fractions are truncated, so 3.9 x 2.2 becomes 3 x 2.
  dims.resizeToDimensions(Matrix{3, 2, 4});
  EXPECT_EQ(dims.getDimensions(), (Matrix{3, 2, 4}));
  dims.resizeToDimensions(Matrix{3.9f, 2.2f});
  EXPECT_EQ(dims.getDimensions(), (Matrix{3, 2}));
  // getDimensions drops trailing extents of 1 but keeps an inner 1, as the 3 x 1 x 4 case shows.
  dims.resizeToDimensions(Matrix{7.f, 1.f, 1.f, 1.f});
  EXPECT_EQ(dims.getDimensions(), Matrix{7});
  EXPECT_EQ(Matrix(3, 1, 4).getDimensions(), (Matrix{3, 1, 4}));

  // The length is the width for one row and the height otherwise; an attribute of -1 makes it 1,
  // and copies keep the attribute.
  EXPECT_EQ(Matrix(3, 1, 1).getLength(), 3);
  EXPECT_EQ(Matrix(3, 5, 1).getLength(), 5);
  Matrix flagged(3, 5, 1);
  flagged.attribute = -1.f;
  EXPECT_EQ(flagged.getLength(), 1);
  EXPECT_EQ(Matrix(flagged).attribute, -1.f);
}

TEST(Matrix, CopyMoveAndSelfAssignment)
{
  // Covers inline storage, heap storage (30 x 7 x 2) and the empty matrix.
  for (const Matrix& original : {ramp(3, 2, 1), ramp(30, 7, 2), Matrix()})
  {
    SCOPED_TRACE(printed(original, 0));
    Matrix copy(original);
    EXPECT_EQ(copy, original);
    // A copy gets storage of its own.
    EXPECT_NE(copy.data, original.data);
    EXPECT_TRUE(aligned16(copy.data));

    Matrix source(original);
    Matrix moved(std::move(source));
    EXPECT_EQ(moved, original);
    // A moved matrix stores inline whenever the original did.
    EXPECT_TRUE(inside(moved) || !inside(original));
    EXPECT_EQ(source, Matrix());  // the moved-from matrix is empty and usable
    source = ramp(2, 2, 2);
    EXPECT_EQ(source, ramp(2, 2, 2));

    // Targets of both storage kinds, so assignment crosses between inline and heap storage in both
    // directions.
    for (const Matrix& other : {Matrix{1}, ramp(40, 40, 1)})
    {
      Matrix target(other);
      target = original;
      EXPECT_EQ(target, original);
      Matrix target2(other), from(original);
      target2 = std::move(from);
      EXPECT_EQ(target2, original);
      EXPECT_TRUE(aligned16(target2.data));
    }

    Matrix self(original);
    Matrix& alias = self;
    // Self-copy and self-move both leave the contents intact.
    self = alias;
    EXPECT_EQ(self, original);
    self = std::move(alias);
    EXPECT_EQ(self, original);
  }
}

TEST(Matrix, EqualityIncludesPadding)
{
  Matrix a{1, 2, 3}, b{1, 2, 3};
  EXPECT_EQ(a, b);
  b.data[3] = 5.f;  // padding float
  EXPECT_NE(a, b);
  // Both have four stored floats, but their widths differ, so the extents take part in equality.
  EXPECT_NE((Matrix{1, 2, 3}), (Matrix{1, 2, 3, 0}));
  Matrix n{1, 2};
  n.data[0] = std::nanf("");
  // The comparison is by float value: a NaN element makes a matrix unequal to itself, and the two
  // zero signs compare equal.
  EXPECT_NE(n, n);
  EXPECT_EQ((Matrix{0.f}), (Matrix{-0.f}));
}

TEST(Matrix, WrapExtendedCopies)
{
  const Matrix src{1, 2, 3};
  // The extra elements wrap from the start of the source; asking for 5 adds only 3, a negative
  // count adds none, and an empty source stays empty.
  EXPECT_EQ(Matrix(src, 2), (Matrix{1, 2, 3, 1, 2}));
  EXPECT_EQ(Matrix(src, 5), (Matrix{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(Matrix(src, -1), (Matrix{1, 2, 3}));
  EXPECT_EQ(wrapExtended(src, 1), (Matrix{1, 2, 3, 1}));
  EXPECT_EQ(Matrix(Matrix(), 3), Matrix());
}

TEST(Matrix, ViewsSlicesAndPackedFloats)
{
  Matrix cube = ramp(3, 2, 3);
  // A depth slice of a 3-D matrix comes back as a view; a 2-D matrix gives a row instead.
  const Matrix slice = cube.subMatrix(1);
  EXPECT_EQ(slice.width, 3);
  EXPECT_EQ(slice.height, 2);
  EXPECT_EQ(slice.depth, 1);
  // Element (2,1) of slice 1 is 1 + 2 + 10 + 100 = 113.
  EXPECT_EQ(slice(2, 1), 113.f);
  EXPECT_TRUE(slice.isView());
  const Matrix row = ramp(3, 4, 1).subMatrix(2);
  EXPECT_EQ(row.width, 3);
  EXPECT_EQ(row.height, 1);
  // A matrix with neither rows nor slices gives a view of itself.
  const Matrix flat{4, 5};
  EXPECT_EQ(flat.subMatrix(0), flat);

  // A copy of a view owns its storage.
  const Matrix owned(slice);
  EXPECT_FALSE(owned.isView());
  EXPECT_EQ(owned, slice);

  Matrix target(3, 2, 3);
  // Element (2,1) of the 2-D ramp is 13, now stored in slice 2.
  target.setSlice(2, ramp(3, 2, 1));
  EXPECT_EQ(target(2, 1, 2), 13.f);
  target.setSlice(0, ramp(4, 2, 1));  // mismatched width: nothing
  EXPECT_EQ(target(0, 0, 0), 0.f);
  // A source of several slices writes one slice; a slice that does not exist, none.
  Matrix single(3, 2, 1);
  single.setSlice(0, ramp(3, 2, 4));
  EXPECT_EQ(single, ramp(3, 2, 1));
  single.setSlice(1, ramp(3, 2, 1));
  single.setSlice(-1, ramp(3, 2, 1));
  EXPECT_EQ(single, ramp(3, 2, 1));

  std::vector<float> packed(3 * 2 * 3);
  // The packed layout has no padding: x runs fastest, then y, then z, so index 3 is (0,1,0) = 11
  // and index 6 is (0,0,1) = 101.
  cube.copyToPackedFloats(packed.data());
  EXPECT_EQ(packed[0], 1.f);
  EXPECT_EQ(packed[3], 11.f);
  EXPECT_EQ(packed[6], 101.f);
  Matrix back(3, 2, 3);
  back.copyFromPackedFloats(packed.data());
  EXPECT_EQ(back, cube);

  Matrix flatCopy(4, 1, 1);
  const float src[] = {9, 8, 7, 6, 5};
  // Three floats are read from source index 1 onward, and two elements are written to output index
  // 1 onward.
  flatCopy.readFloats(src, 1, 3);
  EXPECT_EQ(flatCopy, (Matrix{8, 7, 6, 0}));
  float out[4] = {};
  flatCopy.writeFloats(out, 1, 2);
  EXPECT_EQ(out[1], 8.f);
  EXPECT_EQ(out[2], 7.f);
  Matrix big = ramp(8, 1, 1), few(3, 1, 1);
  // All four stored floats of few are filled from big's first four, so the padding float gets 4.
  few.copyElements(big);
  EXPECT_EQ(few.data[3], 4.f);
}

TEST(Matrix, PrintAndTextPlot)
{
  // At verbosity 0, a single row prints its values and a 3 x 3 matrix prints only its first row.
  EXPECT_EQ(printed(Matrix{1, 0.5f, 0, 1}, 0), "4x1x1: [1 0.5 0 1]");
  EXPECT_EQ(printed(ramp(3, 3, 1), 0), "3x3x1: [1 2 3]");
  Matrix cube(4, 4, 2);
  cube.fill(1.f);
  EXPECT_EQ(printed(cube, 0), "4x4x2: [sum 32]");
  Matrix padded(5, 4, 1);
  padded.add(1.f);  // padding floats count in the sum
  EXPECT_EQ(printed(padded, 0), "5x4x1: [sum 32]");
  // Verbosity 1 adds a line per row, prefixed with the row index and a bar when there are several
  // rows; verbosity 2 tags each element with its index.
  EXPECT_EQ(printed(Matrix{1, 2}, 1), "2x1x1: [1 2]1 2 \n");
  EXPECT_EQ(printed(Matrix{1, 2}, 2), "2x1x1: [1 2][0]1 [1]2 \n");
  EXPECT_EQ(printed(ramp(2, 2, 1), 1), "2x2x1: [1 2]0 | 1 2 \n1 | 11 12 \n");
  std::ostringstream s;
  s << Matrix{3};
  EXPECT_EQ(s.str(), "1x1x1: [3]");

  struct PlotCase
  {
    float v;
    const char* text;
  };
  // One character per element between bars: 0.95 and huge values give '&', 0.55 gives '=', and
  // negative or NaN values give a blank.
  for (const PlotCase& c :
       {PlotCase{0.95f, "|&|\n"}, PlotCase{-3.f, "| |\n"}, PlotCase{0.55f, "|=|\n"},
        PlotCase{std::nanf(""), "| |\n"}, PlotCase{1e20f, "|&|\n"}})
  {
    std::ostringstream p;
    Matrix{c.v}.printTextPlot(p);
    EXPECT_EQ(p.str(), c.text) << c.v;
  }
  std::ostringstream e;
  Matrix(0, 2, 1).printTextPlot(e);
  // A zero-width matrix still prints one pair of bars per row.
  EXPECT_EQ(e.str(), "||\n||\n");
}
