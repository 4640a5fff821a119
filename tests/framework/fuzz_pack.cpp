// Fuzz target of the pack reader: the input is a pack, mounted from memory and from disk;
// every entry is renamed so it can be opened, then read, sought and read again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/debug.h"
#include "engine/framework/pack.h"

namespace {

alignas(16) uint8_t gMemory[143360];
std::vector<uint8_t> gBuffer(1 << 16);

void Start() {
  kwSetErrorHandler(core_Nop);
  std::freopen("/dev/null", "w", stdout);  // the layer traces every open
  kwFileSysConfig config = {};
  config.maxFiles = 2048;
  config.packCount = 2;
  config.packEntries[0] = 300;
  config.packEntries[1] = 2048;
  config.maxNameLength = 40;
  kwFileSysMemSize(&config);
  config.memory = gMemory;
  kwFileSysInit(&config);
}

void ReadFiles(uint32_t count) {
  uint64_t budget = 4u << 20;  // bytes read per input
  for (uint32_t i = 0; i < count && i < 32; ++i) {
    const std::string name = "f" + std::to_string(i);
    kwFileHandle h = kwFileOpen(name.c_str());
    if (!h) continue;
    uint32_t size = kwFileGetLength(h);
    uint32_t step = 1 + (i * 7919u) % (uint32_t)gBuffer.size();
    for (uint64_t at = 0; at < size && budget > step; at += step, budget -= step)
      if (kwFileRead(gBuffer.data(), step, 1, h) != step) break;
    kwFileSeek(&h, (int32_t)(size / 2), 0);
    kwFileGetc(h);
    kwFileSeek(&h, 3, 1);
    kwFileSeek(&h, 5, 2);
    kwFileRead(gBuffer.data(), 16, 1, h);
    kwFileClose(h);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  // Entry i is named "f<i>", so the reader gets to every entry the input declares.
  std::vector<uint8_t> pack(data, data + size);
  uint32_t count = 0;
  if (size >= 16) {
    std::memcpy(&count, &pack[12], 4);
    for (uint32_t i = 0; i < count && 16 + 12ull * (i + 1) <= size && i < 32; ++i) {
      uint32_t crc = 0;
      kwPackNameCrc(("f" + std::to_string(i)).c_str(), &crc);
      std::memcpy(&pack[16 + 12 * i], &crc, 4);
    }
  }
  if (kwPackMountMemory(pack.data(), pack.size())) ReadFiles(count);
  kwPackUnmountAll();

  static const std::string path = "/tmp/fenzo_fuzz_pack_" + std::to_string(getpid());
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(pack.data(), 1, pack.size(), f);
    std::fclose(f);
    if (kwPackMount(path.c_str())) ReadFiles(count);
    kwPackUnmountAll();
    std::remove(path.c_str());
  }
  return 0;
}
