// Shared by the picture readers' fuzz targets: the library set up once, and the
// fuzzer's bytes written as a file of the reader's type and loaded through picLoad
// with the caller's conversion target.
#pragma once

#include <unistd.h>

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/picture/picture.h"

// maxSide bounds the library's pictures; extension is the reader's file type (".bmp");
// target is picLoad's (0 to 8). 1 with the loaded picture in out, 0 when the reader
// refused the bytes.
inline int fuzzLoadPicture(const uint8_t* data, size_t size, const char* extension, int maxSide, int target,
                           picPicture* out) {
  struct Library {
    Library(const char* extension, int maxSide) {
      std::fesetround(FE_TOWARDZERO);
      config = picConfig{maxSide, maxSide, 4, 0, nullptr};
      picMemSize(&config);
      block.reset(new uint8_t[config.memSize]);
      config.memBase = block.get();
      picInit(&config);
      path = "/tmp/fenzo_fuzz_" + std::to_string(getpid()) + extension;
    }
    ~Library() { std::remove(path.c_str()); }
    picConfig config;
    std::unique_ptr<uint8_t[]> block;
    std::string path;
  };
  static Library library(extension, maxSide);
  FILE* file = std::fopen(library.path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  *out = picPicture{};
  return picLoad(library.path.c_str(), out, target, 0);
}

// The compressed-texture readers' targets: every conversion target is reached, the
// codecs' (7 DXT1, 8 ETC1) included, on the load and on a second conversion after it.
inline int fuzzTextureReader(const uint8_t* data, size_t size, const char* extension) {
  picPicture picture;
  if (!fuzzLoadPicture(data, size, extension, 512, (int)(size % 9), &picture)) return 0;
  // The higher ETC1 efforts search long: they get small pictures only.
  picture.etc1Quality = picture.width <= 32 && picture.height <= 32 ? (int)(size % 3) : 0;
  picConvert(&picture, (int)((size / 9) % 9));
  return 0;
}
