// Resizing: palette and grey pictures are point-sampled; 15/16/24/32-bit pictures are
// box-averaged when they shrink and bilinearly interpolated when they grow. Coordinates
// are single-precision floats truncated to indices, so results follow the rounding mode
// start-up sets. Results go through picWorkBuffer and are exchanged into the pixels.
#include <cstring>

#include "engine/picture/picture_local.h"

namespace {

// Resizes a picture by building the whole result in picWorkBuffer and then exchanging it with the
// pixels. picResize picks a resizer by format and by whether a side grows. Each resizer first has
// resultBytes check the record and both sizes, then fills the work buffer in memory order, and
// finish swaps the bytes in and records the new size. All refusals come before that exchange, so a
// resizer that returns 0 leaves the picture as it was.
bool recordUsable(const picPicture* p) {
  return p && p->pixels && picWorkBuffer && p->width >= 1 && p->height >= 1 && p->depth >= 1 &&
         p->format != picFormatNone;
}

// Bytes of a resizer's result, or -1 when the record is unusable, its pixels or the
// result do not fit the buffers, or the new size is not positive. 4-bit rows hold
// width / 2 bytes.
int64_t resultBytes(const picPicture* p, int width, int height, int depth, int64_t bytesPerPixel, bool fourBit) {
  if (!recordUsable(p) || width < 1 || height < 1 || depth < 1) return -1;
  const int64_t oldRow = fourBit ? p->width / 2 : p->width;
  // The old size is checked as well because the resizers take their source offsets from the
  // record's width, height and depth.
  if (picBytesWithinBuffer(oldRow, p->height, p->depth, bytesPerPixel) < 0) return -1;
  return picBytesWithinBuffer(fourBit ? width / 2 : width, height, depth, bytesPerPixel);
}

// Float accumulators stay below the source size under truncation; the clamp only
// guards a caller that runs with another rounding mode.
inline int64_t clampIndex(float position, int64_t size) {
  int64_t i = (int64_t)position;
  return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

// Needs the complete result in picWorkBuffer. Format and bytesPerPixel stay as they are, since
// each resizer writes the layout it reads.
void finish(picPicture* p, int64_t bytes, int width, int height, int depth) {
  picSwapBuffers(p->pixels, picWorkBuffer, (uint32_t)bytes);
  p->width = width;
  p->height = height;
  p->depth = depth;
}

// Layers 1 and up of a 15/16/24/32-bit result repeat layer 0.
void repeatFirstLayer(int64_t layerBytes, int depth) {
  // The checked size already includes depth, so the copies fit. Only layer 0 of the source has
  // been sampled.
  for (int k = 1; k < depth; ++k) std::memcpy(picWorkBuffer + k * layerBytes, picWorkBuffer, (size_t)layerBytes);
}

// One pixel as channels, and back. Bit layouts per format.
struct Channels {
  // The order is the codec's own, and entries from kCount on are unused. The resizers treat the
  // channels alike, so they need not know which one is red.
  int32_t c[4];
};

// Left undefined, so using a format that has no codec fails to compile. kBytes is the pixel stride
// and kCount the number of channels to average or blend.
template <int Format>
struct PixelCodec;

template <>
struct PixelCodec<picFormat565> {
  static constexpr int kBytes = 2, kCount = 3;
  static Channels read(const uint8_t* p) {
    uint32_t v = p[0] | p[1] << 8;
    // Channels keep their own width, 0 to 31 or 0 to 63, so averaging needs no scaling and write
    // can put them back with shifts alone.
    return {{(int32_t)(v >> 11), (int32_t)((v >> 5) & 63), (int32_t)(v & 31), 0}};
  }
  static void write(uint8_t* p, const Channels& ch) {
    uint32_t v = ch.c[0] << 11 | ch.c[1] << 5 | ch.c[2];
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
  }
};

template <>
struct PixelCodec<picFormat555> {
  static constexpr int kBytes = 2, kCount = 4;
  static Channels read(const uint8_t* p) {
    uint32_t v = p[0] | p[1] << 8;
    // The top bit is a channel of its own. As averages are truncated, a shrunk pixel keeps it only
    // when every pixel of its box has it.
    return {{(int32_t)(v >> 15), (int32_t)((v >> 10) & 31), (int32_t)((v >> 5) & 31), (int32_t)(v & 31)}};
  }
  static void write(uint8_t* p, const Channels& ch) {
    uint32_t v = ch.c[0] << 15 | ch.c[1] << 10 | ch.c[2] << 5 | ch.c[3];
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
  }
};

template <>
struct PixelCodec<picFormatRgb24> {
  static constexpr int kBytes = 3, kCount = 3;
  static Channels read(const uint8_t* p) { return {{p[0], p[1], p[2], 0}}; }
  static void write(uint8_t* p, const Channels& ch) {
    p[0] = (uint8_t)ch.c[0];
    p[1] = (uint8_t)ch.c[1];
    p[2] = (uint8_t)ch.c[2];
  }
};

// 32-bit channels in memory order: blue, green, red, alpha.
template <>
struct PixelCodec<picFormatArgb32> {
  static constexpr int kBytes = 4, kCount = 4;
  static Channels read(const uint8_t* p) { return {{p[0], p[1], p[2], p[3]}}; }
  static void write(uint8_t* p, const Channels& ch) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)ch.c[i];
  }
};

