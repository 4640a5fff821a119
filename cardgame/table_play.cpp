/*
 * Runs a table game as a numbered step machine on the shared game record: each frame advances the
 * steps that need no input, lets a robot seat act and builds the view to draw, while clicks enter
 * through TableCommand. A turn takes a play step, the mover's display step and the other side's
 * display step; actingSeat names the seat that makes the next change, and Changed decides whether
 * this client counts it. TableOpen comes before the first frame, as it clears the TableState and
 * resets the session. Once leave is set, frames and commands do nothing more.
 */
#include "cardgame/table_play.h"

#include <cstdio>
#include <cstring>

#include "cardgame/game_records.h"
#include "cardgame/robot.h"
#include "cardgame/table_descriptor.h"
#include "engine/framework/framework.h"
#include "engine/sound/sound.h"
#include "platform/platform.h"

namespace {

const uint16_t kSfxWrong = 7;  // "SFX_Wrong"
const int kResultRequest = 8;
const int kFirstPlayStep = 3;
const int kLastPlayStep = 18;

// Platform services switched back on when a game ends, and when it is lost
// (the screen's exit switches on the longer list too).
const unsigned kGameEndServices[] = {0x1, 0x2, 0x40000, 0x40, 0x4, 0x80, 0x4000, 0x80000, 0x1000, 0x8000, 0x8};
const unsigned kAllServices[] = {0x1,   0x2,   0x40000, 0x40,  0x4,   0x80,  0x4000, 0x80000,
                                 0x1000, 0x8000, 0x100,  0x200, 0x400, 0x800, 0x8};

// Table display places: two rows of eight slots, the marked ones raised.
const float kSlotX0 = 220.0f, kSlotDx = 380.0f;
const float kRowY[2] = {1968.0f, 2500.0f};
const float kRaise = 40.0f;
// The own hand, the deck pile of five card backs and its count.
const float kHandX0 = 1176.0f, kHandDx = 720.0f, kHandY = 3328.0f;
const int kDeckPileCards = 5;
const float kDeckX0 = 456.0f, kDeckDx = 16.0f, kDeckY = 3392.0f;
const float kDeckCountX = 516.0f, kDeckCountY = 3192.0f;
// Each seat's played card: its avatar's position plus 600 in x.
const float kAvatarX = 192.0f, kAvatarY0 = 512.0f, kAvatarDy = 384.0f, kPlayedDx = 600.0f;

// Steps 3 to 20 are six turns of three: 3, 6 and on to 18 are play steps, 4 to 19 the mover's
// display steps and 5 to 20 the other side's. The three tests must stay disjoint, because
// TableFrame and TableTransition choose their branch by them.
bool IsPlayStep(uint32_t step) { return step >= kFirstPlayStep && step <= kLastPlayStep && step % 3 == 0; }
bool IsMoverStep(uint32_t step) { return step > kFirstPlayStep && step <= kLastPlayStep + 1 && step % 3 == 1; }
bool IsOtherSideStep(uint32_t step) { return step > kFirstPlayStep && step <= kLastPlayStep + 2 && step % 3 == 2; }
uint32_t Next(uint32_t seat) { return (seat + 1) % 2; }

double Now(const TableContext& c) { return c.hooks && c.hooks->now ? c.hooks->now() : glfwGetTime(); }

bool Own(const TableContext& c, uint32_t seat) { return static_cast<int32_t>(seat) == c.session->OwnSeat; }

bool RobotSeat(const TableContext& c, uint32_t seat) { return SessionIsRobotSeat(*c.session, *c.game, seat) != 0; }

// Solo games and online games with a robot seat let this client act for it.
bool MayActForRobot(const TableContext& c) { return c.session->SoloFlag || c.session->RobotSeatFlag; }

void StartMessage(TableState& t, int message) {
  t.message = message;
  t.messageFrames = TABLE_MESSAGE_FRAMES;
}

void ClearMarks(TableState& t) {
  memset(t.handMarks, 0, sizeof t.handMarks);
  memset(t.tableMarks, 0, sizeof t.tableMarks);
}

void Refuse(TableState& t, int message) {
  kwPlaySound(kSfxWrong, 0, 128, 255, 0);
  t.events |= TABLE_EVENT_WRONG;
  ClearMarks(t);
  if (message != TABLE_MSG_NONE) StartMessage(t, message);
}

// One writer per state: a change is counted (and so sent) only by the client
// that acted in the state it changed, or by the creator for a robot seat; the
// other client makes the same transition locally. Two clients sending one
// state would let a late copy overwrite a newer row.
void Changed(const TableContext& c, uint32_t actor) {
  const GameSession& s = *c.session;
  if (s.SoloFlag || Own(c, actor) || (s.OwnSeat == 0 && actor <= 1 && RobotSeat(c, actor))) {
    GameDataCountChange(c.session);
  }
}

// The actor is the seat that was to act before the caller changed actingSeat; passing the new seat
// would let the wrong client count the change.
void Pass(const TableContext& c, uint32_t actor) {
  ++c.game->step;
  Changed(c, actor);
}

// The record and the session are shared with the synchronisation thread.
struct RecordLock {
  // Being a member, it is locked before GameDataBeginCall runs and released after GameDataEndCall.
  // The mutex is recursive because locked calls nest: TableFrame calls RobotPlay or
  // TableTransition, which lock again.
  std::lock_guard<std::recursive_mutex> hold{GameRecordsCurrent()->lock};
  explicit RecordLock(const TableContext& c) { GameDataBeginCall(c.game); }
  ~RecordLock() { GameDataEndCall(); }
};

void EnableServices(const unsigned* masks, size_t count) {
  for (size_t i = 0; i < count; ++i) kwSysServiceEnable(masks[i]);
}

void UpdateStats(const TableContext& c, int count_played = 0) {
  if (c.hooks && c.hooks->updateGameStats) c.hooks->updateGameStats(count_played);
}

int WriteSave(const TableContext& c) {
  if (c.hooks && c.hooks->saveStore) return c.hooks->saveStore(c.save);
  return kwSaveData(c.save);
}

// A finished solo game leaves nothing to resume: its saved game goes, on
// disk too.
void EndSoloGame(const TableContext& c) {
  EnableServices(kGameEndServices, sizeof kGameEndServices / sizeof kGameEndServices[0]);
  UpdateStats(c);
  // The statistics may be writing the save record on their worker.
  std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
  SaveGameClear(c.save);
  int written = WriteSave(c);
  if (written != kwMemCardOk) fprintf(stderr, "table: the finished game's save could not be cleared on disk (%d)\n", written);
  c.table->events |= TABLE_EVENT_GAME_END;
  c.table->leave = TABLE_LEAVE_MAIN_MENU;
}

void StartHand(const TableContext& c) {
  StartNextHand(*c.game);
  c.session->LastTurnSeat = GAMESESSION_NO_TURN;
}

// The result may refer to local, so local must outlive it. Callers copy the result because they
// then write the capturing seat's played position, which must not land in a shared geometry.
const CaptureGeometry& Geometry(const TableContext& c, CaptureGeometry& local) {
  if (c.geometry) return *c.geometry;
  TableDefaultGeometry(*c.table, &local);
  return local;
}

// The capture display steps' timer: progress 0..1 over 0.6 s; 1 when done.
float CaptureProgress(const TableContext& c, double now) {
  TableState& t = *c.table;
  // The first call of a capture starts the clock and so returns 0; whoever begins a new capture
  // clears the flag, or the old start time would end the display at once. A clock that ran
  // backwards counts as 0.
  if (!t.captureTimerFlag) {
    t.captureTimerFlag = 1;
    t.captureStart = now;
  }
  double p = (now - t.captureStart) / TABLE_CAPTURE_SECONDS;
  return p > 1.0 ? 1.0f : static_cast<float>(p < 0.0 ? 0.0 : p);
}

int TurnPasses(const TableContext& c) {
  GameData& g = *c.game;
  // Example: seat 0 played at step 3, and step 4 made seat 1 the acting seat. Step 5 now ends with
  // turnSeat and actingSeat both 1 and the step at 6; the change counts as seat 1's, so the seat
  // is read before it is overwritten.
  uint32_t actor = g.actingSeat;
  ClearMarks(*c.table);
  g.turnSeat = Next(g.turnSeat);
  g.actingSeat = g.turnSeat;
  Pass(c, actor);
  return 1;
}

// The player's accepted capture.
void Capture(const TableContext& c, int hand_slot, const uint8_t taken[GAMEDATA_TABLE_SLOTS]) {
  TableState& t = *c.table;
  CaptureGeometry local;
  // Taken before the marks go: the default geometry places a marked slot 40 higher, so the capture
  // is given the places at which the marked cards stood.
  CaptureGeometry where = Geometry(c, local);
  TablePlayedCardPosition(c.session->OwnSeat, where.played);
  if (!ApplyCapture(*c.game, c.session->OwnSeat, hand_slot, taken, &where)) return;
  memset(t.handMarks, 0, sizeof t.handMarks);
  t.handMarks[hand_slot] = 1;
  memset(t.tableMarks, 0, sizeof t.tableMarks);
  t.captureTimerFlag = 0;
  Changed(c, c.session->OwnSeat);
}

void JudgeAndCapture(const TableContext& c, int hand_slot) {
  GameData& g = *c.game;
  CardCode card = g.hands[c.session->OwnSeat][hand_slot];
  memcpy(g.tableBeforeCapture, g.table, sizeof g.table);
  uint8_t taken[GAMEDATA_TABLE_SLOTS];
  int judged = JudgeCapture(g, card, c.table->tableMarks, taken);
  if (judged != CAPTURE_ACCEPTED) {
    // A refusal code doubles as the number of the message shown.
    Refuse(*c.table, judged);
    return;
  }
  Capture(c, hand_slot, taken);
}

int FirstMarkedHand(const TableState& t) {
  for (int h = 0; h < GAMEDATA_HAND_SLOTS; ++h) {
    if (t.handMarks[h]) return h;
  }
  return -1;
}

void TableClick(const TableContext& c, int slot) {
  GameData& g = *c.game;
  TableState& t = *c.table;
  int seat = c.session->OwnSeat;
  int h = FirstMarkedHand(t);
  // A mark on a slot whose card is gone counts as no mark, so the click can select table cards
  // instead.
  if (h >= 0 && g.hands[seat][h] == 0) h = -1;
  if (g.table[slot] != 0 && h < 0) {
    t.tableMarks[slot] = !t.tableMarks[slot];
    return;
  }
  if (h < 0) {
    Refuse(t, TABLE_MSG_NONE);
    return;
  }
  CardCode list[GAMEDATA_TABLE_SLOTS];
  int n = CollectTableCodes(g, list);
  bool canCapture = CanCapture(g, list, n, g.hands[seat][h]) != 0;
  // The clicked card joins those already marked and the whole set is judged. A card that cannot
  // capture is also sent to JudgeCapture while the table has room, so the answer comes from there;
  // on a full table it falls through to the discard below.
  if (g.table[slot] != 0 && (canCapture || !TableIsFull(g))) {
    t.tableMarks[slot] = 1;
    JudgeAndCapture(c, h);
    return;
  }
  if (canCapture) {
    Refuse(t, TABLE_MSG_INCORRECT);
    return;
  }
  // A card that cannot capture is laid in the clicked slot; on a full table it
  // goes on the own pile, whichever slot was clicked.
  int done = g.table[slot] == 0 ? ApplyLay(g, seat, h, slot) : ApplyDiscard(g, seat, h);
  if (!done) return;
  memset(t.handMarks, 0, sizeof t.handMarks);
  t.captureTimerFlag = 0;
  Changed(c, seat);
}

void HandClick(const TableContext& c, int h) {
  GameData& g = *c.game;
  TableState& t = *c.table;
  if (t.handMarks[h]) {
    t.handMarks[h] = 0;
    return;
  }
  if (g.hands[c.session->OwnSeat][h] == 0) return;
  // A zero sum is taken to mean that no table card is marked, so the click only selects this hand
  // card in place of another. With a set marked, the click plays the card against it.
  uint32_t sum = 0;
  for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) {
    if (t.tableMarks[s]) sum += GetCardValue(g.table[s]);
  }
  if (sum == 0) {
    memset(t.handMarks, 0, sizeof t.handMarks);
    t.handMarks[h] = 1;
    return;
  }
  JudgeAndCapture(c, h);
}

