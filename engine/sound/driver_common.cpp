/*
 * Fills in a MikMod driver record from a few functions given by the caller and the shared mixer's
 * voice and sample operations, so the drivers differ only in their names, presence test, start,
 * stop and update.
 */
#include "engine/sound/driver_common.h"

#include "engine/sound/mikwin_local.h"
#include "engine/sound/mixer.h"

namespace {

// MikMod's own sample loading is not used: our loader hands samples to the mixer.
SWORD refuseSampleLoad(struct SAMPLOAD*, int) {
  // The error is set before the negative handle goes back, so MikMod's caller can learn why the
  // load failed.
  Mikwin_SetError(MMERR_UNKNOWN_WAVE_TYPE);
  return -1;
}

int resetOk() { return 0; }

}  // namespace

MDRIVER Mikwin_MakeDriver(const char* name, const char* version, const char* alias, BOOL (*isPresent)(),
                          int (*init)(), void (*exit)(), int (*playStart)(), void (*playStop)(), void (*update)()) {
  // Value-initialised, so record members not assigned below stay null or zero.
  MDRIVER d{};
  d.Name = name;
  d.Version = version;
  // No hardware voices are offered; voices are mixed in software, up to 255.
  d.HardVoiceLimit = 0;
  d.SoftVoiceLimit = 255;
  d.Alias = alias;
  d.IsPresent = isPresent;
  d.SampleLoad = refuseSampleLoad;
  d.SampleUnload = VC1_SampleUnload;
  d.FreeSampleSpace = VC1_SampleSpace;
  d.RealSampleLength = VC1_SampleLength;
  d.Init = init;
  d.Exit = exit;
  d.Reset = resetOk;
  d.SetNumVoices = VC1_SetNumVoices;
  d.PlayStart = playStart;
  d.PlayStop = playStop;
  d.Update = update;
  d.VoiceSetVolume = VC1_VoiceSetVolume;
  d.VoiceGetVolume = VC1_VoiceGetVolume;
  d.VoiceSetFrequency = VC1_VoiceSetFrequency;
  d.VoiceGetFrequency = VC1_VoiceGetFrequency;
  d.VoiceSetPanning = VC1_VoiceSetPanning;
  d.VoiceGetPanning = VC1_VoiceGetPanning;
  d.VoicePlay = VC1_VoicePlay;
  d.VoiceStop = VC1_VoiceStop;
  d.VoiceStopped = VC1_VoiceStopped;
  d.VoiceGetPosition = VC1_VoiceGetPosition;
  d.VoiceRealVolume = VC1_VoiceRealVolume;
  return d;
}
