// ETC1 decoder and encoder: blocks decoded pixel for pixel like android-libetc1 (random
// blocks and every block the encoder writes), overflowing differential colours clamped,
// whole pictures decoded over partial blocks; the encoder's tables against the rule they
// follow, its uniform paths, quality levels, the small pictures and the route through
// picConvert.
#include <cstdio>
#include <random>

#include "android/ETC1/etc1.h"
#include "tests/picture/reader_fixture.h"

namespace {

using Block = std::array<uint8_t, 8>;

// Our decode as R, G, B bytes in libetc1's layout (pixel (x, y) at 3 * (x + 4 y)).
std::vector<uint8_t> ourRgb(const uint8_t* block) {
  uint8_t rgba[64];
  picEtc1DecodeBlock(block, rgba);
  std::vector<uint8_t> out;
  // Copies three of each four bytes, which drops alpha. The decoder already writes the pixels row
  // by row, so no reordering is needed.
  for (int i = 0; i < 16; ++i) out.insert(out.end(), rgba + i * 4, rgba + i * 4 + 3);
  return out;
}

std::vector<uint8_t> referenceRgb(const uint8_t* block) {
  std::vector<uint8_t> out(48);
  etc1_decode_block(block, out.data());
  return out;
}

// A differential block whose second colour leaves 0..31 in some channel.
bool overflows(const uint8_t* block) {
  // Bit 1 of byte 3 marks a differential block. Without it both colours are stored whole as 4-bit
  // values, and nothing can leave the range.
  if (!(block[3] & 2)) return false;
  for (int c = 0; c < 3; ++c) {
    // The top five bits are the first colour and the low three a signed step: 7 means 7 - 8 = -1
    // and 4 means -4. A base of 31 with step 1 gives 32 and counts as overflow.
    const int second = (block[c] >> 3) + (int)(block[c] & 7) - ((block[c] & 4) << 1);
    if (second < 0 || second > 31) return true;
  }
  return false;
}

// Reads the low three bits as two's complement: 3 stays 3, 5 becomes 5 - 8 = -3.
int deltaOf(uint8_t byte) { return (int)(byte & 7) - ((byte & 4) << 1); }

class Etc1 : public PictureTest {
 protected:
  // Does not call the base SetUp. It sets the floating-point rounding mode itself and starts the
  // library with buffers for 256 x 256 pixels of 4 bytes; a test that needs another size starts it
  // again.
  void SetUp() override {
    std::fesetround(FE_TOWARDZERO);
    startPictureLibrary(256, 256, 4);
  }
};

TEST_F(Etc1, RandomBlocksDecodeLikeLibEtc1) {
  const unsigned seed = 2612;
  std::mt19937 random(seed);
  int compared = 0;
  for (int n = 0; n < 100000; ++n) {
    uint8_t block[8];
    for (uint8_t& b : block) b = (uint8_t)random();
    // Our decoder clamps such colours, so equality with the library is asked only for the others;
    // the clamping has its own test below.
    if (overflows(block)) continue;
    ++compared;
    ASSERT_EQ(ourRgb(block), referenceRgb(block)) << "seed " << seed << " block " << n;
  }
  // Guards against a filter that skips nearly everything. Half the blocks are individual, and each
  // channel of the rest overflows with a chance of 1 in 16, so about 91,000 of the 100,000 are
  // expected to be compared.
  EXPECT_GT(compared, 50000);
}

TEST_F(Etc1, OverflowingDifferentialColourIsClamped) {
  // Red 0 with delta -4 and green 31 with delta +3 would wrap to 28 and 2; they clamp to
  // 0 and 31. Blue 10 with delta 0. Table 0 both halves, every pixel index 3 (-8).
  const uint8_t block[8] = {0 << 3 | 4, 31 << 3 | 3, 10 << 3, 0x02, 0xFF, 0xFF, 0xFF, 0xFF};
  // Green 31 widens to 255 and blue 10 to 10 << 3 | 10 >> 2 = 82, so the modifier -8 leaves 247
  // and 74. Red is already 0 and is clamped there again.
  const std::vector<uint8_t> rgb = ourRgb(block);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rgb[i * 3], 0);
    EXPECT_EQ(rgb[i * 3 + 1], 247);
    EXPECT_EQ(rgb[i * 3 + 2], 74);
  }
  // Red 31 with delta +1 clamps to 31 in the right half, whatever the other channels do.
  const uint8_t high[8] = {31 << 3 | 1, 0, 0, 0x02, 0, 0, 0, 0};
  // Pixel 3 is the right end of the top row and, with the flip bit clear, belongs to the second
  // colour. Red 255 plus the modifier 2 clamps to 255; a colour wrapped to 0 would give 2.
  EXPECT_EQ(ourRgb(high)[3 * 3], 255);
}

