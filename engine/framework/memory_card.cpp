// Memory card: one card per program, its state behind its own lock, its own
// scratch and packer memory (the file layer's scratch buffer is busy on other
// threads). Saving packs first, then writes a temporary file of the save's own
// (another program on the folder has its own), flushes it to disk and renames
// it over the card file: a crash leaves one whole save. The
// card file lives in the user's data folder, which the mount makes private and
// where it moves a save an older build left beside the program; a file the
// start-up read refuses is kept aside before a save can overwrite it, and so is
// a pipe, a socket or a device in its place (only a regular file is read). A
// folder there is left as it is, and said once.
#include "engine/framework/memory_card.h"

#include <lzo/lzo1x.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/framework/checksum.h"
#include "engine/framework/data_file.h"
#include "engine/framework/debug.h"
#include "engine/framework/engine_string.h"
#include "engine/framework/memory_bank.h"
#include "platform/platform.h"

namespace {

const int kCrcSpan = kwMEMCARD_FILE_SIZE - 2;  // bytes 2 to the end
const size_t kScratchSize = kwMEMCARD_IMAGE_SIZE + kwMEMCARD_IMAGE_SIZE / 16 + 64 + 3;  // LZO's worst case
const char* const kDefaultName = "memcard.bin";
const char* const kTempSuffix = ".tmp";
const char* const kDamagedSuffix = ".damaged";

struct Card {
  std::recursive_mutex lock;
  bool mounted = false;
  int recordSize = 0;
  int cardSize = 0;
  void* bound = nullptr;
  char path[kwMEMCARD_PATH_MAX + 1] = "";
  uint8_t image[kwMEMCARD_FILE_SIZE] = {};
  uint8_t file[kwMEMCARD_FILE_SIZE + 1] = {};  // one byte more: a longer file is foreign too
  uint8_t scratch[kScratchSize] = {};
  alignas(16) uint8_t work[LZO1X_1_MEM_COMPRESS] = {};
  kwMemCardWriteHook hook = nullptr;
  bool readOwn = false;     // the last read took a file of this process's user
  bool folderTold = false;  // a folder in the card file's place has been reported
};

Card& TheCard() {
  static Card* card = new Card;  // never destroyed: worker threads may save during exit
  return *card;
}

kwSaveDescriptor g_descriptor;

bool StartLzo() {
  static const bool ok = lzo_init() == LZO_E_OK;
  return ok;
}

// A folder and a file name joined into out (kwPATH_MAX bytes); false when too long.
bool JoinPath(char* out, const char* dir, const char* name) {
  const size_t n = std::strlen(dir);
  const char* join = n > 0 && dir[n - 1] == '/' ? "" : "/";
  const int written = std::snprintf(out, kwPATH_MAX, "%s%s%s", dir, join, name);
  return written > 0 && written < (int)kwPATH_MAX;
}

// The user's save folder with a trailing "/", made private to the user (an
// existing one is tightened) unless only its name is wanted; false, with the
// reason on stderr when it was to be made, when there is no home or the folder
// cannot be made.
bool UserSaveDir(char* out, bool make = true) {
  std::string data = kwPlatformUserDataDir();
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  if (data.empty()) {
    if (make) core_DebugPrint("Save: no home folder known; the save goes beside the program\n");
    return false;
  }
  if (!JoinPath(out, data.c_str(), KW_SAVE_FOLDER "/")) return false;
  if (!make) return true;
  int error = 0;
  if (!kwDiskMakePrivateDir(out, &error)) {
    core_DebugPrint("Save folder %s: %s; the save goes beside the program\n", out, std::strerror(error));
    return false;
  }
  return true;
}

// The save directory with a trailing "/": FENZO_SAVE_DIR, else the user's save
// folder (*userFolder set; made when `make`), else the program's.
bool SaveDir(char* out, bool* userFolder, bool make = true) {
  *userFolder = false;
  const char* dir = std::getenv("FENZO_SAVE_DIR");
  if (dir && dir[0]) return JoinPath(out, dir, "");
  if (UserSaveDir(out, make)) {
    *userFolder = true;
    return true;
  }
  return kwGetAppDir(out) == 1;
}

// A save that an older build kept beside the program, and none in the user's
// folder yet: moved there once. One that cannot be moved is used where it is
// (`path` becomes its place).
void TakeSaveFromBesideTheProgram(char* path, const char* fileName) {
  char dir[kwPATH_MAX], old[kwPATH_MAX];
  if (kwDiskExists(path) || kwGetAppDir(dir) != 1 || !JoinPath(old, dir, fileName) || !kwDiskExists(old) ||
      std::strcmp(old, path) == 0)
    return;
  int error = 0;
  if (kwDiskMoveFile(old, path, &error)) {
    core_DebugPrint("Save %s: moved to %s\n", old, path);
    return;
  }
  core_DebugPrint("Save %s: cannot be moved to %s (%s); it is used where it is\n", old, path, std::strerror(error));
  std::strcpy(path, old);
}

// A card file that failed its check is kept beside the new one (the next save
// would overwrite it): one copy, the older one replaced. So is a pipe, a
// socket or a device in its place (moved, never opened); a folder stays.
void KeepDamagedFile(const char* path) {
  const int entry = kwDiskEntryAt(path);
  if (entry == kwDiskNothing || entry == kwDiskFolder) return;
  char kept[kwMEMCARD_PATH_MAX + 16];
  std::snprintf(kept, sizeof kept, "%s%s", path, kDamagedSuffix);
  const char* what = entry == kwDiskPlainFile ? "damaged" : kwDiskEntryName(entry);
  if (std::rename(path, kept) == 0) {
    core_DebugPrint("Save %s: %s; kept aside as %s, and a new save starts\n", path, what, kept);
  } else {
    core_DebugPrint("Save %s: %s; it cannot be kept aside as %s (%s)\n", path, what, kept, std::strerror(errno));
  }
}

// What a failed save says of the save in place.
const char* PreviousSaveNote(const char* path) {
  return kwDiskEntryAt(path) == kwDiskPlainFile ? "the previous save is kept" : "nothing is saved";
}

// The message of a failed write (the previous save is kept).
const char* WriteStepFailed(int step) {
  switch (step) {
    case kwDiskWriteData: return "write failed";
    case kwDiskWriteFlush: return "flush failed";
    case kwDiskWriteClose: return "close failed";
    default: return "rename failed";
  }
}

const char* const kFolderInPlace =
    "a folder, not a save file; nothing is read from it or saved in its place while it is there (it is left as "
    "it is)";

// A folder in the card file's place, said once a mount.
void TellFolder(Card& c) {
  if (!c.folderTold) core_DebugPrint("Save %s: %s\n", c.path, kFolderInPlace);
  c.folderTold = true;
}

// A card file kwDiskOpen would not open: none yet or unreadable (-3), or
// something that is no file in its place (-5, said; a folder once).
int NotReadable(Card& c) {
  const int entry = kwDiskEntryAt(c.path);
  if (entry == kwDiskNothing || entry == kwDiskPlainFile) return kwMemCardCannotOpen;
  if (entry == kwDiskFolder) {
    TellFolder(c);
  } else {
    core_DebugPrint("Save %s: %s, not a save file\n", c.path, kwDiskEntryName(entry));
  }
  return kwMemCardBadFile;
}

}  // namespace

