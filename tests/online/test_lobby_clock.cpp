// The program's lobby moves the frame clock's timer at its set-up, its join,
// the guest's start and its leaving: the frame clock moves with it, so its
// smoothed frame time stays a frame's length on every frame around them (on
// the fake clock, the program's own context as the guest, a private server).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/framework/framework.h"
#include "platform/platform.h"
#include "tests/online/sync_fixture.h"

namespace {

void Swap(int) {}
void Finish() {}
void Spare() {}

const double kWork = 0.004;  // each frame's work, in fake seconds

class LobbyClock : public synctest::PrivateServers {
 protected:
  void SetUp() override {
    PrivateServers::SetUp();
    if (HasFatalFailure()) return;
    OnlineContext* p = OnlineProgram();
    setenv("FENZO_ONLINE_CONFIG", servers_.config.c_str(), 1);
    OnlineContextInit(p, "LINUXclock", false);
    unsetenv("FENZO_ONLINE_CONFIG");
    p->OnlineMode = 1;
    p->lobby.chatEnabled = false;
    SaveDataSetFresh(GetSaveData(), p->identifier);
    strcpy(GetSaveData()->nickname, synctest::Padded("CLOCK").c_str());
    kwDisplayInfo info{};
    info.width = 640;
    info.height = 960;
    info.colourBits = 24;  // refresh 0, a window: free-running frames
    kwClockInit(&info, Spare, Swap, Finish);
  }
  void TearDown() override {
    DbClose();
    OnlineProgram()->OnlineMode = 0;
    kwClockInit(nullptr, nullptr, nullptr, nullptr);
    PrivateServers::TearDown();
  }

  // Frames of 1/60 s of the program for `seconds` (the lobby's frame in
  // each) until the lobby asks for another screen, keeping the lowest and
  // highest smoothed frame time.
  void Run(double seconds) {
    for (int frame = 0; frame < seconds * 60 && OnlineProgram()->lobby.go == kLobbyStay; ++frame) {
      kwClockSwapAndPace(1, 1, 1);
      LobbyFrame();
      kwPlatformClockAdvance(kWork);
      kwClockMeasure(nullptr, 0, 0, 0, 16);
      kwClockStateView s{};
      kwClockGetState(&s);
      lowest_ = std::min(lowest_, s.smoothedFrameTime);
      highest_ = std::max(highest_, s.smoothedFrameTime);
    }
  }
  std::string Sql(const std::string& s) { return servers_.Sql(s); }

  double lowest_ = 1.0, highest_ = 0.0;
};

TEST_F(LobbyClock, TheFrameClockMovesWithEveryClockChangeOfTheLobby) {
  OnlineLobby& l = OnlineProgram()->lobby;
  Run(2.0);
  LobbySetUp(0);
  EXPECT_LT(glfwGetTime(), 0.001) << "the set-up restarts the clock";
  Run(1.0);
  // A table whose creator's clock reads 21.5 s: the join takes its time base.
  std::string waiting = "M41P" + synctest::Padded("CREATOR") + "IDWIN32creator2PnoneID0x00003PnoneID0x00004PnoneID0x0000";
  Sql("INSERT INTO lobby (waiting, identifier0, identifier1, identifier2, identifier3, time0, time1, time2, time3, "
      "ready0, ready1, ready2, ready3) VALUES ('" + waiting +
      "', 'WIN32creator', 'free', 'free', 'free', '21.500000', '0', '0', '0', '0', '0', '0', '0')");
  Run(10.5);  // the next poll lists it
  ASSERT_EQ(l.LobbyListedCount, 1);
  LobbyJoin(0);
  ASSERT_EQ(l.LobbyState, 1);
  EXPECT_NEAR(glfwGetTime(), 21.5, 0.001) << "the creator's time base";
  Run(10.5);  // the seated poll writes the ready flag
  EXPECT_EQ(l.LobbyState, 2);
  // The creator started the game: its lobby row gone, its game row there.
  Sql("DELETE FROM lobby; INSERT INTO game (playing, identifier, data, seq) VALUES ('" + waiting +
      "', 'WIN32creator', 'x', 0)");
  Run(10.5);
  ASSERT_EQ(l.go, kLobbyGoGame);
  EXPECT_LT(glfwGetTime(), 0.1) << "the guest's start restarts the clock";
  l.go = kLobbyStay;
  LobbySetUp(0);
  Run(3.0);
  LobbyQuit();
  EXPECT_LT(glfwGetTime(), 0.001) << "leaving restarts the clock";
  Run(1.0);
  // A frame lasts 1/60 s: the smoothed time never leaves (0, 2/60).
  EXPECT_GE(lowest_, 0.0);
  EXPECT_LT(highest_, 2.0 / 60);
}

}  // namespace
