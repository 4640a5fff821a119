#include "cardgame/online/game_sync.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cardgame/game_records.h"
#include "cardgame/game_threads.h"
#include "cardgame/online/online_db.h"
#include "cardgame/rules.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"

namespace {

typedef std::lock_guard<std::recursive_mutex> Hold;

// Whole seconds as the heartbeat rules count them (single precision).
int Whole(double seconds) { return static_cast<int>(static_cast<float>(seconds)); }

bool Pending(const GameSession& s) { return s.GameDataDirty != s.GameDataSent; }

timespec TraceClock() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

// The calling thread's run of the synchronisation and its trace file (null:
// none, as for a test that drives the cycles itself).
thread_local OnlineSyncRun* t_run = nullptr;
thread_local FILE* t_trace = nullptr;

// Whether the calling thread's run was stopped (record lock held): what it
// read or wrote since is dropped, not written into the records. The table's
// quit stops it too.
bool Stopped(const GameSession& s) { return t_run && (!t_run->run.load() || !s.GameSyncRunning); }

// One line of FENZO_SYNC_TRACE: "what key=value t=seconds" (CLOCK_MONOTONIC).
void Trace(const char* what, long long value, const char* key = "seq", timespec t = TraceClock()) {
  FILE* trace = t_trace;
  if (!trace) return;
  fprintf(trace, "%s %s=%lld t=%lld.%09ld\n", what, key, value, static_cast<long long>(t.tv_sec), t.tv_nsec);
  fflush(trace);
}

bool RobotSeatOf(const GameSession& s, const GameData& g, int seat) {
  return SessionIsRobotSeat(s, g, static_cast<uint32_t>(seat)) != 0;
}

bool DescriptorNamesRobot(const char* descriptor, int seat) {
  char text[32];
  snprintf(text, sizeof text, "ID:0x%x", static_cast<unsigned>(-seat));
  return strstr(descriptor, text) != nullptr;
}

// The evaluation of a heartbeat exchange (record lock held).
void Judge(GameSession& s, const GameData& g, double now) {
  int beat[2] = {Whole(s.SeatHeartbeat[0]), Whole(s.SeatHeartbeat[1])};
  int oldest = 999999, oldestSeat = 0;
  for (int seat = 0; seat < 2; ++seat) {
    if (beat[seat] < oldest) {
      oldest = beat[seat];
      if (!DescriptorNamesRobot(s.GameSessionId, seat)) oldestSeat = seat;
    }
  }
  if (beat[0] != 0 && beat[1] != 0) s.GameAllSeatsSeen = 1;
  int idle = Whole(now - s.TurnStartTime);
  if (idle > SYNC_IDLE_SECONDS && g.actingSeat == g.turnSeat) {
    s.IdleSeconds = idle;
    s.IdleSeat = static_cast<int32_t>(g.actingSeat);
  } else {
    s.IdleSeat = GAMESESSION_NO_SEAT;
    s.RobotOfferIdle = 0;
  }
  if (s.OwnSeat == 0 && s.IdleSeat == 1 && g.turnSeat == 1 && !RobotSeatOf(s, g, 1)) s.RobotOfferIdle = 1;
  if (idle > SYNC_LOST_SECONDS && s.IdleSeat == s.OwnSeat && s.OwnSeat != 0) {
    s.GameConnectionLost = 1;  // the guest is excluded after 120 s on its own turn
    return;
  }
  int lagging = GAMESESSION_NO_SEAT, worst = 0;
  for (int seat = 0; seat < 2; ++seat) {
    int lag = beat[seat] - oldest;
    if (lag > worst) worst = lag;
    if (lag > SYNC_LAG_SECONDS) lagging = oldestSeat;
    if (lag > SYNC_LOST_SECONDS) {
      s.LaggingSeat = oldestSeat;
      s.GameConnectionLost = 1;
      return;
    }
  }
  s.LaggingSeat = lagging;
  if (s.OwnSeat == 0) {
    if (worst > SYNC_LAG_OFFER_SECONDS && lagging == 1) {
      s.RobotOfferLag = 1;
    } else if (worst <= SYNC_LAG_SECONDS) {
      s.RobotOfferLag = 0;
    }
  }
}

// The trace gets each change of the idle and the lagging seat: what the
// table warns about.
void Evaluate(GameSession& s, const GameData& g, double now) {
  int32_t idle = s.IdleSeat, lagging = s.LaggingSeat;
  Judge(s, g, now);
  if (s.IdleSeat != idle) Trace("idle", s.IdleSeat, "seat");
  if (s.LaggingSeat != lagging) Trace("lagging", s.LaggingSeat, "seat");
}

// Reads are at most one per pause, whatever wakes the thread.
bool ReadDue(OnlineContext* c, double now) {
  Hold hold(c->records->lock);
  double last = c->sync.lastReadTime;
  if (now - last < SYNC_PAUSE_SECONDS && now >= last) return false;
  c->sync.lastReadTime = now;
  return true;
}

enum { kRowRead, kRowMissing, kRowAbandoned };

// The online game's row for the table: its descriptor (three attempts, none
// more once the thread's run was stopped), a robot's seat, the sequence the
// record starts from and the guest's first read. -> kRowMissing when the row
// cannot be read, kRowAbandoned when the run was stopped (nothing else done).
int OpenTableRow(const TableContext& t) {
  OnlineContext* c = OnlineCurrent();
  char descriptor[GAMEDATA_ID_SIZE] = "", key[GAMEDATA_ID_SIZE];
  {
    Hold hold(c->records->lock);
    core_StrCopy(key, sizeof key, t.session->GameSessionId);
  }
  const int read =
      DbRetry([&] { return DbSelect("game", "playing", descriptor, sizeof descriptor, {DbWhere("identifier", key)}); });
  int own;
  {
    Hold hold(c->records->lock);
    if (Stopped(*t.session)) return kRowAbandoned;
    if (!read) return kRowMissing;
    own = t.session->OwnSeat;
    core_StrCopy(t.session->GameSessionId, sizeof t.session->GameSessionId, descriptor);
    if (strstr(descriptor, "ID:0xff")) {
      t.session->RobotSeatFlag = 1;
      t.table->robotActionTime = 0.0;  // the robot acts at once
    }
    // The creator's record is the row's as inserted; the guest takes the row's.
    c->sync.seq = own == 0 ? 0 : -1;
    c->sync.lastReadTime = -1.0e9;
  }
  if (own != 0) ReceiveGameData(descriptor);
  return kRowRead;
}

// The cycles, every 0.4 s or at once after a change, until the thread must end.
void Cycles(OnlineContext* c) {
  for (;;) {
    {
      Hold hold(c->records->lock);
      if (Stopped(c->records->session)) return;
    }
    if (!GameSyncCycle()) return;
    if (kwPlatformClockIsFake()) {
      kwPlatformSleep(c->sync.waitSeconds);
    } else {
      GameDataWaitChange(c->sync.waitSeconds);
    }
  }
}

// What a run's thread is given: its context and run, the run before it (its
// thread joined first: the two share the context's synchronisation fields)
// and, for the table screen's opening, the table it opens.
struct RunStart {
  OnlineContext* context;
  std::shared_ptr<OnlineSyncRun> run;
  int previous;
  TableContext opening;
  bool open;
};

void ThreadMain(void* arg) {
  std::unique_ptr<RunStart> start(static_cast<RunStart*>(arg));
  OnlineContext* c = start->context;
  // Stopped before this run began, it ends at its next step and writes nothing more.
  GameThreadJoin(start->previous);
  t_run = start->run.get();
  DbUseRunFlags(&t_run->run);
  OnlineMakeCurrent(c);
  const char* trace = getenv("FENZO_SYNC_TRACE");
  if (trace && *trace) t_trace = fopen(trace, "a");
  if (!start->open) {
    Cycles(c);
  } else if (OpenTableRow(start->opening) == kRowRead) {
    Cycles(c);
  } else {
    Hold hold(c->records->lock);
    if (!Stopped(c->records->session)) t_run->openFailed.store(1);
  }
  if (t_trace) fclose(t_trace);
  t_trace = nullptr;
  DbClose();  // the thread's connection ends with it
  OnlineMakeCurrent(nullptr);
  DbUseRunFlags(nullptr);
  t_run->alive.store(0);
  t_run = nullptr;
}

}  // namespace

