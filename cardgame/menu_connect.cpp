// The connection screen's stand-in: the game starts offline.
#include <cstring>
#include <mutex>

#include "cardgame/front_end.h"
#include "cardgame/online/online.h"
#include "cardgame/save_record.h"
#include "engine/framework/memory_card.h"

bool MenuConnect::Init(bool force) {
  Menu::Init(force);
  // What a start that reaches no database ends with: today from the local
  // date, the built-in links, then a player without a nickname names
  // themself, and any other meets one of the three information screens in turn.
  OnlineContext* online = OnlineProgram();
  OnlineResetStartTexts(online);
  DayTextFromDate(online->startDay, online->startMonth, online->startYear, online->TodayText, sizeof online->TodayText);
  const char* next = "MenuPseudo";
  SaveData* save = GetSaveData();
  if (strncmp(save->nickname, SAVEDATA_EMPTY_NAME, SAVEDATA_NAME_SIZE) != 0) {
    std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
    next = TakeScreenAfterConnect(save);
    kwSaveData(save);
  }
  SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>(next), 0, 0);
  return true;
}
