/*
 * Checks matrix arithmetic over int32, float and double elements, fixed-point products on plain
 * arrays, and the determinant, cofactors and inverse of 3 x 3 matrices. Sizes are passed as
 * columns, then rows, and elements are stored row by row. Mismatched sizes or unsupported types
 * come back as a failure code.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/matrix_util.h"

#include <string.h>

#include <vector>

#include "vms-libs/util/util_result.h"

namespace {

// Ties a matrix to a scope, so its data is freed even when an ASSERT ends the test early. The
// constructor uses EXPECT because ASSERT cannot return from a constructor.
struct Owned {
  Matrix m{};
  Owned(int32_t columns, int32_t rows, int32_t type) { EXPECT_EQ(MatrixCreate(columns, rows, type, &m), 0); }
  ~Owned() { MatrixFree(&m); }
  template <typename T>
  std::vector<T> Values() const {
    // T has to match the type given at creation, since the cast is unchecked.
    return std::vector<T>((T*)m.data, (T*)m.data + (size_t)m.rows * m.columns);
  }
};

TEST(MatrixUtil, CreateZeroesAndRefusesUnknownTypes) {
  Owned d(3, 2, MATRIX_DOUBLE);
  EXPECT_EQ(d.Values<double>(), std::vector<double>(6, 0.0));
  Matrix bad{};
  EXPECT_EQ(MatrixCreate(2, 2, 7, &bad), UTIL_ERR_FAILED);
  EXPECT_EQ(bad.data, nullptr);
  EXPECT_EQ(MatrixCreate(-1, 2, MATRIX_INT32, &bad), UTIL_ERR_FAILED);
}

TEST(MatrixUtil, MultiplyAddScaleCopy) {
  Owned a(3, 2, MATRIX_INT32), b(2, 3, MATRIX_INT32), out(2, 2, MATRIX_INT32);
  const int32_t av[] = {1, 2, 3, 4, 5, 6};
  const int32_t bv[] = {7, 8, 9, 10, 11, 12};
  MatrixSetData(av, &a.m);
  MatrixSetData(bv, &b.m);
  ASSERT_EQ(MatrixMultiply(&a.m, &b.m, &out.m), 0);
  // The first element is 1 * 7 + 2 * 9 + 3 * 11 = 58. The 2 x 3 by 3 x 2 product gives a 2 x 2
  // result.
  EXPECT_EQ(out.Values<int32_t>(), (std::vector<int32_t>{58, 64, 139, 154}));
  EXPECT_EQ(MatrixMultiply(&a.m, &a.m, &out.m), UTIL_ERR_FAILED) << "inner sizes differ";

  Owned f(2, 2, MATRIX_FLOAT), g(2, 2, MATRIX_FLOAT);
  const float fv[] = {1.5f, -2, 0, 4};
  MatrixSetData(fv, &f.m);
  MatrixSetData(fv, &g.m);
  // The sum goes into the second operand, so g doubles and the scaling by 0.5 brings it back.
  // These values are exact in binary, so comparing with == works.
  ASSERT_EQ(MatrixAdd(&f.m, &g.m), 0);
  ASSERT_EQ(MatrixScale(0.5, &g.m), 0);
  EXPECT_EQ(g.Values<float>(), (std::vector<float>{1.5f, -2, 0, 4}));
  EXPECT_EQ(MatrixAdd(&a.m, &g.m), UTIL_ERR_FAILED) << "types differ";

  // Starts out empty, so the copy has to allocate, and the data needs its own MatrixFree.
  Matrix copy{};
  ASSERT_EQ(MatrixCopy(&a.m, &copy), 0);
  EXPECT_EQ(copy.rows, 2);
  EXPECT_EQ(copy.columns, 3);
  EXPECT_EQ(std::vector<int32_t>((int32_t*)copy.data, (int32_t*)copy.data + 6),
            std::vector<int32_t>(av, av + 6));
  ASSERT_EQ(MatrixCopy(&f.m, &copy), 0) << "a copy of another size reallocates";
  EXPECT_EQ(copy.type, MATRIX_FLOAT);
  EXPECT_EQ(((float*)copy.data)[0], 1.5f);
  MatrixFree(&copy);
}

TEST(MatrixUtil, VectorAndShiftedProducts) {
  Owned m(3, 2, MATRIX_DOUBLE);
  const double mv[] = {1, 0, 2, -1, 3, 1};
  MatrixSetData(mv, &m.m);
  double vin[] = {3, 2, 1}, vout[2] = {};
  MatrixVector in{3, vin}, out{2, vout};
  ASSERT_EQ(MatrixMulVector(&m.m, &in, &out), 0);
  // Row 0 gives 1 * 3 + 0 * 2 + 2 * 1 = 5.
  EXPECT_EQ(vout[0], 5.0);
  EXPECT_EQ(vout[1], 4.0);

  // Q8 fixed point: 1.0 = 256.
  const int32_t a[] = {256, 512, -256, 128};  // 2 x 2
  const int32_t b[] = {256, 0, 256, 768, 256, 512};  // 2 x 3
  int32_t o[6];
  // Products are summed and then shifted right by 8: (256 * 256 + 512 * 768) >> 8 = 1792, which is
  // 7.0.
  ASSERT_EQ(MatrixMultiplyShift(a, b, 2, 2, 3, 8, o), 0);
  EXPECT_EQ(std::vector<int32_t>(o, o + 6), (std::vector<int32_t>{1792, 512, 1280, 128, 128, 0}));

  const int32_t r[] = {0, -65536, 0, 65536, 0, 0, 0, 0, 65536};  // 90 degrees, Q16
  const int32_t v[] = {100, 200, 300};
  int32_t rv[3];
  ASSERT_EQ(Matrix3MulVectorShift(r, v, 16, rv), 0);
  // The first row holds -1.0 in the y column, so x becomes -200, and the second row moves the old
  // x into y.
  EXPECT_EQ(std::vector<int32_t>(rv, rv + 3), (std::vector<int32_t>{-200, 100, 300}));
}

TEST(MatrixUtil, DeterminantCofactorsInverse) {
  const float m[] = {2, 0, 1, 1, 3, 1, 1, 1, 1};
  EXPECT_FLOAT_EQ(Matrix3DeterminantFloat(m), 2.0f);
  const int32_t mi[] = {6, 1, 1, 4, -2, 5, 2, 8, 7};
  EXPECT_EQ(Matrix3DeterminantInt(mi), -306);
  // Null gives -1, which a real matrix can also have as its determinant, so the value alone does
  // not prove an error.
  EXPECT_EQ(Matrix3DeterminantFloat(nullptr), -1.0f);
  EXPECT_EQ(Matrix3CofactorsInt(nullptr), UTIL_ERR_FAILED);

  int32_t c[9];
  // Cofactors replace the input in place, so the constant matrix is copied first.
  memcpy(c, mi, sizeof c);
  ASSERT_EQ(Matrix3CofactorsInt(c), 0);
  // The first row checks against the determinant: 6 * -54 + 1 * -18 + 1 * 36 = -306.
  EXPECT_EQ(std::vector<int32_t>(c, c + 9), (std::vector<int32_t>{-54, -18, 36, 1, 40, -46, 7, -26, -16}));

  Owned inv(3, 3, MATRIX_FLOAT);
  MatrixSetData(m, &inv.m);
  ASSERT_EQ(Matrix3Inverse(&inv.m), 0);
  // Cofactors over the determinant: the transpose of the inverse.
  const float expected[] = {1, 0, -1, 0.5f, 0.5f, -1, -1.5f, -0.5f, 3};
  std::vector<float> got = inv.Values<float>();
  for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(got[i], expected[i]) << i;

  Owned singular(3, 3, MATRIX_FLOAT);
  // The second row is twice the first, so the determinant is 0 and there is nothing to divide by.
  const float s[] = {1, 2, 3, 2, 4, 6, 1, 0, 1};
  MatrixSetData(s, &singular.m);
  EXPECT_EQ(Matrix3Inverse(&singular.m), UTIL_ERR_FAILED);
  EXPECT_EQ(singular.Values<float>(), std::vector<float>(s, s + 9)) << "left unchanged";

  Owned ints(3, 3, MATRIX_INT32);
  MatrixSetData(mi, &ints.m);
  EXPECT_EQ(Matrix3Cofactors(&ints.m), 0);
  EXPECT_EQ(ints.Values<int32_t>()[0], -54);
  Owned dbl(3, 3, MATRIX_DOUBLE);
  EXPECT_EQ(Matrix3Cofactors(&dbl.m), UTIL_ERR_FAILED);
  EXPECT_EQ(Matrix3Inverse(&ints.m), UTIL_ERR_FAILED) << "only float matrices are inverted";
}

}  // namespace
