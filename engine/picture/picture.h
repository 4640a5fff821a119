// Picture library: holds one picture at a time in two buffers taken once at start-up
// (the shared pixel buffer and the work buffer) and a static shared palette. Loads a
// picture by file type, converts it between pixel formats, resizes it, fills and draws
// discs on 32-bit pixels. Plain functions over global state, main thread only.
// Depends on the framework's file layer (engine/framework/pack.h) and debug output.
//
// Pixel layouts: 32-bit = little-endian word A<<24|R<<16|G<<8|B (bytes B,G,R,A);
// 24-bit = bytes R,G,B; 15-bit word = attribute bit 15, R 10-14, G 5-9, B 0-4;
// 16-bit word = R 11-15, G 5-10, B 0-4; palettes are 256 entries of R,G,B.
// Rows run top down without padding. (255, 0, 255) is the colour key.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"

// Pixel format of a picture (picPicture::format); 0 = the record holds no picture.
enum picPixelFormat {
  picFormatNone = 0,
  picFormatPal4 = 1,    // 4-bit indices, two a byte, left pixel in the high nibble
  picFormatPal8 = 2,    // 8-bit indices
  picFormatGrey8 = 3,   // 8-bit grey, read through the grey-ramp palette
  picFormat555 = 4,     // 15-bit word with attribute bit 15
  picFormat565 = 5,     // 16-bit word
  picFormatRgb24 = 6,   // bytes R, G, B
  picFormatArgb32 = 7,  // word A<<24|R<<16|G<<8|B
  picFormatPvrtc2 = 8,
  picFormatPvrtc4 = 9,
  picFormatDxt1 = 10,
  picFormatDxt3 = 11,
  picFormatDxt5 = 12,
  picFormatEtc1 = 13,
};

// File type (picPicture::sourceType and the loaders' type argument).
enum picSourceType {
  picSourceByName = 0,  // loader argument only: choose by the name's extension
  picSourceGIF = 1,
  picSourceTGA = 2,
  picSourcePCX = 3,
  picSourceBMP = 4,
  picSourceSP3 = 5,     // recognised; no reader exists
  picSourceJPEG = 6,
  picSourceDDS = 7,
  picSourcePVR = 8,
  picSourceXPR = 9,     // Xbox texture (".xbx" by name, ".xpr" from a handle)
  picSourceKTX = 10,
  picSourcePNG = 11,
};

// Targets of picConvert.
enum picConvertTarget {
  picTargetKeep = 0,    // keep the format; copy the pixels into picWorkBuffer
  picTargetPal4 = 1,
  picTargetPal8 = 2,    // a grey picture stays grey
  picTarget555 = 3,
  picTarget565 = 4,
  picTargetRgb24 = 5,
  picTargetArgb32 = 6,
  picTargetDxt1 = 7,
  picTargetEtc1 = 8,
};

// Combining modes of picFill and picDrawCircle; any other mode changes nothing.
enum picCombineMode { picModeSet = 0, picModeAnd = 1, picModeOr = 2, picModeXor = 3 };

// A picture: a view of the library's buffers, owned by the caller. It stays valid only
// until the next load, conversion, resize or picUseSharedBuffers of any picture.
struct picPicture {
  int32_t format;         // picPixelFormat
  int32_t sourceType;     // picSourceType of the file it came from
  int32_t width;
  int32_t height;
  int32_t depth;          // layers; 1 for every loaded picture
  int32_t bytesPerPixel;
  int32_t flag;           // BMP reserved word non-zero / TGA descriptor bit 4
  uint32_t colourCount;   // colours the current format can express (written by picConvert)
  uint8_t* palette;       // 256 R,G,B entries (normally picSharedPalette); null without one
  int32_t compressedSize; // bytes of compressed data (ETC1 encoder)
  int32_t etc1Quality;    // effort of the ETC1 encoder
  uint8_t* pixels;        // normally picSharedBuffer
  char name[96];          // file-name part of the loaded path, NUL-terminated
};

