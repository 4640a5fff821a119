// The real program with online play out of reach: the database client library
// missing and a settings file others can read. It still opens its window and
// exits 0 when the window is closed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// Forks the program with its output sent to files and its settings passed through the environment,
// then finds its window by title and process id, asks it to close, and judges the exit code and
// the collected text. The process id in each path keeps concurrent runs apart.
TEST(OnlineProgram, RunsOfflineWithoutTheClientLibrary) {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
  const std::string base = testing::TempDir() + "fenzo_offline_" + std::to_string(getpid());
  const std::string out = base + ".out", err = base + ".err", config = base + ".conf", saves = base + "_saves";
  // The temporary stream closes at the end of this statement, so the line is on file before the
  // fork. Its value doubles as a marker searched for in the output below.
  std::ofstream(config) << "db_password = not-for-others\n";
  std::filesystem::create_directories(saves);
  // Set explicitly because the umask may have removed the read bits for others at creation.
  chmod(config.c_str(), 0644);
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptors 1 and 2 survive the exec, so the program writes into these files.
    dup2(o, 1);
    dup2(e, 2);
    setenv("FENZO_MYSQL_LIBRARY", "/nonexistent/libmariadb.so.3", 1);
    setenv("FENZO_ONLINE_CONFIG", config.c_str(), 1);
    setenv("FENZO_SAVE_DIR", saves.c_str(), 1);  // a save folder of its own, never the player's
    execl(FENZO_PROGRAM, FENZO_PROGRAM, static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the test process's exit handlers and copied stdio
    // buffers.
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  unsigned long window = fenzo_test::FindWindowByTitle("Vask.Tolmir 1.6", 30.0, nullptr, pid);
  if (!window) fenzo_test::WaitForExit(pid, 0.0);
  ASSERT_NE(window, 0u) << fenzo_test::ReadFile(out) << fenzo_test::ReadFile(err);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(fenzo_test::SendCloseRequest(window));
  int code = fenzo_test::WaitForExit(pid, 20.0);
  std::string output = fenzo_test::ReadFile(out) + fenzo_test::ReadFile(err);
  EXPECT_EQ(code, 0) << output;
  EXPECT_EQ(output.find("fatal error"), std::string::npos) << output;
  // The settings value must not be echoed on either stream.
  EXPECT_EQ(output.find("not-for-others"), std::string::npos) << output;
  std::remove(out.c_str());
  std::remove(err.c_str());
  std::remove(config.c_str());
  std::filesystem::remove_all(saves);
}

}  // namespace
