// PNG decoder and the picture library's PNG reader. Decodes from memory: header
// checks, chunks, zlib image data (engine/picture/inflate.h), unfiltering, Adam7 and
// conversion to the requested colour mode. Sizes are checked against the caller's
// limits right after the header, before anything is inflated. Working buffers come
// from the process heap and are freed before a call returns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/picture/inflate.h"

enum picPngColourType {
  picPngGrey = 0,
  picPngRgb = 2,
  picPngPalette = 3,
  picPngGreyAlpha = 4,
  picPngRgba = 6,
};

// Error numbers of the PNG side (those of inflate.h pass through unchanged).
enum {
  picPngErrorTooSmall = 27,         // fewer than 33 bytes
  picPngErrorSignature = 28,        // not a PNG signature
  picPngErrorNoHeader = 29,         // the first chunk is not IHDR
  picPngErrorChunkEnd = 30,         // no room for a chunk (IEND missing); grey tRNS not 2 bytes
  picPngErrorColourType = 31,       // invalid colour type
  picPngErrorCompression = 32,      // compression method not 0
  picPngErrorFilterMethod = 33,     // filter method not 0
  picPngErrorInterlace = 34,        // interlace method above 1
  picPngErrorFilterType = 36,       // scanline filter type above 4
  picPngErrorBitDepth = 37,         // bit depth invalid for the colour type
  picPngErrorPaletteSize = 38,      // more than 256 entries, or tRNS longer than the palette
  picPngErrorKeyRgb = 41,           // RGB tRNS not 6 bytes
  picPngErrorKeyType = 42,          // tRNS on a colour type with alpha
  picPngErrorBackgroundPalette = 43,
  picPngErrorBackgroundGrey = 44,
  picPngErrorBackgroundRgb = 45,
  picPngErrorNoInput = 48,          // size 0 or no data
  picPngErrorConversion = 56,       // requested mode cannot be produced
  picPngErrorCrc = 57,              // chunk CRC differs
  picPngErrorChunkLength = 63,      // chunk length above 2^31 - 1
  picPngErrorChunkPastEnd = 64,     // chunk data and CRC past the end of the input
  picPngErrorCriticalChunk = 69,    // unknown critical chunk
  picPngErrorTextMethod = 72,       // compressed text with a method other than 0
  picPngErrorTimeSize = 73,         // tIME not 7 bytes
  picPngErrorPhysSize = 74,         // pHYs not 9 bytes
  picPngErrorTextKeyword = 75,      // no room after a compressed text's keyword
  picPngErrorNotInPalette = 82,     // colour missing from the requested palette
  picPngErrorMemory = 83,
  picPngErrorKeywordLength = 89,    // keyword empty or above 79 characters
  picPngErrorDataSize = 91,         // image data not of the size the header implies
  picPngErrorTooLarge = 92,         // width × height above 268435455 or the caller's limit
  picPngErrorZeroSize = 93,         // width or height 0
};

// A colour mode. The palette holds paletteSize entries of red, green, blue, alpha.
struct picPngColourMode {
  int colourType;
  int bitDepth;
  unsigned char* palette;  // process heap, 256 × 4 bytes when present
  unsigned paletteSize;
  int keyDefined;
  unsigned keyRed, keyGreen, keyBlue;  // 16-bit values
};

// 0, 31 (invalid colour type) or 37 (invalid bit depth for it).
int picPngCheckColour(int colourType, int bitDepth);
// Bits per pixel of a colour type and depth; 0 for an unknown colour type.
unsigned picPngBitsPerPixel(int colourType, int bitDepth);

// Reads and checks the header: 0 or an error number; fills the size and, when mode is
// not null, its colour type and depth (no palette).
int picPngInspect(unsigned* width, unsigned* height, picPngColourMode* mode, const unsigned char* data,
                  size_t size);

// Default cap of picPngDecode's output.
const uint64_t picPngDefaultMaxOutput = uint64_t(256) << 20;

// Decodes a PNG file of size bytes into the colour type and bit depth asked for and
// appends the pixels ((bits per pixel × width × height + 7) ÷ 8 bytes) to out (process
// heap). 0 or an error number; on error nothing is appended and width and height are
// left as they were. More than maxOutputBytes of pixels is 92.
int picPngDecode(picPngByteArray* out, unsigned* width, unsigned* height, const unsigned char* data, size_t size,
                 int colourType, int bitDepth, uint64_t maxOutputBytes = picPngDefaultMaxOutput);

// Decodes into the picture library's 32-bit layout (little-endian words
// A<<24 | R<<16 | G<<8 | B) at dst, which holds dstCapacity bytes: 0 or an error
// number (92 when width × height × 4 passes dstCapacity). dst may overlap the input:
// the input is no longer read once pixels are written.
int picPngDecodeArgb(unsigned char* dst, size_t dstCapacity, unsigned* width, unsigned* height,
                     const unsigned char* data, size_t size);
