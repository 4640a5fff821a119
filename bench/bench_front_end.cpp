// The real program under the X display (DISPLAY must be set; run by hand):
//   bench_front_end starts [N]      N starts (default 20): median and worst time
//                                   from the process start to the first presented
//                                   frame and to the main menu shown
//   bench_front_end idle [SECONDS]  the main menu left alone (default 600 s):
//                                   frames, missed frames (presented more than
//                                   1/60 s + 4 ms after the one before), engine
//                                   heap in use and resident memory at minute 1
//                                   and at the last minute
// Goals: median first frame <= 0.3 s; idle: 0 missed, heap equal, RSS within 1 MB.
#include <fcntl.h>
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

Run Start(const std::string& dir) {
  Run run;
  run.dir = dir;
  std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  if (system(command.c_str()) != 0) return run;
  run.started = Clock::now();
  run.pid = fork();
  if (run.pid == 0) {
    int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    setenv("FENZO_SAVE_DIR", dir.c_str(), 1);
    setenv("FENZO_PLAYER_ID", "bench-front-end", 1);
    setenv("FENZO_SCENE_TEXTS", (dir + "/texts").c_str(), 1);
    setenv("FENZO_FRAME_REPORT", (dir + "/frames").c_str(), 1);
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
    double m = WaitFor(run, "texts", "screen MenuPrincipal", 20.0);
    Stop(run);
    if (f < 0 || m < 0) {
      printf("start %d: no %s within 20 s\n", i + 1, f < 0 ? "first frame" : "main menu");
      return 1;
    }
    first.push_back(f);
    menu.push_back(m);
  }
  printf("%d starts: first presented frame median %.3f s, worst %.3f s (goal: median <= 0.3 s)\n", count,
         Median(first), *std::max_element(first.begin(), first.end()));
  printf("%d starts: main menu shown median %.3f s, worst %.3f s\n", count, Median(menu),
         *std::max_element(menu.begin(), menu.end()));
  printf("ratio first_frame_median MEDIAN/GOAL = %.2f\n", Median(first) / 0.3);
  return 0;
}

int Idle(double seconds) {
  Run run = Start("/tmp/fenzo_bench_front_end_idle");
  if (WaitFor(run, "texts", "screen MenuPrincipal", 20.0) < 0) {
    printf("no main menu within 20 s\n");
    Stop(run);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 1.0));
  std::string report = ReadFile(run.dir + "/frames");
  Stop(run);
  std::istringstream lines(report);
  std::string line, firstLine, lastLine;
  while (std::getline(lines, line)) {
    if (firstLine.empty()) firstLine = line;
    lastLine = line;
  }
  if (firstLine.empty()) {
    printf("no minute reported (run at least 60 s)\n");
    return 1;
  }
  printf("%s\n%s\n", firstLine.c_str(), lastLine.c_str());
  long frames[2] = {0, 0}, missed[2] = {0, 0}, rss[2] = {0, 0};
  size_t heap[2] = {0, 0};
  int minute[2] = {0, 0};
  const std::string* both[2] = {&firstLine, &lastLine};
  for (int i = 0; i < 2; i++)
    sscanf(both[i]->c_str(), "minute %d frames %ld missed %ld heap %zu rss_kb %ld", &minute[i], &frames[i],
           &missed[i], &heap[i], &rss[i]);
  printf("minutes %d to %d: %ld frames, %ld missed, heap %zu -> %zu bytes, RSS %ld -> %ld KB (goal: 0 missed, "
         "heap equal, RSS within 1024 KB)\n",
         minute[0], minute[1], frames[1], missed[1], heap[0], heap[1], rss[0], rss[1]);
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
  if (mode == "idle") return Idle(argc > 2 ? atof(argv[2]) : 600.0);
  printf("usage: %s starts [N] | idle [SECONDS]\n", argv[0]);
  return 1;
}
