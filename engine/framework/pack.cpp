// File layer: mounted packs, the stack of open files and the chunk readers.
#include "engine/framework/pack.h"

#include <lzo/lzo1x.h>

#include <cstring>
#include <mutex>

#include "engine/framework/checksum.h"
#include "engine/framework/data_file.h"
#include "engine/framework/debug.h"
#include "engine/framework/engine_string.h"

namespace {

// Serves files by name from mounted packs first and from disk otherwise, through one shared chunk
// buffer. Files nest: kwFileOpen pushes a level, reads, seeks and closes act on the innermost
// level whatever handle they get, and kwFileClose restores the outer file's chunk, so files must
// be closed in reverse order. kwFileSysInit must come before any mount, and a mount checks its
// entries before the pack can be searched. ReadThrough does the reading for all kinds of file,
// with a loader chosen by kind and pack version. The level stack and chunk buffer have no lock
// here; the scratch buffer and the miss list do.
enum FileKind { KIND_DISK = 0, KIND_DISK_PACK = 1, KIND_MEM_PACK = 2 };

// One open file of the stack.
struct Level {
  // Reopen needs the name to open the file again, and damage reports quote it.
  char name[kwFILE_NAME_MAX + 1];
  uint32_t size;
  int64_t pos;           // bytes delivered since the open; -1 after a close
  // Set at the open, cleared by a failed read and by the close; no later read sets it again.
  int good;
  uint32_t chunkOffset;  // 0: load the next chunk on the next read
  int64_t memOffset;     // built-in pack: next chunk's offset in the pack; -1 plain disk
  long diskPos;          // disk pack: the pack file's position at the open
  int kind;
  int slot;
  // Owned by the level for KIND_DISK; for KIND_DISK_PACK it is the slot's FILE, shared by all
  // files open in that pack.
  FILE* file;            // the disk file or the pack's file
  // Grows by a whole chunk per load, even for the short last one, so it can exceed size.
  uint64_t loaded;       // file bytes covered by the chunks loaded so far
  int broken;            // a damaged chunk was met: every later read fails
};

// Indexed by gLevel, which is 0 when nothing is open; element 0 therefore holds no file.
Level gLevels[kwFILE_MAX_LEVEL + 1];
int gLevel = 0;
uint8_t gChunk[kwFILE_CHUNK_SIZE];
// Opening level n stores the chunk of level n-1 in element n-2. Level 1 has no outer file, hence
// one buffer fewer than levels.
uint8_t gSave[kwFILE_MAX_LEVEL - 1][kwFILE_CHUNK_SIZE];
// Holds a packed chunk from disk before it is unpacked, and takes the bytes Skip drops. Callers
// can borrow it through kwFileScratchBuffer.
alignas(16) uint8_t gScratch[kwFILE_SCRATCH_SIZE];
// Recursive because scratch users nest: Skip holds the scratch lock while its read may reach
// LoadDiskLzo, which takes it again.
std::recursive_mutex gScratchMutex;

kwFileSysConfig gConfig;
int gInit = 0;
// Points into the memory given to kwFileSysInit, with the entry tables behind the slots.
kwPackSlot* gSlots = nullptr;
uint32_t gCapacity[2] = {0, 0};
int gSlotCount = 0;
// Slots 0 to gMounted-1 are in use, filled in mount order; searches stop there.
int gMounted = 0;
// The slot being mounted, or the one that served the latest open from a pack.
int gCurrentSlot = 0;
int gByteSwap = 0;
int gMediumError = 0;
const char* gMountName = "";  // name of the pack being mounted, for reports

std::mutex gMissMutex;
// Counts all misses, repeats included, and so can exceed the number of names kept.
int gMissCount = 0;
char gMissNames[kwFILE_MISSES_KEPT][kwFILE_NAME_MAX + 1];

void RecordMiss(const char* path) {
  std::lock_guard<std::mutex> lock(gMissMutex);
  if (gMissCount < kwFILE_MISSES_KEPT) {
    // strncpy writes no terminator when the path fills the field, so the next line sets one.
    std::strncpy(gMissNames[gMissCount], path, kwFILE_NAME_MAX);
    gMissNames[gMissCount][kwFILE_NAME_MAX] = 0;
  }
  ++gMissCount;
}

const uint8_t kSignature[8] = {0xdf, 0xdf, 0xcf, 0xcf, 0xbf, 0xbf, 0x7a, 0x7a};

// Built byte by byte, so it needs no alignment and gives the same value on any host. The casts
// come before the shifts to keep a high top byte out of the sign bit of an int.
uint32_t ReadLe32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void DecodeHeader(const uint8_t* bytes, kwPackHeader* header) {
  header->magic0 = ReadLe32(bytes);
  header->magic1 = ReadLe32(bytes + 4);
  header->version = ReadLe32(bytes + 8);
  header->count = ReadLe32(bytes + 12);
}

// Keeps the entries pointer, since the table belongs to the slot for as long as the system is set
// up. The count returns to the capacity, not to zero; a slot that is not mounted is not searched.
void ResetSlot(int i) {
  kwPackSlot& s = gSlots[i];
  std::memset(&s.header, 0, sizeof(s.header));
  s.header.count = gCapacity[i];
  s.baseOffset = 0;
  s.length = 0;
  s.handle = nullptr;
  s.lastEntry = -1;
  s.isMemory = 0;
}

// Header checks shared by disk and memory packs; reports the fault.
int CheckHeader(const kwPackHeader& header, uint32_t capacity) {
  if (header.version != kwPACK_VERSION_PLAIN && header.version != kwPACK_VERSION_LZO) {
    core_Assert(false, "Pack %s: unknown version %u", gMountName, header.version);
    return 0;
  }
  // The slot's table was laid out for capacity entries; a larger count would write past it, into
  // the next slot's table or beyond the memory block.
  if (header.count > capacity) {
    core_Assert(false, "Pack %s: %u entries, the slot holds %u", gMountName, header.count, capacity);
    return 0;
  }
  return 1;
}

// Reads the 8-byte chunk header at a pack offset; false when it cannot be read.
typedef bool (*ChunkHeaderAt)(const kwPackSlot& slot, uint64_t at, uint8_t head[8]);

// Moves the pack's file position, which does no harm because OpenInPack seeks before the first
// read of an entry.
bool DiskChunkHeaderAt(const kwPackSlot& slot, uint64_t at, uint8_t head[8]) {
  FILE* file = (FILE*)slot.handle;
  return std::fseek(file, (long)(slot.baseOffset + at), SEEK_SET) == 0 && std::fread(head, 1, 8, file) == 8;
}

// Relies on EntryFault having tested at + 8 against the pack length before the call.
bool MemoryChunkHeaderAt(const kwPackSlot& slot, uint64_t at, uint8_t head[8]) {
  std::memcpy(head, (const uint8_t*)slot.handle + at, 8);
  return true;
}

// Why an entry's data do not fit the pack (into text), or false when they do: a plain
// file's bytes must lie inside it, a packed file's chunks too, each unpacking to the
// part of the declared size that falls to it. Loaders size their buffers by that size.
bool EntryFault(const kwPackSlot& slot, const kwPackEntry& entry, ChunkHeaderAt headerAt, char* text,
                size_t size) {
  // Sums are made in 64 bits, so a large offset plus a large size cannot wrap round to a small
  // value and pass.
  const uint64_t length = slot.length;
  // An empty entry in an LZO pack has no chunks to walk, so just its offset is tested; an offset
  // equal to the length passes.
  if (slot.header.version == kwPACK_VERSION_PLAIN || entry.size == 0) {
    const uint64_t end = (uint64_t)entry.offset + (slot.header.version == kwPACK_VERSION_PLAIN ? entry.size : 0);
    if (end <= length) return false;
    std::snprintf(text, size, "lies outside its pack of %llu bytes", (unsigned long long)length);
    return true;
  }
  uint64_t at = entry.offset;
  uint32_t chunk = 0;
  for (uint64_t left = entry.size; left > 0; ++chunk) {
    // With 32 KB chunks an entry of 70000 bytes must have chunks that unpack to 32768, 32768 and
    // 4464 bytes.
    const uint32_t due = left < kwFILE_CHUNK_SIZE ? (uint32_t)left : kwFILE_CHUNK_SIZE;
    uint8_t head[8];
    if (at + 8 > length || !headerAt(slot, at, head)) {
      std::snprintf(text, size, "chunk %u lies outside its pack of %llu bytes", chunk, (unsigned long long)length);
      return true;
    }
    const uint32_t packed = ReadLe32(head), unpacked = ReadLe32(head + 4);
    if (unpacked != due) {
      std::snprintf(text, size, "chunk %u holds %u bytes where the size gives it %u", chunk, unpacked, due);
      return true;
    }
    // The first test keeps a chunk within the scratch buffer LoadDiskLzo reads it into, the second
    // within the pack.
    if (packed > kwFILE_SCRATCH_SIZE || at + 8 + packed > length) {
      std::snprintf(text, size, "chunk %u of %u packed bytes lies outside its pack of %llu bytes", chunk, packed,
                    (unsigned long long)length);
      return true;
    }
    at += 8 + (uint64_t)packed;
    left -= due;
  }
  return false;
}

// Every entry of a slot being mounted fits its pack; the first that does not is
// reported with the pack's name (entries are known by their name's CRC only).
int CheckEntries(const kwPackSlot& slot, ChunkHeaderAt headerAt) {
  // Only chunk headers are looked at. Packed data that do not unpack are found later, by
  // StoreChunk during a read. For a disk pack this costs a seek and a read per chunk.
  for (uint32_t i = 0; i < slot.header.count; ++i) {
    const kwPackEntry& e = slot.entries[i];
    char why[128];
    if (!EntryFault(slot, e, headerAt, why, sizeof why)) continue;
    core_Assert(false, "Pack %s: entry %u (name CRC 0x%08x, %u bytes at offset %u) %s", gMountName, i, e.crc,
                e.size, e.offset, why);
    return 0;
  }
  return 1;
}

// A linear search; of entries with the same CRC the first one wins.
int FindEntry(const kwPackSlot& slot, uint32_t crc) {
  for (uint32_t i = 0; i < slot.header.count; ++i)
    if (slot.entries[i].crc == crc) return (int)i;
  return -1;
}

// First mounted slot holding the path's name, with its entry index; -1 when none.
int FindInPacks(const char* path, int* entry) {
  uint32_t crc;
  // A name too long for a pack entry cannot be in a pack, so callers go on as for any name not
  // found.
  if (!kwPackNameCrc(path, &crc)) return -1;
  // Mount order is search order: a name held by two packs comes from the one mounted first.
  for (int s = 0; s < gMounted; ++s) {
    int e = FindEntry(gSlots[s], crc);
    if (e >= 0) {
      *entry = e;
      return s;
    }
  }
  return -1;
}

void ReportChunk(Level& f, const char* reason) {
  core_Assert(false, "Damaged pack data in %s: %s", f.name, reason);
  // After a fault the place of the next chunk is not known, so reading on could deliver wrong
  // bytes as good ones.
  f.broken = 1;
}

// Unpacks or copies one chunk of packed bytes into the chunk buffer; expected is the
// number of file bytes the chunk must hold.
int StoreChunk(Level& f, const uint8_t* packed, uint32_t packedLen, uint32_t unpackedLen,
               uint32_t expected) {
  // Equal lengths mark a chunk stored without packing. The length fits gChunk because
  // CheckChunkLengths has already matched it to expected, at most one chunk.
  if (packedLen == unpackedLen) {
    std::memcpy(gChunk, packed, packedLen);
    return 1;
  }
  // On entry outLen is the room the decompressor may fill, on return the number of bytes it
  // produced; a chunk that ends early is therefore caught by the comparison with expected.
  lzo_uint outLen = unpackedLen;
  int rc = lzo1x_decompress_safe(packed, packedLen, gChunk, &outLen, nullptr);
  if (rc != LZO_E_OK || outLen != expected) {
    ReportChunk(f, "LZO data damaged");
    return 0;
  }
  return 1;
}

int CheckChunkLengths(Level& f, uint32_t packedLen, uint32_t unpackedLen, uint32_t expected) {
  char text[96];
  // Must be tested before the packed bytes are read, since the scratch buffer is their target.
  if (packedLen > kwFILE_SCRATCH_SIZE) {
    std::snprintf(text, sizeof text, "packed chunk of %u bytes, at most %u", packedLen, kwFILE_SCRATCH_SIZE);
    ReportChunk(f, text);
    return 0;
  }
  if (unpackedLen != expected) {
    std::snprintf(text, sizeof text, "chunk of %u bytes where %u are due", unpackedLen, expected);
    ReportChunk(f, text);
    return 0;
  }
  return 1;
}

// Chunk loaders: fill the chunk buffer with the next 32 KB of the file (zeros where the
// file has none); 0 when the source is damaged or short.
int LoadPlain(Level& f) {
  // Reads a full chunk even when less of the file is left. In a plain disk pack the surplus is the
  // data of what follows; the position test in ReadThrough makes a read that reaches it fail.
  size_t got = std::fread(gChunk, 1, kwFILE_CHUNK_SIZE, f.file);
  std::memset(gChunk + got, 0, kwFILE_CHUNK_SIZE - got);
  return 1;
}

int LoadMemPlain(Level& f) {
  const kwPackSlot& s = gSlots[f.slot];
  const uint8_t* pack = (const uint8_t*)s.handle;
  // At or past the pack's end nothing is available and the whole chunk becomes zeros; the test
  // also keeps the subtraction from wrapping.
  uint64_t avail = f.memOffset < (int64_t)s.length ? s.length - (uint64_t)f.memOffset : 0;
  uint32_t n = avail < kwFILE_CHUNK_SIZE ? (uint32_t)avail : kwFILE_CHUNK_SIZE;
  std::memcpy(gChunk, pack + f.memOffset, n);
  std::memset(gChunk + n, 0, kwFILE_CHUNK_SIZE - n);
  f.memOffset += n;
  return 1;
}

int LoadMemLzo(Level& f, uint32_t expected) {
  const kwPackSlot& s = gSlots[f.slot];
  const uint8_t* pack = (const uint8_t*)s.handle;
  uint64_t at = (uint64_t)f.memOffset;
  if (at + 8 > s.length) {
    ReportChunk(f, "truncated chunk header");
    return 0;
  }
  uint32_t packedLen = ReadLe32(pack + at);
  uint32_t unpackedLen = ReadLe32(pack + at + 4);
  if (!CheckChunkLengths(f, packedLen, unpackedLen, expected)) return 0;
  if (at + 8 + packedLen > s.length) {
    ReportChunk(f, "truncated chunk data");
    return 0;
  }
  // memOffset moves on only after the lengths have passed, to the header of the next chunk.
  f.memOffset = (int64_t)(at + 8 + packedLen);
  return StoreChunk(f, pack + at + 8, packedLen, unpackedLen, expected);
}

int LoadDiskLzo(Level& f, uint32_t expected) {
  uint8_t head[8];
  // Continues at the pack file's current position, so that position must be at a chunk header.
  // OpenInPack puts it there, and closing a nested file puts it back.
  if (std::fread(head, 1, 8, f.file) != 8) {
    ReportChunk(f, "truncated chunk header");
    return 0;
  }
  uint32_t packedLen = ReadLe32(head);
  uint32_t unpackedLen = ReadLe32(head + 4);
  if (!CheckChunkLengths(f, packedLen, unpackedLen, expected)) return 0;
  // Held until StoreChunk returns, because the packed bytes stay in the scratch buffer while they
  // are unpacked.
  core_cScratchLock lock;
  if (std::fread(gScratch, 1, packedLen, f.file) != packedLen) {
    ReportChunk(f, "truncated chunk data");
    return 0;
  }
  return StoreChunk(f, gScratch, packedLen, unpackedLen, expected);
}

typedef int (*ChunkLoader)(Level& f, uint32_t expected);

// Plain data carry no chunk lengths to compare, so these two drop the expected size.
int LoadPlainAdapter(Level& f, uint32_t) { return LoadPlain(f); }
int LoadMemPlainAdapter(Level& f, uint32_t) { return LoadMemPlain(f); }

// Loads the next chunk of the innermost file; past the end of the file the chunk is zeros.
int LoadChunk(Level& f, ChunkLoader loader) {
  f.chunkOffset = 0;
  // For a file of 70000 bytes the loads start at 0, 32768 and 65536, the third with 4464 bytes
  // expected. A fourth would start at 98304, past the end, and gives zeros without touching the
  // source.
  uint64_t start = f.loaded;
  f.loaded += kwFILE_CHUNK_SIZE;
  if (start >= f.size) {
    std::memset(gChunk, 0, kwFILE_CHUNK_SIZE);
    return 1;
  }
  uint64_t left = f.size - start;
  uint32_t expected = left < kwFILE_CHUNK_SIZE ? (uint32_t)left : kwFILE_CHUNK_SIZE;
  if (!loader(f, expected)) {
    // Clears what a failed load may have left of this or an earlier chunk.
    std::memset(gChunk, 0, kwFILE_CHUNK_SIZE);
    return 0;
  }
  return 1;
}

// The common read through the chunk buffer.
uint32_t ReadThrough(void* buffer, uint32_t size, uint32_t count, ChunkLoader loader) {
  // Returns the number of bytes read, size times count, not the number of items. A read that fails
  // returns 0 even if part of the buffer has been filled.
  if (gLevel == 0 || !buffer) return 0;
  Level& f = gLevels[gLevel];
  uint64_t n = (uint64_t)size * count;
  if (n == 0) return 0;
  if (n > 0xFFFFFFFFu || f.broken) {
    f.good = 0;
    return 0;
  }
  uint8_t* out = (uint8_t*)buffer;
  uint64_t total = n;
  if (f.chunkOffset == 0 && !LoadChunk(f, loader)) {
    f.good = 0;
    return 0;
  }
  // With chunkOffset at 32000, a read of 1000 bytes copies 768, loads the next chunk and copies
  // the other 232. A chunk used to its last byte leaves no room, so the first pass copies nothing
  // and just loads. A read that ends exactly at the chunk's end does not load another.
  while (n > kwFILE_CHUNK_SIZE - f.chunkOffset) {
    uint32_t room = kwFILE_CHUNK_SIZE - f.chunkOffset;
    std::memcpy(out, gChunk + f.chunkOffset, room);
    out += room;
    n -= room;
    f.pos += room;
    if (!LoadChunk(f, loader)) {
      f.good = 0;
      return 0;
    }
  }
  std::memcpy(out, gChunk + f.chunkOffset, n);
  f.chunkOffset += (uint32_t)n;
  f.pos += (int64_t)n;
  // A read must lie wholly inside the file. At 60 of 100 bytes, a read of 60 copies data but
  // returns 0 and leaves the position at 120, so later reads fail too until the file is positioned
  // afresh.
  if (f.pos > (int64_t)f.size) {
    f.good = 0;
    return 0;
  }
  return (uint32_t)total;
}

// Raises the level for a new file; saves the outer file's chunk buffer from level 2 on.
Level* PushLevel(const char* path, uint32_t size, int kind, int slot, FILE* file) {
  ++gLevel;
  // The new file's first load will overwrite gChunk, which the outer file may have used only in
  // part.
  if (gLevel >= 2) std::memcpy(gSave[gLevel - 2], gChunk, kwFILE_CHUNK_SIZE);
  Level& f = gLevels[gLevel];
  core_StrCopy(f.name, sizeof f.name, path);
  f.size = size;
  f.pos = 0;
  f.good = 1;
  // Zero makes the first read load a chunk; opening reads no file data.
  f.chunkOffset = 0;
  f.memOffset = -1;
  f.diskPos = 0;
  f.kind = kind;
  f.slot = slot;
  f.file = file;
  f.loaded = 0;
  f.broken = 0;
  return &f;
}

// Opens an entry of slot s; null when the pack file cannot be positioned.
kwFileHandle OpenInPack(const char* path, int s, int e) {
  kwPackSlot& slot = gSlots[s];
  const kwPackEntry& entry = slot.entries[e];  // inside its pack: checked at the mount
  slot.lastEntry = e;
  gCurrentSlot = s;
  if (slot.isMemory) {
    Level* f = PushLevel(path, entry.size, KIND_MEM_PACK, s, nullptr);
    f->memOffset = entry.offset;
    kwTracePrint("\nOpening:%s", kwPathGetFileName(path));
    // The handle is the address of the entry's bytes in the pack: the file itself in a plain pack,
    // the first chunk header in an LZO pack.
    return (kwFileHandle)((const uint8_t*)slot.handle + entry.offset);
  }
  FILE* pack = (FILE*)slot.handle;
  // Taken before the seek, so that a file already open in the same pack finds its place again
  // after the close. A failed seek returns before PushLevel and leaves the stack as it was.
  long keep = std::ftell(pack);
  if (std::fseek(pack, (long)slot.baseOffset + (long)entry.offset, SEEK_SET) != 0) return nullptr;
  Level* f = PushLevel(path, entry.size, KIND_DISK_PACK, s, pack);
  f->diskPos = keep;
  return (kwFileHandle)pack;
}

ChunkLoader LoaderOf(const Level& f) {
  if (f.kind == KIND_MEM_PACK)
    return gSlots[f.slot].header.version == kwPACK_VERSION_LZO ? LoadMemLzo : LoadMemPlainAdapter;
  if (f.kind == KIND_DISK_PACK && gSlots[f.slot].header.version == kwPACK_VERSION_LZO) return LoadDiskLzo;
  // A plain disk pack reads like a disk file: both take the bytes at the current position of
  // f.file.
  return LoadPlainAdapter;
}

// Reads and drops n bytes of the innermost file; 1 when they were all there.
int Skip(kwFileHandle handle, uint64_t n) {
  core_cScratchLock lock;
  while (n > 0) {
    uint32_t k = n < kwFILE_CHUNK_SIZE ? (uint32_t)n : kwFILE_CHUNK_SIZE;
    // The target may also receive packed input during this call. That is harmless here, as the
    // chunk is unpacked into gChunk before it is copied out and the copied bytes are dropped.
    if (kwFileRead(gScratch, 1, k, handle) != k) return 0;
    n -= k;
  }
  return 1;
}

// Closes the innermost file and opens it again by its name.
int Reopen(kwFileHandle* handle) {
  // Copied first because the new open writes its name into the level the close has just freed. If
  // that open fails, the handle becomes null and the file stays closed.
  char name[kwFILE_NAME_MAX + 1];
  std::memcpy(name, gLevels[gLevel].name, sizeof name);
  kwFileClose(*handle);
  kwFileHandle again = kwFileOpen(name);
  *handle = again;
  return again != nullptr;
}

}  // namespace

