// Colour quantizer: exact palettes when the picture has few colours (every source
// format), the colour key's own entry, 4-bit packing row by row, the early returns, the
// work-buffer limit, and the routes of picConvert that go through it.
#include <set>

#include "tests/picture/test_picture_fixture.h"

namespace {

// A work buffer large enough for the quantizer's tables.
class Quantize : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fesetround(FE_TOWARDZERO);
    startPictureLibrary(512, 512, 4);
  }
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

struct Rgb {
  uint8_t r, g, b;
  bool operator<(const Rgb& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// The colours as pixels of a format (channels chosen so that every format holds them
// exactly: multiples of 8, green a multiple of 8 too).
std::vector<uint8_t> encode(int format, const std::vector<Rgb>& colours) {
  std::vector<uint8_t> out;
  for (const Rgb& c : colours) {
    switch (format) {
      case picFormat555: {
        const uint32_t v = (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
        out.insert(out.end(), {(uint8_t)v, (uint8_t)(v >> 8)});
        break;
      }
      case picFormat565: {
        const uint32_t v = (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
        out.insert(out.end(), {(uint8_t)v, (uint8_t)(v >> 8)});
        break;
      }
      case picFormatRgb24: out.insert(out.end(), {c.r, c.g, c.b}); break;
      default: out.insert(out.end(), {c.b, c.g, c.r, 0x80}); break;
    }
  }
  return out;
}

int bytesOf(int format) { return format == picFormatRgb24 ? 3 : format == picFormatArgb32 ? 4 : 2; }

Rgb entry(const picPicture& p, int index) {
  const uint8_t* e = p.palette + index * 3;
  return {e[0], e[1], e[2]};
}

// Index of pixel (x, y) of a 4- or 8-bit picture.
int indexAt(const picPicture& p, int x, int y) {
  if (p.format == picFormatPal8) return p.pixels[y * p.width + x];
  const uint8_t b = p.pixels[y * (p.width / 2) + x / 2];
  return x & 1 ? b & 15 : b >> 4;
}

const Rgb kMagenta = {255, 0, 255};
const Rgb kBlack = {0, 0, 0};

const int kSourceFormats[] = {picFormat555, picFormat565, picFormatRgb24, picFormatArgb32};

}  // namespace

TEST_F(Quantize, FewColoursGiveExactlyThoseColoursInEveryFormat) {
  const std::vector<Rgb> colours = {{200, 16, 40}, {8, 248, 96}, {64, 64, 240}, {200, 16, 40},
                                    {8, 248, 96},  {64, 64, 240}, {64, 64, 240}, {8, 248, 96}};
  for (int format : kSourceFormats) {
    SCOPED_TRACE(format);
    picPicture p = makePicture(format, 4, 2, bytesOf(format), encode(format, colours));
    ASSERT_EQ(picQuantize(&p, 256), 1);
    EXPECT_EQ(p.format, picFormatPal8);
    EXPECT_EQ(p.bytesPerPixel, 1);
    EXPECT_EQ(p.palette, picSharedPalette);
    std::set<int> used;
    for (int i = 0; i < 8; ++i) {
      used.insert(p.pixels[i]);
      EXPECT_EQ(entry(p, p.pixels[i]), colours[i]) << "pixel " << i;
    }
    EXPECT_EQ(used, std::set<int>({0, 1, 2}));
  }
}

TEST_F(Quantize, UpToTheColourCountEveryColourIsKeptExactly) {
  // 200 colours in 200 different cells of the grid, each used by several pixels.
  std::vector<Rgb> colours;
  for (int i = 0; i < 200 * 3; ++i) {
    const int k = (i * 7) % 200;
    colours.push_back({(uint8_t)((k % 8) * 32 + 8), (uint8_t)((k / 8 % 5) * 48), (uint8_t)((k / 40) * 56)});
  }
  for (int format : {picFormatRgb24, picFormatArgb32}) {
    SCOPED_TRACE(format);
    picPicture p = makePicture(format, 30, 20, bytesOf(format), encode(format, colours));
    ASSERT_EQ(picQuantize(&p, 256), 1);
    ASSERT_EQ(p.format, picFormatPal8);
    std::set<int> used;
    for (int i = 0; i < 600; ++i) {
      used.insert(p.pixels[i]);
      ASSERT_EQ(entry(p, p.pixels[i]), colours[i]) << "pixel " << i;
    }
    EXPECT_EQ(used.size(), 200u);
  }
}

TEST_F(Quantize, ManyColoursStayCloseAndUseEveryEntry) {
  // A smooth 64 x 64 ramp of 4096 colours into 256 and into 16.
  std::vector<Rgb> colours;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) colours.push_back({(uint8_t)(x * 4), (uint8_t)(y * 4), (uint8_t)((x + y) * 2)});
  for (int count : {256, 16}) {
    SCOPED_TRACE(count);
    picPicture p = makePicture(picFormatRgb24, 64, 64, 3, encode(picFormatRgb24, colours));
    ASSERT_EQ(picQuantize(&p, count), 1);
    EXPECT_EQ(p.format, count == 16 ? picFormatPal4 : picFormatPal8);
    std::set<int> used;
    int64_t error = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const int index = indexAt(p, x, y);
        used.insert(index);
        const Rgb got = entry(p, index), want = colours[y * 64 + x];
        error += std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b);
      }
    }
    EXPECT_EQ((int)used.size(), count);
    // Mean error per channel: 256 boxes over this ramp stay within a few steps.
    EXPECT_LT(error / (64 * 64 * 3), count == 256 ? 4 : 20);
  }
}

