// Pixel-format conversion: the twenty pair converters between the uncompressed formats
// and picConvert's routes over them. Every result is built in picWorkBuffer and then
// exchanged into the picture's own pixel area, so callers keep their pixel pointer.
#include <cstring>

#include "engine/picture/picture_local.h"

namespace {

// How a pair converter reads its source; palette sources yield 0x00RRGGBB of the entry.
enum SourceKind { kPal4, kPal8, kWord16, kRgb24, kArgb32 };

uint32_t readPaletteEntry(const uint8_t* palette, uint32_t index) {
  const uint8_t* e = palette + index * 3;
  return (uint32_t)e[0] << 16 | (uint32_t)e[1] << 8 | e[2];
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are stored in the machine's order");

template <int ResultBytes>
inline void storePixel(uint8_t* out, uint32_t value) {
  if (ResultBytes == 3) {
    out[0] = (uint8_t)value;
    out[1] = (uint8_t)(value >> 8);
    out[2] = (uint8_t)(value >> 16);
  } else if (ResultBytes == 4) {
    std::memcpy(out, &value, 4);
  } else {
    const uint16_t word = (uint16_t)value;
    std::memcpy(out, &word, 2);
  }
}

int sourceBytes(SourceKind kind) {
  switch (kind) {
    case kWord16: return 2;
    case kRgb24: return 3;
    case kArgb32: return 4;
    default: return 1;
  }
}

// The common frame of every pair converter: checks, the per-pixel loop into
// picWorkBuffer, the exchange and the new format. pixel() maps a source value to a
// result value whose low ResultBytes bytes are stored little-endian (24-bit results
// hold r | g << 8 | b << 16 so that the bytes come out r, g, b).
template <SourceKind Kind, int ResultBytes, typename PixelFunction>
int convertPairs(picPicture* picture, int resultFormat, PixelFunction pixel) {
  if (!picture || !picture->pixels || !picWorkBuffer) return 0;
  const bool paletteSource = Kind == kPal4 || Kind == kPal8;
  if (paletteSource && !picture->palette) return 0;
  const int64_t width = picture->width, height = picture->height, depth = picture->depth;
  if (width < 1 || height < 1 || depth < 1) return 0;
  const int64_t resultSize = picBytesWithinBuffer(depth, height, width, ResultBytes);
  const int64_t rowBytes = Kind == kPal4 ? width / 2 : width * sourceBytes(Kind);
  if (resultSize < 0 || picBytesWithinBuffer(depth, height, rowBytes, 1) < 0) return 0;

  const uint8_t* in = picture->pixels;
  const uint8_t* palette = picture->palette;
  uint8_t* out = picWorkBuffer;
  const int64_t rows = depth * height;
  for (int64_t row = 0; row < rows; ++row, in += rowBytes) {
    for (int64_t x = 0; x < width; ++x, out += ResultBytes) {
      uint32_t value;
      if (Kind == kPal4) {
        // A 4-bit row holds width / 2 bytes: an odd width's last column reads as index 0.
        uint32_t index = x < rowBytes * 2 ? (x & 1 ? in[x >> 1] & 15 : in[x >> 1] >> 4) : 0;
        value = readPaletteEntry(palette, index);
      } else if (Kind == kPal8) {
        value = readPaletteEntry(palette, in[x]);
      } else if (Kind == kWord16) {
        uint16_t word;
        std::memcpy(&word, in + x * 2, 2);
        value = word;
      } else if (Kind == kRgb24) {
        const uint8_t* p = in + x * 3;
        value = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
      } else {
        std::memcpy(&value, in + x * 4, 4);
      }
      storePixel<ResultBytes>(out, pixel(value));
    }
  }
  picSwapBuffers(picture->pixels, picWorkBuffer, (uint32_t)resultSize);
  picture->format = resultFormat;
  picture->bytesPerPixel = ResultBytes;
  if (paletteSource) picture->palette = nullptr;
  return 1;
}

// Channel helpers over 0x00RRGGBB values.
constexpr uint32_t red(uint32_t rgb) { return (rgb >> 16) & 255; }
constexpr uint32_t green(uint32_t rgb) { return (rgb >> 8) & 255; }
constexpr uint32_t blue(uint32_t rgb) { return rgb & 255; }

// Lambdas rather than functions, so that each converter's loop inlines its pixel step.
constexpr auto rgbTo555 = [](uint32_t rgb) { return (red(rgb) >> 3) << 10 | (green(rgb) >> 3) << 5 | blue(rgb) >> 3; };
constexpr auto rgbTo565 = [](uint32_t rgb) { return (red(rgb) >> 3) << 11 | (green(rgb) >> 2) << 5 | blue(rgb) >> 3; };
constexpr auto rgbToBytes = [](uint32_t rgb) { return red(rgb) | green(rgb) << 8 | blue(rgb) << 16; };
constexpr auto rgbToOpaque = [](uint32_t rgb) { return 0xFF000000u | rgb; };
inline uint32_t word555ToRgb(uint32_t v) {
  return (((v >> 10) & 31) << 3) << 16 | (((v >> 5) & 31) << 3) << 8 | (v & 31) << 3;
}
inline uint32_t word565ToRgb(uint32_t v) {
  return ((v >> 11) << 3) << 16 | (((v >> 5) & 63) << 2) << 8 | (v & 31) << 3;
}

}  // namespace

int picPal4To555(picPicture* p) { return convertPairs<kPal4, 2>(p, picFormat555, rgbTo555); }
int picPal8To555(picPicture* p) { return convertPairs<kPal8, 2>(p, picFormat555, rgbTo555); }
int pic565To555(picPicture* p) {
  return convertPairs<kWord16, 2>(p, picFormat555, [](uint32_t v) {
    return (v >> 11) << 10 | ((v >> 6) & 31) << 5 | (v & 31);
  });
}
int picRgb24To555(picPicture* p) { return convertPairs<kRgb24, 2>(p, picFormat555, rgbTo555); }
int picArgbTo555(picPicture* p) { return convertPairs<kArgb32, 2>(p, picFormat555, rgbTo555); }

int picPal4To565(picPicture* p) { return convertPairs<kPal4, 2>(p, picFormat565, rgbTo565); }
int picPal8To565(picPicture* p) { return convertPairs<kPal8, 2>(p, picFormat565, rgbTo565); }
int pic555To565(picPicture* p) {
  return convertPairs<kWord16, 2>(p, picFormat565, [](uint32_t v) {
    return ((v >> 10) & 31) << 11 | ((v >> 5) & 31) << 6 | (v & 31);
  });
}
int picRgb24To565(picPicture* p) { return convertPairs<kRgb24, 2>(p, picFormat565, rgbTo565); }
int picArgbTo565(picPicture* p) { return convertPairs<kArgb32, 2>(p, picFormat565, rgbTo565); }

int picPal4ToRgb24(picPicture* p) { return convertPairs<kPal4, 3>(p, picFormatRgb24, rgbToBytes); }
int picPal8ToRgb24(picPicture* p) { return convertPairs<kPal8, 3>(p, picFormatRgb24, rgbToBytes); }
int pic555ToRgb24(picPicture* p) {
  return convertPairs<kWord16, 3>(p, picFormatRgb24, [](uint32_t v) { return rgbToBytes(word555ToRgb(v)); });
}
int pic565ToRgb24(picPicture* p) {
  return convertPairs<kWord16, 3>(p, picFormatRgb24, [](uint32_t v) { return rgbToBytes(word565ToRgb(v)); });
}
int picArgbToRgb24(picPicture* p) { return convertPairs<kArgb32, 3>(p, picFormatRgb24, rgbToBytes); }

int picPal4ToArgb(picPicture* p) { return convertPairs<kPal4, 4>(p, picFormatArgb32, rgbToOpaque); }
int picPal8ToArgb(picPicture* p) {
  // Only the 8-bit palette route turns the colour key into a transparent pixel.
  return convertPairs<kPal8, 4>(p, picFormatArgb32, [](uint32_t rgb) {
    return rgb == 0xFF00FFu ? rgb : 0xFF000000u | rgb;
  });
}
int pic555ToArgb(picPicture* p) {
  return convertPairs<kWord16, 4>(p, picFormatArgb32, [](uint32_t v) { return rgbToOpaque(word555ToRgb(v)); });
}
int pic565ToArgb(picPicture* p) {
  return convertPairs<kWord16, 4>(p, picFormatArgb32, [](uint32_t v) { return rgbToOpaque(word565ToRgb(v)); });
}
int picRgb24ToArgb(picPicture* p) { return convertPairs<kRgb24, 4>(p, picFormatArgb32, rgbToOpaque); }
int picRgbToArgb(picPicture* p) { return picRgb24ToArgb(p); }

namespace {

uint32_t colourCountOf(int format, uint32_t current) {
  switch (format) {
    case picFormatPal4: return 16;
    case picFormatPal8:
    case picFormatGrey8: return 256;
    case picFormat555: return 32768;
    case picFormat565: return 65536;
    case picFormatRgb24: return 16000000;
    case picFormatDxt3:
    case picFormatDxt5: return current;
    default: return 4000000000u;
  }
}

bool isPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }
bool isCompressed(int format) { return format >= picFormatPvrtc2 && format <= picFormatEtc1; }


int quantize(picPicture* picture, int colours) { return picQuantize(picture, colours); }
// Without room for its tables the quantizer cannot run: fail before the first step.
bool haveQuantizer() { return picWorkBuffer && picBufferSize >= picQuantizeTableBytes; }
// DXT3 and DXT5 pictures are only ever uploaded as they are: nothing decodes them.
bool haveDecoder(int format) { return format != picFormatDxt3 && format != picFormatDxt5; }

// A compressed picture to 32-bit, built in the work buffer and copied back.
int decodeTo32(picPicture* picture) {
  const int format = picture->format;
  if (format == picFormatEtc1) return picEtc1Decode(picture);
  const int64_t bytes = picBytesWithinBuffer(picture->width, picture->height, 4, 1);
  if (bytes < 0 || picture->depth != 1) return 0;
  if (format == picFormatDxt1) {
    if (picBlockBytes(picture->width, picture->height, 8) > (int64_t)picBufferSize) return 0;
    picDxt1DecodeBlocks(picture->pixels, picture->width, picture->height, (uint32_t*)(void*)picWorkBuffer);
  } else {
    // The decoder wraps its coordinates with a mask.
    if (!isPowerOfTwo(picture->width) || !isPowerOfTwo(picture->height)) return 0;
    picPVRTCDecompress(picture->pixels, format == picFormatPvrtc2, picture->width, picture->height, picWorkBuffer);
  }
  std::memcpy(picture->pixels, picWorkBuffer, (size_t)bytes);
  picture->format = picFormatArgb32;
  picture->bytesPerPixel = 4;
  return 1;
}

// A 24- or 32-bit picture to DXT1 blocks; the bytes-per-pixel field keeps its value.
int encodeDxt1(picPicture* picture) {
  const int width = picture->width, height = picture->height;
  const int64_t blocks = picBlockBytes(width, height, 8);
  if (blocks > (int64_t)picBufferSize || picture->depth != 1) return 0;
  if (picture->format == picFormatRgb24) {
    picDxt1Compress(3, width, height, picture->pixels, 1, picWorkBuffer);
    std::memcpy(picture->pixels, picWorkBuffer, (size_t)blocks);
  } else {
    // The compressor reads bytes R, G, B, A: red and blue of each word change places.
    const int64_t count = (int64_t)width * height;
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* p = picture->pixels + i * 4;
      uint8_t* q = picWorkBuffer + i * 4;
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
    }
    picDxt1Compress(4, width, height, picWorkBuffer, 1, picture->pixels);
  }
  picture->format = picFormatDxt1;
  return 1;
}

