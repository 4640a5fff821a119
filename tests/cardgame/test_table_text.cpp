// The table's texts with no dictionary loaded: every key stands for its text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cardgame/table_play.h"
#include "engine/framework/framework.h"
#include "tests/cardgame/test_support.h"

namespace {

// Checks the strings that the table's formatters build for the turn line, the message line, the
// waiting list, the seats and the hand result, and then the state a solo start leaves behind.
// SetUp rebuilds the game data, session and table state before each test. A test then changes
// those fields directly and formats again, with the context passing the same objects to the
// formatters. As keys stand for themselves, an expected string shows which key was chosen and what
// was put around it.
struct TextTable : public ::testing::Test {
  void SetUp() override {
    kwDictionaryReset();
    GameData& g = cardtest::ResetGame();
    strcpy(g.seatNames[0], "Lucia");
    strcpy(g.seatNames[1], "ROBOT0");
    memset(&session, 0, sizeof session);
    // Zero is a real seat, so after the memset both fields would name seat 0 as idle and lagging.
    // They need the explicit "no seat" value.
    session.IdleSeat = session.LaggingSeat = GAMESESSION_NO_SEAT;
    memset(&table, 0, sizeof table);
    // The context is given the addresses of the fixture's session and table, so a test can change
    // either after SetUp without building the context again.
    c = TableContext{GetGameData(), &session, &table, GetSaveData(), nullptr, nullptr};
  }
  std::string Turn() {
    char text[256];
    TableTurnTextFormat(c, text, sizeof text);
    return text;
  }
  std::string Message(int* shown = nullptr) {
    char text[256];
    int on = TableMessageTextFormat(c, text, sizeof text);
    if (shown) *shown = on;
    return text;
  }
  GameSession session;
  TableState table;
  TableContext c;
};

TEST_F(TextTable, TurnAndMessageTexts) {
  GameData& g = *GetGameData();
  g.turnSeat = 1;
  table.view.turnText = kTableTurnOther;
  EXPECT_EQ(Turn(), "TR009 ROBOT0");
  const struct {
    int turn;
    const char* text;
  } turns[] = {{kTableTurnOwn, "TR030"}, {kTableTurnWait, "TR028"}, {kTableTurnWaitingPlayers, "TR032"},
               {kTableTurnResult, "TR027"}};
  for (const auto& t : turns) {
    table.view.turnText = t.turn;
    EXPECT_EQ(Turn(), t.text);
  }
  const struct {
    int message;
    const char* text;
  } messages[] = {{TABLE_MSG_TAKE_CARD, "TR029"}, {TABLE_MSG_INCORRECT, "TR037"}, {TABLE_MSG_SAME_RANK, "TR038"},
                  {TABLE_MSG_SAVED, "TR152"}};
  table.view.messageShown = 1;
  for (const auto& m : messages) {
    table.view.message = m.message;
    EXPECT_EQ(Message(), m.text);
  }
  // With no message shown, the waiting flag alone still yields a text, the same TR028 as the
  // waiting turn text.
  table.view.messageShown = 0;
  table.view.waiting = 1;
  EXPECT_EQ(Message(), "TR028");
}

TEST_F(TextTable, AbsentSeatWarnings) {
  table.view.messageShown = 1;
  table.view.message = TABLE_MSG_INCORRECT;
  session.OwnSeat = 1;
  session.IdleSeat = 1;
  // The countdown runs to 120 seconds and rounds up: 120 - 61 leaves 00:59, and 119.5 leaves half
  // a second, shown as 00:01.
  session.IdleSeconds = 61.0;
  EXPECT_EQ(Message(), "TR116 00:59") << "the guest's own countdown";
  session.IdleSeconds = 119.5;
  EXPECT_EQ(Message(), "TR116 00:01");
  session.OwnSeat = 0;
  EXPECT_EQ(Message(), "ROBOT0 TR115") << "the creator sees the guest's name";
  // A lost connection silences the idle warning and the plain message returns, although IdleSeat
  // is still 1. A lagging seat is reported even then.
  session.GameConnectionLost = 1;
  EXPECT_EQ(Message(), "TR037");
  session.LaggingSeat = 1;
  EXPECT_EQ(Message(), "ROBOT0 TR112");
}

// While the other seat plays no message shows, yet a warning about a silent
// seat must: the creator watching the guest's turn, the guest's own countdown.
TEST_F(TextTable, WarningsShowWithoutAMessage) {
  // The first row expects an empty string, so the formatter must terminate the buffer even with
  // nothing to show. In the third row seat 1 is both idle and lagging, and lagging wins.
  const struct {
    int own, idle, lagging;
    const char* text;
    int shown;
  } cases[] = {
      {0, GAMESESSION_NO_SEAT, GAMESESSION_NO_SEAT, "", 0},
      {0, 1, GAMESESSION_NO_SEAT, "ROBOT0 TR115", 1},
      {0, 1, 1, "ROBOT0 TR112", 1},
      {1, GAMESESSION_NO_SEAT, 0, "Lucia TR112", 1},
      {1, 1, GAMESESSION_NO_SEAT, "TR116 00:30", 1},
  };
  // Set for every row, including those without an idle seat: the seconds alone must raise no
  // warning.
  session.IdleSeconds = 90.0;
  for (const auto& k : cases) {
    session.OwnSeat = k.own;
    session.IdleSeat = k.idle;
    session.LaggingSeat = k.lagging;
    int shown = -1;
    EXPECT_EQ(Message(&shown), k.text) << "own " << k.own << " idle " << k.idle << " lagging " << k.lagging;
    EXPECT_EQ(shown, k.shown) << k.text;
  }
}

TEST_F(TextTable, WaitingListAndSeatTexts) {
  GameData& g = *GetGameData();
  session.OwnSeat = 0;
  char text[512];
  // The seat's state text changes from TR050 to TR051 somewhere above a heartbeat of 0.5 and no
  // later than 1.0.
  const struct {
    double heartbeat;
    const char* text;
  } rows[] = {{0.0, "\n\n\nTR018 2: ROBOT0 TR050..."}, {0.5, "\n\n\nTR018 2: ROBOT0 TR050..."},
              {1.0, "\n\n\nTR018 2: ROBOT0 TR051..."}};
  for (const auto& r : rows) {
    session.SeatHeartbeat[1] = r.heartbeat;
    TableWaitingTextFormat(c, text, sizeof text);
    EXPECT_STREQ(text, r.text) << r.heartbeat;
  }
  g.pileCounts[1] = 12;
  TableSeatTextFormat(g, 1, text, sizeof text);
  EXPECT_STREQ(text, "12\n\n\nROBOT0");
}

TEST_F(TextTable, HandResult) {
  GameData& g = *GetGameData();
  g.sweeps[0] = 2;
  g.cardsWinner = 0;
  g.coinsWinner = 1;
  g.sevenOfCoinsHolder = 0;
  // A prime nobody won gets no line: the expected text goes from TR145 straight to TR147.
  g.primeWinner = GAMEDATA_NO_SEAT;
  g.handPoints[0] = 4;
  g.handPoints[1] = 1;
  g.totals[0] = 15;
  g.totals[1] = 7;
  char text[2048];
  TableResultTextFormat(g, text, sizeof text);
  EXPECT_STREQ(text,
               "\n\n\nLucia :2TR148 = 2 TR014.\n\n\nTR039 TR144 (Lucia).\nTR039 TR145 (ROBOT0).\nTR039 TR147 (Lucia)."
               "\n\n\nTR018 1: Lucia\nTR056: 4 Pts\nTR057: 15 Pts\n\nTR018 2: ROBOT0\nTR056: 1 Pts\nTR057: 7 Pts\n");
  // Sweeps are not shown under variant 1; a small buffer is cut, never overrun.
  GetSaveData()->ruleVariant = 1;
  TableResultTextFormat(g, text, sizeof text);
  EXPECT_EQ(std::string(text).find("TR148"), std::string::npos);
  // The variant lives in the shared save data, so it is put back before the next call.
  GetSaveData()->ruleVariant = 0;
  char small[24];
  // With no zero byte beforehand, a length of 23 proves that the formatter itself ended the text
  // in the last of the 24 bytes.
  memset(small, 'x', sizeof small);
  TableResultTextFormat(g, small, sizeof small);
  EXPECT_EQ(strlen(small), sizeof small - 1);
}

TEST_F(TextTable, TheSoloStartPreparesTheGame) {
  SaveData* save = GetSaveData();
  SaveDataSetFresh(save, "WIN32solo");
  // The underscores are padding, which the seat name must lose.
  strcpy(save->nickname, "Lucia_________");
  // Starts on the wrong seat, so the 0 expected below can only come from the call.
  session.OwnSeat = 1;
  ASSERT_EQ(TablePrepareSoloGame(save, &session), 1);
  const GameData& g = *GetGameData();
  EXPECT_STREQ(g.seatNames[0], "Lucia");
  EXPECT_STREQ(g.seatNames[1], "ROBOT0");
  EXPECT_STREQ(g.seatIds[0], "WIN32solo");
  EXPECT_STREQ(g.seatIds[1], "xffffffff") << "read from 3 characters after its ID, as every other seat";
  EXPECT_EQ(g.target, 21);
  EXPECT_EQ(g.deckCount, 36u);
  EXPECT_EQ(session.OwnSeat, 0);
  EXPECT_EQ(cardtest::CardPlaces(g), "");
}

}  // namespace
