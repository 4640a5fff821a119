// BigFile reader and LZSS decoder (Okumura's scheme). Sizes in the directory
// come from a file: every one is checked against the archive and the output
// before anything is allocated or written.
#include "engine/framework/bigfile.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/framework/data_file.h"
#include "engine/framework/debug.h"
#include "engine/framework/heap.h"
#include "engine/framework/memory_bank.h"
#include "platform/platform.h"

namespace {

const int kRingSize = 4096;
const int kRingStart = kRingSize - 18;  // 4078: first write position
const int kMinMatch = 3;
// An item of LZSS output is at most 18 bytes per 2 source bytes (plus the flag
// bytes): a packed size can never unpack to more than 9 times itself.
const uint64_t kMaxRatio = 9;
// Slack behind a packed entry's new block.
const uint32_t kPackedSlack = 32;

unsigned char g_ring[kRingSize];

const char* g_archive = nullptr;
const kwBigFileEntry* g_entries = nullptr;
int g_count = 0;

const char* ArchiveName() { return g_archive ? g_archive : "(none)"; }

// A name of the full 40 characters has no terminator: it is printed bounded.
void* Fail(void* allocated, bool opened, const char* what, const kwBigFileEntry& entry) {
  if (opened) kwDataFileClose(0);
  if (allocated) core_MemFree(allocated);
  core_DebugPrint("BigFile %s: %s %.*s\n", ArchiveName(), what, (int)sizeof entry.name, entry.name);
  return nullptr;
}

}  // namespace

void kwBigFileSetDirectory(const char* archiveName, const kwBigFileEntry* entries, int count) {
  bool valid = archiveName && entries && count > 0;
  g_archive = valid ? archiveName : nullptr;
  g_entries = valid ? entries : nullptr;
  g_count = valid ? count : 0;
}

int kwBigFileFind(const char* name) {
  if (name) {
    for (int i = 0; i < g_count; ++i)
      if (strncasecmp(g_entries[i].name, name, sizeof g_entries[i].name) == 0) return i;
  }
  const char* shown = name ? name : "(null)";
  core_DebugPrint("File %s not found in %s\n", shown, ArchiveName());
  char text[512];
  std::snprintf(text, sizeof text, "Le fichier %s n'a pu être chargé...", shown);
  kwPlatformMessageBox(text, "Bigfile error");
  return -1;
}

void* kwBigFileLoad(int index, void* buffer) {
  if (index == -1) return nullptr;
  if (index < 0 || index >= g_count) {
    core_DebugPrint("BigFile %s: no entry %d\n", ArchiveName(), index);
    return nullptr;
  }
  if (!g_archive || !kwDataFileOpen(g_archive, 0)) {
    core_DebugPrint("Unable to load BigFile %s...", ArchiveName());
    return nullptr;
  }
  const kwBigFileEntry& e = g_entries[index];
  const bool packed = (e.offsetAndFlag >> 24) == kwBIGFILE_LZSS;
  const uint32_t offset = e.offsetAndFlag & kwBIGFILE_OFFSET_MASK;
  const uint64_t stored = packed ? e.packedSize : e.size;
  const uint64_t length = kwFileGetLength(kwDataFileGetHandle());
  if (offset + stored > length || e.size > INT32_MAX || (packed && e.size > stored * kMaxRatio))
    return Fail(nullptr, true, "entry lies outside the archive:", e);
  if (kwDataFileSeek(0, offset) != 0) return Fail(nullptr, true, "cannot seek to", e);

  // An archive may hold more than the heap: a block that does not fit is refused.
  if (!packed) {
    void* out = buffer ? buffer : kwHeapTryAlloc(e.size);
    if (!out) return Fail(nullptr, true, "does not fit the engine heap:", e);
    if (e.size > 0 && kwDataFileRead(0, out, e.size) != e.size)
      return Fail(buffer ? nullptr : out, true, "cannot read", e);
    kwDataFileClose(0);
    return out;
  }

  void* source = kwHeapTryAlloc(e.packedSize);
  if (!source) return Fail(nullptr, true, "does not fit the engine heap:", e);
  if (e.packedSize > 0 && kwDataFileRead(0, source, e.packedSize) != e.packedSize) {
    core_MemFree(source);
    return Fail(nullptr, true, "cannot read", e);
  }
  kwDataFileClose(0);
  void* out = buffer ? buffer : kwHeapTryAlloc(uint64_t(e.size) + kPackedSlack);
  if (!out) {
    core_MemFree(source);
    return Fail(nullptr, false, "does not fit the engine heap:", e);
  }
  int written = kwLzssDecode(source, (int)e.packedSize, out, (int)e.size);
  core_MemFree(source);
  if (written != (int)e.size) return Fail(buffer ? nullptr : out, false, "does not unpack:", e);
  return out;
}

uint32_t kwBigFileEntrySize(int index) { return index >= 0 && index < g_count ? g_entries[index].size : 0; }

void* kwBigFileLoadByName(const char* name, void* buffer) { return kwBigFileLoad(kwBigFileFind(name), buffer); }

int kwLzssDecode(const void* source, int sourceLength, void* destination, int capacity) {
  if (sourceLength <= 0) return 0;
  if (!source || (!destination && capacity > 0) || capacity < 0) return -1;
  const unsigned char* in = static_cast<const unsigned char*>(source);
  unsigned char* out = static_cast<unsigned char*>(destination);
  std::memset(g_ring, ' ', kRingStart);
  int r = kRingStart;
  int used = 0, written = 0;
  unsigned flags = 0;
  auto put = [&](unsigned char c) {
    if (written >= capacity) return false;
    out[written++] = c;
    g_ring[r] = c;
    r = (r + 1) & (kRingSize - 1);
    return true;
  };
  while (used < sourceLength) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      flags = in[used++] | 0xFF00u;
      if (used >= sourceLength) break;
    }
    if (flags & 1) {
      if (!put(in[used++])) return -1;
      continue;
    }
    if (used + 2 > sourceLength) break;  // a match cut off by the end
    int b0 = in[used], b1 = in[used + 1];
    used += 2;
    int position = b0 | ((b1 & 0xF0) << 4);
    int count = (b1 & 0x0F) + kMinMatch;
    for (int k = 0; k < count; ++k)
      if (!put(g_ring[(position + k) & (kRingSize - 1)])) return -1;
  }
  return written;
}

void kwLzssReset() { std::memset(g_ring, 0, sizeof g_ring); }
