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
// 1 when the ring output device exists (Mikwin_RingDevicePresent).
BOOL DSRAW_IsPresent();
// Creates the silent ring and starts the mixer; write offset half a ring. 0, or 1.
int DSRAW_Init();
// Releases the ring (completing its WAV file) and the mixer's tables.
void DSRAW_Exit();
// Mixes half a ring at its start and plays it looping. 0, or 1 without a ring.
int DSRAW_PlayStart();
// Stops the ring, silences it and puts the play cursor at 0.
void DSRAW_PlayStop();
// Mixes one chunk at the write offset while the lead on the play cursor is below
// half a ring and a chunk; nothing when the cursor cannot be read.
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
// True when a device is open (now or before) with a current context; false when the
// default device or its context cannot be had.
bool OAL_OpenDevice();
// The library is loaded, complete, and its default device opens.
BOOL OAL_IsPresent();
// Four buffers, one source, format and block size from MikMod's mode, then the mixer.
// 0, or 1 without a device.
int OAL_Init();
// Deletes the source and buffers, destroys the context, closes the device, frees the
// mixer's tables.
void OAL_Exit();
// Queues four freshly mixed blocks and plays them. 0, or 1 when not initialised.
int OAL_PlayStart();
// Stops the source and drops its queue.
void OAL_PlayStop();
// Refills every block OpenAL has finished, in round robin, and restarts a source that
// ran dry.
void OAL_Update();
// Inspection for tests: the AL format and block bytes chosen at Init.
int OAL_Format();
uint32_t OAL_BlockBytes();

// ---- no sound ----
// The mixer's Init, Exit, PlayStart and PlayStop; Update mixes about 1/240 s into
// nothing, so voices still end on time.
int NOSOUND_Init();
void NOSOUND_Exit();
int NOSOUND_PlayStart();
void NOSOUND_PlayStop();
void NOSOUND_Update();
