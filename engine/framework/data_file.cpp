// Data-file front end over the file layer, and path helpers.
#include "engine/framework/data_file.h"

#include <cstdio>
#include <cstring>

#include "engine/framework/debug.h"
#include "platform/platform.h"

namespace {

// Serves loaders one current data file at a time, kept as a handle, a position and a name in
// file-level state. A relative name is turned into a full path by kwDataFilePath, and the
// file-layer calls run inside Retry. Opening sets all three values, reading and seeking move the
// position, and closing clears only the handle. The state has no lock, so calls must not overlap.
// The path functions at the end mostly edit the caller's own text in place.
kwFileHandle gHandle = nullptr;
uint32_t gPos = 0;
char gName[kwDATA_FILE_NAME_MAX + 1] = "";
char gFullPath[kwPATH_MAX] = "";
char gDir[kwPATH_MAX] = "";  // empty: the program's directory

// Repeats a file-layer call while the medium reports an error, telling the handler
// before each repetition (the flag is never set on this platform).
template <typename Call>
auto Retry(Call call) -> decltype(call()) {
  auto result = call();
  // The flag is read after each call, so only the last result is returned. The default handler
  // ignores null, so with it the loop simply tries again.
  while (kwFileGetError()) {
    kwFatalHandler(nullptr);
    result = call();
  }
  return result;
}

void CopyText(char* out, size_t capacity, const char* text) {
  size_t n = std::strlen(text);
  // Capacity must be at least 1, as one byte goes to the NUL: a capacity of 256 keeps 255
  // characters.
  if (n >= capacity) n = capacity - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
}

}  // namespace

const char* kwDataFilePath(const char* name) {
  // Cleared first, so a null or overlong name cannot return the path of the previous call.
  gFullPath[0] = 0;
  if (!name) return gFullPath;
  // Drive paths and absolute paths are taken as they are.
  if ((name[0] && name[1] == ':') || name[0] == '/') {
    if (std::strlen(name) < sizeof gFullPath) std::strcpy(gFullPath, name);
    return gFullPath;
  }
  char dir[kwPATH_MAX];
  if (gDir[0]) {
    CopyText(dir, sizeof dir, gDir);
  } else if (!kwGetAppDir(dir)) {
    // With no known directory the bare name remains, relative to the working directory.
    dir[0] = 0;
  }
  size_t n = std::strlen(dir);
  // "data" and "a.bin" give "data/a.bin". An empty directory gets no slash, which would make the
  // path absolute.
  const char* join = (n > 0 && dir[n - 1] != '/') ? "/" : "";
  int written = std::snprintf(gFullPath, sizeof gFullPath, "%s%s%s", dir, join, name);
  // snprintf returns the length it needed; a cut path could name a different file, so it becomes
  // empty.
  if (written < 0 || (size_t)written >= sizeof gFullPath) gFullPath[0] = 0;
  return gFullPath;
}

void kwDataFileSetDir(const char* dir) {
  // A directory that does not fit selects the program's directory instead of being cut.
  if (!dir || std::strlen(dir) >= sizeof gDir) {
    gDir[0] = 0;
    return;
  }
  std::strcpy(gDir, dir);
}

int kwDataFileExists(const char* name) {
  if (!name) return 0;
  return Retry([&] { return kwFileExists(kwDataFilePath(name)); });
}

uint32_t kwDataFileSize(const char* name) {
  uint32_t size = name ? Retry([&] { return kwFileSize(kwDataFilePath(name)); }) : 0;
  if (size == 0) core_Assert(false, "File missing: %s", name ? name : "(null)");
  return size;
}

int kwDataFileOpen(const char* name, int) {
  if (!name) {
    core_Assert(false, "File missing: %s", "(null)");
    return 0;
  }
  // Name and position are set before the open, so they describe the new file even when it fails.
  // An earlier handle is replaced, not closed: close it first.
  kwDataFileCopyName(name);
  gPos = 0;
  gHandle = Retry([&] { return kwFileOpen(kwDataFilePath(name)); });
  if (!gHandle) {
    core_Assert(false, "File missing: %s", name);
    return 0;
  }
  return 1;
}

