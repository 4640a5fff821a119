// Shared set-up of the picture tests: the library over a block of test memory, the
// engine's rounding mode, and pictures built from bytes in the shared buffer.
#pragma once

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/picture/picture.h"

// Starts the library with these limits over a fresh block (kept until the next start).
inline picConfig& startPictureLibrary(int maxWidth, int maxHeight, int maxBytesPerPixel) {
  static picConfig config;
  static std::unique_ptr<uint8_t[]> block;
  config = picConfig{maxWidth, maxHeight, maxBytesPerPixel, 0, nullptr};
  EXPECT_EQ(picMemSize(&config), 1);
  block.reset(new uint8_t[config.memSize]);
  config.memBase = block.get();
  EXPECT_EQ(picInit(&config), 1);
  return config;
}

// The engine runs with truncation toward zero; results that round depend on it.
class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fesetround(FE_TOWARDZERO);
    startPictureLibrary(64, 64, 4);
  }
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

// A picture whose pixels are these bytes, copied into the shared buffer.
inline picPicture makePicture(int format, int width, int height, int bytesPerPixel,
                              const std::vector<uint8_t>& bytes, uint8_t* palette = nullptr) {
  picPicture p{};
  p.format = format;
  p.width = width;
  p.height = height;
  p.depth = 1;
  p.bytesPerPixel = bytesPerPixel;
  p.palette = palette;
  p.pixels = picSharedBuffer;
  std::memcpy(picSharedBuffer, bytes.data(), bytes.size());
  return p;
}

inline std::vector<uint8_t> pixelBytes(const picPicture& p, size_t count) {
  return std::vector<uint8_t>(p.pixels, p.pixels + count);
}

inline uint32_t word32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
inline uint32_t word16(const uint8_t* p) { return p[0] | p[1] << 8; }
