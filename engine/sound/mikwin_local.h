// What the sound layer's own files share: libmikmod's exported variables that its
// public header leaves out, and the error report every file of the layer uses.
#pragma once

#include <mikmod.h>

extern "C" {
extern UBYTE md_softchn;          // software voices MikMod asks the mixer for
extern UWORD md_bpm;              // player tempo; 125 while no module plays
extern void (*md_player)(void);   // the module player's tick
extern MikMod_handler_t _mm_errorhandler;
}

// Sets MikMod's error number; with `report`, calls MikMod's error handler when one
// is installed.
inline void Mikwin_SetError(int error, bool report = false) {
  MikMod_errno = error;
  if (report && _mm_errorhandler) _mm_errorhandler();
}

// Sample flags of the kept-ADPCM data (in memory, and as stored in the file).
constexpr UWORD kMikwinSampleAdpcm = 0x0040;
constexpr UWORD kMikwinSampleStoredAdpcm = 0x4000;