void RobotTakeover(const TableContext& c) {
  GameSession& s = *c.session;
  GameData& g = *c.game;
  s.RobotSeatFlag = 1;
  // The lagging seat goes before the idle one. Seat 1 gets "0xffffffff", the unsigned form of -1,
  // and seat 0 gets "0x0"; with neither seat set, no identifier changes but the robot flag still
  // stands.
  int seat = s.LaggingSeat != GAMESESSION_NO_SEAT ? s.LaggingSeat : s.IdleSeat;
  if (seat == 0 || seat == 1) snprintf(g.seatIds[seat], sizeof g.seatIds[seat], "0x%x", static_cast<unsigned>(-seat));
  s.IdleSeconds = 0.0;
  s.LaggingSeat = s.IdleSeat = GAMESESSION_NO_SEAT;
  s.RobotOfferLag = s.RobotOfferIdle = 0;
  c.table->robotOfferTime = Now(c);
  GameDataCountChange(c.session);  // the creator's own decision
}

bool OkShown(const TableContext& c) {
  const GameData& g = *c.game;
  return (g.step == GAMESTEP_RESULT || g.step == GAMESTEP_NEXT_HAND) && Own(c, g.actingSeat) &&
         !c.session->OnlineGameOver;
}

bool DiskShown(const TableContext& c) {
  const GameData& g = *c.game;
  int robots = RobotSeat(c, 0) + RobotSeat(c, 1);
  return g.step == GAMESTEP_DEAL && Own(c, g.actingSeat) && robots == 1;
}

