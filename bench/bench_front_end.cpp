// The real program under the X display (DISPLAY must be set; run by hand):
//   bench_front_end starts [N]      N starts (default 20): median and worst time
//                                   from the process start to the first presented
//                                   frame and to the first screen shown
//   bench_front_end idle [SECONDS] [rt]
//                                   the main menu left alone (default 600 s):
//                                   frames, missed frames (presented more than
//                                   1/60 s + 4 ms after the one before), engine
//                                   heap in use and resident memory at minute 1
//                                   and at the last minute; beside it, under the
//                                   same load, the reference: a plain GLFW loop
//                                   that clears, swaps and sleeps to the same
//                                   1/60 s deadlines. With "rt" both run at a
//                                   real-time priority, out of the other
//                                   processes' way: what is missed then is theirs.
//                                   The program's misses are counted from a
//                                   second after the menu showed (the report's
//                                   screen line); both loops trace every frame,
//                                   and the bench prints their intervals'
//                                   spread (p50, p99, p99.9, worst).
// Goals: median first frame <= 0.3 s; idle: 0 missed, heap equal, RSS within 1 MB.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/probe.h"

#ifndef FENZO_PROGRAM
#error FENZO_PROGRAM must name the program to run
#endif


namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Run {
  pid_t pid = -1;
  std::string dir;
  Clock::time_point started;
};

bool g_realTime = false;

// In a started child: the real-time priority when asked for.
void TakePriority() {
  if (!g_realTime) return;
  sched_param param{};
  param.sched_priority = 10;
  if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) perror("sched_setscheduler");
}

