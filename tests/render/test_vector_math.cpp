// Packed normals, axis scaling, table normalisation and 4x4 inversion.
#include <array>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/render/renderer.h"

namespace {

using Mat = std::array<float, 16>;

// Matrices are column-major: element (row, c) is at 4 * c + row, and the result is a times b. The
// cells of r accumulate, so r must start at zero.
Mat Multiply(const Mat& a, const Mat& b) {
  Mat r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) r[4 * c + row] += a[4 * k + row] * b[4 * c + k];
  return r;
}

const Mat kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The scale is not symmetric: 1 and -1 map to the ends of the signed byte range, so 0.5 gives 63
// but -0.5 gives -64. Inputs beyond the range saturate, and NaN is pinned to 127.
TEST(VectorMath, FloatToByte) {
  const struct {
    float f;
    int byte;
  } cases[] = {{1.0f, 127}, {0.5f, 63},   {-1.0f, -128}, {-0.5f, -64}, {2.0f, 127},
               {-0.0f, 0},  {-3.0f, -128}, {1e30f, 127}, {0.0f, 0},    {NAN, 127}};
  for (const auto& c : cases) EXPECT_EQ(c.byte, kwFloatToByte(c.f)) << c.f;
}

TEST(VectorMath, ScaleAxesLeavesTheTranslation) {
  Mat m;
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
  const float scale[3] = {2, 3, 4};
  // Starting out as a copy of m lets the test accept a function that skips the fourth elements as
  // well as one that copies them. Column 1 begins 5, 6, 7, 8 and becomes 15, 18, 21, 8.
  Mat out = m;
  kwVecScale3(out.data(), m.data(), scale);
  const Mat want = {2, 4, 6, 4, 15, 18, 21, 8, 36, 40, 44, 12, 13, 14, 15, 16};
  EXPECT_EQ(want, out);
  kwVecScale3(m.data(), m.data(), scale);  // in place
  EXPECT_EQ(want, m);
}

TEST(VectorMath, NormalizeThroughTheTables) {
  kwMathInit();
  const float cases[][3] = {{2, 0, 0}, {0, -2, 0}, {3, 4, 0}, {1, 1, 1}, {1e-3f, 2e-3f, -5e-3f}, {1e15f, 0, 1e15f}};
  for (const auto& c : cases) {
    float v[3] = {c[0], c[1], c[2]};
    kwVecNormalize(v);
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The allowance of about 0.0005 leaves room for a table-based result that is not exact to the
    // last bit.
    EXPECT_NEAR(1.0f, length, 1.0f / 2048) << c[0] << "," << c[1] << "," << c[2];
    EXPECT_EQ(std::signbit(c[0]), std::signbit(v[0]));
  }
  // A zero vector and an infinite one stay as they are.
  float zero[3] = {0, 0, 0};
  kwVecNormalize(zero);
  EXPECT_EQ(0.0f, zero[0]);
  EXPECT_FALSE(std::isnan(zero[1]));
  // Dividing by an infinite length would turn the 1 into 0, so the untouched second component
  // shows that the vector was skipped.
  float huge[3] = {INFINITY, 1, 0};
  kwVecNormalize(huge);
  EXPECT_EQ(1.0f, huge[1]);
}

TEST(VectorMath, InvertKnownMatrices) {
  Mat m = kIdentity;
  kwMatrixInvert(m.data());
  EXPECT_EQ(kIdentity, m);

  // The translation sits in elements 12 to 14, and with no rotation its inverse is the plain
  // negation. These small integers are exact in float, hence no tolerance.
  Mat t = kIdentity;
  t[12] = 3;
  t[13] = -4;
  t[14] = 5;
  kwMatrixInvert(t.data());
  EXPECT_EQ(-3.0f, t[12]);
  EXPECT_EQ(4.0f, t[13]);
  EXPECT_EQ(-5.0f, t[14]);
}

TEST(VectorMath, InvertNeedsRowExchanges) {
  // The first column's largest entry is in row 3; rows 1-3 also need pivoting later.
  const Mat cases[] = {
      {0, 0, 0, 4, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 1},
      {1, 2, 3, 9, 0, 1, 4, 2, 5, 6, 0, 1, 3, 1, 2, 7},
      {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1},
  };
  for (const Mat& c : cases) {
    Mat inv = c;
    kwMatrixInvert(inv.data());
    // Inversion overwrites its argument, so the product needs the untouched c.
    const Mat product = Multiply(c, inv);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(kIdentity[i], product[i], 1e-5f) << i;
  }
}

TEST(VectorMath, SingularMatricesAreLeftUnchanged) {
  const Mat cases[] = {
      Mat{},                                              // all zero
      {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 1, 1, 1},  // a zero column
      {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0},  // two proportional columns
      {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.0f},
  };
  for (const Mat& c : cases) {
    Mat m = c;
    kwMatrixInvert(m.data());
    // Comparing bytes rather than values catches a -0.0f that came back as 0.0f, and also an
    // elimination that was abandoned halfway and left partly reduced columns behind.
    EXPECT_EQ(0, std::memcmp(c.data(), m.data(), sizeof m));
  }
}

}  // namespace
