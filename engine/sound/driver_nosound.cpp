// No-sound driver: keeps the mixer running (voices start, advance and end on
// time) and throws its output away, about 1/240 s per update.
#include "engine/sound/driver_common.h"
#include "engine/sound/drivers.h"
#include "engine/sound/mixer.h"

namespace {

SBYTE g_discard[2048];

BOOL alwaysPresent() { return 1; }

}  // namespace

MDRIVER Mikwin_DriverNoSound = Mikwin_MakeDriver("No Sound", "Nosound Driver v3.0", "nosound", alwaysPresent,
                                                 NOSOUND_Init, NOSOUND_Exit, NOSOUND_PlayStart, NOSOUND_PlayStop,
                                                 NOSOUND_Update);

int NOSOUND_Init() { return VC1_Init(); }
void NOSOUND_Exit() { VC1_Exit(); }
int NOSOUND_PlayStart() { return VC1_PlayStart(); }
void NOSOUND_PlayStop() { VC1_PlayStop(); }

void NOSOUND_Update() {
  const uint32_t bytes = md_mixfreq / 240 * Mikwin_MixerFrameBytes();
  VC1_WriteBytes(g_discard, bytes < sizeof(g_discard) ? bytes : sizeof(g_discard));
}