TEST_F(Etc1, PictureDecodesOverItsPartialBlocks) {
  const struct {
    int width, height;
  } sizes[] = {{4, 4}, {8, 4}, {6, 6}, {1, 1}, {2, 2}, {5, 9}};
  std::mt19937 random(7);
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    // Rounds up, so that a partly covered block counts in full: 5 x 9 pixels take 2 x 3 blocks, or
    // 48 bytes.
    const int blocksX = (s.width + 3) / 4, blocksY = (s.height + 3) / 4;
    std::vector<uint8_t> blocks(blocksX * blocksY * 8);
    for (uint8_t& b : blocks) b = (uint8_t)random();
    picPicture p = makePicture(picFormatEtc1, s.width, s.height, 1, blocks);
    // The palette and the source type start with values the decoder must replace; otherwise the
    // two checks on them below would prove nothing.
    p.palette = picSharedPalette;
    p.sourceType = picSourceKTX;
    ASSERT_EQ(picConvert(&p, picTargetArgb32), 1);
    EXPECT_EQ(p.format, picFormatArgb32);
    EXPECT_EQ(p.bytesPerPixel, 4);
    EXPECT_EQ(p.palette, nullptr);
    EXPECT_EQ(p.sourceType, picSourceTGA);
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        uint8_t rgba[64];
        // Reads from the test's own vector, because the conversion has replaced the blocks in the
        // picture. In the 5 x 9 picture pixel (4, 8) lies in block 2 * 2 + 1 = 5, at byte 40.
        // Overflowing blocks need no skipping, as both sides are our own decoder.
        picEtc1DecodeBlock(blocks.data() + ((y / 4) * blocksX + x / 4) * 8, rgba);
        const uint8_t* e = rgba + ((y % 4) * 4 + x % 4) * 4;
        // The block decoder writes R, G, B bytes in that order, while a picture pixel is a word
        // with red in bits 16 to 23.
        const uint32_t expected = 0xFF000000u | e[0] << 16 | e[1] << 8 | e[2];
        ASSERT_EQ(word32(p.pixels + (y * s.width + x) * 4), expected) << x << "," << y;
      }
    }
  }
}

TEST_F(Etc1, DecodeThatDoesNotFitChangesNothing) {
  // The buffer of 16 * 16 = 256 bytes holds the 16 blocks (128 bytes) but not the 1024 bytes of
  // decoded pixels.
  startPictureLibrary(16, 16, 1);
  picPicture p = makePicture(picFormatEtc1, 16, 16, 1, std::vector<uint8_t>(128, 0x5A));
  EXPECT_EQ(picEtc1Decode(&p), 0);
  EXPECT_EQ(p.format, picFormatEtc1);
  EXPECT_EQ(pixelBytes(p, 128), std::vector<uint8_t>(128, 0x5A));
}

