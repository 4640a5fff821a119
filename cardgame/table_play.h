// The table's game logic without the screen: the step machine that moves a
// game on frame by frame (start of hand, deal, play, the two capture display
// steps, end of the deal round, the hand result), the player's commands (deal,
// marks, captures and lays judged by the rules, the result confirmations, save,
// quit, robot takeover), the robot's paced moves and confirmations, and the
// set-up of a table session (new solo game, saved game). The table screen adds
// the clock's frames, the drawing and the clicks; RobotPlayGame and the tests
// drive the same functions. Everything acts on the records named by a
// TableContext, never on hidden globals: two clients can run side by side.
// Main thread of its client only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardgame/game_data.h"
#include "cardgame/game_session.h"
#include "cardgame/rules.h"
#include "cardgame/save_record.h"

// Timed messages (TableState::message).
#define TABLE_MSG_NONE 0
#define TABLE_MSG_TAKE_CARD 6      // "TR029" Please take a card. (with the arrow)
#define TABLE_MSG_INCORRECT 8      // "TR037" incorrect combination
#define TABLE_MSG_SAME_RANK 9      // "TR038" Your card already exist on the table
#define TABLE_MSG_SAVED 10         // "TR152" Saved game
#define TABLE_MESSAGE_FRAMES 200   // frames a message shows (counted while it may show)

#define TABLE_BLINK_FRAMES 16
#define TABLE_CAPTURE_SECONDS 0.6     // each capture display step
#define TABLE_PROMPT_SECONDS 10.0     // the turn prompt repeats
#define TABLE_ROBOT_MOVE_SECONDS 0.2  // between two robot moves
#define TABLE_ROBOT_CONFIRM_SECONDS 2.0  // between two robot confirmations
#define TABLE_ROBOT_OFFER_SECONDS 10.0   // the robot button stays away after a takeover

// Where the table leaves to (TableState::leave); the screen switches once.
#define TABLE_LEAVE_NONE 0
#define TABLE_LEAVE_MAIN_MENU 1    // "MenuPrincipal"
#define TABLE_LEAVE_ERROR 2        // "MenuError"

// Things the screen may want to know happened (TableState::events, bits; the
// logic raises them, the screen or a test clears them).
#define TABLE_EVENT_WRONG 0x1          // SFX_Wrong was played (a refusal)
#define TABLE_EVENT_RESULT_SHOWN 0x2   // the once-per-hand platform request was made
#define TABLE_EVENT_SAVED 0x4          // the game was saved and the file written
#define TABLE_EVENT_SAVE_FAILED 0x8    // writing the save file failed
#define TABLE_EVENT_GAME_END 0x10      // a solo game ended (statistics, saved game cleared)

// What the turn text shows (TableView::turnText).
enum TableTurnText {
  kTableTurnWaitingPlayers,  // "TR032" Waiting for other players. (waiting phase)
  kTableTurnOther,           // "TR009" and the turn seat's name
  kTableTurnOwn,             // "TR030" Your turn!
  kTableTurnWait,            // "TR028" Please wait ... (own turn, other seat acting)
  kTableTurnResult,          // "TR027" Result for round: (at (1136, 0))
};

// What the screen shows this frame, as the step machine decided it. Positions
// in logical screen units.
struct TableView {
  uint8_t waiting;          // waiting phase: "Quitter" shown, avatars hidden
  uint8_t showCards;        // deck, table and hand drawn (0 while a result shows)
  uint8_t result;           // the hand result (steps 24, 25): "Resultat" text
  int32_t turnText;         // TableTurnText
  uint8_t messageShown;     // the message text in place of the turn text
  int32_t message;          // which message, when shown
  uint8_t starShown;        // the arrow beside the deck (message 6, blink phase 1)
  uint8_t okShown;
  uint8_t diskShown;
  uint8_t jouerShown;       // the robot takeover offer
  uint8_t seatTextBlinkOff; // the turn seat's "PlayerInfos" hidden (blink phase 0)
  uint8_t animShown;        // the played card of the last capture
  int32_t animFrame;        // its frame (code - 1)
  float animPos[2];
  uint8_t flying;           // the captured cards fly (capture display steps)
  float captureProgress;    // 0..1 along their way
};

