/*
 * Checks the two random generators, the sine and inverse square root tables, and the small number,
 * rectangle, quaternion and matrix helpers, mostly against exact values. The fixture switches the
 * processor to truncation for each test and restores the old mode afterwards, because many
 * expected values hold only in that mode. The generators keep global state, so a test that draws
 * numbers seeds them first. kwMathInit seeds them as well, and it has to run before kwSinTable or
 * the inverse square root tables are read.
 */
#include "engine/framework/random_math.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/platform.h"

namespace {

// The engine runs with truncation toward zero; results here depend on it.
class RandomMath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rounding mode belongs to the thread and would otherwise carry over into later tests.
    saved_ = fegetround();
    fesetround(FE_TOWARDZERO);
  }
  void TearDown() override { fesetround(saved_); }
  int saved_ = FE_TONEAREST;
};

TEST_F(RandomMath, EngineSequenceAfterSeedOne) {
  kwRandSeed(1);
  // Each seed is the previous one times 8403, modulo 2^31: 1 gives 8403, then 8403 * 8403 =
  // 70610409, then 593339266827 mod 2^31 = 633779979.
  const uint32_t seeds[] = {8403, 70610409, 633779979, 2041200146};
  // Seeds above 24 bits lose digits in the conversion to float, so the expected value must be
  // worked out in the engine's rounding mode to match exactly.
  for (uint32_t s : seeds) EXPECT_EQ((float)s * 0x1p-31f, kwRandom()) << s;
  EXPECT_EQ(8403.0f * 0x1p-31f, (kwRandSeed(1), kwRandom()));
}

// The step only multiplies, so a seed of 0 can never leave 0.
TEST_F(RandomMath, SeedZeroStaysZero) {
  kwRandSeed(0);
  for (int i = 0; i < 5; i++) EXPECT_EQ(0.0f, kwRandom());
}

TEST_F(RandomMath, LargestSeedNeverGivesOne) {
  // 1237684554 * 8403 leaves the largest seed, 2147483646, whose float is 1.0
  // under round-to-nearest.
  for (int mode : {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD}) {
    fesetround(mode);
    kwRandSeed(1237684554u);
    float r = kwRandom();
    EXPECT_LT(r, 1.0f) << mode;
    EXPECT_GT(r, 0.999f) << mode;
    // Upward rounding is left out because the product itself can reach 40: for r = 1 - 2^-24 it
    // lies about 2.4e-6 below 40, where floats are 3.8e-6 apart.
    if (mode != FE_UPWARD) {
      EXPECT_LT((int)(r * 40), 40) << mode;
    }
  }
}

TEST_F(RandomMath, FifteenBitGeneratorIsTheClassicOne) {
  core_RandomSeed(1);
  // The first values of the sample rand in the C standard for seed 1.
  const int classic[] = {16838, 5758, 10113, 17515};
  for (int v : classic) EXPECT_EQ(v, core_Rand15());
  core_RandomSeed(1);
  EXPECT_EQ(8403.0f * 0x1p-31f, kwRandom()) << "both generators take the seed";
  core_RandomSeed(99);
  for (int i = 0; i < 1000; i++) {
    EXPECT_LT(core_Random(7), 7u);
    EXPECT_EQ(0u, core_Random(1));
  }
  // No number lies below a limit of 0; the call still returns 0.
  EXPECT_EQ(0u, core_Random(0));
}

TEST_F(RandomMath, SeedFromClockIsNeverZero) {
  kwPlatformClockUseFake(true);  // time 0
  EXPECT_EQ(0u, core_GetTimeMs());
  core_RandomSeedFromClock();
  // A clock at 0 would give the seed that never leaves 0. The result 8403 shows that 1 was used in
  // its place.
  EXPECT_EQ(8403.0f * 0x1p-31f, kwRandom());
  kwPlatformClockAdvance(2.5);
  EXPECT_EQ(2500u, core_GetTimeMs());
  // The fake clock is global, so later tests would see it too if it stayed on.
  kwPlatformClockUseFake(false);
}