void kwOpenSaveData(const char* fileName, void* record, int size, const char* label, int version) {
  g_descriptor = kwSaveDescriptor();
  g_descriptor.size = size;
  core_StrCopy(g_descriptor.label, sizeof g_descriptor.label, label ? label : "DEFAULT");
  g_descriptor.version = version;
  if (!kwMemCardSetSize(&g_descriptor)) {
    kwFatalHandler(nullptr);
    return;
  }
  const kwBank* bank = kwBankGet(0);
  if (bank && bank->base && g_descriptor.size > 0) g_descriptor.buffer = kwAlloc(0, (size_t)g_descriptor.size);
  if (!kwMemCardMount(fileName, &g_descriptor)) {
    kwFatalHandler(nullptr);
    return;
  }
  const int read = kwMemCardRead(record);
  if (read == kwMemCardBadFile) KeepDamagedFile(kwMemCardPath());
  if (read != kwMemCardOk) kwFatalHandler(nullptr);
}

int kwSaveData(const void* record) { return kwMemCardWrite(record); }

std::recursive_mutex& kwSaveDataLock() { return TheCard().lock; }

int kwMemCardSetSize(kwSaveDescriptor* descriptor) {
  if (!descriptor || descriptor->size < 0 || descriptor->size > kwMEMCARD_IMAGE_SIZE) return 0;
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  c.recordSize = descriptor->size;
  c.cardSize = (descriptor->size + 31) & ~31;
  descriptor->size = c.cardSize;
  return 1;
}

