// The library's memory: block size, carving, moving a caller's picture in, exchange.
#include <cstdint>
#include <numeric>

#include "tests/picture/test_picture_fixture.h"

// One buffer is 1024 * 1024 * 4 = 4194304 bytes. Two of them plus 64 bytes of room for alignment
// make 8388672.
TEST(PictureMemory, BuiltInProfileLimitsGiveTwoFourMegabyteBuffers) {
  picConfig& config = startPictureLibrary(1024, 1024, 4);
  EXPECT_EQ(config.memSize, 8388672u);
  EXPECT_EQ(picBufferSize, 4194304u);
  const uintptr_t base = (uintptr_t)config.memBase;
  const uintptr_t shared = (uintptr_t)picSharedBuffer;
  EXPECT_EQ(shared % 32, 0u);
  // The shared buffer lies strictly above the base, even when the base is already aligned, so
  // between 1 and 32 bytes are given up in front of it.
  EXPECT_GT(shared, base);
  EXPECT_LE(shared, base + 32);
  // 4194304 is a multiple of 32, so the work buffer can follow directly without a gap.
  EXPECT_EQ((uintptr_t)picWorkBuffer, shared + picBufferSize);
  EXPECT_LE((uintptr_t)picWorkBuffer + picBufferSize, base + config.memSize);
  EXPECT_EQ(picGetConfig(), &config);
}

TEST(PictureMemory, BuffersAreCarvedInsideAnUnalignedBlockAndCleared) {
  // A buffer size that is not a multiple of 32 and a base off the 32-byte grid.
  picConfig config{5, 3, 3, 0, nullptr};
  ASSERT_EQ(picMemSize(&config), 1);
  // Each buffer is 5 * 3 * 3 = 45 bytes, so the block is 90 + 64 = 154 bytes.
  EXPECT_EQ(config.memSize, 5u * 3 * 3 * 2 + 64);
  // The 7 extra bytes let the base be moved off the grid, and the 0xAB fill makes any byte that
  // picInit fails to clear visible.
  std::vector<uint8_t> block(config.memSize + 7, 0xAB);
  config.memBase = block.data() + 7;
  ASSERT_EQ(picInit(&config), 1);
  EXPECT_EQ((uintptr_t)picSharedBuffer % 32, 0u);
  EXPECT_EQ((uintptr_t)picWorkBuffer % 32, 0u);
  // Not an equality: 45 bytes after an aligned start is off the grid, so the work buffer begins at
  // least 64 bytes after the shared one.
  EXPECT_GE(picWorkBuffer, picSharedBuffer + picBufferSize);
  EXPECT_LE(picWorkBuffer + picBufferSize, (uint8_t*)config.memBase + config.memSize);
  for (uint32_t i = 0; i < picBufferSize; ++i) {
    ASSERT_EQ(picSharedBuffer[i], 0);
    ASSERT_EQ(picWorkBuffer[i], 0);
  }
  // The library still points into the local block, which is freed when this test ends, so it is
  // started again with other memory and the usual limits.
  startPictureLibrary(64, 64, 4);
}

TEST(PictureMemory, BadConfigurationsAreRefusedWithoutChange) {
  EXPECT_EQ(picMemSize(nullptr), 0);
  EXPECT_EQ(picInit(nullptr), 0);
  // The last two cases need 2^34 and 2^32 bytes for one buffer. Both would wrap to 0 in 32 bits
  // and look small.
  struct Case {
    int width, height, bpp;
  } cases[] = {{0, 64, 4}, {64, -1, 4}, {64, 64, 0}, {65536, 65536, 4}, {32768, 32768, 4}};
  for (const Case& c : cases) {
    picConfig config{c.width, c.height, c.bpp, 77, nullptr};
    EXPECT_EQ(picMemSize(&config), 0) << c.width << "x" << c.height << "x" << c.bpp;
    // 77 was put there beforehand, so a refused call must not have stored a size.
    EXPECT_EQ(config.memSize, 77u);
  }
  // A block smaller than the limits need, or none at all.
  uint8_t* shared = picSharedBuffer;
  std::vector<uint8_t> small(100);
  // These limits need 64 * 64 * 4 * 2 + 64 = 32832 bytes, and the block offers 100.
  picConfig tooSmall{64, 64, 4, 100, small.data()};
  EXPECT_EQ(picInit(&tooSmall), 0);
  picConfig noBlock{64, 64, 4, 64 * 64 * 4 * 2 + 64, nullptr};
  EXPECT_EQ(picInit(&noBlock), 0);
  // A refused picInit leaves the buffers of the running library in place.
  EXPECT_EQ(picSharedBuffer, shared);
}

