// Fuzz target of the TGA reader through picLoad: the bytes become a ".tga" file on the
// disk, are loaded with a target chosen from their length, and a picture that loads is
// converted and resized on, so the converters see every shape the reader accepts.
#include "tests/picture/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  picPicture picture;
  if (!fuzzLoadPicture(data, size, ".tga", 128, (int)(size % 7), &picture)) return 0;
  picConvert(&picture, (int)((size / 7) % 7));
  picResize(&picture, 1 + (picture.width * 3) % 64, 1 + (picture.height * 5) % 64, 1);
  picResize(&picture, 1 + picture.width * 2 % 100, 1 + picture.height * 2 % 100, 1);
  return 0;
}