namespace {

// The row's record and seq, read together from the row whose key_column is
// key. -> 1 when both were read and the record passes its checks.
int ReadRecord(const char* key_column, const char* key, GameData* out, long long* seq) {
  static thread_local char data[16384];
  char seq_text[32];
  const char* columns[] = {"data", "seq"};
  char* cells[] = {data, seq_text};
  const size_t sizes[] = {sizeof data, sizeof seq_text};
  if (!DbSelectRow("game", columns, 2, cells, sizes, {DbWhere(key_column, key)})) return 0;
  if (!GameDataDecode(data, out)) return 0;
  *seq = atoll(seq_text);
  return 1;
}

bool SameRecord(const GameData& a, const GameData& b) {
  const size_t crc = sizeof a.crc;
  return memcmp(reinterpret_cast<const uint8_t*>(&a) + crc, reinterpret_cast<const uint8_t*>(&b) + crc,
                GAMEDATA_SIZE - crc) == 0;
}

}  // namespace

int SendGameData() {
  OnlineContext* c = OnlineCurrent();
  GameRecords* r = c->records;
  GameSession& s = r->session;
  char text[GAMEDATA_BASE64_SIZE + 1];
  char row[SAVEDATA_PLATFORM_SIZE];
  GameData base, sent;
  int count;
  long long from;
  {
    Hold hold(r->lock);
    if (!Pending(s)) return 1;
    count = s.GameDataDirty;
    from = c->sync.seq;
    base = r->changeBase;
    GameDataEncode(&r->game, text, sizeof text);
    sent = r->game;
    core_StrCopy(row, sizeof row, r->save.gameRowId);
  }
  bool refused = false;
  // A record leaves when its write starts: the other client may read it
  // before this thread gets to trace it.
  timespec leaving = TraceClock();
  int written = DbRetry([&] {
    for (int tries = 0; tries < 3; ++tries) {
      long long affected = 0;
      std::string seq_text = std::to_string(from);
      if (!DbUpdate("game", {DbSet("data", text), DbAdd("seq", "1")},
                    {DbWhere("identifier", row), DbWhere("seq", seq_text.c_str())}, &affected))
        return 0;
      refused = affected == 0;
      if (!refused) return 1;
      // The other client wrote the very record these changes started from (a
      // transition both clients make): they stand on its seq.
      GameData current;
      long long seq = -1;
      if (!ReadRecord("identifier", row, &current, &seq)) return 0;  // no answer: the attempt failed
      if (seq <= from) return 1;
      if (seq == from + 1 && SameRecord(current, sent)) {
        refused = false;  // an attempt whose answer the lost connection took
        return 1;
      }
      if (!SameRecord(current, base)) return 1;
      from = seq;
    }
    return 1;
  });
  Hold hold(r->lock);
  if (Stopped(s)) return 0;
  if (!written) {
    s.GameConnectionLost = 1;
    return 0;
  }
  if (refused) {
    // The row moved on: what was changed here stood on an older record.
    c->sync.droppedChanges += s.GameDataDirty - s.GameDataSent;
    s.GameDataSent = s.GameDataDirty;
    s.GameDataReread = 1;
    return 0;
  }
  c->sync.seq = c->sync.lastSentSeq = from + 1;
  s.GameDataSent = count;
  if (Pending(s)) r->changeBase = sent;  // changes made during the write stand on it
  Trace("sent", from + 1, "seq", leaving);
  return 1;
}

