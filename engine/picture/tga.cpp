// TGA reader: image types 1, 2, 3 (colour-mapped, true-colour, grey) and their
// run-length forms 9, 10, 11, into an 8-bit palette, grey, 15-, 24- or 32-bit picture,
// top row first. Every size is checked before a byte of the picture is written.
#include <cstring>

#include "engine/picture/picture_local.h"

namespace {

constexpr int kHeaderSize = 18;

struct TgaHeader {
  uint8_t idLength;
  uint8_t colourMapType;
  uint8_t imageType;
  uint16_t colourMapLength;
  uint8_t colourMapEntryBits;
  uint16_t width;
  uint16_t height;
  uint8_t pixelDepth;
  uint8_t descriptor;
};

uint16_t readLe16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

TgaHeader parseHeader(const uint8_t* b) {
  TgaHeader h;
  h.idLength = b[0];
  h.colourMapType = b[1];
  h.imageType = b[2];
  h.colourMapLength = readLe16(b + 5);
  h.colourMapEntryBits = b[7];
  h.width = readLe16(b + 12);
  h.height = readLe16(b + 14);
  h.pixelDepth = b[16];
  h.descriptor = b[17];
  return h;
}

bool isColourMapped(int type) { return type == 1 || type == 9; }
bool isGrey(int type) { return type == 3 || type == 11; }
bool isRunLength(int type) { return type >= 9; }

// Bytes one colour-map entry takes: 15/16-bit entries are 5-5-5 words, 24-bit B,G,R,
// 32-bit B,G,R,A. 0 for a size this reader does not know.
uint32_t entryBytes(int bits) {
  switch (bits) {
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

// The palette holds 256 entries: a longer map keeps the first 256 and skips the rest.
int readColourMap(picByteSource* in, const TgaHeader& h, picPicture* picture) {
  picture->palette = picSharedPalette;
  std::memset(picSharedPalette, 0, sizeof picSharedPalette);
  if (h.colourMapLength == 0) return 1;
  const uint32_t bytes = entryBytes(h.colourMapEntryBits);
  if (bytes == 0) {
    core_DebugPrint("\n(picTga) colour-map entries of %d bits", h.colourMapEntryBits);
    return 0;
  }
  const uint32_t kept = h.colourMapLength < 256 ? h.colourMapLength : 256;
  uint8_t entry[4];
  for (uint32_t i = 0; i < kept; ++i) {
    if (!picSourceRead(in, entry, bytes)) return 0;
    uint8_t* rgb = picSharedPalette + i * 3;
    if (bytes == 2) {
      const uint32_t v = readLe16(entry);
      rgb[0] = (uint8_t)(((v >> 10) & 31) << 3);
      rgb[1] = (uint8_t)(((v >> 5) & 31) << 3);
      rgb[2] = (uint8_t)((v & 31) << 3);
    } else {
      rgb[0] = entry[2];
      rgb[1] = entry[1];
      rgb[2] = entry[0];
    }
  }
  return picSourceSkip(in, (h.colourMapLength - kept) * bytes);
}

// Run-length packets: a header byte, then count raw pixels (bit 7 clear) or one pixel
// repeated count times. A packet running past the picture is cut at its end; a stream
// that ends before the picture is complete is refused.
int readRunLength(picByteSource* in, uint8_t* out, uint64_t pixelCount, uint32_t bytesPerPixel) {
  uint64_t left = pixelCount;
  while (left > 0) {
    uint8_t header;
    if (!picSourceRead(in, &header, 1)) return 0;
    uint64_t count = (uint64_t)(header & 127) + 1;
    if (count > left) count = left;
    if (header & 128) {
      uint8_t pixel[4];
      if (!picSourceRead(in, pixel, bytesPerPixel)) return 0;
      for (uint64_t i = 0; i < count; ++i, out += bytesPerPixel) std::memcpy(out, pixel, bytesPerPixel);
    } else {
      if (!picSourceRead(in, out, (uint32_t)(count * bytesPerPixel))) return 0;
      out += count * bytesPerPixel;
    }
    left -= count;
  }
  return 1;
}

// Copies a row; with toRgb, 3-byte pixels B, G, R become R, G, B on the way.
void copyRow(uint8_t* __restrict out, const uint8_t* __restrict in, uint32_t rowBytes, bool toRgb) {
  if (!toRgb) {
    std::memcpy(out, in, rowBytes);
    return;
  }
  for (uint32_t i = 0; i + 2 < rowBytes; i += 3) {
    out[i] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i];
  }
}

// B, G, R pixels become R, G, B where they lie.
void swapRedBlue(uint8_t* pixels, uint64_t bytes) {
  for (uint64_t i = 0; i + 2 < bytes; i += 3) {
    const uint8_t blue = pixels[i];
    pixels[i] = pixels[i + 2];
    pixels[i + 2] = blue;
  }
}

// Puts the rows top first (bottom-up files are flipped through the first row of
// picWorkBuffer) and 24-bit pixels in R, G, B order, in one pass. Top-down files leave
// the work buffer alone: it may still hold the copy of the previous picture.
void finishRows(uint8_t* pixels, uint32_t height, uint32_t rowBytes, bool flip, bool toRgb) {
  if (!flip) {
    if (toRgb) swapRedBlue(pixels, (uint64_t)height * rowBytes);
    return;
  }
  uint8_t* spare = picWorkBuffer;
  for (uint32_t i = 0; i < height / 2; ++i) {
    uint8_t* top = pixels + (uint64_t)i * rowBytes;
    uint8_t* bottom = pixels + (uint64_t)(height - 1 - i) * rowBytes;
    std::memcpy(spare, top, rowBytes);
    copyRow(top, bottom, rowBytes, toRgb);
    copyRow(bottom, spare, rowBytes, toRgb);
  }
  if ((height & 1) && toRgb) swapRedBlue(pixels + (uint64_t)(height / 2) * rowBytes, rowBytes);
}

int readTga(picByteSource* in, picPicture* picture) {
  if (!picture) return 0;
  uint8_t headerBytes[kHeaderSize];
  if (!picSourceRead(in, headerBytes, kHeaderSize)) {
    core_DebugPrint("\n(picTga) short header");
    return 0;
  }
  const TgaHeader h = parseHeader(headerBytes);
  picture->flag = (h.descriptor & 0x10) ? 1 : 0;
  if (!picSourceSkip(in, h.idLength)) {
    core_DebugPrint("\n(picTga) short image ID");
    return 0;
  }

  const int type = h.imageType;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) {
    core_DebugPrint("\n(picTga) image type %d not read", type);
    return 0;
  }
  int format, bytesPerPixel;
  switch (h.pixelDepth) {
    case 8: format = isGrey(type) ? picFormatGrey8 : picFormatPal8; bytesPerPixel = 1; break;
    case 15:
    case 16: format = picFormat555; bytesPerPixel = 2; break;
    case 24: format = picFormatRgb24; bytesPerPixel = 3; break;
    case 32: format = picFormatArgb32; bytesPerPixel = 4; break;
    default:
      core_DebugPrint("\n(picTga) pixel depth %d not read", h.pixelDepth);
      return 0;
  }
  // Palette and grey images hold indices; true-colour images hold colours.
  if ((bytesPerPixel == 1) != (isColourMapped(type) || isGrey(type))) {
    core_DebugPrint("\n(picTga) pixel depth %d does not suit image type %d", h.pixelDepth, type);
    return 0;
  }
  if (!picCheckSize("picTga", h.width, h.height, bytesPerPixel)) return 0;

  picture->width = h.width;
  picture->height = h.height;
  picture->sourceType = picSourceTGA;
  picture->format = format;
  picture->bytesPerPixel = bytesPerPixel;
  picture->pixels = picSharedBuffer;

  if (bytesPerPixel == 1) {
    if (!readColourMap(in, h, picture)) {
      core_DebugPrint("\n(picTga) short colour map");
      return 0;
    }
  } else if (h.colourMapType != 0) {
    // A true-colour file may still carry a colour map: step over it to the pixels.
    if (!picSourceSkip(in, (uint32_t)h.colourMapLength * entryBytes(h.colourMapEntryBits))) {
      core_DebugPrint("\n(picTga) short colour map");
      return 0;
    }
  }

  const uint64_t pixelCount = (uint64_t)h.width * h.height;
  const uint32_t imageBytes = (uint32_t)(pixelCount * bytesPerPixel);
  const int read = isRunLength(type) ? readRunLength(in, picture->pixels, pixelCount, bytesPerPixel)
                                     : picSourceRead(in, picture->pixels, imageBytes);
  if (!read) {
    core_DebugPrint("\n(picTga) image data ends early");
    return 0;
  }

  finishRows(picture->pixels, h.height, (uint32_t)h.width * bytesPerPixel, !(h.descriptor & 0x20),
             format == picFormatRgb24);
  if (isGrey(type)) {
    for (int k = 0; k < 768; ++k) picSharedPalette[k] = (uint8_t)(k / 3);
    picture->palette = picSharedPalette;
  }
  return 1;
}

}  // namespace

int picTgaRead(kwFileHandle file, picPicture* picture, int size, int reserved) {
  return picParseFile(readTga, file, picture);
}

int picTgaReadMemory(const uint8_t* data, uint32_t size, picPicture* picture) {
  return picParseMemory(readTga, data, size, picture);
}

int picTgaLoad(const char* name, picPicture* picture, int reserved) {
  return picParseNamed(readTga, name, picture);
}
