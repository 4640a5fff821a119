// Fuzz target of the TGA reader through picLoad: the bytes become a ".tga" file on the
// disk, are loaded with a target chosen from their length, and a picture that loads is
// converted and resized on, so the converters see every shape the reader accepts.
#include <unistd.h>

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/picture/picture.h"

namespace {

struct Library {
  Library() {
    std::fesetround(FE_TOWARDZERO);
    config = picConfig{128, 128, 4, 0, nullptr};
    picMemSize(&config);
    block.reset(new uint8_t[config.memSize]);
    config.memBase = block.get();
    picInit(&config);
    path = "/tmp/fenzo_fuzz_tga_" + std::to_string(getpid()) + ".tga";
  }
  ~Library() { std::remove(path.c_str()); }
  picConfig config;
  std::unique_ptr<uint8_t[]> block;
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Library library;
  FILE* file = std::fopen(library.path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  picPicture picture{};
  const int target = (int)(size % 7);
  if (!picLoad(library.path.c_str(), &picture, target, 0)) return 0;
  picConvert(&picture, (int)((size / 7) % 7));
  picResize(&picture, 1 + (picture.width * 3) % 64, 1 + (picture.height * 5) % 64, 1);
  picResize(&picture, 1 + picture.width * 2 % 100, 1 + picture.height * 2 % 100, 1);
  return 0;
}
