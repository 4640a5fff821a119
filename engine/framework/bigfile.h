// BigFile archives (one file with a directory of named entries, each stored or
// LZSS-packed) and the LZSS decoder the scene also calls directly. Entries are
// read through the data-file layer (data_file.h). The program never names an
// archive: until kwBigFileSetDirectory is called every lookup fails.
#pragma once

#include <cstdint>

// One directory entry, 52 bytes, integers little-endian.
struct kwBigFileEntry {
  uint32_t offsetAndFlag;  // bits 0-23 data offset in the archive; bits 24-31 1 = LZSS, else stored
  uint32_t size;           // bytes after unpacking
  uint32_t packedSize;     // bytes stored in the archive
  char name[40];           // NUL-padded (not terminated when 40 characters long)
};
static_assert(sizeof(kwBigFileEntry) == 52, "BigFile entry is 52 bytes");

constexpr uint32_t kwBIGFILE_OFFSET_MASK = 0x00FFFFFFu;
constexpr uint32_t kwBIGFILE_LZSS = 1;  // value of bits 24-31 of a packed entry

// Names the archive (a data-file name) and its directory; neither is copied,
// both must outlive their use. Null / 0 goes back to no archive.
void kwBigFileSetDirectory(const char* archiveName, const kwBigFileEntry* entries, int count);

// Index of the first entry whose name equals the name over at most 40
// characters, ignoring case. -1 when none: "File %s not found in %s\n" on the
// debug output and a "Bigfile error" message box (stderr; nothing waits).
int kwBigFileFind(const char* name);

// Loads entry `index` into buffer (which must hold the entry's size), or into a
// new engine-heap block of the size (+32 for a packed entry) when buffer is
// null; the caller owns that block. Returns the buffer; null for index -1
// (nothing opened), a bad index, an archive that cannot be opened ("Unable to
// load BigFile %s..."), data lying outside the archive, a block the engine heap
// cannot give, or a read or unpack that does not give the entry's size
// (reported; a new block is freed again).
void* kwBigFileLoad(int index, void* buffer);
// The unpacked size of entry `index` (what kwBigFileLoad gives); 0 for an index
// that is not an entry.
uint32_t kwBigFileEntrySize(int index);
// kwBigFileLoad(kwBigFileFind(name), buffer).
void* kwBigFileLoadByName(const char* name, void* buffer);

// LZSS (4096-byte ring, matches of 3 to 18 bytes). Decodes sourceLength bytes
// into at most capacity bytes of destination. Ring positions 0-4077 are blanked
// at every call; 4078-4095 keep what the previous call left. Returns the bytes
// written; -1 when the output would pass capacity (the first capacity bytes are
// written) or for a null pointer with a non-zero length. A source that ends
// inside an item stops there.
int kwLzssDecode(const void* source, int sourceLength, void* destination, int capacity);
// Zeroes the whole ring, as at the start of the program (tests).
void kwLzssReset();
