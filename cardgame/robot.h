// The robot player: its move follows from the shared GameData, the rule
// variant and the slot order alone (no look-ahead, no memory, no randomness).
// It captures with the first hand card that can capture, taking the first
// fitting combination (most cards first), else lays its first card on the first
// free table slot. The table screen adds the pacing and the played-card item.
#pragma once

#include <cstdint>

#include "cardgame/rules.h"

#define ROBOT_NO_SLOT (-1)

// A move of one seat.
struct RobotMove {
  int handSlot;                           // the card played; ROBOT_NO_SLOT: empty hand
  int captures;                           // 1 capture, 0 lay
  uint8_t taken[GAMEDATA_TABLE_SLOTS];    // capture: the table slots taken
  int laySlot;                            // lay: first empty table slot, ROBOT_NO_SLOT when full
};

// The robot's move for `seat` on the shared record. -> 1 with *move filled;
// 0 when the seat is not 0 or 1 or its hand is empty (*move: no slot).
int RobotChooseMove(int seat, RobotMove* move);
int RobotChooseMove(const GameData& game, int seat, RobotMove* move);

// The robot's part of one step for `seat`: nothing unless it is the turn seat
// and the step is below 24; at step 2 it deals; at a play step (3, 6, ... 18)
// it makes its move (positions for the capture list from where, may be null);
// a card that cannot capture while the table is full goes on its own pile.
// -> 1 when the record changed (the caller marks it dirty); 0 when nothing was
// done.
int RobotAct(int seat, const CaptureGeometry* where);
int RobotAct(GameData& game, int seat, const CaptureGeometry* where);

// Called after each transition of RobotPlayGame.
typedef void (*RobotGameObserver)(void* user);

// Plays the shared game on to its end with the robot in both seats, through the
// table's step transitions and confirmations (cardgame/table_play.h) without
// screen, pacing or animation; the record
// is a game as set up (InitGameData, ShuffleDeck) or one under way. Stops at
// step 25 of a hand after which IsGameOver holds. -> the hands scored; -1 when
// no transition is possible (a stalled record) or max_hands were scored
// without the game ending.
int RobotPlayGame(int max_hands, RobotGameObserver observer, void* user);
