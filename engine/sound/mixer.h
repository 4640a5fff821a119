// Software mixer: owns the sample data and the voices that MikMod's driver layer
// forwards to it, and mixes them into 8- or 16-bit output on request. Samples are
// kept as 16-bit PCM with a click-free tail, or as IMA ADPCM with a checkpoint every
// 64 samples, decoded span by span while mixed. Positions are 64-bit fixed point
// with 11 fraction bits. Long-lived tables come from pool 2. Main thread only.
//
// C++ linkage on purpose: libmikmod has C functions named VC1_*; ours must not
// replace them.
#pragma once

#include <mikmod.h>

#include <cstdint>

#include "engine/framework/framework.h"

constexpr int kMixerSampleHandles = KW_MIXER_SAMPLE_HANDLES;
constexpr int kMixerScratchSamples = 1024;
constexpr int kMixerTailSamples = 16;
constexpr int kMixerSpareSamples = 4;
constexpr int kMixerFracBits = 11;

// What the sample loader hands the mixer: the sample record (length, loop, flags,
// and for kept ADPCM the data size in `susend`) and the reader at its first data byte.
struct Mikwin_SampleLoad {
  SAMPLE* sample;
  MREADER* reader;
};

// One software voice.
struct Mikwin_Voice {
  uint8_t kick;     // restart requested
  uint8_t active;
  uint16_t flags;   // sample flags: 0x40 kept ADPCM, 0x100 loop, 0x200 ping-pong, 0x400 reverse
  int16_t handle;
  uint32_t start, size, loopStart, loopEnd;  // samples
  uint32_t frequency;                        // Hz
  int32_t volume;                            // 0..256
  int32_t panning;                           // 0 left .. 255 right, 512 surround
  int32_t ramp;                              // click-removal frames left, 0..64
  int32_t leftVolume, rightVolume;
  int32_t prevLeftVolume, prevRightVolume;
  int64_t position;   // samples << 11
  int64_t increment;  // per output frame, samples << 11
};

// Takes the handle table and the accumulation buffer from pool 2 and copies MikMod's
// mode and mixing rate. 0 on success; 1 (MikMod error 17) on failure.
int VC1_Init();
// Gives the mixer's tables back to pool 2; loaded samples stay where they are.
void VC1_Exit();
// Voice count = MikMod's software voices (md_softchn). 0 on success, 1 when the
// voice records cannot be had.
int VC1_SetNumVoices();
// Same with an explicit count (0..255): the old voices are dropped. 0 or 1.
int Mikwin_MixerSetVoiceCount(int count);
// Starts output: portion size and tick countdown. Always 0.
int VC1_PlayStart();
void VC1_PlayStop();
// Sample memory MikMod may count on: none, so it never shrinks samples.
ULONG VC1_SampleSpace(int type);
// Bytes a sample takes: length x 2 for 16-bit (x 1 otherwise) + 16.
ULONG VC1_SampleLength(int type, SAMPLE* sample);
// Reads a sample into a buffer of the current pool. The handle, or -1 (MikMod
// error 4 no memory, 5 no handle, 6 bad kept-ADPCM data; a read failure leaves the
// error as it was). Clamps the sample's loop end to its length.
SWORD VC1_SampleLoad(Mikwin_SampleLoad* load, int type);
// Frees a sample's buffer and its handle; bad handles are ignored.
void VC1_SampleUnload(SWORD handle);

void VC1_VoicePlay(UBYTE voice, SWORD handle, ULONG start, ULONG size, ULONG loopStart, ULONG loopEnd,
                   UWORD flags);
void VC1_VoiceStop(UBYTE voice);
// True when the voice is neither playing nor started since its last mix.
BOOL VC1_VoiceStopped(UBYTE voice);
void VC1_VoiceSetVolume(UBYTE voice, UWORD volume);
UWORD VC1_VoiceGetVolume(UBYTE voice);
void VC1_VoiceSetFrequency(UBYTE voice, ULONG frequency);
ULONG VC1_VoiceGetFrequency(UBYTE voice);
void VC1_VoiceSetPanning(UBYTE voice, ULONG panning);
ULONG VC1_VoiceGetPanning(UBYTE voice);
// Whole samples played; 0 for an unknown voice.
SLONG VC1_VoiceGetPosition(UBYTE voice);
// Peak-to-peak of up to 64 samples before the position (PCM voices); 0 when inactive.
ULONG VC1_VoiceRealVolume(UBYTE voice);

// Silence for the whole frames of n bytes; returns their byte count.
ULONG VC1_SilenceBytes(SBYTE* buffer, ULONG bytes);
// Mixes the whole frames of n bytes into buffer; returns their byte count.
ULONG VC1_WriteBytes(SBYTE* buffer, ULONG bytes);
// Mixes `frames` output frames, running the player tick on schedule.
void VC1_WriteSamples(SBYTE* buffer, ULONG frames);

// Inspection for tests: the voice record (null out of range), a sample's buffer
// (null when the handle is empty), the mixer's voice count and output frame size.
const Mikwin_Voice* Mikwin_MixerVoice(int voice);
const void* Mikwin_MixerSampleData(int handle);
int Mikwin_MixerVoiceCount();
int Mikwin_MixerFrameBytes();