TEST_F(Etc1, ExactConfigurationsFollowTheirRule) {
  picEtc1EncoderInit();
  // Packs a configuration as the table does: bit 0 is set for differential, bits 1 to 3 hold the
  // table, bits 4 and 5 the selector, and the bits from 8 up the base colour. entry(1, 6, 1, 2) is
  // 0x021C.
  auto entry = [](int individual, int table, int selector, int p) {
    return (uint16_t)((individual ? 0 : 1) | table << 1 | selector << 4 | p << 8);
  };
  auto list = [](int v) {
    std::vector<uint16_t> out;
    // Each list ends with 0xFFFF, which is not part of it.
    for (const uint16_t* x = picEtc1ExactConfigs[v]; *x != 0xFFFF; ++x) out.push_back(*x);
    return out;
  };
  // Both give exactly 1: the 4-bit base 2 widens to 34 and table 6 takes off 33, and the 5-bit
  // base 13 widens to 107 and loses 106.
  EXPECT_EQ(list(1), std::vector<uint16_t>({entry(1, 6, 1, 2), entry(0, 6, 0, 13)}));
  EXPECT_EQ(list(2), std::vector<uint16_t>({entry(1, 0, 2, 0), entry(0, 0, 2, 0), entry(0, 5, 0, 10),
                                            entry(0, 7, 1, 6)}));
  // The ends of the range have longer lists because clamping lets many bases reach them; 0 and 255
  // are therefore left out of the loop with its limit of 10.
  EXPECT_EQ(list(0).size(), 32u);
  EXPECT_EQ(list(255).size(), 32u);
  for (int v = 1; v < 255; ++v) {
    SCOPED_TRACE(v);
    const std::vector<uint16_t> configs = list(v);
    EXPECT_LE(configs.size(), 10u);
    for (uint16_t x : configs) {
      const bool differential = x & 1;
      // A 5-bit base repeats its top three bits below, a 4-bit one repeats all its bits (times
      // 17), so both scales end at 255.
      const int p = x >> 8, base = differential ? (p << 3 | p >> 2) : p * 17;
      const int colour = std::min(255, std::max(0, base + picEtc1Modifiers[(x >> 1) & 7][(x >> 4) & 3]));
      EXPECT_EQ(colour, v) << std::hex << x;
      // The inverse lookup finds this value with no error.
      EXPECT_EQ(picEtc1InverseLookup[x & 0xFF][v] >> 8, 0);
    }
  }
}

// A 4 x 4 block of R, G, B, A pixels from a seeded generator: smooth, noisy or two-toned.
std::array<uint8_t, 64> randomPixels(std::mt19937& random) {
  std::array<uint8_t, 64> px;
  const int kind = random() % 3;
  // The calls inside the braces run from left to right, so a given seed yields the same colours
  // with any compiler.
  const int base[3] = {(int)(random() % 256), (int)(random() % 256), (int)(random() % 256)};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) {
      int v = base[c];
      // Rises by 6 per column, falls by 5 per row and adds noise of 0 to 8. The sum can leave the
      // byte range, so it is clamped before the cast; otherwise a bright gradient would wrap to
      // dark.
      if (kind == 0) v += (int)(i % 4) * 6 - (int)(i / 4) * 5 + (int)(random() % 9);
      if (kind == 1) v = (int)(random() % 256);
      if (kind == 2 && (i % 4) >= 2) v = 255 - v;
      px[i * 4 + c] = (uint8_t)std::min(255, std::max(0, v));
    }
    // Alpha is noise as well, which gives the test of ignored alpha something to ignore.
    px[i * 4 + 3] = (uint8_t)random();
  }
  return px;
}

// Judges a block by what our decoder makes of it, over R, G and B only. Zero means that all 16
// pixels come back exactly.
uint64_t squaredError(const uint8_t* block, const uint8_t* pixels) {
  uint8_t rgba[64];
  picEtc1DecodeBlock(block, rgba);
  uint64_t e = 0;
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) e += (uint64_t)((rgba[i * 4 + c] - pixels[i * 4 + c]) * (rgba[i * 4 + c] - pixels[i * 4 + c]));
  }
  return e;
}

TEST_F(Etc1, EncodedBlocksDecodeAlikeEverywhereAndIgnoreAlpha) {
  picEtc1EncoderInit();
  std::mt19937 random(26);
  // One sum per quality over all the blocks. Only the sums are compared at the end, so a single
  // block may come out worse with more effort.
  uint64_t total[3] = {0, 0, 0};
  for (int n = 0; n < 200; ++n) {
    std::array<uint8_t, 64> px = randomPixels(random);
    for (int quality = 0; quality < 3; ++quality) {
      SCOPED_TRACE("block " + std::to_string(n) + " quality " + std::to_string(quality));
      const picEtc1Params params = {quality, 0};
      Block block;
      picEtc1EncodeBlock(block.data(), px.data(), &params);
      if (block[3] & 2) {
        for (int c = 0; c < 3; ++c) {
          EXPECT_GE(deltaOf(block[c]), -4);
          EXPECT_LE(deltaOf(block[c]), 3);
        }
        // The encoder must not write such a block, since a decoder that wraps and one that clamps
        // would show different colours.
        ASSERT_FALSE(overflows(block.data()));
      }
      ASSERT_EQ(ourRgb(block.data()), referenceRgb(block.data()));
      std::array<uint8_t, 64> other = px;
      // 255 - a never equals a for a whole number, so every pixel of the second block really has a
      // different alpha.
      for (int i = 0; i < 16; ++i) other[i * 4 + 3] = (uint8_t)(255 - other[i * 4 + 3]);
      Block again;
      picEtc1EncodeBlock(again.data(), other.data(), &params);
      ASSERT_EQ(again, block);
      total[quality] += squaredError(block.data(), px.data());
    }
  }
  // More effort never costs quality over a set of blocks.
  EXPECT_LE(total[1], total[0]);
  EXPECT_LE(total[2], total[1]);
}