Run Start(const std::string& dir) {
  Run run;
  run.dir = dir;
  std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  if (system(command.c_str()) != 0) return run;
  run.started = Clock::now();
  run.pid = fork();
  if (run.pid == 0) {
    TakePriority();
    int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    setenv("FENZO_SAVE_DIR", dir.c_str(), 1);
    setenv("FENZO_PLAYER_ID", "bench-front-end", 1);
    setenv("FENZO_SCENE_TEXTS", (dir + "/texts").c_str(), 1);
    setenv("FENZO_FRAME_REPORT", (dir + "/frames").c_str(), 1);
    setenv("FENZO_FRAME_TRACE", (dir + "/trace").c_str(), 1);
    setenv("FENZO_FRAME_TRACE_OVER", "0", 1);
    setenv("FENZO_MYSQL_LIBRARY", (dir + "/none.so").c_str(), 1);
    setenv("FENZO_ONLINE_CONFIG", (dir + "/none.conf").c_str(), 1);
    execl(FENZO_PROGRAM, FENZO_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  return run;
}

// Seconds from the start until the file holds the text; -1 after the limit.
double WaitFor(const Run& run, const char* file, const char* text, double limit) {
  while (std::chrono::duration<double>(Clock::now() - run.started).count() < limit) {
    if (ReadFile(run.dir + "/" + file).find(text) != std::string::npos)
      return std::chrono::duration<double>(Clock::now() - run.started).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1.0;
}

// A fresh save names its player first: Enter, held as a player holds it,
// keeps the default name and goes on to the main menu.
bool ReachMainMenu(const Run& run) {
  if (WaitFor(run, "texts", "screen MenuPseudo", 20.0) < 0) return false;
  const std::string enter = "w=$(xdotool search --onlyvisible --pid " + std::to_string(run.pid) +
                            " | tail -1); xdotool windowfocus --sync $w 2>/dev/null; xdotool keydown Return;"
                            " sleep 0.12; xdotool keyup Return";
  for (int attempt = 0; attempt < 5; attempt++) {
    if (system(enter.c_str()) != 0) continue;
    const double now = std::chrono::duration<double>(Clock::now() - run.started).count();
    if (WaitFor(run, "texts", "screen MenuPrincipal", now + 5.0) >= 0) return true;
  }
  return false;
}

void Stop(Run& run) {
  if (run.pid <= 0) return;
  kill(run.pid, SIGTERM);
  waitpid(run.pid, nullptr, 0);
  run.pid = -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

int Starts(int count) {
  std::vector<double> first, menu;
  for (int i = 0; i < count; i++) {
    Run run = Start("/tmp/fenzo_bench_front_end");
    double f = WaitFor(run, "err", "first frame presented", 20.0);
    double m = WaitFor(run, "texts", "screen MenuPseudo", 20.0);
    Stop(run);
    if (f < 0 || m < 0) {
      printf("start %d: no %s within 20 s\n", i + 1, f < 0 ? "first frame" : "first screen");
      return 1;
    }
    first.push_back(f);
    menu.push_back(m);
  }
  printf("%d starts: first presented frame median %.3f s, worst %.3f s (goal: median <= 0.3 s)\n", count,
         Median(first), *std::max_element(first.begin(), first.end()));
  printf("%d starts: first screen (a fresh save's nickname screen) shown median %.3f s, worst %.3f s\n", count, Median(menu),
         *std::max_element(menu.begin(), menu.end()));
  printf("ratio first_frame_median MEDIAN/GOAL = %.2f\n", Median(first) / 0.3);
  return 0;
}

// The reference: a window of the program's size cleared and swapped, paced to
// deadlines 1/60 s apart (a deadline already passed by a whole frame starts
// afresh), the frames counted as the program counts its own, a line a minute.
int SwapLoop(double seconds, const std::string& dir) {
  FILE* report = fopen((dir + "/frames").c_str(), "w");
  FILE* trace = fopen((dir + "/trace").c_str(), "w");
  if (!report || !trace || !glfwInit()) return 1;
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(640, 960, "swap loop", nullptr, nullptr);
  if (!window) return 1;
  // Beside the program's window: an obscured window costs the server less.
  glfwSetWindowPos(window, 660, 0);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);
  const double frame = 1.0 / 60.0;
  double start = glfwGetTime(), deadline = start, last = 0.0;
  long frames = 0, missed = 0;
  int minute = 0;
  while (glfwGetTime() - start < seconds && !glfwWindowShouldClose(window)) {
    double now = glfwGetTime();
    if (frames > 1 && now - last > frame + 0.004) missed++;
    if (frames > 0) fprintf(trace, "frame %ld at %.6f interval %.2f\n", frames, now, (now - last) * 1000.0);
    frames++;
    last = now;
    if (now - start >= 60.0 * (minute + 1)) {
      minute++;
      fprintf(report, "minute %d frames %ld missed %ld heap 0 rss_kb %ld\n", minute, frames, missed, kwProbeResidentKb());
      fflush(report);
    }
    glClearColor(0.2f, 0.4f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    glfwPollEvents();
    deadline += frame;
    now = glfwGetTime();
    if (now < deadline) std::this_thread::sleep_for(std::chrono::duration<double>(deadline - now));
    now = glfwGetTime();
    if (now - deadline >= frame) deadline = now;
  }
  glfwTerminate();
  fclose(report);
  fclose(trace);
  return 0;
}

Run StartSwapLoop(const std::string& dir, double seconds) {
  Run run;
  run.dir = dir;
  if (system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()) != 0) return run;
  run.started = Clock::now();
  run.pid = fork();
  if (run.pid == 0) {
    TakePriority();
    _exit(SwapLoop(seconds, dir));
  }
  return run;
}

struct Minute {
  int minute = 0;
  long frames = 0, missed = 0, rss = 0;
  size_t heap = 0;
};

// The first and the last minute of a report.
bool FirstAndLast(const std::string& report, Minute out[2]) {
  std::istringstream lines(report);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    Minute m;
    if (sscanf(line.c_str(), "minute %d frames %ld missed %ld heap %zu rss_kb %ld", &m.minute, &m.frames, &m.missed,
               &m.heap, &m.rss) != 5)
      continue;
    if (n++ == 0) out[0] = m;
    out[1] = m;
  }
  return n > 0;
}

// The program's counts a second after the main menu showed.
bool MenuShown(const std::string& report, Minute* out) {
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line))
    if (sscanf(line.c_str(), "screen MenuPrincipal frames %ld missed %ld", &out->frames, &out->missed) == 2) return true;
  return false;
}

