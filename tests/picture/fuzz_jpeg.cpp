// Fuzz entry for the JPEG decoder: header walk, then the decode into a buffer of the
// frame's size when that stays small, in both output formats.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/picture/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static picJpegDecoder decoder;
  std::memset(&decoder, 0, sizeof decoder);
  if (size > 0xFFFFFFFFu || picJpegParseHeader(&decoder, data, uint32_t(size)) != 0) return 0;
  uint32_t w = 0, h = 0;
  picJpegGetSize(&decoder, &w, &h);
  uint64_t bytes = uint64_t(w) * h * 4;
  if (bytes > (uint64_t(1) << 24)) return 0;
  std::vector<uint8_t> out(size_t(bytes) + 1);
  picJpegDecode(&decoder, (size & 1) ? 4 : 3, out.data(), out.size() - 1);
  return 0;
}
