// The frame clock on the fake clock: the sync reliability rules, free-running
// and synchronised pacing, the measure modes, first frame and slow mode; the
// frame trace of kwFrame's parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/framework/frame_clock.h"
#include "engine/framework/framework.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"
#include "test_pack_helpers.h"

namespace {

// The swap callback: records its argument and takes `g_swapSeconds` of fake time.
std::vector<int> g_swaps;
double g_swapSeconds = 0.0;
int g_finishes = 0;

void Swap(int unsynchronised) {
  g_swaps.push_back(unsynchronised);
  kwPlatformClockAdvance(g_swapSeconds);
}
void Finish() { g_finishes++; }
void Spare() {}

kwDisplayInfo Display(int refresh, int fullScreen, int height = 960) {
  kwDisplayInfo info{};
  info.width = 640;
  info.height = height;
  info.refresh = refresh;
  info.fullScreen = fullScreen;
  info.colourBits = 24;
  return info;
}

kwClockStateView State() {
  kwClockStateView s{};
  kwClockGetState(&s);
  return s;
}

class FrameClock : public ::testing::Test {
 protected:
  void SetUp() override {
    round_ = fegetround();
    fesetround(FE_TOWARDZERO);  // the program's rounding
    kwPlatformClockUseFake(true);
    g_swaps.clear();
    g_swapSeconds = 0.0;
    g_finishes = 0;
  }
  void TearDown() override {
    kwClockInit(nullptr, nullptr, nullptr, nullptr);  // stopped for the next test
    kwPlatformClockUseFake(false);
    fesetround(round_);
  }
  // Starts the clock with a swap of `swapSeconds`; later swaps take none.
  void Start(int refresh, double swapSeconds, int fullScreen = 1) {
    kwDisplayInfo info = Display(refresh, fullScreen);
    g_swapSeconds = swapSeconds;
    kwClockInit(&info, Spare, Swap, Finish);
    g_swapSeconds = 0.0;
    g_swaps.clear();
  }
  // Lets `frames` frames of work pass since the frame start.
  void Work(double frames) { kwPlatformClockAdvance(frames / 60.0); }
  int round_ = 0;
};

TEST_F(FrameClock, SyncReliabilityRules) {
  struct Row {
    int refresh;
    double swap;  // seconds per synchronised swap
    bool unreliable;
    int rate;
    const char* why;
  } rows[] = {
      {60, 0.0166, false, 60, "60 Hz with a real vertical blank"},
      {60, 0.018, false, 60, "just under 1/54 s"},
      {60, 0.019, true, 60, "over 1/54 s"},
      {60, 0.001, true, 60, "a swap that returns at once"},
      {60, 0.0019, true, 60, "under 2 ms"},
      {75, 0.0133, true, 75, "above 60 Hz"},
      {0, 0.0166, true, 60, "no rate: 60 Hz, bound negative"},
      {3, 0.3, true, 3, "below 6 Hz the bound is negative"},
      {6, 0.15, false, 6, "at 6 Hz the bound is unlimited"},
      {30, 0.033, false, 30, "30 Hz"},
  };
  for (const Row& row : rows) {
    kwPlatformClockUseFake(true);
    g_swaps.clear();
    Start(row.refresh, row.swap);
    kwClockStateView s = State();
    EXPECT_TRUE(s.started) << row.why;
    EXPECT_EQ(s.unreliableSync, row.unreliable) << row.why;
    EXPECT_EQ(s.refreshRate, row.rate) << row.why;
    EXPECT_DOUBLE_EQ(s.period, 1.0 / row.rate) << row.why;
    EXPECT_TRUE(s.firstFrame) << row.why;
    // Swap cost in frames: above 60 Hz a frame is 1/60 s.
    double frames = row.refresh > 60 ? row.swap * 60 : row.swap * row.rate;
    EXPECT_NEAR(s.swapCost, frames, 1e-4) << row.why;
  }
}

TEST_F(FrameClock, InitSwapsFortyTimesSynchronised) {
  kwDisplayInfo info = Display(60, 1);
  g_swapSeconds = 0.0166;
  kwClockInit(&info, Spare, Swap, Finish);
  ASSERT_EQ(g_swaps.size(), 40u);
  for (int s : g_swaps) EXPECT_EQ(s, 0);
  EXPECT_NEAR(State().frameStart, 40 * 0.0166, 1e-9);
}

TEST_F(FrameClock, MissingCallbackOrDescriptionLeavesPacingInert) {
  kwDisplayInfo info = Display(60, 1);
  struct Row {
    kwClockSpareFn spare;
    kwClockSwapFn swap;
    kwClockFinishFn finish;
    const kwDisplayInfo* info;
  } rows[] = {{nullptr, Swap, Finish, &info},
              {Spare, nullptr, Finish, &info},
              {Spare, Swap, nullptr, &info},
              {Spare, Swap, Finish, nullptr}};
  for (const Row& row : rows) {
    kwClockInit(nullptr, nullptr, nullptr, nullptr);
    g_swaps.clear();
    kwClockInit(row.info, row.spare, row.swap, row.finish);
    EXPECT_FALSE(State().started);
    EXPECT_TRUE(g_swaps.empty());
    double before = glfwGetTime();
    kwClockSwapAndPace(1, 1, 1);
    EXPECT_TRUE(g_swaps.empty());
    EXPECT_EQ(glfwGetTime(), before);
    EXPECT_EQ(kwPlatformClockSleepCount(), 0);
  }
}

TEST_F(FrameClock, FreeRunningSleepsUpToASixtiethWhateverTheRate) {
  for (int refresh : {75, 0, 60}) {
    Start(refresh, refresh == 60 ? 0.0166 : 0.0133);
    kwClockSwapAndPace(1, 1, 1);  // first frame: one frame whatever n
    double start = State().frameStart;
    Work(0.3);  // 5 ms of work
    kwClockSwapAndPace(1, 1, 1);
    EXPECT_EQ(g_swaps.back(), 1) << refresh;
    kwClockStateView s = State();
    EXPECT_NEAR(s.frameStart - start, 0.016666668, 1e-9) << refresh;
    EXPECT_EQ(kwPlatformClockSleepCount() >= 1, true);
    // A frame longer than the target is not stretched.
    Work(2.0);
    long sleeps = kwPlatformClockSleepCount();
    kwClockSwapAndPace(1, 1, 1);
    EXPECT_EQ(kwPlatformClockSleepCount(), sleeps) << refresh;
  }
}

void Oversleep(double, void*) { kwPlatformClockAdvance(0.003); }

// Each sleep overshoots by 3 ms: the frames still keep to 60 a second, the
// next frame's wait made shorter by what the last one overslept.
TEST_F(FrameClock, FreeRunningPacesToADeadlineSoOversleepsAreNotLost) {
  Start(0, 0.0);
  kwClockSwapAndPace(1, 1, 1);
  kwClockMeasure(nullptr, 0, 0, 2, 16);  // past the first frame
  kwPlatformClockSetSleepHook(Oversleep, nullptr);
  double start = glfwGetTime();
  for (int frame = 0; frame < 60; frame++) {
    Work(0.2);
    kwClockSwapAndPace(1, 1, 1);
  }
  kwPlatformClockSetSleepHook(nullptr, nullptr);
  EXPECT_NEAR(glfwGetTime() - start, 1.0, 0.004) << "60 frames in one second, not 60 oversleeps more";
  // A frame a whole frame late starts afresh instead of being made up.
  Work(3.0);
  kwClockSwapAndPace(1, 1, 1);
  double late = glfwGetTime();
  EXPECT_EQ(late, State().frameStart);
  kwClockSwapAndPace(1, 1, 1);
  EXPECT_NEAR(State().frameStart - late, 0.016666668, 1e-9);
}

// The rest after a frame's work ends where the present must start to be done
// by the deadline: it leaves room for the slowest recent present, not just the
// last one, so one slower present does not end past the deadline.
TEST_F(FrameClock, TheRestLeavesRoomForTheSlowestRecentPresent) {
  Start(0, 0.0, 0);
  kwClockSwapAndPace(1, 1, 1);
  kwClockMeasure(nullptr, 0, 0, 2, 16);  // past the first frame
  const double frame = 0.016666668, work = 0.005;
  struct Step {
    const char* what;
    double present;
    int frames;     // frames presented so
    double room;    // what the rest then leaves for the present
  } steps[] = {
      {"steady presents", 0.002, 3, 0.002},
      {"one slow present", 0.008, 1, 0.008},
      {"the slow one is still counted on", 0.002, 1, 0.008 * 0.97},
      {"and fades", 0.002, 10, 0.008 * std::pow(0.97, 11)},
      {"until the steady ones are the slowest", 0.002, 60, 0.002},
      {"a present longer than a frame leaves no rest", 0.030, 1, frame},
  };
  for (const Step& s : steps) {
    g_swapSeconds = s.present;
    for (int i = 0; i < s.frames; i++) kwClockSwapAndPace(1, 1, 1);
    Work(work * 60.0);
    const double rest = std::max(0.0, frame - work - s.room);
    EXPECT_NEAR(rest, kwClockGetFrameRest(), 1e-6) << s.what;
  }
}

// What happened in a frame, in order: "draw" (the game's frame), "finish"
// (the drawing waited for) and the sleeps with their lengths.
std::vector<std::pair<std::string, double>> g_events;
void RecordSleep(double seconds, void*) { g_events.push_back({"sleep", seconds}); }
void DrawFor5Ms() {
  g_events.push_back({"draw", 0.0});
  kwPlatformClockAdvance(0.005);
}
void FinishIn4Ms() {
  g_events.push_back({"finish", 0.0});
  kwPlatformClockAdvance(0.004);
}

// A frame's rest comes once its drawing is done, and is cut by the time the
// drawing took: the present still starts in time for the deadline.
TEST_F(FrameClock, AFramesRestFollowsTheFinishedDrawing) {
  kwFrameworkHooks hooks{};
  hooks.frame = DrawFor5Ms;
  hooks.finishDrawing = FinishIn4Ms;
  kwFrameworkSetHooks(&hooks);
  Start(0, 0.0, 0);
  g_swapSeconds = 0.001;
  kwFrame();  // the first frame
  kwPlatformClockSetSleepHook(RecordSleep, nullptr);
  g_events.clear();
  kwFrame();
  kwPlatformClockSetSleepHook(nullptr, nullptr);
  kwFrameworkSetHooks(nullptr);
  ASSERT_EQ(4u, g_events.size());
  EXPECT_EQ("sleep", g_events[0].first) << "to the deadline after the present";
  EXPECT_EQ("draw", g_events[1].first);
  EXPECT_EQ("finish", g_events[2].first);
  EXPECT_EQ("sleep", g_events[3].first);
  EXPECT_NEAR(0.016666668 - 0.005 - 0.004 - 0.001, g_events[3].second, 1e-6);
}

// The main loop gives the system heap's free pages back every few seconds:
// the graphics driver's big per-frame buffers leave free memory between live
// blocks, which would otherwise stay resident (a screen left alone grew by
// half a megabyte now and then). Here 48 MB of small blocks, of which every
// sixteenth stays: the frames give back what lies between.
TEST_F(FrameClock, TheMainLoopGivesTheSystemHeapsFreePagesBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator keeps freed blocks on purpose";
#endif
  kwFrameworkSetHooks(nullptr);
  std::vector<char*> blocks;
  for (int i = 0; i < 12288; i++) {
    blocks.push_back(static_cast<char*>(malloc(4000)));
    memset(blocks.back(), 1, 4000);
  }
  for (size_t i = 0; i < blocks.size(); i++)
    if (i % 16) free(blocks[i]), blocks[i] = nullptr;
  const long before = kwProbeResidentKb();
  for (int i = 0; i < KW_FREE_MEMORY_FRAMES; i++) kwFrame();
  const long after = kwProbeResidentKb();
  for (char* block : blocks) free(block);
  EXPECT_LT(after, before - 30000) << "resident KB before " << before << ", after " << after;
}

TEST_F(FrameClock, FramesArgumentIsOneOnTheFirstFrame) {
  Start(0, 0.0);
  double start = State().frameStart;
  kwClockSwapAndPace(3, 1, 1);
  EXPECT_NEAR(State().frameStart - start, 0.016666668, 1e-9);
  kwClockMeasure(nullptr, 0, 0, 2, 16);  // clears the first frame
  start = State().frameStart;
  kwClockSwapAndPace(3, 1, 1);
  EXPECT_NEAR(State().frameStart - start, 3 * 0.016666668, 1e-8);
}

TEST_F(FrameClock, WindowWithReliableSyncStillRunsFree) {
  Start(60, 0.0166, 0);
  ASSERT_FALSE(State().unreliableSync);
  kwClockSwapAndPace(1, 1, 1);  // kwFrame passes unsynchronised = 1 for a window
  EXPECT_EQ(g_swaps.back(), 1);
  EXPECT_GE(kwPlatformClockSleepCount(), 1);
}

TEST_F(FrameClock, SynchronisedSwapBusyWaitsToASixtySixthWithoutSleeping) {
  Start(60, 0.0166, 1);
  ASSERT_FALSE(State().unreliableSync);
  kwPlatformClockSetReadStep(0.0001);
  double start = State().frameStart;
  kwClockSwapAndPace(1, 0, 1);
  EXPECT_EQ(g_swaps.back(), 0);
  EXPECT_EQ(kwPlatformClockSleepCount(), 0);
  double length = State().frameStart - start;
  EXPECT_GE(length, 0.015151516);
  EXPECT_LT(length, 0.015151516 + 0.0005);
  // A swap that itself takes a whole frame is not lengthened.
  g_swapSeconds = 0.0166;
  start = State().frameStart;
  kwClockSwapAndPace(1, 0, 1);
  EXPECT_LT(State().frameStart - start, 0.0166 + 0.0005);
  EXPECT_EQ(kwPlatformClockSleepCount(), 0);
}

TEST_F(FrameClock, NotPresentingNeitherSwapsNorWaitsWhenSynchronised) {
  Start(60, 0.0166, 1);
  kwPlatformClockSetReadStep(0.0001);
  double start = State().frameStart;
  kwClockSwapAndPace(1, 0, 0);
  EXPECT_TRUE(g_swaps.empty());
  EXPECT_LT(State().frameStart - start, 0.001);
}

TEST_F(FrameClock, TimerSetBackDoesNotHangThePacing) {
  Start(0, 0.0);
  kwPlatformClockAdvance(1000.0);
  kwClockSwapAndPace(1, 1, 1);
  glfwSetTime(0.0);  // behind the frame start
  kwClockSwapAndPace(1, 1, 1);
  EXPECT_LE(kwPlatformClockSleptSeconds(), 2 * 0.016666668 + 1e-9);
}

TEST_F(FrameClock, SmoothedFrameTimeFollowsTheFrameLength) {
  Start(0, 0.0);
  double smoothed = State().smoothedFrameTime;
  EXPECT_EQ(smoothed, 0.0);
  kwClockSwapAndPace(1, 1, 1);
  EXPECT_NEAR(State().smoothedFrameTime, 0.016666668 * 0.13, 1e-9);
}

TEST_F(FrameClock, FirstMeasureReturnsOneInModesZeroToTwo) {
  for (int mode : {0, 1, 2}) {
    Start(0, 0.0);
    Work(5.0);
    EXPECT_EQ(kwClockMeasure(nullptr, 0, 1, mode, 16), 1) << mode;
    EXPECT_FALSE(State().firstFrame) << mode;
  }
  // Mode 3 keeps the first-frame flag.
  Start(0, 0.0);
  Work(5.0);
  EXPECT_EQ(kwClockMeasure(nullptr, 0, 1, 3, 16), 1);
  EXPECT_TRUE(State().firstFrame);
}

TEST_F(FrameClock, ModeZeroCountsStepsFromTheLoad) {
  Start(0, 0.0);
  Work(2.5);
  EXPECT_EQ(kwClockMeasure(nullptr, 0, 0, 0, 16), 1);  // first frame: load A = 2.5
  EXPECT_FLOAT_EQ(State().loadA, 2.5f);
  EXPECT_EQ(kwClockMeasure(nullptr, 0, 0, 0, 16), 3);
  EXPECT_EQ(kwClockMeasure(nullptr, 0, 0, 0, 2), 2);  // capped
  // The load rises fast (0.13) and falls slowly (0.03).
  Work(1.0);  // f = 3.5
  kwClockMeasure(nullptr, 0, 0, 0, 16);
  EXPECT_NEAR(State().loadA, 2.5f + (3.5f - 2.5f) * 0.13f, 1e-4);
  kwClockSwapAndPace(1, 1, 1);  // new frame: f about 0
  float a = State().loadA;
  kwClockMeasure(nullptr, 0, 0, 0, 16);
  EXPECT_NEAR(State().loadA, a - a * 0.03f, 1e-4);
}

TEST_F(FrameClock, ModeZeroUsesTheFrameTimeOnceFramesAreLong) {
  Start(0, 0.0);
  kwClockMeasure(nullptr, 0, 0, 0, 16);
  // Frames of 50 ms pull the smoothed frame time over 0.024 s.
  for (int i = 0; i < 20; i++) {
    kwPlatformClockAdvance(0.05);
    kwClockSwapAndPace(1, 1, 1);
  }
  double smoothed = State().smoothedFrameTime;
  ASSERT_GE(smoothed, 0.024);
  EXPECT_EQ(kwClockMeasure(nullptr, 0, 0, 0, 16), static_cast<int>(smoothed * 62.499997) + 1);
}

TEST_F(FrameClock, StatisticsWordsWrittenByEachMode) {
  struct Row {
    int mode;
    bool written[6];
  } rows[] = {
      {0, {true, true, true, true, false, false}},
      {1, {true, true, true, true, true, true}},
      {2, {false, true, true, true, false, false}},
      {3, {true, false, false, false, true, true}},
      {7, {false, false, false, false, false, false}},
  };
  for (const Row& row : rows) {
    Start(0, 0.0);
    kwClockMeasure(nullptr, 0, 0, 2, 16);  // past the first frame
    Work(0.5);
    kwClockStats stats;
    for (int& w : stats.words) w = -7;
    kwClockMeasure(&stats, 0, 0, row.mode, 16);
    for (int i = 0; i < 6; i++) EXPECT_EQ(stats.words[i] != -7, row.written[i]) << "mode " << row.mode << " word " << i;
  }
  Start(32, 0.0);  // 1/32 s frames keep the values exact
  kwClockMeasure(nullptr, 0, 0, 2, 16);
  kwPlatformClockAdvance(1.0 / 64);
  kwClockStats stats{};
  g_finishes = 0;
  kwClockMeasure(&stats, 0, 0, 1, 16);
  EXPECT_EQ(stats.words[0], 32);
  EXPECT_EQ(stats.words[1], 1);
  EXPECT_EQ(stats.words[3], 480);  // half a frame of 960 lines
  EXPECT_EQ(stats.words[5], 480);
  EXPECT_EQ(g_finishes, 2);
}

TEST_F(FrameClock, ModeOneStepsFromTheTwoLoads) {
  Start(60, 0.0166);  // swap cost about one frame
  kwClockMeasure(nullptr, 0, 0, 1, 16);
  Work(2.5);
  kwClockMeasure(nullptr, 0, 1, 1, 16);
  // load A moves 3% toward 2.5; load B is 2.5 and above the swap cost.
  EXPECT_EQ(State().lastSteps, 3);
  kwClockSwapAndPace(1, 1, 1);
  kwClockMeasure(nullptr, 0, 1, 1, 16);  // load B about 0, below load A
  EXPECT_EQ(State().lastSteps, static_cast<int>(State().loadA) + 1);
}

TEST_F(FrameClock, SlowModeAfterThreeFramesInARowWithMoreThanOneStep) {
  Start(0, 0.0);
  EXPECT_EQ(kwClockMeasure(nullptr, 0, 1, 2, 16), 1);  // first frame
  Work(1.5);                                              // mode 2: 2 steps
  EXPECT_EQ(kwClockMeasure(nullptr, 0, 1, 2, 16), 1);
  EXPECT_EQ(kwClockMeasure(nullptr, 0, 1, 2, 16), 1);
  EXPECT_FALSE(State().slow);
  EXPECT_EQ(kwClockMeasure(nullptr, 0, 1, 2, 16), 2);
  EXPECT_TRUE(State().slow);
  EXPECT_EQ(kwClockMeasure(nullptr, 0, 1, 2, 1), 1);  // capped
  // Slow mode stays, whatever the load, until the clock starts again.
  kwClockSwapAndPace(1, 1, 1);
  EXPECT_EQ(kwClockMeasure(nullptr, 0, 1, 2, 16), 1);
  EXPECT_TRUE(State().slow);
  Start(0, 0.0);
  EXPECT_FALSE(State().slow);
}

TEST_F(FrameClock, WithoutTrackingTheTailAlwaysAnswersOne) {
  Start(0, 0.0);
  kwClockMeasure(nullptr, 0, 0, 2, 16);
  Work(4.0);
  for (int i = 0; i < 5; i++) EXPECT_EQ(kwClockMeasure(nullptr, 0, 0, 2, 16), 1);
  EXPECT_FALSE(State().slow);
  EXPECT_EQ(State().overCount, 0);
}

TEST_F(FrameClock, FramesCountSixtiethsAboveSixtyHertz) {
  struct Row {
    int refresh;
    double seconds;
    double frames;
  } rows[] = {{75, 1.0 / 60, 1.0}, {120, 0.5, 30.0}, {60, 1.0 / 60, 1.0}, {30, 1.0 / 30, 1.0}, {0, 0.25, 15.0}};
  for (const Row& row : rows) {
    Start(row.refresh, 0.0);
    kwPlatformClockAdvance(row.seconds);
    EXPECT_NEAR(kwClockGetFrames(), row.frames, 1e-6) << row.refresh;
  }
  Start(32, 0.0);
  kwPlatformClockAdvance(1.0 / 64);
  EXPECT_EQ(kwClockGetTicks(), 480);  // half a frame of 960 lines
}

TEST_F(FrameClock, ResetCountsFromTheResetAndSetTimeKeepsPacing) {
  Start(0, 0.0);
  kwPlatformClockAdvance(123.0);
  kwClockSwapAndPace(1, 1, 1);
  Work(0.5);
  kwClockReset();
  EXPECT_EQ(glfwGetTime(), 0.0);
  EXPECT_EQ(kwClockGetFrames(), 0.0);
  EXPECT_EQ(State().smoothedFrameTime, 0.0);
  Work(1.0);
  EXPECT_NEAR(kwClockGetFrames(), 1.0, 1e-9);
  kwClockSetTime(50.0);
  EXPECT_EQ(kwClockGetTime(), 50.0);
  EXPECT_EQ(kwClockGetFrames(), 0.0);
}

TEST_F(FrameClock, LoadBarsForceFreeRunning) {
  Start(60, 0.0166, 1);
  ASSERT_FALSE(State().unreliableSync);
  kwPlatformClockSetReadStep(0.0001);  // lets the synchronised wait end
  kwClockMeasure(nullptr, 1, 0, 2, 16);  // first frame: no bars yet
  EXPECT_FALSE(State().barsShown);
  kwClockMeasure(nullptr, 1, 0, 2, 16);
  EXPECT_TRUE(State().barsShown);
  kwClockSwapAndPace(1, 0, 1);
  EXPECT_EQ(g_swaps.back(), 1);
  kwClockMeasure(nullptr, 0, 0, 2, 16);
  EXPECT_FALSE(State().barsShown);
  kwClockSwapAndPace(1, 0, 1);
  EXPECT_EQ(g_swaps.back(), 0);
}

// The frame trace: a game frame of 2 ms (30 ms in the ninth traced frame)
// after a module of 0.5 ms and one without a frame, presents of 1 ms.
int g_tracedFrame = 0;
void GameFrameOf2MsOr30() {
  kwPlatformClockAdvance(g_tracedFrame++ == 8 ? 0.030 : 0.002);
}
void ModuleOfHalfAMs() { kwPlatformClockAdvance(0.0005); }

std::vector<std::string> TraceLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("frame ", 0) == 0) lines.push_back(line);
  return lines;
}