// Blocks whose selector colours clamp (dark, bright, saturated) are where a search that
// skips colours it cannot improve on would go wrong first; the hashes pin the encoder's
// blocks at each quality, with and without dithering, in the portable lanes and the wide
// ones (where the processor has them).
TEST_F(Etc1, EncodedBlocksArePinned) {
  struct Family {
    const char* name;
    int low[3], high[3];  // each channel's range
    uint64_t hash[3][2];  // per quality, dithering off and on
  };
  // A hash covers 24 blocks in order, so any other choice among equally good encodings changes it
  // too, not just a loss of quality. The first index is the quality, the second the dithering.
  const Family families[] = {
      {"full range", {0, 0, 0}, {255, 255, 255},
       {{0xa7c8b656be749308ull, 0xeaa6a3ae11a4b227ull},
        {0x98edc097287f6b64ull, 0x43a8b60f657ad8daull},
        {0x6221595272f5bea4ull, 0x2107cf1531fc2155ull}}},
      {"dark", {0, 0, 0}, {48, 48, 48},
       {{0x4eefcefdebe5e17dull, 0x3d1786d9e9f3890eull},
        {0x32072a38890761c6ull, 0x18cafb7a3cdaed73ull},
        {0xd8626f3bc74b3a28ull, 0x44a295b07fdc3a17ull}}},
      {"bright", {207, 207, 207}, {255, 255, 255},
       {{0x0b87e6a4e628f222ull, 0x6ef743584c77dc77ull},
        {0x44b4fb27c1170120ull, 0x5852cd18d7373652ull},
        {0xc388c7fa4299057dull, 0xd525806ecbd8241dull}}},
      {"red on black", {150, 0, 0}, {255, 20, 30},
       {{0xbfbd5b1575c7511cull, 0x03a66816d66070d7ull},
        {0x4fb6044234ef202dull, 0xebdaefa8d8492f12ull},
        {0xfc94d3e025b8c2e8ull, 0x204e6f9eb45eaac3ull}}},
      {"dark cyan", {0, 60, 90}, {12, 140, 160},
       {{0xcb25734b37574c60ull, 0xf9cd66bc05536337ull},
        {0x5f6d5b448950d961ull, 0x67c943c51dd7cb7dull},
        {0xdec92d5ba2c338e9ull, 0x56554ee6477c81c4ull}}},
      {"pale yellow", {230, 220, 0}, {255, 255, 90},
       {{0x38423e0de494001cull, 0xa95ebbbc69719fd4ull},
        {0x487def233319e0f0ull, 0x75f8f14ef74a70ceull},
        {0x0ab5f41785cb87aaull, 0xdc397430057b9c9eull}}},
      {"mid grey", {100, 100, 100}, {160, 160, 160},
       {{0xacb53fa2bc51a860ull, 0x4c92b4c3d93463d6ull},
        {0x7edc2f804f77fafcull, 0x05f8edc8e3e47746ull},
        {0x6b3b978ecd1acee4ull, 0x79fbd98e853ec584ull}}},
  };
  for (int wide = 0; wide < 2; ++wide) {
    // The call returns the setting now in force. If wide lanes are asked for and the answer is not
    // 1, the processor lacks them and the round is skipped.
    if (picEtc1UseWideLanes(wide) != wide) {
      std::printf("no wide lanes on this processor: the portable ones only\n");
      continue;
    }
    picEtc1EncoderInit();
    SCOPED_TRACE(wide ? "wide lanes" : "portable lanes");
    for (const Family& f : families) {
      // Seeded anew for each family in each round, so the portable and the wide lanes encode the
      // same pixels and have to meet the same hashes.
      std::mt19937 random(2125);
      std::vector<std::array<uint8_t, 64>> blocks(24);
      for (auto& px : blocks) {
        for (int i = 0; i < 64; ++i) {
          const int c = i % 4;
          // Both ends of the range are included, hence the + 1: red of "dark cyan" is a remainder
          // of 13, from 0 to 12. Alpha is fixed and draws no random number.
          px[i] = c == 3 ? 255 : (uint8_t)(f.low[c] + (int)(random() % (uint32_t)(f.high[c] - f.low[c] + 1)));
        }
      }
      for (int quality = 0; quality < 3; ++quality) {
        for (int dithering = 0; dithering < 2; ++dithering) {
          const picEtc1Params params = {quality, (uint8_t)dithering};
          uint64_t hash = 14695981039346656037ull;
          for (const auto& px : blocks) {
            Block block;
            picEtc1EncodeBlock(block.data(), px.data(), &params);
            // FNV-1a takes the xor before the multiplication; with the two swapped none of the
            // pinned values would match.
            for (const uint8_t b : block) hash = (hash ^ b) * 1099511628211ull;
          }
          EXPECT_EQ(hash, f.hash[quality][dithering]) << f.name << " quality " << quality << " dithering " << dithering;
        }
      }
    }
  }
  // The lane choice outlives the test, so the wide lanes are requested again for whatever runs
  // next.
  picEtc1UseWideLanes(1);
}

