// PVR reader (legacy 52-byte header or version 3) and PVRTC decoder. The words stay in
// the file's twiddled order; the decoder wraps at the texture's edges, so both sides must
// be powers of two.
#include <cstring>

#include "engine/picture/picture_local.h"

namespace {

constexpr uint32_t kHeaderBytes = 52;

bool isPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Block grid of a PVRTC picture: blocks of 8 x 4 (2 bpp) or 4 x 4 (4 bpp), at least 2 x 2.
struct Grid {
  uint32_t blocksX, blocksY, blockWidth;
};

Grid gridOf(uint32_t width, uint32_t height, bool twoBit) {
  Grid g;
  g.blockWidth = twoBit ? 8 : 4;
  g.blocksX = twoBit ? width >> 3 : width >> 2;
  g.blocksY = height >> 2;
  if (g.blocksX < 2) g.blocksX = 2;
  if (g.blocksY < 2) g.blocksY = 2;
  return g;
}

int readPvr(picByteSource* in, picPicture* picture) {
  uint8_t h[kHeaderBytes];
  if (!picSourceRead(in, h, kHeaderBytes)) {
    core_DebugPrint("\n(picPVR) short header");
    return 0;
  }
  uint32_t width, height, metadata = 0;
  int format;
  if (std::memcmp(h + 44, "PVR", 3) == 0) {
    const uint32_t type = h[16];
    format = type == 0x0D || type == 0x19 ? picFormatPvrtc4 : picFormatPvrtc2;
    width = picLe32(h + 8);
    height = picLe32(h + 4);
  } else if (std::memcmp(h, "PVR", 3) == 0) {
    const uint32_t low = picLe32(h + 8), high = picLe32(h + 12);
    if (high != 0 || low > 3) {
      core_DebugPrint("\n(picPVR) pixel format %u:%u is not PVRTC", high, low);
      return 0;
    }
    format = low < 2 ? picFormatPvrtc2 : picFormatPvrtc4;
    width = picLe32(h + 28);
    height = picLe32(h + 24);
    metadata = picLe32(h + 48);
  } else {
    core_DebugPrint("\n(picPVR) not a PVR file");
    return 0;
  }
  if (!picCheckSize("picPVR", width, height, 1)) return 0;
  if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) {
    core_DebugPrint("\n(picPVR) %u x %u is not a power of two", width, height);
    return 0;
  }
  if (!picSourceSkip(in, metadata)) {
    core_DebugPrint("\n(picPVR) metadata runs past the end");
    return 0;
  }
  picSetBlockPicture(picture, format, width, height);
  picture->sourceType = picSourcePVR;
  const Grid g = gridOf(width, height, format == picFormatPvrtc2);
  const uint64_t bytes = (uint64_t)g.blocksX * g.blocksY * 8;
  if (bytes > picBufferSize) {
    core_DebugPrint("\n(picPVR) %llu bytes of data do not fit", (unsigned long long)bytes);
    return 0;
  }
  if (!picSourceRead(in, picture->pixels, (uint32_t)bytes)) {
    core_DebugPrint("\n(picPVR) texture data ends early");
    return 0;
  }
  return 1;
}

// Index of block (bx, by) in the twiddled order: the low bits of both coordinates
// interleaved (y in the even bits), the rest of the longer side's coordinate above.
uint32_t twiddledIndex(uint32_t bx, uint32_t by, uint32_t blocksX, uint32_t blocksY) {
  const uint32_t shorter = blocksX < blocksY ? blocksX : blocksY;
  uint32_t n = 0;
  while ((1u << (n + 1)) <= shorter) ++n;
  uint32_t index = 0;
  for (uint32_t i = 0; i < n; ++i) {
    index |= ((by >> i) & 1) << (2 * i);
    index |= ((bx >> i) & 1) << (2 * i + 1);
  }
  const uint32_t rest = (blocksY < blocksX ? bx : by) >> n;
  return index | rest << (2 * n);
}

