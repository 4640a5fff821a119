// Fuzz target of the pack reader: the input is a pack, mounted from memory and from disk;
// every entry is renamed so it can be opened, then read, sought and read again, and read
// by the loaders that size their buffers from the entry: the dictionary (entries 0 to 9
// are its per-language files, entry 10 its one-file form), parameter files, and a
// BigFile whose directory is entry 0 and whose archive is entry 1.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/bigfile.h"
#include "engine/framework/debug.h"
#include "engine/framework/dictionary.h"
#include "engine/framework/heap.h"
#include "engine/framework/pack.h"
#include "engine/framework/param_file.h"

namespace {

alignas(16) uint8_t gMemory[143360];
std::vector<uint8_t> gBuffer(1 << 16);
const uint32_t kNamed = 32;  // entries renamed (and read) per input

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

std::string Name(uint32_t i) {
  if (i < (uint32_t)kwDICO_LANGUAGES) return std::string("Dico") + kwDicoLanguageCode((int)i) + ".bin";
  if (i == (uint32_t)kwDICO_LANGUAGES) return "Dico.bin";
  return "f" + std::to_string(i);
}

void ReadFiles(uint32_t count) {
  uint64_t budget = 4u << 20;  // bytes read per input
  for (uint32_t i = 0; i < count && i < kNamed; ++i) {
    kwFileHandle h = kwFileOpen(Name(i).c_str());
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

// The whole entry, as a loader that reads its directory itself would.
std::vector<uint8_t> Contents(const std::string& name) {
  std::vector<uint8_t> bytes;
  kwFileHandle h = kwFileOpen(name.c_str());
  if (!h) return bytes;
  bytes.resize(kwFileGetLength(h));
  if (!bytes.empty() && kwFileRead(bytes.data(), (uint32_t)bytes.size(), 1, h) != bytes.size()) bytes.clear();
  kwFileClose(h);
  return bytes;
}

void RunLoaders(uint32_t count, uint8_t choice) {
  for (uint32_t i = 0; i < count && i < kNamed; ++i) {
    const std::string name = Name(i);
    core_cParamFile file;
    if (file.Load(name.c_str(), (i & 1) != 0) && file.GetTree()) file.GetTree()->Find("Ram", true);
    core_cDico dico;
    if (dico.Load(name.c_str())) {
      dico.Find("TR001");
      core_MemFree(const_cast<void*>(dico.GetBuffer()));  // a block of its own: the caller's
    }
  }
  // The game's loads: the start-up language, then a choice on the language screen.
  kwLoadDictionary("Dico", choice % kwDICO_LANGUAGES);
  kwTranslate("TR001");
  kwSetLanguage((choice / kwDICO_LANGUAGES) % kwDICO_LANGUAGES);
  kwTranslate("TR002");

  if (count < 2) return;  // no archive
  const std::vector<uint8_t> table = Contents(Name(0));
  std::vector<kwBigFileEntry> directory(std::min<size_t>(table.size() / sizeof(kwBigFileEntry), 16));
  if (directory.empty()) return;
  std::memcpy(directory.data(), table.data(), directory.size() * sizeof(kwBigFileEntry));
  const std::string archive = Name(1);
  kwBigFileSetDirectory(archive.c_str(), directory.data(), (int)directory.size());
  for (size_t j = 0; j < directory.size(); ++j) core_MemFree(kwBigFileLoad((int)j, nullptr));
  kwBigFileSetDirectory(nullptr, nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  // Entry i is given the name Name(i), so the reader gets to every entry the input declares.
  std::vector<uint8_t> pack(data, data + size);
  uint32_t count = 0;
  if (size >= 16) {
    std::memcpy(&count, &pack[12], 4);
    for (uint32_t i = 0; i < count && 16 + 12ull * (i + 1) <= size && i < kNamed; ++i) {
      uint32_t crc = 0;
      kwPackNameCrc(Name(i).c_str(), &crc);
      std::memcpy(&pack[16 + 12 * i], &crc, 4);
    }
  }
  const uint8_t choice = size > 0 ? data[size - 1] : 0;
  kwLzssReset();
  if (kwPackMountMemory(pack.data(), pack.size())) {
    ReadFiles(count);
    RunLoaders(count, choice);
  }
  kwPackUnmountAll();

  static const std::string path = "/tmp/fenzo_fuzz_pack_" + std::to_string(getpid());
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(pack.data(), 1, pack.size(), f);
    std::fclose(f);
    kwLzssReset();
    if (kwPackMount(path.c_str())) {
      ReadFiles(count);
      RunLoaders(count, choice);
    }
    kwPackUnmountAll();
    std::remove(path.c_str());
  }
  return 0;
}