// Library configuration, owned by start-up and kept alive for the whole run.
struct picConfig {
  int32_t maxWidth;          // the profile's "MaxTextureSize"
  int32_t maxHeight;         // the profile's "MaxTextureSize"
  int32_t maxBytesPerPixel;  // the profile's "MaxTextureBpp"
  uint32_t memSize;          // written by picMemSize
  void* memBase;             // block of memSize bytes given by start-up
};

// Library state, alive from picInit to the end of the process.
extern uint32_t picBufferSize;        // maxWidth * maxHeight * maxBytesPerPixel
extern uint8_t* picSharedBuffer;      // picBufferSize bytes: every reader's pixels
extern uint8_t* picWorkBuffer;        // picBufferSize bytes: scratch of converters and readers
extern uint8_t picSharedPalette[768]; // palette of every loaded palette picture

// --- Memory (picture_memory.cpp) ---
// Stores 2 * maxW * maxH * maxBpp + 64 into config->memSize. 0 for null, for a limit
// below 1, or when the size does not fit 32 bits; else 1.
int picMemSize(picConfig* config);
// Carves and zero-fills both buffers from config->memBase (memSize bytes) and keeps the
// config pointer. 0 for null, a null base or a memSize too small for the limits; else 1.
int picInit(picConfig* config);
// The configuration given to picInit, or null before it.
const picConfig* picGetConfig();

// --- Start-up (picture_startup.cpp) ---
// The library as start-up sees it (engine/framework/framework.h): the memory
// plan, then the set-up, with the fatal message of a failed set-up.
struct kwModuleHooks;
extern const kwModuleHooks kwPictureModule;
// Limits from the target profile's "MaxTextureSize" and "MaxTextureBpp"; picMemSize.
void kwPictureLibPlanMemory();
// The planned buffers from the banks that carry kwCONTAINER_PICTURELIB, then
// picInit. 1 on success, 0 on failure (no memory or the library refused).
int kwPictureLibSetup();
// 1 when a picture of width x height x bytesPerPixel fits the configured limits and
// picBufferSize (sizes at least 1, products in 64 bits); else 0 with a debug line naming
// who. Every reader calls it before it writes a pixel.
int picCheckSize(const char* who, int64_t width, int64_t height, int64_t bytesPerPixel);
// Moves a caller-described picture into the shared buffer and palette (copies
// width*height*bpp pixel bytes unless they already are there; 0 when they do not fit).
// 0 for null or format 0; else 1. Sets depth to 1.
int picUseSharedBuffers(picPicture* picture);
// Exchanges n bytes of a and b; the areas need not be aligned and must not overlap.
void picSwapBuffers(void* a, void* b, uint32_t n);

// --- Loading (picture_load.cpp) ---
// Loads the named file (pack first, then disk) into picSharedBuffer with the reader of
// its type (type 0: by the name's extension), converts it to target and records the
// file-name part in picture->name. 1 on success, 0 on failure (the record may then hold
// a partly read picture).
int picLoad(const char* name, picPicture* picture, int target, int type);
// The same from a file already opened through the file layer (left open); name serves
// only for the type search and the recorded name; size is the file's length.
int picLoadFromHandle(const char* name, kwFileHandle file, int size, picPicture* picture, int target, int type);

// Readers. By name: opens and closes the file. Of an open file (the handle kwFileOpen
// gave): reads from the current position and leaves the file open. On entry pixels =
// picSharedBuffer, palette = null, depth = 1, flag = 0. 1 on success, 0 on failure.
int picTgaLoad(const char* name, picPicture* picture, int reserved);
int picTgaRead(kwFileHandle file, picPicture* picture, int size, int reserved);
// TGA from bytes in memory (the same parse as picTgaRead); prepares the record as the
// loaders do first.
int picTgaReadMemory(const uint8_t* data, uint32_t size, picPicture* picture);
// PNG and JPEG readers (engine/picture/png.cpp, jpeg.cpp), same contract.
int picPngLoad(const char* name, picPicture* picture, int reserved);
int picPngRead(kwFileHandle file, picPicture* picture, int size, int reserved);
int picJpegLoad(const char* name, picPicture* picture, int reserved);
int picJpegRead(kwFileHandle file, picPicture* picture, int size, int reserved);

