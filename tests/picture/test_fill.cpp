// Fill and disc drawing: modes, empty areas, the small discs, the texture mask case, and
// the disc's hit counts against a model of its eight-way stepping.
#include <cmath>
#include <vector>

#include "tests/picture/test_picture_fixture.h"

namespace {

class Fill : public PictureTest {};

// How many times the disc stepping touches each word of a size x size grid.
std::vector<int> modelDiscHits(int size, int cx, int cy, int radius) {
  std::vector<int> hits(size * size, 0);
  if (radius < 1) return hits;
  auto hit = [&](int x, int y) { ++hits[y * size + x]; };
  const float step = 1.0f / radius;
  float a = 0;
  int j = 0, x0 = radius - 1;
  while (true) {
    for (int x = x0; x >= j; --x) {
      hit(cx + x, cy + j), hit(cx - x, cy + j), hit(cx + x, cy - j), hit(cx - x, cy - j);
      hit(cx + j, cy + x), hit(cx - j, cy + x), hit(cx + j, cy - x), hit(cx - j, cy - x);
    }
    a += step;
    ++j;
    x0 = (int)(radius * std::sin(std::acos(std::fmin(a, 1.0f))));
    if (j > x0) break;
  }
  return hits;
}

}  // namespace

TEST_F(Fill, ModesCombineEveryWordAndOthersChangeNothing) {
  const struct {
    int mode;
    uint32_t value, expected;
  } cases[] = {{picModeSet, 0x12345678, 0x12345678}, {picModeAnd, 0x00FFFFFF, 0x00A0B0C0},
               {picModeOr, 0xFF000000, 0xFFA0B0C0},  {picModeXor, 0xFFFFFFFF, 0x775F4F3F},
               {7, 0x12345678, 0x88A0B0C0},          {-1, 0, 0x88A0B0C0}};
  for (const auto& c : cases) {
    std::vector<uint32_t> px(3 * 2 + 1, 0x88A0B0C0);
    picFill(c.value, px.data(), 3, 2, c.mode);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(px[i], c.expected) << "mode " << c.mode << " word " << i;
    EXPECT_EQ(px[6], 0x88A0B0C0u) << "mode " << c.mode << ": the word after the area";
  }
}

TEST_F(Fill, EmptyAreasChangeNothing) {
  const struct {
    int width, height;
  } cases[] = {{0, 5}, {5, 0}, {-2, 3}, {-2, -3}};
  for (const auto& c : cases) {
    uint32_t word = 0x11111111;
    picFill(0, &word, c.width, c.height, picModeSet);
    EXPECT_EQ(word, 0x11111111u) << c.width << "x" << c.height;
  }
}

TEST_F(Fill, SmallDiscs) {
  // Radius 1: the centre alone, combined eight times (xor leaves it as it was).
  std::vector<uint32_t> px(25, 0);
  picDrawCircle(2, 2, 1, 1, px.data(), 5, 5, picModeXor);
  for (uint32_t w : px) EXPECT_EQ(w, 0u);
  picDrawCircle(2, 2, 1, 0xFF000000, px.data(), 5, 5, picModeOr);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(px[i], i == 12 ? 0xFF000000u : 0u) << i;

  // Radius 2: the 3 x 3 square around the centre.
  px.assign(25, 0);
  picDrawCircle(2, 2, 2, 5, px.data(), 5, 5, picModeSet);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(px[y * 5 + x], (std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1) ? 5u : 0u) << x << "," << y;

  // Radius 0 or below: nothing.
  px.assign(25, 0);
  picDrawCircle(2, 2, 0, 5, px.data(), 5, 5, picModeSet);
  picDrawCircle(2, 2, -3, 5, px.data(), 5, 5, picModeSet);
  for (uint32_t w : px) EXPECT_EQ(w, 0u);
}

TEST_F(Fill, TextureMaskDiscStaysInsideItsHalf) {
  // The upload's circular mask: clear alpha, then set it inside the disc of radius 31.
  std::vector<uint32_t> px(64 * 64, 0xFF336699);
  picFill(0x00FFFFFF, px.data(), 64, 64, picModeAnd);
  for (uint32_t w : px) ASSERT_EQ(w, 0x00336699u);
  picDrawCircle(32, 32, 31, 0xFF000000, px.data(), 64, 64, picModeOr);
  EXPECT_EQ(px[32 * 64 + 62] >> 24, 255u);
  EXPECT_EQ(px[32 * 64 + 63] >> 24, 0u);
  EXPECT_EQ(px[32 * 64 + 2] >> 24, 255u);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (x >= 2 && x <= 62 && y >= 2 && y <= 62) continue;
      ASSERT_EQ(px[y * 64 + x], 0x00336699u) << x << "," << y;
    }
  // The disc is filled: every pixel within radius 30 of the centre is set.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x - 32) * (x - 32) + (y - 32) * (y - 32) <= 30 * 30) {
        ASSERT_EQ(px[y * 64 + x] >> 24, 255u) << x << "," << y;
      }
}

TEST_F(Fill, DiscHitCountsMatchTheModel) {
  // Or shows which words the disc touches, xor the parity of how often it touches them.
  for (int radius = 1; radius <= 40; ++radius) {
    const int size = 2 * radius + 3, c = radius + 1;
    const std::vector<int> hits = modelDiscHits(size, c, c, radius);
    std::vector<uint32_t> touched(size * size, 0), parity(size * size, 0);
    picDrawCircle(c, c, radius, 1, touched.data(), size, size, picModeOr);
    picDrawCircle(c, c, radius, 1, parity.data(), size, size, picModeXor);
    for (int i = 0; i < size * size; ++i) {
      ASSERT_EQ(touched[i], hits[i] > 0 ? 1u : 0u) << "radius " << radius << " word " << i;
      ASSERT_EQ(parity[i], (uint32_t)(hits[i] & 1)) << "radius " << radius << " word " << i;
    }
  }
}

TEST_F(Fill, DiscUsesThePitchNotTheSize) {
  // Rows of 10 words: the disc lands in rows by the pitch whatever the size says.
  std::vector<uint32_t> px(10 * 5, 0);
  picDrawCircle(2, 2, 2, 9, px.data(), 10, 1, picModeSet);
  int set = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 10; ++x)
      if (px[y * 10 + x]) {
        ++set;
        EXPECT_TRUE(x >= 1 && x <= 3 && y >= 1 && y <= 3) << x << "," << y;
      }
  EXPECT_EQ(set, 9);
}
