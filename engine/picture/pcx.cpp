// PCX reader: run-length files of version 5 with three 8-bit planes (24-bit), four
// 1-bit planes (16 colours) or one 8-bit plane (256 colours, or 16 by the reserved
// byte). Each scanline is decoded into picWorkBuffer, then laid into the picture.
#include <cstring>

#include "engine/picture/picture_local.h"

namespace {

constexpr int kHeaderSize = 128;

struct PcxHeader {
  uint8_t manufacturer;
  uint8_t version;
  uint8_t bitsPerPixel;
  int32_t width;
  int32_t height;
  const uint8_t* palette16;  // 48 bytes inside the header
  uint8_t reserved;
  uint8_t planes;
  uint16_t bytesPerLine;
};

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

PcxHeader parseHeader(const uint8_t* b) {
  PcxHeader h;
  h.manufacturer = b[0];
  h.version = b[1];
  h.bitsPerPixel = b[3];
  // Sizes are 16-bit: a maximum below the minimum comes out as a size below 1.
  h.width = (int16_t)(uint16_t)(le16(b + 8) - le16(b + 4) + 1);
  h.height = (int16_t)(uint16_t)(le16(b + 10) - le16(b + 6) + 1);
  h.palette16 = b + 16;
  h.reserved = b[64];
  h.planes = b[65];
  h.bytesPerLine = le16(b + 66);
  return h;
}

enum Layout { kNone, kRgb, kPlanes4, kPal256, kPal16 };

Layout layoutOf(const PcxHeader& h) {
  if (h.planes == 3 && h.bitsPerPixel == 8) return kRgb;
  if (h.planes == 4 && h.bitsPerPixel == 1) return kPlanes4;
  if (h.planes == 1 && h.bitsPerPixel == 8) return h.reserved == 1 ? kPal16 : kPal256;
  return kNone;
}

// One scanline of length bytes: a byte with both top bits set repeats the next byte by
// its low six bits; any other byte stands for itself. A run past the end fails.
int decodeScanline(picByteSource* in, uint8_t* line, uint32_t length) {
  uint32_t filled = 0;
  while (filled < length) {
    uint8_t b;
    if (!picSourceRead(in, &b, 1)) return 0;
    if ((b & 0xC0) != 0xC0) {
      line[filled++] = b;
      continue;
    }
    const uint32_t count = b & 0x3F;
    uint8_t value;
    if (count > length - filled || !picSourceRead(in, &value, 1)) return 0;
    std::memset(line + filled, value, count);
    filled += count;
  }
  return 1;
}

void layRow(Layout layout, const uint8_t* line, uint32_t bytesPerLine, uint8_t* out, uint32_t width) {
  switch (layout) {
    case kRgb:
      for (uint32_t x = 0; x < width; ++x, out += 3) {
        out[0] = line[x];
        out[1] = line[bytesPerLine + x];
        out[2] = line[2 * bytesPerLine + x];
      }
      break;
    case kPlanes4:
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t mask = (uint8_t)(0x80 >> (x & 7));
        uint8_t value = 0;
        for (uint32_t p = 0; p < 4; ++p) {
          if (line[p * bytesPerLine + x / 8] & mask) value |= (uint8_t)(1 << p);
        }
        out[x] = value;
      }
      break;
    default: std::memcpy(out, line, width); break;
  }
}

int readPcx(picByteSource* in, picPicture* picture) {
  if (!picture) return 0;
  uint8_t headerBytes[kHeaderSize];
  if (!picSourceRead(in, headerBytes, kHeaderSize)) {
    core_DebugPrint("\n(picPcx) short header");
    return 0;
  }
  const PcxHeader h = parseHeader(headerBytes);
  if (h.manufacturer != 10 || h.version != 5) {
    core_DebugPrint("\n(picPcx) manufacturer %d version %d not read", h.manufacturer, h.version);
    return 0;
  }
  const Layout layout = layoutOf(h);
  if (layout == kNone) {
    core_DebugPrint("\n(picPcx) %d planes of %d bits not read", h.planes, h.bitsPerPixel);
    return 0;
  }
  picture->width = h.width;
  picture->height = h.height;
  picture->sourceType = picSourcePCX;
  picture->format = layout == kRgb ? picFormatRgb24 : layout == kPal256 ? picFormatPal8 : picFormatPal4;
  picture->bytesPerPixel = layout == kRgb ? 3 : 1;
  if (!picCheckSize("picPcx", h.width, h.height, picture->bytesPerPixel)) return 0;

  // A plane line must hold the row it describes, and the scanline must fit the work buffer.
  const uint32_t width = (uint32_t)h.width, height = (uint32_t)h.height;
  const uint32_t needed = layout == kPlanes4 ? (width + 7) / 8 : width;
  const uint32_t scanline = (uint32_t)h.planes * h.bytesPerLine;
  if (h.bytesPerLine < needed || !picWorkBuffer || scanline > picBufferSize) {
    core_DebugPrint("\n(picPcx) %d bytes a plane line for %u pixels", h.bytesPerLine, width);
    return 0;
  }

  picture->pixels = picSharedBuffer;
  const uint32_t rowBytes = width * (uint32_t)picture->bytesPerPixel;
  for (uint32_t y = 0; y < height; ++y) {
    if (!decodeScanline(in, picWorkBuffer, scanline)) {
      core_DebugPrint("\n(picPcx) image data ends early or a run crosses a scanline");
      return 0;
    }
    layRow(layout, picWorkBuffer, h.bytesPerLine, picture->pixels + (uint64_t)y * rowBytes, width);
  }

  if (layout == kRgb) return 1;
  picture->palette = picSharedPalette;
  if (layout == kPal256) {
    uint8_t marker;
    if (!picSourceRead(in, &marker, 1) || marker != 12 || !picSourceRead(in, picSharedPalette, 768)) {
      core_DebugPrint("\n(picPcx) no 256-colour palette after the image");
      return 0;
    }
    return 1;
  }
  // Two pixels a byte, each row width / 2 bytes (an odd width's last column is not kept).
  const uint32_t packedRow = width / 2;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* from = picture->pixels + (uint64_t)y * width;
    uint8_t* to = picture->pixels + (uint64_t)y * packedRow;
    for (uint32_t x = 0; x < packedRow; ++x) to[x] = (uint8_t)(from[2 * x] << 4 | (from[2 * x + 1] & 15));
  }
  std::memset(picSharedPalette, 0, sizeof picSharedPalette);
  std::memcpy(picSharedPalette, h.palette16, 48);
  return 1;
}

}  // namespace

int picPcxRead(kwFileHandle file, picPicture* picture, int size, int reserved) {
  return picParseFile(readPcx, file, picture);
}

int picPcxReadMemory(const uint8_t* data, uint32_t size, picPicture* picture) {
  return picParseMemory(readPcx, data, size, picture);
}

int picPcxLoad(const char* name, picPicture* picture, int reserved) {
  return picParseNamed(readPcx, name, picture);
}
