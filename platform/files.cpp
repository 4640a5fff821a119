// Disk files over POSIX: stdio for reading, file descriptors and fsync for the
// replacing write and the move, fstat for a private file's owner and modes.
// The replacing write's temporary file carries its writer's pid and a random
// part in its name and stays flock()ed by it until it is renamed: another
// program on the folder (one in another pid namespace too) never takes it for
// a crash's.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

namespace {

bool WriteAll(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, bytes, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= (size_t)put;
  }
  return true;
}

// Makes the rename itself durable.
void SyncDirectoryOf(const char* path) {
  char dir[PATH_MAX + 1];
  std::snprintf(dir, sizeof dir, "%s", path);
  char* slash = std::strrchr(dir, '/');
  if (!slash) return;
  slash[slash == dir ? 1 : 0] = 0;
  int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The random part of a temporary name: the system's random source, else the
// clock, the pid and a counter (two writes of one program never share one).
uint64_t RandomPart() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == (ssize_t)sizeof value) return value;
  static std::atomic<uint64_t> counter{0};
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return ((uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec) ^ (++counter * 0x9E3779B97F4A7C15ull) ^
         ((uint64_t)getpid() << 40);
}

std::atomic<uint64_t (*)()> g_randomPart{RandomPart};

// Held by this program's writes between making their file and locking it: a
// file of this program's pid that is not locked outside it is an earlier
// program's (one that had the same pid, as in a container), left by a crash.
std::mutex g_making;

// Attempts at a name of the write's own before it gives up (EEXIST).
const int kTempAttempts = 8;
const size_t kRandomDigits = 16;

std::string TempName(const char* stem, uint64_t random) {
  char tail[48];
  std::snprintf(tail, sizeof tail, ".%ld.%016llx", (long)getpid(), (unsigned long long)random);
  return std::string(stem) + tail;
}

// The writer's pid in a temporary file's name of the stem's ("<stem>.<pid>.<16 hex digits>"); 0 for any other name.
long WriterOf(const char* name, const char* stem) {
  const size_t n = std::strlen(stem);
  if (std::strncmp(name, stem, n) != 0 || name[n] != '.') return 0;
  const char* at = name + n + 1;
  long pid = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    if (pid > INT_MAX / 10) return 0;
    pid = pid * 10 + (*at - '0');
  }
  if (pid <= 0 || *at != '.') return 0;
  size_t digits = 0;
  for (++at; (*at >= '0' && *at <= '9') || (*at >= 'a' && *at <= 'f'); ++at) ++digits;
  return *at == 0 && digits == kRandomDigits ? pid : 0;
}

bool Runs(long pid) { return ::kill((pid_t)pid, 0) == 0 || errno == EPERM; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The open file is still the one at its name.
bool StillAt(const std::string& name, int fd) {
  struct stat there, open;
  return ::lstat(name.c_str(), &there) == 0 && ::fstat(fd, &open) == 0 && SameFile(there, open);
}

// A temporary file whose writer no longer runs: removed when it is a regular
// file no write holds; anything else at its name is not ours to remove.
void RemoveIfLeft(const std::string& name) {
  struct stat seen;
  if (::lstat(name.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened;
  const bool file = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && SameFile(seen, opened);
  // A file system without flock: the writer's pid is all there is to go by.
  const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR);
  if (file && unheld && StillAt(name, fd)) ::unlink(name.c_str());
  ::close(fd);
}

// What crashes left beside the stem: the file at the stem's own name (older
// builds wrote there, and a regular file there is a crash's), and the files of
// writers that no longer run, or of an earlier program of this one's pid.
void ClearLeftTempFiles(const char* stem) {
  struct stat seen;
  if (::lstat(stem, &seen) == 0 && S_ISREG(seen.st_mode)) ::unlink(stem);
  const char* slash = std::strrchr(stem, '/');
  const std::string dir = slash ? std::string(stem, slash == stem ? 1 : (size_t)(slash - stem)) : ".";
  const char* base = slash ? slash + 1 : stem;
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  std::string prefix = slash ? std::string(stem, (size_t)(base - stem)) : "";
  const long self = (long)getpid();
  while (const dirent* entry = ::readdir(folder)) {
    const long pid = WriterOf(entry->d_name, base);
    if (pid == self) {
      std::lock_guard<std::mutex> hold(g_making);
      RemoveIfLeft(prefix + entry->d_name);
    } else if (pid > 0 && !Runs(pid)) {
      RemoveIfLeft(prefix + entry->d_name);
    }
  }
  ::closedir(folder);
}

// The write's own temporary file, made new and locked; -1 with *why the errno
// value when none can be made.
int CreateOwnTemp(const char* stem, std::string* name, int* why) {
  *why = EEXIST;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    *name = TempName(stem, g_randomPart.load()());
    std::lock_guard<std::mutex> hold(g_making);
    const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      *why = errno;
      if (errno == EEXIST) continue;
      return -1;
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Taken for a crash's between its making and its lock (a writer that
    // cannot see this pid): another name.
    if (StillAt(*name, fd)) return fd;
    ::close(fd);
  }
  return -1;
}

// A failed write: its own file removed, never what took its name (without a
// descriptor to tell, the name is the write's own: its pid is in it).
int Failed(int step, const std::string& temp, int fd, int* error) {
  if (error) *error = errno;
  if (fd < 0 || StillAt(temp, fd)) ::unlink(temp.c_str());
  if (fd >= 0) ::close(fd);
  return step;
}

int FailedWith(int why, int* error) {
  if (error) *error = why;
  return 0;
}

// The temporary file was not made: nothing of the write's to remove.
int CreateFailed(int why, int* error) {
  if (error) *error = why;
  return kwDiskWriteCreate;
}

}  // namespace

