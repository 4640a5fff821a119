// Resizing: the documented edge cases, and every resizer against a direct model of its
// arithmetic (float coordinates truncated, same rounding mode) on random pictures.
#include <cmath>
#include <random>

#include "tests/picture/test_picture_fixture.h"

namespace {

class Resize : public PictureTest {};

// Channel layouts as (shift, bits) per channel, low to high.
struct Layout {
  // Fields are listed from the lowest bit up, and count says how many entries of shift and bits
  // are in use. bytes is the pixel size that readPixel and the output loops step by.
  int format, bytes, count;
  int shift[4], bits[4];
};
const Layout k565 = {picFormat565, 2, 3, {0, 5, 11}, {5, 6, 5}};
// The top bit is listed as a channel of one bit, so the models average it like a colour. With
// integer division it survives a shrink only if all pixels of the box have it: 3 / 4 gives 0.
const Layout k555 = {picFormat555, 2, 4, {0, 5, 10, 15}, {5, 5, 5, 1}};
const Layout k24 = {picFormatRgb24, 3, 3, {0, 8, 16}, {8, 8, 8}};
const Layout k32 = {picFormatArgb32, 4, 4, {0, 8, 16, 24}, {8, 8, 8, 8}};

// Assembles the pixel with its first byte lowest, the same order in which the models write results
// back. The index counts pixels, not bytes.
uint32_t readPixel(const std::vector<uint8_t>& px, int64_t index, int bytes) {
  uint32_t v = 0;
  for (int b = 0; b < bytes; ++b) v |= (uint32_t)px[index * bytes + b] << (8 * b);
  return v;
}
int channel(uint32_t v, const Layout& l, int k) { return (v >> l.shift[k]) & ((1u << l.bits[k]) - 1); }

// Box average as the documented boxes: line n covers prev..trunc(n * step accumulated).
std::vector<uint8_t> modelShrink(const std::vector<uint8_t>& src, int w, int h, int nw, int nh, const Layout& l) {
  std::vector<uint8_t> out;
  // Both boxes and steps depend on the rounding mode: the position is a running float sum, so
  // replacing it with j * sy could move a box boundary by a line.
  const float sx = (float)w / nw, sy = (float)h / nh;
  float y = 0;
  int y0 = 0;
  for (int j = 0; j < nh; ++j, y += sy) {
    int y1 = (int)y;
    float x = 0;
    int x0 = 0;
    for (int i = 0; i < nw; ++i, x += sx) {
      int x1 = (int)x;
      uint32_t v = 0;
      for (int k = 0; k < l.count; ++k) {
        int64_t sum = 0;
        for (int r = y0; r <= y1; ++r)
          for (int c = x0; c <= x1; ++c) sum += channel(readPixel(src, (int64_t)r * w + c, l.bytes), l, k);
        // Both ends of a box are inclusive, hence the + 1 in each direction; it also keeps the
        // divisor at 1 or more when a box starts and ends on the same line.
        v |= (uint32_t)(sum / ((x1 - x0 + 1) * (y1 - y0 + 1))) << l.shift[k];
      }
      for (int b = 0; b < l.bytes; ++b) out.push_back((uint8_t)(v >> (8 * b)));
      // The next box starts on the line where this one ended, not one past it, so neighbouring
      // results share that line. Even at an unchanged width, column 1 averages source columns 0
      // and 1.
      x0 = x1;
    }
    y0 = y1;
  }
  return out;
}

// Same boxes as modelShrink, but colours are scaled by their alpha first and wholly transparent
// pixels are left out of the colour average. Bytes are blue, green, red, alpha.
std::vector<uint8_t> modelShrink32(const std::vector<uint8_t>& src, int w, int h, int nw, int nh) {
  std::vector<uint8_t> out;
  const float sx = (float)w / nw, sy = (float)h / nh;
  // The float nearest to 1 / 255, lying slightly above it. That matters under truncation: 255 *
  // 255 times this stays 255, while a factor slightly below would end at 254.
  const float inv255 = 0x1.010102p-8f;
  float y = 0;
  int y0 = 0;
  for (int j = 0; j < nh; ++j, y += sy) {
    int y1 = (int)y;
    float x = 0;
    int x0 = 0;
    for (int i = 0; i < nw; ++i, x += sx) {
      int x1 = (int)x;
      int alpha = 0, counted = 0, acc[3] = {0, 0, 0};
      for (int r = y0; r <= y1; ++r)
        for (int c = x0; c <= x1; ++c) {
          const uint8_t* p = &src[((size_t)r * w + c) * 4];
          alpha += p[3];
          if (p[3] > 0) {
            // The sum is cut back to an integer after each pixel, so fractions are lost one by
            // one. Adding in float and truncating once at the end could give a larger result.
            for (int k = 0; k < 3; ++k) acc[k] = (int)((float)acc[k] + (float)(p[k] * p[3]) * inv255);
            ++counted;
          }
        }
      const int box = (x1 - x0 + 1) * (y1 - y0 + 1);
      if (counted == 0) {
        // With nothing counted the colour division would be by zero; the result is magenta with
        // alpha 0 instead.
        out.insert(out.end(), {0xFF, 0x00, 0xFF, 0x00});
      } else {
        // Colours divide by the number of pixels with some alpha, alpha by the whole box. The
        // colour is not divided by its alpha again, so a single pixel of 200 at alpha 128 comes
        // out as 100.
        out.insert(out.end(), {(uint8_t)(acc[0] / counted), (uint8_t)(acc[1] / counted),
                               (uint8_t)(acc[2] / counted), (uint8_t)(alpha / box)});
      }
      x0 = x1;
    }
    y0 = y1;
  }
  return out;
}

// Bilinear: samples at i * (1 / s) with s = new / (old + 1); reads clamp to the last line.
std::vector<uint8_t> modelEnlarge(const std::vector<uint8_t>& src, int w, int h, int nw, int nh, const Layout& l) {
  std::vector<uint8_t> out;
  const float s = (float)nw / (w + 1), t = (float)nh / (h + 1);
  // The step is the reciprocal of an already rounded quotient. Writing it as (w + 1) / nw is the
  // same in exact arithmetic but may differ in the last bit, enough to change a truncated channel.
  const float is = 1 / s, it = 1 / t;
  // Only the upper side needs a clamp, as coordinates start at 0. Samples reach beyond the last
  // line: with w = 2 and nw = 4 the last one is at 2.25, so columns 2 and 3 are both read as
  // column 1.
  auto at = [&](int r, int c, int k) {
    r = std::min(r, h - 1);
    c = std::min(c, w - 1);
    return channel(readPixel(src, (int64_t)r * w + c, l.bytes), l, k);
  };
  for (int j = 0; j < nh; ++j) {
    // Multiplied afresh for each line, unlike the running sum of the shrink models; the two ways
    // round differently.
    float fy = j * it;
    int r = (int)fy;
    float ty = fy - r;
    for (int i = 0; i < nw; ++i) {
      float fx = i * is;
      int c = (int)fx;
      float tx = fx - c;
      uint32_t v = 0;
      for (int k = 0; k < l.count; ++k) {
        // Blends down the two columns first and then across. The order is part of the model, since
        // each float step rounds.
        float left = at(r, c, k) + (at(r + 1, c, k) - at(r, c, k)) * ty;
        float right = at(r, c + 1, k) + (at(r + 1, c + 1, k) - at(r, c + 1, k)) * ty;
        v |= (uint32_t)(int)(left + (right - left) * tx) << l.shift[k];
      }
      for (int b = 0; b < l.bytes; ++b) out.push_back((uint8_t)(v >> (8 * b)));
    }
  }
  return out;
}

// The seed fixes the whole sequence, so a failing case can be repeated from its number. A separate
// draw makes about a third of the bytes zero, which in 32-bit pictures also yields transparent
// pixels.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  // Few distinct values make boxes and runs of equal pixels likely, as in real art.
  for (auto& x : b) x = (uint8_t)(rng() % 3 == 0 ? 0 : rng());
  return b;
}