int kwMemCardMount(const char* fileName, kwSaveDescriptor* descriptor) {
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  if (!descriptor || descriptor->size != c.cardSize) return 0;
  char dir[kwPATH_MAX];
  bool userFolder = false;
  if (!SaveDir(dir, &userFolder)) return 0;
  const char* name = fileName ? fileName : kDefaultName;
  char path[kwPATH_MAX];
  if (!JoinPath(path, dir, name)) return 0;
  if (userFolder) TakeSaveFromBesideTheProgram(path, name);
  // Room for the temporary and the damaged file's suffixes too.
  const size_t n = std::strlen(path);
  if (n + std::strlen(kDamagedSuffix) > (size_t)kwMEMCARD_PATH_MAX) return 0;
  std::memcpy(c.path, path, n + 1);
  c.readOwn = false;
  c.folderTold = false;
  c.bound = descriptor->buffer;
  if (c.bound) std::memset(c.bound, 0, (size_t)c.cardSize);
  c.mounted = true;
  return 1;
}

int kwMemCardPack(const void* record) {
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  if (!record || !StartLzo()) return 0;
  uint8_t* image = c.image;
  std::memset(image, 0, sizeof c.image);
  std::memcpy(image + kwMEMCARD_HEADER, record, (size_t)c.recordSize);
  for (int i = 0; i < kwMEMCARD_IMAGE_SIZE; ++i) image[kwMEMCARD_HEADER + i] ^= kwMEMCARD_MASK;
  lzo_uint packed = 0;
  if (lzo1x_1_compress(image + kwMEMCARD_HEADER, kwMEMCARD_IMAGE_SIZE, c.scratch, &packed, c.work) != LZO_E_OK ||
      packed > (lzo_uint)kwMEMCARD_PACKED_MAX)
    return 0;
  std::memset(image, 0, sizeof c.image);
  std::memset(image + kwMEMCARD_HEADER, kwMEMCARD_MASK, kwMEMCARD_IMAGE_SIZE);
  std::memcpy(image + kwMEMCARD_HEADER, c.scratch, packed);
  image[4] = kwMEMCARD_MARKER;
  image[2] = (uint8_t)(packed & 0xFF);
  image[3] = (uint8_t)(packed >> 8);
  uint16_t crc = kwCrc16(kCrcSpan, image + 2);
  image[0] = (uint8_t)(crc & 0xFF);
  image[1] = (uint8_t)(crc >> 8);
  return 1;
}

int kwMemCardUnpack(void* record) {
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  const uint8_t* image = c.image;
  if (!record || !StartLzo()) return 0;
  // The marker is checked itself: the CRC alone would pass a file whose marker
  // alone was damaged.
  if (image[4] != kwMEMCARD_MARKER) return 0;
  uint16_t stored = (uint16_t)(image[0] | image[1] << 8);
  if (kwCrc16(kCrcSpan, image + 2) != stored) return 0;
  lzo_uint packed = (lzo_uint)(image[2] | image[3] << 8);
  if (packed == 0 || packed > (lzo_uint)kwMEMCARD_PACKED_MAX) return 0;
  lzo_uint unpacked = kwMEMCARD_IMAGE_SIZE;
  if (lzo1x_decompress_safe(image + kwMEMCARD_HEADER, packed, c.scratch, &unpacked, nullptr) != LZO_E_OK ||
      unpacked != (lzo_uint)kwMEMCARD_IMAGE_SIZE)
    return 0;
  for (int i = 0; i < c.recordSize; ++i) c.scratch[i] ^= kwMEMCARD_MASK;
  std::memcpy(record, c.scratch, (size_t)c.recordSize);
  return 1;
}

