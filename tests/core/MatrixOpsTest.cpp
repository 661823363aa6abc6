// Element-wise operations, reductions and filters on matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Matrix.h"

namespace
{
// Builds a matrix one element wide with one row per value, filled from y = 0 down, for the
// vertical filters and flips.
Matrix column(std::initializer_list<float> values)
{
  Matrix m(1, int(values.size()), 1);
  int y = 0;
  for (float v : values)
    m(0, y++) = v;
  return m;
}

// Copies all paddedSize floats, padding included, so tests can see exactly what an operation did
// to the padding.
std::vector<float> storage(const Matrix& m)
{
  return std::vector<float>(m.data, m.data + m.paddedSize);
}
}  // namespace

TEST(MatrixOps, ElementWisePairsByStoragePosition)
{
  Matrix big(8, 1, 1);
  big.add(Matrix{1, 1, 1});  // padded size 4: only the first 4 floats change
  EXPECT_EQ(storage(big), (std::vector<float>{1, 1, 1, 0, 0, 0, 0, 0}));

  Matrix small(3, 1, 1);
  Matrix ones(8, 1, 1);
  ones.add(1.f);
  small.add(ones);  // all 4 floats, padding included
  EXPECT_EQ(storage(small), (std::vector<float>{1, 1, 1, 1}));

  Matrix square(2, 2, 1);
  // A 2 x 2 matrix keeps its rows two floats apart, so the four floats of a 4 x 1 row fill it row
  // by row.
  square.add(Matrix{1, 2, 3, 4});
  EXPECT_EQ(square(0, 0), 1.f);
  EXPECT_EQ(square(1, 0), 2.f);
  EXPECT_EQ(square(0, 1), 3.f);
  EXPECT_EQ(square(1, 1), 4.f);

  Matrix threeByThree(3, 3, 1);
  threeByThree.add(Matrix{0, 0, 0, 0, 5, 0, 0, 0, 0});
  EXPECT_EQ(threeByThree(0, 1), 5.f);  // rows start at 0, 4 and 8

  Matrix m{2, 4, 6, 8};
  m.subtract(Matrix{1, 1, 1, 1});
  m.multiply(Matrix{2, 2, 2, 2});
  // Trace: {2,4,6,8} minus 1 is {1,3,5,7}, doubled is {2,6,10,14}, divided by {1,2,5,7} is
  // {2,3,2,2}.
  m.divide(Matrix{1, 2, 5, 7});
  EXPECT_EQ(m, (Matrix{2, 3, 2, 2}));
  m.min(Matrix{1, 5, 1, 5});
  EXPECT_EQ(m, (Matrix{1, 3, 1, 2}));
  m.max(Matrix{2, 0, 2, 0});
  EXPECT_EQ(m, (Matrix{2, 3, 2, 2}));
  // A scalar weight of 0.5 lands halfway: 2 and 4 give 3, 3 and 5 give 4, 2 and 6 give 4, 2 and 7
  // give 4.5.
  m.mix(Matrix{4, 5, 6, 7}, 0.5f);
  EXPECT_EQ(m, (Matrix{3, 4, 4, 4.5f}));
  // With a weight matrix, a weight of 1 takes the other matrix's 0 and a weight of 0 keeps the
  // current value.
  m.mix(Matrix{0, 0, 0, 0}, Matrix{1, 0, 1, 0});
  EXPECT_EQ(m, (Matrix{0, 4, 0, 4.5f}));
  // Per-element bounds: 0 rises to 1, 4 falls to 2, and 4.5 stays because its upper bound is 5.
  m.clamp(Matrix{1, 1, 1, 1}, Matrix{2, 2, 2, 5});
  EXPECT_EQ(m, (Matrix{1, 2, 1, 4.5f}));
}

