// Zlib streams of deflate data, for the PNG decoder: image data and compressed text.
// Table-driven decoding over memory; the output grows in a byte array on the process
// heap and never beyond the caller's limit. Depends on nothing but the C library.
#pragma once

#include <cstddef>
#include <cstdint>

// Growable byte array on the process heap (malloc/realloc/free).
struct picPngByteArray {
  unsigned char* data;
  size_t size;
  size_t capacity;
};

// Error numbers (0 = success).
enum {
  picZlibErrorNoEndCode = 10,        // a code needed bits past the end of the input
  picZlibErrorBadCode = 11,          // an undecodable literal/length code, or 286, 287
  picZlibErrorRepeatTooLong = 13,    // code-length symbol 16 past HLIT + HDIST
  picZlibErrorZerosTooLong17 = 14,   // code-length symbol 17 past the end
  picZlibErrorZerosTooLong18 = 15,   // code-length symbol 18 past the end
  picZlibErrorBadLengthSymbol = 16,  // a code-length symbol above 18
  picZlibErrorBadDistance = 18,      // distance symbol above 29 (or undecodable)
  picZlibErrorBlockType = 20,        // block type 3
  picZlibErrorStoredLength = 21,     // LEN + NLEN != 65535
  picZlibErrorStoredPastEnd = 23,    // stored data past the input
  picZlibErrorHeaderCheck = 24,      // header not a multiple of 31
  picZlibErrorMethod = 25,           // method not 8 or window above 32 KB
  picZlibErrorDictionary = 26,       // preset dictionary
  picZlibErrorTreeHeader = 49,       // fewer than 14 bits for the dynamic tree header
  picZlibErrorTreeBits = 50,         // code-length data past the input
  picZlibErrorExtraBits = 51,        // length or distance extra bits past the input
  picZlibErrorNoData = 52,           // no room for a block header or a stored block; distance too far back
  picZlibErrorTooShort = 53,         // fewer than 2 bytes
  picZlibErrorNoPrevious = 54,       // repeat 16 with no previous length
  picZlibErrorTreeOverfull = 55,     // the code set does not fit a tree
  picZlibErrorAdler = 58,            // Adler-32 differs
  picZlibErrorNoEndOfBlock = 64,     // symbol 256 has length 0
  picZlibErrorMemory = 83,           // an allocation failed
  picZlibErrorOutputLimit = 100,     // the output would pass the caller's limit
};

struct picZlibSettings;
typedef int (*picZlibDecompressHook)(picPngByteArray* out, const unsigned char* in, size_t size,
                                     const picZlibSettings* settings);
typedef int (*picInflateHook)(picPngByteArray* out, const unsigned char* in, size_t size,
                              const picZlibSettings* settings);

struct picZlibSettings {
  int checkAdler32;                  // 1: compare the stream's trailing Adler-32
  size_t maxOutput;                  // total size of the output array never passes this
  picZlibDecompressHook customZlib;  // called instead of picZlibDecompress when set
  picInflateHook customInflate;      // called instead of picInflate when set
  const void* customContext;         // for the hooks
};

// Default: Adler-32 checked, output capped at 256 MB, no hooks.
picZlibSettings picZlibDefaultSettings();

// Byte array helpers. Resize keeps the contents; it grows the capacity to 1.5 times the
// needed size when that is at most twice the old capacity, else to exactly the needed
// size; 1 on success, 0 when the allocation failed (the array is then unchanged).
void picByteArrayInit(picPngByteArray* a);
int picByteArrayResize(picPngByteArray* a, size_t size);
int picByteArrayReserve(picPngByteArray* a, size_t capacity);  // never shrinks; 1 or 0
void picByteArrayFree(picPngByteArray* a);

// Decodes a zlib stream, appending to out: 0 or an error number. Output appended before
// an error stays in out. Null settings mean picZlibDefaultSettings().
int picZlibDecompress(picPngByteArray* out, const unsigned char* in, size_t size,
                      const picZlibSettings* settings);

// Decodes raw deflate data of size bytes, appending to out: 0 or an error number. The
// output array's whole size never passes maxOutput.
int picInflate(picPngByteArray* out, const unsigned char* in, size_t size, size_t maxOutput);

// Adler-32 of data from a start value (1 for a new stream).
uint32_t picAdler32(uint32_t start, const unsigned char* data, size_t length);
