/*
 * Does arithmetic on small row-ordered matrices whose element type is known only at run time. The
 * public functions check their arguments with Valid, then switch on the type to a template that
 * does the work; the raw-pointer 3x3 and shift functions check for null instead. Matrices own heap
 * data made by MatrixCreate or MatrixCopy and released by MatrixFree.
 */
#include "vms-libs/util/matrix_util.h"

#include <stdlib.h>
#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

// Size 0 stands for an unknown type; Valid and MatrixCreate refuse a matrix on that basis.
size_t ElementSize(int32_t type) {
  switch (type) {
    case MATRIX_INT32:
    case MATRIX_FLOAT:
      return 4;
    case MATRIX_DOUBLE:
      return 8;
    case MATRIX_BYTE:
      return 1;
    default:
      return 0;
  }
}

// Widening before the product avoids 32-bit overflow. Both sizes must already be known not to be
// negative, since a negative one would turn into a huge count.
size_t ElementCount(const Matrix* m) { return (size_t)m->rows * (size_t)m->columns; }

// The order of the tests matters: the signs are checked before ElementCount runs. Null data is
// accepted just for a matrix without elements.
bool Valid(const Matrix* m) {
  return m != nullptr && m->rows >= 0 && m->columns >= 0 && ElementSize(m->type) != 0 &&
         (m->data != nullptr || ElementCount(m) == 0);
}

template <typename T>
void AddTyped(const Matrix* src, Matrix* dst) {
  const T* s = (const T*)src->data;
  T* d = (T*)dst->data;
  // Byte sums are cut to 8 bits: 200 + 100 is stored as 44.
  for (size_t i = 0; i < ElementCount(dst); i++) d[i] = (T)(d[i] + s[i]);
}

template <typename T>
void ScaleTyped(T scalar, Matrix* m) {
  T* d = (T*)m->data;
  for (size_t i = 0; i < ElementCount(m); i++) d[i] = (T)(d[i] * scalar);
}

template <typename T, typename Acc>
void MultiplyTyped(const Matrix* a, const Matrix* b, Matrix* out) {
  const T* x = (const T*)a->data;
  const T* y = (const T*)b->data;
  T* o = (T*)out->data;
  for (int32_t i = 0; i < out->rows; i++) {
    for (int32_t j = 0; j < out->columns; j++) {
      // Acc is wider than T for the integer types, so products are added up at full width before
      // the cast keeps the low bits. If a has no columns, the sum stays 0.
      Acc sum = 0;
      for (int32_t k = 0; k < a->columns; k++) {
        sum += (Acc)x[(size_t)i * a->columns + k] * (Acc)y[(size_t)k * b->columns + j];
      }
      o[(size_t)i * out->columns + j] = (T)sum;
    }
  }
}

// Reads the first m->columns values of v and writes the first m->rows values of out; longer
// vectors keep their remaining elements.
template <typename T, typename Acc>
void MulVectorTyped(const Matrix* m, const T* v, T* out) {
  const T* x = (const T*)m->data;
  for (int32_t i = 0; i < m->rows; i++) {
    Acc sum = 0;
    for (int32_t j = 0; j < m->columns; j++) sum += (Acc)x[(size_t)i * m->columns + j] * (Acc)v[j];
    out[i] = (T)sum;
  }
}

template <typename T>
double Det3(const T* m) {
  // Copying to double first means the products are not rounded to the element type.
  double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], k = m[8];
  return a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
}

template <typename T>
void Cofactors3(T* m) {
  // All nine values are read before the first is written, which is what lets the result replace
  // its own input.
  double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], k = m[8];
  // The signs alternate like a chessboard, starting with plus. The cofactors stay in their own
  // places and are not transposed.
  double r[9] = {e * k - f * h, -(d * k - f * g), d * h - e * g,
                 -(b * k - c * h), a * k - c * g, -(a * h - b * g),
                 b * f - c * e, -(a * f - c * d), a * e - b * d};
  for (int i = 0; i < 9; i++) m[i] = (T)r[i];
}

}  // namespace

// Columns come before rows in the argument list. An earlier data pointer in m is overwritten
// without being freed, so a matrix in use needs MatrixFree first.
int32_t MatrixCreate(int32_t columns, int32_t rows, int32_t type, Matrix* m) {
  if (m == nullptr) return UTIL_ERR_FAILED;
  m->columns = columns;
  m->rows = rows;
  m->type = type;
  // Cleared before the checks, so MatrixFree may be called after a failed create.
  m->data = nullptr;
  size_t size = ElementSize(type);
  if (size == 0 || columns < 0 || rows < 0) return UTIL_ERR_FAILED;
  size_t count = (size_t)columns * (size_t)rows;
  // At least one element is requested, so an empty matrix also gets a non-null pointer and null
  // can mean out of memory.
  m->data = calloc(count > 0 ? count : 1, size);
  return m->data != nullptr ? 0 : -1;
}

