// Files on disk as the engine's file layer, save code and settings need them:
// reading regular files, their sizes, a write that replaces a file whole or not
// at all, a private folder, moving a file, and reading a file of secrets only
// its owner may touch. POSIX underneath.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Reading primitives of the file layer.
// For reading ("rb"), regular files only (a link to one too): a pipe, a device
// or a folder is never opened, nor waited on; null on failure.
FILE* kwDiskOpen(const char* path);
int kwDiskClose(FILE* file);         // fclose's result; 0 for null
size_t kwDiskRead(void* buffer, size_t size, size_t count, FILE* file);  // items read; 0 for null
long kwDiskTell(FILE* file);                       // -1 for null
int kwDiskSeek(FILE* file, long offset, int whence);  // fseek's result; -1 for null
// Size of the open file in bytes; 0 when unknown (or for null).
uint64_t kwDiskLength(FILE* file);
// Size of the regular disk file (its low 32 bits); 0 when absent or not a regular file.
uint32_t kwDiskFileSize(const char* name);
// 1 when the open file belongs to this process's user; 0 otherwise (or for null).
int kwDiskIsOwn(FILE* file);

// What lies at a path itself (a link is not followed).
enum kwDiskEntry {
  kwDiskNothing = 0,
  kwDiskPlainFile = 1,
  kwDiskFolder = 2,
  kwDiskLink = 3,
  kwDiskPipe = 4,
  kwDiskSocket = 5,
  kwDiskDevice = 6,
};
int kwDiskEntryAt(const char* path);
// "a file", "a folder", "a link", "a named pipe", "a socket", "a device"; "nothing".
const char* kwDiskEntryName(int entry);

// The steps of kwDiskWriteReplacing, as its result names the one that failed.
enum kwDiskWriteStep {
  kwDiskWriteDone = 0,
  kwDiskWriteCreate = 1,  // the temporary file could not be made
  kwDiskWriteData = 2,
  kwDiskWriteFlush = 3,
  kwDiskWriteClose = 4,
  kwDiskWriteRename = 5,
};

// Writes the bytes to a temporary file of the write's own (its owner's alone,
// 0600) beside `path`, "<temp>.<pid>.<16 hex digits>" with a random part,
// made new (O_CREAT | O_EXCL | O_NOFOLLOW: never through a link, another name
// when one is taken) and locked (flock) until it is renamed; flushes it to the
// disk, renames it over `path` and makes the rename durable (a directory that
// cannot be synced is no failure): a crash leaves the old file or the new one,
// whole, and two writers on one folder never share a file. The data goes in
// two halves; `stage`, when given, is called with 1 between them (the first
// half flushed) and with 2 once all is flushed, before the rename (crash
// tests). What crashes left is cleared first: a regular file at `temp` itself
// (older builds wrote there) and the temporary files that no write holds of
// writers that no longer run (or of an earlier program with this one's pid);
// a link, a folder or a pipe at any of these names is left alone. The write succeeds only when its own file replaced `path`:
// one taken away or replaced before the rename fails it at kwDiskWriteRename
// (ENOENT), and what is at its name then is not renamed. kwDiskWriteDone, or
// the step that failed with *error its errno value (EEXIST at kwDiskWriteCreate:
// every name tried was taken); `path` is kept then, and the write's own file
// removed. `used`, when given, receives the temporary file's name (the last
// one tried).
int kwDiskWriteReplacing(const char* path, const char* temp, const void* data, size_t size, void (*stage)(int),
                         int* error, char* used = nullptr, size_t usedSize = 0);
// Tests: where the random part of the temporary names comes from (null: the
// system's random source).
void kwDiskSetTempRandom(uint64_t (*random)());

// A folder only its owner may enter: made, with its missing parents, mode
// 0700 when absent; when present, the rights its group and others have on it
// are taken away. 1, or 0 with *error the errno value (ENOTDIR: no folder there).
int kwDiskMakePrivateDir(const char* path, int* error);
// 1 when anything (a file, a folder, a link) is at the path.
int kwDiskExists(const char* path);
// Moves a file whole to `to`, where nothing may be yet: renamed, or across
// file systems copied (flushed) and the original removed (a folder that cannot
// lose it keeps it). The moved file is its owner's alone (0600). 1, or 0 with
// *error the errno value (EEXIST: `to` is taken), `from` kept and `to` not made.
int kwDiskMoveFile(const char* from, const char* to, int* error);

// What kwDiskReadPrivate found.
enum kwPrivateFileRead {
  kwPrivateFileDone = 0,
  kwPrivateFileAbsent = 1,      // nothing at the path
  kwPrivateFileOpenFailed = 2,  // *error holds the errno value (ELOOP: a link)
  kwPrivateFileNotPlain = 3,    // a directory, a device or a pipe
  kwPrivateFileOtherOwner = 4,  // another user's file
  kwPrivateFileShared = 5,      // its group or others have a right on it
  kwPrivateFileTooLarge = 6,    // more than maxSize bytes
  kwPrivateFileReadFailed = 7,
};

// Reads the whole of a file that holds secrets: opened without following a
// link at its end or waiting on a pipe, and taken only when it is a regular
// file of this process's user that no one else may read or write, of at most
// maxSize bytes. kwPrivateFileDone with *text its bytes, or why not (*text
// then empty).
int kwDiskReadPrivate(const char* path, size_t maxSize, std::string* text, int* error);