// Set-up and mounting ------------------------------------------------------------------

int kwFileSysMemSize(kwFileSysConfig* config) {
  if (!config) return 0;
  uint32_t packs = config->packCount > 2 ? 2 : config->packCount;
  // For 10 files, names of 19, and one pack of 100 entries this gives 10 * 32 + 48 + 1200 = 1568
  // bytes. Packs beyond the second are not counted, and a total over 32 bits is refused.
  uint64_t bytes = (uint64_t)config->maxFiles * ((uint64_t)config->maxNameLength + 13) +
                   48ull * packs;
  for (uint32_t i = 0; i < packs; ++i) bytes += 12ull * config->packEntries[i];
  if (bytes > 0xFFFFFFFFu) return 0;
  config->memSize = (uint32_t)bytes;
  return 1;
}

// The memory stays the caller's and must outlive the file system, since slots and entry tables
// live in it.
int kwFileSysInit(const kwFileSysConfig* config) {
  if (!config || !config->memory) return 0;
  if (lzo_init() != LZO_E_OK) return 0;
  // Unmounting has to use the old slots, so it comes before gSlots is pointed at the new memory.
  // If the memory then proves too small, the system is left not set up.
  if (gInit) kwPackUnmountAll();
  gInit = 0;
  uint32_t packs = config->packCount > 2 ? 2 : config->packCount;
  // Slots first (8-byte aligned), then the entry tables, in pack order.
  uintptr_t base = (uintptr_t)config->memory;
  // A base of 0x1003 becomes 0x1008; the 5 bytes lost count towards the need.
  uintptr_t aligned = (base + 7) & ~(uintptr_t)7;
  uint64_t need = (aligned - base) + sizeof(kwPackSlot) * (uint64_t)packs;
  for (uint32_t i = 0; i < packs; ++i) need += sizeof(kwPackEntry) * (uint64_t)config->packEntries[i];
  if (need > config->memSize) {
    core_Assert(false, "File system: %u bytes of memory, %llu needed", config->memSize,
                (unsigned long long)need);
    return 0;
  }
  gConfig = *config;
  gConfig.packCount = packs;
  gSlots = (kwPackSlot*)aligned;
  kwPackEntry* table = (kwPackEntry*)(aligned + sizeof(kwPackSlot) * packs);
  for (uint32_t i = 0; i < packs; ++i) {
    // ResetSlot reads the capacity, so it is set first.
    gCapacity[i] = config->packEntries[i];
    gSlots[i].entries = table;
    ResetSlot((int)i);
    table += config->packEntries[i];
  }
  gSlotCount = (int)packs;
  gMounted = 0;
  gCurrentSlot = 0;
  gLevel = 0;
  gMediumError = 0;
  gByteSwap = 0;
  // Pack lookups compute a name's CRC, so the table is built before anything can be mounted.
  kwCrc32BuildTable();
  gInit = 1;
  return 1;
}