// A block's colours in 5-5-5-4 (red, green, blue 5 bits, alpha 4 bits).
struct Colour {
  int r, g, b, a;
};

int widen4To5(int v) { return v << 1 | v >> 3; }
int widen3To5(int v) { return v << 2 | v >> 1; }

// Colour B: the high 16 bits of the colour word.
Colour colourB(uint32_t word) {
  const uint32_t v = word >> 16;
  if (v & 0x8000) return {(int)(v >> 10) & 31, (int)(v >> 5) & 31, (int)v & 31, 15};
  return {widen4To5((v >> 8) & 15), widen4To5((v >> 4) & 15), widen4To5(v & 15), (int)((v >> 12) & 7) << 1};
}

// Colour A: bits 1-15 of the colour word (its blue has a bit less than B's).
Colour colourA(uint32_t word) {
  const uint32_t v = word & 0xFFFF;
  if (v & 0x8000) return {(int)(v >> 10) & 31, (int)(v >> 5) & 31, widen4To5((v >> 1) & 15), 15};
  return {widen4To5((v >> 8) & 15), widen4To5((v >> 4) & 15), widen3To5((v >> 1) & 7), (int)((v >> 12) & 7) << 1};
}

struct Decoder {
  const uint8_t* words;
  Grid grid;
  bool twoBit;
  uint32_t gridWidth, gridHeight;  // in pixels

  uint32_t word(uint32_t bx, uint32_t by, int half) const {
    bx &= grid.blocksX - 1;
    by &= grid.blocksY - 1;
    return picLe32(words + twiddledIndex(bx, by, grid.blocksX, grid.blocksY) * 8 + half * 4);
  }

  // Bilinear upscale of colour A or B at pixel (x, y), each channel as 8 bits.
  void upscaled(int32_t x, int32_t y, bool b, int out[4]) const {
    const int32_t w = (int32_t)grid.blockWidth;
    const int32_t ox = x - w / 2, oy = y - 2;
    // Floor division over the wrap: offsets below 0 belong to the last block column.
    const int32_t bx = ox >= 0 ? ox / w : (ox - w + 1) / w;
    const int32_t by = oy >= 0 ? oy / 4 : (oy - 3) / 4;
    const int32_t fx = ox - bx * w, fy = oy - by * 4;
    Colour c[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t colourWord = word((uint32_t)(bx + (k & 1)), (uint32_t)(by + (k >> 1)), 1);
      c[k] = b ? colourB(colourWord) : colourA(colourWord);
    }
    const int wp = (w - fx) * (4 - fy), wq = fx * (4 - fy), wr = (w - fx) * fy, ws = fx * fy;
    const int r = c[0].r * wp + c[1].r * wq + c[2].r * wr + c[3].r * ws;
    const int g = c[0].g * wp + c[1].g * wq + c[2].g * wr + c[3].g * ws;
    const int bl = c[0].b * wp + c[1].b * wq + c[2].b * wr + c[3].b * ws;
    const int a = c[0].a * wp + c[1].a * wq + c[2].a * wr + c[3].a * ws;
    // The sums carry 4 (4 bpp) or 5 (2 bpp) bits of weight; widen by repeating top bits.
    if (twoBit) {
      out[0] = (r >> 7) + (r >> 2), out[1] = (g >> 7) + (g >> 2), out[2] = (bl >> 7) + (bl >> 2);
      out[3] = (a >> 5) + (a >> 1);
    } else {
      out[0] = (r >> 6) + (r >> 1), out[1] = (g >> 6) + (g >> 1), out[2] = (bl >> 6) + (bl >> 1);
      out[3] = (a >> 4) + a;
    }
  }

