// UpdateGameStats. The player's own row is written only by its owner, so its
// score is read, changed and written back; shared counters change in one
// statement each.
#include "cardgame/online/online_stats.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cardgame/game_data.h"
#include "cardgame/game_records.h"
#include "cardgame/game_session.h"
#include "cardgame/game_threads.h"
#include "cardgame/online/online_context.h"
#include "cardgame/online/online_db.h"
#include "cardgame/online/online_tables.h"
#include "cardgame/save_record.h"
#include "engine/framework/framework.h"

namespace {

typedef std::lock_guard<std::recursive_mutex> Hold;

}  // namespace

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

namespace {

// What a game's statistics count, as the game left them: the worker reaches
// the server later, when the lobby may have restarted the clock and its solo
// table prepared the next game's record.
struct GameFigures {
  uint32_t number;  // the session's GameNumber: a later game's session is not this game's
  bool solo;
  int32_t gained;   // the points the game adds to the score, 0 to INT32_MAX
  double seconds;   // its length, on the context's clock
};

// -> false when the game's statistics are done.
bool TakeFigures(OnlineContext* c, GameFigures* out) {
  GameRecords* r = GameRecordsCurrent();
  Hold hold(r->lock);
  const GameSession& session = r->session;
  if (session.StatsDone) return false;
  out->number = session.GameNumber;
  const long long delta = (long long)session.GameScoreDelta + r->game.totals[session.OwnSeat == 1 ? 1 : 0];
  out->solo = session.SoloFlag != 0;
  out->gained = delta < 0 ? 0 : (int32_t)(delta > INT32_MAX ? INT32_MAX : delta);
  out->seconds = OnlineClockNow(c);
  return true;
}

void CountGame(OnlineContext* c, const GameFigures& game) {
  GameRecords* r = GameRecordsCurrent();
  GameSession& session = r->session;
  char cell[64];
  if (!DbSelect("players", "score", cell, sizeof cell, {DbWhere("id", c->identifier)})) return;
  bool own_session;  // the next game may have opened meanwhile: its session is its own
  {
    Hold hold(r->lock);
    own_session = session.GameNumber == game.number;
    if (own_session && session.StatsDone) return;  // another caller got there first
    if (own_session) session.StatsDone = 1;
  }

  // The mean duration counts this game only where the mean can be read.
  char mean[64];
  if (DbSelect("stats", "avtime", mean, sizeof mean, {})) StatsAddGameTime(game.seconds);

  char today[sizeof c->TodayText];
  DayTextFromDate(c->startDay, c->startMonth, c->startYear, today, sizeof today);
  {
    Hold hold(r->lock);  // the lobby reads it on the main thread
    core_StrCopy(c->TodayText, sizeof c->TodayText, today);
    if (session.GameNumber == game.number) session.GameScoreDelta = game.gained;
  }
  DayCount(game.solo ? "soloplayed" : "reseauplayed", today);

  PlayerAddGame(c->identifier, game.seconds);

  long long score = std::atoll(cell) + game.gained;
  score = score < 0 ? 0 : score > INT32_MAX ? INT32_MAX : score;
  char score_text[16], level_text[16];
  {
    Hold hold(kwSaveDataLock());
    SaveData* save = &r->save;
    save->score = (int32_t)score;
    save->level = LevelAfterGame(save->level, (int)score);
    kwSaveData(save);
    std::snprintf(score_text, sizeof score_text, "%d", save->score);
    std::snprintf(level_text, sizeof level_text, "%d", save->level);
  }
  DbUpdate("players", {DbSet("score", score_text), DbSet("level", level_text)}, {DbWhere("id", c->identifier)});
}

// The worker's job: its context, the game it counts (counted: its figures
// were taken) and whether a quit game also raises the games played.
struct StatsJob {
  OnlineContext* context;
  GameFigures game;
  bool counted;
  bool countPlayed;
};

void StatsWorker(void* arg) {
  std::unique_ptr<StatsJob> job(static_cast<StatsJob*>(arg));
  OnlineContext* c = job->context;
  OnlineMakeCurrent(c);
  // On the worker's own connection, made here: one attempt.
  if (c->OnlineMode.load() && DbConnectWithSettings()) {
    if (job->counted) CountGame(c, job->game);
    if (job->countPlayed) StatsCount("played");
  }
  DbClose();
  OnlineMakeCurrent(nullptr);
}

}  // namespace

void UpdateGameStats() {
  OnlineContext* c = OnlineCurrent();
  GameFigures game;
  if (TakeFigures(c, &game)) CountGame(c, game);
}

int GameStatsStart(int count_played) {
  OnlineContext* c = OnlineCurrent();
  // Offline there is no server to count on.
  if (!c->OnlineMode.load() || GameWorkerRunning(&c->stats)) return 1;
  std::unique_ptr<StatsJob> job(new StatsJob{c, {}, false, count_played != 0});
  job->counted = TakeFigures(c, &job->game);
  if (!job->counted && !job->countPlayed) return 1;
  if (!GameWorkerStart(&c->stats, StatsWorker, job.get())) {
    core_DebugPrint("\nStats Thread Not created");
    return 0;
  }
  job.release();  // the worker's now
  return 1;
}

int GameStatsRunning() { return GameWorkerRunning(&OnlineCurrent()->stats); }
