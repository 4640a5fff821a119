// The output drivers registered with MikMod, in the order MikMod tries them: the
// ring-buffer driver over the ring output device, OpenAL (loaded at run time),
// and no sound. Each mixes through our software mixer. Init, PlayStart and Reset
// follow MikMod's convention: 0 on success, non-zero on failure.
#pragma once

#include <mikmod.h>

#include <cstdint>

extern MDRIVER Mikwin_DriverRing;     // "DirectSound Raw"
extern MDRIVER Mikwin_DriverOpenAL;   // "OpenAL"
extern MDRIVER Mikwin_DriverNoSound;  // "No Sound"

// ---- ring-buffer driver ----
// Window for the device (kept only; the ring device needs none).
void DSRAW_SetWindow(void* window);
// Ring length in 20-ms chunks; 0 or less means 42; odd counts are rounded up.
void DSRAW_SetBufferLength(int chunks);
int DSRAW_GetBufferLength();
BOOL DSRAW_IsPresent();
int DSRAW_Init();
void DSRAW_Exit();
int DSRAW_PlayStart();
void DSRAW_PlayStop();
void DSRAW_Update();
// Inspection for tests: bytes of one chunk and of the ring, the write offset, the ring.
uint32_t DSRAW_ChunkBytes();
uint32_t DSRAW_RingBytes();
uint32_t DSRAW_WriteOffset();
struct MikwinRing* DSRAW_Ring();

// ---- OpenAL driver ----
// Library dlopen()ed by kwLoadOpenAL; "libopenal.so.1" until set (the environment
// variable FENZO_OPENAL_LIBRARY gives it first). The text is copied.
void Mikwin_SetOpenALLibrary(const char* name);
// 1 when the library is loaded (now or before); 0 when it cannot be. Entry points
// it lacks stay null.
int kwLoadOpenAL();
// 1 when the library is loaded and has every entry point the driver uses.
int Mikwin_OpenALComplete();
bool OAL_OpenDevice();
BOOL OAL_IsPresent();
int OAL_Init();
void OAL_Exit();
int OAL_PlayStart();
void OAL_PlayStop();
void OAL_Update();
// Inspection for tests: the AL format and block bytes chosen at Init.
int OAL_Format();
uint32_t OAL_BlockBytes();

// ---- no sound ----
int NOSOUND_Init();
void NOSOUND_Exit();
int NOSOUND_PlayStart();
void NOSOUND_PlayStop();
void NOSOUND_Update();
