/*
 * Tests for the column-major matrix routines: MultiplyMatrices with its transpose codes and
 * alpha/beta scaling, InvertMatrix with pivoting and singular input, LU decomposition and solve,
 * and CMatrix products, sums, copies and resizing. Every expected value is worked by hand from
 * small matrices, and element (i, j) of an r-row matrix is read at i + r * j.
 */
#include "gnss/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvex::gnss {
namespace {

// Tolerance for results that can round only in the last bits.
constexpr double EXACT = 1e-12;

TEST(MultiplyMatrices, TransposeCodesPickTheStoredLayout) {
  // H is 4 x 3, column-major: rows (1 2 3), (4 5 6), (7 8 9), (10 11 12).
  const double h[12] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12};
  double hht[16];
  // With NT, m = n = 4 come from H's rows and k = 3 from its columns. For example, entry (0,0) is
  // 1+4+9 = 14 and entry (0,3) is 10+22+36 = 68.
  MultiplyMatrices("NT", 4, 4, 3, 1.0, h, h, 0.0, hht);
  // H H' by hand: row i dot row j.
  const double expected[4][4] = {
      {14, 32, 50, 68}, {32, 77, 122, 167}, {50, 122, 194, 266}, {68, 167, 266, 365}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(hht[i + 4 * j], expected[i][j]);
  }
  // H' H with "TN": A stored 4 x 3 and used transposed.
  double hth[9];
  // Entry (0,0) of H'H is 1+16+49+100 = 166.
  MultiplyMatrices("TN", 3, 3, 4, 1.0, h, h, 0.0, hth);
  const double expected_hth[3][3] = {{166, 188, 210}, {188, 214, 240}, {210, 240, 270}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(hth[i + 3 * j], expected_hth[i][j]);
  }
}

TEST(MultiplyMatrices, BetaZeroIgnoresWhatCHeldAndOtherBetaAccumulates) {
  const double a[4] = {1, 3, 2, 4};  // [[1 2] [3 4]]
  const double b[2] = {1, 1};
  // NaN and infinity in C show that beta 0 must not read C at all, since 0 times NaN is NaN.
  double c[2] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  // 2 times [[1 2] [3 4]] times (1, 1) gives (6, 14).
  MultiplyMatrices("NN", 2, 1, 2, 2.0, a, b, 0.0, c);
  EXPECT_DOUBLE_EQ(c[0], 6.0);
  EXPECT_DOUBLE_EQ(c[1], 14.0);
  // With alpha 1 and beta -1: (3, 7) - (6, 14) = (-3, -7).
  MultiplyMatrices("NN", 2, 1, 2, 1.0, a, b, -1.0, c);
  EXPECT_DOUBLE_EQ(c[0], -3.0);
  EXPECT_DOUBLE_EQ(c[1], -7.0);
}

TEST(InvertMatrix, InvertsPivotsAndRefusesSingularMatrices) {
  double a[4] = {4, 2, 7, 6};  // [[4 7] [2 6]], determinant 10
  // Returns 0 and overwrites a with its inverse, (1/10)[[6 -7] [-2 4]].
  ASSERT_EQ(InvertMatrix(2, a), 0);
  const double inverse[4] = {0.6, -0.2, -0.7, 0.4};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], inverse[i], EXACT);

  double swap[4] = {0, 1, 1, 0};  // needs a row exchange: its own inverse
  ASSERT_EQ(InvertMatrix(2, swap), 0);
  EXPECT_DOUBLE_EQ(swap[0], 0.0);
  EXPECT_DOUBLE_EQ(swap[1], 1.0);
  EXPECT_DOUBLE_EQ(swap[2], 1.0);
  EXPECT_DOUBLE_EQ(swap[3], 0.0);

  double zero_row[9] = {1, 0, 2, 3, 0, 4, 5, 0, 6};  // row 1 all zero
  const double kept[9] = {1, 0, 2, 3, 0, 4, 5, 0, 6};
  // A zero row returns -1 and leaves the input as it was.
  EXPECT_EQ(InvertMatrix(3, zero_row), -1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(zero_row[i], kept[i]);

  double dependent[4] = {1, 2, 2, 4};  // rows (1 2) and (2 4)
  EXPECT_EQ(InvertMatrix(2, dependent), -1);
}