// The screen's state that the logic keeps (the table screen's members).
struct TableState {
  uint8_t handMarks[GAMEDATA_HAND_SLOTS];
  uint8_t tableMarks[GAMEDATA_TABLE_SLOTS];
  int32_t message;            // TABLE_MSG_*
  int32_t messageFrames;      // frames left
  int32_t blinkCounter;
  int32_t blinkPhase;
  int32_t captureTimerFlag;   // the capture display step's timer runs
  double captureStart;
  double promptTime;          // last command or turn start
  double robotOfferTime;      // last robot takeover
  double robotActionTime;     // the robot's last action
  uint8_t resultShown;        // the once-per-result request was made
  uint8_t keyboardOpen;       // the chat keyboard is open: cards take no clicks
  int32_t leave;              // TABLE_LEAVE_*
  uint32_t events;            // TABLE_EVENT_* bits
  TableView view;             // set by every TableFrame
};

// Services outside the card game. Every member may be null.
struct TableHooks {
  double (*now)();            // the clock; null: glfwGetTime
  void (*restartClock)();     // restarts it at 0; null: kwClockReset
  // End-of-game statistics; count_played: a quit game also raises "played"
  // of "stats". Null: none (no database).
  void (*updateGameStats)(int count_played);
  int (*saveStore)(const SaveData* record);  // writes the save file; null: kwSaveData
};

// The records one table works on. game, session, table and save must not be
// null; hooks may be. geometry gives the scene positions of the table slots
// for the capture lists (the screen passes its items' current positions);
// null: where the table display puts them. The cards always fly to the
// capturing seat's played-card place (TablePlayedCardPosition).
struct TableContext {
  GameData* game;
  GameSession* session;
  TableState* table;
  SaveData* save;
  const TableHooks* hooks;
  const CaptureGeometry* geometry;
};

// The program's table: the shared records, no hooks.
TableContext TableProgramContext(TableState* table, const TableHooks* hooks);
// The synchronisation thread writes the game and the session between frames:
// copies of both, taken under the record lock into game and session, for a
// frame's drawing. -> c naming the copies.
TableContext TableSnapshot(const TableContext& c, GameData* game, GameSession* session);

// The scene position of table slot 0..15 (raised when marked) and of a seat's
// played card, as the table display places them.
void TableSlotPosition(int slot, int raised, float out[2]);
void TablePlayedCardPosition(int seat, float out[2]);
// The card display's other places: hand card 0..2 (raised when marked), deck
// pile card 0..4, and the deck count text.
void TableHandCardPosition(int hand_slot, int raised, float out[2]);
void TableDeckCardPosition(int card, float out[2]);
void TableDeckCountPosition(float out[2]);
// The card sprite set's frame of a card code: code - 1, TABLE_FRAME_EMPTY for
// an empty slot (or a code that is no card).
#define TABLE_FRAME_BACK 40
#define TABLE_FRAME_EMPTY 41
int TableCardFrame(uint8_t code);
// Capture positions from the table display's places and the current marks.
void TableDefaultGeometry(const TableState& table, CaptureGeometry* out);

// Sets up a table session (the screen's set-up). session_id: "savedGame" to
// resume the saved game, "0xffffffff" for a new solo game prepared in the game
// record, else an online game whose descriptor the caller has read into it;
// player: the own seat. A saved game that fails its marker or a range is not
// played: the reason goes to stderr, the saved game is cleared in memory and
// the table leaves to the main menu (-> 0). After a restore the clock restarts
// at 0 and GameScoreDelta starts at minus the own seat's total, so that only
// what follows counts. -> 1.
int TableOpen(const TableContext& c, const char* session_id, int player);

