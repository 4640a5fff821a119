// The front-end benchmark's saved game.
#include "bench/front_end_seed.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cardgame/game_data.h"
#include "cardgame/game_session.h"
#include "cardgame/robot.h"
#include "cardgame/rules.h"
#include "cardgame/save_record.h"
#include "cardgame/table_play.h"
#include "engine/framework/framework.h"

namespace {

// Simulated milliseconds, read by the table as seconds through the hooks; the seeding loop
// advances them, so no real waiting is needed.
int g_fakeMs = 0;
double FakeNow() { return g_fakeMs / 1000.0; }
void FakeRestart() { g_fakeMs = 0; }
int NoWrite(const SaveData*) { return kwMemCardOk; }

// The player's move as the robot would choose it, clicked in.
void PlayAsTheRobot(const TableContext& c) {
  RobotMove m;
  if (!RobotChooseMove(*c.game, 0, &m) || m.handSlot < 0) return;
  // A capture clicks the taken table slots before the hand card; a lay clicks the hand card first,
  // then its slot, or slot 0 when the move names none.
  if (m.captures) {
    for (int s = 0; s < GAMEDATA_TABLE_SLOTS; s++)
      if (m.taken[s]) TableCommand(c, kTableSlot, s);
    TableCommand(c, kTableHand, m.handSlot);
  } else {
    TableCommand(c, kTableHand, m.handSlot);
    TableCommand(c, kTableSlot, m.laySlot >= 0 ? m.laySlot : 0);
  }
}

}  // namespace

bool SeedSavedGame(const char* dir, const char* playerId) {
  setenv("FENZO_SAVE_DIR", dir, 1);
  kwSetErrorHandler(core_Nop);
  kwMemCardShutdown();
  SaveDataSetFresh(GetSaveData(), (std::string("WIN32") + playerId).c_str());
  snprintf(GetSaveData()->nickname, sizeof GetSaveData()->nickname, "%s", "BENCH_________");
  // Keeps the deck unshuffled while the game is played; cleared again after the loop because the
  // flag is global.
  NoShuffle = 1;
  static GameData game;
  static GameSession session;
  static TableState table;
  // NoWrite reports success without writing, so saves made through this hook during play leave no
  // file.
  const TableHooks hooks{&FakeNow, &FakeRestart, nullptr, &NoWrite};
  const TableContext c{&game, &session, &table, GetSaveData(), &hooks, nullptr};
  TablePrepareSoloGame(GetSaveData(), &session);
  memcpy(&game, GetGameData(), sizeof game);
  TableOpen(c, GAMESESSION_SOLO_ID, 0);
  bool seeded = false;
  // Bounded in case the deal never comes: 216000 frames of 17 ms are about 61 simulated minutes.
  for (int frame = 0; frame < 60 * 3600 && !seeded && table.leave == TABLE_LEAVE_NONE; frame++, g_fakeMs += 17) {
    TableFrame(c, 0);
    const bool own = game.actingSeat == 0;
    if (table.view.okShown) {
      TableCommand(c, kTableOk, 0);
    } else if (own && game.step == GAMESTEP_DEAL && table.view.showCards) {
      // Stored before the deck is clicked, so the saved game still waits for the player's deal.
      if (game.deckCount <= 20) {
        SaveGameStore(GetSaveData(), &game);
        seeded = true;
      } else {
        TableCommand(c, kTableDeck, 0);
      }
    } else if (own && game.turnSeat == 0 && game.step >= 3 && game.step <= 18 && game.step % 3 == 0) {
      // Reached only at steps 3, 6, 9, 12, 15 and 18.
      PlayAsTheRobot(c);
    }
  }
  NoShuffle = 0;
  bool written = false;
  if (seeded) {
    SaveData scratch;
    // Opened into a scratch record, since GetSaveData() holds the seeded game written next.
    kwOpenSaveData(SAVEDATA_FILE_NAME, &scratch, SAVEDATA_SIZE, "Fenzo", 0);
    written = kwSaveData(GetSaveData()) == kwMemCardOk;
  }
  kwMemCardShutdown();
  unsetenv("FENZO_SAVE_DIR");
  return written;
}