void kwFileSysShutdown() {
  // Closes open files and packs while the slots can still be reached; the memory itself is not
  // freed here.
  if (gInit) kwPackUnmountAll();
  gInit = 0;
  gSlots = nullptr;
  gSlotCount = 0;
}

// Scans from the current position and leaves the file at the signature's first byte, where
// kwPackReadDirectory starts. The pack may thus lie behind other data in the file.
int32_t kwPackFindSignature(FILE* file) {
  if (!file) return -1;
  int matched = 0;
  long start = 0;
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == kSignature[matched]) {
      // fgetc has already stepped past the byte, hence the minus one.
      if (matched == 0) start = std::ftell(file) - 1;
      if (++matched == 8) {
        std::fseek(file, start, SEEK_SET);
        return (int32_t)start;
      }
    } else {
      matched = 0;  // the mismatching byte is not tried again as a first byte
    }
  }
  return -1;
}

int32_t kwDiskFindPack(FILE* file) { return kwPackFindSignature(file); }

int kwPackReadDirectory(FILE* file) {
  // Fills the slot in gCurrentSlot, which the caller sets first, from the file's current position.
  if (!gInit || !file || gCurrentSlot >= gSlotCount) return 0;
  kwPackSlot& slot = gSlots[gCurrentSlot];
  uint8_t bytes[16];
  if (std::fread(bytes, 1, 16, file) != 16) {
    core_Assert(false, "Pack %s: truncated header", gMountName);
    return 0;
  }
  kwPackHeader header;
  DecodeHeader(bytes, &header);
  if (!CheckHeader(header, gCapacity[gCurrentSlot])) return 0;
  for (uint32_t i = 0; i < header.count; ++i) {
    uint8_t e[12];
    if (std::fread(e, 1, 12, file) != 12) {
      core_Assert(false, "Pack %s: truncated entry table", gMountName);
      return 0;
    }
    slot.entries[i] = {ReadLe32(e), ReadLe32(e + 4), ReadLe32(e + 8)};
  }
  // The header goes into the slot last, when the whole table has been read.
  slot.header = header;
  return 1;
}

