// The real program under the X display (DISPLAY must be set; run by hand, on a
// Release build: scripts/build.sh build -DFENZO_BENCH=ON):
//   bench_front_end starts [N]      N starts (default 20): median and worst time
//                                   from the process start to the first presented
//                                   frame and to the first screen shown
//   bench_front_end idle [SECONDS] [rt]
//                                   the program left alone, beside the reference
//                                   under the same load: a plain GLFW loop that
//                                   clears, swaps and sleeps to the same 1/60 s
//                                   deadlines. First the main menu, for a minute
//                                   (or SECONDS when shorter): the CPU time both
//                                   take over the same seconds (user and system
//                                   time of the process and its threads, from
//                                   /proc). Then the table screen of a saved
//                                   game at the player's deal, for SECONDS
//                                   (default 600): the CPU time again; frames,
//                                   missed frames (a presented frame more than
//                                   1/60 s + 4 ms after the one before; a frame
//                                   that changed nothing is not presented),
//                                   frames presented and skipped, engine heap
//                                   and resident memory at the table's first and
//                                   last minute, against the reference's frames
//                                   and misses; its frame intervals' spread. With
//                                   "rt" both run at a real-time priority, out of
//                                   the other processes' way: what is missed then
//                                   is theirs. Each run has scratch folders of
//                                   its own (mktemp), removed at the end.
//   bench_front_end idle-nickname [SECONDS]
//                                   a fresh save's nickname screen left alone
//                                   (default 300 s): resident memory a second
//                                   after the screen showed and at the end, and
//                                   the report's minute lines
// Goals: median first frame <= 0.3 s; idle CPU <= a tenth of the reference's
// on both screens; 0 missed, heap equal, RSS within 1 MB; idle-nickname: RSS
// within 100 KB.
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
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/front_end_seed.h"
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

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Scratch folders of this run, made with mkdtemp and removed at the end.
std::vector<std::string> g_scratch;

std::string ScratchDir(const char* what) {
  std::string pattern = std::string("/tmp/fenzo_bench_front_end_") + what + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    perror("mkdtemp");
    return "";
  }
  g_scratch.emplace_back(name.data());
  return g_scratch.back();
}