TEST(PictureMemory, CheckSizeHoldsEveryLimit) {
  startPictureLibrary(64, 32, 3);
  // Each limit holds by itself, not just the product: 1 x 33 x 1 is only 33 bytes but is too high.
  // -3 x -3 gives a positive product, so signs must be checked field by field, and 65536 x 65536
  // would wrap to 0 in 32 bits.
  struct Case {
    int64_t width, height, bpp;
    int expected;
  } cases[] = {
      {64, 32, 3, 1}, {1, 1, 1, 1},  {0, 5, 1, 0},  {5, 0, 1, 0},          {65, 1, 1, 0},
      {1, 33, 1, 0},  {1, 1, 4, 0},  {-3, -3, 1, 0}, {65536, 65536, 1, 0}, {64, 32, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picCheckSize("test", c.width, c.height, c.bpp), c.expected) << c.width << "x" << c.height;
  }
  startPictureLibrary(64, 64, 4);
}

class SharedBuffers : public PictureTest {};

TEST_F(SharedBuffers, GreyWithoutPaletteGetsTheGreyRamp) {
  // The fill of 7 proves that the ramp was written by the call and was not there already.
  std::memset(picSharedPalette, 7, sizeof picSharedPalette);
  uint8_t pixels[4] = {1, 2, 3, 4};
  picPicture p{};
  p.format = picFormatGrey8;
  p.width = 2;
  p.height = 2;
  // A depth of 3 goes in and must come back as 1.
  p.depth = 3;
  p.bytesPerPixel = 1;
  p.pixels = pixels;
  ASSERT_EQ(picUseSharedBuffers(&p), 1);
  EXPECT_EQ(p.pixels, picSharedBuffer);
  EXPECT_EQ(p.palette, picSharedPalette);
  EXPECT_EQ(p.depth, 1);
  EXPECT_EQ(pixelBytes(p, 4), std::vector<uint8_t>({1, 2, 3, 4}));
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(picSharedPalette[i * 3], i);
    ASSERT_EQ(picSharedPalette[i * 3 + 2], i);
  }
}

TEST_F(SharedBuffers, PalettesAreCopiedOrLeftAndTrueColourLosesIt) {
  std::memset(picSharedPalette, 9, sizeof picSharedPalette);
  picPicture p8{};
  p8.format = picFormatPal8;
  p8.width = p8.height = 1;
  p8.bytesPerPixel = 1;
  ASSERT_EQ(picUseSharedBuffers(&p8), 1);  // no pixels, no palette: shared palette unchanged
  EXPECT_EQ(p8.palette, picSharedPalette);
  EXPECT_EQ(picSharedPalette[100], 9);

  uint8_t own[768];
  std::iota(own, own + 256, 0);
  // The counter runs on past 255 and is cut to a byte, so own[512] receives 256 and holds 0.
  std::iota(own + 256, own + 768, 0);
  p8.palette = own;
  ASSERT_EQ(picUseSharedBuffers(&p8), 1);
  EXPECT_EQ(p8.palette, picSharedPalette);
  EXPECT_EQ(0, std::memcmp(picSharedPalette, own, 768));

  picPicture p32{};
  p32.format = picFormatArgb32;
  p32.width = p32.height = 1;
  p32.bytesPerPixel = 4;
  p32.palette = own;
  // The pixels are already in the shared buffer, so only the palette has to change here.
  p32.pixels = picSharedBuffer;
  ASSERT_EQ(picUseSharedBuffers(&p32), 1);
  EXPECT_EQ(p32.palette, nullptr);
}

