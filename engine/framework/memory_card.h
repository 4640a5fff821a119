// Memory card and save data: the caller's record in an 8192-byte card image,
// every byte masked, packed with LZO1X-1 and written with a CRC-16, the packed
// length and a marker into a file of exactly 8198 bytes. A save goes to a
// temporary file beside the card file and is renamed over it, so the previous
// save survives a failed or interrupted write. The card has its own lock and
// work buffers: any thread may read or write it.
//
// The card file lives in the user's save folder, KW_SAVE_FOLDER in the user's
// data folder ($XDG_DATA_HOME/fenzo/, by default ~/.local/share/fenzo/), which
// only its owner may enter (0700); the file is its owner's alone (0600).
// Without a home it lives beside the program.
//
// Environment: FENZO_SAVE_DIR, when set and not empty, is the directory of the
// card file in place of the user's save folder (tests, and two clients on one
// machine, keep their saves apart); it is taken as it is. It is read when the
// card is mounted.
//
// File (little-endian): 0 CRC-16 of bytes 2-8197 | 2 packed length | 4 marker
// 0xE7 | 5 the packed image, then the mask byte up to 8196 | 8197 zero.
#pragma once

#include <mutex>

#include <cstdint>

#include "engine/framework/config.h"

constexpr int kwMEMCARD_FILE_SIZE = 8198;
constexpr int kwMEMCARD_IMAGE_SIZE = 8192;
constexpr int kwMEMCARD_HEADER = 5;
constexpr int kwMEMCARD_PACKED_MAX = kwMEMCARD_FILE_SIZE - kwMEMCARD_HEADER;  // 8193
constexpr uint8_t kwMEMCARD_MARKER = 0xE7;
constexpr uint8_t kwMEMCARD_MASK = 0xA5;
constexpr int kwMEMCARD_PATH_MAX = kwPATH_MAX - 1;

// Results of kwMemCardRead and kwMemCardWrite, checked in this order.
enum {
  kwMemCardOk = 0,
  kwMemCardNotMounted = -9,
  kwMemCardNoRecord = -7,
  kwMemCardCannotOpen = -3,
  kwMemCardBadFile = -5,    // reading: wrong size, bad marker or CRC, packed data that do not unpack
  kwMemCardWriteFailed = -6 // writing: packing, writing, flushing or renaming failed (old file kept)
};

struct kwSaveDescriptor {
  int32_t size;      // record bytes; rounded to the card size by kwMemCardSetSize
  char label[32];    // kept, never read
  int32_t version;   // kept, never read
  void* buffer;      // block of the card size from memory bank 0 (may be null), cleared at mount
};

// Opens the save data: record size = size, descriptor filled (label cut to 31
// characters, "DEFAULT" for null), size rounded, buffer from bank 0, card
// mounted, then the card read into the record. A failed mount and a failed read
// each call the installed error handler with null; the record is then left as
// it was (the caller's defaults stand). A card file that fails its check
// (kwMemCardBadFile), or a pipe, a socket or a device in its place, is renamed
// to its name and ".damaged" (an older one replaced), and stderr says so with
// its path: the next save does not overwrite its bytes. A folder in its place
// is left as it is.
void kwOpenSaveData(const char* fileName, void* record, int size, const char* label, int version);
// Writes the record to the card file: kwMemCardWrite's result.
int kwSaveData(const void* record);
// The card's lock, held while the record is packed: a thread that writes the
// record beside the main thread takes it too, so a save never packs half a
// change. Recursive, so a holder may save.
std::recursive_mutex& kwSaveDataLock();

// Rounds the descriptor's size up to a multiple of 32; it becomes the card size
// and is written back. 1; 0 for null or a size outside 0..8192 (card unchanged).
int kwMemCardSetSize(kwSaveDescriptor* descriptor);
// Mounts the card: requires the descriptor's size to equal the card size; the
// card path becomes the save directory followed by the file name ("memcard.bin"
// for null); the descriptor's buffer is cleared over the card size. The user's
// save folder is made (or tightened) here, and a file of that name beside the
// program, with none in the folder, is moved into it (stderr says so; one that
// cannot be moved is used where it is). 1, or 0 for null, a size that
// differs, or a path longer than 1015 characters.
int kwMemCardMount(const char* fileName, kwSaveDescriptor* descriptor);
// Reads the card file into the record (record-size bytes); a result code above.
// Only a regular file is read, and never waited on: anything else in its place
// reads as kwMemCardBadFile, said on stderr (a folder once a mount).
int kwMemCardRead(void* record);
// Writes the record to the card file; a result code above. Failures are
// reported on stderr; a folder in the card file's place is never replaced
// (kwMemCardWriteFailed, said once).
int kwMemCardWrite(const void* record);
// 1 when the last kwMemCardRead succeeded on a file of this process's user.
int kwMemCardReadOwn();
// The folder of the card file with a trailing "/" into out (kwPATH_MAX bytes):
// the mounted card's, else the one kwMemCardMount would take (nothing is made).
// 1, or 0 when none is known.
int kwMemCardFolder(char* out);
// Builds the file image from a record; 1, or 0 when packing fails.
int kwMemCardPack(const void* record);
// Checks the file image and unpacks it into the record; 1, or 0 (record untouched).
int kwMemCardUnpack(void* record);

// The 8198-byte file image of the last pack or read (tests and diagnostics).
const uint8_t* kwMemCardImage();
// The mounted card's path; "" when none.
const char* kwMemCardPath();
// Unmounts and forgets the card (tests start from here).
void kwMemCardShutdown();

// Test hook: called during a write with stage 1 when half of the temporary file
// is written and flushed, and stage 2 when it is complete, before the rename.
// Null removes it.
typedef void (*kwMemCardWriteHook)(int stage);
void kwMemCardSetWriteHook(kwMemCardWriteHook hook);
