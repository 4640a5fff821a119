// Error reports, debug output and traces, through the platform's debug-output,
// trace-output and message-box services.
#include "engine/framework/debug.h"

#include <atomic>
#include <cstdio>

#include "engine/framework/config.h"

#include "platform/platform.h"

namespace {
// Formats printf-style messages into stack buffers and hands them to a replaceable error handler
// or to the platform's outputs. Failed conditions go through kwFatalHandler, while both print
// functions share PrintTo. The handler pointer is atomic, so one thread can replace it while
// another reports.
std::atomic<kwErrorHandler> g_errorHandler{&kwDefaultErrorHandler};

void PrintTo(void (*output)(const char*), const char* format, va_list args) {
  char text[KW_FORMAT_BUFFER_SIZE];
  core_FormatV(text, sizeof text, format, args);
  output(text);
}
}  // namespace

void kwSetErrorHandler(kwErrorHandler handler) {
  // Null is swapped for the default here, which lets kwFatalHandler call the stored pointer
  // without a test.
  g_errorHandler.store(handler ? handler : &kwDefaultErrorHandler);
}

kwErrorHandler kwGetErrorHandler() { return g_errorHandler.load(); }

void kwFatalHandler(const char* text) { g_errorHandler.load()(text); }

void kwDefaultErrorHandler(const char* text) {
  // Null is a report without text, as sent by the data-file layer on medium errors.
  if (!text) return;
  kwPlatformMessageBox(text, KW_ERROR_BOX_TITLE);
  kwPlatformDebugOutput(text);
}

void core_Assert(bool condition, const char* format, ...) {
  if (condition) return;
  char text[KW_FORMAT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  core_FormatV(text, sizeof text, format, args);
  va_end(args);
  kwFatalHandler(text);
}

void core_DebugPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintTo(kwPlatformDebugOutput, format, args);
  va_end(args);
}

void kwTracePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintTo(kwPlatformTraceOutput, format, args);
  va_end(args);
}

void core_FormatV(char* out, size_t size, const char* format, va_list args) {
  if (!out || size == 0) return;
  if (!format) {
    out[0] = 0;
    return;
  }
  // Writes at most size - 1 characters and then the NUL.
  vsnprintf(out, size, format, args);
}

void core_Nop() {}
void core_Nop(const char*) {}