void MatrixFree(Matrix* m) {
  if (m == nullptr) return;
  free(m->data);
  // Makes a second MatrixFree harmless; the sizes and type are left as they were.
  m->data = nullptr;
}

int32_t MatrixCopy(const Matrix* src, Matrix* dst) {
  if (!Valid(src) || dst == nullptr || src->type == MATRIX_BYTE) return UTIL_ERR_FAILED;
  size_t bytes = ElementCount(src) * ElementSize(src->type);
  // Compares bytes, not shapes: a 2x6 float and a 3x2 double matrix both take 48 bytes, so the
  // block is reused.
  bool sameSize = dst->data != nullptr && ElementSize(dst->type) != 0 && dst->rows >= 0 &&
                  dst->columns >= 0 && ElementCount(dst) * ElementSize(dst->type) == bytes;
  if (!sameSize) {
    // The new block is obtained before the old one is freed, so dst is unchanged when memory runs
    // out.
    void* data = calloc(bytes > 0 ? bytes : 1, 1);
    if (data == nullptr) return UTIL_ERR_FAILED;
    free(dst->data);
    dst->data = data;
  }
  dst->columns = src->columns;
  dst->rows = src->rows;
  dst->type = src->type;
  if (bytes > 0) memcpy(dst->data, src->data, bytes);
  return 0;
}

// The caller vouches for the length of values; it must hold rows x columns elements of m's type.
int32_t MatrixSetData(const void* values, Matrix* m) {
  if (!Valid(m) || values == nullptr) return UTIL_ERR_FAILED;
  memcpy(m->data, values, ElementCount(m) * ElementSize(m->type));
  return 0;
}

int32_t MatrixAdd(const Matrix* src, Matrix* dst) {
  if (!Valid(src) || !Valid(dst) || src->rows != dst->rows || src->columns != dst->columns ||
      src->type != dst->type) {
    return UTIL_ERR_FAILED;
  }
  switch (dst->type) {
    case MATRIX_INT32:
      AddTyped<int32_t>(src, dst);
      break;
    case MATRIX_FLOAT:
      AddTyped<float>(src, dst);
      break;
    case MATRIX_DOUBLE:
      AddTyped<double>(src, dst);
      break;
    // Valid has ruled out unknown types, so the default branch here and in the switches below
    // means bytes.
    default:
      AddTyped<uint8_t>(src, dst);
      break;
  }
  return 0;
}

// The scalar is converted first: 2.5 multiplies an int32 matrix by 2, and 0.5 sets it to zeros.
int32_t MatrixScale(double scalar, Matrix* m) {
  if (!Valid(m)) return UTIL_ERR_FAILED;
  switch (m->type) {
    case MATRIX_INT32:
      ScaleTyped<int32_t>((int32_t)scalar, m);
      break;
    case MATRIX_FLOAT:
      ScaleTyped<float>((float)scalar, m);
      break;
    case MATRIX_DOUBLE:
      ScaleTyped<double>(scalar, m);
      break;
    default:
      ScaleTyped<uint8_t>((uint8_t)scalar, m);
      break;
  }
  return 0;
}

int32_t MatrixMultiply(const Matrix* a, const Matrix* b, Matrix* out) {
  // b may have more rows than a has columns; the extra rows are ignored. out also needs data of
  // its own, because later sums still read a and b after out is partly written.
  if (!Valid(a) || !Valid(b) || !Valid(out) || a->type != b->type || a->type != out->type ||
      a->columns > b->rows || out->rows > a->rows || out->columns > b->columns || out == a || out == b) {
    return UTIL_ERR_FAILED;
  }
  switch (out->type) {
    case MATRIX_INT32:
      MultiplyTyped<int32_t, int64_t>(a, b, out);
      break;
    case MATRIX_FLOAT:
      MultiplyTyped<float, float>(a, b, out);
      break;
    case MATRIX_DOUBLE:
      MultiplyTyped<double, double>(a, b, out);
      break;
    default:
      MultiplyTyped<uint8_t, uint32_t>(a, b, out);
      break;
  }
  return 0;
}

