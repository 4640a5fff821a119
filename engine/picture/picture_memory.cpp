// The library's memory: the two shared buffers carved from the block start-up gives,
// the shared palette, and the exchange every converter and resizer ends with.
#include <cstring>

#include "engine/picture/picture_local.h"

uint32_t picBufferSize = 0;
uint8_t* picSharedBuffer = nullptr;
uint8_t* picWorkBuffer = nullptr;
uint8_t picSharedPalette[768];

// Start-up keeps the record alive for the whole run; readers read its limits here.
static picConfig* picConfigPointer = nullptr;

// Bytes of one buffer for the config's limits, or 0 when a limit is below 1 or the
// whole block (two buffers and 64 bytes of alignment room) would not fit 32 bits.
static uint64_t picBufferSizeFor(const picConfig* config) {
  if (config->maxWidth < 1 || config->maxHeight < 1 || config->maxBytesPerPixel < 1) return 0;
  uint64_t size = (uint64_t)config->maxWidth * (uint64_t)config->maxHeight * (uint64_t)config->maxBytesPerPixel;
  if (size * 2 + 64 > UINT32_MAX) return 0;
  return size;
}

int picMemSize(picConfig* config) {
  if (!config) return 0;
  uint64_t size = picBufferSizeFor(config);
  if (size == 0) {
    core_DebugPrint("\n(picMemSize) bad limits %d x %d x %d", config->maxWidth, config->maxHeight,
             config->maxBytesPerPixel);
    return 0;
  }
  config->memSize = (uint32_t)(size * 2 + 64);
  return 1;
}

int picInit(picConfig* config) {
  if (!config) return 0;
  uint64_t size = picBufferSizeFor(config);
  if (size == 0 || !config->memBase || config->memSize < size * 2 + 64) {
    core_DebugPrint("\n(picInit) memory block missing or too small");
    return 0;
  }
  uintptr_t base = (uintptr_t)config->memBase;
  uintptr_t shared = (base + 32) & ~(uintptr_t)31;
  uintptr_t work = (shared + (uintptr_t)size + 31) & ~(uintptr_t)31;
  picBufferSize = (uint32_t)size;
  picSharedBuffer = (uint8_t*)shared;
  picWorkBuffer = (uint8_t*)work;
  std::memset(picSharedBuffer, 0, size);
  std::memset(picWorkBuffer, 0, size);
  picConfigPointer = config;
  return 1;
}

const picConfig* picGetConfig() { return picConfigPointer; }

int picCheckSize(const char* who, int64_t width, int64_t height, int64_t bytesPerPixel) {
  const picConfig* config = picConfigPointer;
  if (!config) {
    core_DebugPrint("\n(%s) picture library not initialised", who);
    return 0;
  }
  if (width < 1 || height < 1 || bytesPerPixel < 1) {
    core_DebugPrint("\n(%s) bad picture size %lld x %lld x %lld", who, (long long)width, (long long)height,
             (long long)bytesPerPixel);
    return 0;
  }
  if (width > config->maxWidth || height > config->maxHeight || bytesPerPixel > config->maxBytesPerPixel ||
      width * height * bytesPerPixel > (int64_t)picBufferSize) {
    core_DebugPrint("\n(%s) picture %lld x %lld x %lld over the library's limits", who, (long long)width,
             (long long)height, (long long)bytesPerPixel);
    return 0;
  }
  return 1;
}

int64_t picBytesWithinBuffer(int64_t a, int64_t b, int64_t c, int64_t d) {
  const int64_t factors[4] = {a, b, c, d};
  int64_t bytes = 1;
  for (int64_t f : factors) {
    if (f < 0 || (f != 0 && bytes > (int64_t)picBufferSize / f)) return -1;
    bytes *= f;
  }
  return bytes;
}

void picPrepareRecord(picPicture* picture) {
  picture->pixels = picSharedBuffer;
  picture->palette = nullptr;
  picture->depth = 1;
  picture->flag = 0;
}

int picUseSharedBuffers(picPicture* picture) {
  if (!picture || picture->format == picFormatNone) return 0;
  if (picture->pixels && picture->pixels != picSharedBuffer) {
    // Callers pass at most the configured texture size; anything larger is refused
    // rather than copied past the buffer.
    const int64_t bytes = picBytesWithinBuffer(picture->height, picture->width, picture->bytesPerPixel, 1);
    if (!picSharedBuffer || bytes < 0) {
      core_DebugPrint("\n(picUseSharedBuffers) picture of %d x %d x %d does not fit", picture->width,
                      picture->height, picture->bytesPerPixel);
      return 0;
    }
    std::memmove(picSharedBuffer, picture->pixels, (size_t)bytes);
  }
  picture->depth = 1;
  picture->pixels = picSharedBuffer;
  if (picture->format > picFormatGrey8) {
    picture->palette = nullptr;
    return 1;
  }
  if (!picture->palette && picture->format == picFormatGrey8) {
    for (int k = 0; k < 768; ++k) picSharedPalette[k] = (uint8_t)(k / 3);
  } else if (picture->palette && picture->palette != picSharedPalette) {
    std::memmove(picSharedPalette, picture->palette, 768);
  }
  picture->palette = picSharedPalette;
  return 1;
}

// Areas are exchanged through a small block on the stack: callers' areas need not be
// aligned, and whole blocks let the copies run at memory speed.
template <typename Word>
static void picSwapWords(uint8_t* a, uint8_t* b, uint32_t n) {
  uint8_t block[256];
  uint32_t i = 0;
  for (; i + sizeof block <= n; i += sizeof block) {
    std::memcpy(block, a + i, sizeof block);
    std::memcpy(a + i, b + i, sizeof block);
    std::memcpy(b + i, block, sizeof block);
  }
  for (; i < n; i += sizeof(Word)) {
    Word x, y;
    std::memcpy(&x, a + i, sizeof(Word));
    std::memcpy(&y, b + i, sizeof(Word));
    std::memcpy(a + i, &y, sizeof(Word));
    std::memcpy(b + i, &x, sizeof(Word));
  }
}

void picSwapBuffers(void* a, void* b, uint32_t n) {
  // The step width follows n; the exchange is the same at every width.
  if (n % 8 == 0) {
    picSwapWords<uint64_t>((uint8_t*)a, (uint8_t*)b, n);
  } else if (n % 4 == 0) {
    picSwapWords<uint32_t>((uint8_t*)a, (uint8_t*)b, n);
  } else {
    picSwapWords<uint8_t>((uint8_t*)a, (uint8_t*)b, n);
  }
}
