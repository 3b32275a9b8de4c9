// Small dense matrices of int32, float, double or byte elements in row
// order, 3x3 determinant, cofactors and inverse, and fixed-point products
// with a right shift. Plain functions over caller memory; 0 or -1.
#pragma once
#include <stdint.h>

enum MatrixType { MATRIX_INT32 = 0, MATRIX_FLOAT = 1, MATRIX_DOUBLE = 2, MATRIX_BYTE = 3 };

typedef struct Matrix {
  int32_t columns;  // also the row stride
  int32_t rows;
  int32_t type;     // MatrixType
  void* data;       // rows x columns elements
} Matrix;

typedef struct MatrixVector {
  int32_t length;
  void* data;  // elements of the matrix's type
} MatrixVector;

// Sets size and type and allocates zeroed elements; -1 for a bad size or an
// unknown type (nothing allocated) or when out of memory.
int32_t MatrixCreate(int32_t columns, int32_t rows, int32_t type, Matrix* m);
void MatrixFree(Matrix* m);
// Copies size, type and elements (types 0-2); dst's elements are reallocated
// unless they already have the size. dst must be created or zeroed.
int32_t MatrixCopy(const Matrix* src, Matrix* dst);
// Copies rows x columns elements of the matrix's type from values.
int32_t MatrixSetData(const void* values, Matrix* m);
// dst += src; -1 unless both have the same size and type.
int32_t MatrixAdd(const Matrix* src, Matrix* dst);
// Every element times the scalar converted to the matrix's type.
int32_t MatrixScale(double scalar, Matrix* m);
// out = a x b over out's rows and columns, summing over a's columns.
int32_t MatrixMultiply(const Matrix* a, const Matrix* b, Matrix* out);
// out[i] = sum over j of m[i][j] * v[j].
int32_t MatrixMulVector(const Matrix* m, const MatrixVector* v, MatrixVector* out);

// out[i][j] = (sum over k of a[i][k] * b[k][j]) >> shift, a count x step,
// b step x n, out count x n; sums are taken in 64 bits.
int32_t MatrixMultiplyShift(const int32_t* a, const int32_t* b, int32_t count, int32_t step, int32_t n,
                            int32_t shift, int32_t* out);
// out[i] = (sum over k of m[i][k] * v[k]) >> shift for a 3x3 matrix.
int32_t Matrix3MulVectorShift(const int32_t* m, const int32_t* v, int32_t shift, int32_t* out);

// Determinant by expansion along the first row; -1 for a null matrix. The
// integer form computes through float.
float Matrix3DeterminantFloat(const float* m);
int32_t Matrix3DeterminantInt(const int32_t* m);
// Replaces the nine values by their cofactors; -1 for null.
int32_t Matrix3CofactorsFloat(float* m);
int32_t Matrix3CofactorsInt(int32_t* m);
// By the matrix's type (int32 or float 3x3); -1 otherwise.
int32_t Matrix3Cofactors(Matrix* m);
// Float 3x3: the cofactors scaled by 1 / determinant, which is the
// transpose of the inverse in row order. -1 (matrix unchanged) when
// 1 + determinant equals 1 in double precision or the matrix is not a float
// 3x3.
int32_t Matrix3Inverse(Matrix* m);
