// Shared by the palette readers' tests: fixture files, and the R, G, B a picture
// holds compared with what the fixture generator encoded (NAME.rgb).
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/picture/test_picture_fixture.h"

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string dataDir() {
  const char* dir = std::getenv("FENZO_TEST_DATA");
  return dir ? dir : "tests/picture/data";
}

// R, G, B of every kept pixel, top row first (a 4-bit picture keeps width / 2 * 2 columns).
inline std::vector<uint8_t> rgbOf(const picPicture& p) {
  std::vector<uint8_t> out;
  const int columns = p.format == picFormatPal4 ? p.width / 2 * 2 : p.width;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < columns; ++x) {
      if (p.format == picFormatRgb24) {
        const uint8_t* q = p.pixels + (y * p.width + x) * 3;
        out.insert(out.end(), q, q + 3);
        continue;
      }
      int index = p.pixels[y * p.width + x];
      if (p.format == picFormatPal4) {
        const uint8_t b = p.pixels[y * (p.width / 2) + x / 2];
        index = x & 1 ? b & 15 : b >> 4;
      }
      out.insert(out.end(), p.palette + index * 3, p.palette + index * 3 + 3);
    }
  }
  return out;
}

// The generator's picture (NAME.rgb), cut to the columns a picture of format keeps.
inline std::vector<uint8_t> expectedRgb(const std::string& path, int format, int* width, int* height) {
  const std::vector<uint8_t> raw = readFile(path + ".rgb");
  *width = raw[0] | raw[1] << 8;
  *height = raw[2] | raw[3] << 8;
  const int columns = format == picFormatPal4 ? *width / 2 * 2 : *width;
  std::vector<uint8_t> out;
  for (int y = 0; y < *height; ++y) {
    const uint8_t* row = raw.data() + 4 + y * *width * 3;
    out.insert(out.end(), row, row + columns * 3);
  }
  return out;
}