int kwPackMount(const char* fileName) {
  if (!gInit || !fileName || gMounted >= gSlotCount) return 0;
  FILE* file = kwDiskOpen(fileName);
  if (!file) return 0;
  gMountName = fileName;
  gCurrentSlot = gMounted;
  int32_t at = kwPackFindSignature(file);
  int ok = 0;
  if (at < 0) {
    core_Assert(false, "Pack %s: no pack signature", fileName);
  } else if (kwPackReadDirectory(file)) {
    kwPackSlot& slot = gSlots[gCurrentSlot];
    uint64_t size = kwDiskLength(file);
    uint64_t length = size > (uint64_t)at ? size - (uint64_t)at : 0;
    // Entry offsets count from the signature, not from the start of the file, so the pack's length
    // leaves out what lies before it.
    slot.baseOffset = (uint32_t)at;
    slot.length = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)length;
    slot.handle = file;
    slot.isMemory = 0;
    slot.lastEntry = -1;
    // The check reads the version, length, base and handle from the slot, so these are filled in
    // first. The slot counts as mounted only once it passes.
    ok = CheckEntries(slot, DiskChunkHeaderAt);
    if (ok) ++gMounted;
  }
  // On failure the file is closed here; on success the slot keeps it open until kwPackUnmountAll.
  if (!ok) {
    ResetSlot(gCurrentSlot);
    kwDiskClose(file);
  }
  gMountName = "";
  return ok;
}

