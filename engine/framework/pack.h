// File layer: every file the engine reads goes through here. Files are looked up
// first in the mounted packs (disk packs or the pack built into the program) by the
// CRC-32 of their file-name part, then on disk. Open files form a stack; only the
// innermost one is read, through one shared 32 KB chunk buffer.
// Depends on checksum.h (CRC-32), debug.h (error reports) and liblzo2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

// Pack format constants (all integers little-endian).
constexpr uint32_t kwPACK_MAGIC0 = 0xcfcfdfdfu;
constexpr uint32_t kwPACK_MAGIC1 = 0x7a7abfbfu;
constexpr uint32_t kwPACK_VERSION_PLAIN = 258;  // files stored as they are
constexpr uint32_t kwPACK_VERSION_LZO = 259;    // files stored in LZO1X chunks
constexpr uint32_t kwPACK_NAME_FIELD = 95;      // file names are hashed in a zero-padded field of this size
constexpr uint32_t kwFILE_CHUNK_SIZE = 32768;   // unpacked chunk and read block size
constexpr uint32_t kwFILE_SCRATCH_SIZE = 34816; // largest packed chunk; also the memory card's work area
constexpr int kwFILE_MAX_LEVEL = 11;            // open files nested at once
constexpr uint32_t kwFILE_NAME_MAX = 1023;      // longest path an open file keeps

struct kwPackHeader {
  uint32_t magic0;
  uint32_t magic1;
  uint32_t version;
  uint32_t count;  // entry count (the slot's capacity while nothing is mounted)
};

struct kwPackEntry {
  uint32_t crc;     // CRC-32 of the 95-byte zero-padded file name
  uint32_t size;    // unpacked file size
  uint32_t offset;  // from the first byte of the header
};

// Set-up of the layer, filled by the caller.
struct kwFileSysConfig {
  uint32_t maxFiles;
  uint32_t packCount;       // at most 2 (more is taken as 2)
  uint32_t packEntries[2];  // entry capacity of each pack slot
  uint32_t maxNameLength;
  uint32_t memSize;         // written by kwFileSysMemSize
  void* memory;             // given by the caller, at least memSize bytes, lives as long as the layer
};

// One pack slot (held in the configured memory).
struct kwPackSlot {
  kwPackEntry* entries;
  kwPackHeader header;
  uint32_t baseOffset;  // signature position in the disk file
  uint32_t length;      // bytes from the signature to the end of the pack (bounds every read)
  void* handle;         // FILE* of a disk pack, or the address of a memory pack
  int32_t lastEntry;    // index of the entry opened last, -1 none
  uint32_t isMemory;    // 1 for a pack in memory (the built-in pack)
};
static_assert(sizeof(kwPackSlot) == 48, "pack slot is 48 bytes");

// The value kwFileOpen returns: a FILE* for a plain disk file or a disk pack, the address
// of the file's data for the built-in pack. Null means no file.
typedef void* kwFileHandle;

// The pack built into the program (library fenzo_data, generated at build time). The
// framework does not link it: the program hands it over (kwPackSetEmbedded, or the
// hooks table's embeddedPack).
extern "C" const unsigned char kwEmbeddedPackData[];
extern "C" const uint32_t kwEmbeddedPackSize;

// Set-up and mounting ------------------------------------------------------------
// Writes the memory the layer needs into config->memSize; 1, or 0 for a null config.
int kwFileSysMemSize(kwFileSysConfig* config);
// Starts the layer over config->memory: LZO, slots, empty stack, CRC-32 table. 1 or 0.
int kwFileSysInit(const kwFileSysConfig* config);
// Unmounts everything and forgets the configuration (tests start from here).
void kwFileSysShutdown();
// Mounts a pack file from disk (the header may stand anywhere, found by its signature).
// 1 on success; 0 when it cannot be opened, has no signature or a bad directory. Every
// entry's data must lie inside the pack (for packed files: chunks that unpack to the
// entry's size), since loaders size their buffers by it; the first that does not is
// reported with the pack's name and the entry's index and name CRC.
int kwPackMount(const char* fileName);
// The pack built into the program, as kwPackMountEmbedded mounts it (not copied; null:
// none).
void kwPackSetEmbedded(const void* data, uint32_t size);
// Mounts the pack built into the program; 1 or 0 (0 too when none was handed over).
int kwPackMountEmbedded();
// Mounts a pack lying in memory (not copied: it must outlive the mount), with the same
// checks; 1 or 0.
int kwPackMountMemory(const void* data, uint64_t size);
// Reads the 16-byte header and the entry table at the file's position into the slot
// being mounted; 1 or 0.
int kwPackReadDirectory(FILE* file);
// Scans from the file's position for the 8-byte signature; leaves the file at its first
// byte and returns that position, or -1 when absent (or for a null file).
int32_t kwPackFindSignature(FILE* file);
int32_t kwDiskFindPack(FILE* file);
// Closes every disk pack, forgets all packs and empties the file stack.
void kwPackUnmountAll();
// Number of packs mounted.
int kwPackMountedCount();
// The mounted slot whose handle this is; else the first memory-pack slot when the
// innermost file is not a plain disk file; else null (slot 0 when nothing is mounted).
kwPackSlot* kwPackGetSlot(kwFileHandle handle);

