// Disk files over POSIX: stdio for reading, file descriptors and fsync for the
// replacing write and the move, fstat for a private file's owner and modes.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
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

int Failed(int step, const char* temp, int fd, int* error) {
  if (error) *error = errno;
  if (fd >= 0) ::close(fd);
  ::unlink(temp);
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

int kwDiskWriteReplacing(const char* path, const char* temp, const void* data, size_t size, void (*stage)(int),
                         int* error) {
  if (error) *error = 0;
  // Another user of a shared folder may have left a link at the temporary
  // name: the file is made new (O_EXCL) and never opened through a link. A
  // crash's file goes first; anything else there is not ours to remove.
  const int found = kwDiskEntryAt(temp);
  if (found == kwDiskPlainFile && ::unlink(temp) != 0 && errno != ENOENT) return CreateFailed(errno, error);
  if (found != kwDiskNothing && found != kwDiskPlainFile) return CreateFailed(EEXIST, error);
  int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return CreateFailed(errno, error);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const size_t half = size / 2;
  if (!WriteAll(fd, bytes, half)) return Failed(kwDiskWriteData, temp, fd, error);
  if (stage) {
    ::fsync(fd);
    stage(1);
  }
  if (!WriteAll(fd, bytes + half, size - half)) return Failed(kwDiskWriteData, temp, fd, error);
  if (::fsync(fd) != 0) return Failed(kwDiskWriteFlush, temp, fd, error);
  if (stage) stage(2);
  if (::close(fd) != 0) return Failed(kwDiskWriteClose, temp, -1, error);
  if (std::rename(temp, path) != 0) return Failed(kwDiskWriteRename, temp, -1, error);
  SyncDirectoryOf(path);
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
