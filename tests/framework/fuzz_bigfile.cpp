// BigFile archive: the input's first byte gives the number of directory entries (up
// to 8), the next 52 bytes each are those entries, the rest is the archive, written
// to a file. Every entry is looked up by its name and loaded into a new block and
// into a buffer of exactly its size: nothing is read or written outside either, and
// what loads twice loads the same.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/bigfile.h"
#include "engine/framework/heap.h"
#include "tests/framework/test_pack_helpers.h"

namespace {

struct Archive {
  Archive() : path("/tmp/fenzo_fuzz_bigfile_" + std::to_string(getpid()) + ".big") {
    kwSetErrorHandler(core_Nop);
    std::freopen("/dev/null", "w", stdout);  // the file layer traces every open
    packtest::StartFileSys();
  }
  ~Archive() { std::remove(path.c_str()); }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Archive archive;
  if (size < 1) return 0;
  const size_t count = std::min<size_t>(data[0] % 9, (size - 1) / sizeof(kwBigFileEntry));
  // Exactly as many entries as declared: a read past the directory is seen.
  std::vector<kwBigFileEntry> directory(count);
  if (count) std::memcpy(directory.data(), data + 1, count * sizeof(kwBigFileEntry));
  const size_t start = 1 + count * sizeof(kwBigFileEntry);
  if (FILE* file = std::fopen(archive.path.c_str(), "wb")) {
    std::fwrite(data + start, 1, size - start, file);
    std::fclose(file);
  }
  kwBigFileSetDirectory(archive.path.c_str(), directory.data(), (int)count);
  for (size_t i = 0; i < count; ++i) {
    char name[sizeof directory[i].name + 1] = {};
    std::memcpy(name, directory[i].name, sizeof directory[i].name);
    const int found = kwBigFileFind(name);
    if (found < 0 || (size_t)found > i) abort();  // the entry itself, or an earlier one of the same name
    // The ring's tail carries over from call to call: both loads start from a fresh one.
    kwLzssReset();
    void* block = kwBigFileLoad((int)i, nullptr);
    const uint32_t length = kwBigFileEntrySize((int)i);
    if (!block) continue;
    std::vector<uint8_t> first(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
    core_MemFree(block);
    std::vector<uint8_t> mine(length ? length : 1);
    kwLzssReset();
    if (kwBigFileLoad((int)i, mine.data()) != mine.data()) abort();
    if (length && std::memcmp(mine.data(), first.data(), length) != 0) abort();
  }
  kwBigFileSetDirectory(nullptr, nullptr, 0);
  return 0;
}
