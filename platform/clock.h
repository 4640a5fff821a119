// The one clock behind glfwGetTime, glfwSetTime and glfwSleep: the real one
// (steady clock, thread sleep) or a fake one for tests, moved only by hand and
// by sleeps. Every sleep of the program goes through here. Safe from any thread.
#pragma once

// Seconds since the clock's origin (glfwSetTime moves the origin).
double kwPlatformTime();
// Makes kwPlatformTime read `seconds` now.
void kwPlatformSetTime(double seconds);
// Sleeps (real) or advances the time (fake); nothing for 0 or less.
void kwPlatformSleep(double seconds);
// Seconds of a monotonic clock that setting the time never moves: the real
// one's steady clock (CLOCK_MONOTONIC) from its own origin; the fake one's
// sleeps, advances and read steps since it was selected (reading this one
// moves nothing). What frames are timed by.
double kwPlatformMonotonicSeconds();
// The same clock in whole milliseconds, for seeding and for counting the run.
unsigned long long kwPlatformMilliseconds();

// true: the fake clock, starting at 0 with no hook; false: the real clock,
// starting at 0 now. Either way the time reads 0 right after the call.
void kwPlatformClockUseFake(bool fake);
bool kwPlatformClockIsFake();
// Fake clock only (ignored on the real one): moves the time on by `seconds`.
void kwPlatformClockAdvance(double seconds);
// Fake clock only: called after each sleep has advanced the time, with the
// seconds slept; null removes it. The hook may advance the time itself.
void kwPlatformClockSetSleepHook(void (*hook)(double seconds, void* user), void* user);
// Fake clock only: every read of the time moves it on by `seconds` afterwards
// (0, the default, turns this off), so that busy-waits on the timer end.
void kwPlatformClockSetReadStep(double seconds);
// Fake clock only: the number of sleeps and the total seconds slept since the
// fake clock was selected.
long kwPlatformClockSleepCount();
double kwPlatformClockSleptSeconds();
