// A check run in a child process of its own (one that makes namespaces of its
// own, say), its report sent back through a pipe: its exit code and its text.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace fenzo_test {

// The exit code a child gives when what it needs is refused here (the test skips).
const int kChildSkipped = 77;

struct ChildReport {
  bool exited = false;  // ended by exit, not by a signal
  int code = -1;
  std::string text;
};

// Runs body in a forked child, which writes its report to the FILE* it gets;
// the child's exit code is body's result.
inline ChildReport RunInChild(const std::function<int(FILE*)>& body) {
  ChildReport result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    close(fds[0]);
    FILE* report = fdopen(fds[1], "w");
    const int code = body(report);
    std::fclose(report);
    _exit(code);
  }
  close(fds[1]);
  char chunk[512];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) result.text.append(chunk, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return result;
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace fenzo_test