int kwPackMountMemory(const void* data, uint64_t size) {
  if (!gInit || !data || gMounted >= gSlotCount) return 0;
  if (!*gMountName) gMountName = "in memory";
  int slotIndex = gMounted;
  kwPackSlot& slot = gSlots[slotIndex];
  const uint8_t* bytes = (const uint8_t*)data;
  int ok = 0;
  kwPackHeader header;
  if (size < 16) {
    core_Assert(false, "Pack %s: truncated header", gMountName);
  } else {
    DecodeHeader(bytes, &header);
    if (CheckHeader(header, gCapacity[slotIndex])) {
      // 100 entries need 16 + 1200 = 1216 bytes. The sum is made in 64 bits so that a huge count
      // cannot wrap.
      if (16 + 12ull * header.count > size) {
        core_Assert(false, "Pack %s: truncated entry table", gMountName);
      } else {
        for (uint32_t i = 0; i < header.count; ++i) {
          const uint8_t* e = bytes + 16 + 12 * i;
          slot.entries[i] = {ReadLe32(e), ReadLe32(e + 4), ReadLe32(e + 8)};
        }
        slot.header = header;
        slot.baseOffset = 0;
        slot.length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
        // The data are used in place, not copied, and must stay valid and unchanged while the pack
        // is mounted.
        slot.handle = const_cast<void*>(data);
        slot.isMemory = 1;
        slot.lastEntry = -1;
        ok = CheckEntries(slot, MemoryChunkHeaderAt);
      }
    }
  }
  gMountName = "";
  if (!ok) {
    ResetSlot(slotIndex);
    return 0;
  }
  gCurrentSlot = slotIndex;
  ++gMounted;
  return 1;
}