int encodeEtc1(picPicture* picture) { return picEtc1Encode(picture); }

int (*const toRgb24[])(picPicture*) = {nullptr, picPal4ToRgb24, picPal8ToRgb24, picPal8ToRgb24,
                                       pic555ToRgb24, pic565ToRgb24, nullptr, picArgbToRgb24};
int (*const toArgb[])(picPicture*) = {nullptr, picPal4ToArgb, picPal8ToArgb, picPal8ToArgb,
                                      pic555ToArgb, pic565ToArgb, picRgb24ToArgb, nullptr};
int (*const to555[])(picPicture*) = {nullptr, picPal4To555, picPal8To555, picPal8To555,
                                     nullptr, pic565To555, picRgb24To555, picArgbTo555};
int (*const to565[])(picPicture*) = {nullptr, picPal4To565, picPal8To565, picPal8To565,
                                     pic555To565, nullptr, picRgb24To565, picArgbTo565};

// Targets 3, 4 and 5: one pair converter from an uncompressed format, or a decode to
// 32-bit followed by the converter from 32-bit.
int convertToPlain(picPicture* picture, int resultFormat, int (*const table[])(picPicture*)) {
  int format = picture->format;
  if (format == resultFormat) return 1;
  if (isCompressed(format)) {
    if (!haveDecoder(format)) return 0;
    if (!picConvert(picture, picTargetArgb32)) return 0;
    format = picture->format;
  }
  return table[format](picture);
}

}  // namespace

