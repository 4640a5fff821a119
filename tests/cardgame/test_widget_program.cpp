// The widget gallery in a real window under the display: xdotool presses,
// holds and releases on the widgets at their window pixels (640 x 960, the
// program's default size), each step waiting until the gallery has seen it;
// what the gallery reports is read back, and a screenshot of each page is
// kept in widget_screens/ beside the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/program_runner.h"
#include "tests/platform/x11_client.h"

#ifndef FENZO_GALLERY
#error FENZO_GALLERY must name the widget gallery program
#endif

namespace {

using fenzo_test::ReadFile;
using fenzo_test::RunCommand;

class Gallery : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    if (std::system("command -v xdotool >/dev/null 2>&1 && command -v import >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "no xdotool or ImageMagick";
    mkdir("widget_screens", 0755);
  }
  void TearDown() override {
    if (pid > 0) {
      if (window) fenzo_test::SendCloseRequest(window);
      const int code = fenzo_test::WaitForExit(pid, 20.0);
      EXPECT_EQ(0, code) << ReadFile(err);
    }
  }

  void Start(const std::string& page) {
    err = testing::TempDir() + "gallery_" + std::to_string(getpid()) + "_" + page + ".err";
    const std::string out = err + ".out";
    pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      execl(FENZO_GALLERY, FENZO_GALLERY, page.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    window = fenzo_test::FindWindowByTitle("Vask.Tolmir 1.6", 30.0, nullptr, pid);
    ASSERT_NE(0u, window) << ReadFile(err);
    ASSERT_TRUE(WaitFor("gallery ready " + page, 30.0)) << ReadFile(err);
  }

  // Whether the gallery wrote the line within the time.
  bool WaitFor(const std::string& line, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (ReadFile(err).find(line + "\n") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Presses at the logical point and holds until the gallery has seen the
  // press, releases and waits until it has seen that too, then lets eight
  // frames pass (the keys' guard is six): as a player clicks, whatever the
  // pace of the frames.
  void ClickAt(int x, int y) {
    const int px = x * 640 / 3072, py = y * 960 / 4096;
    const std::string at = "xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(px) + " " +
                           std::to_string(py);
    ++presses;
    ASSERT_EQ(0, std::system((at + " mousedown 1").c_str()));
    ASSERT_TRUE(WaitFor("down " + std::to_string(presses), 20.0)) << "press " << presses;
    ASSERT_TRUE(WaitFrames(2));
    ASSERT_EQ(0, std::system((at + " mouseup 1").c_str()));
    ASSERT_TRUE(WaitFor("up " + std::to_string(presses), 20.0)) << "release " << presses;
    ASSERT_TRUE(WaitFrames(8));
  }

  // The last frame the gallery reported; -1 before any.
  int LastFrame() {
    const std::string text = ReadFile(err);
    const size_t at = text.rfind("\nframe ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 7);
  }
  // Whether `n` more frames ran within 20 s.
  bool WaitFrames(int n) {
    const int until = LastFrame() + n;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (LastFrame() >= until) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The screenshot of the window; the mean brightness of a region (logical
  // units, by default the whole), 0..1, or with `bright` the share of its
  // pixels that are near white.
  double Screenshot(const std::string& name, int x0 = 0, int y0 = 0, int x1 = 3072, int y1 = 4096,
                    bool bright = false) {
    const std::string file = "widget_screens/" + name + ".png";
    const std::string grab = "import -window " + std::to_string(window) + " " + file;
    if (std::system(grab.c_str()) != 0) return -1.0;
    const int px = x0 * 640 / 3072, py = y0 * 960 / 4096, w = (x1 - x0) * 640 / 3072, h = (y1 - y0) * 960 / 4096;
    const std::string mean = RunCommand("convert " + file + " -crop " + std::to_string(w) + "x" + std::to_string(h) +
                                        "+" + std::to_string(px) + "+" + std::to_string(py) +
                                        " -colorspace Gray " + (bright ? "-threshold 85% " : "") +
                                        "-format '%[fx:mean]' info:");
    return std::atof(mean.c_str());
  }

  // The click lines the gallery wrote: name, index, scale.
  struct ClickLine {
    std::string name;
    int index;
    float sx, sy;
  };
  std::vector<ClickLine> Clicks() {
    std::vector<ClickLine> clicks;
    std::istringstream lines(ReadFile(err));
    std::string line;
    while (std::getline(lines, line)) {
      char name[64];
      ClickLine c{};
      if (std::sscanf(line.c_str(), "click %63s %d %f %f", name, &c.index, &c.sx, &c.sy) == 4) {
        c.name = name;
        clicks.push_back(c);
      }
    }
    return clicks;
  }

  pid_t pid = -1;
  int presses = 0;
  unsigned long window = 0;
  std::string err;
};

TEST_F(Gallery, TheKeyboardTypesIntoATextItem) {
  ASSERT_NO_FATAL_FAILURE(Start("keyboard"));
  // Keys at the keyboard's place (1536, 1800) plus their layout offsets.
  struct Key {
    const char* what;
    int x, y;
  } keys[] = {{"f", -310, -120}, {"e", -774, -360}, {"n", 620, 120},   {"z", -930, 120},
              {"o", 1086, -360}, {"space", 0, 360}, {"shift", -1340, 120}, {"w", -1084, -360},
              {"shift", -1340, 120}, {"a", -1240, -120}};
  for (const Key& k : keys) ClickAt(1536 + k.x, 1800 + k.y);
  EXPECT_TRUE(WaitFor("text fenzo 2@", 5.0)) << ReadFile(err);
  // The typed text over the felt, the keyboard's dark backing below it.
  const double whole = Screenshot("keyboard");
  EXPECT_GT(whole, 0.05) << "not black";
  EXPECT_GT(Screenshot("keyboard", 600, 700, 2500, 1100, true), 0.03) << "the white letters of the typed text";
  EXPECT_LT(Screenshot("keyboard", 600, 2600, 2500, 3000, true), 0.01) << "the felt below the keyboard";
  EXPECT_GT(Screenshot("keyboard", 100, 1400, 2972, 2200, true), 0.02) << "the keys' letters";
}

TEST_F(Gallery, EveryCardFrameClicksOnceAndKeepsItsSize) {
  ASSERT_NO_FATAL_FAILURE(Start("cards"));
  for (int i = 0; i < 42; ++i) ClickAt(219 + 439 * (i % 7), 341 + 682 * (i / 7));
  ASSERT_TRUE(WaitFor("click Card 41 1.000 1.000", 5.0)) << ReadFile(err);
  EXPECT_GT(Screenshot("cards"), 0.2);
  const std::vector<ClickLine> clicks = Clicks();
  ASSERT_EQ(42u, clicks.size()) << ReadFile(err);
  for (int i = 0; i < 42; ++i) {
    EXPECT_EQ(i, clicks[static_cast<size_t>(i)].index);
    EXPECT_FLOAT_EQ(1.0f, clicks[static_cast<size_t>(i)].sx) << i;
  }
}

TEST_F(Gallery, HandCardsHalfCardAndOkClickOnceAndNeverGrow) {
  ASSERT_NO_FATAL_FAILURE(Start("widgets"));
  struct Target {
    const char* name;
    int x, y;
    float scale;
  } targets[] = {{"Main", 512, 760, 2.0f},      {"Main", 1536, 760, 2.0f}, {"Main", 2560, 760, 2.0f},
                 {"Mini", 768, 2300, 0.5f},     {"Medium", 1536, 2300, 1.0f}, {"Ok", 1536, 3400, 1.0f}};
  for (const Target& t : targets) ClickAt(t.x, t.y);
  ASSERT_TRUE(WaitFor("click Ok 5 1.000 1.000", 5.0)) << ReadFile(err);
  EXPECT_GT(Screenshot("widgets"), 0.1);
  const std::vector<ClickLine> clicks = Clicks();
  ASSERT_EQ(6u, clicks.size()) << ReadFile(err);
  for (int i = 0; i < 6; ++i) {
    const ClickLine& c = clicks[static_cast<size_t>(i)];
    EXPECT_EQ(targets[i].name, c.name);
    EXPECT_EQ(i, c.index);
    EXPECT_LE(c.sx, targets[i].scale) << c.name << " grew";
    EXPECT_LE(c.sy, targets[i].scale) << c.name << " grew";
  }
}

TEST_F(Gallery, EveryButtonKindShowsAndClicksOnce) {
  ASSERT_NO_FATAL_FAILURE(Start("buttons"));
  struct Target {
    const char* name;
    int index, x, y;
  } targets[] = {{"Red", 0, 1536, 500},     {"Blue", 2, 1536, 1500},  {"Lobby", 3, 1536, 2000},
                 {"Green", 4, 900, 2500},   {"Tick", 6, 700, 3050},   {"Home", 8, 1700, 3050},
                 {"TextBox", 10, 1536, 3600}};
  for (const Target& t : targets) ClickAt(t.x, t.y);
  ASSERT_TRUE(WaitFor("click TextBox 10 8.800 1.000", 5.0)) << ReadFile(err);
  const std::vector<ClickLine> clicks = Clicks();
  ASSERT_EQ(sizeof targets / sizeof targets[0], clicks.size()) << ReadFile(err);
  for (size_t i = 0; i < clicks.size(); ++i) {
    EXPECT_EQ(targets[i].name, clicks[i].name);
    EXPECT_EQ(targets[i].index, clicks[i].index);
  }
  // The red button's caption: white letters over the red sprite.
  EXPECT_GT(Screenshot("buttons", 1000, 350, 2072, 650, true), 0.04);
}

}  // namespace