void kwPackUnmountAll() {
  while (gLevel > 0) {
    Level& f = gLevels[gLevel];
    // Levels of a disk pack share the slot's FILE, which is closed once, in the loop over the
    // slots.
    if (f.kind == KIND_DISK && f.file) kwDiskClose(f.file);
    f.good = 0;
    f.pos = -1;
    --gLevel;
  }
  for (int i = 0; i < gMounted; ++i)
    if (!gSlots[i].isMemory && gSlots[i].handle) kwDiskClose((FILE*)gSlots[i].handle);
  for (int i = 0; i < gSlotCount; ++i) ResetSlot(i);
  gMounted = 0;
  gCurrentSlot = 0;
}

int kwPackMountedCount() { return gMounted; }

kwPackSlot* kwPackGetSlot(kwFileHandle handle) {
  if (!gInit || gSlotCount == 0) return nullptr;
  // With nothing mounted the answer is the empty first slot, not null.
  if (gMounted == 0) return &gSlots[0];
  for (int i = 0; i < gMounted; ++i)
    if (handle && gSlots[i].handle == handle) return &gSlots[i];
  if (gLevel > 0 && gLevels[gLevel].kind != KIND_DISK)
    for (int i = 0; i < gMounted; ++i)
      if (gSlots[i].isMemory) return &gSlots[i];
  return nullptr;
}