TEST_F(RandomMath, MathInitTablesAndSeeds) {
  kwMathInit();
  EXPECT_EQ(0.0f, kwSinTable[0]);
  EXPECT_EQ(1.0f, kwSinTable[1024]);
  EXPECT_NEAR(-1.0f, kwSinTable[3072], 1e-6);
  // Indexed by the exponent bits of a float: 0 stands for zero, whose inverse root is infinite,
  // 255 for infinity, and 127 for the range starting at 1.
  EXPECT_TRUE(std::isinf(kwInvSqrtExponentTable[0]));
  EXPECT_EQ(0.0f, kwInvSqrtExponentTable[255]);
  EXPECT_EQ(1.0f, kwInvSqrtExponentTable[127]);
  EXPECT_EQ(1.0f, kwInvSqrtMantissaTable[0]);
  for (float x : {0.01f, 0.5f, 1.0f, 2.0f, 3.0f, 1000.0f, 123456.0f}) {
    uint32_t b;
    memcpy(&b, &x, 4);
    // The root is split into two factors. For 3.0 the exponent index is 128 and the mantissa index
    // 2048, giving 1/sqrt(2) * 1/sqrt(1.5) = 0.577.
    float approx = kwInvSqrtExponentTable[b >> 23] * kwInvSqrtMantissaTable[(b >> 11) & 0xFFF];
    EXPECT_NEAR(1.0 / std::sqrt(x), approx, 1e-3 / std::sqrt(x)) << x;
  }
  // kwMathInit leaves both generators at a fixed seed, so the first draws after it are constants.
  EXPECT_EQ(651654551.0f * 0x1p-31f, kwRandom());
  EXPECT_EQ(16727, core_Rand15());
}

TEST_F(RandomMath, SineTableAndAngles) {
  EXPECT_EQ(1.0f, core_Sin(1024));
  EXPECT_EQ(1.0f, core_Cos(0));
  EXPECT_EQ(-1.0f, core_Sin(3072));
  EXPECT_EQ(-1.0f, core_Cos(2048));
  // A full turn is 4096 units, and angles wrap in both directions.
  EXPECT_EQ(core_Sin(512), core_Sin(4096 + 512));
  EXPECT_EQ(core_Sin(512), core_Sin(-4096 + 512));
  // The table holds a turn plus a quarter, so an index up to 4095 can be moved on by 1024 without
  // wrapping: 4095 + 1024 = 5119.
  for (int i = 0; i < 5120; i++) {
    double exact = 4096.0 * std::sin(2 * M_PI * (i % 4096) / 4096.0);
    EXPECT_LE(std::fabs(core_SinCosTable[i] - std::trunc(exact)), 1.0) << i;
    if (i >= 4096) {
      EXPECT_EQ(core_SinCosTable[i - 4096], core_SinCosTable[i]) << i;
    }
  }
}

TEST_F(RandomMath, SmallOperations) {
  struct {
    unsigned n, pow2, log2;
  } cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {5, 8, 3}, {8, 8, 3}, {9, 16, 4}, {0x80000000u, 0x80000000u, 31}};
  for (auto c : cases) {
    EXPECT_EQ(c.pow2, core_NextPow2(c.n)) << c.n;
    EXPECT_EQ(c.log2, core_Log2Ceil(c.n)) << c.n;
  }
  // Only the logarithm is checked here: the next power of two, 2^32, does not fit in 32 bits.
  EXPECT_EQ(32u, core_Log2Ceil(0x80000001u));
  EXPECT_EQ(1.0f, core_FloatMin(2.0f, 1.0f));
  EXPECT_EQ(2.0f, core_FloatMax(2.0f, 1.0f));
  EXPECT_EQ(1.0f, core_FMax(2.0f, 1.0f)) << "the other name of the minimum";
  EXPECT_EQ(2.0f, core_FMin(2.0f, 1.0f));
  EXPECT_EQ(3, core_Abs(-3));
  // The positive value does not fit in an int, so INT_MIN comes back unchanged.
  EXPECT_EQ(INT_MIN, core_Abs(INT_MIN));
  EXPECT_EQ(2.5f, core_FAbs(-2.5f));
  EXPECT_EQ(-1, core_Min(-1, 4));
  EXPECT_EQ(4, core_Max(-1, 4));
}

