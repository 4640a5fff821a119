// A game record from the other client: whatever passes the checks must be safe
// for the rules and the robot to play on. The first byte picks the form (even:
// the 2985 bytes, sealed here so the range checks are reached; odd: Base64
// text) and the rule variant.
#include <cstdint>
#include <cstring>
#include <vector>

#include "cardgame/game_data.h"
#include "cardgame/robot.h"
#include "cardgame/rules.h"
#include "cardgame/save_record.h"

namespace {

uint32_t FixedSeconds() { return 1700000000u; }

bool Accept(const uint8_t* data, size_t size, bool text, GameData* out) {
  if (!text) {
    if (size < GAMEDATA_SIZE) return false;
    memcpy(out, data, GAMEDATA_SIZE);
    GameDataSeal(out);
    return GameDataCheck(out, GAMEDATA_SIZE, nullptr) == 1;
  }
  std::vector<char> chars(data, data + size);
  chars.push_back(0);
  return GameDataDecode(chars.data(), out) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  GameData record;
  if (!Accept(data + 1, size - 1, (data[0] & 1) != 0, &record)) return 0;
  static const ShuffleSource source = {&FixedSeconds, nullptr, nullptr};
  SetShuffleSource(&source);
  GetSaveData()->ruleVariant = (data[0] >> 1) % 7;
  *GetGameData() = record;
  CardCode list[GAMEDATA_TABLE_SLOTS];
  int n = CollectTableCodes(list);
  for (uint8_t card : record.hands[record.turnSeat]) CanCapture(list, n, card);
  RobotPlayGame(2, nullptr, nullptr);
  ScoreHand();
  IsGameOver();
  SetShuffleSource(nullptr);
  return 0;
}