  // Raw 2-bit modulation value of pixel (x, y) as stored (2 bpp: 0 or 3 in the direct
  // mode; the checkerboard pixels in the interpolated mode).
  int storedValue2(int32_t x, int32_t y) const {
    x &= (int32_t)gridWidth - 1;
    y &= (int32_t)gridHeight - 1;
    const uint32_t bx = (uint32_t)x >> 3, by = (uint32_t)y >> 2, lx = x & 7, ly = y & 3;
    uint32_t bits = word(bx, by, 0);
    if (!(word(bx, by, 1) & 1)) return (bits >> (ly * 8 + lx)) & 1 ? 3 : 0;
    // The first stored value gives its low bit to the flag of one-direction interpolation,
    // and in that case the eleventh gives its low bit to the choice of direction: each
    // then repeats its high bit.
    const uint32_t slot = ly * 4 + lx / 2;
    const uint32_t value = (bits >> (slot * 2)) & 3;
    if (slot == 0 || (slot == 10 && (bits & 1))) return (value & 2) ? 3 : 0;
    return (int)value;
  }

  // Weight of B in eighths at pixel (x, y); punch reports a punch-through pixel.
  int modulation(int32_t x, int32_t y, bool* punch) const {
    static const int kWeights[4] = {0, 3, 5, 8};
    *punch = false;
    const uint32_t bx = (uint32_t)x / grid.blockWidth, by = (uint32_t)y / 4;
    const uint32_t bits = word(bx, by, 0), colourWord = word(bx, by, 1);
    const uint32_t lx = (uint32_t)x % grid.blockWidth, ly = (uint32_t)y % 4;
    if (!twoBit) {
      const uint32_t v = (bits >> (2 * (ly * 4 + lx))) & 3;
      if (!(colourWord & 1)) return kWeights[v];
      static const int kPunchWeights[4] = {0, 4, 4, 8};
      *punch = v == 2;
      return kPunchWeights[v];
    }
    if (!(colourWord & 1) || ((lx ^ ly) & 1) == 0) return kWeights[storedValue2(x, y)];
    const int left = kWeights[storedValue2(x - 1, y)], right = kWeights[storedValue2(x + 1, y)];
    const int up = kWeights[storedValue2(x, y - 1)], down = kWeights[storedValue2(x, y + 1)];
    if (!(bits & 1)) return (left + right + up + down + 2) / 4;
    if (bits & (1u << 20)) return (up + down + 1) / 2;
    return (left + right + 1) / 2;
  }
};

}  // namespace

int picPVRRead(kwFileHandle file, picPicture* picture, int, int) { return picParseFile(readPvr, file, picture); }
int picPVRReadMemory(const uint8_t* data, uint32_t size, picPicture* picture) {
  return picParseMemory(readPvr, data, size, picture);
}
int picPVRLoad(const char* name, picPicture* picture, int) { return picParseNamed(readPvr, name, picture); }

void picPVRTCDecompress(const uint8_t* source, int twoBit, int width, int height, uint8_t* destination) {
  if (!source || !destination || width < 1 || height < 1) return;
  Decoder d;
  d.words = source;
  d.twoBit = twoBit != 0;
  d.grid = gridOf((uint32_t)width, (uint32_t)height, d.twoBit);
  d.gridWidth = d.grid.blocksX * d.grid.blockWidth;
  d.gridHeight = d.grid.blocksY * 4;
  // The whole grid is decoded in effect (a small picture wraps over its grid) but only
  // the top-left width x height pixels are written.
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      int a[4], b[4];
      d.upscaled(x, y, false, a);
      d.upscaled(x, y, true, b);
      bool punch;
      const int m = d.modulation(x, y, &punch);
      int c[4];
      for (int k = 0; k < 4; ++k) c[k] = (a[k] * 8 + (b[k] - a[k]) * m) >> 3;
      if (punch) c[3] = 0;
      uint8_t* out = destination + ((size_t)y * width + x) * 4;
      out[0] = (uint8_t)c[2];
      out[1] = (uint8_t)c[1];
      out[2] = (uint8_t)c[0];
      out[3] = (uint8_t)c[3];
    }
  }
}
