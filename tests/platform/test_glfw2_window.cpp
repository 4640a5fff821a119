// The GLFW 2 layer over a real GLFW 3 window (needs an X display): a key
// pressed from outside arrives as its GLFW 2 code, the window's class is the
// game's, the context is a compatibility one, and a close request ends
// GLFW_OPENED.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/glfw2.h"
#include "platform/glfw2_backend.h"
#include "platform/system.h"
#include "tests/platform/fake_xdg_open.h"
#include "tests/platform/scoped_env.h"
#include "tests/platform/x11_client.h"

namespace {

std::vector<std::pair<int, int>> g_keys;
void RecordKey(int key, int action) { g_keys.emplace_back(key, action); }

bool HasKey(int key, int action) {
  for (auto& k : g_keys)
    if (k.first == key && k.second == action) return true;
  return false;
}

void Pump() { glfwPollEvents(); }

// Read before any window opens.
const bool g_playerThreads = getenv("LP_NUM_THREADS") != nullptr;

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    kwGlfwUseHeadless(false);
    ASSERT_EQ(glfwInit(), 1);
    ASSERT_EQ(glfwOpenWindow(320, 240, 8, 8, 8, 0, 24, 0, GLFW_WINDOW), 1);
    title_ = "fenzo platform test " + std::to_string(getpid());
    glfwSetWindowTitle(title_.c_str());
    glfwSwapBuffers();
    window_ = fenzo_test::FindWindowByTitle(title_, 5.0, Pump);
    ASSERT_NE(window_, 0u) << "window not found by its title";
  }
  void TearDown() override {
    glfwSetKeyCallback(nullptr);
    glfwTerminate();
  }
  std::string title_;
  unsigned long window_ = 0;
};

TEST_F(RealWindow, KeysFromOutsideArriveInGlfw2Codes) {
  g_keys.clear();
  glfwSetKeyCallback(RecordKey);
  std::string id = std::to_string(window_);
  fenzo_test::RunCommand("xdotool key --window " + id + " Escape Return a");
  for (int i = 0; i < 200 && !(HasKey('A', GLFW_RELEASE) && HasKey(257, GLFW_RELEASE)); i++) {
    glfwPollEvents();
    usleep(10000);
  }
  EXPECT_TRUE(HasKey(GLFW_KEY_ESC, GLFW_PRESS));
  EXPECT_TRUE(HasKey(GLFW_KEY_ESC, GLFW_RELEASE));
  EXPECT_TRUE(HasKey(GLFW_KEY_ENTER, GLFW_PRESS));
  EXPECT_TRUE(HasKey('A', GLFW_PRESS));
  EXPECT_FALSE(HasKey(256, GLFW_PRESS));  // nothing arrives in GLFW 3 numbers
  ASSERT_FALSE(g_keys.empty());
  EXPECT_EQ(g_keys.front(), std::make_pair(GLFW_KEY_ESC, GLFW_PRESS));
}

// The window's class as the X server holds it: desktops group and name windows by it.
TEST_F(RealWindow, TheWindowClassIsFenzo) {
  const std::string property = fenzo_test::RunCommand("xprop -id " + std::to_string(window_) + " WM_CLASS");
  EXPECT_EQ("WM_CLASS(STRING) = \"fenzo\", \"fenzo\"\n", property);
}