int kwPackNameCrc(const char* path, uint32_t* crc) {
  if (!path || !crc) return 0;
  const char* name = kwPathGetFileName(path);
  size_t len = std::strlen(name);
  // A name may fill the field completely, as no terminator is stored.
  if (len > kwPACK_NAME_FIELD) return 0;
  // The CRC covers the whole zero-padded field, not just the name's characters, so it must be
  // computed over the same width as in the pack.
  uint8_t field[kwPACK_NAME_FIELD] = {0};
  std::memcpy(field, name, len);
  *crc = kwCrc32(0, field, (int)kwPACK_NAME_FIELD);
  return 1;
}

// Files --------------------------------------------------------------------------------

int kwFileExists(const char* path) {
  if (!path) return 0;
  // While a pack is mounted the answer comes from the packs alone, without a look at the disk.
  if (gMounted > 0) {
    int e;
    return FindInPacks(path, &e) >= 0;
  }
  return kwDiskFileExists(path);
}

uint32_t kwFileSize(const char* path) {
  if (!path) return 0;
  int e;
  int s = FindInPacks(path, &e);
  if (s >= 0) return gSlots[s].entries[e].size;
  const uint32_t size = kwDiskFileSize(path);
  // A size of 0 can also mean an empty file, so it counts as a miss only when the file does not
  // exist.
  if (size == 0 && !kwDiskFileExists(path)) RecordMiss(path);
  return size;
}

kwFileHandle kwFileOpen(const char* path) {
  if (!path) return nullptr;
  size_t len = std::strlen(path);
  if (len > 0 && path[len - 1] == '/') return nullptr;
  if (gLevel >= kwFILE_MAX_LEVEL) return nullptr;
  // The name must fit the level's field whole, or Reopen would open another path.
  if (len > kwFILE_NAME_MAX) {
    kwTracePrint("\nError Opening:%s", path);
    RecordMiss(path);
    return nullptr;
  }
  int e;
  int s = FindInPacks(path, &e);
  if (s >= 0) return OpenInPack(path, s, e);
  FILE* file = kwDiskOpen(path);
  if (!file) {
    kwTracePrint("\nError Opening:%s", path);
    RecordMiss(path);
    return nullptr;
  }
  uint32_t size = (uint32_t)kwDiskLength(file);
  PushLevel(path, size, KIND_DISK, -1, file);
  return (kwFileHandle)file;
}

// This and the next three readers fix the loader, so they suit only an innermost file of that
// kind; kwFileRead picks the loader itself.
uint32_t kwMemPackRead(void* buffer, uint32_t size, uint32_t count, kwFileHandle) {
  return ReadThrough(buffer, size, count, LoadMemPlainAdapter);
}

uint32_t kwMemPackReadLzo(void* buffer, uint32_t size, uint32_t count, kwFileHandle) {
  return ReadThrough(buffer, size, count, LoadMemLzo);
}

uint32_t kwPackReadLzo(void* buffer, uint32_t size, uint32_t count, kwFileHandle) {
  return ReadThrough(buffer, size, count, LoadDiskLzo);
}

uint32_t kwPackRead(void* buffer, uint32_t size, uint32_t count, kwFileHandle) {
  return ReadThrough(buffer, size, count, LoadPlainAdapter);
}

uint32_t kwFileRead(void* buffer, uint32_t size, uint32_t count, kwFileHandle handle) {
  // Tested before LoaderOf looks at the level, since element 0 describes no file.
  if (gLevel == 0) return 0;
  return ReadThrough(buffer, size, count, LoaderOf(gLevels[gLevel]));
}