// The first number after " NAME " in a trace line.
double Field(const std::string& line, const std::string& name) {
  size_t at = line.find(" " + name + " ");
  return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + name.size() + 2);
}

class FrameTrace : public FrameClock {
 protected:
  void RunFrames(double over, int frames, void (*game)() = GameFrameOf2MsOr30) {
    kwFrameworkHooks hooks{};
    hooks.modules[0].frame = ModuleOfHalfAMs;
    hooks.moduleCount = 2;
    hooks.frame = game;
    kwFrameworkSetHooks(&hooks);
    Start(0, 0.0, 0);
    g_swapSeconds = 0.001;
    g_tracedFrame = -1;
    kwFrame();  // the clock's first frame, before the trace
    ASSERT_TRUE(kwFrameTraceStart(path_.c_str(), over));
    g_tracedFrame = 0;
    for (int i = 0; i < frames; i++) kwFrame();
    kwFrameTraceStop();
    kwFrameworkSetHooks(nullptr);
  }
  packtest::TempDir dir_;
  std::string path_ = dir_.Path() + "/trace";
};

// The late frame is the one whose game frame started late: the frame after the
// slow one. It comes with the four before it, each split into its parts; the
// steady frames before those are not written.
TEST_F(FrameTrace, ALateFrameComesWithTheFramesBeforeItSplitIntoTheirParts) {
  RunFrames(kwFrameTraceThreshold(nullptr), 12);
  std::vector<std::string> lines = TraceLines(path_);
  ASSERT_EQ(5u, lines.size());
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(0u, lines[i].find("frame " + std::to_string(5 + i) + " at ")) << lines[i];
    EXPECT_EQ(i == 4, lines[i].size() > 5 && lines[i].compare(lines[i].size() - 5, 5, " late") == 0) << lines[i];
  }
  // The program truncates toward zero, so the printed figures may end a hundredth short.
  struct Part {
    int line;
    const char* name;
    double ms;
  } parts[] = {{0, "interval", 16.67}, {0, "presents", 16.67}, {0, "present", 1.0}, {0, "pace", 0.0},
               {0, "modules", 0.5},    {0, "game", 2.0},       {0, "finish", 0.0}, {0, "rest", 13.17},
               {3, "game", 30.0},      {3, "rest", 0.0},
               // No sleep: the present follows the slow frame at once, half a frame late.
               {4, "interval", 31.5},  {4, "presents", 31.5},  {4, "pace", 0.0}};
  for (const Part& part : parts) EXPECT_NEAR(part.ms, Field(lines[part.line], part.name), 0.015) << lines[part.line];
  EXPECT_NE(std::string::npos, lines[0].find("modules 0.4")) << "then the module without a frame: " << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find(",0.00 game")) << lines[0];
}