void ReceiveGameData(const char* descriptor) {
  OnlineContext* c = OnlineCurrent();
  GameRecords* r = c->records;
  GameSession& s = r->session;
  if (!descriptor) descriptor = "";
  int start;
  {
    Hold hold(r->lock);
    start = s.GameDataDirty;
  }
  GameData received;
  long long seq = -1;
  int read = DbRetry([&] { return ReadRecord("playing", descriptor, &received, &seq); });
  Hold hold(r->lock);
  if (Stopped(s)) return;
  if (!read) {
    s.GameConnectionLost = 1;
    return;
  }
  if (s.GameDataDirty != start || Pending(s) || seq <= c->sync.seq) return;
  r->game = received;
  c->sync.seq = seq;
  Trace("accepted", seq);
  // The other client ended the game with this record (the next hand set up
  // after the last confirmation): this client ends as it did.
  if (received.step < GAMESTEP_RESULT && IsGameOver(received) && !s.OnlineGameOver) {
    s.OnlineGameOver = 1;
    s.GameQuitRequest = 1;
    s.GameEndReceived = 1;
  }
}

void UpdateHeartbeat(double now, bool force) {
  OnlineContext* c = OnlineCurrent();
  GameRecords* r = c->records;
  GameSession& s = r->session;
  char session_id[GAMEDATA_ID_SIZE], row[SAVEDATA_PLATFORM_SIZE];
  int own;
  {
    Hold hold(r->lock);
    if (!force && now - s.HeartbeatCheckTime < SYNC_HEARTBEAT_SECONDS && s.GameAllSeatsSeen) return;
    s.HeartbeatCheckTime = now;
    core_StrCopy(session_id, sizeof session_id, s.GameSessionId);
    core_StrCopy(row, sizeof row, r->save.gameRowId);
    own = s.OwnSeat == 1 ? 1 : 0;
  }
  char times[2][64];
  bool have = false;
  int written = DbRetry([&] {
    const char* columns[] = {"time0", "time1"};
    char* cells[] = {times[0], times[1]};
    const size_t sizes[] = {sizeof times[0], sizeof times[1]};
    have = DbSelectRow("game", columns, 2, cells, sizes, {DbWhere("playing", session_id)}) == 1;
    char beat[64];
    snprintf(beat, sizeof beat, "%f", now);
    return DbUpdate("game", {DbSet(own ? "time1" : "time0", beat)}, {DbWhere("identifier", row)});
  });
  Hold hold(r->lock);
  if (Stopped(s)) return;
  if (!written) {
    s.GameConnectionLost = 1;
    return;
  }
  if (have) {
    for (int seat = 0; seat < 2; ++seat) {
      double value = OnlineRowSeconds(times[seat]);
      if (Whole(value) != 0) s.SeatHeartbeat[seat] = value;
    }
  }
  // A robot beats with the creator.
  if (RobotSeatOf(s, r->game, 1) ||
      (DescriptorNamesRobot(s.GameSessionId, 1) && (s.SoloFlag || s.RobotSeatFlag))) {
    s.SeatHeartbeat[1] = s.SeatHeartbeat[0];
  }
  Evaluate(s, r->game, now);
}

