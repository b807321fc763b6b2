/*
 * Implements CMatrix, a row-major value matrix, and routines on caller-owned column-major arrays.
 * Resize empties the matrix before any check, so each failure leaves a consistent 0 x 0 matrix,
 * and the static CMatrix operations return a copy of their first operand when the shapes do not
 * fit. MultiplyMatrices works like a general matrix product with optional transposes. LuDecompose
 * and LuSolve form a pair: the permutation written by one is replayed by the other, and
 * InvertMatrix chains them once per unit column on a copy of the input.
 */
#include "gnss/matrix.h"

#include <cmath>
#include <new>

namespace morvex::gnss {

CMatrix::CMatrix(int rows, int cols) { Resize(rows, cols); }

int CMatrix::Resize(int rows, int cols) {
  // The data and both dimensions are cleared first, so every early return below leaves m_data
  // empty and the size 0 x 0.
  m_data.clear();
  m_rows = 0;
  m_cols = 0;
  if (rows < 0 || cols < 0) return 0;
  // The product is taken in long long: 65536 x 65536 gives 2^32, which would overflow int but here
  // is simply at or above 2^29 and refused.
  const long long count = static_cast<long long>(rows) * cols;
  if (count >= MAX_ELEMENTS) return 0;
  try {
    m_data.assign(static_cast<std::size_t>(count), 0.0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  m_rows = rows;
  m_cols = cols;
  return 1;
}

CMatrix CMatrix::Scale(double scalar, const CMatrix& source) {
  // The copy keeps the source's shape, so an empty source gives an empty result.
  CMatrix result(source);
  for (double& v : result.m_data) v *= scalar;
  return result;
}

CMatrix CMatrix::Add(const CMatrix& a, const CMatrix& b) {
  // Adding matrices of different shapes would read past b's storage.
  if (a.m_rows != b.m_rows || a.m_cols != b.m_cols) return a;
  CMatrix result(a);
  for (std::size_t i = 0; i < result.m_data.size(); ++i) result.m_data[i] += b.m_data[i];
  return result;
}

CMatrix CMatrix::Multiply(const CMatrix& a, const CMatrix& b) {
  if (a.m_cols != b.m_rows) return a;
  CMatrix result(a.m_rows, b.m_cols);
  for (int r = 0; r < a.m_rows; ++r) {
    for (int c = 0; c < b.m_cols; ++c) {
      double sum = 0.0;
      // Element (r, c) is the dot product of row r of a and column c of b, read through the
      // row-major At.
      for (int j = 0; j < a.m_cols; ++j) sum += b.At(j, c) * a.At(r, j);
      result.At(r, c) = sum;
    }
  }
  return result;
}

void CMatrix::Assign(CMatrix& target, const CMatrix& source) {
  // Assigning an object to itself is skipped.
  if (&target == &source) return;
  target = source;
}

void MultiplyMatrices(const char* transpose, int n, int k, int m, double alpha, const double* a,
                      const double* b, double beta, double* c) {
  const bool a_stored = transpose[0] == 'N';
  const bool b_stored = transpose[1] == 'N';
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < k; ++j) {
      double sum = 0.0;
      for (int l = 0; l < m; ++l) {
        // A kept as stored is n x m with (i, l) at i + l*n; transposed it is stored m x n, so the
        // same element sits at l + i*m.
        const double av = a_stored ? a[i + l * n] : a[l + i * m];
        const double bv = b_stored ? b[l + j * m] : b[j + l * k];
        sum += av * bv;
      }
      // beta == 0 must not read C: it may hold anything, even non-numbers.
      c[i + j * n] = beta == 0.0 ? alpha * sum : alpha * sum + beta * c[i + j * n];
    }
  }
}

int LuDecompose(int n, double* a, int* permutation, double* sign) {
  // scale[i] will hold 1 / (largest magnitude in row i), so pivots are compared relative to the
  // size of their own rows.
  std::vector<double> scale(static_cast<std::size_t>(n > 0 ? n : 0));
  *sign = 1.0;
  for (int i = 0; i < n; ++i) {
    double largest = 0.0;
    for (int j = 0; j < n; ++j) {
      const double magnitude = std::fabs(a[i + j * n]);
      if (magnitude > largest) largest = magnitude;
    }
    // A row of zeros, or one whose largest value is not a number, makes the matrix singular before
    // any elimination.
    if (!(largest > 0.0)) return -1;
    scale[i] = 1.0 / largest;
  }
  for (int j = 0; j < n; ++j) {
    // Upper-triangle entries of column j, above the diagonal, from the rows already reduced.
    for (int i = 0; i < j; ++i) {
      double sum = a[i + j * n];
      for (int l = 0; l < i; ++l) sum -= a[i + l * n] * a[l + j * n];
      a[i + j * n] = sum;
    }
    double largest = 0.0;
    int pivot_row = j;  // stays j when every candidate is a non-number
    // Diagonal and lower entries of column j; each is also a pivot candidate weighted by its row
    // scale.
    for (int i = j; i < n; ++i) {
      double sum = a[i + j * n];
      for (int l = 0; l < j; ++l) sum -= a[i + l * n] * a[l + j * n];
      a[i + j * n] = sum;
      const double merit = scale[i] * std::fabs(sum);
      if (merit >= largest) {
        largest = merit;
        pivot_row = i;
      }
    }
    if (pivot_row != j) {
      for (int l = 0; l < n; ++l) {
        const double held = a[pivot_row + l * n];
        a[pivot_row + l * n] = a[j + l * n];
        a[j + l * n] = held;
      }
      *sign = -*sign;
      // Row j's contents now sit in pivot_row, so its scale goes with them; row j's scale is not
      // read again.
      scale[pivot_row] = scale[j];
    }
    // The row swapped in at step j is recorded so that LuSolve can apply the same swaps to b in
    // the same order.
    permutation[j] = pivot_row;
    if (a[j + j * n] == 0.0) return -1;
    if (j != n - 1) {
      // Dividing the entries below the diagonal by the pivot leaves L with an implicit unit
      // diagonal.
      const double inverse = 1.0 / a[j + j * n];
      for (int i = j + 1; i < n; ++i) a[i + j * n] *= inverse;
    }
  }
  return 0;
}

void LuSolve(int n, const double* a, const int* permutation, double* b) {
  int first = -1;  // first nonzero entry of b: the leading zeros need no sums
  for (int i = 0; i < n; ++i) {
    const int p = permutation[i];
    double sum = b[p];
    // Applies swap i of the permutation to b before forward substitution with L.
    b[p] = b[i];
    if (first >= 0) {
      for (int j = first; j < i; ++j) sum -= a[i + j * n] * b[j];
    } else if (sum != 0.0) {
      first = i;
    }
    b[i] = sum;
  }
  // Back substitution with U, whose diagonal lies in a.
  for (int i = n - 1; i >= 0; --i) {
    double sum = b[i];
    for (int j = i + 1; j < n; ++j) sum -= a[i + j * n] * b[j];
    b[i] = sum / a[i + i * n];
  }
}

int InvertMatrix(int n, double* a) {
  if (n <= 0) return -1;
  const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  // The decomposition works on a copy, so a failed decomposition leaves the caller's array
  // untouched.
  std::vector<double> lu(a, a + count);
  std::vector<int> permutation(static_cast<std::size_t>(n));
  double sign = 0.0;
  if (LuDecompose(n, lu.data(), permutation.data(), &sign) != 0) return -1;
  std::vector<double> column(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    // Solving A x = e_j gives column j of the inverse; for n = 2 and j = 1 the right-hand side is
    // (0, 1).
    for (int i = 0; i < n; ++i) column[i] = i == j ? 1.0 : 0.0;
    LuSolve(n, lu.data(), permutation.data(), column.data());
    for (int i = 0; i < n; ++i) a[i + j * n] = column[i];
  }
  return 0;
}

}  // namespace morvex::gnss
