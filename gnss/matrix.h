// Small dense matrices for the satellite and positioning code.
//
// CMatrix is a plain value type (row by row storage) used for the 3x3 frame
// rotations of the orbits. The free routines work on caller-owned column-major
// arrays (element (i, j) of an n-row array at i + j*n) and carry the least
// squares and the dilution of precision. Nothing here keeps state; all of it is
// safe to use from any thread on distinct data.
#pragma once

#include <vector>

namespace morvex::gnss {

class CMatrix {
 public:
  // Requests of 2^29 elements or more are refused like a failed allocation.
  static constexpr long long MAX_ELEMENTS = 1LL << 29;

  CMatrix() = default;
  // A rows x cols matrix of zeros; a negative or oversized request gives 0 x 0.
  CMatrix(int rows, int cols);

  int Rows() const { return m_rows; }
  int Cols() const { return m_cols; }
  double& At(int row, int col) { return m_data[static_cast<std::size_t>(row) * m_cols + col]; }
  double At(int row, int col) const { return m_data[static_cast<std::size_t>(row) * m_cols + col]; }

  // Every element multiplied by the scalar.
  static CMatrix Scale(double scalar, const CMatrix& source);
  // Element-wise sum; a copy of a when b's size differs from a's.
  static CMatrix Add(const CMatrix& a, const CMatrix& b);
  // a * b; a copy of a when a's columns differ from b's rows.
  static CMatrix Multiply(const CMatrix& a, const CMatrix& b);
  static void Assign(CMatrix& target, const CMatrix& source);
  // New zero-filled storage of the given size: 1, or 0 (and 0 x 0) when the
  // size is negative, too large, or the memory cannot be had.
  int Resize(int rows, int cols);

 private:
  std::vector<double> m_data;
  int m_rows = 0;
  int m_cols = 0;
};

// C (n x k) = alpha * op(A) * op(B) + beta * C with inner dimension m. The first
// character of `transpose` belongs to A, the second to B: 'N' uses the array as
// stored, anything else its transpose (A then stored m x n, B stored k x m).
// With beta == 0 the old content of C is not read.
void MultiplyMatrices(const char* transpose, int n, int k, int m, double alpha, const double* a,
                      const double* b, double beta, double* c);

// LU decomposition in place (Crout, implicit row scaling). permutation gets n
// row indices; sign is +1 or -1 by the number of row swaps. 0, or -1 when the
// matrix is singular.
int LuDecompose(int n, double* a, int* permutation, double* sign);

// Solves A x = b with the output of LuDecompose; b becomes x.
void LuSolve(int n, const double* a, const int* permutation, double* b);

// A becomes its inverse: 0, or -1 when A is singular (A is then unchanged).
int InvertMatrix(int n, double* a);

}  // namespace morvex::gnss
