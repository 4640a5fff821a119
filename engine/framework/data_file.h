// Data files and paths: the one current data file that loaders read whole through the
// file layer (pack.h), with missing files reported as "File missing: %s" through the
// installed error handler (debug.h); and small operations on path texts.
#pragma once

#include <cstdint>

#include "engine/framework/config.h"
#include "engine/framework/pack.h"

constexpr uint32_t kwDATA_FILE_NAME_MAX = 255;  // longest current data-file name kept

// Data files (one current file; the "ignored" arguments are passed as 0) ---------------
// Full path of a data-file name in a buffer shared by every call (overwritten by the next):
// a drive path ("X:...") or an absolute path is kept, a relative one is placed in the
// data-file directory. A path that does not fit gives an empty text.
const char* kwDataFilePath(const char* name);
// Directory for relative data-file names; null or empty means the program's directory.
void kwDataFileSetDir(const char* dir);
// kwFileExists of the full path; 1 or 0.
int kwDataFileExists(const char* name);
// kwFileSize of the full path; 0 reports "File missing: %s" with the name.
uint32_t kwDataFileSize(const char* name);
// Opens the full path as the current data file; 1, or 0 after reporting "File missing: %s".
int kwDataFileOpen(const char* name, int ignored);
// Reads size bytes of the current data file; size, or 0 when the read fails.
uint32_t kwDataFileRead(int ignored, void* buffer, uint32_t size);
// Seeks the current data file to offset from its start; 0 on success, 1 on failure.
int kwDataFileSeek(int ignored, uint32_t offset);
// Closes the current data file; kwFileClose's result (0 for a file in a pack).
int kwDataFileClose(int ignored);
// When the medium-error flag is set: calls the error handler with null and returns 1.
int kwDataFileCheckError();
// The current data file's handle, position and name, for loaders that open a file with
// kwFileOpen themselves and register it here (null handle: none; name "" for null).
kwFileHandle kwDataFileGetHandle();
void kwDataFileSetHandle(kwFileHandle handle);
void kwDataFileSetPos(uint32_t position);
uint32_t kwDataFileGetPos();
void kwDataFileCopyName(const char* name);  // kept up to 255 characters
const char* kwDataFileGetName();

// Paths ----------------------------------------------------------------------------------
// Part after the last "/" (or, with no "/", the last backslash); the whole path with
// neither; null for null. Points into the path.
const char* kwPathGetFileName(const char* path);
// Cuts the path in place after that separator (kept) and returns it; null for null.
char* kwPathGetDir(char* path);
// Replaces the extension in place (leading dots of the extension skipped) and returns
// the path; unchanged for null, an empty path, or lengths reaching 1023 together.
char* kwPathSetExtension(char* path, const char* extension);
// The program's directory, ending with "/", into a caller buffer of kwPATH_MAX
// characters; 1, or 0 for a null buffer or an unknown program path.
int kwGetExeDir(char* buffer);
int kwGetAppDir(char* buffer);
// 1 when the file opens for reading on disk; 0 otherwise (0 for null).
int kwDiskFileExists(const char* name);
// kwDiskFileSize (the disk file's size) is the platform's: platform/files.h.
