// The sound layer's part in start-up, in every frame and at exit: its memory
// from the banks that carry its flag, the mixer's start, the frame's step and
// the fade of every sound when the program ends.
#include "engine/framework/framework.h"
#include "engine/sound/sound.h"

namespace {

kwSoundMemConfig g_soundConfig;

uint32_t NonNegative(int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0; }

void StopSounds() {
  kwFadeOutSounds(0);
  kwSoundUpdate();
}

}  // namespace

const kwModuleHooks kwSoundModule = {nullptr, kwSoundSetup, "\nfatal error: failed Mikwin initialisation!\n",
                                     kwSoundUpdate, StopSounds};

int kwSoundSetup() {
  uint32_t total = NonNegative(core_gProfile.soundMemorySize);
  uint32_t music = NonNegative(core_gProfile.musicMemorySize);
  g_soundConfig.musicSize = music;
  g_soundConfig.sampleSize = music <= total ? total - music : 0;
  g_soundConfig.totalSize = total;
  g_soundConfig.memory = nullptr;
  void* block = nullptr;
  if (!kwTakeModuleMemory(kwCONTAINER_MIKWIN, total, &block)) return 0;
  g_soundConfig.memory = block;
  Mikwin_MemInit(&g_soundConfig);
  return Mikwin_Init(KW_SOUND_RATE, 0, 1, 0, KW_SOUND_MUSIC_VOICES, KW_SOUND_EFFECT_VOICES, KW_SOUND_RING_CHUNKS) > 0;
}