// Step 25's confirmation; by_robot: the robot seat's (which counts the hand).
int ConfirmNextHand(const TableContext& c, bool by_robot) {
  GameData& g = *c.game;
  GameSession& s = *c.session;
  TableState& t = *c.table;
  // The acting seat and the end-of-game test are read before StartHand, which sets up a new hand
  // in the same record; the code below needs the old values.
  uint32_t actor = g.actingSeat;
  bool over = IsGameOver(g) != 0;
  if (by_robot) {
    ++g.handCounter;
    // Online, the robot's confirmation of a finished game only sets the flag and counts the
    // change: no new hand starts. The player's own confirmation runs on to StartHand even after
    // the game's end, solo or online.
    if (over && !s.SoloFlag) {
      s.OnlineGameOver = 1;
      Changed(c, actor);
      return 1;
    }
    if (s.OnlineGameOver) {
      Changed(c, actor);
      return 1;
    }
    ClearMarks(t);
    t.captureTimerFlag = 0;
    t.resultShown = 0;
  }
  if (over) {
    if (s.SoloFlag) {
      EndSoloGame(c);
    } else {
      s.OnlineGameOver = 1;
    }
  }
  StartHand(c);
  Changed(c, actor);
  if (by_robot && Own(c, g.dealer)) StartMessage(t, TABLE_MSG_TAKE_CARD);
  return 1;
}

