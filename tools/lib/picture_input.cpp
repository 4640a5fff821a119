// Pictures read by the engine's own picture library, so a tool accepts exactly what the
// engine reads. The file layer and the library start on the first read.
#include <sys/stat.h>

#include <memory>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "tools/lib/tool_lib.h"

namespace tools {

namespace {

// Largest picture side a tool reads: two buffers of this square at 4 bytes a texel are
// taken at start, by every run (twice the largest page).
constexpr int kMaxPictureSide = 2048;

bool StartEngineReaders(std::string& error) {
  static int started = -1;
  if (started >= 0) return started == 1;
  started = 0;
  static kwFileSysConfig files = {};
  files.maxFiles = 16;
  files.packCount = 0;
  files.maxNameLength = 40;
  static std::unique_ptr<uint8_t[]> fileMemory;
  if (!kwFileSysMemSize(&files)) return false;
  fileMemory.reset(new uint8_t[files.memSize]());
  files.memory = fileMemory.get();
  static picConfig pictures = {kMaxPictureSide, kMaxPictureSide, 4, 0, nullptr};
  static std::unique_ptr<uint8_t[]> pictureMemory;
  if (kwFileSysInit(&files) != 1 || picMemSize(&pictures) != 1) {
    error = "the engine's file layer or picture library does not start";
    return false;
  }
  pictureMemory.reset(new uint8_t[pictures.memSize]);
  pictures.memBase = pictureMemory.get();
  if (picInit(&pictures) != 1) {
    error = "the engine's picture library does not start";
    return false;
  }
  started = 1;
  return true;
}

}  // namespace

bool LoadPicture(const std::string& path, Image& image, std::string& error) {
  if (!StartEngineReaders(error)) return false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "picture " + path + " is missing";
    return false;
  }
  picPicture picture = {};
  if (!picLoad(path.c_str(), &picture, picTargetArgb32, picSourceByName) || picture.format != picFormatArgb32) {
    error = "picture " + path + " cannot be read (PNG, TGA, BMP, PCX, GIF or JPEG up to " +
            std::to_string(kMaxPictureSide) + " texels a side)";
    return false;
  }
  image = Image(picture.width, picture.height);
  const uint8_t* p = picture.pixels;
  for (size_t i = 0; i < image.texels.size(); ++i, p += 4)
    image.texels[i] = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  return true;
}

}  // namespace tools