TEST_F(FrameTrace, AThresholdOfZeroWritesEveryFrameAndNoPathNone) {
  RunFrames(0.0, 12);
  std::vector<std::string> lines = TraceLines(path_);
  ASSERT_EQ(12u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("frame 0 at ")) << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("interval - presents - ")) << "no frame before the first";
  EXPECT_TRUE(kwFrameTraceStart(nullptr, 0.0));
  EXPECT_FALSE(kwFrameTraceOn());
  EXPECT_FALSE(kwFrameTraceStart((dir_.Path() + "/no/such/dir/trace").c_str(), 0.0));
  EXPECT_FALSE(kwFrameTraceOn());
}

// Game frames of 2 ms that set the game's clock as the online game does: a
// guest's join sets it on to the creator's (frame 2), a frame of 200 ms sets
// it back to 0 halfway through (frame 6, as the lobby's set-up does), and
// frame 9 moves the timer on alone (glfwSetTime). Each game frame's start is
// kept by the game's clock less how far the frames moved it.
double g_clockMoved = 0.0;
std::vector<double> g_gameStarts;
void MoveGameClock(double to, void (*set)(double)) {
  g_clockMoved += to - glfwGetTime();
  set(to);
}
void GameFrameSettingTheClock() {
  const int frame = g_tracedFrame++;
  if (frame >= 0) g_gameStarts.push_back(glfwGetTime() - g_clockMoved);
  kwPlatformClockAdvance(frame == 6 ? 0.1 : 0.002);
  if (frame == 2) MoveGameClock(glfwGetTime() + 9.25, kwClockSetTime);
  if (frame == 6) MoveGameClock(0.0, [](double) { kwClockReset(); });
  if (frame == 6) kwPlatformClockAdvance(0.1);
  if (frame == 9) MoveGameClock(glfwGetTime() + 3.6, glfwSetTime);
}

