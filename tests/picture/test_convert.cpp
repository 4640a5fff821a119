// Pixel-format conversion: the pair converters by a table of exact pixels, the colour
// key, round trips, the route rules and the failures that must leave the picture alone.
#include <random>

#include "tests/picture/test_picture_fixture.h"

namespace {

// The palette is a member, so a picture can point at it for the whole of a test, and it is filled
// afresh before each one.
class Convert : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    // Entry 0 black, 1 the colour key, 2 (0x12, 0x34, 0x56), 3 white, rest 0x40.
    std::memset(palette, 0x40, sizeof palette);
    // Twelve bytes make four R, G, B triples. The other 252 entries keep 0x40 in each channel,
    // which is why index 0x80 in the grey case comes out as 0xFF404040.
    const uint8_t first[] = {0, 0, 0, 255, 0, 255, 0x12, 0x34, 0x56, 255, 255, 255};
    std::memcpy(palette, first, sizeof first);
  }
  uint8_t palette[768];
};

// One conversion of a single-row picture. Both byte vectors are in memory order, and the length of
// the expected one decides how much of the result is compared, so anything written behind it goes
// unchecked.
struct PairCase {
  const char* name;
  int format, width, bytesPerPixel;
  std::vector<uint8_t> in;
  int target;
  int resultFormat, resultBytesPerPixel;
  std::vector<uint8_t> out;
};

// Low byte first, so 0x08CA becomes CA 08. The casts are needed because a braced list does not
// accept a narrowing conversion.
std::vector<uint8_t> le16(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words) b.insert(b.end(), {(uint8_t)w, (uint8_t)(w >> 8)});
  return b;
}
// Same order for 32-bit pixels: 0xFF123456 lies in memory as 56 34 12 FF, that is blue, green,
// red, alpha.
std::vector<uint8_t> le32(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words) b.insert(b.end(), {(uint8_t)w, (uint8_t)(w >> 8), (uint8_t)(w >> 16), (uint8_t)(w >> 24)});
  return b;
}

}  // namespace

