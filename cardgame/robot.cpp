/*
 * Chooses and carries out moves for one seat, and can play a whole game with both. RobotChooseMove
 * only reads the record; RobotAct hands the chosen move to the rules functions, which change the
 * record and advance the step. RobotPlayGame loops over the steps, using RobotAct for deals and
 * plays and the table's transitions for the rest.
 */
#include "cardgame/robot.h"

#include <cstring>

#include "cardgame/table_play.h"

namespace {

const int kFirstPlayStep = 3;
const int kLastPlayStep = 18;

bool IsPlayStep(uint32_t step) {
  return step >= kFirstPlayStep && step <= kLastPlayStep && step % 3 == 0;
}

// RobotPlayGame's robot needs no clock and no save file.
double NoClock() { return 0.0; }
void NoRestart() {}
int NoSave(const SaveData*) { return 0; }

int FirstEmptyTableSlot(const GameData& g) {
  for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) {
    if (g.table[s] == 0) return s;
  }
  return ROBOT_NO_SLOT;
}

}  // namespace

int RobotChooseMove(int seat, RobotMove* move) { return RobotChooseMove(*GetGameData(), seat, move); }

int RobotChooseMove(const GameData& g, int seat, RobotMove* move) {
  move->handSlot = ROBOT_NO_SLOT;
  move->captures = 0;
  move->laySlot = ROBOT_NO_SLOT;
  // Cleared here because ChooseCapture leaves the marks alone when it finds nothing.
  memset(move->taken, 0, sizeof move->taken);
  if (seat < 0 || seat > 1) return 0;
  int firstCard = ROBOT_NO_SLOT;
  for (int h = 0; h < GAMEDATA_HAND_SLOTS; ++h) {
    CardCode card = g.hands[seat][h];
    if (GetCardValue(card) == 0) continue;
    // Remembered while the search goes on: with a 5 that fits nothing before a 7 that captures,
    // the 7 is played and the 5 stays in hand.
    if (firstCard == ROBOT_NO_SLOT) firstCard = h;
    // The same search as CanCapture, over the slots: it finds a choice exactly
    // when CanCapture answers 1.
    if (ChooseCapture(g, card, move->taken)) {
      move->handSlot = h;
      move->captures = 1;
      return 1;
    }
  }
  if (firstCard == ROBOT_NO_SLOT) return 0;
  move->handSlot = firstCard;
  move->laySlot = FirstEmptyTableSlot(g);
  return 1;
}

int RobotAct(int seat, const CaptureGeometry* where) { return RobotAct(*GetGameData(), seat, where); }

int RobotAct(GameData& g, int seat, const CaptureGeometry* where) {
  if (seat < 0 || seat > 1 || g.turnSeat != static_cast<uint32_t>(seat) || g.step >= GAMESTEP_RESULT) return 0;
  if (g.step == GAMESTEP_DEAL) {
    if (!DealHands(g)) return 0;
    // DealHands leaves the step alone, unlike the Apply functions below, so it is advanced here.
    ++g.step;
    return 1;
  }
  if (!IsPlayStep(g.step)) return 0;
  RobotMove move;
  if (!RobotChooseMove(g, seat, &move)) return 0;
  if (move.captures) return ApplyCapture(g, seat, move.handSlot, move.taken, where);
  if (move.laySlot == ROBOT_NO_SLOT) return ApplyDiscard(g, seat, move.handSlot);
  return ApplyLay(g, seat, move.handSlot, move.laySlot);
}

int RobotPlayGame(int max_hands, RobotGameObserver observer, void* user) {
  // A session without an own seat: both seats are the robot's.
  GameSession session;
  memset(&session, 0, sizeof session);
  session.OwnSeat = GAMESESSION_NO_SEAT;
  session.SoloFlag = 1;
  TableState table;
  memset(&table, 0, sizeof table);
  const TableHooks hooks = {&NoClock, &NoRestart, nullptr, &NoSave};
  const TableContext c = {GetGameData(), &session, &table, GetSaveData(), &hooks, nullptr};
  GameData& g = *c.game;
  int hands = 0;
  for (;;) {
    uint32_t step = g.step;
    int changed = 0;
    if (step == GAMESTEP_DEAL || IsPlayStep(step)) {
      // When the acting seat is not the turn seat nothing changes, and the run ends with -1
      // instead of looping for ever.
      changed = g.actingSeat == g.turnSeat && RobotAct(g, static_cast<int>(g.turnSeat), nullptr);
    } else if (step == GAMESTEP_RESULT) {
      changed = TableConfirmResult(c);
    } else if (step == GAMESTEP_NEXT_HAND) {
      if (IsGameOver(g)) return hands;
      // Tested after IsGameOver, so a game that ends on exactly the last permitted hand still
      // returns its count.
      if (hands >= max_hands) return -1;
      changed = TableConfirmResult(c);
    } else {
      changed = TableTransition(c);
      // Counted on entering the result step; a record that already stands there at the start does
      // not have that hand counted.
      if (changed && g.step == GAMESTEP_RESULT) ++hands;
    }
    if (!changed) return -1;
    if (observer) observer(user);
  }
}
