// Debug output and message boxes go to stderr (nothing waits for a user); the
// program's path comes from /proc/self/exe, the user's data folder from the
// XDG variables or the home; the command line is rebuilt and
// split the way the Windows entry point does it; programs start through
// posix_spawn and libraries load through dlopen.
#include "platform/system.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <malloc.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct ProgramLocation {
  char path[PATH_MAX + 1] = "";
  char dir[PATH_MAX + 1] = "";
};

const ProgramLocation& Location() {
  static ProgramLocation location;
  static std::once_flag once;
  std::call_once(once, [] {
    ssize_t n = readlink("/proc/self/exe", location.path, PATH_MAX);
    if (n <= 0) {
      location.path[0] = '\0';
      return;
    }
    location.path[n] = '\0';
    const char* slash = strrchr(location.path, '/');
    if (!slash) return;
    size_t length = slash == location.path ? 1 : static_cast<size_t>(slash - location.path);
    memcpy(location.dir, location.path, length);
    location.dir[length] = '\0';
  });
  return location;
}

// A trace ends its line, so that the next line written (a trace or another
// writer's) starts on its own and a reader by lines sees the trace at once: the
// text, a line end when it has none of its own, under the stream's lock, then
// a flush.
void WriteTrace(FILE* stream, const char* text) {
  if (!text || !*text) return;
  const size_t length = strlen(text);
  flockfile(stream);
  fwrite(text, 1, length, stream);
  if (text[length - 1] != '\n') fputc('\n', stream);
  fflush(stream);
  funlockfile(stream);
}

}  // namespace

void kwPlatformDebugOutput(const char* text) { WriteTrace(stderr, text); }

void kwPlatformTraceOutput(const char* text) { WriteTrace(stdout, text); }

void kwPlatformMessageBox(const char* text, const char* title) {
  fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
}

const char* kwPlatformProgramPath() { return Location().path; }

const char* kwPlatformProgramDir() { return Location().dir; }

std::string kwPlatformUserDataDir() {
  const char* data = getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return data;
  std::string home;
  const char* variable = getenv("HOME");
  if (variable && variable[0] == '/') {
    home = variable;
  } else {
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty()) return "";
  if (home.size() > 1 && home.back() == '/') home.pop_back();
  return (home == "/" ? "" : home) + "/.local/share";
}

int kwPlatformCommandLine(int argc, char** argv, char* buffer, size_t size) {
  if (!buffer || size == 0) return -1;
  buffer[0] = '\0';
  if (argc > 1 && !argv) return -1;
  size_t used = 0;
  for (int i = 1; i < argc; i++) {
    if (!argv[i]) {
      buffer[0] = '\0';
      return -1;
    }
    size_t length = strlen(argv[i]);
    size_t needed = length + (i > 1 ? 1 : 0);
    if (needed >= size - used || used + needed > static_cast<size_t>(INT_MAX)) {
      buffer[0] = '\0';
      return -1;
    }
    if (i > 1) buffer[used++] = ' ';
    memcpy(buffer + used, argv[i], length);
    used += length;
    buffer[used] = '\0';
  }
  return static_cast<int>(used);
}

int kwPlatformSplitCommandLine(char* text, const char* programPath, char** table) {
  if (!table) return 0;
  int argc = 0;
  table[argc++] = const_cast<char*>(programPath ? programPath : "");
  char* p = text;
  while (p && *p) {
    while (*p == ' ') p++;
    if (!*p) break;
    char* word = p;
    while (*p && *p != ' ') p++;
    if (*p == ' ') *p++ = '\0';
    if (argc <= KW_MAX_COMMAND_ARGS) table[argc++] = word;
  }
  table[argc] = nullptr;
  return argc;
}

int kwPlatformStartDetached(const char* program, const char* argument) {
  if (!program) return EINVAL;
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
  pid_t pid = 0;
  int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (error != 0) return error;
  // Nobody waits for the program; a reaper keeps its exit from staying a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

void* kwPlatformLoadLibrary(const char* fileName, bool global) {
  return fileName ? dlopen(fileName, RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL)) : nullptr;
}

void* kwPlatformLibrarySymbol(void* library, const char* name) {
  return library && name ? dlsym(library, name) : nullptr;
}

void kwPlatformUnloadLibrary(void* library) {
  if (library) dlclose(library);
}

const char* kwPlatformLibraryError() {
  const char* why = dlerror();
  return why ? why : "";
}

void kwPlatformReleaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