FILE* kwDiskOpen(const char* path) {
  if (!path) return nullptr;
  // Opening a pipe waits for a writer, and opening a device may act on it:
  // only what is a regular file is opened, and without waiting in case it
  // changed in between.
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE* file = ::fdopen(fd, "rb");
  if (!file) ::close(fd);
  return file;
}
int kwDiskClose(FILE* file) { return file ? std::fclose(file) : 0; }
size_t kwDiskRead(void* buffer, size_t size, size_t count, FILE* file) {
  return file && buffer ? std::fread(buffer, size, count, file) : 0;
}
long kwDiskTell(FILE* file) { return file ? std::ftell(file) : -1; }
int kwDiskSeek(FILE* file, long offset, int whence) { return file ? std::fseek(file, offset, whence) : -1; }

uint64_t kwDiskLength(FILE* file) {
  struct stat st;
  return file && fstat(fileno(file), &st) == 0 ? (uint64_t)st.st_size : 0;
}

uint32_t kwDiskFileSize(const char* name) {
  struct stat st;
  if (!name || stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return (uint32_t)st.st_size;
}

int kwDiskIsOwn(FILE* file) {
  struct stat st;
  return file && fstat(fileno(file), &st) == 0 && st.st_uid == geteuid() ? 1 : 0;
}

int kwDiskEntryAt(const char* path) {
  struct stat st;
  if (!path || ::lstat(path, &st) != 0) return kwDiskNothing;
  if (S_ISREG(st.st_mode)) return kwDiskPlainFile;
  if (S_ISDIR(st.st_mode)) return kwDiskFolder;
  if (S_ISLNK(st.st_mode)) return kwDiskLink;
  if (S_ISFIFO(st.st_mode)) return kwDiskPipe;
  if (S_ISSOCK(st.st_mode)) return kwDiskSocket;
  return kwDiskDevice;
}

const char* kwDiskEntryName(int entry) {
  switch (entry) {
    case kwDiskPlainFile: return "a file";
    case kwDiskFolder: return "a folder";
    case kwDiskLink: return "a link";
    case kwDiskPipe: return "a named pipe";
    case kwDiskSocket: return "a socket";
    case kwDiskDevice: return "a device";
    default: return "nothing";
  }
}

void kwDiskSetTempRandom(uint64_t (*random)()) { g_randomPart = random ? random : RandomPart; }

int kwDiskWriteReplacing(const char* path, const char* temp, const void* data, size_t size, void (*stage)(int),
                         int* error, char* used, size_t usedSize) {
  if (error) *error = 0;
  if (used && usedSize) used[0] = 0;
  ClearLeftTempFiles(temp);
  std::string name;
  int why = 0;
  const int fd = CreateOwnTemp(temp, &name, &why);
  if (used && usedSize) std::snprintf(used, usedSize, "%s", name.c_str());
  if (fd < 0) return CreateFailed(why, error);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const size_t half = size / 2;
  if (!WriteAll(fd, bytes, half)) return Failed(kwDiskWriteData, name, fd, error);
  if (stage) {
    ::fsync(fd);
    stage(1);
  }
  if (!WriteAll(fd, bytes + half, size - half)) return Failed(kwDiskWriteData, name, fd, error);
  if (::fsync(fd) != 0) return Failed(kwDiskWriteFlush, name, fd, error);
  if (stage) stage(2);
  // The lock stays through the rename on a second descriptor; without one,
  // the pid in the name still keeps the file from this machine's writers.
  const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (::close(fd) != 0) return Failed(kwDiskWriteClose, name, held, error);
  if (held >= 0 && !StillAt(name, held)) {
    errno = ENOENT;  // its own file is no longer at its name: whatever is there is not renamed
    return Failed(kwDiskWriteRename, name, held, error);
  }
  if (std::rename(name.c_str(), path) != 0) return Failed(kwDiskWriteRename, name, held, error);
  SyncDirectoryOf(path);
  if (held >= 0) ::close(held);
  return kwDiskWriteDone;
}

int kwDiskMakePrivateDir(const char* path, int* error) {
  if (error) *error = 0;
  if (!path || !path[0]) {
    if (error) *error = ENOENT;
    return 0;
  }
  std::string made;
  for (const char* at = path; *at;) {
    const char* slash = std::strchr(at + 1, '/');
    const size_t end = slash ? (size_t)(slash - path) : std::strlen(path);
    made.assign(path, end);
    at = path + end;
    if (made.empty() || made == "/") continue;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return FailedWith(errno, error);
  }
  struct stat st;
  if (::stat(path, &st) != 0) return FailedWith(errno, error);
  if (!S_ISDIR(st.st_mode)) return FailedWith(ENOTDIR, error);
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) && ::chmod(path, st.st_mode & S_IRWXU) != 0) return FailedWith(errno, error);
  return 1;
}