int picConvert(picPicture* picture, int target) {
  if (!picture || !picture->pixels) return 0;
  if (picture->width < 1 || picture->height < 1 || picture->depth < 1 || picture->format == picFormatNone) return 0;
  picture->colourCount = colourCountOf(picture->format, picture->colourCount);

  if (target == picTargetKeep) {
    const int64_t bytes = picBytesWithinBuffer(picture->width, picture->height, picture->depth, picture->bytesPerPixel);
    if (!picWorkBuffer || bytes < 0) return 0;
    std::memmove(picWorkBuffer, picture->pixels, (size_t)bytes);
    return 1;
  }
  const int format = picture->format;
  if (target < 0 || target > picTargetEtc1 || format < picFormatPal4 || format > picFormatEtc1) return 0;
  if (target == picTargetEtc1 && !(isPowerOfTwo(picture->width) && isPowerOfTwo(picture->height))) return 0;
  if (format == picFormatDxt3 || format == picFormatDxt5) return 0;

  switch (target) {
    case picTargetPal4:
    case picTargetPal8: {
      const int colours = target == picTargetPal4 ? 16 : 256;
      if (format == (target == picTargetPal4 ? picFormatPal4 : picFormatPal8)) return 1;
      if (target == picTargetPal8 && format == picFormatGrey8) return 1;
      if (!haveQuantizer() || (isCompressed(format) && !haveDecoder(format))) return 0;
      if (format <= picFormatGrey8 || isCompressed(format)) {
        if (!picConvert(picture, format <= picFormatGrey8 ? picTargetRgb24 : picTargetArgb32)) return 0;
      }
      return quantize(picture, colours);
    }
    case picTarget555: return convertToPlain(picture, picFormat555, to555);
    case picTarget565: return convertToPlain(picture, picFormat565, to565);
    case picTargetRgb24: return convertToPlain(picture, picFormatRgb24, toRgb24);
    case picTargetArgb32:
      if (format == picFormatArgb32) return 1;
      if (isCompressed(format)) return haveDecoder(format) ? decodeTo32(picture) : 0;
      return toArgb[format](picture);
    case picTargetDxt1:
      if (format == picFormatDxt1) return 1;
      if (isCompressed(format) && !haveDecoder(format)) return 0;
      if (format != picFormatRgb24 && !picConvert(picture, picTargetArgb32)) return 0;
      return encodeDxt1(picture);
    case picTargetEtc1:
      if (format == picFormatEtc1) return 1;
      // PVRTC goes to the encoder as it is: the encoder makes it 32-bit first.
      if (format == picFormatPvrtc2 || format == picFormatPvrtc4) return encodeEtc1(picture);
      if (!picConvert(picture, picTargetArgb32)) return 0;
      return encodeEtc1(picture);
  }
  return 0;
}