TEST(MatrixOps, ScalarAndUnaryOverWholeStorage)
{
  Matrix m(3, 1, 1);
  m.add(1.f);
  EXPECT_EQ(m.getSum(), 4.f);  // padding float included
  Matrix f(3, 1, 1);
  // Unlike add, fill leaves the padding float at zero, so the sum is 3 rather than 4.
  f.fill(1.f);
  EXPECT_EQ(f.getSum(), 3.f);

  Matrix s{-2, 0, -0.f, 5};
  s.sign();
  // Both zero and negative zero map to 1.
  EXPECT_EQ(s, (Matrix{-1, 1, 1, 1}));
  Matrix c{-1, 0.5f, 2};
  c.clamp(0.f, 1.f);
  EXPECT_EQ(storage(c), (std::vector<float>{0, 0.5f, 1, 0}));
  Matrix n{std::nanf(""), 1, 1, 1};
  n.clamp(0.f, 0.5f);
  // A NaN element passes through clamp unchanged.
  EXPECT_TRUE(std::isnan(n.data[0]));

  Matrix a{-1, 4, -9, 16};
  a.abs();
  EXPECT_EQ(a, (Matrix{1, 4, 9, 16}));
  a.squareRoot();
  EXPECT_EQ(a, (Matrix{1, 2, 3, 4}));
  a.square();
  a.scale(0.5f);
  // Squared to {1,4,9,16}, then halved.
  EXPECT_EQ(a, (Matrix{0.5f, 2, 4.5f, 8}));
  a.subtract(0.5f);
  a.subtractFrom(10.f);
  // Minus 0.5 gives {0,1.5,4,7.5}, and each taken from 10 gives {10,8.5,6,2.5}.
  EXPECT_EQ(a, (Matrix{10, 8.5f, 6, 2.5f}));
  a.min(8.f);
  a.max(3.f);
  EXPECT_EQ(a, (Matrix{8, 8, 6, 3}));
  Matrix e{0, 1, -1, 3};
  e.exp2();
  EXPECT_EQ(e, (Matrix{1, 2, 0.5f, 8}));
  e.invert();
  EXPECT_EQ(e, (Matrix{1, 0.5f, 2, 0.125f}));
}

TEST(MatrixOps, Reductions)
{
  // The mean counts the padding float: (3+3+3+0) / 4 = 2.25; likewise the zero padding becomes the
  // min and max of the next two rows.
  EXPECT_EQ((Matrix{3, 3, 3}).getMean(), 2.25f);
  EXPECT_EQ((Matrix{2, 3, 4}).getMin(), 0.f);
  EXPECT_EQ((Matrix{-2, -3, -4}).getMax(), 0.f);
  // sqrt((9 + 16) / 4) = 2.5.
  EXPECT_EQ((Matrix{3, 4, 0, 0}).getRMS(), 2.5f);
  Matrix withNaN{1, std::nanf(""), -1, 0};
  // The NaN element is skipped by both min and max.
  EXPECT_EQ(withNaN.getMin(), -1.f);
  EXPECT_EQ(withNaN.getMax(), 1.f);
  EXPECT_TRUE(withNaN.containsNaN());
  EXPECT_FALSE((Matrix{1, 2}).containsNaN());

  // Matrices of different widths give -1 here, while the 2D form below returns 1 for widths 3 and
  // 2 and NaN when one side is empty.
  EXPECT_EQ(rmsDifference(Matrix{1, 2}, Matrix{1, 2, 3}), -1.f);
  EXPECT_EQ(rmsDifference(Matrix{1, 1, 1, 1}, Matrix{2, 2, 2, 2}), 1.f);
  EXPECT_EQ(rmsDifference2D(Matrix{1, 2, 3}, Matrix{2, 3}), 1.f);
  EXPECT_TRUE(std::isnan(rmsDifference2D(Matrix(), Matrix{1})));

  Matrix id(3, 2, 1);
  id.add(7.f);
  id.setIdentity();
  // The earlier 7s are all overwritten; the ones sit at storage positions 0 and 5 because rows are
  // four floats apart.
  EXPECT_EQ(storage(id), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0}));
}