// The game's clock set on or back leaves every frame its length: each
// interval is the time that passed between the two game frames' starts (no
// frame of seconds, none hidden), the long one included.
TEST_F(FrameTrace, SettingTheGameClockLeavesEveryFrameItsLength) {
  g_clockMoved = 0.0;
  g_gameStarts.clear();
  RunFrames(0.0, 12, GameFrameSettingTheClock);
  std::vector<std::string> lines = TraceLines(path_);
  ASSERT_EQ(12u, lines.size());
  ASSERT_EQ(12u, g_gameStarts.size());
  double at = 0.0;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& line = lines[i];
    double when = 0.0;
    ASSERT_EQ(1, sscanf(line.c_str(), "frame %*d at %lf ", &when)) << line;
    EXPECT_NEAR(i == 6 ? 200.0 : 2.0, Field(line, "game"), 0.015) << line;
    if (i == 0) {
      at = when;
      continue;
    }
    const double passed = (g_gameStarts[i] - g_gameStarts[i - 1]) * 1000.0;
    if (i == 7) {
      EXPECT_GT(passed, 200.0) << "the frame after the long one";
    }
    EXPECT_NEAR(passed, Field(line, "interval"), 0.015) << line;
    EXPECT_NEAR(passed, (when - at) * 1000.0, 1e-3) << line;
    // Every present took its 1 ms with no pace before the game frame.
    EXPECT_NEAR(passed, Field(line, "presents"), 0.015) << line;
    at = when;
  }
}