// Calls box(x0, x1, y0, y1) for every result pixel of a width x height shrink, in memory
// order. Result line n covers source lines from the previous line's last to trunc of
// the accumulated step, so neighbouring boxes share their boundary line.
template <typename Box>
void forEachBox(int64_t oldWidth, int64_t oldHeight, int width, int height, Box box) {
  // For a width of 4 shrunk to 2 the step is 2, and the boxes span columns 0 to 0 and then 0 to 2.
  // The accumulated position never falls, so x1 is at least x0 and no box is empty.
  const float sx = (float)oldWidth / (float)width;
  const float sy = (float)oldHeight / (float)height;
  float y = 0.0f;
  int64_t y0 = 0;
  for (int j = 0; j < height; ++j, y += sy) {
    const int64_t y1 = clampIndex(y, oldHeight);
    float x = 0.0f;
    int64_t x0 = 0;
    for (int i = 0; i < width; ++i, x += sx) {
      const int64_t x1 = clampIndex(x, oldWidth);
      box(x0, x1, y0, y1);
      x0 = x1;
    }
    y0 = y1;
  }
}

template <int Format>
int shrink(int width, int height, picPicture* p, int depth) {
  using Codec = PixelCodec<Format>;
  const int64_t bytes = resultBytes(p, width, height, depth, Codec::kBytes, false);
  if (bytes < 0) return 0;
  const uint8_t* src = p->pixels;
  const int64_t srcPitch = (int64_t)p->width * Codec::kBytes;
  uint8_t* out = picWorkBuffer;
  // The boxes arrive in memory order, so out simply advances by one pixel a call.
  forEachBox(p->width, p->height, width, height, [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    int64_t sum[4] = {0, 0, 0, 0};
    for (int64_t r = y0; r <= y1; ++r) {
      const uint8_t* line = src + r * srcPitch;
      for (int64_t c = x0; c <= x1; ++c) {
        Channels ch = Codec::read(line + c * Codec::kBytes);
        for (int k = 0; k < Codec::kCount; ++k) sum[k] += ch.c[k];
      }
    }
    // Both ends are inclusive, hence the + 1; the count is at least 1, so the division below
    // cannot be by zero.
    const int64_t boxCount = (x1 - x0 + 1) * (y1 - y0 + 1);
    Channels result = {{0, 0, 0, 0}};
    for (int k = 0; k < Codec::kCount; ++k) result.c[k] = (int32_t)(sum[k] / boxCount);
    Codec::write(out, result);
    out += Codec::kBytes;
  });
  repeatFirstLayer((int64_t)width * height * Codec::kBytes, depth);
  finish(p, bytes, width, height, depth);
  return 1;
}

