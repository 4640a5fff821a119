// Shared by the picture readers' fuzz targets: the library set up once, and the
// fuzzer's bytes written as a file of the reader's type and loaded through picLoad
// with a target chosen from their length.
#pragma once

#include <unistd.h>

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/picture/picture.h"

// maxSide bounds the library's pictures; extension is the reader's file type (".bmp").
// 1 with the loaded picture in out, 0 when the reader refused the bytes.
inline int fuzzLoadPicture(const uint8_t* data, size_t size, const char* extension, int maxSide, picPicture* out) {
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
  return picLoad(library.path.c_str(), out, (int)(size % 7), 0);
}
