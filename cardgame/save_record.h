// SaveData: the game's persistent 5242-byte record (identity, score, ranking
// rows, options, one saved game), kept by the save store in "tolmiro.bin".
// Here: the layout, the defaults, the check made when the stored record is read
// at start-up, and the saved game's copy to and from GameData. The store itself
// (memory-card file) is reached through a read function handed to SaveDataLoad.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardgame/game_data.h"

#define SAVEDATA_SIZE 5242
#define SAVEDATA_MAGIC 0xCEFCFDFEu
#define SAVEDATA_VERSION 262u
#define SAVEDATA_FILE_NAME "tolmiro.bin"
#define SAVEDATA_PLATFORM_SIZE 1023
#define SAVEDATA_NAME_SIZE 15
#define SAVEDATA_EMPTY_NAME "______________"  // 14 underscores: no nickname yet

// Index ranges; a loaded value outside its range falls back to its default.
#define SAVEDATA_AVATARS 10      // 0..9
#define SAVEDATA_RULE_VARIANTS 7 // 0..6
#define SAVEDATA_CARD_SETS 3     // 0..2
#define SAVEDATA_LANGUAGES 11    // 0 not chosen, else dictionary language + 1 (1..10)
#define SAVEDATA_THEMES 5        // 0..4
#define SAVEDATA_LEVELS 6        // 0..5

#pragma pack(push, 1)
struct SaveRankRow {
  int32_t score;
  char name[SAVEDATA_NAME_SIZE];
  uint8_t platform;    // first character of that player's identifier
  int32_t position;    // the row's index in the ranking
};

struct SaveData {
  uint32_t magic;                         // 0xCEFCFDFE
  uint32_t version;                       // 262
  char platformId[SAVEDATA_PLATFORM_SIZE];  // kwSysPlatformName: the player's identifier
  char nickname[SAVEDATA_NAME_SIZE];
  int32_t score;
  int32_t databaseLevel;
  int32_t level;                          // 0..5
  int32_t rank;
  uint8_t reserved1062[20];
  char gameRowId[SAVEDATA_PLATFORM_SIZE];   // key of this client's game row updates
  SaveRankRow topThree[3];
  SaveRankRow rowAbove;
  SaveRankRow rowBelow;
  int32_t screenFormat;                   // 0 portrait
  int32_t avatar;
  int32_t ruleVariant;                    // RuleVariant 0..6
  int32_t cardSet;
  int32_t language;
  int32_t theme;
  int32_t screenAfterConnect;
  uint8_t reserved2253[4];
  GameData savedGame;                     // present when its players field is not 0
};
#pragma pack(pop)

static_assert(sizeof(SaveRankRow) == 24, "ranking row is 24 bytes");
static_assert(sizeof(SaveData) == SAVEDATA_SIZE, "SaveData is 5242 bytes");

// The calling thread's current save record (cardgame/game_records.h; never null).
SaveData* GetSaveData();

// Defaults of a first start: all zero, card set 1, nickname of 14 "_", magic,
// version, the platform identifier (cut to 1022 characters; null counts as "").
void SaveDataSetFresh(SaveData* record, const char* platform);

// Defaults that replace a refused stored record: as fresh but card set 0, and
// each of the five ranking rows named with 14 "_".
void SaveDataSetReplaced(SaveData* record, const char* platform);

// Results of SaveDataCheck and SaveDataLoad.
enum {
  SAVEDATA_REPLACED = 0,  // refused: the record now holds SaveDataSetReplaced's defaults
  SAVEDATA_STANDS = 1,
  SAVEDATA_ADOPTED = 2,   // stands under its new identifier: the caller writes it back
  SAVEDATA_OWN_NAME = 3,  // the player's own save: stands under its identifier, the player's from now on
};

// Check of a record just read from the store: it stands only with the magic,
// the version and exactly this platform identifier, or one of the `former`
// identifiers this machine carried before (formerCount texts; kwSysPlatformFormerNames),
// whose record is adopted: its identifier becomes `platform`, all else kept.
// Otherwise it is replaced by SaveDataSetReplaced. A record that stands gets
// its texts terminated and its indexes (level, language, theme, avatar, card
// set, rule variant) brought back to their defaults when out of range.
int SaveDataCheck(SaveData* record, const char* platform, const char* const* former = nullptr, int formerCount = 0);

// Reads the stored record into a record: writes size bytes at record when a
// readable stored record exists, leaves it untouched otherwise. -> 1 when what
// it read is the player's own save, whose identifier may name the player; 0
// otherwise (nothing read, someone else's file, or an identifier set for the
// player).
typedef int (*SaveStoreReadFn)(void* record, size_t size);

// Start-up load: fresh defaults, then read_store (may be null: no store), then
// SaveDataCheck. The player's identity is chosen once and kept: a record of
// the player's own save with the magic, the version and an identifier a player
// may have (kwSysPlatformNameValid) stands under that identifier, whatever
// `platform` says (SAVEDATA_OWN_NAME: the caller keeps it as the player's).
// -> SaveDataCheck's result, or SAVEDATA_OWN_NAME.
int SaveDataLoad(SaveData* record, const char* platform, SaveStoreReadFn read_store, const char* const* former = nullptr,
                 int formerCount = 0);

// The screen the connection screen opens next: "MenuOthers" for 1,
// "MenuFriends" for 2, "MenuDonate" for any other value; the value then
// advances through 0, 1, 2 (anything else starts again at 0).
const char* TakeScreenAfterConnect(SaveData* record);

// The rule variant of the one save record, 0 when it is out of range.
int CurrentRuleVariant();

// 1 when the record holds a saved game (its players field is not 0).
int SaveGameExists(const SaveData* record);

// Copies the game record (the shared GameData for the first form) into the
// record's saved game, byte for byte as the game has it (no sealing). Writing
// the file is the caller's (kwSaveData).
void SaveGameStore(SaveData* record);
void SaveGameStore(SaveData* record, const GameData* game);

// Copies the record's saved game into the game record (the shared GameData for
// the first form) when it has its end marker and every field in range; its CRC
// is not required (GameDataCheckStored). 1 when restored; 0 when refused (the
// game unchanged), with a short reason in *reason when reason is not null.
int SaveGameRestore(const SaveData* record);
int SaveGameRestore(const SaveData* record, GameData* game, const char** reason);

// Clears the record's saved game (all 2985 bytes 0): no saved game any more.
void SaveGameClear(SaveData* record);