// The step machine's texts, buttons and animation for this frame.
void BuildView(const TableContext& c, double now, float progress, bool message) {
  const GameData& g = *c.game;
  const GameSession& s = *c.session;
  TableState& t = *c.table;
  TableView& v = t.view;
  // Cleared on each build, so a flag not set again below is off; the early returns rely on this to
  // leave the rest hidden.
  memset(&v, 0, sizeof v);
  if (!s.GameAllSeatsSeen) {
    v.waiting = 1;
    v.turnText = kTableTurnWaitingPlayers;
    v.messageShown = 1;
    return;
  }
  bool result = g.step == GAMESTEP_RESULT || g.step == GAMESTEP_NEXT_HAND;
  v.result = result;
  v.showCards = !result;
  v.diskShown = DiskShown(c);
  v.okShown = OkShown(c);
  v.jouerShown = (s.RobotOfferIdle || s.RobotOfferLag) && now - t.robotOfferTime > TABLE_ROBOT_OFFER_SECONDS;
  if (result) {
    v.turnText = kTableTurnResult;
    return;
  }
  bool ownTurn = Own(c, g.turnSeat);
  v.turnText = ownTurn ? (Own(c, g.actingSeat) ? kTableTurnOwn : kTableTurnWait) : kTableTurnOther;
  if (message) {
    v.messageShown = 1;
    v.message = t.message;
    v.starShown = t.message == TABLE_MSG_TAKE_CARD && t.blinkPhase == 1;
  }
  v.seatTextBlinkOff = t.blinkPhase == 0;
  if (IsMoverStep(g.step) || IsOtherSideStep(g.step)) {
    v.flying = 1;
    v.captureProgress = progress;
    if (g.cardsTaken > 0) {
      v.animShown = 1;
      v.animFrame = g.lastCard;
      TablePlayedCardPosition(g.lastCardSeat, v.animPos);
    }
  }
}

// Step 9's part that counts: the 10-s prompt and the message countdown.
void TurnPrompt(const TableContext& c, double now) {
  const GameData& g = *c.game;
  TableState& t = *c.table;
  if (!Own(c, g.turnSeat)) return;
  if (now - t.promptTime >= TABLE_PROMPT_SECONDS) {
    t.promptTime = now;
    if (Own(c, g.actingSeat) && g.step == GAMESTEP_DEAL) StartMessage(t, TABLE_MSG_TAKE_CARD);
  }
}

// Counts a message frame off while it may show. -> whether it shows.
bool CountMessage(const TableContext& c) {
  const GameData& g = *c.game;
  TableState& t = *c.table;
  // Returning before the decrement freezes the countdown: a message started while the other seat
  // acts keeps its frames until this player has the turn and is the one to act.
  if (t.messageFrames <= 0 || g.step >= GAMESTEP_RESULT || !Own(c, g.turnSeat) || !Own(c, g.actingSeat)) return false;
  --t.messageFrames;
  return true;
}

// Quit (HomeButton, Quitter, Escape, or the synchronisation thread after a
// game's last send): at once, without waiting for the thread, which may be
// inside a network call: stopped, it writes nothing more into the records.
bool Quit(const TableContext& c) {
  GameSession& s = *c.session;
  TableState& t = *c.table;
  if (!s.GameQuitRequest) return false;
  s.GameQuitRequest = 0;
  s.GameSyncRunning = 0;
  s.GameSyncThreadId = GAMESESSION_NO_THREAD;
  // A game the other client's last record ended was counted by that client.
  UpdateStats(c, !s.GameEndReceived);
  t.leave = TABLE_LEAVE_MAIN_MENU;
  return true;
}

