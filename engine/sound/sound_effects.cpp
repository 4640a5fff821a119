// Sound-effect layer: start-up of MikMod, the effect table, plays by index and
// the per-frame fades.
#include <mikmod.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/framework/framework.h"
#include "engine/sound/drivers.h"
#include "engine/sound/pool.h"
#include "engine/sound/sample_loader.h"
#include "engine/sound/sound.h"

namespace {

// Starts MikMod on the first driver that will run, keeps the loaded effects in a table and plays
// them by index as MikMod voices. Mikwin_MemInit lays out the memory pools and comes before
// Mikwin_Init, whose driver and voice tables go to the static pool. Fades are only recorded when
// asked for; kwSoundUpdate, called once a frame, lowers the volumes, stops the voices at the end
// and then lets MikMod mix. Calls that touch voices check g_started first, so they do nothing or
// report failure while the layer is down.
constexpr uint16_t kNoMusicVoice = 65535;
constexpr int kMaxVoices = 64;
constexpr int kCloseAttempts = 3;

// A linear fade to silence, counted in calls of kwSoundUpdate. With remaining at 0 no fade is
// running, which is also the zeroed state.
struct Fade {
  uint32_t remaining;
  uint32_t total;
  uint8_t startVolume;
  uint8_t stopAtEnd;
};

SAMPLE* g_effects[kwSoundEffectSlots];
Fade g_effectFade;
Fade g_musicFade;
uint16_t g_musicVoice = kNoMusicVoice;
uint8_t g_musicVoices;
uint8_t g_effectVoices;
// Set only once the driver, the voices and the output all work, so a failed Mikwin_Init can be
// tried again.
bool g_started;

// Drivers and loaders are registered once per process: MikMod keeps its lists
// across MikMod_Exit.
void registerOnce() {
  static bool registered = false;
  if (registered) return;
  // The order of registration gives the ordinals that startFirstWorkingDriver walks, so it is also
  // the order of preference.
  MikMod_RegisterDriver(&Mikwin_DriverRing);
  MikMod_RegisterDriver(&Mikwin_DriverOpenAL);
  MikMod_RegisterDriver(&Mikwin_DriverNoSound);
  MikMod_RegisterAllLoaders();
  registered = true;
}

// MikMod starts the first driver whose presence test passes and gives up when its
// Init fails; here a failed Init moves on to the next driver.
bool startFirstWorkingDriver() {
  CHAR* list = MikMod_InfoDriver();
  bool started = false;
  // Ordinals begin at 1, since 0 in md_device asks MikMod to choose by itself. The walk ends at
  // the first success or when no driver has the ordinal.
  for (int ordinal = 1; !started && MikMod_DriverByOrdinal(ordinal); ++ordinal) {
    md_device = static_cast<UWORD>(ordinal);
    started = MikMod_Init(list ? list : "") == 0;
  }
  MikMod_free(list);
  return started;
}

// Music and effect voices share one numbering, music first, so this sum is the upper bound for a
// voice number of either kind.
int voiceCount() { return g_musicVoices + g_effectVoices; }

// Closes a file the loader opened; a failing close is reported and retried, a
// bounded number of times, while the medium reports an error.
void closeSoundFile(kwFileHandle handle) {
  if (!handle) return;
  for (int attempt = 0; attempt < kCloseAttempts; ++attempt) {
    if (kwFileClose(handle) == 0) return;
    kwFatalHandler(nullptr);
    // Another attempt is made only while the error persists after the handler has run.
    if (!kwFileGetError()) return;
  }
}

SAMPLE* loadEffect(const char* name) {
  char path[kwPATH_MAX];
  const size_t length = std::strlen(name);
  // A name as long as the buffer would leave no room for its terminating zero.
  if (length >= sizeof(path)) return nullptr;
  std::memcpy(path, name, length + 1);
  kwPathSetExtension(path, ".tix");
  // The ".tix" file wins when both exist; ".wav" is opened only when there is none.
  kwFileHandle handle = kwFileOpen(path);
  if (!handle) {
    kwPathSetExtension(path, ".wav");
    handle = kwFileOpen(path);
  }
  SAMPLE* sample = Mikwin_LoadWav(handle);
  closeSoundFile(handle);
  return sample;
}

// Needs a total above 0, which both fade starters ensure. Multiplying before dividing keeps the
// fraction: 255 with 3 of 4 frames left gives 765 / 4 = 191.
uint8_t fadeVolume(const Fade& f) {
  return static_cast<uint8_t>(static_cast<uint32_t>(f.startVolume) * f.remaining / f.total);
}

}  // namespace