TEST_F(Convert, PairConvertersGiveExactPixels) {
  // Narrowing cuts low bits: 0x12, 0x34, 0x56 gives 2, 6, 10 in 15-bit (2 << 10 | 6 << 5 | 10 =
  // 0x08CA) and 2, 13, 10 in 16-bit (0x11AA). Widening only shifts, without repeating the top
  // bits, so a full 16-bit white becomes 248, 252, 248. From 15 to 16 bits green gains a zero low
  // bit, 31 to 62, hence 0xFFDF. In 4-bit input the high nibble is the left pixel.
  const PairCase cases[] = {
      {"pal8 to 32: key transparent", picFormatPal8, 3, 1, {1, 2, 3}, picTargetArgb32, picFormatArgb32, 4,
       le32({0x00FF00FF, 0xFF123456, 0xFFFFFFFF})},
      {"grey to 32: opaque grey", picFormatGrey8, 2, 1, {2, 0x80}, picTargetArgb32, picFormatArgb32, 4,
       le32({0xFF123456, 0xFF404040})},
      {"pal4 to 32: key stays opaque", picFormatPal4, 4, 1, {0x12, 0x30}, picTargetArgb32, picFormatArgb32, 4,
       le32({0xFFFF00FF, 0xFF123456, 0xFFFFFFFF, 0xFF000000})},
      {"pal4 odd width drops the last column", picFormatPal4, 3, 1, {0x21}, picTargetRgb24, picFormatRgb24, 3,
       {0x12, 0x34, 0x56, 255, 0, 255, 0, 0, 0}},
      {"pal8 to 24", picFormatPal8, 2, 1, {2, 3}, picTargetRgb24, picFormatRgb24, 3,
       {0x12, 0x34, 0x56, 255, 255, 255}},
      {"pal8 to 15", picFormatPal8, 2, 1, {2, 3}, picTarget555, picFormat555, 2, le16({0x08CA, 0x7FFF})},
      {"pal8 to 16", picFormatPal8, 2, 1, {2, 3}, picTarget565, picFormat565, 2, le16({0x11AA, 0xFFFF})},
      {"pal4 to 15", picFormatPal4, 2, 1, {0x23}, picTarget555, picFormat555, 2, le16({0x08CA, 0x7FFF})},
      {"pal4 to 16", picFormatPal4, 2, 1, {0x23}, picTarget565, picFormat565, 2, le16({0x11AA, 0xFFFF})},
      {"24 to 32", picFormatRgb24, 1, 3, {0x12, 0x34, 0x56}, picTargetArgb32, picFormatArgb32, 4,
       le32({0xFF123456})},
      {"24 to 16", picFormatRgb24, 1, 3, {0x12, 0x34, 0x56}, picTarget565, picFormat565, 2, le16({0x11AA})},
      {"24 to 15", picFormatRgb24, 1, 3, {0x12, 0x34, 0x56}, picTarget555, picFormat555, 2, le16({0x08CA})},
      {"16 to 15", picFormat565, 2, 2, le16({0xFFFF, 0x07E0}), picTarget555, picFormat555, 2,
       le16({0x7FFF, 0x03E0})},
      {"16 to 24", picFormat565, 1, 2, le16({0xFFFF}), picTargetRgb24, picFormatRgb24, 3, {248, 252, 248}},
      {"16 to 32", picFormat565, 2, 2, le16({0xFFFF, 0x0821}), picTargetArgb32, picFormatArgb32, 4,
       le32({0xFFF8FCF8, 0xFF080408})},
      {"15 to 16", picFormat555, 2, 2, le16({0x7FFF, 0x8421}), picTarget565, picFormat565, 2,
       le16({0xFFDF, 0x0841})},
      {"15 to 32 ignores bit 15", picFormat555, 2, 2, le16({0x7FFF, 0xFC00}), picTargetArgb32, picFormatArgb32, 4,
       le32({0xFFF8F8F8, 0xFFF80000})},
      {"15 to 24", picFormat555, 1, 2, le16({0x8421}), picTargetRgb24, picFormatRgb24, 3, {8, 8, 8}},
      {"32 to 24 drops alpha", picFormatArgb32, 1, 4, le32({0x80123456}), picTargetRgb24, picFormatRgb24, 3,
       {0x12, 0x34, 0x56}},
      {"32 to 15", picFormatArgb32, 1, 4, le32({0x00123456}), picTarget555, picFormat555, 2, le16({0x08CA})},
      {"32 to 16", picFormatArgb32, 1, 4, le32({0x80123456}), picTarget565, picFormat565, 2, le16({0x11AA})},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Relies on the numbering of the formats: the ones that look colours up in a palette come
    // first, up to picFormatGrey8.
    const bool paletted = c.format <= picFormatGrey8;
    picPicture p = makePicture(c.format, c.width, 1, c.bytesPerPixel, c.in, paletted ? palette : nullptr);
    // Taken before the call, because the result has to end up at the address the picture already
    // had, even though the conversion passes through the work buffer.
    uint8_t* pixels = p.pixels;
    ASSERT_EQ(picConvert(&p, c.target), 1);
    EXPECT_EQ(p.format, c.resultFormat);
    EXPECT_EQ(p.bytesPerPixel, c.resultBytesPerPixel);
    EXPECT_EQ(p.pixels, pixels);
    // None of the targets in the table is a palette format, so a picture that came with a palette
    // must have dropped it.
    EXPECT_EQ(p.palette, nullptr);
    EXPECT_EQ(pixelBytes(p, c.out.size()), c.out);
  }
}

