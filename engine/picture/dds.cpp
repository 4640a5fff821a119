// DDS reader: one DXT1, DXT3 or DXT5 image (formats 10, 11, 12), its blocks kept as
// stored. Mipmap chains, uncompressed surfaces and the extended header are refused.
#include <cstring>

#include "engine/picture/picture_local.h"

namespace {

constexpr uint32_t kHeaderBytes = 124;

// Compares exactly four bytes, because the code in the header has no terminating zero. The result
// 0 stands for an unsupported code and readDds turns it into a refusal, so no format returned here
// may itself be 0.
int formatOfFourCC(const uint8_t* fourCC) {
  if (std::memcmp(fourCC, "DXT1", 4) == 0) return picFormatDxt1;
  if (std::memcmp(fourCC, "DXT3", 4) == 0) return picFormatDxt3;
  if (std::memcmp(fourCC, "DXT5", 4) == 0) return picFormatDxt5;
  return 0;
}

int readDds(picByteSource* in, picPicture* picture) {
  uint8_t magic[4];
  if (!picSourceRead(in, magic, 4) || std::memcmp(magic, "DDS ", 4) != 0) {
    core_DebugPrint("\n(picDds) not a DDS file");
    return 0;
  }
  // Offsets below are those of the file less the 4 magic bytes.
  uint8_t h[kHeaderBytes];
  if (!picSourceRead(in, h, kHeaderBytes)) {
    core_DebugPrint("\n(picDds) short header");
    return 0;
  }
  const int format = formatOfFourCC(h + 80);
  if (format == 0) {
    core_DebugPrint("\n(picDds) FourCC %.4s is not DXT1, DXT3 or DXT5", (const char*)(h + 80));
    return 0;
  }
  picture->format = format;
  // A count of 0 and a count of 1 both mean a single image and pass; 2 or more is refused, since
  // only one level of blocks is read below.
  if (picLe32(h + 24) > 1) {
    core_DebugPrint("\n(picDds) %u mipmap levels", picLe32(h + 24));
    return 0;
  }
  const uint32_t height = picLe32(h + 8), width = picLe32(h + 12);
  if (!picCheckSize("picDds", width, height, 1)) return 0;
  picSetBlockPicture(picture, format, width, height);
  const int64_t bytes = picBlockBytes(width, height, format == picFormatDxt1 ? 8 : 16);
  // Compared in 64 bits before the cast to uint32_t below, so an oversized image is refused rather
  // than read short. A 5 x 5 picture takes 2 x 2 blocks: 32 bytes in DXT1, 64 in DXT3 or DXT5.
  if (bytes > (int64_t)picBufferSize) {
    core_DebugPrint("\n(picDds) %lld bytes of blocks do not fit", (long long)bytes);
    return 0;
  }
  if (!picSourceRead(in, picture->pixels, (uint32_t)bytes)) {
    core_DebugPrint("\n(picDds) image data ends early");
    return 0;
  }
  return 1;
}

}  // namespace

int picDdsRead(kwFileHandle file, picPicture* picture, int, int) { return picParseFile(readDds, file, picture); }
int picDdsReadMemory(const uint8_t* data, uint32_t size, picPicture* picture) {
  return picParseMemory(readDds, data, size, picture);
}
int picDdsLoad(const char* name, picPicture* picture, int) { return picParseNamed(readDds, name, picture); }
