// DXT codec: the texel fetch against libsquish (the same palette entry at every texel)
// and against hand-worked values of its 5/6-bit arithmetic; the block decode equal to the
// fetch; the compressor's documented cases, its DXT3 and DXT5 blocks read back by
// libsquish, and the routes of picConvert through it.
#include <random>

#include <squish.h>

#include "tests/picture/test_picture_fixture.h"

namespace {

class Dxt : public PictureTest {
 protected:
  void SetUp() override {
    std::fesetround(FE_TOWARDZERO);
    startPictureLibrary(64, 64, 4);
  }
};

std::vector<uint8_t> block(uint16_t c0, uint16_t c1, uint32_t indices) {
  return {(uint8_t)c0, (uint8_t)(c0 >> 8), (uint8_t)c1, (uint8_t)(c1 >> 8),
          (uint8_t)indices, (uint8_t)(indices >> 8), (uint8_t)(indices >> 16), (uint8_t)(indices >> 24)};
}

// libsquish's R, G, B of the four entries of a block's palette.
std::array<std::array<uint8_t, 3>, 4> squishPalette(const std::vector<uint8_t>& b) {
  std::array<std::array<uint8_t, 3>, 4> out;
  for (uint32_t k = 0; k < 4; ++k) {
    std::vector<uint8_t> one = b;
    const uint32_t all = k * 0x55555555u;
    for (int i = 0; i < 4; ++i) one[4 + i] = (uint8_t)(all >> (8 * i));
    uint8_t rgba[64];
    squish::Decompress(rgba, one.data(), squish::kDxt1);
    out[k] = {rgba[0], rgba[1], rgba[2]};
  }
  return out;
}

TEST_F(Dxt, TexelsTakeTheEntrySquishTakes) {
  const unsigned seed = 2121;
  std::mt19937 random(seed);
  for (int n = 0; n < 20000; ++n) {
    std::vector<uint8_t> b(8);
    for (uint8_t& v : b) v = (uint8_t)random();
    if (n % 4 == 0) std::swap(b[0], b[2]), std::swap(b[1], b[3]);  // both orders of the colours
    picPicture p = makePicture(picFormatDxt1, 4, 4, 1, b);
    uint8_t rgba[64];
    squish::Decompress(rgba, b.data(), squish::kDxt1);
    const auto palette = squishPalette(b);
    uint32_t ours[4];
    for (int k = 0; k < 4; ++k) {
      std::vector<uint8_t> one = b;
      const uint32_t all = (uint32_t)k * 0x55555555u;
      for (int i = 0; i < 4; ++i) one[4 + i] = (uint8_t)(all >> (8 * i));
      picPicture q = makePicture(picFormatDxt1, 4, 4, 1, one);
      ours[k] = picDxt1Texel(0, 0, &q);
      std::memcpy(picSharedBuffer, b.data(), 8);
    }
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const uint32_t texel = picDxt1Texel(x, y, &p);
        const uint8_t* s = rgba + (y * 4 + x) * 4;
        bool matched = false;
        for (int k = 0; k < 4 && !matched; ++k) {
          const bool squishTook = palette[k][0] == s[0] && palette[k][1] == s[1] && palette[k][2] == s[2];
          matched = squishTook && ours[k] == texel;
        }
        ASSERT_TRUE(matched) << "seed " << seed << " block " << n << " texel " << x << "," << y;
      }
    }
  }
}

TEST_F(Dxt, TexelValuesFollowTheFiveSixBitArithmetic) {
  const struct {
    uint16_t c0, c1;
    int index;
    uint32_t expected;
  } cases[] = {
      // White over black: 2/3 of 31 is 20, of 63 is 42; 1/3 gives 10 and 21.
      {0xFFFF, 0x0000, 0, 0xFFF8FCF8}, {0xFFFF, 0x0000, 1, 0xFF000000},
      {0xFFFF, 0x0000, 2, 0xFF000000 | 20u << 19 | 42u << 10 | 20u << 3},
      {0xFFFF, 0x0000, 3, 0xFF000000 | 10u << 19 | 21u << 10 | 10u << 3},
      // c0 <= c1: the halves sum, and index 3 is transparent black.
      {0x0000, 0xFFFF, 2, 0xFF000000 | 15u << 19 | 31u << 10 | 15u << 3},
      {0x0842, 0x0842, 3, 0},
      {0x0000, 0xFFFF, 3, 0},
      // One channel at a time: red 3 over red 0 gives 2 and 1.
      {3 << 11, 0, 2, 0xFF000000 | 2u << 19}, {3 << 11, 0, 3, 0xFF000000 | 1u << 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.c0) + "/" + std::to_string(c.c1) + " index " + std::to_string(c.index));
    picPicture p = makePicture(picFormatDxt1, 4, 4, 1, block(c.c0, c.c1, (uint32_t)c.index * 0x55555555u));
    EXPECT_EQ(picDxt1Texel(3, 2, &p), c.expected);
  }
  picPicture notDxt = makePicture(picFormatDxt5, 4, 4, 1, block(0xFFFF, 0, 0));
  EXPECT_EQ(picDxt1Texel(0, 0, &notDxt), 0u);
}