// --- Conversion (convert.cpp) ---
// Converts the picture in place to target (picConvertTarget). Writes the current
// format's colour count first. 1 on success; 0 on failure (routes whose codec is not
// available here fail). A route failing in its second step leaves the intermediate format.
int picConvert(picPicture* picture, int target);
// Pair converters: 1 on success; 0 for a palette source without palette or a result
// larger than picBufferSize (picture unchanged). Result built in picWorkBuffer, then
// exchanged into the picture's pixels.
int picPal4To555(picPicture* picture);
int picPal8To555(picPicture* picture);
int pic565To555(picPicture* picture);
int picRgb24To555(picPicture* picture);
int picArgbTo555(picPicture* picture);
int picPal4To565(picPicture* picture);
int picPal8To565(picPicture* picture);
int pic555To565(picPicture* picture);
int picRgb24To565(picPicture* picture);
int picArgbTo565(picPicture* picture);
int picPal4ToRgb24(picPicture* picture);
int picPal8ToRgb24(picPicture* picture);
int pic555ToRgb24(picPicture* picture);
int pic565ToRgb24(picPicture* picture);
int picArgbToRgb24(picPicture* picture);
int picPal4ToArgb(picPicture* picture);
int picPal8ToArgb(picPicture* picture);   // the colour key becomes alpha 0
int pic555ToArgb(picPicture* picture);
int pic565ToArgb(picPicture* picture);
int picRgb24ToArgb(picPicture* picture);
// 24 -> 32 for the JPEG reader; the same as picRgb24ToArgb.
int picRgbToArgb(picPicture* picture);

// --- Resizing (resize.cpp) ---
// Resamples to width x height x depth: palette/grey point-sampled, 15/16/24/32-bit
// box-averaged when shrinking, bilinear when either side grows. 1 on success; 0 (picture
// unchanged) for a bad record, a zero size, a compressed format or a result too large.
int picResize(picPicture* picture, int width, int height, int depth);
// The resizers picResize calls (same results).
int picResizePal4(int width, int height, picPicture* picture, int depth);
int picResizePal8(int width, int height, picPicture* picture, int depth);
int picShrink16(int width, int height, picPicture* picture, int depth);
int picEnlarge16(int width, int height, picPicture* picture, int depth);
int picShrink24(int width, int height, picPicture* picture, int depth);
int picEnlarge24(int width, int height, picPicture* picture, int depth);
int picShrink32(int width, int height, picPicture* picture, int depth);
int picEnlarge32(int width, int height, picPicture* picture, int depth);

// --- Fill and disc (fill.cpp) ---
// Combines width*height consecutive words with value by mode (picCombineMode);
// nothing for a side below 1 or null pixels.
void picFill(uint32_t value, uint32_t* pixels, int width, int height, int mode);
// Combines a filled disc of the radius around (cx, cy) with value by mode; word (x, y)
// is pixels[y * pitch + x]. Not clipped: the caller keeps the disc inside. size unused;
// nothing for a radius below 1 or null pixels.
void picDrawCircle(int cx, int cy, int radius, uint32_t value, uint32_t* pixels, int pitch, int size, int mode);

