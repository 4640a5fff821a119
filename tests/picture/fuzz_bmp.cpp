// Fuzz target of the BMP reader through picLoad: the bytes become a ".bmp" file on the
// disk, are loaded with a target chosen from their length (the palette targets run the
// quantizer: the buffers are large enough for its tables), and a picture that loads is
// converted and resized on.
#include "tests/picture/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  picPicture picture;
  if (!fuzzLoadPicture(data, size, ".bmp", 512, (int)(size % 7), &picture)) return 0;
  picConvert(&picture, (int)((size / 7) % 7));
  picResize(&picture, 1 + (picture.width * 3) % 64, 1 + (picture.height * 5) % 64, 1);
  return 0;
}