// Files ----------------------------------------------------------------------------
// With packs mounted: 1 when a pack has the name (the disk is not asked); else disk.
int kwFileExists(const char* path);
// Size from the first pack that has the name, else the disk file's size; 0 when absent.
uint32_t kwFileSize(const char* path);
// Opens a file (packs first, then disk); null when nowhere or 11 files are open.
kwFileHandle kwFileOpen(const char* path);
// Reads size*count bytes of the innermost file; size*count, or 0 when the read goes past
// the end (the good flag is then cleared; bytes past the end read as zeros) or fails.
uint32_t kwFileRead(void* buffer, uint32_t size, uint32_t count, kwFileHandle handle);
// One byte, sign-extended; -1 when the read fails.
int kwFileGetc(kwFileHandle handle);
// whence 0 from the start, 1 forward from here, 2 back from the end; 0 on success,
// 1 on failure. May reopen the file and then stores the new handle through the pointer.
int kwFileSeek(kwFileHandle* handle, int32_t offset, int whence);
// Closes the innermost file; 0 on success (also for a null handle).
int kwFileClose(kwFileHandle handle);
// Innermost file's good flag: 1 until a read goes past the end (1 when nothing is open).
int kwFileIsGood(kwFileHandle handle);
int kwFileIsPacked(kwFileHandle handle);  // the same as kwFileIsGood
int kwFileHasData(kwFileHandle handle);   // the same as kwFileIsGood
// Innermost file's read position; -1 when no file is open.
int32_t kwFileTell(kwFileHandle handle);
int32_t kwFileGetChunkPos(kwFileHandle handle);  // the same as kwFileTell
// Innermost file's size; 0 for a null handle.
uint32_t kwFileGetLength(kwFileHandle handle);
// Packs on this platform share the machine's byte order: recorded, never applied.
void kwFileSetByteSwap(int on);
// The medium-error flag: never set on this platform.
int kwFileGetError();
// Number of files open (the stack level).
int kwFileOpenCount();

// The four readers behind kwFileRead (same contract); kwFileRead picks the right one.
uint32_t kwMemPackRead(void* buffer, uint32_t size, uint32_t count, kwFileHandle handle);
uint32_t kwMemPackReadLzo(void* buffer, uint32_t size, uint32_t count, kwFileHandle handle);
uint32_t kwPackReadLzo(void* buffer, uint32_t size, uint32_t count, kwFileHandle handle);
uint32_t kwPackRead(void* buffer, uint32_t size, uint32_t count, kwFileHandle handle);

// CRC-32 name of a file in a pack: the file-name part of the path in a 95-byte
// zero-padded field. 1 and the CRC in *crc, or 0 for a null path or a longer name.
int kwPackNameCrc(const char* path, uint32_t* crc);

// The scratch buffer (kwFILE_SCRATCH_SIZE bytes) shared with the memory card. Hold its
// lock (recursive, its own) while using it: worker threads read files and save too.
unsigned char* kwFileScratchBuffer();
void kwFileScratchLock();
void kwFileScratchUnlock();

// Holds the scratch lock for its scope.
class core_cScratchLock {
 public:
  core_cScratchLock() { kwFileScratchLock(); }
  ~core_cScratchLock() { kwFileScratchUnlock(); }
  core_cScratchLock(const core_cScratchLock&) = delete;
  core_cScratchLock& operator=(const core_cScratchLock&) = delete;
};

// Miss recorder: each file that kwFileOpen or kwFileSize was asked for and found in no
// pack and not on disk, by the name asked for. Data is looked up by name and a misspelt
// one loads as nothing without a word, so screen tests check that a screen asked for
// nothing the data lacks. kwFileExists is a question, never a miss. Thread-safe.
constexpr int kwFILE_MISSES_KEPT = 64;  // names kept; later misses are only counted
// Misses since the last clear.
int kwFileMissCount();
// Name of miss i, oldest first (cut to kwFILE_NAME_MAX); null past the kept names.
const char* kwFileMissName(int i);
void kwFileMissesClear();

// Disk primitives: platform/files.h -------------------------------------------------
uint64_t kwByteSwap64(uint64_t value);             // the eight bytes in reverse order
