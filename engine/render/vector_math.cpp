// Small numeric helpers: packed normals, axis scaling, table normalisation
// and 4x4 inversion. Matrices are 16 floats in OpenGL's column order.
#include <cmath>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/renderer.h"

// Plain numeric functions that keep no state between calls. One packs a signed fraction into a
// byte, with a scale that depends on the sign: 0.5 gives 63 and -0.5 gives -64, both cut toward
// zero. The others scale a matrix's axes, normalise a vector through lookup tables, and invert a
// matrix in place by elimination beside an identity.
int kwFloatToByte(float f) {
  if (!std::signbit(f)) {
    if (!(f <= 1.0f)) return 127;  // NaN saturates too
    return static_cast<int>(f * 127.0f);
  }
  if (!(f >= -1.0f)) return -128;
  return static_cast<int>(f * 128.0f);
}

void kwVecScale3(float* dst, const float* src, const float* scale) {
  for (int column = 0; column < 3; ++column) {
    // Floats 3, 7, 11 and 12 to 15 of dst stay unwritten. dst may be src, since each product reads
    // only its own element.
    for (int row = 0; row < 3; ++row) dst[4 * column + row] = src[4 * column + row] * scale[column];
  }
}

void kwVecNormalize(float* v) {
  const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  uint32_t b;
  std::memcpy(&b, &s, sizeof b);
  // The exponent and the top 12 mantissa bits are the indices: (3, 4, 0) gives s = 25 = 1.5625 x
  // 2^4, hence entries 131 and 2304.
  const float r = kwInvSqrtExponentTable[(b >> 23) & 0xFFu] * kwInvSqrtMantissaTable[(b >> 11) & 0xFFFu];
  // A zero vector meets the infinite table entry: leave it rather than make NaNs.
  if (r == 0.0f || !std::isfinite(r)) return;
  v[0] *= r;
  v[1] *= r;
  v[2] *= r;
}

namespace {

typedef float Row[8];

void SwapRows(Row*& a, Row*& b) {
  Row* t = a;
  a = b;
  b = t;
}

// row -= k × pivot over columns from..7
void SubtractScaled(Row& row, const Row& pivot, float k, int from) {
  for (int j = from; j < 8; ++j) row[j] -= k * pivot[j];
}

}  // namespace

void kwMatrixInvert(float* m) {
  Row rows[4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      rows[i][j] = m[4 * j + i];
      rows[i][4 + j] = (i == j) ? 1.0f : 0.0f;
    }
  }
  Row* r0 = &rows[0];
  Row* r1 = &rows[1];
  Row* r2 = &rows[2];
  Row* r3 = &rows[3];

  // Swapping upward from the bottom brings the largest column 0 value to r0. Only pointers move,
  // and m is untouched until the end, so a zero pivot returns with the matrix unchanged.
  if (std::fabs((*r3)[0]) > std::fabs((*r2)[0])) SwapRows(r3, r2);
  if (std::fabs((*r2)[0]) > std::fabs((*r1)[0])) SwapRows(r2, r1);
  if (std::fabs((*r1)[0]) > std::fabs((*r0)[0])) SwapRows(r1, r0);
  if ((*r0)[0] == 0.0f) return;
  const float inv0 = 1.0f / (*r0)[0];
  // Starting at column 1 leaves old values in column 0, which nothing reads again for these rows.
  SubtractScaled(*r1, *r0, (*r1)[0] * inv0, 1);
  SubtractScaled(*r2, *r0, (*r2)[0] * inv0, 1);
  SubtractScaled(*r3, *r0, (*r3)[0] * inv0, 1);

  if (std::fabs((*r3)[1]) > std::fabs((*r2)[1])) SwapRows(r3, r2);
  if (std::fabs((*r2)[1]) > std::fabs((*r1)[1])) SwapRows(r2, r1);
  if ((*r1)[1] == 0.0f) return;
  const float inv1 = 1.0f / (*r1)[1];
  SubtractScaled(*r2, *r1, (*r2)[1] * inv1, 2);
  SubtractScaled(*r3, *r1, (*r3)[1] * inv1, 2);

  if (std::fabs((*r3)[2]) > std::fabs((*r2)[2])) SwapRows(r3, r2);
  if ((*r2)[2] == 0.0f) return;
  SubtractScaled(*r3, *r2, (*r3)[2] / (*r2)[2], 3);
  if ((*r3)[3] == 0.0f) return;

  // Back substitution, each division as a multiplication by the reciprocal.
  const float s3 = 1.0f / (*r3)[3];
  for (int j = 4; j < 8; ++j) (*r3)[j] *= s3;
  const float s2 = 1.0f / (*r2)[2];
  for (int j = 4; j < 8; ++j) (*r2)[j] = s2 * ((*r2)[j] - (*r3)[j] * (*r2)[3]);
  for (int j = 4; j < 8; ++j) (*r1)[j] -= (*r3)[j] * (*r1)[3];
  for (int j = 4; j < 8; ++j) (*r0)[j] -= (*r3)[j] * (*r0)[3];
  const float s1 = 1.0f / (*r1)[1];
  for (int j = 4; j < 8; ++j) (*r1)[j] = s1 * ((*r1)[j] - (*r2)[j] * (*r1)[2]);
  for (int j = 4; j < 8; ++j) (*r0)[j] -= (*r2)[j] * (*r0)[2];
  const float s0 = 1.0f / (*r0)[0];
  for (int j = 4; j < 8; ++j) (*r0)[j] = s0 * ((*r0)[j] - (*r1)[j] * (*r0)[1]);

  // Row swaps need no undoing, because the right halves moved with their rows. A pure translation
  // of 5 in m[12] comes out as -5 there.
  const Row* out[4] = {r0, r1, r2, r3};
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 4; ++c) m[4 * c + i] = (*out[i])[4 + c];
  }
}