TEST_F(Quantize, TheColourKeyKeepsEntryZero) {
  const std::vector<Rgb> colours = {{200, 16, 40}, kMagenta, {8, 248, 96}, {64, 64, 240}, kMagenta, {64, 64, 240}};
  for (int format : kSourceFormats) {
    SCOPED_TRACE(format);
    std::vector<uint8_t> bytes = encode(format, colours);
    if (format == picFormat555) bytes[3] |= 0x80;  // the attribute bit does not hide the key
    picPicture p = makePicture(format, 3, 2, bytesOf(format), bytes);
    ASSERT_EQ(picQuantize(&p, 256), 1);
    ASSERT_EQ(p.format, picFormatPal8);
    EXPECT_EQ(entry(p, 0), kMagenta);
    std::set<Rgb> rest;
    for (int i = 1; i <= 4; ++i) rest.insert(entry(p, i));
    // The key pixels are counted as black, so black takes an entry of its own.
    EXPECT_EQ(rest, std::set<Rgb>({{200, 16, 40}, {8, 248, 96}, {64, 64, 240}, kBlack}));
    for (int i = 0; i < 6; ++i) {
      if (colours[i] == kMagenta) {
        EXPECT_EQ(p.pixels[i], 0) << i;
      } else {
        EXPECT_GE(p.pixels[i], 1) << i;
        EXPECT_EQ(entry(p, p.pixels[i]), colours[i]) << i;
      }
    }
  }
}

TEST_F(Quantize, SixteenColoursPackTwoAByteRowByRow) {
  // Width 3: each row holds one byte (the odd last column is lost), so row 1 starts at
  // byte 1 and does not drift into row 0's last pixel.
  const std::vector<Rgb> colours = {{200, 16, 40}, {8, 248, 96}, kMagenta, {64, 64, 240}, kMagenta, {8, 248, 96}};
  picPicture p = makePicture(picFormatRgb24, 3, 2, 3, encode(picFormatRgb24, colours));
  std::memset(picSharedBuffer + 18, 0xEE, 4);
  ASSERT_EQ(picQuantize(&p, 16), 1);
  EXPECT_EQ(p.format, picFormatPal4);
  EXPECT_EQ(p.bytesPerPixel, 1);
  EXPECT_EQ(entry(p, 0), kMagenta);
  EXPECT_EQ(entry(p, indexAt(p, 0, 0)), colours[0]);
  EXPECT_EQ(entry(p, indexAt(p, 1, 0)), colours[1]);
  EXPECT_EQ(entry(p, indexAt(p, 0, 1)), colours[3]);
  EXPECT_EQ(indexAt(p, 1, 1), 0);
  EXPECT_EQ(picSharedBuffer[18], 0xEE);

  // A picture of many colours into 16 with the key: at most 15 colours plus the key.
  std::vector<Rgb> ramp;
  for (int i = 0; i < 256; ++i) ramp.push_back(i % 17 == 0 ? kMagenta : Rgb{(uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i * 3)});
  p = makePicture(picFormatArgb32, 16, 16, 4, encode(picFormatArgb32, ramp));
  ASSERT_EQ(picQuantize(&p, 16), 1);
  EXPECT_EQ(p.format, picFormatPal4);
  for (int i = 0; i < 256; ++i) {
    const int index = indexAt(p, i % 16, i / 16);
    EXPECT_EQ(index == 0, ramp[i] == kMagenta) << i;
  }
}