bool ConnectionLost(const TableContext& c) {
  GameSession& s = *c.session;
  // GameLostHandled latches, so the services and statistics are handled once for a lost game;
  // TableOpen clears it for the next.
  if (!s.GameConnectionLost || s.GameLostHandled) return false;
  s.GameSyncRunning = 0;
  s.GameSyncThreadId = GAMESESSION_NO_THREAD;
  EnableServices(kAllServices, sizeof kAllServices / sizeof kAllServices[0]);
  UpdateStats(c);
  s.GameLostHandled = 1;
  c.table->leave = TABLE_LEAVE_ERROR;
  return true;
}

void HandResult(const TableContext& c) {
  GameData& g = *c.game;
  GameSession& s = *c.session;
  TableState& t = *c.table;
  // The request goes out once per hand result: resultShown holds it back until step 0 or 1, the
  // robot's confirmation or a newly opened table clears it.
  if (s.GameAllSeatsSeen && !t.resultShown) {
    kwSysServiceRequest(kResultRequest);
    t.resultShown = 1;
    t.events |= TABLE_EVENT_RESULT_SHOWN;
  }
  ClearMarks(t);
  bool robotSide = s.SoloFlag || (s.RobotSeatFlag && s.OwnSeat == 0);
  // The own seat as RobotComputedSeat means that no robot is to act, so the table waits for the
  // player's OK.
  if (!robotSide || s.RobotComputedSeat == s.OwnSeat) return;
  if (g.step == GAMESTEP_NEXT_HAND) {
    RobotStartNextHand(c);
  } else {
    RobotPassResult(c);
  }
}

}  // namespace

TableContext TableProgramContext(TableState* table, const TableHooks* hooks) {
  return TableContext{GetGameData(), GetGameSession(), table, GetSaveData(), hooks, nullptr};
}

// Copies both records under one lock, so a frame is drawn from a pair that belongs together. The
// returned context points at the caller's copies, which must outlive it, and still at the live
// TableState and save record.
TableContext TableSnapshot(const TableContext& c, GameData* game, GameSession* session) {
  {
    std::lock_guard<std::recursive_mutex> hold{GameRecordsCurrent()->lock};
    *game = *c.game;
    *session = *c.session;
  }
  TableContext copy = c;
  copy.game = game;
  copy.session = session;
  return copy;
}

// Eight slots to a row: slot 11 raised is column 3 of row 1, so x = 220 + 3 * 380 = 1360 and y =
// 2500 - 40 = 2460. A slot out of range is placed as slot 0; kRowY has two rows, so more than 16
// slots would index past it.
void TableSlotPosition(int slot, int raised, float out[2]) {
  if (slot < 0 || slot >= GAMEDATA_TABLE_SLOTS) slot = 0;
  out[0] = kSlotX0 + kSlotDx * static_cast<float>(slot % 8);
  out[1] = kRowY[slot / 8] - (raised ? kRaise : 0.0f);
}

void TablePlayedCardPosition(int seat, float out[2]) {
  out[0] = kAvatarX + kPlayedDx;
  out[1] = kAvatarY0 + kAvatarDy * static_cast<float>(seat == 1 ? 1 : 0);
}

void TableHandCardPosition(int hand_slot, int raised, float out[2]) {
  if (hand_slot < 0 || hand_slot >= GAMEDATA_HAND_SLOTS) hand_slot = 0;
  out[0] = kHandX0 + kHandDx * static_cast<float>(hand_slot);
  out[1] = kHandY - (raised ? kRaise : 0.0f);
}

void TableDeckCardPosition(int card, float out[2]) {
  if (card < 0 || card >= kDeckPileCards) card = 0;
  out[0] = kDeckX0 + kDeckDx * static_cast<float>(card);
  out[1] = kDeckY;
}

void TableDeckCountPosition(float out[2]) {
  out[0] = kDeckCountX;
  out[1] = kDeckCountY;
}

// Card codes start at 1 and frames at 0, so code 1 is frame 0; code 0, an empty slot, and codes
// past the deck give TABLE_FRAME_EMPTY.
int TableCardFrame(uint8_t code) {
  return code >= 1 && code <= GAMEDATA_DECK_SIZE ? code - 1 : TABLE_FRAME_EMPTY;
}

void TableDefaultGeometry(const TableState& table, CaptureGeometry* out) {
  for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) TableSlotPosition(s, table.tableMarks[s], out->slot[s]);
  // Filled per capture with the capturing seat's place; seat 0's by default.
  TablePlayedCardPosition(0, out->played);
}

