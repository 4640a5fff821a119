// Ring output device (see ring_output.h). The device thread reads the ring only
// at the play cursor; the driver writes ahead of it, so the two touch different
// bytes while the driver keeps its lead.
#include "engine/sound/ring_output.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Plays a looping PCM buffer into a WAV file, paced either by its own thread on the steady clock
// or by explicit advances. A caller creates the ring, fills it through the spans that
// Mikwin_RingLock returns, starts it and follows the play cursor, while playLocked copies bytes
// from that cursor to the file. The ring's mutex guards the cursor, the flags and the frame count;
// the sample memory is handed out without it. Until release rewrites the header with the final
// length, the file describes itself as empty.
struct MikwinRing {
  MikwinRingFormat format;
  uint32_t frameBytes;
  std::vector<uint8_t> memory;
  FILE* file;
  uint64_t framesPlayed;
  uint32_t cursor;  // bytes
  bool playing;
  bool quit;
  bool manual;
  std::mutex lock;
  std::condition_variable wake;
  std::thread thread;
};

namespace {

constexpr uint32_t kWavHeaderBytes = 44;
// Header and data together must fit an unsigned 32-bit count, so the RIFF size, data + 36, cannot
// overflow.
constexpr uint64_t kWavMaxData = 0xFFFFFFFFull - kWavHeaderBytes;

std::mutex g_settingsLock;
std::string g_outputFile;
// Tells "never set" from "set to no file"; once true, the environment variable is not read again.
bool g_outputFileSet;
bool g_manualClock;
MikwinRing* g_ring;

void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void putU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Runs once at creation to reserve the first 44 bytes and again at release with the real sizes.
// For 1000 frames of 16-bit stereo, data is 4000 and the RIFF size 4036.
void writeWavHeader(MikwinRing* r) {
  const uint64_t data = std::min<uint64_t>(r->framesPlayed * r->frameBytes, kWavMaxData);
  uint8_t h[kWavHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  putU32(h + 4, static_cast<uint32_t>(data + kWavHeaderBytes - 8));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putU32(h + 16, 16);
  putU16(h + 20, 1);
  putU16(h + 22, r->format.channels);
  putU32(h + 24, r->format.rate);
  putU32(h + 28, r->format.rate * r->frameBytes);
  putU16(h + 32, static_cast<uint16_t>(r->frameBytes));
  putU16(h + 34, r->format.bits);
  std::memcpy(h + 36, "data", 4);
  putU32(h + 40, static_cast<uint32_t>(data));
  std::fseek(r->file, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof(h), r->file);
  // Back to the end, so that PCM written next lands after the header and not over it.
  std::fseek(r->file, 0, SEEK_END);
}

// Plays `frames` frames from the cursor into the file. Caller holds the lock.
uint32_t playLocked(MikwinRing* r, uint64_t frames) {
  if (!r->playing) return 0;
  const uint32_t ringBytes = static_cast<uint32_t>(r->memory.size());
  uint64_t left = frames * r->frameBytes;
  while (left > 0) {
    // Each pass stops at the end of the ring and the next continues from byte 0: with an 8000-byte
    // ring, cursor 7900 and 300 bytes to play, the passes take 100 and 200.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, ringBytes - r->cursor));
    if (r->framesPlayed * r->frameBytes + n <= kWavMaxData) std::fwrite(r->memory.data() + r->cursor, 1, n, r->file);
    r->cursor = (r->cursor + n) % ringBytes;
    left -= n;
  }
  r->framesPlayed += frames;
  return static_cast<uint32_t>(frames);
}

// Wall-time playback: the frames due since play started are played every 2 ms.
void deviceThread(MikwinRing* r) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> hold(r->lock);
  bool wasPlaying = false;
  Clock::time_point start;
  uint64_t playedAtStart = 0;
  while (!r->quit) {
    // A fresh time base on the change from stopped to playing keeps the time spent stopped from
    // counting as frames due.
    if (r->playing && !wasPlaying) {
      start = Clock::now();
      playedAtStart = r->framesPlayed;
    }
    wasPlaying = r->playing;
    if (r->playing) {
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      // Counting from the start time lets a late wake-up catch up and keeps rounding from adding
      // up: at 22050 Hz, 220 frames are due after 10 ms, so if 176 were played, 44 follow now.
      const uint64_t due = static_cast<uint64_t>(seconds * r->format.rate);
      const uint64_t played = r->framesPlayed - playedAtStart;
      if (due > played) playLocked(r, due - played);
    }
    // The wait gives up the lock, which lets the play, stop and cursor calls in; the notify in
    // Mikwin_RingRelease ends it early.
    r->wake.wait_for(hold, std::chrono::milliseconds(2));
  }
}

}  // namespace

void Mikwin_RingSetOutputFile(const char* path) {
  std::lock_guard<std::mutex> hold(g_settingsLock);
  g_outputFile = path ? path : "";
  g_outputFileSet = true;
}

