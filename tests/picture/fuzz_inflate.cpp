// Fuzz entry for the zlib/deflate decoder: the bytes as a zlib stream and as raw
// deflate data, with a small output cap.
#include <cstddef>
#include <cstdint>

#include "engine/picture/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  picPngByteArray out;
  picByteArrayInit(&out);
  picZlibSettings settings = picZlibDefaultSettings();
  settings.maxOutput = size_t(1) << 20;
  picZlibDecompress(&out, data, size, &settings);
  picByteArrayFree(&out);
  picInflate(&out, data, size, size_t(1) << 20);
  picByteArrayFree(&out);
  return 0;
}
