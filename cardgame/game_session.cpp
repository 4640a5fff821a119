#include "cardgame/game_session.h"

#include <cstring>

#include "cardgame/game_records.h"

GameSession* GetGameSession() { return &GameRecordsCurrent()->session; }

int SessionIsRobotSeat(const GameSession& session, const GameData& game, uint32_t seat) {
  if (seat > 1) return 0;
  if (session.SoloFlag) return static_cast<int32_t>(seat) != session.OwnSeat ? 1 : 0;
  // The identifier may come from another client: look only inside its field.
  const char* id = game.seatIds[seat];
  size_t n = strnlen(id, GAMEDATA_ID_SIZE);
  for (size_t i = 0; i + 3 <= n; ++i) {
    if (id[i] == 'x' && id[i + 1] == 'f' && id[i + 2] == 'f') return 1;
  }
  return 0;
}
