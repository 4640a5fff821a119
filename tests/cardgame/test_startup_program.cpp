// The real program: under a display it opens its window, runs its frames at
// about 60 a second and exits 0 when the window is closed; without a display it
// exits non-zero with the framework's fatal message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/platform/program_runner.h"
#include "tests/platform/x11_client.h"

#ifndef FENZO_PROGRAM
#error FENZO_PROGRAM must name the program to run
#endif

namespace {

struct Program {
  pid_t pid = -1;
  std::string out, err;  // file names of its standard output and error
  std::string saves;     // its save folder, never the player's
};

// display: an X display other than $DISPLAY's.
Program Start(bool withDisplay, const std::string& display = "") {
  Program p;
  std::string base = testing::TempDir() + "fenzo_" + std::to_string(getpid()) + (withDisplay ? "_x" : "_nox");
  p.out = base + ".out";
  p.err = base + ".err";
  p.saves = base + "_saves";
  std::filesystem::create_directories(p.saves);
  p.pid = fork();
  if (p.pid == 0) {
    int out = open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (!withDisplay) unsetenv("DISPLAY");
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    setenv("FENZO_SAVE_DIR", p.saves.c_str(), 1);
    execl(FENZO_PROGRAM, FENZO_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  return p;
}

// Positions of the texts in order; false when one is missing or out of order.
bool InOrder(const std::string& text, std::initializer_list<const char*> parts, std::string* missing) {
  size_t at = 0;
  for (const char* part : parts) {
    size_t found = text.find(part, at);
    if (found == std::string::npos) {
      *missing = part;
      return false;
    }
    at = found + strlen(part);
  }
  return true;
}

TEST(Program, WithoutADisplayExitsNonZeroWithTheFatalMessage) {
  Program p = Start(false);
  ASSERT_GT(p.pid, 0);
  int code = fenzo_test::WaitForExit(p.pid, 30.0);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1) << "still running";
  std::string out = fenzo_test::ReadFile(p.out);
  std::string missing;
  EXPECT_TRUE(InOrder(out, {"\nEnter kwFrameworkUserInit\n", "\nFrameworkINIT\n",
                            "\nfatal error: failed Framework initialisation!\n"},
                      &missing))
      << "missing " << missing << " in:\n" << out;
  EXPECT_EQ(out.find("core_ProfileGetName()"), std::string::npos) << out;
  std::filesystem::remove_all(p.saves);
}

TEST(Program, RunsItsFramesAndExitsZeroWhenTheWindowIsClosed) {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
  Program p = Start(true);
  ASSERT_GT(p.pid, 0);
  unsigned long window = fenzo_test::FindWindowByTitle("Vask.Tolmir 1.6", 30.0, nullptr, p.pid);
  if (!window) fenzo_test::WaitForExit(p.pid, 0.0);
  ASSERT_NE(window, 0u) << fenzo_test::ReadFile(p.out) << fenzo_test::ReadFile(p.err);
  std::this_thread::sleep_for(std::chrono::seconds(5));  // a few hundred frames
  ASSERT_TRUE(fenzo_test::SendCloseRequest(window));
  int code = fenzo_test::WaitForExit(p.pid, 20.0);
  std::string out = fenzo_test::ReadFile(p.out);
  std::string err = fenzo_test::ReadFile(p.err);
  EXPECT_EQ(code, 0) << out << err;

  std::string missing;
  EXPECT_TRUE(InOrder(out, {"\nEnter kwFrameworkUserInit\n", "\nFrameworkINIT\n", "\ncore_ProfileGetName()",
                            "\n2 RES"},
                      &missing))
      << "missing " << missing << " in:\n" << out;
  EXPECT_EQ(out.find("fatal error"), std::string::npos) << out;

  long frames = 0;
  double seconds = 0;
  size_t at = err.find("main loop: ");
  ASSERT_NE(at, std::string::npos) << err;
  ASSERT_EQ(sscanf(err.c_str() + at, "main loop: %ld frames in %lf s", &frames, &seconds), 2) << err;
  // How fast frames come is the idle benchmark's measure (a loaded machine
  // slows them); here: frames ran, and the pacing never lets them run ahead.
  EXPECT_GT(frames, 10);
  ASSERT_GT(seconds, 0.0);
  double rate = frames / seconds;
  printf("%ld frames in %.2f s: %.1f frames a second\n", frames, seconds, rate);
  EXPECT_LT(rate, 63.0) << frames << " frames in " << seconds << " s";
  std::filesystem::remove_all(p.saves);
}

// The X server going away under the running program (a session's end, a
// crashed server) ends it with the window library's exit code: what runs at
// exit restores the desktop gamma and must not ask the lost server again.
TEST(Program, EndsWithoutACrashWhenTheXServerGoesAway) {
  fenzo_test::OwnDisplay x;
  ASSERT_TRUE(x.Start()) << "Xvfb did not start";
  Program p = Start(true, x.Name());
  ASSERT_GT(p.pid, 0);
  unsigned long window = fenzo_test::FindWindowByTitle("Vask.Tolmir 1.6", 30.0, nullptr, p.pid, x.Name());
  if (!window) fenzo_test::WaitForExit(p.pid, 0.0);
  ASSERT_NE(window, 0u) << fenzo_test::ReadFile(p.out) << fenzo_test::ReadFile(p.err);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the first screen up, its gamma set
  x.Stop();
  int code = fenzo_test::WaitForExit(p.pid, 30.0);
  std::string err = fenzo_test::ReadFile(p.err);
  EXPECT_EQ(code, 1) << "128 + the signal of a crash; -1 still running\n" << err;
  EXPECT_NE(err.find("the X display was lost"), std::string::npos) << err;
  EXPECT_EQ(err.find("SEGV"), std::string::npos) << "the sanitizer's crash report exits 1 too\n" << err;
  std::filesystem::remove_all(p.saves);
}

}  // namespace
