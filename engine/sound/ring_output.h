// Ring output device: a looping ring of PCM that a device consumes at the sample
// rate, as a sound card plays a looping buffer, writing what it plays to a WAV file
// named by a setting. Without the setting the device is absent. It offers what the
// ring-buffer driver needs: create, lock, play, play cursor, stop, release.
// The device plays on wall time from its own thread, or, with the manual clock,
// only when Mikwin_RingAdvance is called. One ring at a time.
#pragma once

#include <cstdint>

struct MikwinRing;

struct MikwinRingFormat {
  uint16_t channels;  // 1 or 2
  uint32_t rate;      // frames per second
  uint16_t bits;      // 8 (unsigned) or 16 (signed)
};

// The WAV file the device writes; null or "" makes the device absent. Until set,
// the environment variable FENZO_RING_WAV gives it. The text is copied.
void Mikwin_RingSetOutputFile(const char* path);
// The file now in force ("" when none).
const char* Mikwin_RingGetOutputFile();

// 1: no thread; the ring plays only through Mikwin_RingAdvance (tests). Takes
// effect for rings created afterwards.
void Mikwin_RingSetManualClock(int manual);

// 1 when the device exists (an output file is set).
int Mikwin_RingDevicePresent();

// A silent, stopped ring of `bytes` (whole frames) and its WAV file; null when the
// device is absent, a ring exists, the format or size is bad or the file cannot
// be created.
MikwinRing* Mikwin_RingCreate(const MikwinRingFormat& format, uint32_t bytes);
// Stops the ring, completes its WAV file and frees it; null is ignored.
void Mikwin_RingRelease(MikwinRing* ring);

// Gives the ring memory from `offset` for `bytes` (wrapping: a second part from
// the start); 1, or 0 for a null ring or a range larger than the ring.
int Mikwin_RingLock(MikwinRing* ring, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                    void** part2, uint32_t* bytes2);
int Mikwin_RingUnlock(MikwinRing* ring);

// Starts playing in a loop from the play cursor; 1, or 0 for a null ring.
int Mikwin_RingPlay(MikwinRing* ring);
// Stops playing; the cursor stays. 1 or 0.
int Mikwin_RingStop(MikwinRing* ring);
// Moves the play cursor (rounded down to a frame; wrapped into the ring). 1 or 0.
int Mikwin_RingSetPosition(MikwinRing* ring, uint32_t offset);
// The play cursor in bytes; 1, or 0 for a null ring.
int Mikwin_RingGetPlayCursor(MikwinRing* ring, uint32_t* cursor);

// Manual clock: plays up to `frames` frames now (none while stopped); the frames played.
uint32_t Mikwin_RingAdvance(MikwinRing* ring, uint32_t frames);
// Frames written to the WAV file so far.
uint64_t Mikwin_RingFramesPlayed(MikwinRing* ring);