TEST_F(Dxt, PictureDecodeEqualsTheTexelFetch) {
  std::mt19937 random(3);
  const struct {
    int width, height;
  } sizes[] = {{4, 4}, {8, 8}, {6, 6}, {5, 3}, {1, 1}, {12, 4}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    std::vector<uint8_t> blocks((size_t)picBlockBytes(s.width, s.height, 8));
    for (uint8_t& v : blocks) v = (uint8_t)random();
    picPicture p = makePicture(picFormatDxt1, s.width, s.height, 1, blocks);
    std::vector<uint32_t> expected;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) expected.push_back(picDxt1Texel(x, y, &p));
    ASSERT_EQ(picConvert(&p, picTargetArgb32), 1);
    EXPECT_EQ(p.format, picFormatArgb32);
    EXPECT_EQ(p.bytesPerPixel, 4);
    std::vector<uint32_t> got(expected.size());
    std::memcpy(got.data(), p.pixels, got.size() * 4);
    EXPECT_EQ(got, expected);
  }
}

// Pixels of R, G, B, A into one block's slots through the gatherer.
std::vector<uint8_t> encodeColour(const std::vector<uint8_t>& rgba, int mode, int bw = 4, int bh = 4) {
  uint8_t slots[64];
  picDxtGatherBlock(slots, rgba.data(), bw, bw, bh, 4);
  std::vector<uint8_t> out(8);
  picDxtEncodeColorBlock(out.data(), bw, bh, mode, slots);
  return out;
}

std::vector<uint8_t> repeated(std::initializer_list<uint8_t> pixel, int count) {
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), pixel);
  return out;
}

TEST_F(Dxt, ColourBlockCases) {
  // One opaque colour: two equal words, index 0 everywhere.
  const uint16_t grey = (100 >> 3) << 11 | (100 >> 2) << 5 | (100 >> 3);
  EXPECT_EQ(encodeColour(repeated({100, 100, 100, 255}, 16), 1), block(grey, grey, 0));
  // Endpoints 1 apart in green are pushed apart (m = 2, k = 4: green 101 gains 8), then
  // every pixel is nearest to the lower endpoint.
  std::vector<uint8_t> twoGreens = repeated({100, 100, 100, 255}, 8);
  const std::vector<uint8_t> other = repeated({100, 101, 100, 255}, 8);
  twoGreens.insert(twoGreens.end(), other.begin(), other.end());
  EXPECT_EQ(encodeColour(twoGreens, 1), block(12 << 11 | 27 << 5 | 12, 12 << 11 | 25 << 5 | 12, 0x55555555));
  // One pixel of alpha 100 makes a three-colour block with index 3 there.
  std::vector<uint8_t> holed = repeated({200, 40, 40, 255}, 8);
  const std::vector<uint8_t> blue = repeated({40, 40, 200, 255}, 8);
  holed.insert(holed.end(), blue.begin(), blue.end());
  holed[5 * 4 + 3] = 100;
  const std::vector<uint8_t> b = encodeColour(holed, 1);
  EXPECT_LE(word16(b.data()), word16(b.data() + 2));
  const uint32_t indices = word32(b.data() + 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(((indices >> (2 * i)) & 3) == 3, i == 5) << i;
  // Alpha counts for nothing in the DXT3 and DXT5 colour blocks.
  EXPECT_NE((word32(encodeColour(holed, 3).data() + 4) >> 10) & 3, 3u);
}

TEST_F(Dxt, TwentyFourBitPicturesNeverUseTheTransparentIndex) {
  std::mt19937 random(24);
  for (int n = 0; n < 300; ++n) {
    std::vector<uint8_t> rgb(16 * 3);
    const int kind = n % 3;
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = kind == 0 ? (uint8_t)random() : (uint8_t)(random() % 16 + (kind == 1 ? 120 : 0));
    std::vector<uint8_t> out(8);
    picDxt1Compress(3, 4, 4, rgb.data(), 1, out.data());
    if (word16(out.data()) > word16(out.data() + 2)) continue;
    const uint32_t indices = word32(out.data() + 4);
    for (int i = 0; i < 16; ++i) ASSERT_NE((indices >> (2 * i)) & 3, 3u) << n;
  }
}

TEST_F(Dxt, EdgeBlocksUseOnlyTheirCoveredPixels) {
  // A 6 x 6 picture: red where the right and bottom blocks cover it, the block count 2 x 2.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) rgb.insert(rgb.end(), x >= 4 || y >= 4 ? std::initializer_list<uint8_t>{255, 0, 0} : std::initializer_list<uint8_t>{0, 0, 255});
  std::vector<uint8_t> out(32);
  picDxt1Compress(3, 6, 6, rgb.data(), 1, out.data());
  const uint16_t red = 31 << 11, blue = 31;
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), block(blue, blue, 0));
  for (int k = 1; k < 4; ++k) EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8 * k, out.begin() + 8 * k + 8), block(red, red, 0)) << k;
  // Any other mode writes nothing.
  std::vector<uint8_t> untouched(32, 0xAB);
  picDxt1Compress(3, 6, 6, rgb.data(), 4, untouched.data());
  EXPECT_EQ(untouched, std::vector<uint8_t>(32, 0xAB));
}

