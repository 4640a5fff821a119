/*
 * Builds, checks and repairs the persistent save record in memory, and copies one saved game
 * between it and the live game. SaveDataLoad drives the start-up path: defaults, then the store's
 * bytes over them, then SaveDataCheck, which lets the record stand, adopts it or resets it.
 * Accessors such as CurrentRuleVariant and TakeScreenAfterConnect work on the record afterwards.
 * Nothing here writes the file, so changes last only once the caller saves the record.
 */
#include "cardgame/save_record.h"

#include <cstddef>
#include <cstring>

#include "cardgame/game_records.h"
#include "engine/framework/framework.h"

// The store reads raw bytes straight into these packed structs, so a moved field would misread
// existing saves even if the total size stayed right. The saved game comes last: 2257 + 2985 =
// 5242.
static_assert(offsetof(SaveRankRow, name) == 4, "layout");
static_assert(offsetof(SaveRankRow, platform) == 19, "layout");
static_assert(offsetof(SaveRankRow, position) == 20, "layout");
static_assert(offsetof(SaveData, version) == 4, "layout");
static_assert(offsetof(SaveData, platformId) == 8, "layout");
static_assert(offsetof(SaveData, nickname) == 1031, "layout");
static_assert(offsetof(SaveData, score) == 1046, "layout");
static_assert(offsetof(SaveData, level) == 1054, "layout");
static_assert(offsetof(SaveData, rank) == 1058, "layout");
static_assert(offsetof(SaveData, gameRowId) == 1082, "layout");
static_assert(offsetof(SaveData, topThree) == 2105, "layout");
static_assert(offsetof(SaveData, rowAbove) == 2177, "layout");
static_assert(offsetof(SaveData, rowBelow) == 2201, "layout");
static_assert(offsetof(SaveData, screenFormat) == 2225, "layout");
static_assert(offsetof(SaveData, ruleVariant) == 2233, "layout");
static_assert(offsetof(SaveData, language) == 2241, "layout");
static_assert(offsetof(SaveData, screenAfterConnect) == 2249, "layout");
static_assert(offsetof(SaveData, savedGame) == 2257, "layout");

namespace {

void SetCommonDefaults(SaveData* record, const char* platform) {
  // Also zeroes the saved game's players field, so SaveGameExists answers 0 after any reset.
  memset(record, 0, sizeof *record);
  core_StrCopy(record->nickname, sizeof record->nickname, SAVEDATA_EMPTY_NAME);
  record->magic = SAVEDATA_MAGIC;
  record->version = SAVEDATA_VERSION;
  record->score = 0;
  core_StrCopy(record->platformId, sizeof record->platformId, platform);
}

// Same text as the platform identifier would be stored (cut to the field).
bool SamePlatform(const SaveData* record, const char* platform) {
  if (platform == nullptr) platform = "";
  // The field may hold raw file bytes; without a terminator inside it, strlen below would run past
  // it.
  if (memchr(record->platformId, 0, sizeof record->platformId) == nullptr) return false;
  return strncmp(record->platformId, platform, sizeof record->platformId - 1) == 0 &&
         strlen(record->platformId) == strnlen(platform, sizeof record->platformId - 1);
}

bool OfFormerPlatform(const SaveData* record, const char* const* former, int count) {
  // Null entries are skipped because SamePlatform reads null as an empty text, which would match a
  // record with an empty identifier.
  for (int i = 0; i < count; i++)
    if (former[i] && SamePlatform(record, former[i])) return true;
  return false;
}

// A record of this format whose identifier a player may have, copied to `stored`.
bool NamesAPlayer(const SaveData* record, char (&stored)[SAVEDATA_PLATFORM_SIZE]) {
  if (record->magic != SAVEDATA_MAGIC || record->version != SAVEDATA_VERSION ||
      memchr(record->platformId, 0, sizeof record->platformId) == nullptr)
    return false;
  // A copy is needed: SaveDataCheck may rewrite platformId while still reading the text it was
  // given.
  memcpy(stored, record->platformId, sizeof stored);
  return kwSysPlatformNameValid(stored) == 1;
}

// platformId is left out, since SamePlatform has already required its terminator.
void TerminateTexts(SaveData* record) {
  record->nickname[sizeof record->nickname - 1] = 0;
  record->gameRowId[sizeof record->gameRowId - 1] = 0;
  SaveRankRow* rows[] = {&record->topThree[0], &record->topThree[1], &record->topThree[2],
                         &record->rowAbove, &record->rowBelow};
  for (SaveRankRow* row : rows) row->name[sizeof row->name - 1] = 0;
}

int32_t InRangeOr(int32_t value, int32_t count, int32_t fallback) {
  // With count 6, values 0 to 5 pass; -1 and 6 give the fallback.
  return value >= 0 && value < count ? value : fallback;
}

}  // namespace

