// The frame clock: when a frame is presented, how long it lasts, and how much
// of a frame the work took. Started when the window opens, with the display
// description and the renderer's swap and finish functions. The frame start,
// the deadlines and the loads are on the game's timer (glfwGetTime, which
// kwClockReset and kwClockSetTime set); what a swap takes is timed by the
// monotonic clock (kwPlatformMonotonicSeconds), and so is every report of a
// frame's length (the frame trace, the frame report). Waits go through
// glfwSleep. The load bars are drawn through the start-up's hooks
// (drawLoadBars). Main thread only.
#pragma once

#include <cstdint>

// The current display, seven words, filled by the renderer
// (kwRenderGetDisplayInfo).
struct kwDisplayInfo {
  int32_t width;       // 0: display width in pixels
  int32_t height;      // 1: display height
  int32_t rowBytes;    // 2: colour bytes × window width
  int32_t colourBits;  // 3: 16, 24 or 32
  int32_t refresh;     // 4: hertz
  int32_t fullScreen;  // 5: 1 full screen, 0 window
  int32_t reserved;    // 6: always 0
};

// Where a frame's measures go among the display system's statistics words.
enum {
  kwStatSteps = 0,  // the frame clock's step count
  kwStatLoad1 = 1,  // smoothed frame load, percent of a frame
  kwStatLoad2 = 2,  // the same measured once more
};

typedef void (*kwClockSpareFn)();
typedef void (*kwClockSwapFn)(int unsynchronised);  // 0 waits for the blank, 1 does not
typedef void (*kwClockFinishFn)();

// kwClockMeasure's statistics record: refresh rate; 1; load A in percent; load A
// in display lines; load B in percent; load B in display lines.
struct kwClockStats {
  int words[6];
};

// Starts the clock and measures the synchronised swap (40 swaps). A null
// callback leaves the clock stopped (pacing inert); a null description only
// stores the callbacks and leaves the rest as it was.
void kwClockInit(const kwDisplayInfo* info, kwClockSpareFn spare, kwClockSwapFn swap,
                 kwClockFinishFn finish);
// Presents (when present is non-zero) and paces the frame to `frames` 60ths of a
// second: sleeping when free-running, busy-waiting to 66ths when synchronised.
// A frame not presented still has the window's events read (a swap reads
// them) and keeps the same deadlines.
void kwClockSwapAndPace(int frames, int unsynchronised, int present);
// Whether the last kwClockSwapAndPace presented a picture (0 before the first).
int kwClockPresented();
// Turns the time since the frame start into loads and a number of logic steps
// (1 or more, capped at maxSteps). stats may be null. Modes 0-3.
int kwClockMeasure(kwClockStats* stats, int drawBars, int trackSlow, int mode,
                   unsigned char maxSteps);
// Time since the frame start in frames (a frame is 1/60 s above 60 Hz).
double kwClockGetFrames();
// What is left of the free-running 1/60 s frame since the frame start, less
// what the slowest recent presentation took (one slower than the last would
// otherwise end past the deadline), in seconds; 0 once nothing is left, and
// never more than a frame (a timer set back). With presenting 0 the frame
// ends with no present to make room for: all of it.
double kwClockGetFrameRest(int presenting = 1);
// kwClockGetFrames x the display height, truncated: the time in display lines.
int kwClockGetTicks();
// The timer, in seconds.
double kwClockGetTime();
// Timer, frame start and smoothed frame time back to 0.
void kwClockReset();
// Sets the timer to `seconds` and the frame start with it, so that pacing goes
// on from the new time base (use this rather than glfwSetTime alone).
void kwClockSetTime(double seconds);

// A smoothed load in percent of a frame, moved 3% toward a span of `frames`:
// trunc(old + (frames x 100 - old) x 0.03), kept inside int.
int kwClockSmoothLoad(int old, double frames);

// The clock's state, for tests and diagnostics.
struct kwClockStateView {
  bool started, firstFrame, unreliableSync, barsShown, slow, presented;
  double period, frameStart, smoothedFrameTime;
  float swapCost, loadA, loadB;
  int refreshRate, overCount, lastSteps;
};
void kwClockGetState(kwClockStateView* out);  // nothing for null