std::vector<uint8_t> alphaBlock(const std::vector<int>& alphas) {
  uint8_t slots[64] = {0};
  for (int i = 0; i < 16; ++i) slots[i * 4 + 3] = (uint8_t)alphas[i];
  std::vector<uint8_t> out(8);
  picDxtEncodeAlphaBlock(out.data(), slots, 4, 4);
  return out;
}

int alphaIndex(const std::vector<uint8_t>& b, int i) {
  uint64_t bits = 0;
  for (int k = 0; k < 6; ++k) bits |= (uint64_t)b[2 + k] << (8 * k);
  return (int)((bits >> (3 * i)) & 7);
}

TEST_F(Dxt, AlphaBlockCases) {
  const std::vector<uint8_t> opaque = alphaBlock(std::vector<int>(16, 255));
  EXPECT_EQ(opaque[0], 255);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(alphaIndex(opaque, i), 0);
  std::vector<int> cut(16, 255);
  for (int i = 0; i < 8; ++i) cut[i] = 0;
  const std::vector<uint8_t> both = alphaBlock(cut);
  EXPECT_EQ(both[0], 255);
  EXPECT_EQ(both[1], 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(alphaIndex(both, i), i < 8 ? 1 : 0) << i;
}

TEST_F(Dxt, ThreeAndFiveBlocksReadBackThroughSquish) {
  std::mt19937 random(35);
  const int width = 12, height = 8;
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgba.insert(rgba.end(), {(uint8_t)(x * 20), (uint8_t)(y * 30), (uint8_t)(100 + x * y),
                               (uint8_t)(x < 4 ? (x * 70 + y * 9) : x < 8 ? (random() % 2) * 255 : 128 + y * 4)});
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    std::vector<uint8_t> out((size_t)picBlockBytes(width, height, 16));
    picDxt1Compress(4, width, height, rgba.data(), mode, out.data());
    std::vector<uint8_t> back(rgba.size());
    squish::DecompressImage(back.data(), width, height, out.data(), mode == 2 ? squish::kDxt3 : squish::kDxt5);
    int alphaError = 0, colourError = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
      alphaError += std::abs(back[i + 3] - rgba[i + 3]);
      for (int c = 0; c < 3; ++c) colourError += std::abs(back[i + c] - rgba[i + c]);
      // DXT3 keeps the top four bits of alpha exactly.
      if (mode == 2) {
        ASSERT_EQ(back[i + 3] >> 4, rgba[i + 3] >> 4) << i / 4;
      }
    }
    // Mean errors per pixel: the colour block is the same in both modes.
    EXPECT_LE(alphaError / (width * height), mode == 2 ? 8 : 4);
    EXPECT_LE(colourError / (3 * width * height), 8);
  }
}

TEST_F(Dxt, ConvertRoutesThroughTheCompressor) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 6 * 5; ++i) rgb.insert(rgb.end(), {(uint8_t)(i * 8), (uint8_t)(255 - i * 3), (uint8_t)(i * i)});
  std::vector<uint8_t> expected(32);
  picDxt1Compress(3, 6, 5, rgb.data(), 1, expected.data());
  picPicture p = makePicture(picFormatRgb24, 6, 5, 3, rgb);
  ASSERT_EQ(picConvert(&p, picTargetDxt1), 1);
  EXPECT_EQ(p.format, picFormatDxt1);
  EXPECT_EQ(p.bytesPerPixel, 3) << "the bytes-per-pixel field keeps its value";
  EXPECT_EQ(pixelBytes(p, 32), expected);
  // From 32-bit: the same blocks, with an alpha hole taking index 3.
  picPicture q = makePicture(picFormatRgb24, 6, 5, 3, rgb);
  ASSERT_EQ(picConvert(&q, picTargetArgb32), 1);
  q.pixels[3] = 0;
  ASSERT_EQ(picConvert(&q, picTargetDxt1), 1);
  EXPECT_EQ(q.bytesPerPixel, 4);
  EXPECT_EQ(word32(q.pixels + 4) & 3, 3u);
  EXPECT_EQ(pixelBytes(q, 32).size(), 32u);
  // DXT1 decodes on the way to every plain format and to ETC1 (powers of two only).
  picPicture d = makePicture(picFormatDxt1, 4, 4, 1, block(0xF800, 0x001F, 0));
  ASSERT_EQ(picConvert(&d, picTargetRgb24), 1);
  EXPECT_EQ(pixelBytes(d, 3), std::vector<uint8_t>({248, 0, 0}));
  picPicture e = makePicture(picFormatDxt1, 4, 4, 1, block(0xF800, 0x001F, 0));
  ASSERT_EQ(picConvert(&e, picTargetEtc1), 1);
  EXPECT_EQ(e.format, picFormatEtc1);
}

}  // namespace
