// Fuzz target of the GIF reader through picLoad: the bytes become a ".gif" file on the
// disk, are loaded with a target chosen from their length (the palette targets run the
// quantizer: the buffers are large enough for its tables), and a picture that loads is
// converted and resized on.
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
    config = picConfig{512, 512, 4, 0, nullptr};
    picMemSize(&config);
    block.reset(new uint8_t[config.memSize]);
    config.memBase = block.get();
    picInit(&config);
    path = "/tmp/fenzo_fuzz_gif_" + std::to_string(getpid()) + ".gif";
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
  return 0;
}
