// Drives the built program under the X display as a player would: started
// with its own save folder, player identifier and language, found by its
// window title, clicked and typed into with xdotool (press, hold, release),
// its window read back as pixels (xwd through ImageMagick), its save file and
// the texts of its screens read back.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/program_runner.h"
#include "tests/platform/x11_client.h"

namespace fenzo_test {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  // The mean colour of a rectangle (clipped to the image).
  void Mean(int x0, int y0, int x1, int y1, double out[3]) const {
    double sum[3] = {0, 0, 0};
    long n = 0;
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < height; y++)
      for (int x = x0 < 0 ? 0 : x0; x < x1 && x < width; x++, n++)
        for (int c = 0; c < 3; c++) sum[c] += At(x, y)[c];
    for (int c = 0; c < 3; c++) out[c] = n ? sum[c] / n : 0.0;
  }
  // The share of pixels of the rectangle that are a strong red.
  double RedShare(int x0, int y0, int x1, int y1) const {
    long red = 0, n = 0;
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < height; y++)
      for (int x = x0 < 0 ? 0 : x0; x < x1 && x < width; x++, n++) {
        const unsigned char* p = At(x, y);
        // The red button's paint (208, 51, 58) and its shades; the wood fails on green.
        if (p[0] > 140 && p[1] < 100 && p[2] < 110 && p[0] > p[1] + 80) red++;
      }
    return n ? static_cast<double>(red) / n : 0.0;
  }
  bool operator==(const Image& o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};

// The next number of a PPM header, past blanks and "#" comment lines; -1 at the end.
inline int PpmNumber(FILE* in) {
  int c = fgetc(in);
  while (c != EOF && (isspace(c) || c == '#')) {
    if (c == '#')
      while (c != EOF && c != '\n') c = fgetc(in);
    c = fgetc(in);
  }
  int value = -1;
  while (c != EOF && isdigit(c)) {
    value = (value < 0 ? 0 : value * 10) + (c - '0');
    if (value > 100000) return -1;
    c = fgetc(in);
  }
  return value;  // the one blank after the number is consumed
}

// Reads a binary PPM (P6, 8 bits) from a command's output.
inline Image CaptureCommand(const std::string& command) {
  Image image;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return image;
  if (fgetc(pipe) == 'P' && fgetc(pipe) == '6') {
    int width = PpmNumber(pipe), height = PpmNumber(pipe), maxValue = PpmNumber(pipe);
    if (width > 0 && height > 0 && width < 10000 && height < 10000 && maxValue == 255) {
      image.width = width;
      image.height = height;
      image.rgb.resize(static_cast<size_t>(width) * height * 3);
      if (fread(image.rgb.data(), 1, image.rgb.size(), pipe) != image.rgb.size()) image = Image();
    }
  }
  pclose(pipe);
  return image;
}

// display: an X display other than $DISPLAY's (empty: $DISPLAY's).
inline std::string OnDisplay(const std::string& display) { return display.empty() ? "" : "DISPLAY=" + display + " "; }

inline Image Screenshot(unsigned long window, const std::string& display = "") {
  char command[200];
  snprintf(command, sizeof command, "%sxwd -silent -id 0x%lx 2>/dev/null | convert xwd:- -depth 8 ppm:- 2>/dev/null",
           OnDisplay(display).c_str(), window);
  return CaptureCommand(command);
}

inline bool SavePng(unsigned long window, const std::string& path, const std::string& display = "") {
  char command[500];
  snprintf(command, sizeof command, "%sxwd -silent -id 0x%lx 2>/dev/null | convert xwd:- '%s' 2>/dev/null",
           OnDisplay(display).c_str(), window, path.c_str());
  return system(command) == 0;
}

// The texts of the last time the screen was shown: "parent/item" -> text.
inline std::map<std::string, std::string> ScreenTexts(const std::string& dump, const std::string& screen) {
  std::map<std::string, std::string> texts;
  size_t at = dump.rfind("screen " + screen + "\n");
  if (at == std::string::npos) return texts;
  std::istringstream in(dump.substr(at));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line != "end") {
    size_t tab = line.find('\t');
    if (tab != std::string::npos) texts[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return texts;
}

// A folder of the test's own, empty: "<temp>/fenzo_TAG_PID" ("" when it cannot be made).
inline std::string FreshTestDir(const std::string& tag) {
  const std::string dir = testing::TempDir() + "fenzo_" + tag + "_" + std::to_string(getpid());
  return system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()) == 0 ? dir : "";
}

inline void RemoveTestDir(const std::string& dir) {
  if (!dir.empty()) (void)!system(("rm -rf '" + dir + "'").c_str());
}

inline void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The window's default size; a logical place (3072 x 4096 units) in its pixels.
const int kWindowWidth = 640, kWindowHeight = 960;
inline int WindowX(float logical) { return static_cast<int>(logical * kWindowWidth / 3072); }
inline int WindowY(float logical) { return static_cast<int>(logical * kWindowHeight / 4096); }