// --- Quantizer and the BMP, PCX and GIF readers (quantize.cpp, bmp.cpp, pcx.cpp, gif.cpp) ---
// Bytes of picWorkBuffer the quantizer's tables take; a smaller buffer fails every
// quantization.
constexpr uint32_t picQuantizeTableBytes = 754677;
// Reduces a 15/16/24/32-bit picture (or an 8-bit one with more colours than asked) to
// colourCount (2..256) colours: format 1 packed two a byte per row when at most 16
// colours remain, else format 2; the colour key keeps entry 0. Palette = the picture's,
// or picSharedPalette. Tables in picWorkBuffer. 1 on success (also when the picture
// already has few enough colours: unchanged); 0 on failure.
int picQuantize(picPicture* picture, int colourCount);
// BMP of 4, 8 (plain or run-length) and 24 bits into format 1, 2 or 6. Flag = first
// reserved word non-zero.
int picBmpLoad(const char* name, picPicture* picture, int reserved);
int picBmpRead(kwFileHandle file, picPicture* picture, int size, int reserved);
// PCX version 5: three 8-bit planes (24-bit), four 1-bit planes or one 8-bit plane
// (16 colours when the reserved byte is 1) into format 6, 1 or 2.
int picPcxLoad(const char* name, picPicture* picture, int reserved);
int picPcxRead(kwFileHandle file, picPicture* picture, int size, int reserved);
// First image of a GIF (full screen, global colour table, not interlaced) into format 2.
int picGifLoad(const char* name, picPicture* picture, int reserved);
int picGifRead(kwFileHandle file, picPicture* picture, int size, int reserved);
// The same parses from bytes in memory; they prepare the record as the loaders do.
int picBmpReadMemory(const uint8_t* data, uint32_t size, picPicture* picture);
int picPcxReadMemory(const uint8_t* data, uint32_t size, picPicture* picture);
int picGifReadMemory(const uint8_t* data, uint32_t size, picPicture* picture);
// --- end of quantizer and BMP, PCX, GIF readers ---

// --- Compressed textures (ktx.cpp, dds.cpp, pvr.cpp, xpr.cpp, etc1.cpp, etc1_encode.cpp, dxt.cpp) ---
// Bytes of the 4 x 4 blocks covering width x height: ceil(w / 4) * ceil(h / 4) *
// blockBytes; 0 for a side below 1. Readers, converters and the texture upload share it.
int64_t picBlockBytes(int64_t width, int64_t height, int64_t blockBytes);
// KTX holding one ETC1 image (format 13, source type 10). The identifier and
// glInternalFormat are not checked; the endianness word must be 0x04030201; imageSize
// must cover the blocks, of which exactly the blocks are taken.
int picKtxLoad(const char* name, picPicture* picture, int reserved);
int picKtxRead(kwFileHandle file, picPicture* picture, int size, int reserved);
int picKtxReadMemory(const uint8_t* data, uint32_t size, picPicture* picture);
// DDS holding one DXT1, DXT3 or DXT5 image (formats 10 to 12), mipmap count 0 or 1.
int picDdsLoad(const char* name, picPicture* picture, int reserved);
int picDdsRead(kwFileHandle file, picPicture* picture, int size, int reserved);
int picDdsReadMemory(const uint8_t* data, uint32_t size, picPicture* picture);
// PVR (legacy 52-byte or version-3 header) of PVRTC 2 or 4 bpp (formats 8, 9), sides
// powers of two; the words kept in their twiddled order.
int picPVRLoad(const char* name, picPicture* picture, int reserved);
int picPVRRead(kwFileHandle file, picPicture* picture, int size, int reserved);
int picPVRReadMemory(const uint8_t* data, uint32_t size, picPicture* picture);
// Xbox packed resource "XPR0": the texture data labelled DXT1 (format 10); bytes per
// pixel from the format code. Data short of the DXT1 blocks of its size is refused.
int picXprLoad(const char* name, picPicture* picture, int reserved);
int picXprRead(kwFileHandle file, picPicture* picture, int size, int reserved);
int picXprReadMemory(const uint8_t* data, uint32_t size, picPicture* picture);

