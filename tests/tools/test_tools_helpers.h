// Running the data tools from their tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace toolstest {

struct Run {
  int status = -1;  // the program's exit code
  std::string output;  // standard output and standard error
};

// Runs the program with the arguments (each quoted for the shell).
inline Run RunTool(const std::string& program, const std::vector<std::string>& args) {
  std::string command = "'" + program + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>&1";
  Run run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

#ifdef FENZO_TOOLS_TEST_DATA
inline std::string DataPath(const std::string& name) {
  const char* dir = std::getenv("FENZO_TEST_DATA");
  return std::string(dir ? dir : FENZO_TOOLS_TEST_DATA) + "/" + name;
}
#endif

}  // namespace toolstest