int Mikwin_MemInit(const kwSoundMemConfig* desc) {
  if (!desc || !desc->memory) return 0;
  // The sample size is compared with what the music leaves, as adding the two sizes could wrap
  // around. With 100 in total and 60 for music, a sample size of 50 is refused because 50 > 40.
  if (desc->musicSize > desc->totalSize || desc->sampleSize > desc->totalSize - desc->musicSize) return 0;
  uint8_t* base = static_cast<uint8_t*>(desc->memory);
  uint8_t* samples = base + desc->musicSize;
  if (!Mikwin_PoolInit(kMikwinPoolMusic, base, samples)) return 0;
  if (!Mikwin_PoolInit(kMikwinPoolSamples, samples, samples + desc->sampleSize)) return 0;
  uint8_t* area = static_cast<uint8_t*>(Mikwin_StaticPoolArea());
  if (!Mikwin_PoolInit(kMikwinPoolStatic, area, area + kMikwinStaticPoolBytes)) return 0;
  // Allocations outside a Mikwin_PoolScope then come from the music pool.
  Mikwin_PoolSetCurrent(kMikwinPoolMusic);
  return 1;
}

int Mikwin_Init(uint16_t rate, int stereo, int sixteenBit, int interpolate, uint8_t musicVoices,
                uint8_t effectVoices, uint16_t ringChunks) {
  // A second call while running succeeds without applying its arguments; new settings need
  // Mikwin_Exit first.
  if (g_started) return 1;
  DSRAW_SetBufferLength(ringChunks);
  registerOnce();
  md_mixfreq = rate ? rate : 22050;
  // The mode and rate must be in place before MikMod_Init, which reads them when it sets up the
  // driver.
  md_mode = DMODE_SOFT_SNDFX | DMODE_SOFT_MUSIC;
  if (stereo) md_mode |= DMODE_STEREO;
  if (sixteenBit) md_mode |= DMODE_16BITS;
  if (interpolate) md_mode |= DMODE_INTERP;
  DSRAW_SetWindow(nullptr);
  g_musicVoices = std::min<uint8_t>(musicVoices, kMaxVoices);
  g_effectVoices = std::min<uint8_t>(effectVoices, kMaxVoices);
  // What MikMod allocates for its drivers and voices lives as long as the
  // layer: the static pool, so the music pool keeps its room for modules.
  Mikwin_PoolScope tables(kMikwinPoolStatic);
  if (!startFirstWorkingDriver()) return 0;
  // A voice table or an output start that fails is a failed start, not a silent one.
  if ((voiceCount() > 0 && MikMod_SetNumVoices(g_musicVoices, g_effectVoices) != 0) || MikMod_EnableOutput() != 0) {
    MikMod_Exit();
    return 0;
  }
  g_started = true;
  return 1;
}

void Mikwin_Exit() {
  if (!g_started) return;
  MikMod_Exit();
  // The table is emptied so that a play after a restart returns -1 until the effects are loaded
  // again.
  std::fill(std::begin(g_effects), std::end(g_effects), nullptr);
  g_effectFade = Fade{};
  g_musicFade = Fade{};
  g_started = false;
}

int Mikwin_IsStarted() { return g_started ? 1 : 0; }

void kwSoundUpdate() {
  if (g_effectFade.remaining > 0) {
    // Counting down before the volume is set makes the last step exactly 0: a fade over 4 frames
    // gives 191, 127, 63, 0. The count runs on even when the layer is not started.
    --g_effectFade.remaining;
    if (g_started) {
      // Covers the whole voice range, music voices included.
      for (int v = 0; v < voiceCount(); ++v)
        if (!Voice_Stopped(static_cast<SBYTE>(v))) Voice_SetVolume(static_cast<SBYTE>(v), fadeVolume(g_effectFade));
    }
    if (g_effectFade.remaining == 0 && g_effectFade.stopAtEnd) {
      Mikwin_StopAll();
      g_effectFade.stopAtEnd = 0;
    }
  }
  if (g_musicFade.remaining > 0 && g_musicVoice != kNoMusicVoice) {
    --g_musicFade.remaining;
    if (g_started) Voice_SetVolume(static_cast<SBYTE>(g_musicVoice), fadeVolume(g_musicFade));
    if (g_musicFade.remaining == 0 && g_musicFade.stopAtEnd) {
      Mikwin_StopVoice(static_cast<int16_t>(g_musicVoice));
      g_musicFade.stopAtEnd = 0;
    }
  }
  if (!g_started) return;
  // Comes after the fade steps so that what is mixed here already has the new volumes.
  for (int i = 0; i < 4; ++i) MikMod_Update();
}

