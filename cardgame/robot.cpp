#include "cardgame/robot.h"

#include <cstring>

namespace {

const int kFirstPlayStep = 3;
const int kLastPlayStep = 18;

bool IsPlayStep(uint32_t step) {
  return step >= kFirstPlayStep && step <= kLastPlayStep && step % 3 == 0;
}

uint32_t Other(uint32_t seat) { return (seat + 1) % 2; }

int FirstEmptyTableSlot(const GameData& g) {
  for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) {
    if (g.table[s] == 0) return s;
  }
  return ROBOT_NO_SLOT;
}

}  // namespace

int RobotChooseMove(int seat, RobotMove* move) {
  move->handSlot = ROBOT_NO_SLOT;
  move->captures = 0;
  move->laySlot = ROBOT_NO_SLOT;
  memset(move->taken, 0, sizeof move->taken);
  if (seat < 0 || seat > 1) return 0;
  const GameData& g = *GetGameData();
  int firstCard = ROBOT_NO_SLOT;
  for (int h = 0; h < GAMEDATA_HAND_SLOTS; ++h) {
    CardCode card = g.hands[seat][h];
    if (GetCardValue(card) == 0) continue;
    if (firstCard == ROBOT_NO_SLOT) firstCard = h;
    // The same search as CanCapture, over the slots: it finds a choice exactly
    // when CanCapture answers 1.
    if (ChooseCapture(card, move->taken)) {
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

int RobotAct(int seat, const CaptureGeometry* where) {
  GameData& g = *GetGameData();
  if (seat < 0 || seat > 1 || g.turnSeat != static_cast<uint32_t>(seat) || g.step >= GAMESTEP_RESULT) return 0;
  if (g.step == GAMESTEP_DEAL) {
    if (!DealHands()) return 0;
    ++g.step;
    return 1;
  }
  if (!IsPlayStep(g.step)) return 0;
  RobotMove move;
  if (!RobotChooseMove(seat, &move)) return 0;
  if (move.captures) return ApplyCapture(seat, move.handSlot, move.taken, where);
  return ApplyLay(seat, move.handSlot, move.laySlot);
}

int RobotPlayGame(int max_hands, RobotGameObserver observer, void* user) {
  GameData& g = *GetGameData();
  int hands = 0;
  for (;;) {
    uint32_t step = g.step;
    bool changed = true;
    if (step == 0 || step == 1) {
      g.actingSeat = Other(g.actingSeat);
      ++g.step;
    } else if (step == GAMESTEP_DEAL || IsPlayStep(step)) {
      changed = g.actingSeat == g.turnSeat && RobotAct(static_cast<int>(g.turnSeat), nullptr);
    } else if (step > kFirstPlayStep && step <= kLastPlayStep + 1 && step % 3 == 1) {
      g.actingSeat = Other(g.actingSeat);
      ++g.step;
    } else if (step > kFirstPlayStep && step <= kLastPlayStep + 2 && step % 3 == 2) {
      g.turnSeat = Other(g.turnSeat);
      g.actingSeat = g.turnSeat;
      ++g.step;
    } else if (step == GAMESTEP_END_OF_ROUND) {
      if (g.deckCount >= 6) {
        g.step = GAMESTEP_DEAL;
      } else {
        ScoreHand();
        ++hands;
      }
    } else if (step == GAMESTEP_RESULT) {
      g.actingSeat = Other(g.actingSeat);
      g.step = GAMESTEP_NEXT_HAND;
    } else if (step == GAMESTEP_NEXT_HAND) {
      if (IsGameOver()) return hands;
      if (hands >= max_hands) return -1;
      StartNextHand();
    } else {
      changed = false;
    }
    if (!changed) return -1;
    if (observer) observer(user);
  }
}