// A frame the game left undrawn (its picture unchanged) is not presented:
// no swap, but the window's events are read as a swap reads them, the frame
// keeps its 1/60 s deadline, and the trace marks it skipped.
int g_drawn = 1;
int FrameDrawn() { return g_drawn; }
void GameFrameOf2Ms() { kwPlatformClockAdvance(0.002); }
// The renderer's swap presents through the window layer, which then reads the events.
void SwapThroughTheWindow(int unsynchronised) {
  g_swaps.push_back(unsynchronised);
  glfwSwapBuffers();
}

TEST_F(FrameTrace, AnUndrawnFrameIsNotPresentedYetReadsTheWindowOnItsDeadline) {
  kwGlfwUseHeadless(true);
  kwHeadlessReset();
  ASSERT_EQ(1, glfwInit());
  ASSERT_EQ(1, glfwOpenWindow(640, 960, 8, 8, 8, 0, 32, 0, GLFW_WINDOW));
  kwFrameworkHooks hooks{};
  hooks.frame = GameFrameOf2Ms;
  hooks.frameDrawn = FrameDrawn;
  kwFrameworkSetHooks(&hooks);
  kwDisplayInfo info = Display(0, 0);
  kwClockInit(&info, Spare, SwapThroughTheWindow, Finish);
  g_swaps.clear();
  kwFrame();  // the clock's first frame, before the trace
  ASSERT_TRUE(kwFrameTraceStart(path_.c_str(), 0.0));
  const int drawn[] = {1, 0, 0, 1, 0, 1};
  for (int d : drawn) {
    g_drawn = d;
    const size_t swaps = g_swaps.size();
    const long polls = kwHeadlessPollCount();
    const double start = State().frameStart;
    kwFrame();
    EXPECT_EQ(swaps + d, g_swaps.size());
    EXPECT_EQ(d, kwClockPresented());
    EXPECT_EQ(polls + 1, kwHeadlessPollCount()) << "the window is read once a frame, presented or not";
    EXPECT_NEAR(0.016666668, State().frameStart - start, 1e-9) << "the same deadlines";
  }
  kwFrameTraceStop();
  kwFrameworkSetHooks(nullptr);
  glfwTerminate();
  kwGlfwUseHeadless(false);
  std::vector<std::string> lines = TraceLines(path_);
  ASSERT_EQ(6u, lines.size());
  for (size_t i = 0; i < lines.size(); i++) {
    // After the rest; a frame after the first one is also "late" past a threshold of 0.
    const std::string mark = drawn[i] ? "presented" : "skipped";
    EXPECT_TRUE(std::regex_search(lines[i], std::regex(" rest [0-9.]+/[0-9.]+ " + mark + (i > 0 ? " late$" : "$"))))
        << lines[i];
  }
}

