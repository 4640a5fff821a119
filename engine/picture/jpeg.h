// Baseline JPEG decoder (Huffman-coded, 8-bit samples, three components taken as Y, Cb,
// Cr with luminance sampling 1x1, 2x1, 1x2 or 2x2 and one chroma block each) and the
// picture library's JPEG reader. Decodes from memory into RGB bytes or the library's
// 32-bit words. Progressive, arithmetic-coded, extended and lossless frames, greyscale
// scans and other samplings are refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/picture/picture.h"

const int picJpegFastBits = 9;
const int picJpegFastSize = 1 << picJpegFastBits;

// One Huffman table: codes of up to 9 bits by direct lookup, longer codes by length.
struct picJpegHuffmanTable {
  int16_t fast[picJpegFastSize];       // symbol for the next 9 bits; -1: a longer code or none
  uint8_t fastLength[picJpegFastSize]; // code length of that symbol
  uint8_t lengths[256];                // code length by symbol (0: no code)
  uint8_t symbols[256];                // symbols in code order
  int32_t maxCode[17];                 // largest code of each length, -1 for none
  int32_t offset[17];                  // symbol index minus code, per length
  int32_t defined;                     // 1 once built
  // For AC use: a coefficient whose code and value bits fit in the 9 bits, as
  // value << 16 | run << 8 | code length << 4 | code and value length; 0 for none.
  int32_t fastAc[picJpegFastSize];
};

struct picJpegComponent {
  int32_t h, v;                        // sampling factors
  const float* quant;                  // 64 entries, natural order, pre-scaled
  const picJpegHuffmanTable* ac;
  const picJpegHuffmanTable* dc;
  int32_t previousDc;
  int16_t coefficients[64];            // natural order
};

// Decoder state for one read; clear it to zero before picJpegParseHeader.
struct picJpegDecoder {
  uint8_t* destinations[3];            // the output; the others stay null until the end
  uint32_t width, height;
  uint32_t flags;
  const uint8_t* dataStart;            // after the two SOI bytes
  const uint8_t* dataEnd;
  uint32_t dataLength;
  const uint8_t* position;             // start of the entropy-coded data after parsing
  picJpegComponent components[3];
  float quantTables[4][64];
  picJpegHuffmanTable dcTables[4];
  picJpegHuffmanTable acTables[4];
  int32_t defaultTablesBuilt;
  uint32_t restartInterval;            // in MCUs, 0 for none
  int32_t mcusToGo;                    // before the next restart marker; -1 without interval
  int32_t nextRestart;                 // 0 to 7
  uint8_t luminance[256];              // up to four 8 x 8 blocks of one MCU
  uint8_t cr[64], cb[64];
};

// Checks the SOI bytes and walks the markers up to the scan header: 0, or -1 for a
// file this decoder does not handle or a malformed one (nothing is read past size).
int picJpegParseHeader(picJpegDecoder* decoder, const uint8_t* data, uint32_t size);
// The frame's size (each pointer may be null).
void picJpegGetSize(const picJpegDecoder* decoder, uint32_t* width, uint32_t* height);
// Decodes the scan into destination, rows from the top without padding: format 4 gives
// the library's 32-bit words (bytes B, G, R, 255), any other format RGB bytes. 0, or -1
// when the data is corrupt or ends early, or the picture needs more than capacity bytes
// (the destination may then hold part of the picture).
int picJpegDecode(picJpegDecoder* decoder, int format, uint8_t* destination, uint64_t capacity);
// Inverse DCT of the component's coefficients into 8 x 8 samples, rows stride apart.
void picJpegIdctFloat(picJpegComponent* component, uint8_t* output, int stride);
