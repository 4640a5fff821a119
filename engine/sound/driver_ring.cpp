// Ring-buffer driver: plays the mixer's output through one looping ring of 20-ms
// chunks and keeps the mixer about half a ring ahead of the play cursor, mixing at
// most one chunk per update, straight into the ring's memory.
#include "engine/sound/driver_common.h"
#include "engine/sound/drivers.h"
#include "engine/sound/mixer.h"
#include "engine/sound/ring_output.h"

#include <cstring>

namespace {

constexpr int kDefaultChunks = 42;

struct RingDriver {
  void* window;
  int chunks = kDefaultChunks;
  MikwinRing* ring;
  uint8_t* memory;
  uint32_t chunkBytes;
  uint32_t ringBytes;
  uint32_t halfRing;
  // Byte offset of the next chunk to mix, a multiple of chunkBytes and below ringBytes between
  // calls once the ring is set up.
  uint32_t writeOffset;
  uint8_t silence;
};

RingDriver g_ring;

void mixChunk() {
  VC1_WriteBytes(reinterpret_cast<SBYTE*>(g_ring.memory + g_ring.writeOffset), g_ring.chunkBytes);
  g_ring.writeOffset += g_ring.chunkBytes;
  // The offset starts at half a ring, a whole number of chunks, so it meets the end exactly and no
  // chunk crosses it. With 42 chunks it starts at chunk 21 and wraps after 21 more.
  if (g_ring.writeOffset >= g_ring.ringBytes) g_ring.writeOffset = 0;
}

void releaseRing() {
  Mikwin_RingRelease(g_ring.ring);
  g_ring.ring = nullptr;
  g_ring.memory = nullptr;
}

}  // namespace

MDRIVER Mikwin_DriverRing = Mikwin_MakeDriver("DirectSound Raw", "DirectSound Raw Driver v1.2", "dsRaw",
                                              DSRAW_IsPresent, DSRAW_Init, DSRAW_Exit, DSRAW_PlayStart,
                                              DSRAW_PlayStop, DSRAW_Update);

void DSRAW_SetWindow(void* window) { g_ring.window = window; }

void DSRAW_SetBufferLength(int chunks) {
  if (chunks <= 0) chunks = kDefaultChunks;
  // Half a ring must be whole chunks: the write offset starts there.
  g_ring.chunks = chunks + (chunks & 1);
}

// The length asked for last; a running ring keeps its size until the next DSRAW_Init.
int DSRAW_GetBufferLength() { return g_ring.chunks; }

BOOL DSRAW_IsPresent() { return Mikwin_RingDevicePresent(); }

int DSRAW_Init() {
  MikwinRingFormat format;
  format.channels = (md_mode & DMODE_STEREO) ? 2 : 1;
  format.rate = md_mixfreq;
  format.bits = (md_mode & DMODE_16BITS) ? 16 : 8;
  const uint32_t blockAlign = format.bits / 8 * format.channels;
  // One fiftieth of a second: at 44100 Hz in 16-bit stereo, 882 frames * 4 = 3528 bytes. A rate
  // below 50 gives 0 and fails Init.
  g_ring.chunkBytes = format.rate / 50 * blockAlign;
  g_ring.ringBytes = g_ring.chunkBytes * static_cast<uint32_t>(g_ring.chunks);
  g_ring.halfRing = g_ring.ringBytes / 2;
  // 8-bit samples are unsigned with their midpoint at 0x80; 16-bit ones are signed around 0.
  g_ring.silence = format.bits == 8 ? 0x80 : 0;
  if (g_ring.chunkBytes == 0) return 1;
  g_ring.ring = Mikwin_RingCreate(format, g_ring.ringBytes);
  if (!g_ring.ring) return 1;
  void* memory = nullptr;
  uint32_t bytes = 0;
  if (!Mikwin_RingLock(g_ring.ring, 0, g_ring.ringBytes, &memory, &bytes, nullptr, nullptr)) {
    releaseRing();
    return 1;
  }
  // This address is kept after the unlock, and later mixing and silencing write through it until
  // releaseRing clears it.
  g_ring.memory = static_cast<uint8_t*>(memory);
  Mikwin_RingUnlock(g_ring.ring);
  std::memset(g_ring.memory, g_ring.silence, g_ring.ringBytes);
  g_ring.writeOffset = g_ring.halfRing;
  if (VC1_Init() != 0) {
    releaseRing();
    return 1;
  }
  return 0;
}

void DSRAW_Exit() {
  releaseRing();
  VC1_Exit();
}

int DSRAW_PlayStart() {
  const int result = VC1_PlayStart();
  if (!g_ring.ring) return 1;
  g_ring.writeOffset = 0;
  // Half a ring is mixed before playback begins, so the cursor starts with the lead that
  // DSRAW_Update then maintains.
  VC1_WriteBytes(reinterpret_cast<SBYTE*>(g_ring.memory), g_ring.halfRing);
  g_ring.writeOffset = g_ring.halfRing;
  Mikwin_RingPlay(g_ring.ring);
  return result;
}

void DSRAW_PlayStop() {
  if (g_ring.ring) {
    Mikwin_RingStop(g_ring.ring);
    // Silenced after stopping, so old sound is not left in the ring. The write offset is left
    // alone, as DSRAW_PlayStart sets it again.
    std::memset(g_ring.memory, g_ring.silence, g_ring.ringBytes);
    Mikwin_RingSetPosition(g_ring.ring, 0);
  }
  VC1_PlayStop();
}

void DSRAW_Update() {
  uint32_t play = 0;
  if (!g_ring.ring || !Mikwin_RingGetPlayCursor(g_ring.ring, &play)) return;
  const uint32_t write = g_ring.writeOffset;
  if (play <= write) {
    // The lead is write - play. Counted in chunks of a 42-chunk ring with play at 5, a write
    // offset of 26 is below 5 + 21 + 1 and mixes; 27 does not.
    if (write < play + g_ring.halfRing + g_ring.chunkBytes) mixChunk();
  } else if (play + g_ring.chunkBytes > write + g_ring.halfRing) {
    mixChunk();
  }
}

uint32_t DSRAW_ChunkBytes() { return g_ring.chunkBytes; }
uint32_t DSRAW_RingBytes() { return g_ring.ringBytes; }
uint32_t DSRAW_WriteOffset() { return g_ring.writeOffset; }
MikwinRing* DSRAW_Ring() { return g_ring.ring; }