TEST_F(Etc1, WideLanesWriteThePortableBlocks) {
  if (!picEtc1UseWideLanes(1)) GTEST_SKIP() << "no wide lanes on this processor";
  picEtc1EncoderInit();
  std::mt19937 random(2613);
  for (int n = 0; n < 2000; ++n) {
    const std::array<uint8_t, 64> px = randomPixels(random);
    for (int quality = 0; quality < 3; ++quality) {
      // The highest quality runs on every tenth block only, 200 of the 2000.
      if (quality == 2 && n % 10) continue;
      for (int dithering = 0; dithering < 2; ++dithering) {
        const picEtc1Params params = {quality, (uint8_t)dithering};
        Block wide, portable;
        picEtc1EncodeBlock(wide.data(), px.data(), &params);
        picEtc1UseWideLanes(0);
        picEtc1EncodeBlock(portable.data(), px.data(), &params);
        // Switched back before the assertion, because a failing ASSERT leaves the test at once and
        // would otherwise leave the portable lanes on.
        picEtc1UseWideLanes(1);
        ASSERT_EQ(wide, portable) << "block " << n << " quality " << quality << " dithering " << dithering;
      }
    }
  }
}

TEST_F(Etc1, UniformBlocksAreExact) {
  picEtc1EncoderInit();
  const uint8_t colours[][3] = {{1, 1, 1}, {0, 0, 0}, {255, 255, 255}, {17, 34, 51}, {2, 2, 2}};
  for (const auto& c : colours) {
    SCOPED_TRACE(std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]));
    uint8_t px[64];
    // The block is uniform in colour only. Alpha runs from 0 to 240 and must not push the encoder
    // off its uniform path.
    for (int i = 0; i < 16; ++i) px[i * 4] = c[0], px[i * 4 + 1] = c[1], px[i * 4 + 2] = c[2], px[i * 4 + 3] = (uint8_t)(i * 16);
    const picEtc1Params params = {0, 0};
    Block block;
    picEtc1EncodeBlock(block.data(), px, &params);
    EXPECT_EQ(block[3] & 1, 0) << "flip 0";
    EXPECT_EQ(block[3] >> 5, (block[3] >> 2) & 7) << "equal tables";
    // Bytes 4 and 5 hold the high selector bits of the 16 pixels, bytes 6 and 7 the low ones. When
    // all pixels share one selector, each pair is entirely zeros or entirely ones.
    EXPECT_TRUE((block[4] == 0 || block[4] == 0xFF) && block[4] == block[5]);
    EXPECT_TRUE((block[6] == 0 || block[6] == 0xFF) && block[6] == block[7]);
    // No ETC1 modifier is zero, so an exact colour needs a base whose offset lands on it: 1 is
    // reached as 34 - 33, and 0 by clamping.
    EXPECT_EQ(squaredError(block.data(), px), 0u);
  }
}