TEST(MatrixOps, Filters)
{
  Matrix c3{1, 2, 3};
  c3.convolve3x1(1, 1, 1);
  // With zero outside: 0+1+2 = 3, 1+2+3 = 6, 2+3+0 = 5; the padding float stays 0.
  EXPECT_EQ(storage(c3), (std::vector<float>{3, 6, 5, 0}));
  Matrix c5{1, 2, 3, 4};
  c5.convolve5x1(1, 1, 1, 1, 1);
  // Each output sums up to five neighbours that exist: 1+2+3, 1+2+3+4, 1+2+3+4, 2+3+4.
  EXPECT_EQ(c5, (Matrix{6, 10, 10, 9}));
  Matrix d{1, 2, 4};
  d.partialDiffX();
  // A halved central difference with zeros beyond the ends: (2-0)/2 = 1, (4-1)/2 = 1.5, (0-2)/2 =
  // -1.
  EXPECT_EQ(storage(d), (std::vector<float>{1, 1.5f, -1, 0}));
  Matrix dy = column({1, 2, 4});
  dy.partialDiffY();
  EXPECT_EQ(dy(0, 0), 1.f);
  EXPECT_EQ(dy(0, 1), 1.5f);
  EXPECT_EQ(dy(0, 2), -1.f);

  // 3 x 3 convolutions at the top-left corner, zero and clamped edges.
  Matrix g(2, 2, 1);
  g(0, 0) = 1;
  g(1, 0) = 2;
  g(0, 1) = 3;
  g(1, 1) = 4;
  Matrix zeroEdges(g), clamped(g);
  // The three weights apply to the centre, the side neighbours and the corner neighbours, as the
  // expected sums show.
  zeroEdges.convolve3x3(1, 10, 100);
  EXPECT_EQ(zeroEdges(0, 0), 1 + 10 * (2 + 3) + 100 * 4);
  clamped.convolve3x3ClampEdges(1, 10, 100);
  EXPECT_EQ(clamped(0, 0), 1 + 10 * (2 * 1 + 2 + 3) + 100 * (1 + 2 + 3 + 4));

  for (auto [in, out] :
       std::vector<std::pair<Matrix, Matrix>>{{column({1, 2, 3, 4}), column({4, 3, 2, 1})},
                                              {column({1, 2, 3, 4, 5}), column({5, 4, 3, 2, 1})},
                                              {column({1, 2}), column({2, 1})}})
  {
    // Row order is reversed for even, odd and two-row heights; an odd height keeps its middle row
    // in place.
    in.flipVertical();
    EXPECT_EQ(in, out);
  }

  Matrix edges(3, 3, 1);
  edges(1, 1) = 5;
  // Every border element of a 3 x 3 matrix, corners included, takes the centre's 5.
  edges.copyEdgesFromNeighbours();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(edges(x, y), 5.f) << x << "," << y;

  // Below their size limits the filters leave the matrix alone.
  const Matrix one{7};
  for (auto op : std::vector<void (*)(Matrix&)>{[](Matrix& m) { m.convolve3x1(1, 1, 1); },
                                                [](Matrix& m) { m.convolve5x1(1, 1, 1, 1, 1); },
                                                [](Matrix& m) { m.convolve3x3(1, 1, 1); },
                                                [](Matrix& m) { m.convolve3x3ClampEdges(1, 1, 1); },
                                                [](Matrix& m) { m.partialDiffX(); },
                                                [](Matrix& m) { m.partialDiffY(); },
                                                [](Matrix& m) { m.copyEdgesFromNeighbours(); },
                                                [](Matrix& m) { m.flipVertical(); }})
  {
    // Each filter is applied to a copy of the 1 x 1 matrix and to an empty matrix.
    Matrix m(one);
    op(m);
    EXPECT_EQ(m, one);
    Matrix empty;
    op(empty);
    EXPECT_EQ(empty, Matrix());
  }
}