TEST_F(Quantize, OneColourGivesOneEntryAndLeavesTheRestOfThePalette) {
  std::memset(picSharedPalette, 0x55, sizeof picSharedPalette);
  picPicture p = makePicture(picFormatRgb24, 4, 4, 3, encode(picFormatRgb24, std::vector<Rgb>(16, {40, 80, 120})));
  ASSERT_EQ(picQuantize(&p, 256), 1);
  EXPECT_EQ(entry(p, 0), (Rgb{40, 80, 120}));
  EXPECT_EQ(entry(p, 1), (Rgb{0x55, 0x55, 0x55}));
  for (int i = 0; i < 16; ++i) ASSERT_EQ(p.pixels[i], 0);
  // A caller's own palette receives the colours in place of the shared one.
  uint8_t own[768] = {};
  p = makePicture(picFormatRgb24, 2, 1, 3, encode(picFormatRgb24, {{8, 8, 8}, {8, 8, 8}}), own);
  ASSERT_EQ(picQuantize(&p, 256), 1);
  EXPECT_EQ(p.palette, own);
  EXPECT_EQ(entry(p, 0), (Rgb{8, 8, 8}));
}

TEST_F(Quantize, PicturesThatNeedNoWorkOrCannotBeQuantized) {
  uint8_t palette[768] = {};
  // Palette pictures with few enough colours come back unchanged.
  picPicture p = makePicture(picFormatPal4, 4, 1, 1, {0x12, 0x34}, palette);
  EXPECT_EQ(picQuantize(&p, 16), 1);
  EXPECT_EQ(p.format, picFormatPal4);
  EXPECT_EQ(pixelBytes(p, 2), std::vector<uint8_t>({0x12, 0x34}));
  palette[3] = 9;  // one colour that is not black
  p = makePicture(picFormatPal8, 2, 1, 1, {1, 0}, palette);
  EXPECT_EQ(picQuantize(&p, 16), 1);
  EXPECT_EQ(p.format, picFormatPal8);
  // More than 16 non-black entries into 16: read through the palette.
  for (int i = 0; i < 20; ++i) palette[i * 3] = (uint8_t)(8 + i * 8);
  p = makePicture(picFormatPal8, 4, 1, 1, {0, 5, 19, 5}, palette);
  ASSERT_EQ(picQuantize(&p, 16), 1);
  EXPECT_EQ(p.format, picFormatPal4);
  EXPECT_EQ(p.palette, palette);
  EXPECT_EQ(palette[indexAt(p, 1, 0) * 3], 48);
  EXPECT_EQ(palette[indexAt(p, 2, 0) * 3], 160);

  const struct {
    const char* name;
    int format, colours;
    bool withPalette;
  } refused[] = {{"grey", picFormatGrey8, 256, true},     {"DXT1", picFormatDxt1, 256, false},
                 {"format 0", picFormatNone, 256, false}, {"8-bit without palette", picFormatPal8, 16, false},
                 {"1 colour", picFormatRgb24, 1, false},  {"257 colours", picFormatRgb24, 257, false}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    picPicture q = makePicture(c.format, 4, 4, 1, std::vector<uint8_t>(48, 7), c.withPalette ? palette : nullptr);
    EXPECT_EQ(picQuantize(&q, c.colours), 0);
    EXPECT_EQ(q.format, c.format);
  }
  picPicture bad = makePicture(picFormatRgb24, 0, 4, 3, {0});
  EXPECT_EQ(picQuantize(&bad, 256), 0);
  bad = makePicture(picFormatRgb24, 600, 600, 3, {0});
  EXPECT_EQ(picQuantize(&bad, 256), 0);
  EXPECT_EQ(picQuantize(nullptr, 256), 0);
}