int kwFileGetc(kwFileHandle handle) {
  uint8_t b;
  if (kwFileRead(&b, 1, 1, handle) != 1) return -1;
  // The byte is sign-extended: 200 comes back as -56, and 255 as -1, the value a failed read gives
  // too. kwFileIsGood tells those two apart.
  return (int)(int8_t)b;
}

int kwFileSeek(kwFileHandle* handle, int32_t offset, int whence) {
  // Seeking returns 0 on success and 1 on failure. Negative offsets are refused for each origin,
  // so moving back from the current position needs an absolute seek.
  if (!handle || gLevel == 0 || offset < 0) return 1;
  Level& f = gLevels[gLevel];
  uint32_t size = f.size;
  switch (whence) {
    case 0: {
      if ((uint32_t)offset > size) return 1;
      // With packs mounted, the file is opened again and read up to the target, so the handle may
      // change and the cost grows with the offset.
      if (gMounted > 0) return Reopen(handle) && Skip(*handle, (uint32_t)offset) ? 0 : 1;
      int64_t target = offset;
      // A short step forward reads on through the buffered chunk instead of moving the file.
      if (target >= f.pos && target - f.pos <= (int64_t)kwFILE_CHUNK_SIZE)
        return Skip(*handle, (uint64_t)(target - f.pos)) ? 0 : 1;
      // Loads start at multiples of the chunk size: a target of 100000 seeks to 98304 and skips
      // 1696 bytes.
      long block = (long)(target & ~(int64_t)(kwFILE_CHUNK_SIZE - 1));
      if (!f.file || std::fseek(f.file, block, SEEK_SET) != 0) return 1;
      // Position, loaded count and chunk offset change together with the file; otherwise the next
      // load would work out the wrong number of bytes left or reuse the old chunk.
      f.pos = block;
      f.loaded = (uint64_t)block;
      f.chunkOffset = 0;
      return Skip(*handle, (uint64_t)(target - block)) ? 0 : 1;
    }
    case 1:
      return Skip(*handle, (uint32_t)offset) ? 0 : 1;
    case 2: {
      if ((uint32_t)offset > size) return 1;
      // The offset counts back from the end: 100 in a file of 1000 bytes goes to byte 900.
      uint32_t target = size - (uint32_t)offset;
      return Reopen(handle) && Skip(*handle, target) ? 0 : 1;
    }
    default:
      return 1;
  }
}

int kwFileClose(kwFileHandle handle) {
  if (!handle || gLevel == 0) return 0;
  Level& f = gLevels[gLevel];
  int result = 0;
  if (f.kind == KIND_DISK) {
    result = kwDiskClose(f.file);
  } else if (f.kind == KIND_DISK_PACK) {
    // Puts the shared pack file back where it was at the open, so that an outer file in the same
    // pack goes on with its own next chunk.
    std::fseek(f.file, f.diskPos, SEEK_SET);
  }
  f.file = nullptr;
  f.good = 0;
  f.pos = -1;
  int closed = gLevel--;
  // Closing level 3 restores element 1, where PushLevel put the chunk of level 2.
  if (gLevel >= 1) std::memcpy(gChunk, gSave[closed - 2], kwFILE_CHUNK_SIZE);
  return result;
}

// With no file open the answer is 1.
int kwFileIsGood(kwFileHandle) { return gLevel == 0 ? 1 : gLevels[gLevel].good; }
int kwFileIsPacked(kwFileHandle handle) { return kwFileIsGood(handle); }
int kwFileHasData(kwFileHandle handle) { return kwFileIsGood(handle); }

int32_t kwFileTell(kwFileHandle) { return gLevel == 0 ? -1 : (int32_t)gLevels[gLevel].pos; }
int32_t kwFileGetChunkPos(kwFileHandle handle) { return kwFileTell(handle); }

uint32_t kwFileGetLength(kwFileHandle handle) {
  if (!handle || gLevel == 0) return 0;
  return gLevels[gLevel].size;
}

void kwFileSetByteSwap(int on) { gByteSwap = on ? 1 : 0; }
int kwFileGetError() { return gMediumError; }
int kwFileOpenCount() { return gLevel; }

// Reading a packed disk file or skipping overwrites this buffer, so hold kwFileScratchLock while
// its contents matter.
unsigned char* kwFileScratchBuffer() { return gScratch; }
int kwFileMissCount() {
  std::lock_guard<std::mutex> lock(gMissMutex);
  return gMissCount;
}

const char* kwFileMissName(int i) {
  std::lock_guard<std::mutex> lock(gMissMutex);
  // Both limits are needed, as the count runs on after the table is full. The returned pointer
  // leads into the table, where a later clear and new misses can overwrite the name.
  return i >= 0 && i < gMissCount && i < kwFILE_MISSES_KEPT ? gMissNames[i] : nullptr;
}

void kwFileMissesClear() {
  std::lock_guard<std::mutex> lock(gMissMutex);
  gMissCount = 0;
}

// A thread may lock more than once but must unlock as many times before another thread gets the
// buffer.
void kwFileScratchLock() { gScratchMutex.lock(); }
void kwFileScratchUnlock() { gScratchMutex.unlock(); }

uint64_t kwByteSwap64(uint64_t v) { return __builtin_bswap64(v); }
