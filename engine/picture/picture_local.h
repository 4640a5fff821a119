// Private to the picture library: the byte source the readers share.
#pragma once

#include <cstdint>

#include "engine/picture/picture.h"

#include "engine/framework/framework.h"

// Bytes of a picture file, either a file of the file layer or a block of memory.
// Reading past the end fails the read and sets 'ended'; nothing is ever read beyond.
struct picByteSource {
  kwFileHandle file;     // file-layer handle, or null for memory
  const uint8_t* data;   // memory source
  uint32_t size;
  uint32_t position;
  int ended;
};

picByteSource picSourceFromFile(kwFileHandle file);
picByteSource picSourceFromMemory(const uint8_t* data, uint32_t size);
// Reads n bytes into out; 1 when all n arrived, else 0 (and source->ended = 1).
int picSourceRead(picByteSource* source, void* out, uint32_t n);
// Skips n bytes; 1 or 0 like picSourceRead.
int picSourceSkip(picByteSource* source, uint32_t n);

// a * b * c * d when every factor is at least 0 and the product fits picBufferSize,
// else -1. Safe for any four 32-bit record fields, whose product may not fit 64 bits.
int64_t picBytesWithinBuffer(int64_t a, int64_t b, int64_t c, int64_t d);

// What every reader finds on entry: pixels = picSharedBuffer, palette null, depth 1,
// flag 0.
void picPrepareRecord(picPicture* picture);

// A reader's parse of a byte source, and its three entry points over it: of an open
// file (left open), of bytes in memory (the record prepared as the loaders do) and by
// name (opened and closed here, whatever the parse returned).
typedef int (*picParse)(picByteSource* in, picPicture* picture);
int picParseFile(picParse parse, kwFileHandle file, picPicture* picture);
int picParseMemory(picParse parse, const uint8_t* data, uint32_t size, picPicture* picture);
int picParseNamed(picParse parse, const char* name, picPicture* picture);

// Little-endian words of a header.
inline uint32_t picLe32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint32_t picLe16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }

// A compressed picture as its reader found it: format, sizes, depth 1, 1 byte a pixel.
inline void picSetBlockPicture(picPicture* picture, int format, uint32_t width, uint32_t height) {
  picture->format = format;
  picture->width = (int32_t)width;
  picture->height = (int32_t)height;
  picture->depth = 1;
  picture->bytesPerPixel = 1;
}
