// Clicks through the program's real input path, as a user makes them: the probe
// build of the program (click_probe.cpp: the game's start-up and frame, a screen
// at (-1536, -2048) with a button at (1536, 3496) and a HUD button over its right
// end) in a 640 x 960 and a 480 x 720 window under Xvfb, driven with xdotool. A
// press, a few frames, a release on the button clicks it once; 300 pixels above
// nothing; a press and release on consecutive frames clicks; a click elsewhere
// does not click it again; the HUD button clicks, alone where it covers the
// scene button.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/program_runner.h"
#include "tests/platform/x11_client.h"

#ifndef FENZO_CLICK_PROBE
#error FENZO_CLICK_PROBE must name the probe program
#endif

namespace {

class Probe {
 public:
  Probe(int width, int height) : width_(width), height_(height) {
    const std::string base = testing::TempDir() + "fenzo_clicks_" + std::to_string(getpid()) + "_" + std::to_string(width);
    out_ = base + ".out";
    saves_ = base + "_saves";
    std::filesystem::create_directories(saves_);
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
      setenv("FENZO_SAVE_DIR", saves_.c_str(), 1);  // never the player's own save
      setenv("FENZO_PROBE_WIDTH", std::to_string(width).c_str(), 1);
      setenv("FENZO_PROBE_HEIGHT", std::to_string(height).c_str(), 1);
      execl(FENZO_CLICK_PROBE, FENZO_CLICK_PROBE, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Probe() {
    if (pid_ <= 0) return;
    if (window_) fenzo_test::SendCloseRequest(window_);
    fenzo_test::WaitForExit(pid_, 20.0);
    std::remove(out_.c_str());
    std::filesystem::remove_all(saves_);
  }

  // The window found and the screen built; looked for while the probe runs.
  bool Ready() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!window_ && Running() && std::chrono::steady_clock::now() < until)
      window_ = fenzo_test::FindWindowByTitle("Vask.Tolmir 1.6", 0.5, nullptr, pid_);
    return window_ && WaitFor("ready", 0, 20.0);
  }
  // Why it is not: the probe's state and output, and the display's named windows.
  std::string Diagnosis() const {
    return "probe " + std::to_string(pid_) + " state " + State() + ", window " + std::to_string(window_) +
           "\n--- its output:\n" + fenzo_test::ReadFile(out_) + "\n--- named windows:\n" +
           fenzo_test::RunCommand("xwininfo -root -children 2>&1 | grep -v 'has no name' | head -40");
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(fenzo_test::ReadFile(out_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // True once a line from `from` on starts with the text.
  bool WaitFor(const std::string& start, size_t from, double seconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      const std::vector<std::string> lines = Lines();
      for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(start, 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  // The window pixel of a point of the screen's layout (0..3072 x 0..4096).
  int PixelX(int x) const { return x * width_ / 3072; }
  int PixelY(int y) const { return y * height_ / 4096; }

  // Press at the pixel, `pause` seconds, release; waits for the release to be
  // seen and a few frames more; the names clicked meanwhile.
  std::vector<std::string> Click(int px, int py, const char* pause) {
    const size_t from = Lines().size();
    const std::string command = "xdotool mousemove --window " + std::to_string(window_) + " " + std::to_string(px) +
                                " " + std::to_string(py) + " sleep 0.1 mousedown 1 sleep " + pause + " mouseup 1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    EXPECT_TRUE(WaitFor("release", from, 10.0)) << "no release seen: " << command;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    lastPress_ = lastRelease_ = -1;
    std::vector<std::string> clicked;
    const std::vector<std::string> lines = Lines();
    for (size_t i = from; i < lines.size(); ++i) {
      std::istringstream words(lines[i]);
      std::string what, name;
      words >> what;
      if (what == "click" && words >> name) clicked.push_back(name);
      if (what == "press") words >> lastPress_;
      if (what == "release") words >> lastRelease_;
    }
    return clicked;
  }
  long lastPress_ = -1, lastRelease_ = -1;  // frames of the last click's press and release

 private:
  // The probe's process state ("R", "S", ... "Z" once it has ended), "gone" when none.
  std::string State() const {
    const std::string stat = fenzo_test::ReadFile("/proc/" + std::to_string(pid_) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? "gone" : stat.substr(paren + 2, 1);
  }
  bool Running() const { return pid_ > 0 && State() != "Z" && State() != "gone"; }

  int width_, height_;
  pid_t pid_ = -1;
  unsigned long window_ = 0;
  std::string out_, saves_;
};

using Names = std::vector<std::string>;

class BookClicks : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(BookClicks, ThroughTheRealWindow) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
  Probe probe(GetParam().first, GetParam().second);
  ASSERT_TRUE(probe.Ready()) << "the probe did not start: " << probe.Diagnosis();
  const int bx = probe.PixelX(1536), by = probe.PixelY(3496);

  EXPECT_EQ(Names{"Scene"}, probe.Click(bx, by, "0.15")) << "press, a few frames, release";
  EXPECT_LT(probe.lastPress_ + 2, probe.lastRelease_) << "held over a few frames";
  EXPECT_EQ(Names{}, probe.Click(bx, by - 300, "0.15")) << "300 pixels above";
  EXPECT_EQ(Names{}, probe.Click(probe.PixelX(600), probe.PixelY(800), "0.05")) << "elsewhere: no second click";

  // Press and release on consecutive frames: tried until the frames say so.
  bool consecutive = false;
  const char* pauses[] = {"0", "0.004", "0.008", "0.012"};
  for (int attempt = 0; attempt < 16 && !consecutive; ++attempt) {
    const Names clicked = probe.Click(bx, by, pauses[attempt % 4]);
    if (probe.lastRelease_ != probe.lastPress_ + 1) continue;
    consecutive = true;
    EXPECT_EQ(Names{"Scene"}, clicked) << "press on frame " << probe.lastPress_ << ", release on the next";
  }
  EXPECT_TRUE(consecutive) << "never saw a press and a release on consecutive frames";

  EXPECT_EQ(Names{"Hud"}, probe.Click(probe.PixelX(2300), by, "0.1")) << "the HUD button alone over the scene one";
  EXPECT_EQ(Names{"Scene"}, probe.Click(probe.PixelX(1000), by, "0.1")) << "the scene button beside the HUD one";
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, BookClicks, testing::Values(std::make_pair(640, 960), std::make_pair(480, 720)),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
