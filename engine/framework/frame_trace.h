// The frame trace: an opt-in record of where each frame's time went, to tell
// why a frame came late. kwMain starts it when FENZO_FRAME_TRACE names a file;
// every frame whose game frame started more than a threshold after the one
// before (FENZO_FRAME_TRACE_OVER in ms, default 1/60 s + 4 ms) is written there,
// with the few frames before it, each marked presented or skipped. Times come
// from the monotonic clock (kwPlatformMonotonicSeconds), never the game's
// (glfwGetTime, which the game sets). Off, each call tests one flag. Main
// thread only.
#pragma once

// The moments of a frame, in the order kwFrame passes them.
enum kwTracePoint {
  kwTraceBegin,      // kwFrame entered: the present starts
  kwTracePresented,  // the swap and the window events returned
  kwTracePaced,      // the sleep to the deadline returned
  kwTraceModules,    // the modules' frames returned: the game frame starts
  kwTraceGame,       // the game frame returned
  kwTraceFinished,   // the drawing is finished
  kwTraceRested,     // the rest before the next present returned
  kwTracePointCount
};

enum kwTraceSleep { kwTraceSleepPace, kwTraceSleepRest, kwTraceSleepCount };

enum { kwTraceModuleMax = 8, kwTraceFramesBefore = 4 };

// Writes to `path` (appending; null or empty: the trace stays off) every frame
// that started more than `overSeconds` after the one before (0: every frame).
// 0 when the file cannot be opened (the trace stays off).
int kwFrameTraceStart(const char* path, double overSeconds);
// Closes the file (frames held back for a later late one are dropped); the
// trace is off after it.
void kwFrameTraceStop();
bool kwFrameTraceOn();
// The threshold FENZO_FRAME_TRACE_OVER's text gives, in seconds: a number of
// milliseconds from 0 to 1000; anything else (null, empty, negative, not a
// number, trailing text) gives the default 1/60 s + 4 ms.
double kwFrameTraceThreshold(const char* milliseconds);
// The time now, for this frame's point.
void kwFrameTraceMark(kwTracePoint point);
// Module `index` (in the hooks' order) returned from its frame.
void kwFrameTraceModule(int index);
// Whether this frame's present shows a picture or is skipped (the frame
// before drew nothing new).
void kwFrameTracePresent(bool presented);
// The length of the sleep about to be taken.
void kwFrameTraceSleep(kwTraceSleep which, double asked);
// Ends the frame: written when it is late, else kept among the frames before.
void kwFrameTraceEndFrame();