TEST_F(Quantize, ConvertRoutesThroughTheQuantizer) {
  const std::vector<Rgb> colours = {{200, 16, 40}, kMagenta, {8, 248, 96}, {64, 64, 240}};
  // 32-bit to 8-bit palette and back: the key returns as a transparent pixel.
  picPicture p = makePicture(picFormatArgb32, 2, 2, 4, encode(picFormatArgb32, colours));
  ASSERT_EQ(picConvert(&p, picTargetPal8), 1);
  EXPECT_EQ(p.format, picFormatPal8);
  ASSERT_EQ(picConvert(&p, picTargetArgb32), 1);
  EXPECT_EQ(pixelBytes(p, 16), std::vector<uint8_t>({40, 16, 200, 255, 255, 0, 255, 0, 96, 248, 8, 255,
                                                     240, 64, 64, 255}));
  // Every uncompressed source reaches both palette targets.
  uint8_t palette[768] = {};
  for (int i = 0; i < 4; ++i) std::memcpy(palette + i * 3, &colours[i], 3);
  const struct {
    int format, bytesPerPixel;
    std::vector<uint8_t> bytes;
  } sources[] = {{picFormatPal4, 1, {0x01, 0x23}},  {picFormatPal8, 1, {0, 1, 2, 3}},
                 {picFormat555, 2, encode(picFormat555, colours)}, {picFormat565, 2, encode(picFormat565, colours)},
                 {picFormatRgb24, 3, encode(picFormatRgb24, colours)}};
  for (const auto& s : sources) {
    for (int target : {picTargetPal4, picTargetPal8}) {
      SCOPED_TRACE(::testing::Message() << "format " << s.format << " target " << target);
      const int width = s.format == picFormatPal4 ? 2 : 2;
      picPicture q = makePicture(s.format, width, 2, s.bytesPerPixel, s.bytes, s.format <= picFormatPal8 ? palette : nullptr);
      ASSERT_EQ(picConvert(&q, target), 1);
      EXPECT_EQ(q.format, target == picTargetPal4 ? picFormatPal4 : picFormatPal8);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(entry(q, indexAt(q, i % 2, i / 2)), colours[i]) << i;
    }
  }
}

TEST(QuantizeSmallBuffer, AWorkBufferBelowTheTablesFailsEveryQuantization) {
  std::fesetround(FE_TOWARDZERO);
  startPictureLibrary(64, 64, 4);  // 16384-byte buffers
  const std::vector<uint8_t> pixels = {1, 2, 3, 255, 0, 255, 7, 8, 9, 255, 0, 255};
  picPicture p = makePicture(picFormatRgb24, 2, 2, 3, pixels);
  // Through picConvert the route fails before it changes the picture.
  EXPECT_EQ(picConvert(&p, picTargetPal8), 0);
  EXPECT_EQ(p.format, picFormatRgb24);
  EXPECT_EQ(pixelBytes(p, 12), pixels);
  uint8_t palette[768] = {};
  picPicture q = makePicture(picFormatPal8, 2, 2, 1, {0, 1, 2, 3}, palette);
  EXPECT_EQ(picConvert(&q, picTargetPal4), 0);
  EXPECT_EQ(q.format, picFormatPal8);
  // Called itself, it fails with the key pixels blackened.
  p = makePicture(picFormatRgb24, 2, 2, 3, pixels);
  EXPECT_EQ(picQuantize(&p, 256), 0);
  EXPECT_EQ(p.format, picFormatRgb24);
  EXPECT_EQ(pixelBytes(p, 12), std::vector<uint8_t>({1, 2, 3, 0, 0, 0, 7, 8, 9, 0, 0, 0}));
  std::fesetround(FE_TONEAREST);
}
