// UpdateGameStats. The player's own row is written only by its owner, so its
// score is read, changed and written back; shared counters change in one
// statement each.
#include "cardgame/online/online_stats.h"

#include <cstdio>
#include <cstdlib>

#include "cardgame/game_data.h"
#include "cardgame/game_session.h"
#include "cardgame/online/online_context.h"
#include "cardgame/online/online_db.h"
#include "cardgame/online/online_tables.h"
#include "cardgame/save_record.h"
#include "engine/framework/framework.h"

int LevelAfterGame(int level, int score) {
  switch (level) {
    case 0:
      return score > 100 ? 2 : score >= 2 ? 1 : 0;
    case 1:
      return score > 100 ? 2 : 1;
    case 2:
      return score > 1000 ? 3 : 2;
    case 3:
      return score > 10000 ? 4 : 3;
    case 4:
      return score > 100000 ? 5 : 4;
    default:
      return level;
  }
}

void UpdateGameStats() {
  OnlineContext* c = OnlineCurrent();
  GameSession* session = GetGameSession();
  if (session->StatsDone) return;
  char cell[64];
  if (!DbSelect("players", "score", cell, sizeof cell, {DbWhere("id", c->identifier)})) return;
  session->StatsDone = 1;
  const double seconds = OnlineClockNow(c);

  // The mean duration counts this game only where the mean can be read.
  char mean[64];
  if (DbSelect("stats", "avtime", mean, sizeof mean, {})) StatsAddGameTime(seconds);

  DayTextFromDate(c->startDay, c->startMonth, c->startYear, c->TodayText, sizeof c->TodayText);
  DayCount(session->SoloFlag ? "soloplayed" : "reseauplayed", c->TodayText);

  long long delta = (long long)session->GameScoreDelta + GetGameData()->totals[session->OwnSeat == 1 ? 1 : 0];
  session->GameScoreDelta = delta < 0 ? 0 : (int32_t)(delta > INT32_MAX ? INT32_MAX : delta);

  PlayerAddGame(c->identifier, seconds);

  long long score = std::atoll(cell) + session->GameScoreDelta;
  score = score < 0 ? 0 : score > INT32_MAX ? INT32_MAX : score;
  SaveData* save = GetSaveData();
  save->score = (int32_t)score;
  save->level = LevelAfterGame(save->level, (int)score);
  kwSaveData(save);
  char score_text[16], level_text[16];
  std::snprintf(score_text, sizeof score_text, "%d", save->score);
  std::snprintf(level_text, sizeof level_text, "%d", save->level);
  DbUpdate("players", {DbSet("score", score_text), DbSet("level", level_text)}, {DbWhere("id", c->identifier)});
}