const char* Mikwin_RingGetOutputFile() {
  std::lock_guard<std::mutex> hold(g_settingsLock);
  if (!g_outputFileSet) {
    const char* env = std::getenv("FENZO_RING_WAV");
    g_outputFile = env ? env : "";
    g_outputFileSet = true;
  }
  // The pointer refers to the shared string, so it holds only until the next
  // Mikwin_RingSetOutputFile.
  return g_outputFile.c_str();
}

void Mikwin_RingSetManualClock(int manual) { g_manualClock = manual != 0; }

int Mikwin_RingDevicePresent() { return Mikwin_RingGetOutputFile()[0] ? 1 : 0; }

MikwinRing* Mikwin_RingCreate(const MikwinRingFormat& format, uint32_t bytes) {
  if (!Mikwin_RingDevicePresent() || g_ring) return nullptr;
  if ((format.channels != 1 && format.channels != 2) || (format.bits != 8 && format.bits != 16) || format.rate == 0)
    return nullptr;
  const uint32_t frameBytes = format.channels * format.bits / 8;
  // Whole frames only, so that wrapping at the end of the ring lands on a frame boundary.
  if (bytes == 0 || bytes % frameBytes != 0) return nullptr;
  FILE* file = std::fopen(Mikwin_RingGetOutputFile(), "wb");
  if (!file) return nullptr;
  // The parentheses zero the cursor, counters and flags, which have no initializers of their own.
  MikwinRing* r = new MikwinRing();
  r->format = format;
  r->frameBytes = frameBytes;
  r->memory.assign(bytes, format.bits == 8 ? 0x80 : 0);
  r->file = file;
  r->manual = g_manualClock;
  writeWavHeader(r);
  // Started last, because the thread reads the format and memory and appends to the file behind
  // the header.
  if (!r->manual) r->thread = std::thread(deviceThread, r);
  g_ring = r;
  // The program ends with exit() and never releases the ring: complete the file then.
  static bool hooked = false;
  if (!hooked) hooked = std::atexit([] { Mikwin_RingRelease(g_ring); }) == 0;
  return r;
}

void Mikwin_RingRelease(MikwinRing* ring) {
  if (!ring) return;
  {
    // The lock must be dropped before the join: the thread needs it to leave its wait and see
    // quit.
    std::lock_guard<std::mutex> hold(ring->lock);
    ring->quit = true;
    ring->playing = false;
  }
  ring->wake.notify_all();
  if (ring->thread.joinable()) ring->thread.join();
  writeWavHeader(ring);
  std::fclose(ring->file);
  if (g_ring == ring) g_ring = nullptr;
  delete ring;
}

int Mikwin_RingLock(MikwinRing* ring, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                    void** part2, uint32_t* bytes2) {
  if (!ring || bytes > ring->memory.size() || !part1 || !bytes1) return 0;
  const uint32_t size = static_cast<uint32_t>(ring->memory.size());
  offset %= size;
  // A range past the end is split: in an 8000-byte ring, offset 7900 with 300 bytes gives 100 here
  // and 200 from the start.
  const uint32_t first = std::min(bytes, size - offset);
  *part1 = ring->memory.data() + offset;
  *bytes1 = first;
  if (part2) *part2 = first < bytes ? ring->memory.data() : nullptr;
  if (bytes2) *bytes2 = bytes - first;
  return 1;
}

// Nothing to commit, since the spans point straight into the ring and locking took no mutex.
int Mikwin_RingUnlock(MikwinRing* ring) { return ring ? 1 : 0; }

int Mikwin_RingPlay(MikwinRing* ring) {
  if (!ring) return 0;
  std::lock_guard<std::mutex> hold(ring->lock);
  ring->playing = true;
  return 1;
}

int Mikwin_RingStop(MikwinRing* ring) {
  if (!ring) return 0;
  std::lock_guard<std::mutex> hold(ring->lock);
  ring->playing = false;
  return 1;
}

int Mikwin_RingSetPosition(MikwinRing* ring, uint32_t offset) {
  if (!ring) return 0;
  std::lock_guard<std::mutex> hold(ring->lock);
  offset %= static_cast<uint32_t>(ring->memory.size());
  // A cursor inside a frame would shift every later sample: with 4-byte frames, offset 1003
  // becomes 1000.
  ring->cursor = offset - offset % ring->frameBytes;
  return 1;
}

int Mikwin_RingGetPlayCursor(MikwinRing* ring, uint32_t* cursor) {
  if (!ring || !cursor) return 0;
  std::lock_guard<std::mutex> hold(ring->lock);
  *cursor = ring->cursor;
  return 1;
}

uint32_t Mikwin_RingAdvance(MikwinRing* ring, uint32_t frames) {
  if (!ring) return 0;
  std::lock_guard<std::mutex> hold(ring->lock);
  return playLocked(ring, frames);
}

uint64_t Mikwin_RingFramesPlayed(MikwinRing* ring) {
  if (!ring) return 0;
  std::lock_guard<std::mutex> hold(ring->lock);
  return ring->framesPlayed;
}
