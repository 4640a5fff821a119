// The whole program run in a child process over the headless window and the
// fake clock: the start-up's traces in order, the loop ending when the window
// closes, and the exit codes.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "cardgame/game_main.h"
#include "engine/framework/framework.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"

namespace {

// kwClockInit measures the swap with 40 presentations before the first frame.
const long kInitSwaps = 40;
long g_closeAtSwap = 0;

void CloseAfterFrames(void*) {
  if (kwHeadlessSwapCount() != g_closeAtSwap) return;
  fprintf(stderr, "rounding %s\n", fegetround() == FE_TOWARDZERO ? "toward zero" : "to nearest");
  kwHeadlessRequestClose();
}

enum Failure { kNone, kInitFails, kOpenFails };

// Runs the program in this (child) process; its standard output is merged into
// standard error, unbuffered, so that the death-test pattern sees both in order.
[[noreturn]] void RunProgram(std::vector<const char*> args, long frames, Failure failure = kNone) {
  dup2(2, 1);
  setvbuf(stdout, nullptr, _IONBF, 0);
  kwPlatformClockUseFake(true);
  kwGlfwUseHeadless(true);
  kwHeadlessReset();
  kwHeadlessFailInit(failure == kInitFails);
  kwHeadlessFailOpen(failure == kOpenFails);
  g_closeAtSwap = kInitSwaps + frames;
  kwHeadlessSetPollHook(CloseAfterFrames, nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("/opt/fenzo/fenzo"));
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  kwFrameworkSetHooks(GameFrameworkHooks());
  kwMain(static_cast<int>(argv.size()) - 1, argv.data());
}

class StartupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The start-up reads the save: a folder of the test's own, never the player's.
    saves_ = testing::TempDir() + "fenzo_startup_run_" + std::to_string(getpid());
    ASSERT_TRUE(std::filesystem::create_directories(saves_) || std::filesystem::is_directory(saves_));
    setenv("FENZO_SAVE_DIR", saves_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("FENZO_SAVE_DIR");
    std::filesystem::remove_all(saves_);
  }
  std::string saves_;
};

TEST_F(StartupRun, NoWordsUseTheBuiltInPackAndRunUntilTheWindowCloses) {
  EXPECT_EXIT(RunProgram({}, 5), ::testing::ExitedWithCode(0),
              "\nEnter kwFrameworkUserInit\n\n"
              "\nFrameworkINIT\n\n"
              "\ncore_ProfileGetName\\(\\)\n"
              "\n2 RES\n"
              ".*TARGET_configure END\n"
              ".*rounding toward zero\n"
              ".*main loop: 5 frames in");
}

TEST_F(StartupRun, OneWordIsTheProfileAndItsPackIsMountedFromBesideTheProgram) {
  // The built-in pack's bytes, saved as the profile's pack in the program's directory.
  std::string pack = std::string(kwPlatformProgramDir()) + "/fenzotest_BigFile.data";
  FILE* file = fopen(pack.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(fwrite(kwEmbeddedPackData, 1, kwEmbeddedPackSize, file), kwEmbeddedPackSize);
  fclose(file);
  EXPECT_EXIT(RunProgram({"fenzotest"}, 1), ::testing::ExitedWithCode(0),
              "\ncore_ProfileGetName\\(\\)\n\n1 RES\n.*TARGET_configure END\n.*main loop: 1 frames");
  remove(pack.c_str());
}

TEST_F(StartupRun, ProfileWhosePackIsMissingEndsStartUpWithAFatalError) {
  EXPECT_EXIT(RunProgram({"nosuch"}, 1), ::testing::ExitedWithCode(1),
              "\n1 RES\n.*/nosuch_BigFile.data missing\n.*"
              "\nfatal error: failed memory banks initialisation!\n");
}

TEST_F(StartupRun, TableOfCommandLines) {
  struct Row {
    std::vector<const char*> args;
    int code;
    const char* trace;
  } rows[] = {
      {{"D:\\data"}, 0, "\n2 RES\n.*main loop: 1 frames"},
      {{""}, 0, "\n2 RES\n.*main loop: 1 frames"},
      {{"a", "b"}, 1, "\n1 RES\n.*/a_BigFile.data missing"},
      {{"a", "b", "c"}, 0, "\n2 RES\n.*main loop: 1 frames"},
      {{"a\tb"}, 1, "\n1 RES\n.*/a\tb_BigFile.data missing"},
  };
  for (const Row& row : rows) {
    EXPECT_EXIT(RunProgram(row.args, 1), ::testing::ExitedWithCode(row.code), row.trace) << row.trace;
  }
}

TEST_F(StartupRun, WindowLayerThatCannotStartExitsNonZeroBeforeTheFileLayer) {
  EXPECT_EXIT(RunProgram({}, 1, kInitFails), ::testing::ExitedWithCode(1),
              "\nFrameworkINIT\n\n\nfatal error: failed Framework initialisation!\n\n$");
}

TEST_F(StartupRun, WindowThatNeverOpensRunsNoFrameAndExitsNonZero) {
  EXPECT_EXIT(RunProgram({}, 1, kOpenFails), ::testing::ExitedWithCode(1), "the window could not be opened\n$");
}

}  // namespace