int TableOpen(const TableContext& c, const char* session_id, int player) {
  // The record lock is taken before the save lock, the same order as in TableSaveGame and on the
  // way to EndSoloGame; taking them the other way round on another thread could deadlock.
  RecordLock hold(c);
  // The last game's statistics may be writing the save record on their worker.
  std::lock_guard<std::recursive_mutex> card(kwSaveDataLock());
  GameData& g = *c.game;
  GameSession& s = *c.session;
  TableState& t = *c.table;
  if (session_id == nullptr) session_id = "";
  int previousSeat = s.OwnSeat;
  memset(&t, 0, sizeof t);
  s.SoloFlag = s.RobotSeatFlag = s.OnlineGameOver = s.GameQuitRequest = 0;
  s.LaggingSeat = s.IdleSeat = GAMESESSION_NO_SEAT;
  s.RobotOfferLag = s.RobotOfferIdle = 0;
  s.LastTurnSeat = GAMESESSION_NO_TURN;
  s.StatsDone = 0;
  s.GameScoreDelta = 0;
  ++s.GameNumber;
  g.dealer = g.actingSeat = g.turnSeat = 0;
  // Must follow the memset of the table state, which would erase the message.
  if (previousSeat == 0) StartMessage(t, TABLE_MSG_TAKE_CARD);

  snprintf(s.GameSessionId, sizeof s.GameSessionId, "%s", session_id);
  if (strcmp(session_id, GAMESESSION_SAVED_ID) == 0) {
    const char* reason = nullptr;
    if (!SaveGameRestore(c.save, &g, &reason)) {
      fprintf(stderr, "table: the saved game cannot be resumed: %s\n", reason ? reason : "refused");
      SaveGameClear(c.save);
      t.leave = TABLE_LEAVE_MAIN_MENU;
      return 0;
    }
    // The quit after the save counted the points so far: only what follows counts.
    if (c.hooks && c.hooks->restartClock) {
      c.hooks->restartClock();
    } else {
      kwClockReset();
    }
    s.GameScoreDelta = -g.totals[player == 1 ? 1 : 0];
    // The resumed game runs under the platform identifier from here on, so the robot test below
    // looks at that text and not at the saved-game name.
    snprintf(s.GameSessionId, sizeof s.GameSessionId, "%s", c.save->platformId);
    snprintf(c.save->gameRowId, sizeof c.save->gameRowId, "%s", s.GameSessionId);
    s.SoloFlag = 1;
  } else {
    snprintf(c.save->gameRowId, sizeof c.save->gameRowId, "%s", s.GameSessionId);
    if (strcmp(session_id, GAMESESSION_SOLO_ID) == 0) s.SoloFlag = 1;
  }
  c.save->cardSet = 1;
  s.OwnSeat = player == 1 ? 1 : 0;
  if (strstr(s.GameSessionId, "ID:0xff") != nullptr) s.RobotSeatFlag = 1;

  t.blinkPhase = 0;
  t.blinkCounter = TABLE_BLINK_FRAMES;
  s.GameDataDirty = s.GameDataSent = 0;
  s.GameDataReread = s.GameConnectionLost = s.GameLostHandled = s.GameAllSeatsSeen = s.GameEndReceived = 0;
  s.SeatHeartbeat[0] = s.SeatHeartbeat[1] = 0.0;
  double now = Now(c);
  s.HeartbeatCheckTime = s.TurnStartTime = now;
  // A time of 0 makes the last robot act look long past, so a table that opens with a robot seat
  // does not hold back its first move; otherwise the wait starts now.
  t.robotActionTime = s.RobotSeatFlag ? 0.0 : now;
  s.RobotComputedSeat = 0;
  s.GameScreenOpen = 1;
  t.promptTime = now;
  t.resultShown = 0;
  return 1;
}

void TableClose(const TableContext& c) {
  RecordLock hold(c);
  EnableServices(kAllServices, sizeof kAllServices / sizeof kAllServices[0]);
  c.session->GameScreenOpen = 0;
  c.session->GameSyncRunning = 0;
}

void TableFrame(const TableContext& c, int escape_released) {
  RecordLock hold(c);
  GameData& g = *c.game;
  GameSession& s = *c.session;
  TableState& t = *c.table;
  if (t.leave != TABLE_LEAVE_NONE) return;
  double now = Now(c);
  // A quit comes before the lost connection, so a player whose request is pending reaches the main
  // menu rather than the error screen. Escape below only files the request, and the next frame's
  // call here carries it out.
  if (Quit(c)) return;
  if (--t.blinkCounter <= 0) {
    t.blinkCounter = TABLE_BLINK_FRAMES;
    t.blinkPhase = !t.blinkPhase;
  }
  if (escape_released && !s.GameQuitRequest) {
    s.GameQuitRequest = 1;
    s.GameSyncRunning = 0;
  }
  if (ConnectionLost(c)) return;
  if (s.SoloFlag) {
    s.GameAllSeatsSeen = 1;
    if (!Own(c, g.actingSeat)) s.RobotComputedSeat = static_cast<int32_t>(g.actingSeat);
  }
  if (s.RobotSeatFlag && s.OwnSeat == 0) {
    s.RobotComputedSeat = g.actingSeat <= 1 && RobotSeat(c, g.actingSeat) ? static_cast<int32_t>(g.actingSeat) : 0;
  }
  float progress = 0.0f;
  bool message = false;
  if (s.GameAllSeatsSeen) {
    TurnPrompt(c, now);
    message = CountMessage(c);
    uint32_t step = g.step;
    if (step == GAMESTEP_RESULT || step == GAMESTEP_NEXT_HAND) {
      HandResult(c);
    } else if (step == GAMESTEP_DEAL || IsPlayStep(step)) {
      if (IsPlayStep(step)) t.captureTimerFlag = 0;
      if (!Own(c, g.actingSeat) && MayActForRobot(c) && RobotSeat(c, g.actingSeat) && g.actingSeat == g.turnSeat) {
        RobotPlay(c);
      }
    } else {
      TableTransition(c);
      if (t.captureTimerFlag) progress = static_cast<float>((now - t.captureStart) / TABLE_CAPTURE_SECONDS);
      if (progress > 1.0f) progress = 1.0f;
    }
  }
  BuildView(c, now, progress, message);
}