SaveData* GetSaveData() { return &GameRecordsCurrent()->save; }

void SaveDataSetFresh(SaveData* record, const char* platform) {
  SetCommonDefaults(record, platform);
  record->cardSet = 1;
}

void SaveDataSetReplaced(SaveData* record, const char* platform) {
  SetCommonDefaults(record, platform);
  SaveRankRow* rows[] = {&record->topThree[0], &record->topThree[1], &record->topThree[2],
                         &record->rowAbove, &record->rowBelow};
  for (SaveRankRow* row : rows) core_StrCopy(row->name, sizeof row->name, SAVEDATA_EMPTY_NAME);
}

int SaveDataCheck(SaveData* record, const char* platform, const char* const* former, int formerCount) {
  int result = SAVEDATA_STANDS;
  if (!SamePlatform(record, platform) && OfFormerPlatform(record, former, formerCount)) {
    // Clears the whole field so that no tail of a longer former identifier stays behind the new
    // one.
    memset(record->platformId, 0, sizeof record->platformId);
    core_StrCopy(record->platformId, sizeof record->platformId, platform);
    result = SAVEDATA_ADOPTED;
  }
  // Also catches an adopted record with a wrong magic or version: it is replaced, and its saved
  // game is lost.
  if (record->magic != SAVEDATA_MAGIC || record->version != SAVEDATA_VERSION ||
      !SamePlatform(record, platform)) {
    SaveDataSetReplaced(record, platform);
    return SAVEDATA_REPLACED;
  }
  TerminateTexts(record);
  record->level = InRangeOr(record->level, SAVEDATA_LEVELS, 0);
  record->language = InRangeOr(record->language, SAVEDATA_LANGUAGES, 0);
  record->theme = InRangeOr(record->theme, SAVEDATA_THEMES, 0);
  record->avatar = InRangeOr(record->avatar, SAVEDATA_AVATARS, 0);
  record->cardSet = InRangeOr(record->cardSet, SAVEDATA_CARD_SETS, 1);
  record->ruleVariant = InRangeOr(record->ruleVariant, SAVEDATA_RULE_VARIANTS, 0);
  return result;
}

int SaveDataLoad(SaveData* record, const char* platform, SaveStoreReadFn read_store, const char* const* former,
                 int formerCount) {
  // Defaults go in first because a failed read leaves the record untouched; they then pass the
  // check as they are.
  SaveDataSetFresh(record, platform);
  const bool own = read_store != nullptr && read_store(record, sizeof *record) == 1;
  char stored[SAVEDATA_PLATFORM_SIZE];
  // NamesAPlayer has already tested all that SaveDataCheck could refuse, so this call serves to
  // terminate the texts and repair the indexes.
  if (own && NamesAPlayer(record, stored) && !SamePlatform(record, platform) &&
      SaveDataCheck(record, stored) == SAVEDATA_STANDS)
    return SAVEDATA_OWN_NAME;
  return SaveDataCheck(record, platform, former, formerCount);
}

const char* TakeScreenAfterConnect(SaveData* record) {
  int32_t value = record->screenAfterConnect;
  const char* screen = value == 1 ? "MenuOthers" : value == 2 ? "MenuFriends" : "MenuDonate";
  // From 0, successive calls give MenuDonate, MenuOthers, MenuFriends, then MenuDonate again. The
  // upper bound also keeps value + 1 from overflowing.
  record->screenAfterConnect = value >= 0 && value < 2 ? value + 1 : 0;
  return screen;
}

int CurrentRuleVariant() { return InRangeOr(GetSaveData()->ruleVariant, SAVEDATA_RULE_VARIANTS, 0); }

int SaveGameExists(const SaveData* record) { return record->savedGame.players != 0 ? 1 : 0; }

void SaveGameStore(SaveData* record) {
  // Only the forms without a game argument lock; a caller passing the shared game to the others
  // must hold the lock itself.
  GameDataLock();
  SaveGameStore(record, GetGameData());
  GameDataUnlock();
}

void SaveGameStore(SaveData* record, const GameData* game) { memcpy(&record->savedGame, game, GAMEDATA_SIZE); }

int SaveGameRestore(const SaveData* record) {
  GameDataLock();
  int restored = SaveGameRestore(record, GetGameData(), nullptr);
  GameDataUnlock();
  return restored;
}

int SaveGameRestore(const SaveData* record, GameData* game, const char** reason) {
  // Checked before the copy, so a refusal leaves the running game intact.
  if (!GameDataCheckStored(&record->savedGame, GAMEDATA_SIZE, reason)) return 0;
  memcpy(game, &record->savedGame, GAMEDATA_SIZE);
  return 1;
}

void SaveGameClear(SaveData* record) { memset(&record->savedGame, 0, GAMEDATA_SIZE); }
