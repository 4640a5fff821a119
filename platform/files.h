// Files on disk as the engine's file layer and save code need them: reading
// regular files, their sizes, and a write that replaces a file whole or not at
// all. POSIX underneath.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reading primitives of the file layer.
FILE* kwDiskOpen(const char* path);  // for reading ("rb"), regular files only; null on failure
int kwDiskClose(FILE* file);         // fclose's result; 0 for null
size_t kwDiskRead(void* buffer, size_t size, size_t count, FILE* file);  // items read; 0 for null
long kwDiskTell(FILE* file);                       // -1 for null
int kwDiskSeek(FILE* file, long offset, int whence);  // fseek's result; -1 for null
// Size of the open file in bytes; 0 when unknown (or for null).
uint64_t kwDiskLength(FILE* file);
// Size of the regular disk file (its low 32 bits); 0 when absent or not a regular file.
uint32_t kwDiskFileSize(const char* name);

// The steps of kwDiskWriteReplacing, as its result names the one that failed.
enum kwDiskWriteStep {
  kwDiskWriteDone = 0,
  kwDiskWriteCreate = 1,  // the temporary file could not be made
  kwDiskWriteData = 2,
  kwDiskWriteFlush = 3,
  kwDiskWriteClose = 4,
  kwDiskWriteRename = 5,
};

// Writes the bytes to `temp`, flushes them to the disk, renames `temp` over
// `path` and makes the rename durable (a directory that cannot be synced is no
// failure): a crash leaves the old file or the new one, whole. The data goes
// in two halves; `stage`, when given, is called with 1 between them (the first
// half flushed) and with 2 once all is flushed, before the rename (crash
// tests). kwDiskWriteDone, or the step that failed with *error its errno
// value; `temp` is removed then and `path` kept.
int kwDiskWriteReplacing(const char* path, const char* temp, const void* data, size_t size, void (*stage)(int),
                         int* error);