int32_t MatrixMulVector(const Matrix* m, const MatrixVector* v, MatrixVector* out) {
  if (!Valid(m) || v == nullptr || out == nullptr || v->data == nullptr || out->data == nullptr ||
      v->length < m->columns || out->length < m->rows || v->data == out->data) {
    return UTIL_ERR_FAILED;
  }
  switch (m->type) {
    case MATRIX_INT32:
      MulVectorTyped<int32_t, int64_t>(m, (const int32_t*)v->data, (int32_t*)out->data);
      break;
    case MATRIX_FLOAT:
      MulVectorTyped<float, float>(m, (const float*)v->data, (float*)out->data);
      break;
    case MATRIX_DOUBLE:
      MulVectorTyped<double, double>(m, (const double*)v->data, (double*)out->data);
      break;
    default:
      MulVectorTyped<uint8_t, uint32_t>(m, (const uint8_t*)v->data, (uint8_t*)out->data);
      break;
  }
  return 0;
}

// Fixed-point product: with shift 8, 384 (1.5) times 512 (2.0) is 196608, and 196608 >> 8 is 768
// (3.0). out must not overlap a or b, and a step of 0 gives zeros.
int32_t MatrixMultiplyShift(const int32_t* a, const int32_t* b, int32_t count, int32_t step, int32_t n,
                            int32_t shift, int32_t* out) {
  if (a == nullptr || b == nullptr || out == nullptr || count < 0 || step < 0 || n < 0 || shift < 0 ||
      shift > 63) {
    return UTIL_ERR_FAILED;
  }
  for (int32_t i = 0; i < count; i++) {
    for (int32_t j = 0; j < n; j++) {
      int64_t sum = 0;
      for (int32_t k = 0; k < step; k++) sum += (int64_t)a[(size_t)i * step + k] * b[(size_t)k * n + j];
      // The shift rounds negative sums down, so -3 >> 1 gives -2, and the cast keeps the low 32
      // bits.
      out[(size_t)i * n + j] = (int32_t)(sum >> shift);
    }
  }
  return 0;
}

int32_t Matrix3MulVectorShift(const int32_t* m, const int32_t* v, int32_t shift, int32_t* out) {
  if (m == nullptr || v == nullptr || out == nullptr || shift < 0 || shift > 63 || v == out) return UTIL_ERR_FAILED;
  for (int i = 0; i < 3; i++) {
    int64_t sum = (int64_t)m[i * 3] * v[0] + (int64_t)m[i * 3 + 1] * v[1] + (int64_t)m[i * 3 + 2] * v[2];
    out[i] = (int32_t)(sum >> shift);
  }
  return 0;
}

float Matrix3DeterminantFloat(const float* m) {
  if (m == nullptr) return -1.0f;
  return (float)Det3(m);
}

int32_t Matrix3DeterminantInt(const int32_t* m) {
  if (m == nullptr) return UTIL_ERR_FAILED;
  float f[9];
  // float holds integers exactly up to 2^24; 16777217 already becomes 16777216 here.
  for (int i = 0; i < 9; i++) f[i] = (float)m[i];
  return (int32_t)Matrix3DeterminantFloat(f);
}

int32_t Matrix3CofactorsFloat(float* m) {
  if (m == nullptr) return UTIL_ERR_FAILED;
  Cofactors3(m);
  return 0;
}

int32_t Matrix3CofactorsInt(int32_t* m) {
  if (m == nullptr) return UTIL_ERR_FAILED;
  Cofactors3(m);
  return 0;
}

// Double and byte matrices are valid elsewhere but have no cofactor routine, so they end in the
// failure return.
int32_t Matrix3Cofactors(Matrix* m) {
  if (!Valid(m) || m->rows != 3 || m->columns != 3) return UTIL_ERR_FAILED;
  if (m->type == MATRIX_FLOAT) return Matrix3CofactorsFloat((float*)m->data);
  if (m->type == MATRIX_INT32) return Matrix3CofactorsInt((int32_t*)m->data);
  return UTIL_ERR_FAILED;
}

int32_t Matrix3Inverse(Matrix* m) {
  if (!Valid(m) || m->type != MATRIX_FLOAT || m->rows != 3 || m->columns != 3) return UTIL_ERR_FAILED;
  float* v = (float*)m->data;
  // The determinant must be taken before the cofactors overwrite v.
  double det = Matrix3DeterminantFloat(v);
  // Treats a determinant below about 1e-16 in size as zero: 1e-17 is refused, 1e-10 is accepted.
  if (1.0 + det == 1.0) return UTIL_ERR_FAILED;
  Matrix3CofactorsFloat(v);
  // For the rows (1,2,0), (0,1,0), (0,0,1) the determinant is 1 and -2 lands in row 1, column 0;
  // in the inverse itself it stands in row 0, column 1.
  for (int i = 0; i < 9; i++) v[i] = (float)(v[i] / det);
  return 0;
}