// The alpha weight 1/255 as the nearest single-precision value (0x3B808081), not the
// value truncation would give: two opaque white pixels must average to white.
constexpr float kInv255 = 0x1.010102p-8f;

}  // namespace

int picShrink16(int width, int height, picPicture* p, int depth) {
  // The null test is needed because the record is not checked until shrink. Every format other
  // than 555 is read as 565.
  if (p && p->format == picFormat555) return shrink<picFormat555>(width, height, p, depth);
  return shrink<picFormat565>(width, height, p, depth);
}

int picShrink24(int width, int height, picPicture* p, int depth) {
  return shrink<picFormatRgb24>(width, height, p, depth);
}

// Kept apart from shrink because the colours here are weighted by alpha, which a plain channel
// average would not do.
int picShrink32(int width, int height, picPicture* p, int depth) {
  const int64_t bytes = resultBytes(p, width, height, depth, 4, false);
  if (bytes < 0) return 0;
  const uint8_t* src = p->pixels;
  const int64_t oldWidth = p->width;
  uint8_t* out = picWorkBuffer;
  forEachBox(p->width, p->height, width, height, [&](int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    int64_t alphaSum = 0, counted = 0;
    int64_t acc[3] = {0, 0, 0};  // blue, green, red
    for (int64_t r = y0; r <= y1; ++r) {
      for (int64_t c = x0; c <= x1; ++c) {
        const uint8_t* px = src + (r * oldWidth + c) * 4;
        const int a = px[3];
        alphaSum += a;
        // Fully transparent pixels add to neither colour nor counted, so the colour stored under
        // them cannot tint the result.
        if (a > 0) {
          // The sum is cut back to a whole number after each pixel, so fractions are lost along
          // the way and the order of the pixels can matter.
          for (int k = 0; k < 3; ++k) acc[k] = (int64_t)((float)acc[k] + (float)(px[k] * a) * kInv255);
          ++counted;
        }
      }
    }
    const int64_t boxCount = (x1 - x0 + 1) * (y1 - y0 + 1);
    uint32_t value = 0x00FF00FFu;  // a wholly transparent box becomes transparent magenta
    if (counted > 0) {
      // Alpha is averaged over the whole box but colour only over the pixels counted. One pixel of
      // red 200 and alpha 255 beside a transparent one gives alpha 255 / 2 = 127 and red 200 / 1 =
      // 200.
      value = (uint32_t)(alphaSum / boxCount) << 24 | (uint32_t)(acc[2] / counted) << 16 |
              (uint32_t)(acc[1] / counted) << 8 | (uint32_t)(acc[0] / counted);
    }
    // Lowest byte first, which puts blue, green, red and alpha in memory in that order on any
    // machine.
    for (int b = 0; b < 4; ++b) *out++ = (uint8_t)(value >> (8 * b));
  });
  repeatFirstLayer((int64_t)width * height * 4, depth);
  finish(p, bytes, width, height, depth);
  return 1;
}

