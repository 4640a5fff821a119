// The whole program run in a child process over the headless window and the
// fake clock: the start-up's traces in order, the loop ending when the window
// closes, and the exit codes.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Closes the window at that poll of the window layer (the swaps' limit above),
// whether the frames before were presented or not.
void CloseAtPoll(void*) {
  static long polls = 0;
  if (++polls == g_closeAtSwap) kwHeadlessRequestClose();
}

enum Failure { kNone, kInitFails, kOpenFails };

// A second of fake time a frame, and the frame clock restarted at frame 70 as
// a table's start restarts it; the window closes as above.
long g_lastSwap = 0;
void SecondFramesRestartedAt70(void* user) {
  const long swaps = kwHeadlessSwapCount();
  if (swaps <= kInitSwaps || swaps == g_lastSwap) return;
  g_lastSwap = swaps;
  kwPlatformClockAdvance(1.0);
  if (swaps == kInitSwaps + 70) kwClockReset();
  CloseAfterFrames(user);
}

// Runs the program in this (child) process; its standard output is merged into
// standard error, unbuffered, so that the death-test pattern sees both in order.
[[noreturn]] void RunProgram(std::vector<const char*> args, long frames, Failure failure = kNone,
                             void (*pollHook)(void*) = CloseAfterFrames,
                             const kwFrameworkHooks* hooks = GameFrameworkHooks()) {
  dup2(2, 1);
  setvbuf(stdout, nullptr, _IONBF, 0);
  kwPlatformClockUseFake(true);
  kwGlfwUseHeadless(true);
  kwHeadlessReset();
  kwHeadlessFailInit(failure == kInitFails);
  kwHeadlessFailOpen(failure == kOpenFails);
  g_closeAtSwap = kInitSwaps + frames;
  kwHeadlessSetPollHook(pollHook, nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("/opt/fenzo/fenzo"));
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  kwFrameworkSetHooks(hooks);
  kwMain(static_cast<int>(argv.size()) - 1, argv.data());
}

// The game's hooks with the profile's "NbCoreParams" set to `count` just
// before the game's own user init reads it.
int g_coreParams = 0;
void InitWithCoreParams() {
  if (core_cParamNode* game = core_gProfile.GetGameNode()) game->GetParams().SetInt("NbCoreParams", g_coreParams);
  GameInit();
}
const kwFrameworkHooks* HooksWithCoreParams(int count) {
  static kwFrameworkHooks hooks;
  hooks = *GameFrameworkHooks();
  hooks.init = InitWithCoreParams;
  g_coreParams = count;
  return &hooks;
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

// The closing line and the frame report's minute lines count the whole run
// from the monotonic clock, whatever the game does to the frame clock.
TEST_F(StartupRun, TheLoopsTimeAndTheReportsMinutesSurviveAFrameClockRestart) {
  // One name for this process and its death-test child (which has a pid of its own).
  const std::string report = testing::TempDir() + "fenzo_startup_run_frame_report.txt";
  remove(report.c_str());
  setenv("FENZO_FRAME_REPORT", report.c_str(), 1);
  // Every frame presented: the hook's swap count is then the frame count.
  setenv("FENZO_ALWAYS_DRAW", "1", 1);
  EXPECT_EXIT(RunProgram({}, 150, kNone, SecondFramesRestartedAt70), ::testing::ExitedWithCode(0),
              "main loop: 150 frames in 1[5-6][0-9]\\.[0-9][0-9] s\n");
  unsetenv("FENZO_ALWAYS_DRAW");
  unsetenv("FENZO_FRAME_REPORT");
  std::string lines;
  if (FILE* file = fopen(report.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, file))
      if (!strncmp(buffer, "minute ", 7)) lines += buffer;
    fclose(file);
  }
  remove(report.c_str());
  EXPECT_NE(std::string::npos, lines.find("minute 1 ")) << lines;
  EXPECT_NE(std::string::npos, lines.find("minute 2 ")) << lines;
  EXPECT_EQ(std::string::npos, lines.find("minute 3 ")) << lines;
}

