// Error reports and debug output: core_Assert formats a failed condition and
// hands it to the installed error handler; core_DebugPrint writes to the
// platform's debug output and kwTracePrint to its trace output, each message
// ending its line. Neither stops the program.
#pragma once

#include <cstdarg>
#include <cstddef>

// An error handler takes a text, or null for a report without text.
typedef void (*kwErrorHandler)(const char* text);

// Installs the handler that core_Assert and the engine's error reports call;
// null installs kwDefaultErrorHandler again. Safe from any thread.
void kwSetErrorHandler(kwErrorHandler handler);

// The handler now installed (never null).
kwErrorHandler kwGetErrorHandler();

// Calls the installed handler with the text (null allowed).
void kwFatalHandler(const char* text);

// Default handler: nothing for null; otherwise a message box titled "error"
// with the text, then the text on the debug output.
void kwDefaultErrorHandler(const char* text);

// When condition is false, formats the message (truncated to 511 characters)
// and passes it to kwFatalHandler; then returns.
void core_Assert(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats the message (truncated to 511 characters) and writes it to the
// debug output (stderr), which ends its line when the message does not.
void core_DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same to the trace output (stdout).
void kwTracePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style into out (size bytes with the NUL), cut to fit; "" for a null
// format. The shared formatter of the reports and of core_cString::Format.
void core_FormatV(char* out, size_t size, const char* format, va_list args);

// Does nothing. One form per callback shape it is installed as (error handler,
// spare clock callback).
void core_Nop();
void core_Nop(const char* text);