TEST_F(SharedBuffers, RefusesMissingAndOversizedPictures) {
  EXPECT_EQ(picUseSharedBuffers(nullptr), 0);
  picPicture empty{};
  // Having its pixels in place does not help a record whose sizes are 0.
  empty.pixels = picSharedBuffer;
  EXPECT_EQ(picUseSharedBuffers(&empty), 0);
  // Larger than the buffers: refused rather than copied past them.
  std::vector<uint8_t> big(65 * 64 * 4);
  picPicture p{};
  p.format = picFormatArgb32;
  // 65 * 64 * 4 = 16640 bytes, against 64 * 64 * 4 = 16384 in a buffer.
  p.width = 65;
  p.height = 64;
  p.depth = 1;
  p.bytesPerPixel = 4;
  p.pixels = big.data();
  EXPECT_EQ(picUseSharedBuffers(&p), 0);
  EXPECT_EQ(p.pixels, big.data());
}

TEST(PictureMemory, SwapExchangesTheSameBytesAtEveryStepWidth) {
  // 6 bytes go one by one, 12 in 4-byte steps, 16 in 8-byte steps; unaligned areas too.
  for (uint32_t n : {0u, 1u, 6u, 12u, 16u, 20u, 24u}) {
    // With the areas starting at offset 1, one byte before and two bytes after each serve as
    // guards that must keep their values.
    std::vector<uint8_t> a(n + 3), b(n + 3);
    std::iota(a.begin(), a.end(), 0);
    std::iota(b.begin(), b.end(), 100);
    std::vector<uint8_t> a0 = a, b0 = b;
    picSwapBuffers(a.data() + 1, b.data() + 1, n);
    for (uint32_t i = 0; i < n + 3; ++i) {
      const bool inside = i >= 1 && i < n + 1;
      ASSERT_EQ(a[i], inside ? b0[i] : a0[i]) << "n=" << n << " i=" << i;
      ASSERT_EQ(b[i], inside ? a0[i] : b0[i]) << "n=" << n << " i=" << i;
    }
  }
}

TEST_F(SharedBuffers, RecordsWhoseSizeOverflowsAreRefusedEverywhere) {
  // Products of four 32-bit fields that pass 64 bits; 65536^4 wraps to exactly 0.
  const struct {
    // The third case stays within 64 bits, but its product is -2^34, which is negative and has
    // only zeros in its low 32 bits.
    int32_t width, height, depth, bpp;
  } cases[] = {{INT32_MAX, INT32_MAX, INT32_MAX, 4}, {65536, 65536, 65536, 65536}, {65536, 65536, 1, -4}};
  std::vector<uint8_t> outside(64, 0x3C);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " x " << c.depth << " x " << c.bpp);
    // A refused call must not have written any output, so the whole work buffer is marked here and
    // checked after all formats have run.
    std::memset(picWorkBuffer, 0xA5, picBufferSize);
    for (int format : {picFormatPal4, picFormatRgb24, picFormatArgb32}) {
      picPicture p{};
      p.format = format;
      p.width = c.width;
      p.height = c.height;
      p.depth = c.depth;
      p.bytesPerPixel = c.bpp;
      p.palette = picSharedPalette;
      p.pixels = picSharedBuffer;
      EXPECT_EQ(picConvert(&p, picTargetKeep), 0) << format;
      EXPECT_EQ(picConvert(&p, picTarget565), 0) << format;
      EXPECT_EQ(picResize(&p, c.width, c.height, c.depth), 0) << format;
      // The target is small enough to fit, so the refusal has to come from the size of the source.
      EXPECT_EQ(picResize(&p, 2, 2, 1), 0) << format;
      // With the pixels outside the library's buffers, accepting the record would mean copying the
      // claimed size out of a 64-byte area.
      p.pixels = outside.data();
      EXPECT_EQ(picUseSharedBuffers(&p), 0) << format;
    }
    for (uint32_t i = 0; i < picBufferSize; ++i) ASSERT_EQ(picWorkBuffer[i], 0xA5) << "work buffer byte " << i;
  }
}