namespace {

template <int Format>
int enlarge(int width, int height, picPicture* p, int depth) {
  using Codec = PixelCodec<Format>;
  const int64_t bytes = resultBytes(p, width, height, depth, Codec::kBytes, false);
  if (bytes < 0) return 0;
  const int64_t oldWidth = p->width, oldHeight = p->height;
  // One is added to the old size so that the samples run on into the repeated last column. From 2
  // columns to 4 the step is 3 / 4, and the positions are 0, 0.75, 1.5 and 2.25.
  const float s = (float)width / (float)(oldWidth + 1);
  const float t = (float)height / (float)(oldHeight + 1);
  const float stepX = 1.0f / s;
  const float stepY = 1.0f / t;
  const uint8_t* src = p->pixels;
  const int64_t pitch = oldWidth * Codec::kBytes;
  uint8_t* out = picWorkBuffer;
  for (int j = 0; j < height; ++j) {
    // Worked out from the index each time, not accumulated, so rounding errors do not build up
    // down the picture.
    const float fy = (float)j * stepY;
    const int64_t r = (int64_t)fy;
    const float ty = fy - (float)r;
    // Reads past the last row and column repeat it.
    const int64_t r0 = r < oldHeight ? r : oldHeight - 1;
    // Both neighbours are clamped on their own: for 2 rows, position 1.5 blends row 1 with itself,
    // and position 2.25 does the same.
    const int64_t r1 = r + 1 < oldHeight ? r + 1 : oldHeight - 1;
    for (int i = 0; i < width; ++i, out += Codec::kBytes) {
      const float fx = (float)i * stepX;
      const int64_t c = (int64_t)fx;
      const float tx = fx - (float)c;
      const int64_t c0 = c < oldWidth ? c : oldWidth - 1;
      const int64_t c1 = c + 1 < oldWidth ? c + 1 : oldWidth - 1;
      const Channels p00 = Codec::read(src + r0 * pitch + c0 * Codec::kBytes);
      const Channels p10 = Codec::read(src + r1 * pitch + c0 * Codec::kBytes);
      const Channels p01 = Codec::read(src + r0 * pitch + c1 * Codec::kBytes);
      const Channels p11 = Codec::read(src + r1 * pitch + c1 * Codec::kBytes);
      Channels result = {{0, 0, 0, 0}};
      for (int k = 0; k < Codec::kCount; ++k) {
        // Blends down each of the two columns first, then across between them; ty and tx are the
        // fractions, from 0 up to but not including 1.
        const float left = (float)p00.c[k] + (float)(p10.c[k] - p00.c[k]) * ty;
        const float right = (float)p01.c[k] + (float)(p11.c[k] - p01.c[k]) * ty;
        // Truncated, not rounded: halfway between 0 and 31 is 15.5 and is stored as 15.
        result.c[k] = (int32_t)(left + (right - left) * tx);
      }
      Codec::write(out, result);
    }
  }
  repeatFirstLayer((int64_t)width * height * Codec::kBytes, depth);
  finish(p, bytes, width, height, depth);
  return 1;
}

}  // namespace

int picEnlarge16(int width, int height, picPicture* p, int depth) {
  if (p && p->format == picFormat555) return enlarge<picFormat555>(width, height, p, depth);
  return enlarge<picFormat565>(width, height, p, depth);
}

int picEnlarge24(int width, int height, picPicture* p, int depth) {
  return enlarge<picFormatRgb24>(width, height, p, depth);
}

int picEnlarge32(int width, int height, picPicture* p, int depth) {
  // Alpha is blended like any other channel and does not weight the colours, unlike in
  // picShrink32.
  return enlarge<picFormatArgb32>(width, height, p, depth);
}

int picResizePal8(int width, int height, picPicture* p, int depth) {
  const int64_t bytes = resultBytes(p, width, height, depth, 1, false);
  if (bytes < 0) return 0;
  const int64_t oldWidth = p->width, oldHeight = p->height, oldDepth = p->depth;
  const float sx = (float)oldWidth / (float)width;
  const float sy = (float)oldHeight / (float)height;
  const float sz = (float)oldDepth / (float)depth;
  uint8_t* out = picWorkBuffer;
  float z = 0.0f;
  for (int k = 0; k < depth; ++k, z += sz) {
    // Layers are sampled as well, so a deeper result repeats source layers and a shallower one
    // skips some.
    const uint8_t* layer = p->pixels + clampIndex(z, oldDepth) * oldWidth * oldHeight;
    float y = 0.0f;
    for (int j = 0; j < height; ++j, y += sy) {
      const uint8_t* row = layer + clampIndex(y, oldHeight) * oldWidth;
      float x = 0.0f;
      // Indices are copied and never blended, because a value between two palette indices would
      // name an unrelated colour. From 4 columns to 8 the step is 0.5 and the columns read are 0,
      // 0, 1, 1 and so on.
      for (int i = 0; i < width; ++i, x += sx) *out++ = row[clampIndex(x, oldWidth)];
    }
  }
  finish(p, bytes, width, height, depth);
  return 1;
}

