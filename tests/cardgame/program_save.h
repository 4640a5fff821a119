// The save file a run of the program left, read back by the game's own reader.
#pragma once

#include <cstdlib>
#include <string>

#include "cardgame/save_record.h"
#include "engine/framework/framework.h"

namespace fenzo_test {

// The record in the save folder `dir` of the player (the program's settings
// for both, set in this process too); a fresh record where none was read.
inline SaveData ReadProgramSave(const std::string& dir, const char* playerId) {
  setenv("FENZO_SAVE_DIR", dir.c_str(), 1);
  setenv("FENZO_PLAYER_ID", playerId, 1);
  static SaveData record;
  SaveDataSetFresh(&record, "");
  kwOpenSaveData(SAVEDATA_FILE_NAME, &record, SAVEDATA_SIZE, "fenzo", 0);
  kwMemCardShutdown();
  return record;
}

}  // namespace fenzo_test