TEST_F(Convert, EveryPairConverterRefusesAPictureWithoutPaletteOrRoom) {
  // The converters are called directly here, without picConvert in front, so each has to make its
  // own checks.
  int (*const fromPalette[])(picPicture*) = {picPal4To555, picPal8To555, picPal4To565, picPal8To565,
                                             picPal4ToRgb24, picPal8ToRgb24, picPal4ToArgb, picPal8ToArgb};
  for (auto convert : fromPalette) {
    // No palette is passed. The four distinct pixel bytes would show a converter that began
    // writing before it refused.
    picPicture p = makePicture(picFormatPal8, 2, 2, 1, {1, 2, 3, 4});
    EXPECT_EQ(convert(&p), 0);
    EXPECT_EQ(p.format, picFormatPal8);
    EXPECT_EQ(pixelBytes(p, 4), std::vector<uint8_t>({1, 2, 3, 4}));
  }
  // A library for 3 bytes a pixel: a 24-bit picture of the full size has no room for 32.
  startPictureLibrary(32, 32, 3);
  // The picture fills the 32 * 32 * 3 = 3072 bytes exactly, while 32-bit pixels would take 4096.
  // The converter and the route through picConvert must both notice this before they touch a pixel
  // or the format.
  picPicture p = makePicture(picFormatRgb24, 32, 32, 3, {0x12, 0x34, 0x56});
  EXPECT_EQ(picRgb24ToArgb(&p), 0);
  EXPECT_EQ(p.format, picFormatRgb24);
  EXPECT_EQ(pixelBytes(p, 3), std::vector<uint8_t>({0x12, 0x34, 0x56}));
  EXPECT_EQ(picConvert(&p, picTargetArgb32), 0);
  EXPECT_EQ(p.format, picFormatRgb24);
  // Going to 16-bit shrinks the picture to 2048 bytes, so room cannot be the reason for this
  // refusal; the depth of 0 is.
  p.depth = 0;
  EXPECT_EQ(picRgb24To565(&p), 0);
  EXPECT_EQ(picRgb24To565(nullptr), 0);
}

TEST_F(Convert, RoundTripsGiveBackTheirInput) {
  // 24 -> 32 -> 24 over random pixels of an odd-sized picture.
  std::mt19937 rng(1234);
  // 7 x 5 pixels make 105 bytes, with rows of 21 bytes that are no multiple of four, so a
  // converter that padded its rows would not give the same bytes back.
  std::vector<uint8_t> rgb(7 * 5 * 3);
  for (auto& b : rgb) b = (uint8_t)rng();
  picPicture p = makePicture(picFormatRgb24, 7, 5, 3, rgb);
  ASSERT_EQ(picConvert(&p, picTargetArgb32), 1);
  ASSERT_EQ(picConvert(&p, picTargetRgb24), 1);
  EXPECT_EQ(pixelBytes(p, rgb.size()), rgb);

  // 15 -> 16 -> 15 over every 15-bit colour (bit 15 clear: 16-bit has no place for it).
  startPictureLibrary(256, 128, 2);
  std::vector<uint8_t> words;
  // 256 x 128 is 32768 pixels, one for each value of v, stored low byte first. The trip loses
  // nothing because green only gains a zero low bit on the way to 16-bit and loses that same bit
  // on the way back.
  for (uint32_t v = 0; v < 32768; ++v) words.insert(words.end(), {(uint8_t)v, (uint8_t)(v >> 8)});
  picPicture q = makePicture(picFormat555, 256, 128, 2, words);
  ASSERT_EQ(picConvert(&q, picTarget565), 1);
  ASSERT_EQ(picConvert(&q, picTarget555), 1);
  EXPECT_EQ(q.format, picFormat555);
  EXPECT_EQ(pixelBytes(q, words.size()), words);
}

