// KTX reader: the first image of a KTX file, taken as ETC1 blocks (format 13) whatever
// its glInternalFormat says. The image must cover the picture's blocks; only those are
// read, so a larger level or further levels, faces and elements are left in the file.
#include "engine/picture/picture_local.h"

namespace {

constexpr uint32_t kHeaderBytes = 64;
constexpr uint32_t kLittleEndian = 0x04030201;

int readKtx(picByteSource* in, picPicture* picture) {
  uint8_t h[kHeaderBytes];
  if (!picSourceRead(in, h, kHeaderBytes)) {
    core_DebugPrint("\n(picKtx) short header");
    return 0;
  }
  // A file written in the other byte order reads 0x01020304 here and is refused.
  if (picLe32(h + 12) != kLittleEndian) {
    core_DebugPrint("\n(picKtx) not a little-endian KTX file");
    return 0;
  }
  const uint32_t width = picLe32(h + 36), height = picLe32(h + 40);
  if (!picCheckSize("picKtx", width, height, 1)) return 0;
  // Skipped by reading, so that a length past the end is noticed.
  uint8_t sizeWord[4];
  if (!picSourceSkip(in, picLe32(h + 60)) || !picSourceRead(in, sizeWord, 4)) {
    core_DebugPrint("\n(picKtx) key/value data runs past the end");
    return 0;
  }
  const uint32_t imageSize = picLe32(sizeWord);
  const int64_t blocks = picBlockBytes(width, height, 8);
  if (blocks > (int64_t)picBufferSize || imageSize < blocks) {
    core_DebugPrint("\n(picKtx) image of %u bytes for %lld bytes of blocks", imageSize, (long long)blocks);
    return 0;
  }
  picSetBlockPicture(picture, picFormatEtc1, width, height);
  picture->sourceType = picSourceKTX;
  if (!picSourceRead(in, picture->pixels, (uint32_t)blocks)) {
    core_DebugPrint("\n(picKtx) image data ends early");
    return 0;
  }
  return 1;
}

}  // namespace

int picKtxRead(kwFileHandle file, picPicture* picture, int, int) { return picParseFile(readKtx, file, picture); }
int picKtxReadMemory(const uint8_t* data, uint32_t size, picPicture* picture) {
  return picParseMemory(readKtx, data, size, picture);
}
int picKtxLoad(const char* name, picPicture* picture, int) { return picParseNamed(readKtx, name, picture); }