uint32_t kwDataFileRead(int, void* buffer, uint32_t size) {
  uint32_t got = Retry([&] { return kwFileRead(buffer, size, 1, gHandle); });
  gPos += got;
  return got;
}

int kwDataFileSeek(int, uint32_t offset) {
  // The file layer takes a signed 32-bit offset; 0x80000000 would turn negative in the cast.
  if (offset > 0x7FFFFFFFu) return 1;
  int result = Retry([&] { return kwFileSeek(&gHandle, (int32_t)offset, 0); });
  gPos = offset;
  return result;
}

int kwDataFileClose(int) {
  int result = Retry([&] { return kwFileClose(gHandle); });
  // Cleared whatever the result, so a failed close leaves no stale handle.
  gHandle = nullptr;
  return result;
}

int kwDataFileCheckError() {
  if (!kwFileGetError()) return 0;
  kwFatalHandler(nullptr);
  return 1;
}

kwFileHandle kwDataFileGetHandle() { return gHandle; }
void kwDataFileSetHandle(kwFileHandle handle) { gHandle = handle; }
void kwDataFileSetPos(uint32_t position) { gPos = position; }
uint32_t kwDataFileGetPos() { return gPos; }
void kwDataFileCopyName(const char* name) { CopyText(gName, sizeof gName, name ? name : ""); }
const char* kwDataFileGetName() { return gName; }

// Paths ----------------------------------------------------------------------------------

namespace {
// The separator kwPathGetFileName cuts at: the last "/", else the last backslash.
const char* LastSeparator(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash : std::strrchr(path, '\\');
}
}  // namespace

const char* kwPathGetFileName(const char* path) {
  if (!path) return nullptr;
  const char* sep = LastSeparator(path);
  return sep ? sep + 1 : path;
}

char* kwPathGetDir(char* path) {
  if (!path) return nullptr;
  char* sep = const_cast<char*>(LastSeparator(path));
  // "a/b.tga" becomes "a/"; a path with no separator stays whole.
  if (sep) sep[1] = 0;
  return path;
}

char* kwPathSetExtension(char* path, const char* extension) {
  if (!path || !extension || !path[0]) return path;
  while (*extension == '.') ++extension;
  size_t len = std::strlen(path);
  // Leaves room for the new dot and the NUL. The old extension still counts here, though it is cut
  // below.
  if (len + std::strlen(extension) >= kwPATH_MAX - 1) return path;
  // The first character is never taken as the dot: ".tga" keeps it and gains one.
  for (size_t i = len - 1; i >= 1; --i) {
    char c = path[i];
    if (c == '.') {
      path[i] = 0;
      break;
    }
    // Stops at the file name, so "v1.2/file" with "tga" becomes "v1.2/file.tga" and the directory
    // keeps its dot.
    if (c == '/' || c == '\\') break;
  }
  std::strcat(path, ".");
  std::strcat(path, extension);
  return path;
}

int kwGetExeDir(char* buffer) {
  if (!buffer) return 0;
  const char* dir = kwPlatformProgramDir();
  if (!dir || !dir[0]) return 0;
  size_t n = std::strlen(dir);
  const char* join = dir[n - 1] == '/' ? "" : "/";
  // Refused before anything is written, so on failure the caller's buffer is unchanged.
  if (n + std::strlen(join) >= kwPATH_MAX) return 0;
  std::snprintf(buffer, kwPATH_MAX, "%s%s", dir, join);
  return 1;
}

int kwGetAppDir(char* buffer) { return kwGetExeDir(buffer); }

int kwDiskFileExists(const char* name) {
  FILE* file = kwDiskOpen(name);
  if (!file) return 0;
  kwDiskClose(file);
  return 1;
}
