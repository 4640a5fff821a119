// A client of an online game for tests and benchmarks that run two in one
// process: its context, its table and the table's hooks (statistics and the
// played count counted, no save file), and the "person" at its seat, who makes
// the robot's choice through the table's clicks.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cardgame/game_records.h"
#include "cardgame/online/online.h"
#include "cardgame/robot.h"
#include "cardgame/rules.h"
#include "cardgame/table_play.h"

namespace synctest {

struct Client;
inline thread_local Client* current_client = nullptr;

// A move a person made and the seq of the write that carried it (-1 not yet,
// -2 dropped by a refused write).
struct Move {
  int count;      // the session's change count after the move
  long long seq;
};

struct Client {
  OnlineContext ctx;
  TableState table;
  TableHooks hooks;
  TableContext tc;
  std::string id, nickname;
  int stats = 0;   // UpdateGameStats calls
  int played = 0;  // quit counts
  std::vector<Move> moves;

  Client() : table(), hooks(*OnlineTableHooks()) {
    hooks.updateGameStats = [](int count_played) {
      ++current_client->stats;
      if (count_played) ++current_client->played;
    };
    hooks.saveStore = [](const SaveData*) { return 0; };
    tc = TableContext{&ctx.records->game, &ctx.records->session, &table, &ctx.records->save, &hooks, nullptr};
  }
  GameSession& S() { return ctx.records->session; }
  GameData& G() { return ctx.records->game; }
  OnlineLobby& L() { return ctx.lobby; }
  std::recursive_mutex& Lock() { return ctx.records->lock; }
};

inline void Use(Client* c) {
  current_client = c;
  OnlineMakeCurrent(c ? &c->ctx : nullptr);
}

// The nickname as the save record holds it: padded with "_" to 14.
inline std::string Padded(const std::string& name) { return (name + "______________").substr(0, 14); }

// The person at the client's seat (record lock held by the caller): deals,
// plays the robot's choice through clicks, confirms a result. -> 1 when the
// record changed.
inline int PersonMove(Client* c) {
  GameData& g = c->G();
  GameSession& s = c->S();
  if (c->table.leave != TABLE_LEAVE_NONE || !s.GameAllSeatsSeen) return 0;
  uint32_t own = static_cast<uint32_t>(s.OwnSeat);
  int before = s.GameDataDirty;
  if (g.step == GAMESTEP_DEAL && g.actingSeat == own) {
    TableCommand(c->tc, kTableDeck, 4);
  } else if (g.step >= 3 && g.step <= 18 && g.step % 3 == 0 && g.turnSeat == own && g.actingSeat == own) {
    RobotMove move;
    if (!RobotChooseMove(g, static_cast<int>(own), &move)) return 0;
    if (move.captures) {
      for (int slot = 0; slot < GAMEDATA_TABLE_SLOTS; ++slot)
        if (move.taken[slot]) TableCommand(c->tc, kTableSlot, slot);
      TableCommand(c->tc, kTableHand, move.handSlot);
    } else {
      TableCommand(c->tc, kTableHand, move.handSlot);
      TableCommand(c->tc, kTableSlot, move.laySlot == ROBOT_NO_SLOT ? 0 : move.laySlot);
    }
  } else if ((g.step == GAMESTEP_RESULT || g.step == GAMESTEP_NEXT_HAND) && g.actingSeat == own &&
             !s.OnlineGameOver) {
    TableCommand(c->tc, kTableOk, 0);
  } else {
    return 0;
  }
  return s.GameDataDirty != before ? 1 : 0;
}

}  // namespace synctest
