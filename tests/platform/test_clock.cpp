// The one clock behind the GLFW 2 timer: the fake one tests drive, and the real one.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/glfw2.h"

namespace {

// Drives the timer through its fake clock, which moves only when told, and through the real one.
// Sleeps and advances feed one monotonic count, while glfwSetTime moves only what glfwGetTime
// reports. The choice of clock outlasts a test, so the fixture turns the fake on before each of
// its tests and off afterwards, and the plain tests switch clocks themselves.
class FakeClock : public ::testing::Test {
 protected:
  void SetUp() override { kwPlatformClockUseFake(true); }
  void TearDown() override { kwPlatformClockUseFake(false); }
};

TEST_F(FakeClock, MovesOnlyByHandAndBySleeps) {
  EXPECT_EQ(glfwGetTime(), 0.0);
  EXPECT_EQ(glfwGetTime(), 0.0);
  kwPlatformClockAdvance(1.25);
  EXPECT_EQ(glfwGetTime(), 1.25);
  glfwSleep(0.5);
  EXPECT_EQ(glfwGetTime(), 1.75);
  glfwSleep(0.0);
  glfwSleep(-3.0);
  EXPECT_EQ(glfwGetTime(), 1.75);
  // Of the three sleeps only the 0.5 one counts: zero and negative lengths neither move the time
  // nor raise the count.
  EXPECT_EQ(kwPlatformClockSleepCount(), 1);
  EXPECT_EQ(kwPlatformClockSleptSeconds(), 0.5);
  glfwSetTime(10.0);
  EXPECT_EQ(glfwGetTime(), 10.0);
  // 1.25 advanced plus 0.5 slept is 1750 ms, though glfwGetTime now says 10.
  EXPECT_EQ(kwPlatformMilliseconds(), 1750u) << "setting the time leaves the monotonic count";
}

// Both clocks: setting the time (the game restarts its clock at points of its
// own) moves glfwGetTime and never the monotonic milliseconds.
TEST(Clocks, SettingTheTimeLeavesTheMonotonicCount) {
  for (bool fake : {true, false}) {
    kwPlatformClockUseFake(fake);
    glfwSleep(0.02);
    const unsigned long long before = kwPlatformMilliseconds();
    glfwSetTime(0.0);
    EXPECT_LT(glfwGetTime(), 0.01) << fake;
    glfwSleep(0.02);
    const unsigned long long after = kwPlatformMilliseconds();
    EXPECT_GE(after, before + 19) << fake;
    // The fake may show no more than the 20 ms slept. The real clock gets a wide bound, since a
    // busy machine can wake the thread late.
    EXPECT_LT(after, before + (fake ? 21 : 5000)) << fake;
    glfwSetTime(500.0);
    EXPECT_GE(glfwGetTime(), 500.0) << fake;
    EXPECT_LT(kwPlatformMilliseconds(), after + (fake ? 1 : 5000)) << fake;
    EXPECT_GE(kwPlatformMilliseconds(), after) << fake;
    kwPlatformClockUseFake(false);
  }
}

// The monotonic seconds and milliseconds are one clock: the fake one counts
// its sleeps and advances to the bit, the real one reads finer than a
// millisecond; setting the time moves neither.
TEST(Clocks, MonotonicSecondsAndMillisecondsAreOneClock) {
  kwPlatformClockUseFake(true);
  EXPECT_EQ(kwPlatformMonotonicSeconds(), 0.0);
  glfwSleep(0.0205);
  kwPlatformClockAdvance(0.25);
  glfwSetTime(-40.0);
  EXPECT_EQ(kwPlatformMonotonicSeconds(), 0.2705);
  EXPECT_EQ(kwPlatformMonotonicSeconds(), 0.2705) << "reading it moves nothing";
  // 270.5 ms is cut down to 270, not rounded up.
  EXPECT_EQ(kwPlatformMilliseconds(), 270u);
  kwPlatformClockUseFake(false);
  bool finer = false;
  for (int i = 0; i < 20; i++) {
    const double before = kwPlatformMonotonicSeconds();
    const unsigned long long ms = kwPlatformMilliseconds();
    // The timer jumps between 0 and a million seconds inside the measured span, so a leak into the
    // monotonic clock would break the bounds below.
    glfwSetTime(i % 2 ? 1e6 : 0.0);
    const double after = kwPlatformMonotonicSeconds();
    // The millisecond read lies between the two second reads, so its value must too, once they are
    // cut the same way.
    EXPECT_LE(static_cast<unsigned long long>(before * 1000.0), ms);
    EXPECT_LE(ms, static_cast<unsigned long long>(after * 1000.0));
    EXPECT_GE(after, before);
    EXPECT_LT(after - before, 1.0);
    finer = finer || (after > before && after - before < 0.001);
  }
  EXPECT_TRUE(finer) << "two reads a moment apart differ by less than a millisecond";
}

struct HookLog {
  std::vector<double> sleeps;
};

// The user pointer must be the HookLog given at registration, and that log must outlive the hook.
void RecordSleep(double seconds, void* user) {
  static_cast<HookLog*>(user)->sleeps.push_back(seconds);
  kwPlatformClockAdvance(0.001);  // a hook may move the time itself
}

TEST_F(FakeClock, SleepHookSeesEverySleepAfterTheAdvance) {
  HookLog log;
  kwPlatformClockSetSleepHook(RecordSleep, &log);
  glfwSleep(0.016);
  glfwSleep(0.25);
  ASSERT_EQ(log.sleeps.size(), 2u);
  EXPECT_EQ(log.sleeps[0], 0.016);
  EXPECT_EQ(log.sleeps[1], 0.25);
  // The extra 0.002 is the hook's own 0.001 advance, made once for each of the two sleeps.
  EXPECT_DOUBLE_EQ(glfwGetTime(), 0.016 + 0.25 + 0.002);
  kwPlatformClockSetSleepHook(nullptr, nullptr);
  glfwSleep(1.0);
  EXPECT_EQ(log.sleeps.size(), 2u);
}

TEST_F(FakeClock, ReadStepEndsBusyWaits) {
  // Without a step the fake time would stand still and the loop below would never end. At 0.001 a
  // read, ten reads pass before it sees 0.01.
  kwPlatformClockSetReadStep(0.001);
  int reads = 0;
  while (glfwGetTime() < 0.01) reads++;
  EXPECT_EQ(reads, 10);
  kwPlatformClockSetReadStep(0.0);
  double t = glfwGetTime();
  EXPECT_EQ(glfwGetTime(), t);
}

TEST_F(FakeClock, SwitchingBackToRealClearsTheFake) {
  kwPlatformClockAdvance(5.0);
  kwPlatformClockUseFake(false);
  EXPECT_FALSE(kwPlatformClockIsFake());
  EXPECT_LT(glfwGetTime(), 1.0);
  kwPlatformClockAdvance(100.0);  // ignored by the real clock
  EXPECT_LT(glfwGetTime(), 1.0);
  kwPlatformClockUseFake(true);
  // Turning the fake on again starts from zero; the 5 seconds advanced earlier are gone.
  EXPECT_EQ(glfwGetTime(), 0.0);
}

TEST_F(FakeClock, SleepsFromSeveralThreadsAllCount) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++)
    threads.emplace_back([] {
      for (int j = 0; j < 100; j++) glfwSleep(0.5);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(kwPlatformClockSleepCount(), 400);
  // 4 threads x 100 sleeps x 0.5 is 200. Halves add without rounding, so the exact comparison
  // holds in whatever order the threads run.
  EXPECT_EQ(glfwGetTime(), 200.0);
}

TEST(RealClock, IsMonotonicAndSettable) {
  kwPlatformClockUseFake(false);
  glfwSetTime(100.0);
  double a = glfwGetTime();
  EXPECT_GE(a, 100.0);
  EXPECT_LT(a, 101.0);
  glfwSleep(0.01);
  double b = glfwGetTime();
  // Asks for slightly less than the 0.01 slept, to leave room for timer rounding.
  EXPECT_GE(b - a, 0.009);
  glfwSetTime(0.0);
  EXPECT_LT(glfwGetTime(), 1.0);
}

}  // namespace
