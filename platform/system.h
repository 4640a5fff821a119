// Stand-ins for the operating-system services the engine expects: debug
// output, message box, the program's path, the user's data folder, and the
// command line as Windows hands it to the entry point.
#pragma once

#include <cstddef>
#include <string>

// Writes the text to stderr, ending its line: a line break follows a text that
// does not end with one. Nothing for null or "". Never blocks on a user.
void kwPlatformDebugOutput(const char* text);
// The same to stdout (the start-up's traces), flushed at once.
void kwPlatformTraceOutput(const char* text);
// Writes "title: text" and a line break to stderr; null title or text count as
// "". Never blocks on a user.
void kwPlatformMessageBox(const char* text, const char* title);

// The running program's absolute path (/proc/self/exe), or "" when unknown.
// The text stays valid for the whole run.
const char* kwPlatformProgramPath();
// The program's directory: its path up to, not including, the last slash
// ("" when unknown, "/" for a program at the root).
const char* kwPlatformProgramDir();

// The folder where programs keep the user's own files: $XDG_DATA_HOME when it
// is an absolute path, else ".local/share" in the home ($HOME, else the user's
// passwd entry); "" when no home is known. Without a trailing slash.
std::string kwPlatformUserDataDir();

// Rebuilds the Windows command-line text (without the program's name) from
// argv[1..argc-1] joined with single blanks. -> its length, or -1 when it does
// not fit in `size` bytes with its NUL or an argument is null (buffer then ""
// when size > 0).
int kwPlatformCommandLine(int argc, char** argv, char* buffer, size_t size);

// Most arguments the entry point's table holds after the program's path.
#define KW_MAX_COMMAND_ARGS 254

// Splits `text` in place at blanks (byte 32 only: no tabs, no quoting), as the
// Windows entry point does: each word's start goes into the next table entry and
// the blank ending it becomes a NUL. table[0] = programPath. Words beyond
// KW_MAX_COMMAND_ARGS are left out. table needs KW_MAX_COMMAND_ARGS + 2
// entries; table[argc] is null. -> argc (1 + the words kept). Null text: argc 1.
int kwPlatformSplitCommandLine(char* text, const char* programPath, char** table);

// Starts the program (looked up on PATH) with one argument, the process's
// environment and standard streams, without a shell, and does not wait for it
// (its exit is reaped). 0, or the errno value of the failure.
int kwPlatformStartDetached(const char* program, const char* argument);

// Loads a shared library (RTLD_NOW); `global` lets its symbols serve the
// libraries loaded after it. Null when it cannot be loaded (or for null);
// kwPlatformLibraryError then says why. Libraries stay loaded until the
// process ends or kwPlatformUnloadLibrary.
void* kwPlatformLoadLibrary(const char* fileName, bool global);
// The library's entry point of that name; null when absent (or for null).
void* kwPlatformLibrarySymbol(void* library, const char* name);
// Gives back a library none of whose entry points is in use; nothing for null.
void kwPlatformUnloadLibrary(void* library);
// Why the last load of this thread failed; "" when it did not.
const char* kwPlatformLibraryError();

// Gives the system heap's free pages back to the system (glibc's malloc_trim):
// freed blocks scattered between live ones otherwise stay resident. Nothing
// where the allocator offers no such call.
void kwPlatformReleaseFreeMemory();

// Settings from the environment (player identity, save directory) are read by
// the platform glue; they come with the work on system information.