int GameSyncCycle() {
  OnlineContext* c = OnlineCurrent();
  GameRecords* r = c->records;
  GameSession& s = r->session;
  GameData& g = r->game;
  double now = OnlineClockNow(c);
  char session_id[GAMEDATA_ID_SIZE];
  bool seen, pending;
  {
    Hold hold(r->lock);
    seen = s.GameAllSeatsSeen != 0;
    pending = Pending(s);
    core_StrCopy(session_id, sizeof session_id, s.GameSessionId);
    if (seen && static_cast<int32_t>(g.turnSeat) != s.LastTurnSeat) {
      s.LastTurnSeat = static_cast<int32_t>(g.turnSeat);
      s.TurnStartTime = now;
      if (s.OwnSeat != 0) {
        s.LaggingSeat = s.IdleSeat = GAMESESSION_NO_SEAT;
        s.RobotOfferIdle = s.RobotOfferLag = 0;
      }
    }
  }
  if (!seen) {
    if (pending) SendGameData();
    bool read;
    {
      Hold hold(r->lock);
      read = static_cast<int32_t>(g.actingSeat) != s.OwnSeat || s.GameDataReread;
      if (read) s.GameDataReread = 0;
    }
    if (read && ReadDue(c, now)) ReceiveGameData(session_id);
    UpdateHeartbeat(now, DbConnectionDropped());
    return 1;
  }
  if (pending && SendGameData()) {
    Hold hold(r->lock);
    if (!Stopped(s) && !Pending(s) && s.OnlineGameOver) {
      s.GameQuitRequest = 1;  // the last state has been sent
      return 0;
    }
  }
  bool read;
  {
    Hold hold(r->lock);
    bool robot_turn = s.RobotSeatFlag && s.OwnSeat == 0 && RobotSeatOf(s, g, static_cast<int>(g.actingSeat));
    read = !robot_turn && (static_cast<int32_t>(g.actingSeat) != s.OwnSeat || s.GameDataReread) && !Pending(s) &&
           (s.LaggingSeat == GAMESESSION_NO_SEAT || s.OwnSeat != 0);
    if (read) s.GameDataReread = 0;
  }
  if (read && ReadDue(c, now)) ReceiveGameData(session_id);
  {
    Hold hold(r->lock);
    if (s.GameEndReceived) return 0;
  }
  // A server gone away has closed the connection: the exchange finds out now,
  // not up to a heartbeat later (the seat acting reads nothing meanwhile).
  UpdateHeartbeat(now, DbConnectionDropped());
  return 1;
}

