// BMP reader: 4-, 8- and 24-bit files, plain or run-length encoded, into a 4-bit
// palette, 8-bit palette or 24-bit picture, top row first. The colour table follows
// the info header (40 bytes, or the 108 and 124 of the later versions, whose extra
// fields are skipped). With a 40-byte header the pixels follow the table; with a longer
// one they start at the file's pixel-data offset.
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/picture/picture_local.h"

namespace {

constexpr int kHeaderSize = 54;
constexpr uint32_t kFileHeaderSize = 14, kInfoSize = 40;

struct BmpHeader {
  uint32_t dataOffset;
  uint32_t infoSize;
  uint16_t reserved1;
  int32_t width;
  int32_t height;
  uint16_t bitsPerPixel;
  uint32_t compression;
  uint32_t coloursImportant;
};

uint32_t le16(const uint8_t* p) { return (uint32_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

BmpHeader parseHeader(const uint8_t* b) {
  BmpHeader h;
  h.dataOffset = le32(b + 10);
  h.infoSize = le32(b + 14);
  h.reserved1 = (uint16_t)le16(b + 6);
  h.width = (int32_t)le32(b + 18);
  h.height = (int32_t)le32(b + 22);
  h.bitsPerPixel = (uint16_t)le16(b + 28);
  h.compression = le32(b + 30);
  h.coloursImportant = le32(b + 50);
  return h;
}

// Where run-length data writes: pixel (x, row) of the picture, dropped outside it.
struct PixelWriter {
  uint8_t* pixels;
  int64_t width, height;
  bool fourBit;

  void put(int64_t x, int64_t row, uint8_t value) const {
    if (row < 0 || row >= height || x < 0) return;
    if (!fourBit) {
      if (x < width) pixels[row * width + x] = value;
      return;
    }
    // A 4-bit row holds width / 2 bytes: an odd width's last column is not kept.
    const int64_t rowBytes = width / 2;
    if (x >= rowBytes * 2) return;
    uint8_t* b = pixels + row * rowBytes + x / 2;
    *b = x & 1 ? (uint8_t)((*b & 0xF0) | (value & 15)) : (uint8_t)((*b & 0x0F) | value << 4);
  }
};

// Plain rows, stored bottom-up, each padded to a multiple of four bytes.
int readPlainRows(picByteSource* in, const BmpHeader& h, uint8_t* pixels) {
  const uint32_t width = (uint32_t)h.width;
  uint32_t fileRowBytes, keptBytes;
  switch (h.bitsPerPixel) {
    case 24: fileRowBytes = width * 3, keptBytes = width * 3; break;
    case 8: fileRowBytes = width, keptBytes = width; break;
    default:
      // The file stores an odd width's last pixel in a byte of its own; the picture
      // keeps width / 2 bytes a row.
      fileRowBytes = (width + 1) / 2, keptBytes = width / 2;
      break;
  }
  const uint32_t skip = fileRowBytes - keptBytes + ((0u - fileRowBytes) & 3);
  for (int32_t k = 0; k < h.height; ++k) {
    if (in->ended) return 0;
    uint8_t* row = pixels + (uint64_t)(h.height - 1 - k) * keptBytes;
    if (!picSourceRead(in, row, keptBytes) || !picSourceSkip(in, skip)) return 0;
  }
  if (h.bitsPerPixel == 24) {
    const uint64_t bytes = (uint64_t)width * 3 * (uint64_t)h.height;
    for (uint64_t i = 0; i < bytes; i += 3) {
      const uint8_t blue = pixels[i];
      pixels[i] = pixels[i + 2];
      pixels[i + 2] = blue;
    }
  }
  return 1;
}

// Run-length rows, 8 bits a pixel: count and value pairs, or an escape (end of line,
// end of bitmap, delta, absolute run). Data that simply ends is a complete picture.
int readRunLength8(picByteSource* in, const PixelWriter& out) {
  int64_t row = out.height - 1, x = 0;
  for (;;) {
    uint8_t n;
    if (!picSourceRead(in, &n, 1)) return 1;
    uint8_t b;
    if (!picSourceRead(in, &b, 1)) return 0;
    if (n > 0) {
      for (int i = 0; i < n; ++i) out.put(x++, row, b);
      continue;
    }
    if (b == 0) {
      --row, x = 0;
    } else if (b == 1) {
      return 1;
    } else if (b == 2) {
      uint8_t d[2];
      if (!picSourceRead(in, d, 2)) return 0;
      x += d[0], row -= d[1];
    } else {
      for (int i = 0; i < b; ++i) {
        uint8_t v;
        if (!picSourceRead(in, &v, 1)) return 0;
        out.put(x++, row, v);
      }
      if ((b & 1) && !picSourceSkip(in, 1)) return 0;
    }
  }
}

// Run-length rows, 4 bits a pixel: a run of n pixels alternates the two nibbles of its
// value; absolute runs hold two pixels a byte, padded to an even number of bytes.
int readRunLength4(picByteSource* in, const PixelWriter& out) {
  int64_t row = out.height - 1, x = 0;
  for (;;) {
    uint8_t pair[2];
    if (!picSourceRead(in, pair, 2)) return 0;
    const uint8_t n = pair[0], c = pair[1];
    if (n > 0) {
      for (int i = 0; i < n; ++i) out.put(x++, row, i & 1 ? c & 15 : c >> 4);
      continue;
    }
    if (c == 0) {
      --row, x = 0;
      if (row < 0) return 1;
    } else if (c == 1) {
      return 1;
    } else if (c == 2) {
      uint8_t d[2];
      if (!picSourceRead(in, d, 2)) return 0;
      x += d[0], row -= d[1];
    } else {
      const int bytes = (c + 1) / 2;
      for (int i = 0; i < bytes; ++i) {
        uint8_t v;
        if (!picSourceRead(in, &v, 1)) return 0;
        out.put(x++, row, v >> 4);
        if (2 * i + 1 < c) out.put(x++, row, v & 15);
      }
      if ((bytes & 1) && !picSourceSkip(in, 1)) return 0;
    }
  }
}

// byName: the loader by name checks the picture against the buffer only; a reader of an
// open file checks it against the configured limits too.
int readBmp(picByteSource* in, picPicture* picture, bool byName) {
  if (!picture) return 0;
  uint8_t headerBytes[kHeaderSize];
  if (!picSourceRead(in, headerBytes, kHeaderSize)) {
    core_DebugPrint("\n(picBmp) short header");
    return 0;
  }
  const BmpHeader h = parseHeader(headerBytes);
  // Shorter (OS/2) headers hold other fields at these offsets: read as the 40-byte
  // form they would give a wrong picture.
  if (h.infoSize < kInfoSize || !picSourceSkip(in, h.infoSize - kInfoSize)) {
    core_DebugPrint("\n(picBmp) info header of %u bytes", h.infoSize);
    return 0;
  }
  picture->width = h.width;
  picture->height = h.height;
  picture->sourceType = picSourceBMP;
  picture->flag = h.reserved1 != 0 ? 1 : 0;

  int format, paletteEntries;
  switch (h.bitsPerPixel) {
    case 4: format = picFormatPal4, paletteEntries = 16; break;
    case 8: format = picFormatPal8, paletteEntries = 256; break;
    case 24: format = picFormatRgb24, paletteEntries = 0; break;
    default:
      core_DebugPrint("\n(picBmp) %d bits per pixel not read", h.bitsPerPixel);
      return 0;
  }
  if (h.bitsPerPixel == 24 && h.compression != 0) {
    core_DebugPrint("\n(picBmp) compressed 24-bit file");
    return 0;
  }
  picture->format = format;
  picture->bytesPerPixel = format == picFormatRgb24 ? 3 : 1;

  uint32_t tableBytes = 0;
  if (paletteEntries > 0) {
    const uint32_t entries = h.coloursImportant ? h.coloursImportant : (uint32_t)paletteEntries;
    if (entries > 256) {
      core_DebugPrint("\n(picBmp) colour table of %u entries", entries);
      return 0;
    }
    uint8_t table[256 * 4];
    tableBytes = entries * 4;
    if (!picSourceRead(in, table, tableBytes)) {
      core_DebugPrint("\n(picBmp) short colour table");
      return 0;
    }
    picture->palette = picSharedPalette;
    std::memset(picSharedPalette, 0, sizeof picSharedPalette);
    const uint32_t kept = entries < (uint32_t)paletteEntries ? entries : (uint32_t)paletteEntries;
    for (uint32_t i = 0; i < kept; ++i) {
      picSharedPalette[i * 3] = table[i * 4 + 2];
      picSharedPalette[i * 3 + 1] = table[i * 4 + 1];
      picSharedPalette[i * 3 + 2] = table[i * 4];
    }
  }

  if (h.infoSize != kInfoSize) {
    const uint64_t tableEnd = kFileHeaderSize + (uint64_t)h.infoSize + tableBytes;
    if (h.dataOffset < tableEnd || !picSourceSkip(in, (uint32_t)(h.dataOffset - tableEnd))) {
      core_DebugPrint("\n(picBmp) pixel data offset %u outside the file", h.dataOffset);
      return 0;
    }
  }

  if (byName) {
    if (h.width < 1 || h.height < 1 || picBytesWithinBuffer(h.width, h.height, picture->bytesPerPixel, 1) < 0) {
      core_DebugPrint("\n(picBmp) picture %d x %d does not fit the buffer", h.width, h.height);
      return 0;
    }
  } else if (!picCheckSize("picBmp", h.width, h.height, picture->bytesPerPixel)) {
    return 0;
  }
  picture->pixels = picSharedBuffer;
  std::memset(picture->pixels, 0, (size_t)h.width * (size_t)h.height * (size_t)picture->bytesPerPixel);

  int read;
  if (h.compression == 0) {
    read = readPlainRows(in, h, picture->pixels);
  } else {
    const PixelWriter out = {picture->pixels, h.width, h.height, h.bitsPerPixel == 4};
    read = h.bitsPerPixel == 4 ? readRunLength4(in, out) : readRunLength8(in, out);
  }
  if (!read) core_DebugPrint("\n(picBmp) pixel data ends early");
  return read;
}

// An open file or memory: checked against the configured limits too.
int readBmpOpen(picByteSource* in, picPicture* picture) { return readBmp(in, picture, false); }

}  // namespace

int picBmpRead(kwFileHandle file, picPicture* picture, int size, int reserved) {
  return picParseFile(readBmpOpen, file, picture);
}

int picBmpReadMemory(const uint8_t* data, uint32_t size, picPicture* picture) {
  return picParseMemory(readBmpOpen, data, size, picture);
}

int picBmpLoad(const char* name, picPicture* picture, int reserved) {
  if (!name || !picture) return 0;
  kwFileHandle file = kwFileOpen(name);
  if (!file) return 0;
  core_StrCopy(picture->name, sizeof picture->name, name);
  picByteSource in = picSourceFromFile(file);
  const int read = readBmp(&in, picture, true);
  const int closed = kwFileClose(file) == 0;
  return read && closed;
}
