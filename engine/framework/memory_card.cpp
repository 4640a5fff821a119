// Memory card: one card per program, its state behind its own lock, its own
// scratch and packer memory (the file layer's scratch buffer is busy on other
// threads). Saving packs first, then writes a temporary file, flushes it to
// disk and renames it over the card file: a crash leaves one whole save.
#include "engine/framework/memory_card.h"

#include <lzo/lzo1x.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

// The save directory with a trailing "/": FENZO_SAVE_DIR or the program's.
bool SaveDir(char* out) {
  const char* dir = std::getenv("FENZO_SAVE_DIR");
  if (dir && dir[0]) {
    size_t n = std::strlen(dir);
    const char* join = dir[n - 1] == '/' ? "" : "/";
    int written = std::snprintf(out, kwPATH_MAX, "%s%s", dir, join);
    return written > 0 && written < (int)kwPATH_MAX;
  }
  return kwGetAppDir(out) == 1;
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
  if (kwMemCardRead(record) != kwMemCardOk) kwFatalHandler(nullptr);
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
  if (!SaveDir(dir)) return 0;
  char path[kwMEMCARD_PATH_MAX + 1];
  int n = std::snprintf(path, sizeof path, "%s%s", dir, fileName ? fileName : kDefaultName);
  // Room for the temporary file's suffix too.
  if (n <= 0 || n + (int)std::strlen(kTempSuffix) > kwMEMCARD_PATH_MAX) return 0;
  std::memcpy(c.path, path, (size_t)n + 1);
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
  FILE* file = std::fopen(c.path, "rb");
  if (!file) return kwMemCardCannotOpen;
  size_t got = std::fread(c.file, 1, sizeof c.file, file);
  std::fclose(file);
  if (got != (size_t)kwMEMCARD_FILE_SIZE) {
    core_DebugPrint("Save %s: %zu bytes, not %d\n", c.path, got, kwMEMCARD_FILE_SIZE);
    return kwMemCardBadFile;
  }
  std::memcpy(c.image, c.file, kwMEMCARD_FILE_SIZE);
  if (!kwMemCardUnpack(record)) {
    core_DebugPrint("Save %s: damaged\n", c.path);
    return kwMemCardBadFile;
  }
  return kwMemCardOk;
}

int kwMemCardWrite(const void* record) {
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  if (!c.mounted) return kwMemCardNotMounted;
  if (!record) return kwMemCardNoRecord;
  if (!kwMemCardPack(record)) {
    core_DebugPrint("Save %s: the record does not pack; the previous save is kept\n", c.path);
    return kwMemCardWriteFailed;
  }
  char temp[kwMEMCARD_PATH_MAX + 8];
  std::snprintf(temp, sizeof temp, "%s%s", c.path, kTempSuffix);
  int error = 0;
  int step = kwDiskWriteReplacing(c.path, temp, c.image, kwMEMCARD_FILE_SIZE, c.hook, &error);
  if (step == kwDiskWriteCreate) {
    core_DebugPrint("Save %s: cannot create %s (%s)\n", c.path, temp, std::strerror(error));
    return kwMemCardCannotOpen;
  }
  if (step != kwDiskWriteDone) {
    core_DebugPrint("Save %s: %s (%s); the previous save is kept\n", c.path, WriteStepFailed(step),
                    std::strerror(error));
    return kwMemCardWriteFailed;
  }
  return kwMemCardOk;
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
}

void kwMemCardSetWriteHook(kwMemCardWriteHook hook) {
  Card& c = TheCard();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  c.hook = hook;
}