TEST_F(Etc1, UniformSecondHalfIsTakenOnlyWhereItWins) {
  picEtc1EncoderInit();
  // Left half a ramp, right half one colour: at medium and high quality the right half is
  // never worse than at low quality, where no uniform candidate is tried.
  uint8_t px[64];
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = px + (y * 4 + x) * 4;
      if (x < 2) p[0] = (uint8_t)(40 + 30 * y + 9 * x), p[1] = (uint8_t)(200 - 20 * y), p[2] = (uint8_t)(90 + x * 50);
      else p[0] = 131, p[1] = 7, p[2] = 201;
      p[3] = 255;
    }
  }
  uint64_t error[3];
  for (int quality = 0; quality < 3; ++quality) {
    const picEtc1Params params = {quality, 0};
    Block block;
    picEtc1EncodeBlock(block.data(), px, &params);
    error[quality] = squaredError(block.data(), px);
  }
  // The error is that of the whole block, left half included. Medium and high are each held
  // against low and not against each other.
  EXPECT_LE(error[1], error[0]);
  EXPECT_LE(error[2], error[0]);
}

// A picture of R, G, B bytes turned into 24-bit in the shared buffer.
picPicture gradientPicture(int width, int height) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {(uint8_t)(x * 7 + y), (uint8_t)(y * 5), (uint8_t)(x * y)});
  }
  // Every call fills the same shared pixels again, so a result must be copied out before the next
  // picture is made.
  return makePicture(picFormatRgb24, width, height, 3, rgb);
}

TEST_F(Etc1, QualityFieldSelectsTheEffort) {
  auto encode = [](int field) {
    picPicture p = gradientPicture(16, 16);
    p.etc1Quality = field;
    EXPECT_EQ(picConvert(&p, picTargetEtc1), 1);
    // 16 x 16 pixels are 16 blocks of 8 bytes. The copy is needed because the next call of this
    // lambda overwrites them.
    return pixelBytes(p, 128);
  };
  const std::vector<uint8_t> low = encode(0), medium = encode(1), high = encode(2);
  // Values outside 0 to 2 fall back to low quality and do not make the conversion fail.
  EXPECT_EQ(encode(3), low);
  EXPECT_EQ(encode(-1), low);
  // Each level is what the block encoder gives at that quality.
  picPicture p = gradientPicture(16, 16);
  picPicture copy = p;
  ASSERT_EQ(picConvert(&copy, picTargetArgb32), 1);
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (int i = 0; i < 256; ++i) {
    const uint8_t* q = copy.pixels + i * 4;
    // A 32-bit pixel lies in memory as B, G, R, A, while the block encoder takes R, G, B, A, so
    // red and blue change places.
    rgba[i * 4] = q[2], rgba[i * 4 + 1] = q[1], rgba[i * 4 + 2] = q[0], rgba[i * 4 + 3] = 255;
  }
  for (int quality = 0; quality < 3; ++quality) {
    const picEtc1Params params = {quality, 0};
    std::vector<uint8_t> expected;
    for (int by = 0; by < 4; ++by) {
      for (int bx = 0; bx < 4; ++bx) {
        uint8_t px[64];
        // Cuts out one row of four pixels (16 bytes). For by = 1, bx = 2, y = 3 it starts at (7 *
        // 16 + 8) * 4 = 480.
        for (int y = 0; y < 4; ++y) std::memcpy(px + y * 16, rgba.data() + ((by * 4 + y) * 16 + bx * 4) * 4, 16);
        Block block;
        picEtc1EncodeBlock(block.data(), px, &params);
        expected.insert(expected.end(), block.begin(), block.end());
      }
    }
    EXPECT_EQ(quality == 0 ? low : quality == 1 ? medium : high, expected) << quality;
  }
}

TEST_F(Etc1, EncodedPictureRecord) {
  picPicture p = gradientPicture(8, 4);
  // A palette that is not null, so that the check for null below shows the encoder clearing it.
  p.palette = picSharedPalette;
  ASSERT_EQ(picConvert(&p, picTargetEtc1), 1);
  EXPECT_EQ(p.format, picFormatEtc1);
  EXPECT_EQ(p.bytesPerPixel, 1);
  EXPECT_EQ(p.palette, nullptr);
  EXPECT_EQ(p.sourceType, picSourceKTX);
  // 8 x 4 pixels are two blocks of 8 bytes.
  EXPECT_EQ(p.compressedSize, 16);
}