TEST_F(Convert, ResultIsExchangedWithTheWorkBuffer) {
  picPicture p = makePicture(picFormatRgb24, 2, 1, 3, {1, 2, 3, 4, 5, 6});
  // Two 32-bit pixels take 8 bytes but the source has only 6. Marking bytes 6 and 7 makes all 8
  // exchanged bytes known, and shows that the exchange covers the size of the result and not that
  // of the source.
  std::memset(picSharedBuffer + 6, 0xEE, 2);
  ASSERT_EQ(picConvert(&p, picTargetArgb32), 1);
  // The work buffer holds what the first 8 bytes of the pixel area held before.
  EXPECT_EQ(std::vector<uint8_t>(picWorkBuffer, picWorkBuffer + 8),
            std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 0xEE, 0xEE}));
}

TEST_F(Convert, TargetZeroCopiesEveryFormatIntoTheWorkBuffer) {
  // Steps through the format numbers as a gapless range. The same 8 bytes serve for each format,
  // since keeping the format copies them without decoding.
  for (int format = picFormatPal4; format <= picFormatEtc1; ++format) {
    SCOPED_TRACE(format);
    picPicture p = makePicture(format, 2, 2, 2, {9, 8, 7, 6, 5, 4, 3, 2});
    // Cleared in each round, or the bytes left by the previous format would satisfy the comparison
    // without a copy.
    std::memset(picWorkBuffer, 0, 8);
    ASSERT_EQ(picConvert(&p, picTargetKeep), 1);
    EXPECT_EQ(p.format, format);
    EXPECT_EQ(std::vector<uint8_t>(picWorkBuffer, picWorkBuffer + 8), pixelBytes(p, 8));
  }
}

TEST_F(Convert, ColourCountOfTheFormatIsWrittenOnEntry) {
  // Formats 11 and 12 expect the 1234 that the loop puts in beforehand: for these two the count
  // stays as it was, while the others overwrite it.
  const struct {
    int format;
    uint32_t count;
  } cases[] = {{1, 16},         {2, 256},        {3, 256},  {4, 32768},        {5, 65536},
               {6, 16000000},   {7, 4000000000u}, {8, 4000000000u}, {9, 4000000000u}, {10, 4000000000u},
               {11, 1234},      {12, 1234},      {13, 4000000000u}};
  for (const auto& c : cases) {
    picPicture p = makePicture(c.format, 4, 4, 1, {0});
    p.colourCount = 1234;
    picConvert(&p, 42);  // fails, but only after the count
    EXPECT_EQ(p.colourCount, c.count) << "format " << c.format;
  }
}

TEST_F(Convert, OwnFormatSucceedsAndChangesOnlyTheColourCount) {
  // Grey8 counts as already being in the 8-bit palette target: it succeeds and stays Grey8 instead
  // of turning into Pal8.
  const struct {
    int format, target;
  } keeps[] = {{picFormatPal4, picTargetPal4}, {picFormatPal8, picTargetPal8}, {picFormatGrey8, picTargetPal8},
               {picFormat555, picTarget555},   {picFormat565, picTarget565},   {picFormatRgb24, picTargetRgb24},
               {picFormatArgb32, picTargetArgb32}, {picFormatDxt1, picTargetDxt1}, {picFormatEtc1, picTargetEtc1}};
  for (const auto& k : keeps) {
    picPicture p = makePicture(k.format, 4, 4, 1, {1, 2, 3, 4});
    // Set even for formats that have no use for a palette, so that a route which clears the
    // pointer shows up in the comparison of the records.
    p.palette = palette;
    picPicture before = p;
    ASSERT_EQ(picConvert(&p, k.target), 1) << "format " << k.format;
    // Takes over the one field that may change, so that the memcmp below demands equality of the
    // rest, pointers included.
    before.colourCount = p.colourCount;
    EXPECT_EQ(0, std::memcmp(&before, &p, sizeof p)) << "format " << k.format;
    EXPECT_EQ(pixelBytes(p, 4), std::vector<uint8_t>({1, 2, 3, 4}));
  }
  // The ETC1 target still needs power-of-two sizes.
  picPicture etc = makePicture(picFormatEtc1, 6, 4, 1, {0});
  // The picture is already ETC1, yet a width of 6 still makes the request fail.
  EXPECT_EQ(picConvert(&etc, picTargetEtc1), 0);
}