int kwMemCardRead(void* record) {
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  if (!c.mounted) return kwMemCardNotMounted;
  if (!record) return kwMemCardNoRecord;
  c.readOwn = false;
  FILE* file = kwDiskOpen(c.path);
  if (!file) return NotReadable(c);
  size_t got = std::fread(c.file, 1, sizeof c.file, file);
  const bool own = kwDiskIsOwn(file) == 1;
  kwDiskClose(file);
  if (got != (size_t)kwMEMCARD_FILE_SIZE) {
    core_DebugPrint("Save %s: %zu bytes, not %d\n", c.path, got, kwMEMCARD_FILE_SIZE);
    return kwMemCardBadFile;
  }
  std::memcpy(c.image, c.file, kwMEMCARD_FILE_SIZE);
  if (!kwMemCardUnpack(record)) {
    core_DebugPrint("Save %s: damaged\n", c.path);
    return kwMemCardBadFile;
  }
  c.readOwn = own;
  return kwMemCardOk;
}

int kwMemCardWrite(const void* record) {
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  if (!c.mounted) return kwMemCardNotMounted;
  if (!record) return kwMemCardNoRecord;
  if (kwDiskEntryAt(c.path) == kwDiskFolder) {
    TellFolder(c);
    return kwMemCardWriteFailed;
  }
  c.folderTold = false;
  if (!kwMemCardPack(record)) {
    core_DebugPrint("Save %s: the record does not pack; %s\n", c.path, PreviousSaveNote(c.path));
    return kwMemCardWriteFailed;
  }
  char temp[kwMEMCARD_PATH_MAX + 8], used[kwMEMCARD_PATH_MAX + 48];
  std::snprintf(temp, sizeof temp, "%s%s", c.path, kTempSuffix);
  int error = 0;
  int step = kwDiskWriteReplacing(c.path, temp, c.image, kwMEMCARD_FILE_SIZE, c.hook, &error, used, sizeof used);
  if (step == kwDiskWriteCreate && error == EEXIST) {
    core_DebugPrint("Save %s: %s is %s, not a file of the save's; it is left alone and %s\n", c.path, used,
                    kwDiskEntryName(kwDiskEntryAt(used)), PreviousSaveNote(c.path));
    return kwMemCardCannotOpen;
  }
  if (step == kwDiskWriteCreate) {
    core_DebugPrint("Save %s: cannot create %s (%s); %s\n", c.path, used, std::strerror(error),
                    PreviousSaveNote(c.path));
    return kwMemCardCannotOpen;
  }
  if (step != kwDiskWriteDone) {
    core_DebugPrint("Save %s: %s (%s); %s\n", c.path, WriteStepFailed(step), std::strerror(error),
                    PreviousSaveNote(c.path));
    return kwMemCardWriteFailed;
  }
  return kwMemCardOk;
}

int kwMemCardReadOwn() {
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  return c.mounted && c.readOwn ? 1 : 0;
}

int kwMemCardFolder(char* out) {
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  if (c.mounted) {
    const char* slash = std::strrchr(c.path, '/');
    const size_t n = slash ? (size_t)(slash - c.path) + 1 : 0;
    std::memcpy(out, c.path, n);
    out[n] = 0;
    return n > 0 ? 1 : 0;
  }
  bool userFolder = false;
  return SaveDir(out, &userFolder, false) ? 1 : 0;
}

const uint8_t* kwMemCardImage() { return TheCard().image; }

const char* kwMemCardPath() { return TheCard().mounted ? TheCard().path : ""; }

void kwMemCardShutdown() {
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  c.mounted = false;
  c.recordSize = 0;
  c.cardSize = 0;
  c.bound = nullptr;
  c.path[0] = 0;
  std::memset(c.image, 0, sizeof c.image);
  c.hook = nullptr;
  c.readOwn = false;
  c.folderTold = false;
}

void kwMemCardSetWriteHook(kwMemCardWriteHook hook) {
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  c.hook = hook;
}