TEST(LuSolve, SolvesAPermutedSystem) {
  // [[0 2 1] [1 1 1] [2 1 0]] x = b with x = (1, 2, 3).
  double a[9] = {0, 1, 2, 2, 1, 1, 1, 1, 0};
  double b[3] = {7, 6, 4};
  int permutation[3];
  double sign = 0.0;
  // LuDecompose overwrites a with its factors and gives the sign of the permutation; LuSolve then
  // overwrites b with x.
  ASSERT_EQ(LuDecompose(3, a, permutation, &sign), 0);
  EXPECT_EQ(std::fabs(sign), 1.0);
  LuSolve(3, a, permutation, b);
  EXPECT_NEAR(b[0], 1.0, EXACT);
  EXPECT_NEAR(b[1], 2.0, EXACT);
  EXPECT_NEAR(b[2], 3.0, EXACT);
}

TEST(CMatrix, ProductsFollowTheShapes) {
  CMatrix rotation(3, 3);
  rotation.At(0, 1) = -1.0;  // 90 degrees about z
  rotation.At(1, 0) = 1.0;
  rotation.At(2, 2) = 1.0;
  CMatrix column(3, 1);
  column.At(0, 0) = 1.0;
  column.At(1, 0) = 2.0;
  column.At(2, 0) = 3.0;

  // (1, 2, 3) turned 90 degrees about z gives (-2, 1, 3).
  const CMatrix turned = CMatrix::Multiply(rotation, column);
  ASSERT_EQ(turned.Rows(), 3);
  ASSERT_EQ(turned.Cols(), 1);
  EXPECT_EQ(turned.At(0, 0), -2.0);
  EXPECT_EQ(turned.At(1, 0), 1.0);
  EXPECT_EQ(turned.At(2, 0), 3.0);

  // Incompatible shapes give the left operand back.
  const CMatrix refused = CMatrix::Multiply(column, rotation);
  ASSERT_EQ(refused.Rows(), 3);
  ASSERT_EQ(refused.Cols(), 1);
  EXPECT_EQ(refused.At(1, 0), 2.0);

  // column plus twice column: 3 + 6 = 9 in the last row.
  const CMatrix sum = CMatrix::Add(column, CMatrix::Scale(2.0, column));
  EXPECT_EQ(sum.At(2, 0), 9.0);
  // A sum of different shapes would read past the smaller one: left operand back.
  const CMatrix mismatched = CMatrix::Add(column, rotation);
  EXPECT_EQ(mismatched.Rows(), 3);
  EXPECT_EQ(mismatched.Cols(), 1);
  EXPECT_EQ(mismatched.At(0, 0), 1.0);
}

TEST(CMatrix, CopiesAreIndependentAndResizeRefusesBadSizes) {
  CMatrix a(2, 2);
  a.At(0, 0) = 5.0;
  CMatrix b(a);
  b.At(0, 0) = 7.0;
  EXPECT_EQ(a.At(0, 0), 5.0);
  // Self-assignment keeps the values.
  CMatrix::Assign(a, a);
  EXPECT_EQ(a.At(0, 0), 5.0);
  CMatrix::Assign(a, b);
  EXPECT_EQ(a.At(0, 0), 7.0);

  // Resize returns 1 and zero-fills; a negative size returns 0 and leaves 0 rows.
  EXPECT_EQ(a.Resize(3, 4), 1);
  EXPECT_EQ(a.Rows(), 3);
  EXPECT_EQ(a.At(2, 3), 0.0);
  EXPECT_EQ(a.Resize(-1, 4), 0);
  EXPECT_EQ(a.Rows(), 0);
  // 2^29 elements are refused by both Resize and the constructor, and each leaves 0 rows.
  EXPECT_EQ(a.Resize(1 << 15, 1 << 14), 0);  // 2^29 elements
  const CMatrix huge(1 << 15, 1 << 14);
  EXPECT_EQ(huge.Rows(), 0);
}

}  // namespace
}  // namespace morvex::gnss