int kwDiskExists(const char* path) {
  struct stat st;
  return path && ::lstat(path, &st) == 0 ? 1 : 0;
}

int kwDiskMoveFile(const char* from, const char* to, int* error) {
  if (error) *error = 0;
  if (kwDiskExists(to)) return FailedWith(EEXIST, error);
  // A link never replaces a file, where a rename would.
  if (::link(from, to) == 0) {
    ::chmod(to, 0600);
    ::unlink(from);
    SyncDirectoryOf(to);
    return 1;
  }
  if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return FailedWith(errno, error);
  const int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailedWith(errno, error);
  const int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int why = errno;
    ::close(in);
    return FailedWith(why, error);
  }
  uint8_t chunk[16384];
  ssize_t got = 0;
  bool copied = true;
  while (copied && (got = ::read(in, chunk, sizeof chunk)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    copied = got > 0 && WriteAll(out, chunk, (size_t)got);
  }
  int why = copied ? 0 : errno;
  ::close(in);
  if (copied && ::fsync(out) != 0) copied = false, why = errno;
  if (::close(out) != 0 && copied) copied = false, why = errno;
  if (!copied) {
    ::unlink(to);
    return FailedWith(why ? why : EIO, error);
  }
  SyncDirectoryOf(to);
  ::unlink(from);
  return 1;
}

int kwDiskReadPrivate(const char* path, size_t maxSize, std::string* text, int* error) {
  text->clear();
  if (error) *error = 0;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (error) *error = errno;
    return errno == ENOENT ? kwPrivateFileAbsent : kwPrivateFileOpenFailed;
  }
  struct stat st;
  int result = kwPrivateFileDone;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = kwPrivateFileNotPlain;
  } else if (st.st_uid != geteuid()) {
    result = kwPrivateFileOtherOwner;
  } else if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    result = kwPrivateFileShared;
  } else if ((size_t)st.st_size > maxSize) {
    result = kwPrivateFileTooLarge;
  } else {
    text->resize((size_t)st.st_size);
    size_t got = 0;
    while (got < text->size()) {
      ssize_t n = ::read(fd, &(*text)[got], text->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += (size_t)n;
    }
    if (got != text->size()) {
      if (error) *error = errno;
      text->clear();
      result = kwPrivateFileReadFailed;
    }
  }
  ::close(fd);
  return result;
}