void kwFadeOutSounds(uint32_t frames) {
  // At least one frame, because a fade with 0 remaining would be skipped by kwSoundUpdate and
  // never stop the voices.
  uint32_t n = std::max<uint32_t>(1, frames);
  g_effectFade = Fade{n, n, 255, 1};
}

void kwFadeOutMusic(uint32_t frames) {
  uint32_t n = std::max<uint32_t>(1, frames);
  uint8_t start = 0;
  if (g_started && g_musicVoice != kNoMusicVoice)
    start = static_cast<uint8_t>(Voice_GetVolume(static_cast<SBYTE>(g_musicVoice)));
  g_musicFade = Fade{n, n, start, 1};
}

int kwLoadSounds(const char* const* names, int count) {
  // A fade still running no longer stops the voices when it ends. This holds even when names is
  // null.
  g_effectFade.stopAtEnd = 0;
  g_musicFade.stopAtEnd = 0;
  int loaded = 0;
  if (!names) return 0;
  for (int i = 0; i < count && i < kwSoundEffectSlots; ++i) {
    // A null name or a failed load empties its slot; slots from count onwards keep what they had.
    g_effects[i] = names[i] ? loadEffect(names[i]) : nullptr;
    if (g_effects[i]) ++loaded;
  }
  return loaded;
}

SAMPLE* kwGetSound(int id) { return id >= 0 && id < kwSoundEffectSlots ? g_effects[id] : nullptr; }

int16_t kwPlaySound(uint16_t id, uint8_t loop, uint32_t panning, uint32_t volume, uint16_t frequency) {
  if (id >= kwSoundEffectSlots) return -1;
  // 0x100 is SF_LOOP; -1 leaves the sample's own flags alone.
  return Mikwin_PlaySample(g_effects[id], loop ? 0x100 : -1, panning, volume, frequency);
}

int16_t Mikwin_PlaySample(SAMPLE* sample, int32_t flags, uint32_t panning, uint32_t volume,
                          uint16_t frequency) {
  if (!sample || !g_started) return -1;
  ULONG start = 0;
  if (flags != -1) {
    // The flags are written into the shared SAMPLE, so they also hold for later plays that pass
    // -1. Bits other than the three loop flags are kept.
    sample->flags = static_cast<UWORD>((sample->flags & ~(SF_LOOP | SF_BIDI | SF_REVERSE)) |
                                       (flags & (SF_LOOP | SF_BIDI | SF_REVERSE)));
    // A reversed sample runs backwards, so it has to begin at its loop end.
    if (flags & SF_REVERSE) start = sample->loopend;
  }
  // A critical voice is not taken over by a later effect; when no voice can be had the result is
  // negative.
  SBYTE voice = Sample_Play(sample, start, SFX_CRITICAL);
  if (voice < 0) return -1;
  Voice_SetPanning(voice, panning & 0xFFFF);
  Voice_SetVolume(voice, static_cast<UWORD>(volume));
  // With 0 the voice keeps the sample's own rate, which Sample_Play has set.
  if (frequency) Voice_SetFrequency(voice, frequency);
  return voice;
}

// The -1 of a failed play can be passed straight in and reads as not playing.
bool kwSoundPlaying(int16_t voice) { return voice >= 0 && !Mikwin_VoiceStopped(voice); }

int Mikwin_VoiceStopped(int16_t voice) {
  // MikMod reports voices it does not have as playing.
  if (!g_started || voice < 0 || voice >= voiceCount()) return 1;
  return Voice_Stopped(static_cast<SBYTE>(voice)) ? 1 : 0;
}

void Mikwin_StopVoice(int16_t voice) {
  if (g_started && voice >= 0 && voice < voiceCount()) Voice_Stop(static_cast<SBYTE>(voice));
}

void Mikwin_StopAll() {
  if (!g_started) return;
  for (int v = 0; v < voiceCount(); ++v) Voice_Stop(static_cast<SBYTE>(v));
  MikMod_Update();
}
