// XPR reader: the texture of an Xbox packed resource ("XPR0"), its data kept as stored
// and labelled DXT1 (format 10); the bytes per pixel follow the format code.
#include "engine/picture/picture_local.h"

namespace {

// The three entry points at the end differ only in where the bytes come from; each hands readXpr
// to a shared parse helper. The source is consumed strictly forwards: fixed header, rest of the
// header area, then texture data. Sizes are checked before the data is read, and 0 is returned on
// failure.
constexpr uint32_t kMagic = 0x30525058;  // "XPR0"
constexpr uint32_t kHeaderBytes = 32;

int bytesPerPixelOfCode(uint32_t code) {
  switch (code) {
    case 6:
    case 15:
    case 18: return 4;
    case 11:
    case 12:
    case 14: return 1;
    default: return 0;
  }
}

int readXpr(picByteSource* in, picPicture* picture) {
  uint8_t h[kHeaderBytes];
  if (!picSourceRead(in, h, 12) || picLe32(h) != kMagic) {
    core_DebugPrint("\n(picXpr) not an XPR0 file");
    return 0;
  }
  if (!picSourceRead(in, h + 12, kHeaderBytes - 12)) {
    core_DebugPrint("\n(picXpr) short header");
    return 0;
  }
  const uint32_t total = picLe32(h + 4), headerSize = picLe32(h + 8);
  // The subtraction is unsigned, so total < headerSize must be ruled out first or it would wrap.
  // The last test bounds the later read into pixels.
  if (headerSize < kHeaderBytes || total < headerSize || total - headerSize > picBufferSize) {
    core_DebugPrint("\n(picXpr) header size %u, total size %u", headerSize, total);
    return 0;
  }
  if (!picSourceSkip(in, headerSize - kHeaderBytes)) {
    core_DebugPrint("\n(picXpr) header runs past the end");
    return 0;
  }
  const uint32_t format = picLe32(h + 24), size = picLe32(h + 28);
  uint32_t width, height;
  if (size != 0) {
    // Each dimension is stored minus one in 12 bits: 0x0FF1FF gives 512 x 256.
    width = (size & 0xFFF) + 1;
    height = ((size >> 12) & 0xFFF) + 1;
  } else {
    // With no size word, the format holds powers of two: nibbles 9 and 8 give 512 x 256.
    width = 1u << ((format >> 20) & 15);
    height = 1u << ((format >> 24) & 15);
  }
  if (!picCheckSize("picXpr", width, height, 1)) return 0;
  // The upload sends DXT1 blocks of this size: data short of them would send stale bytes.
  const uint32_t bytes = total - headerSize;
  if (bytes < picBlockBytes(width, height, 8)) {
    core_DebugPrint("\n(picXpr) %u bytes of data for a %u x %u picture", bytes, width, height);
    return 0;
  }
  picture->width = (int32_t)width;
  picture->height = (int32_t)height;
  picture->bytesPerPixel = bytesPerPixelOfCode((format >> 8) & 0xFF);
  // On failure here, width, height and bytesPerPixel have already been overwritten.
  if (!picSourceRead(in, picture->pixels, bytes)) {
    core_DebugPrint("\n(picXpr) texture data ends early");
    return 0;
  }
  picture->format = picFormatDxt1;
  return 1;
}

}  // namespace

int picXprRead(kwFileHandle file, picPicture* picture, int, int) { return picParseFile(readXpr, file, picture); }
int picXprReadMemory(const uint8_t* data, uint32_t size, picPicture* picture) {
  return picParseMemory(readXpr, data, size, picture);
}
int picXprLoad(const char* name, picPicture* picture, int) { return picParseNamed(readXpr, name, picture); }
