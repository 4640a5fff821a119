// The frame trace: a few frames kept in a ring, written with the late one that
// follows them. Each line gives a frame's parts in milliseconds, timed by the
// monotonic clock: the game sets its own clock (a lobby's reset, a guest's
// join), which would make a frame seconds long or hide one.
#include "engine/framework/frame_trace.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {

const double kDefaultOver = 1.0 / 60.0 + 0.004;

struct FrameRecord {
  long number = 0;
  bool set[kwTracePointCount] = {};
  double at[kwTracePointCount] = {};
  double asked[kwTraceSleepCount] = {};
  double moduleEnd[kwTraceModuleMax] = {};
  int modules = 0;  // the highest module index marked, plus one
  int presented = -1;  // 1 presented, 0 skipped, -1 not told
  // From the frame before: its game frame's start and its present's end (-1: unknown).
  double interval = -1.0, presents = -1.0;
};

struct Trace {
  FILE* file = nullptr;
  double over = kDefaultOver;
  FrameRecord current;
  FrameRecord ring[kwTraceFramesBefore];
  int kept = 0;  // the ring's frames, the oldest at ring[0]
  bool havePrevious = false;
  FrameRecord previous;  // the frame before the current one, written or not
  long lastWritten = -1;
};

Trace t;

double Ms(double seconds) { return seconds * 1000.0; }

// "a.bc" for the span between two points of one frame, "-" when either is missing.
void Span(FILE* f, const FrameRecord& r, kwTracePoint from, kwTracePoint to) {
  if (r.set[from] && r.set[to])
    fprintf(f, "%.2f", Ms(r.at[to] - r.at[from]));
  else
    fputc('-', f);
}

void Length(FILE* f, double seconds) {
  if (seconds >= 0.0)
    fprintf(f, "%.2f", Ms(seconds));
  else
    fputc('-', f);
}

// The time from the frame before to this one at `point`; -1 when unknown.
double Since(const FrameRecord& before, const FrameRecord& r, kwTracePoint point) {
  return before.set[point] && r.set[point] ? r.at[point] - before.at[point] : -1.0;
}

void WriteFrame(const FrameRecord& r, bool late) {
  FILE* f = t.file;
  if (t.lastWritten >= 0 && r.number != t.lastWritten + 1) fputc('\n', f);
  fprintf(f, "frame %ld at %.6f interval ", r.number, r.at[kwTraceModules]);
  Length(f, r.interval);
  fputs(" presents ", f);
  Length(f, r.presents);
  fputs(" present ", f);
  Span(f, r, kwTraceBegin, kwTracePresented);
  fprintf(f, " pace %.2f/", Ms(r.asked[kwTraceSleepPace]));
  Span(f, r, kwTracePresented, kwTracePaced);
  fputs(" modules ", f);
  double from = r.at[kwTracePaced];
  for (int i = 0; i < r.modules; i++) {
    if (i) fputc(',', f);
    fprintf(f, "%.2f", Ms(r.moduleEnd[i] - from));
    from = r.moduleEnd[i];
  }
  if (!r.modules) fputc('-', f);
  fputs(" game ", f);
  Span(f, r, kwTraceModules, kwTraceGame);
  fputs(" finish ", f);
  Span(f, r, kwTraceGame, kwTraceFinished);
  fprintf(f, " rest %.2f/", Ms(r.asked[kwTraceSleepRest]));
  Span(f, r, kwTraceFinished, kwTraceRested);
  if (r.presented >= 0) fputs(r.presented ? " presented" : " skipped", f);
  fputs(late ? " late\n" : "\n", f);
  t.lastWritten = r.number;
}

void Keep(const FrameRecord& r) {
  if (t.kept == kwTraceFramesBefore) {
    for (int i = 1; i < kwTraceFramesBefore; i++) t.ring[i - 1] = t.ring[i];
    t.kept--;
  }
  t.ring[t.kept++] = r;
}

}  // namespace

int kwFrameTraceStart(const char* path, double overSeconds) {
  kwFrameTraceStop();
  if (!path || !*path) return 1;
  t.file = fopen(path, "a");
  if (!t.file) return 0;
  t.over = overSeconds >= 0.0 ? overSeconds : kDefaultOver;
  fprintf(t.file, "# frames more than %.2f ms after the one before, each with up to %d before it (ms):\n",
          Ms(t.over), kwTraceFramesBefore);
  fflush(t.file);
  return 1;
}

void kwFrameTraceStop() {
  if (t.file) fclose(t.file);
  t = Trace();
}

bool kwFrameTraceOn() { return t.file != nullptr; }

double kwFrameTraceThreshold(const char* milliseconds) {
  if (!milliseconds || !*milliseconds) return kDefaultOver;
  char* end = nullptr;
  double ms = strtod(milliseconds, &end);
  if (*end || !(ms >= 0.0 && ms <= 1000.0)) return kDefaultOver;
  return ms / 1000.0;
}

void kwFrameTraceMark(kwTracePoint point) {
  if (!t.file || point < 0 || point >= kwTracePointCount) return;
  t.current.set[point] = true;
  t.current.at[point] = kwPlatformMonotonicSeconds();
}

void kwFrameTraceModule(int index) {
  if (!t.file || index < 0 || index >= kwTraceModuleMax) return;
  double now = kwPlatformMonotonicSeconds();
  // A module without a frame takes no time: it ends where the one before did.
  double last = t.current.modules ? t.current.moduleEnd[t.current.modules - 1] : t.current.at[kwTracePaced];
  while (t.current.modules < index) t.current.moduleEnd[t.current.modules++] = last;
  t.current.moduleEnd[index] = now;
  if (t.current.modules <= index) t.current.modules = index + 1;
}

void kwFrameTracePresent(bool presented) {
  if (t.file) t.current.presented = presented ? 1 : 0;
}

void kwFrameTraceSleep(kwTraceSleep which, double asked) {
  if (!t.file || which < 0 || which >= kwTraceSleepCount) return;
  t.current.asked[which] = asked;
}

void kwFrameTraceEndFrame() {
  if (!t.file) return;
  FrameRecord& r = t.current;
  if (t.havePrevious) {
    r.interval = Since(t.previous, r, kwTraceModules);
    r.presents = Since(t.previous, r, kwTracePresented);
  }
  if (r.interval > t.over) {
    for (int i = 0; i < t.kept; i++) WriteFrame(t.ring[i], false);
    WriteFrame(r, true);
    t.kept = 0;
    fflush(t.file);
  } else {
    Keep(r);
  }
  t.previous = r;
  t.havePrevious = true;
  long next = r.number + 1;
  r = FrameRecord();
  r.number = next;
}