int picResizePal4(int width, int height, picPicture* p, int depth) {
  // An odd width is raised by one, 5 to 6, so that each row fills whole bytes, and the picture
  // records the raised width. The largest int is odd and could not be raised without overflow, so
  // it is refused first.
  if (width & 1) {
    if (width == INT32_MAX) return 0;
    ++width;
  }
  const int64_t bytes = resultBytes(p, width, height, depth, 1, true);
  if (bytes < 0) return 0;
  const int64_t oldWidth = p->width, oldHeight = p->height, oldDepth = p->depth;
  const int64_t oldRowBytes = oldWidth / 2;
  const float sx = (float)oldWidth / (float)width;
  const float sy = (float)oldHeight / (float)height;
  const float sz = (float)oldDepth / (float)depth;
  std::memset(picWorkBuffer, 0, (size_t)bytes);
  uint8_t* out = picWorkBuffer;
  float z = 0.0f;
  for (int k = 0; k < depth; ++k, z += sz) {
    const uint8_t* layer = p->pixels + clampIndex(z, oldDepth) * oldRowBytes * oldHeight;
    float y = 0.0f;
    for (int j = 0; j < height; ++j, y += sy) {
      const uint8_t* row = layer + clampIndex(y, oldHeight) * oldRowBytes;
      float x = 0.0f;
      for (int i = 0; i < width; ++i, x += sx) {
        const int64_t sxIndex = clampIndex(x, oldWidth);
        // An odd source width's last column is not stored: it reads as index 0.
        uint8_t index = 0;
        // Even columns sit in the high nibble and odd ones in the low: column 5 is the low nibble
        // of byte 2.
        if (sxIndex < oldRowBytes * 2) index = sxIndex & 1 ? row[sxIndex >> 1] & 15 : row[sxIndex >> 1] >> 4;
        // The even pixel sets the whole byte and the odd one completes it and moves on. This
        // relies on the even width, or a row would end in the middle of a byte.
        if (i & 1) *out++ |= index; else *out = (uint8_t)(index << 4);
      }
    }
  }
  finish(p, bytes, width, height, depth);
  return 1;
}

int picResize(picPicture* picture, int width, int height, int depth) {
  if (!recordUsable(picture) || width < 1 || height < 1 || depth < 1) return 0;
  // With nothing to resize the pixels stay put, but the work buffer still receives a copy of them.
  if (width == picture->width && height == picture->height && depth == picture->depth) {
    const int64_t bytes = picBytesWithinBuffer(width, height, depth, picture->bytesPerPixel);
    if (bytes < 0) return 0;
    std::memmove(picWorkBuffer, picture->pixels, (size_t)bytes);
    return 1;
  }
  // One growing side is enough to choose interpolation, even if the other side shrinks. Depth
  // plays no part in the choice.
  const bool grows = width > picture->width || height > picture->height;
  switch (picture->format) {
    case picFormatPal4: return picResizePal4(width, height, picture, depth);
    case picFormatPal8:
    case picFormatGrey8: return picResizePal8(width, height, picture, depth);
    case picFormat555:
    case picFormat565:
      return grows ? picEnlarge16(width, height, picture, depth) : picShrink16(width, height, picture, depth);
    case picFormatRgb24:
      return grows ? picEnlarge24(width, height, picture, depth) : picShrink24(width, height, picture, depth);
    case picFormatArgb32:
      return grows ? picEnlarge32(width, height, picture, depth) : picShrink32(width, height, picture, depth);
  }
  return 0;
}