// The lobby sets the timer back to 0 with its own clock: an undrawn frame,
// whose rest has no present to stop at, still sleeps a frame at most.
TEST_F(FrameClock, ATimerSetBackGivesAnUndrawnFrameAFrameOfRestAtMost) {
  kwFrameworkHooks hooks{};
  hooks.frameDrawn = [] { return 0; };
  kwFrameworkSetHooks(&hooks);
  Start(0, 0.0, 0);
  kwPlatformClockAdvance(30.0);
  kwFrame();
  glfwSetTime(0.0);  // behind the frame start, as the lobby's reset leaves it
  const double slept = kwPlatformClockSleptSeconds();
  kwFrame();
  EXPECT_LE(kwPlatformClockSleptSeconds() - slept, 2 * 0.016666668 + 1e-9);
  EXPECT_LE(kwClockGetFrameRest(0), 0.016666668 + 1e-9);
  kwFrameworkSetHooks(nullptr);
}

TEST(FrameTraceThreshold, MillisecondsFromTheEnvironment) {
  const double fallback = 1.0 / 60.0 + 0.004;
  struct Row {
    const char* text;
    double seconds;
  } rows[] = {{nullptr, fallback}, {"", fallback},     {"abc", fallback}, {"-1", fallback},
              {"12x", fallback},   {"1001", fallback}, {"nan", fallback}, {"0", 0.0},
              {"25", 0.025},       {"16.5", 0.0165},   {"1000", 1.0}};
  for (const Row& row : rows)
    EXPECT_DOUBLE_EQ(row.seconds, kwFrameTraceThreshold(row.text)) << (row.text ? row.text : "null");
}

}  // namespace