// Every frame's present takes 20.5 ms of fake time, so that each presented
// frame comes 20.5 ms after the one before, but for frame 40's, of 30 ms.
void PresentsOf20MsAndAHalf(void* user) {
  const long swaps = kwHeadlessSwapCount();
  if (swaps <= kInitSwaps || swaps == g_lastSwap) return;
  g_lastSwap = swaps;
  kwPlatformClockAdvance(swaps == kInitSwaps + 40 ? 0.030 : 0.0205);
  CloseAfterFrames(user);
}

// The frame report's late frames are those presented more than 1/60 s + 4 ms
// after the one before, to a fraction of a millisecond: 20.5 ms is on time.
TEST_F(StartupRun, TheReportCountsAFrameLateFromAFractionOfAMillisecondPastItsTime) {
  const std::string report = testing::TempDir() + "fenzo_startup_run_late_report.txt";
  remove(report.c_str());
  setenv("FENZO_FRAME_REPORT", report.c_str(), 1);
  setenv("FENZO_ALWAYS_DRAW", "1", 1);
  EXPECT_EXIT(RunProgram({}, 80, kNone, PresentsOf20MsAndAHalf), ::testing::ExitedWithCode(0), "main loop: 80 frames");
  unsetenv("FENZO_ALWAYS_DRAW");
  unsetenv("FENZO_FRAME_REPORT");
  std::string text;
  if (FILE* file = fopen(report.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, file)) text += buffer;
    fclose(file);
  }
  remove(report.c_str());
  long frames = 0, missed = -1, presented = 0, skipped = -1;
  const size_t line = text.find("screen MenuConnect ");
  ASSERT_NE(std::string::npos, line) << text;
  ASSERT_EQ(4, sscanf(text.c_str() + line, "screen MenuConnect frames %ld missed %ld presented %ld skipped %ld", &frames,
                      &missed, &presented, &skipped))
      << text;
  ASSERT_GT(frames, 41) << "the screen's line comes after frame 40: " << text;
  EXPECT_EQ(frames - 1, presented) << text;
  EXPECT_EQ(1, missed) << "frame 40's present alone: " << text;
}

// A parameter pool too small for the game's own screens would leave the
// window without any: the start-up refuses the profile by its setting, before
// the window opens. The least it takes shows the connection screen.
TEST_F(StartupRun, AProfileWhosePoolCannotHoldTheScreensIsRefusedByItsSetting) {
  for (int count : {1, KW_PARAM_POOL_LEAST - 1, -5}) {
    const std::string refused = "fatal error: profile IPHONE_SIMU gives NbCoreParams = " + std::to_string(count) +
                                ", the game's screens need at least " + std::to_string(KW_PARAM_POOL_LEAST) + "\n";
    EXPECT_EXIT(RunProgram({}, 200, kNone, CloseAtPoll, HooksWithCoreParams(count)), ::testing::ExitedWithCode(1),
                "\n2 RES\n.*" + refused + "$")
        << count;
  }
  EXPECT_EXIT(RunProgram({}, 200, kNone, CloseAtPoll, HooksWithCoreParams(KW_PARAM_POOL_LEAST)),
              ::testing::ExitedWithCode(0), "TARGET_configure END\n.*\nMenu Connect.*main loop: [0-9]+ frames");
}

TEST_F(StartupRun, WindowLayerThatCannotStartExitsNonZeroBeforeTheFileLayer) {
  EXPECT_EXIT(RunProgram({}, 1, kInitFails), ::testing::ExitedWithCode(1),
              "\nFrameworkINIT\n\n\nfatal error: failed Framework initialisation!\n\n$");
}

TEST_F(StartupRun, WindowThatNeverOpensRunsNoFrameAndExitsNonZero) {
  EXPECT_EXIT(RunProgram({}, 1, kOpenFails), ::testing::ExitedWithCode(1), "the window could not be opened\n$");
}

}  // namespace
