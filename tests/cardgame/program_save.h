// The save file a run of the program left, read back by the game's own reader.
#pragma once

#include <cstdio>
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

// A save of a named player in the folder `dir` (made when missing), written
// by the game's own writer, so that the program starts past the nickname
// screen. -> the writer's result (kwMemCardOk when written).
inline int WriteProgramSave(const std::string& dir, const std::string& identifier, const std::string& nickname) {
  std::string command = "mkdir -p '" + dir + "'";
  if (std::system(command.c_str()) != 0) return -1;
  setenv("FENZO_SAVE_DIR", dir.c_str(), 1);
  kwMemCardShutdown();
  SaveData scratch;
  kwOpenSaveData(SAVEDATA_FILE_NAME, &scratch, SAVEDATA_SIZE, "Fenzo", 0);
  SaveData record;
  SaveDataSetFresh(&record, identifier.c_str());
  snprintf(record.nickname, sizeof record.nickname, "%s", nickname.c_str());
  int written = kwSaveData(&record);
  kwMemCardShutdown();
  return written;
}

}  // namespace fenzo_test
