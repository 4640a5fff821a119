// ETC1 decoder: 8-byte blocks of 4 x 4 pixels into 32-bit pictures. Pictures whose sides
// are not multiples of 4 are decoded over their whole blocks, keeping the covered pixels.
#include <cstring>

#include "engine/picture/picture_local.h"

const int picEtc1Modifiers[8][4] = {
    {-8, -2, 2, 8},       {-17, -5, 5, 17},     {-29, -9, 9, 29},     {-42, -13, 13, 42},
    {-60, -18, 18, 60},   {-80, -24, 24, 80},   {-106, -33, 33, 106}, {-183, -47, 47, 183},
};

namespace {

// Pixel index 0..3 picks modifier column 2, 3, 1, 0.
constexpr int kColumnOfIndex[4] = {2, 3, 1, 0};

int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
int widen5(int v) { return v << 3 | v >> 2; }

// The two base colours of a block, 8 bits a channel.
void baseColours(const uint8_t* block, int base[2][3]) {
  if (block[3] & 2) {
    for (int c = 0; c < 3; ++c) {
      const int first = block[c] >> 3;
      const int delta = (int)(block[c] & 7) - ((block[c] & 4) << 1);  // signed 3 bits
      int second = first + delta;
      // ETC1 has no meaning for an overflow (ETC2 gives it other modes): clamp.
      second = second < 0 ? 0 : second > 31 ? 31 : second;
      base[0][c] = widen5(first);
      base[1][c] = widen5(second);
    }
  } else {
    for (int c = 0; c < 3; ++c) {
      base[0][c] = (block[c] >> 4) * 17;
      base[1][c] = (block[c] & 15) * 17;
    }
  }
}

}  // namespace

namespace {

// The block's 16 pixels as 0xFF000000 | R << 16 | G << 8 | B: the four colours of each
// subblock, then one index per pixel.
void decodeWords(const uint8_t* block, uint32_t* words) {
  int base[2][3];
  baseColours(block, base);
  const int table[2] = {block[3] >> 5, (block[3] >> 2) & 7};
  uint32_t colours[2][4];
  for (int sub = 0; sub < 2; ++sub) {
    for (int index = 0; index < 4; ++index) {
      const int modifier = picEtc1Modifiers[table[sub]][kColumnOfIndex[index]];
      colours[sub][index] = 0xFF000000u | (uint32_t)clampByte(base[sub][0] + modifier) << 16 |
                            (uint32_t)clampByte(base[sub][1] + modifier) << 8 | (uint32_t)clampByte(base[sub][2] + modifier);
    }
  }
  const bool flip = block[3] & 1;
  const uint32_t high = (uint32_t)block[4] << 8 | block[5], low = (uint32_t)block[6] << 8 | block[7];
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int bit = x * 4 + y;
      const int index = (int)((high >> bit) & 1) << 1 | (int)((low >> bit) & 1);
      words[y * 4 + x] = colours[flip ? y >> 1 : x >> 1][index];
    }
  }
}

}  // namespace

void picEtc1DecodeBlock(const uint8_t* block, uint8_t* pixels) {
  uint32_t words[16];
  decodeWords(block, words);
  for (int i = 0; i < 16; ++i) {
    pixels[i * 4] = (uint8_t)(words[i] >> 16);
    pixels[i * 4 + 1] = (uint8_t)(words[i] >> 8);
    pixels[i * 4 + 2] = (uint8_t)words[i];
    pixels[i * 4 + 3] = 255;
  }
}

int picEtc1Decode(picPicture* picture) {
  if (!picture || !picture->pixels || !picWorkBuffer || picture->width < 1 || picture->height < 1) return 0;
  const int64_t width = picture->width, height = picture->height;
  if (picBytesWithinBuffer(width, height, 4, 1) < 0 || picBlockBytes(width, height, 8) > (int64_t)picBufferSize) return 0;
  const uint8_t* block = picture->pixels;
  uint32_t* out = (uint32_t*)(void*)picWorkBuffer;
  for (int64_t by = 0; by < height; by += 4) {
    for (int64_t bx = 0; bx < width; bx += 4, block += 8) {
      uint32_t words[16];
      decodeWords(block, words);
      for (int y = 0; y < 4 && by + y < height; ++y) {
        for (int x = 0; x < 4 && bx + x < width; ++x) out[(by + y) * width + bx + x] = words[y * 4 + x];
      }
    }
  }
  std::memcpy(picture->pixels, picWorkBuffer, (size_t)(width * height * 4));
  picture->palette = nullptr;
  picture->format = picFormatArgb32;
  picture->bytesPerPixel = 4;
  picture->sourceType = picSourceTGA;
  return 1;
}
