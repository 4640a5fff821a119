// A player who stops answering, on the fake clock: the creator's offers of a
// robot, the lag thresholds, the lost connection, the robot takeover that
// plays the game to its end, and who is excluded after 120 s on its own turn.
#include <gtest/gtest.h>

#include "tests/online/sync_fixture.h"

namespace {

using synctest::Client;
using synctest::Use;

int Whole(double seconds) { return static_cast<int>(static_cast<float>(seconds)); }

class SyncAbsent : public synctest::TwoClients {
 protected:
  // Plays on until it is seat's turn to play a card, as both clients see it
  // (that seat's person then waits).
  void UntilTurnOf(uint32_t seat) {
    auto waiting = [seat](Client* c) {
      const GameData& g = c->G();
      return c->S().GameAllSeatsSeen && g.step >= 3 && g.step <= 18 && g.step % 3 == 0 && g.turnSeat == seat &&
             g.actingSeat == seat;
    };
    Client* clients[2] = {&A(), &B()};
    const bool both[2] = {true, true};
    bool reached = P().Run(
        [&] { return waiting(&A()) && waiting(&B()) && A().ctx.sync.seq == B().ctx.sync.seq; }, 4000,
        [&](int k) {
          if (!(k == static_cast<int>(seat) && waiting(clients[k]))) P().Person(clients[k]);
        },
        both);
    ASSERT_TRUE(reached);
  }
  // Seconds of the current turn on the client's clock.
  double TurnSeconds(Client* c) { return OnlineClockNow(&c->ctx) - c->S().TurnStartTime; }
};

TEST_F(SyncAbsent, TheCreatorIsOfferedARobotThenSeesTheGuestLagAndLosesTheConnection) {
  ASSERT_TRUE(P().BringToTable());
  UntilTurnOf(1);
  // The guest stops; the creator's client runs on.
  const bool creator_only[2] = {true, false};
  bool idle_seen = false, lag_seen = false, offer_seen = false;
  P().Run(
      [&] {
        GameSession& s = A().S();
        double turn = TurnSeconds(&A());
        int lag = Whole(s.SeatHeartbeat[0]) - Whole(s.SeatHeartbeat[1]);
        // Judged at each heartbeat exchange (every 10 s): never before its time.
        if (s.IdleSeat == 1) {
          EXPECT_GT(turn, 60.0);
          EXPECT_EQ(s.RobotOfferIdle, 1);
          idle_seen = true;
        } else {
          EXPECT_LT(turn, 60.0 + 10.5);
        }
        if (s.LaggingSeat == 1) {
          EXPECT_GT(lag, 60);
          lag_seen = true;
        } else if (!s.GameConnectionLost) {
          EXPECT_LE(lag, 60);
        }
        if (s.RobotOfferLag) {
          EXPECT_GT(lag, 90);
          offer_seen = true;
        }
        if (!s.GameConnectionLost) {
          EXPECT_LE(lag, 120 + 10);
        }
        return A().table.leave != TABLE_LEAVE_NONE;
      },
      1000, [](int) {}, creator_only, 0.5);
  EXPECT_TRUE(idle_seen);
  EXPECT_TRUE(lag_seen);
  EXPECT_TRUE(offer_seen);
  EXPECT_EQ(A().S().GameConnectionLost, 1);
  EXPECT_EQ(A().S().LaggingSeat, 1);
  EXPECT_GT(Whole(A().S().SeatHeartbeat[0]) - Whole(A().S().SeatHeartbeat[1]), 120);
  // The lost connection leaves to the error screen, with the statistics.
  EXPECT_EQ(A().table.leave, TABLE_LEAVE_ERROR);
  EXPECT_EQ(A().stats, 1);
  EXPECT_EQ(A().played, 0);
}

TEST_F(SyncAbsent, ATakeoverAtSeventySecondsLetsTheRobotPlayTheGuestsSeatToTheEnd) {
  ASSERT_TRUE(P().BringToTable());
  UntilTurnOf(1);
  const bool creator_only[2] = {true, false};
  ASSERT_TRUE(P().Run([&] { return A().table.view.jouerShown == 1; }, 1000, [](int) {}, creator_only, 0.5));
  // Offered at the first heartbeat exchange after 60 s of the guest's turn.
  EXPECT_GT(TurnSeconds(&A()), 60.0);
  EXPECT_LE(TurnSeconds(&A()), 71.0);
  EXPECT_EQ(A().S().IdleSeat, 1);
  EXPECT_EQ(A().S().RobotOfferIdle, 1);
  Use(&A());
  TableCommand(A().tc, kTableJouer, 0);
  EXPECT_STREQ(A().G().seatIds[1], "0xffffffff");
  EXPECT_EQ(A().S().RobotSeatFlag, 1);
  // The robot plays seat 1, the person seat 0, to the game's end.
  const bool play[2] = {true, false};
  int beats_checked = 0;
  bool ended = P().RunPlaying(
      [&] {
        GameSession& s = A().S();
        if (s.HeartbeatCheckTime == OnlineClockNow(&A().ctx) && s.SeatHeartbeat[0] != 0) {
          EXPECT_EQ(s.SeatHeartbeat[1], s.SeatHeartbeat[0]);  // the robot beats with its creator
          ++beats_checked;
        }
        EXPECT_EQ(s.LaggingSeat, GAMESESSION_NO_SEAT);
        EXPECT_EQ(s.GameConnectionLost, 0);
        return A().table.leave != TABLE_LEAVE_NONE;
      },
      40000, creator_only, play, 0.3);
  ASSERT_TRUE(ended);
  EXPECT_GT(beats_checked, 3);
  EXPECT_EQ(A().table.leave, TABLE_LEAVE_MAIN_MENU);
  EXPECT_TRUE(IsGameOver(A().G()));
  EXPECT_EQ(A().stats, 1);
  EXPECT_EQ(A().played, 1);
  // The row holds the last state.
  GameData row;
  long long seq;
  ASSERT_TRUE(P().ReadRow(&row, &seq));
  EXPECT_EQ(seq, A().ctx.sync.seq);
  EXPECT_EQ(memcmp(&row, &A().G(), GAMEDATA_SIZE), 0);
}

TEST_F(SyncAbsent, OnlyTheGuestIsExcludedAfter120SecondsOnItsOwnTurn) {
  struct Case {
    const char* what;
    uint32_t idleSeat;
  } cases[] = {{"the guest does not play", 1}, {"the creator does not play", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.idleSeat == 0) {
      // A new game for the second case.
      for (Client* c : {&A(), &B()}) {
        Use(c);
        GameSyncCloseTable(c->tc);
      }
      servers_.Sql("DELETE FROM lobby; DELETE FROM game;");
    }
    ASSERT_TRUE(P().BringToTable());
    UntilTurnOf(k.idleSeat);
    const bool both[2] = {true, true}, none[2] = {false, false};
    Client* idle = k.idleSeat == 1 ? &B() : &A();
    Client* other = k.idleSeat == 1 ? &A() : &B();
    P().RunPlaying([&] { return TurnSeconds(idle) > 135.0 || idle->table.leave != TABLE_LEAVE_NONE; }, 1000, both, none,
            0.5);
    EXPECT_EQ(other->S().GameConnectionLost, 0);
    EXPECT_EQ(other->S().IdleSeat, (int32_t)k.idleSeat);
    if (k.idleSeat == 1) {
      EXPECT_EQ(B().S().GameConnectionLost, 1);
      EXPECT_EQ(B().table.leave, TABLE_LEAVE_ERROR);
      EXPECT_GT(TurnSeconds(&B()), 120.0);
      EXPECT_EQ(A().S().RobotOfferIdle, 1);
    } else {
      EXPECT_EQ(A().S().GameConnectionLost, 0);
      EXPECT_EQ(A().S().IdleSeat, 0);
      EXPECT_EQ(A().S().RobotOfferIdle, 0);
      EXPECT_EQ(A().table.leave, TABLE_LEAVE_NONE);
    }
  }
}

}  // namespace
