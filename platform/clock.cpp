// The program's one clock: steady_clock with a movable origin, or a fake time
// that only sleeps and tests move.
#include "platform/clock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Everything the clock functions share, read and written under the mutex. The real clock uses only
// origin; the remaining values serve the fake one and return to zero whenever a clock is selected.
// The real origin is first taken when State() is first called, not at program start.
struct ClockState {
  std::mutex mutex;
  bool fake = false;
  SteadyClock::time_point origin = SteadyClock::now();
  // The fake time is its monotonic count less an origin that setting the time moves.
  double fakeElapsed = 0.0;
  double fakeOrigin = 0.0;
  double readStep = 0.0;
  void (*hook)(double, void*) = nullptr;
  void* hookUser = nullptr;
  long sleepCount = 0;
  double slept = 0.0;
};

ClockState& State() {
  static ClockState* state = new ClockState;  // never destroyed: worker threads may outlive exit
  return *state;
}

double SecondsSince(SteadyClock::time_point origin) {
  return std::chrono::duration<double>(SteadyClock::now() - origin).count();
}

}  // namespace

double kwPlatformTime() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.fake) return SecondsSince(s.origin);
  double now = s.fakeElapsed - s.fakeOrigin;
  // The step is added after the value is taken: with a step of 0.5 successive reads give 0, 0.5,
  // 1.
  s.fakeElapsed += s.readStep;
  return now;
}

void kwPlatformSetTime(double seconds) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.fake) {
    // Moves the origin and not the count, so kwPlatformMonotonicSeconds is unaffected. At a count
    // of 5, setting 2 makes the origin 3, and a sleep of 1 then reads 6 - 3 = 3.
    s.fakeOrigin = s.fakeElapsed - seconds;
  } else {
    // The cast is needed because seconds in a double do not convert implicitly to the steady
    // clock's whole ticks.
    s.origin = SteadyClock::now() - std::chrono::duration_cast<SteadyClock::duration>(
                                        std::chrono::duration<double>(seconds));
  }
}

void kwPlatformSleep(double seconds) {
  // Written as a negation so that NaN returns here too.
  if (!(seconds > 0.0)) return;
  ClockState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.fake) {
    // Released first, or every other thread reading the clock would wait out the sleep.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return;
  }
  s.fakeElapsed += seconds;
  s.sleepCount++;
  s.slept += seconds;
  // Hook and user are copied under the lock and called without it, since the hook may call clock
  // functions and the mutex is not recursive. The user data must outlive a call already under way,
  // even if the hook is replaced meanwhile.
  void (*hook)(double, void*) = s.hook;
  void* user = s.hookUser;
  lock.unlock();
  if (hook) hook(seconds, user);
}

double kwPlatformMonotonicSeconds() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.fake) return s.fakeElapsed;
  return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
}

unsigned long long kwPlatformMilliseconds() {
  // Fractions are cut off, not rounded: 1.9996 s gives 1999.
  return static_cast<unsigned long long>(kwPlatformMonotonicSeconds() * 1000.0);
}

void kwPlatformClockUseFake(bool fake) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Selecting the clock already in use resets it as well, hook and counters included.
  s.fake = fake;
  s.origin = SteadyClock::now();
  s.fakeElapsed = 0.0;
  s.fakeOrigin = 0.0;
  s.readStep = 0.0;
  s.hook = nullptr;
  s.hookUser = nullptr;
  s.sleepCount = 0;
  s.slept = 0.0;
}

bool kwPlatformClockIsFake() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.fake;
}

void kwPlatformClockAdvance(double seconds) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.fake) s.fakeElapsed += seconds;
}

void kwPlatformClockSetSleepHook(void (*hook)(double seconds, void* user), void* user) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The fake clock has to be selected before the hook is set, and selecting it again drops the
  // hook.
  if (!s.fake) return;
  s.hook = hook;
  s.hookUser = user;
}

void kwPlatformClockSetReadStep(double seconds) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Negative values and NaN become 0, so a read never turns the time back.
  if (s.fake) s.readStep = seconds > 0.0 ? seconds : 0.0;
}

// Sleeps of 0 or less are not counted, as they return before reaching the counters.
long kwPlatformClockSleepCount() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.sleepCount;
}

double kwPlatformClockSleptSeconds() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.slept;
}