// The screen's exit: the platform services switched back on, GameScreenOpen
// and GameSyncRunning cleared. Joining the synchronisation thread and closing
// the connection stay with their owner.
void TableClose(const TableContext& c);

// One frame of the step machine; escape_released: the Escape key was released
// this frame. Does nothing once the table leaves.
void TableFrame(const TableContext& c, int escape_released);

// The clicked item of the table (TableCommand's index: the slot or hand card).
enum TableItem {
  kTableHome,      // "HomeButton": quit
  kTableQuitter,   // "Quitter": quit
  kTableOk,        // result confirmation
  kTableDisk,      // save
  kTableTextBox,   // the chat keyboard (the chat's own)
  kTableJouer,     // robot takeover
  kTableDeck,      // the fifth deck card: deal
  kTableSlot,      // table slot index (0..15)
  kTableHand,      // hand card index (0..2)
  kTableOtherItem,
};

// A click of the player. -> 1 (the screen's command result).
int TableCommand(const TableContext& c, TableItem item, int index);

// The step table's own transitions, when due at the clock: steps 0 and 1, the
// capture display steps 3k + 1 and 3k + 2, and 21. -> 1 when the record changed.
int TableTransition(const TableContext& c);

// A confirmation of the hand result by the acting seat, without pacing: step
// 24 passes to the other seat at step 25; step 25 ends a game that is over
// (solo: statistics, saved game cleared and written, main menu; online:
// OnlineGameOver) and, over or not, starts the next hand. -> 1 when the record
// changed; 0 at any other step.
int TableConfirmResult(const TableContext& c);

// The robot's move for the seat it computes, at most every 0.2 s: the deal, or
// a capture or lay (marks cleared).
void RobotPlay(const TableContext& c);
// The robot seat's first confirmation of a hand result, at most every 2 s.
void RobotPassResult(const TableContext& c);
// The robot seat's confirmation at step 25, at most every 2 s: the hand counter
// grows; a game that is over ends (online: OnlineGameOver; solo: as the
// player's confirmation ends it); otherwise the next hand starts with the
// table's marks, capture timer and result request cleared.
void RobotStartNextHand(const TableContext& c);

// Saves the game ("Disk"): the record into the saved game and the save file
// written. On success message 10; on failure SFX_Wrong, no message, the saved
// game back to what it was, the reason on stderr. -> 1 when saved.
int TableSaveGame(const TableContext& c);

// The lobby's offline solo start on the program's records: the solo
// descriptor with the save record's nickname and identifier (InitGameData),
// a shuffle, OwnSeat 0. The table then opens with "0xffffffff". -> 1; 0 for
// null arguments.
int TablePrepareSoloGame(const SaveData* save, GameSession* session);

// The table's texts, made with the dictionary's texts at the moment they are
// asked for (a key stands for itself when the dictionary lacks it). text
// receives at most size - 1 characters and a NUL.
// The turn text that view.turnText names ("TR009" and the turn seat's name ...).
void TableTurnTextFormat(const TableContext& c, char* text, size_t size);
// The message text: the waiting text, or the shown message, replaced by the
// idle warning ("TR115" after the idle seat's name; "TR116" and the time left
// as mm:ss for the own seat) and the lagging warning ("TR112"). -> 1 when the
// message text shows this frame (the turn text does not).
int TableMessageTextFormat(const TableContext& c, char* text, size_t size);
// "Resultat" while waiting: each other seat's number, name and "TR050"
// (pending) or "TR051" (connected, once its heartbeat has a whole second).
void TableWaitingTextFormat(const TableContext& c, char* text, size_t size);
// A seat's "PlayerInfos": its pile count and its name.
void TableSeatTextFormat(const GameData& game, int seat, char* text, size_t size);
// The hand result: sweeps (not under variant 1), the four category lines, the
// hand points and totals of both seats.
void TableResultTextFormat(const GameData& game, char* text, size_t size);