TEST_F(RealWindow, ContextIsACompatibilityOne) {
  EXPECT_EQ(glfwExtensionSupported("GL_ARB_multitexture"), 1);
  EXPECT_EQ(glfwExtensionSupported("GL_EXT_paletted_texture"), 0);
  typedef const unsigned char* (*GetStringFn)(unsigned);
  auto getString = reinterpret_cast<GetStringFn>(glfwGetProcAddress("glGetString"));
  ASSERT_NE(getString, nullptr);
  const char* version = reinterpret_cast<const char*>(getString(0x1F02));  // GL_VERSION
  ASSERT_NE(version, nullptr);
  int major = 0, minor = 0, rev = 0;
  glfwGetGLVersion(&major, &minor, &rev);
  EXPECT_GE(major, 1);
  if (major > 3 || (major == 3 && minor >= 2)) {
    EXPECT_NE(strstr(version, "Compatibility"), nullptr) << version;
  }
  EXPECT_EQ(glfwGetWindowParam(GLFW_DEPTH_BITS), 24);
  int w = 0, h = 0;
  glfwGetWindowSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

// Mesa's software rasteriser starts a thread a core unless told; the layer
// asks for two (the player's own LP_NUM_THREADS stands).
TEST_F(RealWindow, MesasSoftwareRasteriserRunsTwoThreads) {
  typedef const unsigned char* (*GetStringFn)(unsigned);
  auto getString = reinterpret_cast<GetStringFn>(glfwGetProcAddress("glGetString"));
  ASSERT_NE(getString, nullptr);
  const char* renderer = reinterpret_cast<const char*>(getString(0x1F01));  // GL_RENDERER
  if (!renderer || !strstr(renderer, "llvmpipe")) GTEST_SKIP() << "not Mesa's llvmpipe: " << (renderer ? renderer : "");
  if (g_playerThreads) GTEST_SKIP() << "LP_NUM_THREADS set by the caller";
  int threads = 0;
  DIR* tasks = opendir("/proc/self/task");
  ASSERT_NE(tasks, nullptr);
  while (const dirent* task = readdir(tasks)) {
    FILE* comm = fopen((std::string("/proc/self/task/") + task->d_name + "/comm").c_str(), "r");
    if (!comm) continue;
    char name[64] = {};
    if (fgets(name, sizeof name, comm) && strncmp(name, "llvmpipe-", 9) == 0) threads++;
    fclose(comm);
  }
  closedir(tasks);
  EXPECT_EQ(threads, 2) << renderer;
}

// The rasteriser's thread count is the game's alone: with the window open, the
// process's environment and a program it starts (the browser, through
// xdg-open) have the player's LP_NUM_THREADS as it was: none, or the player's.
TEST_F(RealWindow, ProgramsStartedGetThePlayersEnvironment) {
  const std::string dir = testing::TempDir() + "fenzo_env_" + std::to_string(getpid());
  ASSERT_EQ(0, system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()));
  fenzo_test::FakeXdgOpen fake;
  ASSERT_TRUE(fake.Install(dir));
  const char* path = getenv("PATH");
  fenzo_test::ScopedEnv onPath("PATH", fake.Path(path ? path : "/usr/bin:/bin").c_str());
  fenzo_test::ScopedEnv out("FAKE_XDG_OUT", fake.OutputFile().c_str());
  // What a started program sees of LP_NUM_THREADS ("" for none).
  auto started = [&fake]() -> std::string {
    if (kwPlatformStartDetached("xdg-open", "https://example.org/") != 0) return "not started";
    if (fake.Received(10.0) != "1\nhttps://example.org/\n") return "no address";
    const std::string env = "\n" + fake.Environment();
    if (env.find("\nFAKE_XDG_OUT=") == std::string::npos) return "no environment recorded";
    const size_t at = env.find("\nLP_NUM_THREADS=");
    return at == std::string::npos ? "" : env.substr(at + 16, env.find('\n', at + 1) - at - 16);
  };
  if (!g_playerThreads) {
    EXPECT_EQ(nullptr, getenv("LP_NUM_THREADS")) << getenv("LP_NUM_THREADS");
    EXPECT_EQ("", started());
  }
  // A player's own value, set when the window opens, stays as it is.
  fenzo_test::ScopedEnv threads("LP_NUM_THREADS", "3");
  glfwCloseWindow();
  ASSERT_EQ(glfwOpenWindow(320, 240, 8, 8, 8, 0, 24, 0, GLFW_WINDOW), 1);
  EXPECT_STREQ("3", getenv("LP_NUM_THREADS"));
  EXPECT_EQ("3", started());
  (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(RealWindow, DesktopIsTheWholeScreen) {
  int screenWidth = 0, screenHeight = 0;
  std::string geometry = fenzo_test::RunCommand("xdotool getdisplaygeometry");
  ASSERT_EQ(sscanf(geometry.c_str(), "%d %d", &screenWidth, &screenHeight), 2) << geometry;
  GLFWvidmode mode{};
  glfwGetDesktopMode(&mode);
  EXPECT_EQ(mode.Width, screenWidth);
  EXPECT_EQ(mode.Height, screenHeight);
  EXPECT_GT(mode.RedBits, 0);
  kwGlfwMonitors monitors{};
  kwGlfwGetMonitors(&monitors);
  EXPECT_GE(monitors.count, 1);
  EXPECT_GT(monitors.workWidth, 0);
  EXPECT_LE(monitors.workWidth, screenWidth);
}

int g_refreshes = 0;
void CountRefresh() { g_refreshes++; }

// The X server's own damage reaches the layer as GLFW 2's refresh: a window
// made larger from outside (as xdotool does it, with no window manager) has
// an area that shows nothing until it is drawn again.
TEST_F(RealWindow, AWindowMadeLargerFromOutsideAsksToBeDrawnAgain) {
  g_refreshes = 0;
  glfwSetWindowRefreshCallback(CountRefresh);
  for (int i = 0; i < 20; i++) {
    glfwPollEvents();
    usleep(10000);
  }
  const int before = g_refreshes;
  fenzo_test::RunCommand("xdotool windowsize " + std::to_string(window_) + " 400 300");
  for (int i = 0; i < 300 && g_refreshes == before; i++) {
    glfwPollEvents();
    usleep(10000);
  }
  glfwSetWindowRefreshCallback(nullptr);
  EXPECT_GT(g_refreshes, before);
}

TEST_F(RealWindow, CloseRequestEndsOpened) {
  EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 1);
  ASSERT_TRUE(fenzo_test::SendCloseRequest(window_));
  for (int i = 0; i < 200 && glfwGetWindowParam(GLFW_OPENED); i++) {
    glfwSwapBuffers();  // a swap polls, as in GLFW 2
    usleep(10000);
  }
  EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 0);
}

}  // namespace
