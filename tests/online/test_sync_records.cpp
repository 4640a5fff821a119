// The synchronisation's three operations against rows written behind the
// clients' backs: which records are accepted, what a write does when the row
// moved on, how heartbeats are read and judged.
#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "tests/online/sync_fixture.h"

namespace {

using synctest::Client;
using synctest::Use;

class SyncRecords : public synctest::TwoClients {
 protected:
  void SetUp() override {
    TwoClients::SetUp();
    if (!HasFatalFailure()) {
      ASSERT_TRUE(P().BringToTable());
    }
  }
  // Writes data (as Base64 of bytes, or raw text) into the row, seq + 1.
  void WriteRow(const std::string& text) {
    servers_.Sql("UPDATE game SET data = '" + text + "', seq = seq + 1");
  }
  std::string Encoded(const GameData& g) {
    char text[GAMEDATA_BASE64_SIZE + 1];
    kwBase64Encode(text, &g, GAMEDATA_SIZE);
    return text;
  }
  // A record of the game with a change a client would not make (the totals).
  GameData Changed(int total) {
    GameData g = B().G();
    g.totals[1] = total;
    GameDataSeal(&g);
    return g;
  }
  void Receive(Client* c) {
    Use(c);
    ReceiveGameData(c->S().GameSessionId);
  }
};

TEST_F(SyncRecords, OnlyWholeSealedNewerRecordsAreTaken) {
  struct Case {
    const char* what;
    std::function<std::string(GameData*)> text;  // the row's data; *expect: what B then holds
    bool newer;  // the row's seq above the client's (else the client's own)
    bool lost;
  } cases[] = {
      {"end marker 0xE6 with a matching CRC",
       [this](GameData*) {
         GameData g = Changed(5);
         g.endMarker = 0xE6;
         GameDataSeal(&g);
         return Encoded(g);
       },
       true, true},
      {"one bit flipped in the middle",
       [this](GameData*) {
         GameData g = Changed(6);
         reinterpret_cast<uint8_t*>(&g)[1500] ^= 0x10;
         return Encoded(g);
       },
       true, true},
      {"the record and four more characters",
       [this](GameData*) { return Encoded(Changed(7)) + "AAAA"; }, true, true},
      {"a record cut short", [this](GameData*) { return Encoded(Changed(7)).substr(0, 3976); },
       true, true},
      {"a whole record at the same seq",
       [this](GameData*) { return Encoded(Changed(8)); }, false, false},
      {"the same record corrected, newer",
       [this](GameData* expect) {
         *expect = Changed(9);
         return Encoded(*expect);
       },
       true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    GameData before = B().G();
    GameData expect = before;
    std::string text = k.text(&expect);
    long long seq = B().ctx.sync.seq + (k.newer ? 1 : 0);
    servers_.Sql("UPDATE game SET data = '" + text + "', seq = " + std::to_string(seq));
    B().S().GameConnectionLost = 0;
    Receive(&B());
    EXPECT_EQ(B().S().GameConnectionLost, k.lost ? 1 : 0);
    // Replaced entirely (its CRC included), or not at all.
    EXPECT_EQ(memcmp(&B().G(), &expect, GAMEDATA_SIZE), 0);
  }
}

TEST_F(SyncRecords, AWriteOverAMovedRowIsDroppedUnlessTheRowIsWhereItStarted) {
  // The creator changes its record; the row moved on meanwhile with another
  // record: the change is dropped, the row's record read.
  Use(&A());
  GameData other = Changed(3);
  WriteRow(Encoded(other));
  {
    std::lock_guard<std::recursive_mutex> hold(A().Lock());
    GameDataBeginCall(&A().G());
    A().G().totals[0] = 4;
    GameDataCountChange(&A().S());
    GameDataEndCall();
  }
  EXPECT_EQ(SendGameData(), 0);
  EXPECT_EQ(A().S().GameDataReread, 1);
  EXPECT_EQ(A().ctx.sync.droppedChanges, 1);
  EXPECT_EQ(A().S().GameConnectionLost, 0);
  ReceiveGameData(A().S().GameSessionId);
  EXPECT_EQ(memcmp(&A().G(), &other, GAMEDATA_SIZE), 0);
  // The row moved on to exactly the record the change started from (the
  // other client made the same transition): the change stands on it.
  long long seq = A().ctx.sync.seq;
  {
    std::lock_guard<std::recursive_mutex> hold(A().Lock());
    GameDataBeginCall(&A().G());
    A().G().totals[0] = 11;
    GameDataCountChange(&A().S());
    GameDataEndCall();
  }
  WriteRow(Encoded(other));
  EXPECT_EQ(SendGameData(), 1);
  EXPECT_EQ(A().ctx.sync.seq, seq + 2);
  GameData row;
  long long row_seq;
  ASSERT_TRUE(P().ReadRow(&row, &row_seq));
  EXPECT_EQ(row_seq, seq + 2);
  EXPECT_EQ(row.totals[0], 11);
}

TEST_F(SyncRecords, HeartbeatsCountFromOneSecondAndExchangeEveryCallUntilBothSeatsAreSeen) {
  Use(&A());
  GameSession& s = A().S();
  struct Beat {
    const char* time1;
    double seen;  // SeatHeartbeat[1] after the exchange
  } beats[] = {{"0.5", 0.0}, {"", 0.0}, {"0.999", 0.0},
               // Texts that are no clock time read as a time not written yet.
               {"1e300", 0.0}, {"nan", 0.0}, {"-inf", 0.0}, {"-3e9", 0.0},
               {"1.0", 1.0}};
  s.SeatHeartbeat[1] = 0.0;
  s.GameAllSeatsSeen = 0;
  double now = 20.0;
  for (const Beat& b : beats) {
    SCOPED_TRACE(b.time1);
    servers_.Sql(std::string("UPDATE game SET time1 = '") + b.time1 + "'");
    if (b.seen == 0.0) {
      EXPECT_EQ(s.GameAllSeatsSeen, 0);
    }
    now += 0.4;
    UpdateHeartbeat(now);
    EXPECT_DOUBLE_EQ(s.HeartbeatCheckTime, now);  // an exchange on every call so far
    EXPECT_DOUBLE_EQ(s.SeatHeartbeat[1], b.seen);
  }
  EXPECT_EQ(s.GameAllSeatsSeen, 1);
  EXPECT_EQ(servers_.Sql("SELECT time0 FROM game"), "23.200000\n");
  // Both seen: at most one exchange every 10 s.
  double last = s.HeartbeatCheckTime, base = last;
  int exchanges = 0;
  for (int i = 1; i <= 60; ++i) {
    UpdateHeartbeat(base + 0.4 * i);
    if (s.HeartbeatCheckTime != last) {
      EXPECT_GE(s.HeartbeatCheckTime - last, 10.0);
      last = s.HeartbeatCheckTime;
      ++exchanges;
    }
  }
  EXPECT_EQ(exchanges, 2);
}

TEST_F(SyncRecords, TheEvaluationJudgesIdleTurnsAndLaggingSeats) {
  struct Case {
    const char* what;
    int own;
    double beat0, beat1;
    double turn;        // seconds of the current turn (the turn seat is 1)
    bool robot1;        // seat 1 is a robot
    int offerLagBefore;
    int idleSeat, offerIdle, laggingSeat, offerLag, lost;
  } cases[] = {
      {"creator, fresh turn, no lag", 0, 100, 60, 10, false, 0, -1, 0, -1, 0, 0},
      {"creator, guest's turn 61 s", 0, 100, 60, 61, false, 0, 1, 1, -1, 0, 0},
      {"creator, a robot's turn 61 s", 0, 100, 100, 61, true, 0, 1, 0, -1, 0, 0},
      {"creator, guest 61 s behind", 0, 100, 39, 10, false, 0, -1, 0, 1, 0, 0},
      {"creator, guest 91 s behind", 0, 200, 109, 10, false, 0, -1, 0, 1, 1, 0},
      {"creator, 70 s behind keeps the offer", 0, 200, 130, 10, false, 1, -1, 0, 1, 1, 0},
      {"creator, 60 s behind clears it", 0, 200, 140, 10, false, 1, -1, 0, -1, 0, 0},
      {"creator, guest 121 s behind", 0, 300, 179, 10, false, 0, -1, 0, 1, 0, 1},
      {"creator, a robot never lags", 0, 300, 1, 10, true, 0, -1, 0, -1, 0, 0},
      {"guest, creator 61 s behind", 1, 39, 100, 10, false, 0, -1, 0, 0, 0, 0},
      {"guest, own turn 121 s", 1, 100, 100, 121, false, 0, 1, 0, -1, 0, 1},
      {"creator, guest's turn 121 s", 0, 100, 100, 121, false, 0, 1, 1, -1, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Client* c = k.own == 0 ? &A() : &B();
    Use(c);
    GameSession& s = c->S();
    GameData& g = c->G();
    double now = 1000.0;
    s.GameAllSeatsSeen = 1;
    s.HeartbeatCheckTime = 0.0;
    s.SeatHeartbeat[0] = s.SeatHeartbeat[1] = 0.0;
    s.GameConnectionLost = 0;
    s.IdleSeat = s.LaggingSeat = GAMESESSION_NO_SEAT;
    s.RobotOfferLag = k.offerLagBefore;
    s.RobotOfferIdle = 0;
    s.TurnStartTime = now - k.turn;
    g.turnSeat = g.actingSeat = 1;
    strcpy(g.seatIds[1], k.robot1 ? "0xffffffff" : "LINUXguest");
    servers_.Sql("UPDATE game SET time0 = '" + std::to_string(k.beat0) + "', time1 = '" + std::to_string(k.beat1) + "'");
    UpdateHeartbeat(now);
    EXPECT_EQ(s.IdleSeat, k.idleSeat);
    EXPECT_EQ(s.RobotOfferIdle, k.offerIdle);
    EXPECT_EQ(s.LaggingSeat, k.laggingSeat);
    EXPECT_EQ(s.RobotOfferLag, k.offerLag);
    EXPECT_EQ(s.GameConnectionLost, k.lost);
  }
}

}  // namespace
