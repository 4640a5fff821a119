// Sound layer: MikMod with our own software mixer and output drivers (ring
// device, OpenAL loaded at run time, no sound), memory pools laid out once at
// start-up, sample loading (".tix", ".wav") and the sound-effect table with fades.
// Main thread only. Results: 1 success, 0 failure; -1 for no voice.
#pragma once

#include <cstdint>

struct SAMPLE;  // MikMod's sample record (mikmod.h)

// Memory start-up hands to the sound layer: pool 0 (music) then pool 1 (samples)
// lie back to back from `memory`.
struct kwSoundMemConfig {
  uint32_t musicSize;   // bytes of pool 0
  uint32_t sampleSize;  // bytes of pool 1
  uint32_t totalSize;   // bytes at `memory`
  void* memory;         // owned by the caller; must outlive the sound layer
};

// Number of effect slots kwLoadSounds / kwPlaySound know.
constexpr int kwSoundEffectSlots = 162;

// Lays out the three pools (pool 2 is a fixed 64 KB area of the layer); pool 0
// becomes current. 0 for a null record or memory, a music size larger than the
// whole, or a pool too small for its headers.
int Mikwin_MemInit(const kwSoundMemConfig* desc);

// Registers the output drivers (ring device, OpenAL, no sound), starts MikMod at
// `rate` (22050 when 0) and turns output on. Voice counts are clamped to 64.
// 1 on success, 0 when no driver or the mixer could start.
int Mikwin_Init(uint16_t rate, int stereo, int sixteenBit, int interpolate, uint8_t musicVoices,
                uint8_t effectVoices, uint16_t ringChunks);

// Stops MikMod and forgets every loaded effect so Mikwin_Init can run again
// (tests; the game never calls it). The pools are not reset.
void Mikwin_Exit();

// 1 after a successful Mikwin_Init (until Mikwin_Exit).
int Mikwin_IsStarted();

// The sound layer as start-up sees it (engine/framework/framework.h): its
// set-up, kwSoundUpdate in every frame, every sound faded and stopped at exit.
struct kwModuleHooks;
extern const kwModuleHooks kwSoundModule;
// The profile's sound memory (music pool first) from the banks that carry
// kwCONTAINER_MIKWIN, then Mikwin_Init at 44100 Hz, mono, 16 bits, 16 effect
// voices. 1 on success, 0 on failure.
int kwSoundSetup();

// Per-frame step: one step of the effect fade and of the music fade, then four
// MikMod updates (the output driver mixes what its buffer can take).
void kwSoundUpdate();

// Fades every playing effect voice out over max(1, frames) kwSoundUpdate steps,
// then stops all voices.
void kwFadeOutSounds(uint32_t frames);

// Fades the music voice out over max(1, frames) steps (no music voice: nothing).
void kwFadeOutMusic(uint32_t frames);

// Loads effect i from names[i] + ".tix", else + ".wav", into slot i (count at
// most kwSoundEffectSlots, names at most 1023 characters). A missing or bad file
// leaves its slot empty. Returns the number of slots filled.
int kwLoadSounds(const char* const* names, int count);

// The sample in effect slot `id`, null when empty or out of range.
SAMPLE* kwGetSound(int id);

// Plays effect `id` (loop != 0 makes it loop; else its own flags), panning
// 0..255 (128 centre), volume 0..256, frequency in Hz (0: the sample's rate).
// The voice, or -1 for an unknown or empty slot or when every effect voice is busy.
int16_t kwPlaySound(uint16_t id, uint8_t loop, uint32_t panning, uint32_t volume, uint16_t frequency);

// Plays a loaded sample on a free effect voice. flags -1 keeps the sample's
// playback flags; otherwise 0x100 loop, 0x200 ping-pong, 0x400 reverse replace
// them for this and later plays. The voice, or -1.
int16_t Mikwin_PlaySample(SAMPLE* sample, int32_t flags, uint32_t panning, uint32_t volume,
                          uint16_t frequency);

// True while `voice` (>= 0) is playing.
bool kwSoundPlaying(int16_t voice);

// 1 when `voice` has stopped (or is out of range).
int Mikwin_VoiceStopped(int16_t voice);

// Stops one voice (negative: nothing).
void Mikwin_StopVoice(int16_t voice);

// Stops every music and effect voice, then one MikMod update.
void Mikwin_StopAll();