int TableTransition(const TableContext& c) {
  RecordLock hold(c);
  GameData& g = *c.game;
  TableState& t = *c.table;
  uint32_t step = g.step;
  // Steps 0 and 1 pass the act once to each seat: from seat 0 it goes 0, 1, 0 while the step goes
  // 0, 1, 2. A seat that is neither this client's nor a robot it may act for makes it wait, with 0
  // returned.
  if (step == 0 || step == 1) {
    t.resultShown = 0;
    double now = Now(c);
    t.promptTime = now;
    uint32_t actor = g.actingSeat;
    if (Own(c, actor)) {
      g.actingSeat = Next(actor);
      if (Own(c, g.actingSeat)) StartMessage(t, TABLE_MSG_TAKE_CARD);
      Pass(c, actor);
      return 1;
    }
    if (MayActForRobot(c) && RobotSeat(c, actor)) {
      g.actingSeat = Next(actor);
      Pass(c, actor);
      return 1;
    }
    return 0;
  }
  if (IsMoverStep(step)) {
    // A robot seat skips the wait, and its test comes first so that the timer is not started for
    // it.
    if (RobotSeat(c, g.actingSeat) || CaptureProgress(c, Now(c)) >= 1.0f) {
      uint32_t actor = g.actingSeat;
      g.actingSeat = Next(actor);
      Pass(c, actor);
      return 1;
    }
    return 0;
  }
  if (IsOtherSideStep(step)) {
    // The client that made the move has shown it during the step before, so it passes at once; the
    // other one waits for the timer.
    if (RobotSeat(c, g.actingSeat) || Own(c, g.turnSeat) || CaptureProgress(c, Now(c)) >= 1.0f) {
      return TurnPasses(c);
    }
    return 0;
  }
  if (step == GAMESTEP_END_OF_ROUND) {
    uint32_t actor = g.actingSeat;
    // With six or more cards left the same hand goes on with another deal; with fewer, the hand is
    // scored. Either way the change counts for the seat read above, before ScoreHand can move it.
    if (g.deckCount >= 6) {
      g.step = GAMESTEP_DEAL;
    } else {
      ScoreHand(g);
    }
    Changed(c, actor);
    return 1;
  }
  return 0;
}

int TableConfirmResult(const TableContext& c) {
  RecordLock hold(c);
  GameData& g = *c.game;
  if (g.step == GAMESTEP_RESULT) {
    uint32_t actor = g.actingSeat;
    g.actingSeat = Next(actor);
    g.step = GAMESTEP_NEXT_HAND;
    Changed(c, actor);
    return 1;
  }
  if (g.step == GAMESTEP_NEXT_HAND) return ConfirmNextHand(c, false);
  return 0;
}

void RobotPlay(const TableContext& c) {
  RecordLock hold(c);
  GameData& g = *c.game;
  TableState& t = *c.table;
  if (c.session->RobotComputedSeat != static_cast<int32_t>(g.turnSeat) || g.step >= GAMESTEP_RESULT) return;
  double now = Now(c);
  if (now - t.robotActionTime < TABLE_ROBOT_MOVE_SECONDS) return;
  t.robotActionTime = now;
  if (IsPlayStep(g.step)) ClearMarks(t);
  CaptureGeometry local;
  CaptureGeometry where = Geometry(c, local);
  TablePlayedCardPosition(static_cast<int>(g.turnSeat), where.played);
  uint32_t actor = g.turnSeat;
  if (RobotAct(g, static_cast<int>(actor), &where)) {
    // Only a move that RobotAct made resets the display timer; the pause before the next try
    // counts from this one even when it did nothing.
    t.captureTimerFlag = 0;
    Changed(c, actor);
  }
}

