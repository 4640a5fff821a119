// Fuzz entry for the PNG decoder: the library's 32-bit output into a fixed buffer, and
// a requested mode chosen by the file's length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/picture/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<unsigned char> pixels(size_t(1) << 22);
  unsigned w = 0, h = 0;
  picPngDecodeArgb(pixels.data(), pixels.size(), &w, &h, data, size);
  static const int modes[][2] = {{picPngRgba, 8}, {picPngRgb, 8},   {picPngRgba, 16}, {picPngGrey, 8},
                                 {picPngGrey, 1}, {picPngPalette, 8}, {picPngGreyAlpha, 8}, {picPngRgb, 16}};
  const int* mode = modes[size % 8];
  picPngByteArray out;
  picByteArrayInit(&out);
  picPngDecode(&out, &w, &h, data, size, mode[0], mode[1], uint64_t(1) << 24);
  picByteArrayFree(&out);
  return 0;
}