class RunningProgram {
 public:
  // Starts the program with the environment's changes (an empty value unsets).
  // A DISPLAY among them is the display its window is looked for and driven on.
  bool Start(const std::string& program, const std::string& tag, const std::map<std::string, std::string>& env) {
    // A display may turn a connection away (a server that resets when its last
    // client leaves, as Xvfb does without -noreset): the program then ends at
    // once with the window library's message, and is started again.
    for (int attempt = 0; attempt < 3; attempt++) {
      if (StartOnce(program, tag, env)) return true;
      if (pid_ > 0 && WaitExit(5.0) != -1 && ReadFile(out_).find("failed Framework initialisation") == std::string::npos)
        return false;
      exitCode_ = -2;
    }
    return false;
  }

  bool StartOnce(const std::string& program, const std::string& tag, const std::map<std::string, std::string>& env) {
    auto display = env.find("DISPLAY");
    display_ = display == env.end() ? "" : display->second;
    env_ = OnDisplay(display_);
    base_ = testing::TempDir() + "fenzo_" + tag + "_" + std::to_string(getpid());
    out_ = base_ + ".out";
    err_ = base_ + ".err";
    pid_ = fork();
    if (pid_ == 0) {
      int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(oneStream_ ? out : err, 2);
      for (const auto& e : env) {
        if (e.second.empty()) {
          unsetenv(e.first.c_str());
        } else {
          setenv(e.first.c_str(), e.second.c_str(), 1);
        }
      }
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return false;
    window_ = FindWindowByTitle("Vask.Tolmir 1.6", 30.0, nullptr, pid_, display_);
    return window_ != 0;
  }

  ~RunningProgram() {
    if (pid_ > 0 && exitCode_ == -2) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Standard error goes into the output file too (set before Start), as a
  // terminal shows both: Err() is then empty.
  void OneStream() { oneStream_ = true; }

  // Waits until the standard error holds the text `count` times.
  bool WaitForTrace(const std::string& text, double seconds, int count = 1) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (Count(ReadFile(err_), text) >= count) return true;
      Sleep(0.05);
    }
    return false;
  }

  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
    return n;
  }

  // A click at a logical place: the pointer rests there a few frames first,
  // so the press is taken where the pointer is.
  void Press(float x, float y) {
    PointerTo(WindowX(x), WindowY(y));
    Sleep(0.2);
    Click(WindowX(x), WindowY(y));
    Sleep(0.15);
  }

  // The pointer into the window at a pixel, as a player's enters it before
  // the first press.
  void PointerTo(int x, int y) {
    char command[200];
    snprintf(command, sizeof command, "xdotool mousemove --window %lu %d %d", window_, x, y);
    RunCommand(command);
  }

  // Pointer press at a window pixel, held, then released.
  void Click(int x, int y, double hold = 0.12) {
    char command[200];
    snprintf(command, sizeof command, "%sxdotool mousemove --window %lu %d %d", Env(), window_, x, y);
    RunCommand(command);
    Sleep(0.1);
    RunCommand(std::string(Env()) + "xdotool mousedown 1");
    Sleep(hold);
    RunCommand(std::string(Env()) + "xdotool mouseup 1");
  }

  // A key (xdotool's name) pressed, held, then released, with the window focused.
  void Key(const char* key, double hold = 0.12) {
    char command[200];
    snprintf(command, sizeof command, "%sxdotool windowfocus --sync %lu 2>/dev/null", Env(), window_);
    RunCommand(command);
    snprintf(command, sizeof command, "%sxdotool keydown %s", Env(), key);
    RunCommand(command);
    Sleep(hold);
    snprintf(command, sizeof command, "%sxdotool keyup %s", Env(), key);
    RunCommand(command);
  }

  // The exit code, or -1 when still running after `seconds`.
  int WaitExit(double seconds) {
    exitCode_ = WaitForExit(pid_, seconds);
    return exitCode_;
  }

  unsigned long Window() const { return window_; }
  pid_t Pid() const { return pid_; }
  const std::string& Display() const { return display_; }
  // The prefix that sends a shell command to the program's display.
  const char* Env() const { return env_.c_str(); }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  pid_t pid_ = -1;
  int exitCode_ = -2;  // -2: not awaited yet
  bool oneStream_ = false;
  unsigned long window_ = 0;
  std::string base_, out_, err_, display_, env_;
};

// How many times a dump of the screens' texts shows the screen.
inline int ScreenShowings(const std::string& dump, const std::string& screen) {
  return RunningProgram::Count(dump, "screen " + screen + "\n");
}

// Waits until the dump file shows the screen `count` times in all.
inline bool WaitForShowings(const std::string& dumpFile, const std::string& screen, int count, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (ScreenShowings(ReadFile(dumpFile), screen) >= count) return true;
    Sleep(0.05);
  }
  return false;
}

// A fade takes 30 frames, longer under a sanitizer build: waits until two
// pictures of the window a third of a second apart are the same.
inline bool WaitForStillPicture(unsigned long window, const std::string& display = "") {
  Image last = Screenshot(window, display);
  for (int i = 0; i < 30; i++) {
    Sleep(0.33);
    Image now = Screenshot(window, display);
    if (now.width > 0 && now == last) return true;
    last = now;
  }
  return false;
}

}  // namespace fenzo_test