void RemoveScratch() {
  for (const std::string& dir : g_scratch)
    if (system(("rm -rf '" + dir + "'").c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
  g_scratch.clear();
}

struct Run {
  pid_t pid = -1;
  std::string dir;
  Clock::time_point started;
  unsigned long window = 0;
};

bool g_realTime = false;
const char* const kPlayerId = "bench-front-end";

// In a started child: the real-time priority when asked for.
void TakePriority() {
  if (!g_realTime) return;
  sched_param param{};
  param.sched_priority = 10;
  if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) perror("sched_setscheduler");
}

// The program on a save folder of its own (made by the caller).
Run Start(const std::string& dir) {
  Run run;
  run.dir = dir;
  if (dir.empty()) return run;
  run.started = Clock::now();
  run.pid = fork();
  if (run.pid == 0) {
    TakePriority();
    int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    setenv("FENZO_SAVE_DIR", dir.c_str(), 1);
    setenv("FENZO_PLAYER_ID", kPlayerId, 1);
    setenv("FENZO_SCENE_TEXTS", (dir + "/texts").c_str(), 1);
    setenv("FENZO_FRAME_REPORT", (dir + "/frames").c_str(), 1);
    // Late frames only: a line a frame would be work of its own in an idle measure.
    setenv("FENZO_FRAME_TRACE", (dir + "/trace").c_str(), 1);
    setenv("FENZO_MYSQL_LIBRARY", (dir + "/none.so").c_str(), 1);
    setenv("FENZO_ONLINE_CONFIG", (dir + "/none.conf").c_str(), 1);
    execl(FENZO_PROGRAM, FENZO_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  return run;
}

// Seconds from the start until the file holds the text; -1 after the limit.
double WaitFor(const Run& run, const char* file, const char* text, double limit) {
  while (SecondsSince(run.started) < limit) {
    if (ReadFile(run.dir + "/" + file).find(text) != std::string::npos) return SecondsSince(run.started);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1.0;
}

std::string Command(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

unsigned long FindWindow(Run& run) {
  if (!run.window)
    run.window = strtoul(Command("xdotool search --onlyvisible --pid " + std::to_string(run.pid) + " | tail -1").c_str(),
                         nullptr, 10);
  return run.window;
}

// A key as a player presses it: held a moment, with the window focused.
void Key(Run& run, const char* key) {
  const std::string w = std::to_string(FindWindow(run));
  Command("xdotool windowfocus --sync " + w + " 2>/dev/null; xdotool keydown " + key + "; sleep 0.12; xdotool keyup " +
          key);
}

// A click at a logical place (3072 x 4096 units) of the default 640 x 960 window.
void Click(Run& run, float x, float y) {
  const std::string w = std::to_string(FindWindow(run));
  const std::string at = std::to_string(static_cast<int>(x * 640 / 3072)) + " " +
                         std::to_string(static_cast<int>(y * 960 / 4096));
  Command("xdotool mousemove --window " + w + " " + at + "; sleep 0.2; xdotool mousedown 1; sleep 0.12;"
          " xdotool mouseup 1");
}

// Does the step until the texts show the screen, a few times: a loaded
// machine may miss a key or a click.
bool StepTo(Run& run, const std::string& screen, const std::function<void()>& step) {
  const std::string line = "screen " + screen;
  for (int attempt = 0; attempt < 5; attempt++) {
    step();
    if (WaitFor(run, "texts", line.c_str(), SecondsSince(run.started) + 5.0) >= 0) return true;
  }
  return false;
}

// A fresh save names its player first: Enter, held as a player holds it,
// keeps the default name and goes on to the main menu.
bool ReachMainMenu(Run& run) {
  if (WaitFor(run, "texts", "screen MenuPseudo", 20.0) < 0) return false;
  return StepTo(run, "MenuPrincipal", [&] { Key(run, "Return"); });
}

// A named player's start shows an information screen first; its Ok leads to
// the main menu, whose "Saved" resumes the saved game.
bool ReachSavedTable(Run& run) {
  auto informing = [&] {
    const std::string texts = ReadFile(run.dir + "/texts");
    for (const char* screen : {"screen MenuDonate", "screen MenuOthers", "screen MenuFriends"})
      if (texts.find(screen) != std::string::npos) return true;
    return false;
  };
  while (!informing() && SecondsSince(run.started) < 30.0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!informing()) return false;
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the fade in
  if (!StepTo(run, "MenuPrincipal", [&] { Click(run, 1536, 3448); })) return false;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return StepTo(run, "MenuGame", [&] { Click(run, 1536, 3048); });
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
    Run run = Start(ScratchDir("start"));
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
// Its frame intervals are kept in memory and written at the end, so that the
// loop does no more than clear and swap.
int SwapLoop(double seconds, const std::string& dir) {
  FILE* report = fopen((dir + "/frames").c_str(), "w");
  if (!report || !glfwInit()) return 1;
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
  std::vector<float> intervals;
  intervals.reserve(static_cast<size_t>(seconds * 61.0) + 16);
  while (glfwGetTime() - start < seconds && !glfwWindowShouldClose(window)) {
    double now = glfwGetTime();
    if (frames > 1 && now - last > frame + 0.004) missed++;
    if (frames > 1) intervals.push_back(static_cast<float>((now - last) * 1000.0));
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
  fprintf(report, "total frames %ld missed %ld\n", frames, missed);
  fclose(report);
  FILE* trace = fopen((dir + "/intervals").c_str(), "w");
  if (!trace) return 1;
  for (float ms : intervals) fprintf(trace, "%.2f\n", ms);
  fclose(trace);
  return 0;
}

Run StartSwapLoop(double seconds) {
  Run run;
  run.dir = ScratchDir("swap_loop");
  if (run.dir.empty()) return run;
  run.started = Clock::now();
  run.pid = fork();
  if (run.pid == 0) {
    TakePriority();
    _exit(SwapLoop(seconds, run.dir));
  }
  return run;
}

// User and system time of a process and its threads, in seconds (-1 when gone).
double CpuSeconds(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t name = stat.rfind(')');
  if (name == std::string::npos) return -1.0;
  std::istringstream fields(stat.substr(name + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; i++) {
    if (i == 14) utime = strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU both take over the same seconds, in percent of one core.
struct CpuShare {
  double ours = -1.0, reference = -1.0;
};

CpuShare MeasureCpu(const Run& ours, const Run& reference, double seconds) {
  const Clock::time_point from = Clock::now();
  const double a0 = CpuSeconds(ours.pid), b0 = CpuSeconds(reference.pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double a1 = CpuSeconds(ours.pid), b1 = CpuSeconds(reference.pid);
  const double wall = SecondsSince(from);
  CpuShare share;
  if (a0 >= 0 && a1 >= 0) share.ours = 100.0 * (a1 - a0) / wall;
  if (b0 >= 0 && b1 >= 0) share.reference = 100.0 * (b1 - b0) / wall;
  return share;
}

void PrintCpu(const char* screen, const CpuShare& share, double seconds) {
  printf("%s left alone, %.0f s: CPU ours %.2f %% of a core, the clear-swap loop's %.2f %% (goal: ours <= a tenth)\n",
         screen, seconds, share.ours, share.reference);
  if (share.ours >= 0 && share.reference > 0)
    printf("ratio idle-cpu-%s OURS/CLEAR-SWAP-LOOP = %.3f\n", screen, share.ours / share.reference);
}

struct Minute {
  int minute = 0;
  long frames = 0, missed = 0, rss = 0, presented = 0, skipped = 0;
  size_t heap = 0;
};

// The minute lines of a report, in order.
std::vector<Minute> Minutes(const std::string& report) {
  std::vector<Minute> out;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    Minute m;
    int n = sscanf(line.c_str(), "minute %d frames %ld missed %ld heap %zu rss_kb %ld presented %ld skipped %ld",
                   &m.minute, &m.frames, &m.missed, &m.heap, &m.rss, &m.presented, &m.skipped);
    if (n >= 5) out.push_back(m);
  }
  return out;
}

// The program's counts a second after the screen showed.
bool Shown(const std::string& report, const std::string& screen, Minute* out) {
  std::istringstream lines(report);
  std::string line;
  const std::string format = "screen " + screen + " frames %ld missed %ld presented %ld skipped %ld";
  while (std::getline(lines, line))
    if (sscanf(line.c_str(), format.c_str(), &out->frames, &out->missed, &out->presented, &out->skipped) == 4)
      return true;
  return false;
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

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> out;
  std::istringstream lines(text);
  for (double v; lines >> v;) out.push_back(v);
  return out;
}

// The late frames of the program's trace after its frame `first`.
long LateFrames(const std::string& trace, long first) {
  std::istringstream lines(trace);
  std::string line;
  long late = 0, n = 0;
  while (std::getline(lines, line))
    if (sscanf(line.c_str(), "frame %ld ", &n) == 1 && n >= first && line.find(" late") != std::string::npos) late++;
  return late;
}

// The main menu of a fresh save: the CPU over `seconds`, beside the reference.
int IdleMenu(double seconds) {
  Run run = Start(ScratchDir("menu"));
  if (!ReachMainMenu(run)) {
    printf("no main menu within 20 s\n");
    Stop(run);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the fade in
  Run reference = StartSwapLoop(seconds + 4.0);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // its window open and pacing
  const CpuShare share = MeasureCpu(run, reference, seconds);
  Stop(run);
  if (reference.pid > 0) waitpid(reference.pid, nullptr, 0);
  PrintCpu("menu", share, seconds);
  return share.ours >= 0 && share.reference > 0 ? 0 : 1;
}

// The table of a saved game at the player's deal: the CPU over `seconds`,
// then the frames, misses, heap and memory of its minutes against the
// reference's over the same run.
int IdleTable(double seconds) {
  const std::string dir = ScratchDir("table");
  if (dir.empty() || !SeedSavedGame(dir.c_str(), kPlayerId)) {
    printf("no saved game could be seeded\n");
    return 1;
  }
  Run run = Start(dir);
  if (!ReachSavedTable(run)) {
    printf("no table screen within the time; the screens shown:\n%s", ReadFile(run.dir + "/texts").c_str());
    Stop(run);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the fade in and the deal
  Run reference = StartSwapLoop(seconds + 4.0);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const CpuShare share = MeasureCpu(run, reference, seconds);
  Stop(run);
  if (reference.pid > 0) waitpid(reference.pid, nullptr, 0);
  PrintCpu("table", share, seconds);
  printf("%s\n", g_realTime ? "both at real-time priority" : "both at the normal priority");
  const std::string report = ReadFile(run.dir + "/frames");
  const std::vector<Minute> ours = Minutes(report), theirs = Minutes(ReadFile(reference.dir + "/frames"));
  Minute table;
  if (!Shown(report, "MenuGame", &table) || ours.empty()) {
    printf("the program reported no table minute (run at least 60 s)\n");
    return 1;
  }
  // Minutes from the first one that began with the table shown.
  const Minute* first = nullptr;
  for (const Minute& m : ours)
    if (m.frames > table.frames && !first) first = &m;
  const Minute& last = ours.back();
  if (!first) first = &last;
  const long frames = last.frames - table.frames, missed = last.missed - table.missed;
  const long presented = last.presented - table.presented, skipped = last.skipped - table.skipped;
  printf("table left alone (from a second after it showed to minute %d): %ld frames, %ld presented, %ld skipped, "
         "%ld missed among the presented (goal: 0)\n",
         last.minute, frames, presented, skipped, missed);
  printf("minutes %d to %d: heap %zu -> %zu bytes, RSS %ld -> %ld KB (goal: heap equal, RSS within 1024 KB)\n",
         first->minute, last.minute, first->heap, last.heap, first->rss, last.rss);
  printf("late frames in the program's trace (the loop's own, presented or not): %ld\n",
         LateFrames(ReadFile(run.dir + "/trace"), table.frames));
  if (theirs.empty()) {
    printf("the reference loop reported nothing\n");
    return 1;
  }
  printf("reference clear-swap loop: %ld frames, %ld missed, RSS %ld -> %ld KB\n", theirs.back().frames,
         theirs.back().missed, theirs.front().rss, theirs.back().rss);
  PrintSpread("reference intervals", Numbers(ReadFile(reference.dir + "/intervals")));
  // Missed frames per thousand presented against the reference's per thousand
  // (at least one, so that a clean reference gives a finite ratio).
  const double oursRate = 1000.0 * missed / (presented > 0 ? presented : 1);
  const double theirRate =
      1000.0 * std::max(theirs.back().missed, 1L) / (theirs.back().frames ? theirs.back().frames : 1);
  printf("ratio idle_missed_per_1000 OURS/REFERENCE = %.2f\n", oursRate / theirRate);
  printf("RSS growth from minute %d: ours %ld KB, the reference's %ld KB\n", first->minute, last.rss - first->rss,
         theirs.back().rss - theirs.front().rss);
  return 0;
}

int Idle(double seconds) {
  int failed = IdleMenu(std::min(seconds, 60.0));
  failed |= IdleTable(seconds);
  return failed;
}

// The resident memory of another process, in KB (-1 when unknown).
long ResidentKbOf(pid_t pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
  return -1;
}

int IdleNickname(double seconds) {
  Run run = Start(ScratchDir("nickname"));
  if (WaitFor(run, "texts", "screen MenuPseudo", 20.0) < 0) {
    printf("no nickname screen within 20 s\n");
    Stop(run);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long shown = ResidentKbOf(run.pid);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long end = ResidentKbOf(run.pid);
  Stop(run);
  const std::vector<Minute> minutes = Minutes(ReadFile(run.dir + "/frames"));
  if (!minutes.empty())
    printf("minutes %d to %d: heap %zu -> %zu bytes, RSS %ld -> %ld KB\n", minutes.front().minute,
           minutes.back().minute, minutes.front().heap, minutes.back().heap, minutes.front().rss, minutes.back().rss);
  printf("nickname screen left alone %.0f s: RSS %ld -> %ld KB, growth %ld KB (goal: below 100 KB)\n", seconds, shown,
         end, end - shown);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("DISPLAY")) {
    printf("DISPLAY is not set\n");
    return 1;
  }
  std::string mode = argc > 1 ? argv[1] : "starts";
  int result = 1;
  if (mode == "starts") {
    result = Starts(argc > 2 ? atoi(argv[2]) : 20);
  } else if (mode == "idle") {
    g_realTime = argc > 3 && !strcmp(argv[3], "rt");
    result = Idle(argc > 2 ? atof(argv[2]) : 600.0);
  } else if (mode == "idle-nickname") {
    result = IdleNickname(argc > 2 ? atof(argv[2]) : 300.0);
  } else {
    printf("usage: %s starts [N] | idle [SECONDS] [rt] | idle-nickname [SECONDS]\n", argv[0]);
  }
  RemoveScratch();
  return result;
}