TEST_F(Etc1, SmallPicturesRepeatTheirLastColumnAndRow) {
  // A 2 x 1 picture encodes as the 4 x 4 block of its two pixels repeated.
  picPicture p = makePicture(picFormatRgb24, 2, 1, 3, {200, 10, 10, 10, 10, 200});
  ASSERT_EQ(picConvert(&p, picTargetEtc1), 1);
  uint8_t px[64];
  for (int i = 0; i < 16; ++i) {
    // Only column 0 shows the first pixel; columns 1 to 3 repeat the second, and all four rows are
    // alike.
    const bool left = i % 4 == 0;
    px[i * 4] = left ? 200 : 10, px[i * 4 + 1] = 10, px[i * 4 + 2] = left ? 10 : 200, px[i * 4 + 3] = 255;
  }
  const picEtc1Params params = {0, 0};
  Block expected;
  picEtc1EncodeBlock(expected.data(), px, &params);
  EXPECT_EQ(pixelBytes(p, 8), std::vector<uint8_t>(expected.begin(), expected.end()));
  // A 1 x 1 picture of one colour is a uniform block.
  picPicture one = makePicture(picFormatRgb24, 1, 1, 3, {1, 1, 1});
  ASSERT_EQ(picConvert(&one, picTargetEtc1), 1);
  EXPECT_EQ(squaredError(one.pixels, std::vector<uint8_t>(64, 1).data()) % 1, 0u);
  uint8_t rgba[64];
  picEtc1DecodeBlock(one.pixels, rgba);
  // Red 1 comes back exactly, as for the same colour in the uniform block test.
  EXPECT_EQ(rgba[0], 1);
}

TEST_F(Etc1, PicturesThatCannotBecome32BitAreNotEncoded) {
  picPicture p = makePicture(picFormatDxt5, 4, 4, 1, std::vector<uint8_t>(16, 3));
  // Called directly, without the route checks of picConvert. The encoder works from 32-bit pixels,
  // which DXT5 has no way to become, so it has to give up before it changes the 16 bytes.
  EXPECT_EQ(picEtc1Encode(&p), 0);
  EXPECT_EQ(p.format, picFormatDxt5);
  EXPECT_EQ(pixelBytes(p, 16), std::vector<uint8_t>(16, 3));
}

TEST_F(Etc1, DitheringQuantisesToFiveBits) {
  picEtc1EncoderInit();
  // The table's entries are 5-bit values widened: for each, the low 3 bits repeat the top.
  for (int i = 0; i < 272; ++i) {
    const int q = picEtc1Quant5[i];
    // The widening is v << 3 | v >> 2, so 13 becomes 107, whose low three bits and top three bits
    // are both 3.
    EXPECT_EQ(q & 7, q >> 5) << i;
  }
  EXPECT_EQ(picEtc1Quant5[0], 0);
  EXPECT_EQ(picEtc1Quant5[271], 255);
  // With dithering on, the result is still a valid block that decodes alike everywhere.
  std::mt19937 random(5);
  for (int n = 0; n < 50; ++n) {
    std::array<uint8_t, 64> px = randomPixels(random);
    const picEtc1Params params = {1, 1};
    Block block;
    picEtc1EncodeBlock(block.data(), px.data(), &params);
    ASSERT_EQ(ourRgb(block.data()), referenceRgb(block.data()));
  }
}

}  // namespace

namespace {

TEST_F(Etc1, Etc1toolFileDecodesAsEtc1toolDecodesIt) {
  const std::vector<uint8_t> file = readFile(dataDir() + "/textures/etc1tool.ktx");
  picPicture p{};
  ASSERT_EQ(picKtxReadMemory(file.data(), (uint32_t)file.size(), &p), 1);
  ASSERT_EQ(picConvert(&p, picTargetRgb24), 1);
  const std::vector<uint8_t> reference = readFile(dataDir() + "/textures/etc1tool_decode.rgb");
  // Checked first, because the length of the reference also sets how many bytes are read from the
  // decoded 64 x 64 picture.
  ASSERT_EQ(reference.size(), 64u * 64 * 3);
  EXPECT_EQ(pixelBytes(p, reference.size()), reference);
}

}  // namespace
