// GIF reader: the first image of the file, when it covers the logical screen, uses the
// global colour table and is not interlaced, LZW-decoded into an 8-bit palette picture.
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/picture/picture_local.h"

namespace {

// Codes grow to 12 bits at most, so a code read from the stream is at most 4095 and can index the
// tables directly.
constexpr int kMaxCodes = 4096;

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Codes taken least-significant bit first from the data sub-blocks; a sub-block is read
// whole when the bits in hand run out.
struct CodeReader {
  // Borrowed from the caller; set it before the first call of next.
  picByteSource* in;
  uint8_t block[255];
  uint32_t blockSize = 0, blockPosition = 0;
  uint32_t bits = 0, bitCount = 0;

  // 1 with the next code in *code; 0 when the data ends (a size byte of 0 or a short read).
  int next(int size, int* code) {
    // Codes are at most 12 bits, so a byte is added only to 11 bits or fewer and the 32-bit buffer
    // cannot overflow.
    while (bitCount < (uint32_t)size) {
      if (blockPosition == blockSize) {
        uint8_t length;
        if (!picSourceRead(in, &length, 1) || length == 0 || !picSourceRead(in, block, length)) return 0;
        blockSize = length, blockPosition = 0;
      }
      bits |= (uint32_t)block[blockPosition++] << bitCount;
      bitCount += 8;
    }
    *code = (int)(bits & ((1u << size) - 1));
    // Leftover bits stay for the next call, so a code may straddle two bytes or two sub-blocks.
    bits >>= size;
    bitCount -= (uint32_t)size;
    return 1;
  }
};

// A string is stored as a chain: suffix holds its last pixel, prefix the code of what precedes it.
// The stack needs one extra slot because the root pixel is pushed after a walk that may already
// have filled kMaxCodes. Being shared, it serves one decode at a time.
struct Decoder {
  uint16_t prefix[kMaxCodes];
  uint8_t suffix[kMaxCodes];
  uint8_t stack[kMaxCodes + 1];
};

// One reader-wide decoder, like the library's other state: it is too large for the stack.
Decoder decoder;

int decodeImage(picByteSource* in, uint8_t* pixels, uint64_t pixelCount) {
  uint8_t minimum = 0;
  if (!picSourceRead(in, &minimum, 1) || minimum < 2 || minimum > 9) {
    core_DebugPrint("\n(picGif) minimum code size %d", minimum);
    return 0;
  }
  // With minimum 8, clear is 256, end 257, the first free code 258, and codes start at 9 bits with
  // limit 512.
  const int clear = 1 << minimum, end = clear + 1;
  int nextFree = end + 1, size = minimum + 1, limit = 1 << size;
  int old = 0, first = 0;
  uint64_t left = pixelCount;
  CodeReader reader;
  reader.in = in;
  // Pixels beyond the picture's area are dropped, so surplus data cannot write past it.
  auto put = [&](uint8_t value) {
    if (left > 0) *pixels++ = value, --left;
  };

  for (;;) {
    int code;
    if (!reader.next(size, &code)) {
      core_DebugPrint("\n(picGif) image data ends before its end code");
      return 0;
    }
    if (code == end) break;
    if (code == clear) {
      // The tables are not wiped: lowering nextFree makes the old codes count as undefined. The
      // code that follows has no predecessor, so it is output directly and adds no entry.
      size = minimum + 1, limit = 1 << size, nextFree = end + 1;
      do {
        if (!reader.next(size, &code)) return 0;
      } while (code == clear);
      if (code == end) break;
      if (code >= nextFree) code = 0;
      put((uint8_t)code);
      old = first = code;
      continue;
    }
    const int incoming = code;
    int top = 0;
    // The code may name the entry about to be defined: the old string plus its own first pixel.
    // With minimum 8, codes 5, 258 give 5, then 5 5. That pixel is pushed first because the stack
    // empties in reverse.
    if (code >= nextFree) {
      decoder.stack[top++] = (uint8_t)first;
      code = old;
    }
    // Every prefix is below its own code, so the walk ends within the table's size.
    while (code > end && top < kMaxCodes) {
      decoder.stack[top++] = decoder.suffix[code];
      code = decoder.prefix[code];
    }
    decoder.stack[top++] = (uint8_t)code;
    // Once all 4096 codes are taken, old and first may go stale: no code can reach nextFree until
    // a clear sets them again.
    if (nextFree < limit) {
      decoder.prefix[nextFree] = (uint16_t)old;
      decoder.suffix[nextFree] = (uint8_t)code;
      ++nextFree;
      old = incoming;
      first = code;
    }
    // Storing entry 511 makes nextFree 512, so the next code is read with 10 bits.
    if (nextFree >= limit && size < 12) {
      limit <<= 1;
      ++size;
    }
    while (top > 0) put(decoder.stack[--top]);
  }
  uint8_t terminator;
  // Bytes left in the current sub-block after the end code are ignored; the next byte in the
  // source must be the zero-length block.
  if (!picSourceRead(in, &terminator, 1) || terminator != 0) {
    core_DebugPrint("\n(picGif) no block terminator after the image data");
    return 0;
  }
  return 1;
}

int skipSubBlocks(picByteSource* in) {
  for (;;) {
    uint8_t length;
    if (!picSourceRead(in, &length, 1)) return 0;
    if (length == 0) return 1;
    if (!picSourceSkip(in, length)) return 0;
  }
}

int readGif(picByteSource* in, picPicture* picture) {
  if (!picture) return 0;
  uint8_t header[13];
  // Only the three signature bytes are compared, so the version bytes after them are accepted
  // whatever they are.
  if (!picSourceRead(in, header, sizeof header) || std::memcmp(header, "GIF", 3) != 0) {
    core_DebugPrint("\n(picGif) not a GIF file");
    return 0;
  }
  const int width = le16(header + 6), height = le16(header + 8), flags = header[10];
  if (!(flags & 0x80)) {
    core_DebugPrint("\n(picGif) no global colour table");
    return 0;
  }
  picture->width = width;
  picture->height = height;
  picture->format = picFormatPal8;
  picture->sourceType = picSourceGIF;
  picture->bytesPerPixel = 1;
  // Palette and pixels both point at shared storage, which the next GIF read overwrites.
  picture->palette = picSharedPalette;
  if (!picCheckSize("picGif", width, height, 1)) return 0;
  // The low three flag bits give the table size: 7 means 3 << 8, or 768 bytes for 256 colours.
  if (!picSourceRead(in, picSharedPalette, 3u << ((flags & 7) + 1))) {
    core_DebugPrint("\n(picGif) short colour table");
    return 0;
  }
  picture->pixels = picSharedBuffer;

  for (;;) {
    uint8_t introducer;
    if (!picSourceRead(in, &introducer, 1)) return 0;
    if (introducer == 0x3B) return 1;
    if (introducer == 0x21) {
      uint8_t label;
      if (!picSourceRead(in, &label, 1) || !skipSubBlocks(in)) return 0;
      continue;
    }
    if (introducer != 0x2C) {
      core_DebugPrint("\n(picGif) block introducer 0x%02X", introducer);
      return 0;
    }
    uint8_t d[9];
    if (!picSourceRead(in, d, sizeof d)) return 0;
    if (d[8] & 0xC0) {
      core_DebugPrint("\n(picGif) local colour table or interlaced image");
      return 0;
    }
    if (le16(d + 4) != width || le16(d + 6) != height) {
      core_DebugPrint("\n(picGif) image smaller than the screen");
      return 0;
    }
    // Returning here means later images and the trailer are not read.
    return decodeImage(in, picture->pixels, (uint64_t)width * (uint64_t)height);
  }
}

}  // namespace

int picGifRead(kwFileHandle file, picPicture* picture, int size, int reserved) {
  return picParseFile(readGif, file, picture);
}

int picGifReadMemory(const uint8_t* data, uint32_t size, picPicture* picture) {
  return picParseMemory(readGif, data, size, picture);
}

int picGifLoad(const char* name, picPicture* picture, int reserved) {
  if (!name || !picture) return 0;
  kwFileHandle file = kwFileOpen(name);
  if (!file) return 0;
  core_StrCopy(picture->name, sizeof picture->name, name);
  const int read = picGifRead(file, picture, 0, 0);
  // The file is closed even when reading failed, and a failed close also makes the load fail.
  const int closed = kwFileClose(file) == 0;
  return read && closed;
}