// ETC1 intensity modifiers [table][column], columns from the most negative up.
extern const int picEtc1Modifiers[8][4];
// Decodes one 8-byte ETC1 block into 16 pixels of R, G, B, 255 (pixel (x, y) at y * 4 + x).
// A differential colour that leaves 0..31 is clamped.
void picEtc1DecodeBlock(const uint8_t* block, uint8_t* pixels);
// ETC1 picture to 32-bit (format 7, source type 2). 0 (picture unchanged) when the
// result does not fit picBufferSize.
int picEtc1Decode(picPicture* picture);
// PVRTC words (twiddled, a grid of at least 2 x 2 blocks) to width x height 32-bit
// words 0xAARRGGBB at destination; the texture wraps at its edges. twoBit: 1 for 2 bpp.
void picPVRTCDecompress(const uint8_t* source, int twoBit, int width, int height, uint8_t* destination);
// Colour of texel (x, y) of a DXT1 picture as 0xAARRGGBB; 0 when the format is not 10.
uint32_t picDxt1Texel(int x, int y, const picPicture* picture);
// All texels of a DXT1 picture of width x height into 0xAARRGGBB words (row stride
// width), each equal to picDxt1Texel's.
void picDxt1DecodeBlocks(const uint8_t* blocks, int width, int height, uint32_t* out);
// Encodes 3- or 4-byte R, G, B(, A) pixels into DXT1 (mode 1), DXT3 (2) or DXT5 (3)
// blocks, ceil(w / 4) per row; any other mode writes nothing.
void picDxt1Compress(int bytesPerPixel, int width, int height, const uint8_t* source, int mode, uint8_t* destination);
// One 4 x 4 block's parts (slots: 16 x R, G, B, A; bw x bh covered pixels).
void picDxtGatherBlock(uint8_t* slots, const uint8_t* source, int width, int bw, int bh, int bytesPerPixel);
void picDxtEncodeColorBlock(uint8_t* destination, int bw, int bh, int mode, const uint8_t* slots);
void picDxtEncodeAlphaBlock(uint8_t* destination, const uint8_t* slots, int bw, int bh);
void picDxtPackAlphaBlock(uint8_t* destination, int a0, int a1, const uint8_t* indices);
// ETC1 encoder settings: quality 0 low, 1 medium, 2 high; dithering off or on.
struct picEtc1Params {
  int32_t quality;
  uint8_t dithering;
};
// The encoder's tables, built by picEtc1EncoderInit. Inverse lookup: row mode + 2 * table
// + 16 * selector (mode 1 differential), entry error << 8 | the packed value nearest to
// each 8-bit value. Exact configurations per 8-bit value: mode | table << 1 | selector
// << 4 | p << 8 for the smallest p of each (mode, table, selector) that gives the value
// exactly, in the order mode, table, p, selector, ending with 0xFFFF. Quant5: the
// dithering's 5-bit quantisation of -8..263 (index + 8).
extern uint16_t picEtc1InverseLookup[64][256];
extern uint16_t picEtc1ExactConfigs[256][33];
extern uint8_t picEtc1Quant5[272];
// Builds the encoder's lookup tables (picEtc1Encode does it on every call).
void picEtc1EncoderInit();
// Lets the ETC1 encoder use 8-wide float lanes (AVX2) where the processor has them, the
// default, or keeps it to the portable code; 1 when the wide lanes are in use. Both give
// the same blocks.
int picEtc1UseWideLanes(int allow);
// Encodes 16 pixels of R, G, B, A (alpha ignored; (x, y) at y * 4 + x) into one block.
void picEtc1EncodeBlock(uint8_t* block, const uint8_t* pixels, const picEtc1Params* params);
// Brings the picture to 32-bit and encodes it to ETC1 (format 13, source type 10,
// compressedSize = 8 bytes a block) with the picture's etc1Quality. 0 when it cannot be
// brought to 32-bit (picture unchanged).
int picEtc1Encode(picPicture* picture);