void RobotPassResult(const TableContext& c) {
  RecordLock hold(c);
  GameData& g = *c.game;
  TableState& t = *c.table;
  double now = Now(c);
  if (now - t.robotActionTime < TABLE_ROBOT_CONFIRM_SECONDS) return;
  t.robotActionTime = now;
  if (c.session->RobotComputedSeat != static_cast<int32_t>(g.actingSeat)) return;
  Pass(c, g.actingSeat);
  // Comes after Pass, which must count the change for the seat that still acts.
  g.actingSeat = Next(g.actingSeat);
}

void RobotStartNextHand(const TableContext& c) {
  RecordLock hold(c);
  GameData& g = *c.game;
  TableState& t = *c.table;
  if (c.session->RobotComputedSeat != static_cast<int32_t>(g.actingSeat)) return;
  double now = Now(c);
  if (now - t.robotActionTime < TABLE_ROBOT_CONFIRM_SECONDS) return;
  t.robotActionTime = now;
  ConfirmNextHand(c, true);
}

int TableSaveGame(const TableContext& c) {
  RecordLock hold(c);
  std::lock_guard<std::recursive_mutex> card(kwSaveDataLock());
  TableState& t = *c.table;
  GameData previous;
  // Kept so that a failed write can put savedGame back; otherwise the memory would hold a game
  // that the disk does not.
  memcpy(&previous, &c.save->savedGame, sizeof previous);
  SaveGameStore(c.save, c.game);
  int written = WriteSave(c);
  if (written == kwMemCardOk) {
    StartMessage(t, TABLE_MSG_SAVED);
    t.events |= TABLE_EVENT_SAVED;
    return 1;
  }
  memcpy(&c.save->savedGame, &previous, sizeof previous);
  fprintf(stderr, "table: the game could not be saved (save file error %d)\n", written);
  kwPlaySound(kSfxWrong, 0, 128, 255, 0);
  t.events |= TABLE_EVENT_WRONG | TABLE_EVENT_SAVE_FAILED;
  return 0;
}

int TableCommand(const TableContext& c, TableItem item, int index) {
  RecordLock hold(c);
  GameData& g = *c.game;
  GameSession& s = *c.session;
  TableState& t = *c.table;
  if (t.leave != TABLE_LEAVE_NONE) return 1;
  t.promptTime = Now(c);
  switch (item) {
    case kTableHome:
    case kTableQuitter:
      s.GameQuitRequest = 1;
      s.GameSyncRunning = 0;
      return 1;
    case kTableOk:
      if (OkShown(c)) TableConfirmResult(c);
      return 1;
    case kTableDisk:
      if (DiskShown(c)) TableSaveGame(c);
      return 1;
    default:
      break;
  }
  // Home, quit, OK and save were handled above and work with the keyboard open; the table's own
  // items do not.
  if (t.keyboardOpen || item == kTableTextBox) return 1;
  bool ownTurn = Own(c, g.turnSeat) && IsPlayStep(g.step);
  switch (item) {
    case kTableJouer:
      RobotTakeover(c);
      break;
    case kTableDeck:
      // The step moves only when DealHands reports success, so a failed deal can be tried again.
      if (g.step == GAMESTEP_DEAL && Own(c, g.actingSeat) && DealHands(g)) {
        g.step = kFirstPlayStep;
        Changed(c, g.actingSeat);
      }
      break;
    case kTableSlot:
      if (ownTurn && index >= 0 && index < GAMEDATA_TABLE_SLOTS) TableClick(c, index);
      break;
    case kTableHand:
      if (ownTurn && index >= 0 && index < GAMEDATA_HAND_SLOTS) HandClick(c, index);
      break;
    default:
      break;
  }
  return 1;
}

int TablePrepareSoloGame(const SaveData* save, GameSession* session) {
  if (save == nullptr || session == nullptr) return 0;
  char name[SAVEDATA_NAME_SIZE];
  char id[SAVEDATA_PLATFORM_SIZE];
  // The precision bounds how much is read, so a field filled to its last byte without a terminator
  // is still copied within its size.
  snprintf(name, sizeof name, "%.*s", SAVEDATA_NAME_SIZE - 1, save->nickname);
  snprintf(id, sizeof id, "%.*s", SAVEDATA_PLATFORM_SIZE - 1, save->platformId);
  char descriptor[64 + SAVEDATA_NAME_SIZE + SAVEDATA_PLATFORM_SIZE + 80];
  // The mode "P500" is followed at once by seat 1's marker "1P". Seats 3 and 4 are written
  // although InitGameData reads two, and it sets the target itself whatever the 500 says.
  snprintf(descriptor, sizeof descriptor,
           "P5001P%sID%s2PROBOT0________ID0xffffffff3PROBOT1________ID0xfffffffe4PROBOT2________ID0xfffffffd", name,
           id);
  InitGameData(descriptor);
  // Comes after InitGameData, whose memset clears the whole record and would erase a deck shuffled
  // earlier.
  ShuffleDeck();
  session->OwnSeat = 0;
  return 1;
}