namespace {

// A run of the thread, and for the table screen's opening the table it opens first.
int StartThread(OnlineContext* c, const TableContext* opening) {
  GameSyncStop(c);
  GameSession& s = c->records->session;
  auto run = std::make_shared<OnlineSyncRun>();
  {
    Hold hold(c->records->lock);
    s.GameSyncRunning = 1;
    c->sync.current = run;
  }
  auto* start = new RunStart{c, run, c->sync.thread, opening ? *opening : TableContext{}, opening != nullptr};
  const int id = GameThreadStart(ThreadMain, start, &run->run, run);
  if (id <= 0) {
    delete start;
    run->alive.store(0);
    core_DebugPrint("\nCreate Thread Not created");
    Hold hold(c->records->lock);
    s.GameSyncRunning = 0;
    s.GameConnectionLost = 1;  // an unsynchronised game would be lost silently
    return 0;
  }
  c->sync.thread = id;
  Hold hold(c->records->lock);
  s.GameSyncThreadId = id;
  return 1;
}

}  // namespace

int GameSyncStart(OnlineContext* c) { return StartThread(c, nullptr); }

void GameSyncStop(OnlineContext* c) {
  Hold hold(c->records->lock);
  c->records->session.GameSyncRunning = 0;
  if (c->sync.current) c->sync.current->run.store(0);
  c->records->changed.notify_all();
  c->records->session.GameSyncThreadId = GAMESESSION_NO_THREAD;
}

void GameSyncJoin(OnlineContext* c) {
  // A thread that has ended is only joined: its records may have gone (the
  // program's are a static object of their own).
  if (!GameThreadEnded(c->sync.thread)) GameSyncStop(c);
  GameThreadJoin(c->sync.thread);  // it joined the runs before it
  c->sync.thread = -1;
}

int GameSyncIsRunning() {
  const std::shared_ptr<OnlineSyncRun>& run = OnlineCurrent()->sync.current;
  return run && run->alive.load() ? 1 : 0;
}

int GameSyncPrepareTable(const TableContext& t, const char* session_id, int player) {
  OnlineContext* c = OnlineCurrent();
  if (!TableOpen(t, session_id, player)) return 0;
  if (t.session->SoloFlag) return 1;
  if (OpenTableRow(t) != kRowRead) {
    Hold hold(c->records->lock);
    t.table->leave = TABLE_LEAVE_ERROR;
    return 0;
  }
  return 1;
}

int GameSyncOpenTable(const TableContext& t, const char* session_id, int player) {
  if (!GameSyncPrepareTable(t, session_id, player)) return 0;
  if (!t.session->SoloFlag) GameSyncStart(OnlineCurrent());
  return 1;
}

int GameSyncOpenTableLater(const TableContext& t, const char* session_id, int player) {
  OnlineContext* c = OnlineCurrent();
  // The last table's run stopped: neither its thread nor its opening's failure is this table's.
  GameSyncStop(c);
  c->sync.current = nullptr;
  if (!TableOpen(t, session_id, player)) return 0;
  if (t.session->SoloFlag) return 1;
  StartThread(c, &t);
  return 1;
}

int GameSyncOpenFailed() {
  const std::shared_ptr<OnlineSyncRun>& run = OnlineCurrent()->sync.current;
  return run && run->openFailed.load() ? 1 : 0;
}

void GameSyncCloseTable(const TableContext& t) {
  TableClose(t);
  GameSyncStop(OnlineCurrent());
}