// The frame intervals of a trace (lines "frame N at T interval MS ..."), from
// frame `first` on.
std::vector<double> Intervals(const std::string& trace, long first) {
  std::vector<double> out;
  std::istringstream lines(trace);
  std::string line;
  long n = 0;
  double at = 0.0, ms = 0.0;
  while (std::getline(lines, line))
    if (sscanf(line.c_str(), "frame %ld at %lf interval %lf", &n, &at, &ms) == 3 && n >= first) out.push_back(ms);
  return out;
}

void PrintSpread(const char* who, std::vector<double> v) {
  if (v.empty()) {
    printf("%s: no frame traced\n", who);
    return;
  }
  std::sort(v.begin(), v.end());
  auto at = [&v](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]; };
  printf("%s: %zu intervals, p50 %.2f ms, p99 %.2f ms, p99.9 %.2f ms, worst %.2f ms\n", who, v.size(), at(0.5),
         at(0.99), at(0.999), v.back());
}

int Idle(double seconds) {
  Run run = Start("/tmp/fenzo_bench_front_end_idle");
  if (!ReachMainMenu(run)) {
    printf("no main menu within 20 s\n");
    Stop(run);
    return 1;
  }
  Run reference = StartSwapLoop("/tmp/fenzo_bench_front_end_swap_loop", seconds + 0.5);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 1.0));
  Stop(run);
  if (reference.pid > 0) waitpid(reference.pid, nullptr, 0);
  Minute ours[2], theirs[2];
  if (!FirstAndLast(ReadFile(run.dir + "/frames"), ours)) {
    printf("no minute reported (run at least 60 s)\n");
    return 1;
  }
  bool haveReference = FirstAndLast(ReadFile(reference.dir + "/frames"), theirs);
  printf("%s\n", g_realTime ? "both at real-time priority" : "both at the normal priority");
  printf("minutes %d to %d: %ld frames, %ld missed, heap %zu -> %zu bytes, RSS %ld -> %ld KB (goal: 0 missed, "
         "heap equal, RSS within 1024 KB)\n",
         ours[0].minute, ours[1].minute, ours[1].frames, ours[1].missed, ours[0].heap, ours[1].heap, ours[0].rss,
         ours[1].rss);
  if (!haveReference) {
    printf("the reference loop reported nothing\n");
    return 1;
  }
  printf("reference swap loop: %ld frames, %ld missed, RSS %ld -> %ld KB\n", theirs[1].frames, theirs[1].missed,
         theirs[0].rss, theirs[1].rss);
  // The start-up and the nickname screen's switch to the menu are no part of
  // the menu left alone.
  Minute menu;
  if (!MenuShown(ReadFile(run.dir + "/frames"), &menu)) {
    printf("the program reported no main menu\n");
    return 1;
  }
  const long menuFrames = ours[1].frames - menu.frames, menuMissed = ours[1].missed - menu.missed;
  printf("main menu left alone (from a second after it showed to minute %d): %ld frames, %ld missed\n", ours[1].minute,
         menuFrames, menuMissed);
  PrintSpread("main menu intervals", Intervals(ReadFile(run.dir + "/trace"), menu.frames));
  PrintSpread("reference intervals", Intervals(ReadFile(reference.dir + "/trace"), 2));
  // Missed frames per thousand against the reference's (at least one, so
  // that a clean reference gives a finite ratio).
  double oursRate = 1000.0 * menuMissed / (menuFrames > 0 ? menuFrames : 1);
  double theirRate = 1000.0 * std::max(theirs[1].missed, 1L) / (theirs[1].frames ? theirs[1].frames : 1);
  printf("ratio idle_missed_per_1000 OURS/REFERENCE = %.2f\n", oursRate / theirRate);
  printf("RSS growth from minute %d: ours %ld KB, the reference's %ld KB\n", ours[0].minute, ours[1].rss - ours[0].rss,
         theirs[1].rss - theirs[0].rss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("DISPLAY")) {
    printf("DISPLAY is not set\n");
    return 1;
  }
  std::string mode = argc > 1 ? argv[1] : "starts";
  if (mode == "starts") return Starts(argc > 2 ? atoi(argv[2]) : 20);
  if (mode == "idle") {
    g_realTime = argc > 3 && !strcmp(argv[3], "rt");
    return Idle(argc > 2 ? atof(argv[2]) : 600.0);
  }
  printf("usage: %s starts [N] | idle [SECONDS] [rt]\n", argv[0]);
  return 1;
}
