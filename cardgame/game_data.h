// GameData: the whole state of one two-seat game in one packed 2985-byte
// record. It is also the saved game and the online wire format, so its layout
// is fixed byte for byte (little-endian). Here: the one global record of the
// calling thread's client, its lock, the checks a record from outside must pass, and its framing (CRC-32 in
// bytes 0-3, Base64 text). Depends on engine/framework/checksum.h.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "GameData is stored little-endian");

#define GAMEDATA_SIZE 2985
#define GAMEDATA_BASE64_SIZE 3980    // kwBase64EncodedSize(2985), no padding
#define GAMEDATA_END_MARKER 0xE7
#define GAMEDATA_NO_SEAT 0xFF        // a result byte that names no seat
#define GAMEDATA_DECK_SIZE 40
#define GAMEDATA_TABLE_SLOTS 16
#define GAMEDATA_HAND_SLOTS 3
#define GAMEDATA_NAME_SIZE 15        // 14 characters and the NUL
#define GAMEDATA_ID_SIZE 1023        // 1022 characters and the NUL
#define GAMEDATA_LAST_STEP 25        // highest step of the table screen's step machine

#pragma pack(push, 1)
// Where one card of the last capture flies from or to (scene units).
struct GameCapturePos {
  float x;
  float y;
  uint8_t unused[8];
};

struct GameData {
  uint32_t crc;                  // CRC-32 of bytes 4..2984, set just before sending
  uint32_t players;              // 2
  uint32_t pointsFlag;           // 1 for a "P" table, 0 for "M"
  uint32_t rounds;               // 2
  uint32_t handCounter;          // hands started by the robot seat's client
  int32_t target;                // 21
  uint32_t reserved24;
  uint32_t dealer;               // seat that dealt this hand
  uint32_t actingSeat;           // seat whose client performs the current step
  uint32_t turnSeat;             // seat whose turn it is to play
  uint32_t step;                 // step machine state, 0..25
  GameCapturePos captureStart[GAMEDATA_TABLE_SLOTS];
  GameCapturePos captureEnd[GAMEDATA_TABLE_SLOTS];
  uint8_t reserved556[128];
  uint32_t cardsTaken;           // entries of the last capture (0 after a lay)
  char seatNames[2][GAMEDATA_NAME_SIZE];
  char seatIds[2][GAMEDATA_ID_SIZE];
  uint8_t reserved2764[4];
  int32_t totals[2];             // game score per seat
  int32_t handPoints[2];         // points of the last scored hand
  uint8_t deck[GAMEDATA_DECK_SIZE];  // dealt from the end
  uint32_t deckCount;            // entries not yet dealt
  uint8_t table[GAMEDATA_TABLE_SLOTS];
  uint8_t tableBeforeCapture[GAMEDATA_TABLE_SLOTS];
  uint8_t slotsTaken[GAMEDATA_TABLE_SLOTS];  // table slot of each capture entry
  uint8_t piles[2][GAMEDATA_DECK_SIZE];
  uint8_t pileCounts[2];
  uint8_t hands[2][GAMEDATA_HAND_SLOTS];
  uint8_t primeWinner;           // result byte
  double startTime;              // unaligned: read and write through the packed member only
  uint8_t sweeps[2];
  uint8_t lastCapturer;
  uint8_t cardsWinner;           // result byte
  uint8_t coinsWinner;           // result byte
  uint8_t sevenOfCoinsHolder;    // result byte
  uint8_t reservedResult;        // 0xFF once a hand was scored
  uint8_t allCoinsSide;          // variant 5: seat that took every coin
  uint8_t kingOfCoinsSide;       // variants 3 and 1
  uint8_t lastCard;              // frame (code - 1) of the card of the last capture
  uint8_t lastCardSeat;
  uint8_t endMarker;             // 0xE7
};
#pragma pack(pop)

static_assert(sizeof(GameCapturePos) == 16, "capture position entry is 16 bytes");
static_assert(sizeof(GameData) == GAMEDATA_SIZE, "GameData is 2985 bytes");

// The calling thread's current game record (cardgame/game_records.h: the
// program's unless the thread made a client's current; never null).
GameData* GetGameData();

// The current record's lock: the main thread and the synchronisation thread take
// it around any work on the shared record. Recursive: the owner may lock again.
void GameDataLock();
void GameDataUnlock();

// CRC-32 (start 0) of bytes 4..2984 of the record.
uint32_t GameDataComputeCrc(const GameData* record);

// Stores GameDataComputeCrc in the record's CRC field.
void GameDataSeal(GameData* record);

// Checks a record that comes from outside: exactly 2985 bytes, the end marker,
// the CRC, then the ranges (card codes, counts, seats, step, terminated texts).
// 1 when it may be used; 0 otherwise, with a short reason in *reason when
// reason is not null.
int GameDataCheck(const void* bytes, size_t size, const char** reason);

// The same checks but the CRC, for a saved game: solo play never seals the
// record, so a stored game's CRC field is whatever it was.
int GameDataCheckStored(const void* bytes, size_t size, const char** reason);

// Seals the record and writes its Base64 text (3980 characters and a NUL) into
// text. -> the characters written, or 0 when capacity is below 3981.
int GameDataEncode(GameData* record, char* text, size_t capacity);

// Decodes Base64 text into out when it yields a record that passes
// GameDataCheck; 1 then, else 0 and out untouched.
int GameDataDecode(const char* text, GameData* out);

// Sends: under the lock, seals the shared record and encodes it into text.
// -> the characters written, 0 when capacity is below 3981.
int GameDataEncodeShared(char* text, size_t capacity);

// Receives: decodes and checks the text, then replaces the shared record with
// it under the lock. 1 when replaced; 0 when refused (the record stays).
int GameDataReceive(const char* text);
