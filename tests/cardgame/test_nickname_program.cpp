// The nickname screen in the real program under the X display, typed into as
// a fast typist types: nine quick taps (xdotool, 20 ms apart, several between
// two frames) give all nine letters, in order. And the run's traces, read by
// lines from its standard output and error as a terminal shows them together:
// each stands on a line of its own ("Menu Principal" is not glued to the
// "main loop: " line that follows it at the exit).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cardgame/save_record.h"
#include "tests/cardgame/program_driver.h"
#include "tests/cardgame/program_save.h"

#ifndef FENZO_PROGRAM
#error FENZO_PROGRAM must name the program to run
#endif

namespace {

using fenzo_test::RunningProgram;

const char* const kPlayerId = "nickname-test";

class NicknameProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    dir_ = fenzo_test::FreshTestDir("nickname");
    ASSERT_FALSE(dir_.empty()) << "the test's folder";
  }
  void TearDown() override { fenzo_test::RemoveTestDir(dir_); }

  std::map<std::string, std::string> Env() const {
    return {{"FENZO_SAVE_DIR", dir_},
            {"FENZO_PLAYER_ID", kPlayerId},
            {"FENZO_SCENE_TEXTS", DumpFile()},
            {"FENZO_MYSQL_LIBRARY", dir_ + "/no-client-library.so"},
            {"FENZO_ONLINE_CONFIG", dir_ + "/no-settings.conf"},
            {"LANG", "en_US.UTF-8"},
            {"LC_ALL", ""}};
  }
  std::string DumpFile() const { return dir_ + "/texts.txt"; }

  // Waits until the screen has been shown `count` times in all and its fade
  // has ended.
  bool WaitForScreen(const RunningProgram& game, const std::string& screen, int count) const {
    return fenzo_test::WaitForShowings(DumpFile(), screen, count, 30.0) &&
           fenzo_test::WaitForStillPicture(game.Window(), game.Display());
  }

  // Enter on the nickname screen keeps what it shows and opens the main menu.
  bool EnterTheNickname(RunningProgram& game) const {
    for (int attempt = 0; attempt < 3; attempt++) {
      game.Key("Return");
      if (fenzo_test::WaitForShowings(DumpFile(), "MenuPrincipal", 1, 10.0)) return true;
    }
    return false;
  }

  std::string dir_;
};

TEST_F(NicknameProgram, NineQuickTapsGiveAllNineLetters) {
  RunningProgram game;
  ASSERT_TRUE(game.Start(FENZO_PROGRAM, "nickname", Env())) << game.Out() << game.Err();
  ASSERT_TRUE(WaitForScreen(game, "MenuPseudo", 1)) << game.Err();
  const std::string window = std::to_string(game.Window());
  fenzo_test::RunCommand(std::string(game.Env()) + "xdotool windowfocus --sync " + window + " 2>/dev/null");
  fenzo_test::RunCommand(std::string(game.Env()) + "xdotool key --delay 20 b a r s space q u i c k");
  ASSERT_TRUE(EnterTheNickname(game)) << game.Err();
  EXPECT_STREQ("BARSQUICK_____", fenzo_test::ReadProgramSave(dir_, kPlayerId).nickname)
      << "the space is no nickname character; every letter is";
  game.Key("Escape");
  EXPECT_EQ(0, game.WaitExit(20.0)) << game.Err();
}

TEST_F(NicknameProgram, EachTraceStandsOnALineOfItsOwn) {
  RunningProgram game;
  game.OneStream();
  ASSERT_TRUE(game.Start(FENZO_PROGRAM, "traces", Env())) << game.Out();
  ASSERT_TRUE(WaitForScreen(game, "MenuPseudo", 1)) << game.Out();
  ASSERT_TRUE(EnterTheNickname(game)) << game.Out();
  ASSERT_TRUE(fenzo_test::WaitForStillPicture(game.Window(), game.Display()));
  game.Key("Escape");
  ASSERT_EQ(0, game.WaitExit(20.0)) << game.Out();

  const std::string output = game.Out();
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Standard output's start-up traces and standard error's screen traces.
  for (const std::string trace : {"Opening:_Profile.bin", "TARGET_configure END", "Menu Connect", "Menu Principal"}) {
    int alone = 0;
    for (const std::string& line : lines) {
      if (line == trace) alone++;
      if (line != trace && line.find(trace) != std::string::npos) ADD_FAILURE() << "glued: \"" << line << "\"";
    }
    EXPECT_GE(alone, 1) << trace << " on a line of its own in:\n" << output;
  }
  int loopLines = 0;
  for (const std::string& line : lines) loopLines += line.rfind("main loop: ", 0) == 0;
  EXPECT_EQ(1, loopLines) << output;
}

}  // namespace