TEST_F(Convert, RefusedRequestsLeaveThePictureUnchanged) {
  struct Case {
    const char* name;
    int format, width, height, target;
    // Set only where the missing palette must not be what causes the refusal.
    bool withPalette;
  } cases[] = {
      {"target 9", picFormatRgb24, 2, 2, 9, false},
      {"negative target", picFormatRgb24, 2, 2, -1, false},
      {"format 14", 14, 2, 2, picTargetArgb32, false},
      {"format 0", picFormatNone, 2, 2, picTargetKeep, false},
      {"zero width", picFormatRgb24, 0, 2, picTargetArgb32, false},
      {"DXT3 to 32", picFormatDxt3, 4, 4, picTargetArgb32, false},
      {"DXT5 to DXT1", picFormatDxt5, 4, 4, picTargetDxt1, false},
      {"ETC1 of 6 x 4", picFormatRgb24, 6, 4, picTargetEtc1, false},
      {"pal8 without palette to 15", picFormatPal8, 4, 4, picTarget555, false},
      {"pal8 without palette to 16", picFormatPal8, 4, 4, picTarget565, false},
      {"pal8 without palette to 24", picFormatPal8, 4, 4, picTargetRgb24, false},
      {"pal8 without palette to 32", picFormatPal8, 4, 4, picTargetArgb32, false},
      {"pal8 without palette to DXT1", picFormatPal8, 4, 4, picTargetDxt1, false},
      {"pal8 without palette to ETC1", picFormatPal8, 4, 4, picTargetEtc1, false},
      // Without room for the quantizer's tables the palette routes fail before they start.
      {"24 to 8-bit palette", picFormatRgb24, 4, 4, picTargetPal8, false},
      {"pal8 to 4-bit palette", picFormatPal8, 4, 4, picTargetPal4, true},
      // The PVRTC decoder wraps with a mask: other sizes are refused.
      {"PVRTC of 12 x 8 to 32", picFormatPvrtc4, 12, 8, picTargetArgb32, false},
      {"DXT3 to ETC1", picFormatDxt3, 4, 4, picTargetEtc1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes per pixel is 3 whatever the format, so that a converter which had already stored its
    // own value before failing would be caught.
    picPicture p = makePicture(c.format, c.width, c.height, 3, {5, 6, 7, 8}, c.withPalette ? palette : nullptr);
    EXPECT_EQ(picConvert(&p, c.target), 0);
    EXPECT_EQ(p.format, c.format);
    EXPECT_EQ(p.bytesPerPixel, 3);
    EXPECT_EQ(pixelBytes(p, 4), std::vector<uint8_t>({5, 6, 7, 8}));
  }
  EXPECT_EQ(picConvert(nullptr, picTargetArgb32), 0);
  picPicture noPixels = makePicture(picFormatRgb24, 1, 1, 3, {0});
  // The rest of the record is valid, so the null pixel pointer alone has to stop the conversion.
  noPixels.pixels = nullptr;
  EXPECT_EQ(picConvert(&noPixels, picTargetArgb32), 0);
}

TEST_F(Convert, JpegEntryConvertsLikeTheRouteConverter) {
  picPicture a = makePicture(picFormatRgb24, 2, 1, 3, {1, 2, 3, 250, 251, 252});
  // Called directly rather than through picConvert. The result has the layout of the 24 to 32 case
  // in the pair table: alpha 0xFF on top, then red, so 1, 2, 3 reads as 0xFF010203.
  ASSERT_EQ(picRgbToArgb(&a), 1);
  EXPECT_EQ(a.format, picFormatArgb32);
  EXPECT_EQ(pixelBytes(a, 8), le32({0xFF010203, 0xFFFAFBFC}));
}