TEST_F(RandomMath, RectanglesThatTouchDoNotOverlap) {
  // Smallest x and y, then largest x and y. Sharing an edge or a corner is no overlap.
  const float a[4] = {0, 0, 10, 10};
  struct {
    float b[4];
    bool overlap;
  } cases[] = {{{10, 0, 20, 10}, false}, {{0, 10, 10, 20}, false}, {{-10, -10, 0, 0}, false},
               {{9, 9, 20, 20}, true},   {{2, 2, 3, 3}, true},      {{-5, -5, 15, 15}, true},
               {{11, 0, 20, 10}, false}};
  for (auto& c : cases) {
    EXPECT_EQ(c.overlap, core_RectOverlap(a, c.b)) << c.b[0] << "," << c.b[1];
    EXPECT_EQ(c.overlap, core_RectOverlap(c.b, a));
  }
}

TEST_F(RandomMath, QuaternionAndMatrixOperations) {
  float m[16];
  // The 9s mark the elements that the call must leave alone.
  for (float& v : m) v = 9.0f;
  const float zero[4] = {0, 0, 0, 0};
  core_MatFromQuat(m, zero);
  const float identityRows[3][4] = {{1, 0, 0, 9}, {0, 1, 0, 9}, {0, 0, 1, 9}};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(identityRows[r][c], m[r * 4 + c]) << r << c;
  for (int c = 0; c < 4; c++) EXPECT_EQ(9.0f, m[12 + c]) << "row 3 is left alone";

  kwMathInit();
  float q[4];
  const float none[3] = {0, 0, 0};
  core_QuatFromEuler(q, none);
  EXPECT_FLOAT_EQ(0, q[0]);
  EXPECT_FLOAT_EQ(0, q[1]);
  EXPECT_FLOAT_EQ(0, q[2]);
  EXPECT_FLOAT_EQ(1, q[3]);
  // Angles are in degrees and halved in the quaternion, so 90 gives the sine and cosine of 45,
  // both sqrt(0.5).
  const float quarterY[3] = {0, 90, 0};
  core_QuatFromEuler(q, quarterY);
  EXPECT_NEAR(0, q[0], 1e-6);
  EXPECT_NEAR(std::sqrt(0.5), q[1], 1e-6);
  EXPECT_NEAR(0, q[2], 1e-6);
  EXPECT_NEAR(std::sqrt(0.5), q[3], 1e-6);
  core_MatFromQuat(m, q);  // a quarter turn: x goes to -z
  EXPECT_NEAR(0, m[0], 1e-6);
  EXPECT_NEAR(1, m[2], 1e-6);
  EXPECT_NEAR(-1, m[8], 1e-6);
  // Under truncation 180 degrees come out a hair short of 2048 units: the
  // half angle lands on step 1023, not 1024.
  const float halfX[3] = {180, 0, 0};
  core_QuatFromEuler(q, halfX);
  EXPECT_EQ(kwSinTable[1023], q[0]);
  // The cosine is the sine a quarter turn on: 1023 + 1024 = 2047.
  EXPECT_EQ(kwSinTable[2047], q[3]);

  float s[16];
  for (int i = 0; i < 16; i++) s[i] = (float)(i + 1);
  const float v[3] = {2, 3, 4};
  core_MatScale(s, v);
  // Rows 0 to 2 are each multiplied by their own factor, but row 3 by one factor per column: 13 *
  // 2, 14 * 3, 15 * 4. Column 3 keeps its values.
  const float scaled[16] = {2, 4, 6, 4, 15, 18, 21, 8, 36, 40, 44, 12, 26, 42, 60, 16};
  for (int i = 0; i < 16; i++) EXPECT_EQ(scaled[i], s[i]) << i;

  float out[16];
  core_Mat4From3x3(out, scaled);
  // Column 3 is replaced by 0, 0, 0, 1; the other three columns are kept in all four rows.
  const float four[16] = {2, 4, 6, 0, 15, 18, 21, 0, 36, 40, 44, 0, 26, 42, 60, 1};
  for (int i = 0; i < 16; i++) EXPECT_EQ(four[i], out[i]) << i;
  float copy[16];
  core_MatCopy(copy, out);
  EXPECT_EQ(0, memcmp(copy, out, sizeof copy));

  core_sViewRecord a{}, b{};
  a.values[2] = 5;
  a.flag = 1;
  a.corners[7] = -3;
  core_ViewCopy(&b, &a);
  EXPECT_EQ(5, b.values[2]);
  EXPECT_EQ(1, b.flag);
  EXPECT_EQ(-3, b.corners[7]);
}

}  // namespace
