// Fuzz target of the save file as the start-up reads it: the card file checked
// and unpacked, the record checked for this player, and its saved game taken
// back. The first byte picks the form of the rest: 0 the card file's bytes as
// they stand; 1 the same made 8198 bytes long with its marker and CRC sealed,
// so the packed length and LZO data are reached; 2 a record, saved through the
// card first, so the record's checks are reached.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardgame/save_record.h"
#include "engine/framework/framework.h"

namespace {

const char kPlatform[] = "WIN32fuzz-player";

// The card mounted once in a folder of this process, removed at its end.
struct Card {
  Card() : dir("/tmp/fenzo_fuzz_save_" + std::to_string(getpid())), path(dir + "/" SAVEDATA_FILE_NAME) {
    mkdir(dir.c_str(), 0700);
    setenv("FENZO_SAVE_DIR", dir.c_str(), 1);
    kwSetErrorHandler(core_Nop);
    kwSaveDescriptor descriptor = {};
    descriptor.size = SAVEDATA_SIZE;
    kwMemCardSetSize(&descriptor);
    kwMemCardMount(SAVEDATA_FILE_NAME, &descriptor);
  }
  ~Card() {
    std::remove(path.c_str());
    rmdir(dir.c_str());
  }
  std::string dir, path;
};

void WriteCardFile(const std::string& path, const uint8_t* bytes, size_t size) {
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
  }
}

int ReadStore(void* record, size_t) { return kwMemCardRead(record) == kwMemCardOk && kwMemCardReadOwn() ? 1 : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static Card card;
  const std::string& path = card.path;
  const uint8_t* rest = data + 1;
  const size_t length = size - 1;
  switch (data[0] % 3) {
    case 0:
      WriteCardFile(path, rest, length);
      break;
    case 1: {
      std::vector<uint8_t> image(kwMEMCARD_FILE_SIZE, 0);
      std::memcpy(image.data(), rest, length < image.size() ? length : image.size());
      image[4] = kwMEMCARD_MARKER;
      const uint16_t crc = kwCrc16(kwMEMCARD_FILE_SIZE - 2, image.data() + 2);
      image[0] = static_cast<uint8_t>(crc & 0xFF);
      image[1] = static_cast<uint8_t>(crc >> 8);
      WriteCardFile(path, image.data(), image.size());
      break;
    }
    default: {
      SaveData record = {};
      std::memcpy(&record, rest, length < sizeof record ? length : sizeof record);
      if (kwMemCardWrite(&record) != kwMemCardOk) return 0;
      break;
    }
  }
  SaveData record;
  if (!SaveDataLoad(&record, kPlatform, ReadStore)) return 0;
  TakeScreenAfterConnect(&record);
  GameData game;
  const char* reason = nullptr;
  SaveGameRestore(&record, &game, &reason);
  return 0;
}
