// Frame clock: presentation, pacing to 1/60 s and the per-frame load measure.
// Paces by the window library's timer and sleep (platform/glfw2.h), which the
// game sets; what a swap takes is timed by the monotonic clock. The load bars
// are the renderer's, drawn through the start-up's hooks.
#include "engine/framework/frame_clock.h"

#include <algorithm>
#include <climits>

#include "engine/framework/frame_trace.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"

namespace {

// Single-precision constants the pacing and the measure are defined with.
const float kFreeFrame = 0.016666668f;   // 1/60 s
const float kSyncFrame = 0.015151516f;   // 1/66 s
const double kStepsPerSecond = 62.499997; // 1 / 0.016f
const double kSlowFrameTime = 0.024;
const double kPresentFade = 0.97;  // a slow present is still counted on a second later at a fifth

struct ClockState {
  bool started = false;
  bool firstFrame = false;
  bool unreliable = false;
  bool barsShown = false;
  bool slow = false;
  bool presented = false;  // by the last kwClockSwapAndPace
  kwClockSpareFn spare = nullptr;
  kwClockSwapFn swap = nullptr;
  kwClockFinishFn finish = nullptr;
  kwDisplayInfo info{};
  int rate = 60;
  double period = 1.0 / 60.0;
  float swapCost = 0.0f;
  double frameStart = 0.0;
  double smoothed = 0.0;
  double lastPresent = 0.0;  // seconds the last free-running presentation took
  double presentPeak = 0.0;  // the slowest recent one, fading by kPresentFade a frame
  float loadA = 0.0f;
  float loadB = 0.0f;
  int overCount = 0;
  int lastSteps = 1;
};

ClockState c;

// Truncation toward zero, kept inside int so that a wild time cannot overflow.
int Trunc(double value) {
  if (!(value == value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

void WriteLoadA(kwClockStats* stats) {
  if (!stats) return;
  stats->words[1] = 1;
  stats->words[2] = Trunc(c.loadA * 100.0f);
  stats->words[3] = kwClockGetTicks();
}

void WriteLoadB(kwClockStats* stats) {
  if (!stats) return;
  stats->words[4] = Trunc(c.loadB * 100.0f);
  stats->words[5] = kwClockGetTicks();
  stats->words[0] = c.rate;
}

// The end of modes 1, 2 and the unknown ones: first-frame rule, slow-mode
// tracking, load bars, cap.
int Tail(int steps, int drawBars, int trackSlow, unsigned char maxSteps) {
  if (c.firstFrame) {
    c.firstFrame = false;
    return 1;
  }
  if (steps == 1 || !trackSlow) {
    c.overCount = 0;
  } else if (!c.slow) {
    c.overCount++;
    if (c.overCount > 2) {
      c.overCount = 0;
      c.slow = true;
    }
  } else {
    c.overCount = steps > c.lastSteps ? 1 : 0;
  }
  c.lastSteps = steps;
  int result = c.slow ? steps : 1;
  if (drawBars) {
    c.barsShown = true;
    if (const auto draw = kwFrameworkGetHooks()->drawLoadBars) draw(c.loadA, c.loadB, &c.info);
  } else {
    c.barsShown = false;
  }
  return result < maxSteps ? result : maxSteps;
}

}  // namespace

void kwClockInit(const kwDisplayInfo* info, kwClockSpareFn spare, kwClockSwapFn swap,
                 kwClockFinishFn finish) {
  c.unreliable = false;
  c.barsShown = false;
  c.spare = spare;
  c.swap = swap;
  c.finish = finish;
  if (!spare || !swap || !finish) {
    c.started = false;
    return;
  }
  if (!info) return;
  c.slow = false;
  c.overCount = 0;
  c.lastSteps = 1;
  c.firstFrame = true;
  c.lastPresent = c.presentPeak = 0.0;
  c.info = *info;
  c.started = true;

  for (int i = 0; i < 20; i++) c.swap(0);
  double t0 = kwPlatformMonotonicSeconds();
  for (int i = 0; i < 20; i++) c.swap(0);
  double d = (kwPlatformMonotonicSeconds() - t0) * 0.05;

  int r = c.info.refresh;
  c.rate = r != 0 ? r : 60;
  c.period = 1.0 / c.rate;
  c.frameStart = c.smoothed = glfwGetTime();
  c.swapCost = static_cast<float>(r > 60 ? d * 60.0 : d / c.period);
  // Below 6 Hz the bound 1 / (r - 6) is negative and the test holds; at 6 Hz it
  // is unbounded.
  bool tooSlow = r != 6 && d > 1.0 / (r - 6);
  c.unreliable = r > 60 || tooSlow || d < 0.002;
}

namespace {

// Free-running: present (or only read the window's events, as the swap
// does), then sleep to the frame's deadline. The next frame counts from that
// deadline, so that an oversleep shortens the next wait instead of being
// lost; a frame that ended a whole frame late starts afresh.
void PaceFreeRunning(int n, int present) {
  if (!present) {
    glfwPollEvents();
  } else {
    double before = kwPlatformMonotonicSeconds();
    c.swap(1);
    c.lastPresent = kwPlatformMonotonicSeconds() - before;
    if (c.lastPresent < 0.0) c.lastPresent = 0.0;
    if (c.lastPresent > static_cast<double>(kFreeFrame)) c.lastPresent = kFreeFrame;
    c.presentPeak *= kPresentFade;
    if (c.lastPresent > c.presentPeak) c.presentPeak = c.lastPresent;
  }
  kwFrameTraceMark(kwTracePresented);
  double target = n * static_cast<double>(kFreeFrame);
  double now = glfwGetTime();
  double until = c.frameStart + target;
  // A timer set back without kwClockSetTime: wait one frame at most rather
  // than for the whole jump.
  if (now < c.frameStart) until = now + target;
  double toSleep = now < until ? until - now : 0.0;
  kwFrameTraceSleep(kwTraceSleepPace, toSleep);
  if (toSleep > 0.0) glfwSleep(toSleep);
  now = glfwGetTime();
  kwFrameTraceMark(kwTracePaced);
  c.smoothed += ((now - c.frameStart) - c.smoothed) * 0.13;
  c.frameStart = now - until < static_cast<double>(kFreeFrame) ? until : now;
}

}  // namespace

void kwClockSwapAndPace(int frames, int unsynchronised, int present) {
  if (!c.started) return;
  c.presented = present != 0;
  int n = c.firstFrame ? 1 : frames;
  if (c.unreliable || c.barsShown || unsynchronised) {
    PaceFreeRunning(n, present);
    return;
  }
  // Without a picture there is no blank to wait for: the frame's rest in
  // kwFrame takes it to its 1/60 s.
  if (present)
    c.swap(0);
  else
    glfwPollEvents();
  kwFrameTraceMark(kwTracePresented);
  if (present && n > 0) {
    double until = c.frameStart + n * static_cast<double>(kSyncFrame);
    double now = glfwGetTime();
    // Busy-wait by design: a sleep would overshoot the vertical blank. A timer
    // set back ends the wait instead of stretching it.
    while (now < until && now >= c.frameStart) now = glfwGetTime();
  }
  double now = glfwGetTime();
  kwFrameTraceMark(kwTracePaced);
  c.smoothed += ((now - c.frameStart) - c.smoothed) * 0.13;
  c.frameStart = now;
}

int kwClockMeasure(kwClockStats* stats, int drawBars, int trackSlow, int mode, unsigned char maxSteps) {
  switch (mode) {
    case 0: {
      float f = static_cast<float>(kwClockGetFrames());
      if (c.firstFrame) {
        c.loadA = f;
      } else {
        float k = f >= c.loadA ? 0.13f : 0.03f;
        c.loadA += (f - c.loadA) * k;
      }
      if (stats) stats->words[0] = c.rate;
      WriteLoadA(stats);
      int steps = Trunc(c.loadA) + 1;
      if (c.smoothed >= kSlowFrameTime) steps = Trunc(c.smoothed * kStepsPerSecond) + 1;
      if (steps > maxSteps) steps = maxSteps;
      if (c.firstFrame) {
        c.firstFrame = false;
        return 1;
      }
      return steps;
    }
    case 1: {
      c.finish();
      float f = static_cast<float>(kwClockGetFrames());
      c.loadA = c.firstFrame ? f : c.loadA + (f - c.loadA) * 0.03f;
      WriteLoadA(stats);
      c.finish();
      c.loadB = static_cast<float>(kwClockGetFrames());
      WriteLoadB(stats);
      int steps;
      if (c.loadB <= c.loadA)
        steps = Trunc(c.loadA) + 1;
      else if (c.loadB >= c.swapCost)
        steps = Trunc(c.loadB) + 1;
      else
        steps = 1;
      return Tail(steps, drawBars, trackSlow, maxSteps);
    }
    case 2:
      c.loadA = static_cast<float>(kwClockGetFrames());
      WriteLoadA(stats);
      return Tail(Trunc(c.loadA) + 1, drawBars, trackSlow, maxSteps);
    case 3:
      c.finish();
      c.loadB = static_cast<float>(kwClockGetFrames());
      WriteLoadB(stats);
      return 1;
    default:
      return Tail(1, drawBars, trackSlow, maxSteps);
  }
}

int kwClockPresented() { return c.presented ? 1 : 0; }

double kwClockGetFrames() {
  double e = glfwGetTime() - c.frameStart;
  return c.rate <= 60 ? e / c.period : e * 60.0;
}

double kwClockGetFrameRest(int presenting) {
  // A timer set back behind the frame start leaves one frame, not the jump.
  const double elapsed = std::max(0.0, glfwGetTime() - c.frameStart);
  double rest = static_cast<double>(kFreeFrame) - elapsed - (presenting ? c.presentPeak : 0.0);
  return rest > 0.0 ? rest : 0.0;
}

int kwClockGetTicks() { return Trunc(kwClockGetFrames() * c.info.height); }

double kwClockGetTime() { return glfwGetTime(); }

void kwClockReset() {
  glfwSetTime(0.0);
  c.frameStart = 0.0;
  c.smoothed = 0.0;
}

void kwClockSetTime(double seconds) {
  glfwSetTime(seconds);
  c.frameStart = seconds;
}

int kwClockSmoothLoad(int old, double frames) { return Trunc(old + (frames * 100.0 - old) * 0.03); }

void kwClockGetState(kwClockStateView* out) {
  if (!out) return;
  out->started = c.started;
  out->firstFrame = c.firstFrame;
  out->unreliableSync = c.unreliable;
  out->barsShown = c.barsShown;
  out->slow = c.slow;
  out->presented = c.presented;
  out->period = c.period;
  out->frameStart = c.frameStart;
  out->smoothedFrameTime = c.smoothed;
  out->swapCost = c.swapCost;
  out->loadA = c.loadA;
  out->loadB = c.loadB;
  out->refreshRate = c.rate;
  out->overCount = c.overCount;
  out->lastSteps = c.lastSteps;
}