struct SizeCase {
  int w, h, nw, nh;
};

}  // namespace

TEST_F(Resize, SameSizeLeavesThePictureAndCopiesItToTheWorkBuffer) {
  picPicture p = makePicture(picFormatRgb24, 3, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  picPicture before = p;
  ASSERT_EQ(picResize(&p, 3, 2, 1), 1);
  // A copy of the structure holds the pixel pointer, not the pixels, so this shows that the
  // fields, pointer included, are unchanged.
  EXPECT_EQ(0, std::memcmp(&before, &p, sizeof p));
  EXPECT_EQ(0, std::memcmp(picWorkBuffer, p.pixels, 18));
  EXPECT_EQ(picWorkBuffer[17], 18);
}

TEST_F(Resize, PointSamplingOfPaletteRows) {
  uint8_t palette[768] = {};
  picPicture p = makePicture(picFormatPal8, 4, 1, 1, {10, 20, 30, 40}, palette);
  ASSERT_EQ(picResize(&p, 2, 1, 1), 1);
  // Step 2 picks columns 0 and 2. Palette indices are picked rather than averaged, since the index
  // between two others may be an unrelated colour.
  EXPECT_EQ(pixelBytes(p, 2), std::vector<uint8_t>({10, 30}));
  EXPECT_EQ(p.palette, palette);
  p = makePicture(picFormatGrey8, 4, 1, 1, {10, 20, 30, 40}, palette);
  ASSERT_EQ(picResize(&p, 8, 1, 1), 1);
  EXPECT_EQ(pixelBytes(p, 8), std::vector<uint8_t>({10, 10, 20, 20, 30, 30, 40, 40}));
  EXPECT_EQ(p.format, picFormatGrey8);
}

TEST_F(Resize, PointSamplingPicksLayersRowsAndColumns) {
  // 2 x 2 x 2 doubled in every direction: each source pixel fills a 2 x 2 x 2 cube.
  picPicture p = makePicture(picFormatPal8, 2, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  // makePicture is given no depth, so the two layers are declared here; the eight bytes are layer
  // after layer, row after row.
  p.depth = 2;
  ASSERT_EQ(picResizePal8(4, 4, &p, 4), 1);
  EXPECT_EQ(p.depth, 4);
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        ASSERT_EQ(p.pixels[(k * 4 + j) * 4 + i], 1 + (k / 2) * 4 + (j / 2) * 2 + i / 2) << k << j << i;
}

TEST_F(Resize, FourBitRowsKeepNibbleOrderAndEvenWidths) {
  picPicture p = makePicture(picFormatPal4, 4, 1, 1, {0x12, 0x34});
  ASSERT_EQ(picResize(&p, 5, 1, 1), 1);
  EXPECT_EQ(p.width, 6);
  // sx = 4 / 6 accumulated under truncation: three steps stay below 2, so the sources
  // are 0, 0, 1, 1, 2, 3 (round-to-nearest would give 0, 0, 1, 2, 2, 3).
  EXPECT_EQ(pixelBytes(p, 3), std::vector<uint8_t>({0x11, 0x22, 0x34}));
  p = makePicture(picFormatPal4, 4, 2, 1, {0x12, 0x34, 0x56, 0x78});
  ASSERT_EQ(picResize(&p, 2, 1, 1), 1);
  // Columns 0 and 2 of the first row hold 1 and 3, and the left pixel goes into the high half of
  // the byte.
  EXPECT_EQ(pixelBytes(p, 1), std::vector<uint8_t>({0x13}));
}

TEST_F(Resize, ShrinkBoxesShareTheirBoundaryLines) {
  // 4 x 4 to 2 x 2: (0, 0) is source (0, 0) alone; (1, 1) averages columns and rows 0..2.
  std::vector<uint8_t> src(16 * 3);
  for (int i = 0; i < 16; ++i) src[i * 3] = src[i * 3 + 1] = src[i * 3 + 2] = (uint8_t)(i * 10);
  picPicture p = makePicture(picFormatRgb24, 4, 4, 3, src);
  ASSERT_EQ(picResize(&p, 2, 2, 1), 1);
  EXPECT_EQ(p.pixels[0], 0);
  const int sum = (0 + 10 + 20) + (40 + 50 + 60) + (80 + 90 + 100);
  // Byte 9 starts pixel (1, 1) of the 2 x 2 result; the sum is 450, so 50 is expected.
  EXPECT_EQ(p.pixels[9], sum / 9);
}

TEST_F(Resize, AlphaWeightedShrink) {
  // A wholly transparent box becomes transparent magenta; two opaque white pixels and
  // two transparent ones give alpha 127 and white.
  std::vector<uint8_t> src = {1, 2, 3, 0, 200, 200, 200, 0, 9, 9, 9, 0, 7, 7, 7, 0};
  picPicture p = makePicture(picFormatArgb32, 2, 2, 4, src);
  // A result one pixel wide and high covers source (0, 0) alone, because the first box ends at
  // position 0.
  ASSERT_EQ(picResize(&p, 1, 1, 1), 1);
  EXPECT_EQ(word32(p.pixels), 0x00FF00FFu);
  // 3 x 1 to 2 x 1: the second box covers columns 0..1 (sx = 1.5).
  src = {0, 0, 0, 0, 255, 255, 255, 255, 1, 1, 1, 1};
  p = makePicture(picFormatArgb32, 3, 1, 4, src);
  ASSERT_EQ(picResize(&p, 2, 1, 1), 1);
  EXPECT_EQ(word32(p.pixels), 0x00FF00FFu);
  // Alpha is 255 / 2 = 127, while white stays 255 because the transparent neighbour is not
  // counted.
  EXPECT_EQ(word32(p.pixels + 4), 0x7FFFFFFFu);
  // 3 x 3 to 2 x 2: result (1, 1) covers columns and rows 0..1.
  src = std::vector<uint8_t>(9 * 4, 0);
  std::memset(&src[0], 255, 4);
  std::memset(&src[4 * 4], 255, 4);
  src[4 * 4 + 0] = 10;  // blue 10 at alpha 255 averages with blue 255 to 132
  p = makePicture(picFormatArgb32, 3, 3, 4, src);
  ASSERT_EQ(picResize(&p, 2, 2, 1), 1);
  // Alpha is 510 over four pixels, 127 or 0x7F; blue is (10 + 255) / 2 = 132 or 0x84.
  EXPECT_EQ(word32(p.pixels + 12), 0x7FFFFF84u);
}

TEST_F(Resize, EnlargeSamplesAtQuarterSteps) {
  // 2 x 2 to 4 x 4 samples columns 0, 0.75, 1.5, 2.25: with a ramp 0, 100 along the row
  // the samples are 0, 75, 100 (1.5 and past the last column repeat it).
  picPicture p = makePicture(picFormatRgb24, 2, 2, 3, {0, 0, 0, 100, 100, 100, 0, 0, 0, 100, 100, 100});
  ASSERT_EQ(picResize(&p, 4, 4, 1), 1);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(p.pixels[j * 12 + 0], 0);
    EXPECT_EQ(p.pixels[j * 12 + 3], 75);
    EXPECT_EQ(p.pixels[j * 12 + 6], 100);
    EXPECT_EQ(p.pixels[j * 12 + 9], 100);
  }
}

TEST_F(Resize, ChoosesEnlargeWhenEitherSideGrows) {
  // 4 x 8 to 5 x 2: the width grows, so this is bilinear (a box shrink would average).
  std::vector<uint8_t> src = randomBytes(4 * 8 * 3, 5);
  picPicture p = makePicture(picFormatRgb24, 4, 8, 3, src);
  ASSERT_EQ(picResize(&p, 5, 2, 1), 1);
  // The height shrinks through the same bilinear sampling: its step is 9 / 2, so the rows sampled
  // are 0 and 4.5, and the others are skipped.
  EXPECT_EQ(pixelBytes(p, 5 * 2 * 3), modelEnlarge(src, 4, 8, 5, 2, k24));
}

TEST_F(Resize, EveryResizerMatchesTheModel) {
  // No side grows here, since one growing side would select the bilinear route. Some cases keep
  // one side unchanged.
  const SizeCase shrinks[] = {{8, 8, 4, 4}, {7, 5, 3, 2}, {9, 4, 9, 3}, {16, 3, 5, 3}, {5, 5, 1, 1}, {13, 11, 6, 10}};
  // Includes a side that shrinks while the other grows, and a single source pixel, where all reads
  // clamp to it.
  const SizeCase grows[] = {{2, 2, 4, 4}, {3, 5, 7, 6}, {5, 3, 16, 3}, {1, 1, 3, 2}, {10, 10, 13, 4}, {6, 2, 31, 9}};
  const Layout* layouts[] = {&k565, &k555, &k24, &k32};
  uint32_t seed = 1;
  for (const Layout* l : layouts) {
    for (const SizeCase& c : shrinks) {
      SCOPED_TRACE(::testing::Message() << "shrink format " << l->format << " " << c.w << "x" << c.h << " to "
                                        << c.nw << "x" << c.nh << " seed " << seed);
      // The seed advances after use, so the number in the trace above is the one that made this
      // picture.
      std::vector<uint8_t> src = randomBytes((size_t)c.w * c.h * l->bytes, seed++);
      picPicture p = makePicture(l->format, c.w, c.h, l->bytes, src);
      ASSERT_EQ(picResize(&p, c.nw, c.nh, 1), 1);
      EXPECT_EQ(p.width, c.nw);
      EXPECT_EQ(p.height, c.nh);
      // Shrinking 32-bit pictures needs the alpha-weighted model; enlarging uses the common one,
      // which treats alpha as a plain channel. Results are compared byte for byte, so the models
      // must run in the library's rounding mode.
      const std::vector<uint8_t> expected =
          l->format == picFormatArgb32 ? modelShrink32(src, c.w, c.h, c.nw, c.nh) : modelShrink(src, c.w, c.h, c.nw, c.nh, *l);
      EXPECT_EQ(pixelBytes(p, expected.size()), expected);
    }
    for (const SizeCase& c : grows) {
      SCOPED_TRACE(::testing::Message() << "enlarge format " << l->format << " " << c.w << "x" << c.h << " to "
                                        << c.nw << "x" << c.nh << " seed " << seed);
      std::vector<uint8_t> src = randomBytes((size_t)c.w * c.h * l->bytes, seed++);
      picPicture p = makePicture(l->format, c.w, c.h, l->bytes, src);
      ASSERT_EQ(picResize(&p, c.nw, c.nh, 1), 1);
      const std::vector<uint8_t> expected = modelEnlarge(src, c.w, c.h, c.nw, c.nh, *l);
      EXPECT_EQ(pixelBytes(p, expected.size()), expected);
    }
  }
}

TEST_F(Resize, FifteenBitShrinkKeepsTheAttributeOnlyWhereTheWholeBoxHasIt) {
  picPicture p = makePicture(picFormat555, 2, 1, 2, {0x00, 0x80, 0x00, 0x80});
  ASSERT_EQ(picResize(&p, 1, 1, 1), 1);
  EXPECT_EQ(word16(p.pixels), 0x8000u);
  // 3 x 3 to 2 x 2: result (1, 1) covers three pixels with the bit and one without.
  p = makePicture(picFormat555, 3, 3, 2, {0x00, 0x80, 0x00, 0x80, 0, 0, 0x00, 0x80, 0x1F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(picResize(&p, 2, 2, 1), 1);
  EXPECT_EQ(word16(p.pixels), 0x8000u);
  // The attribute averages to 3 / 4 = 0, and the one pixel with blue 31 gives 31 / 4 = 7.
  EXPECT_EQ(word16(p.pixels + 6), 0x0007u);
}

TEST_F(Resize, DeeperResultsRepeatTheFirstLayer) {
  std::vector<uint8_t> src = randomBytes(4 * 4 * 4, 77);
  picPicture p = makePicture(picFormatArgb32, 4, 4, 4, src);
  ASSERT_EQ(picResize(&p, 2, 2, 3), 1);
  EXPECT_EQ(p.depth, 3);
  // One 2 x 2 layer of 32-bit pixels takes 16 bytes, so the second and third layers start at 16
  // and 32.
  EXPECT_EQ(0, std::memcmp(p.pixels, p.pixels + 16, 16));
  EXPECT_EQ(0, std::memcmp(p.pixels, p.pixels + 32, 16));
}

TEST_F(Resize, RefusalsLeaveThePictureUnchanged) {
  // bpp is in bytes. The cases called too large would need 16640, 24576, 16512 and 16512 bytes,
  // all above the 16384 of a 64 x 64 picture in 32 bits; 4-bit pixels count half a byte.
  struct Case {
    const char* name;
    int format, width, height, bpp, nw, nh, nd;
  } cases[] = {
      {"zero width", picFormatRgb24, 4, 4, 3, 0, 4, 1},     {"zero height", picFormatRgb24, 4, 4, 3, 4, 0, 1},
      {"zero depth", picFormatRgb24, 4, 4, 3, 4, 4, 0},     {"negative width", picFormatArgb32, 4, 4, 4, -4, 4, 1},
      {"DXT1", picFormatDxt1, 4, 4, 1, 8, 8, 1},            {"ETC1", picFormatEtc1, 4, 4, 1, 2, 2, 1},
      {"too large 32", picFormatArgb32, 4, 4, 4, 65, 64, 1}, {"too large 24", picFormatRgb24, 4, 4, 3, 64, 64, 2},
      {"too large pal8", picFormatPal8, 4, 4, 1, 128, 129, 1}, {"too large pal4", picFormatPal4, 4, 4, 1, 256, 129, 1},
      {"format 0", picFormatNone, 4, 4, 1, 2, 2, 1},
  };
  uint8_t palette[768] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    picPicture p = makePicture(c.format, c.width, c.height, c.bpp, {1, 2, 3, 4, 5, 6}, palette);
    picPicture before = p;
    EXPECT_EQ(picResize(&p, c.nw, c.nh, c.nd), 0);
    // The fields and then the supplied bytes are compared, so a refusal has to come before either
    // is altered.
    EXPECT_EQ(0, std::memcmp(&before, &p, sizeof p));
    EXPECT_EQ(pixelBytes(p, 6), std::vector<uint8_t>({1, 2, 3, 4, 5, 6}));
  }
  // DXT1 keeps working at its own size.
  picPicture dxt = makePicture(picFormatDxt1, 4, 4, 1, {1});
  EXPECT_EQ(picResize(&dxt, 4, 4, 1), 1);
  EXPECT_EQ(picResize(nullptr, 4, 4, 1), 0);
}
