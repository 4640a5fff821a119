// OpenAL entry points resolved at run time by kwLoadOpenAL (the library is never
// linked). Every name the loader looks up, with its pointer type.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

// Keeps the OpenAL names and their pointer types in one list, from which other code is generated
// by passing in a macro X(name, type). Mikwin_OpenALApi uses it to declare one pointer per entry,
// so a name added here becomes a member of the table without a second edit. Entries follow each
// other with no separator, so X must bring its own semicolon, comma or operator. The LPAL and
// LPALC types come from the two OpenAL headers, which supply only declarations; calls go through
// the table that Mikwin_OpenAL returns.
#define MIKWIN_OPENAL_ENTRY_POINTS(X)                                                                   \
  X(alEnable, LPALENABLE) X(alDisable, LPALDISABLE) X(alIsEnabled, LPALISENABLED)                       \
  X(alGetBoolean, LPALGETBOOLEAN) X(alGetInteger, LPALGETINTEGER) X(alGetFloat, LPALGETFLOAT)           \
  X(alGetDouble, LPALGETDOUBLE) X(alGetBooleanv, LPALGETBOOLEANV) X(alGetIntegerv, LPALGETINTEGERV)     \
  X(alGetFloatv, LPALGETFLOATV) X(alGetDoublev, LPALGETDOUBLEV) X(alGetString, LPALGETSTRING)           \
  X(alGetError, LPALGETERROR) X(alIsExtensionPresent, LPALISEXTENSIONPRESENT)                           \
  X(alGetProcAddress, LPALGETPROCADDRESS) X(alGetEnumValue, LPALGETENUMVALUE)                           \
  X(alListeneri, LPALLISTENERI) X(alListenerf, LPALLISTENERF) X(alListener3f, LPALLISTENER3F)           \
  X(alListenerfv, LPALLISTENERFV) X(alGetListeneri, LPALGETLISTENERI) X(alGetListenerf, LPALGETLISTENERF) \
  X(alGetListener3f, LPALGETLISTENER3F) X(alGetListenerfv, LPALGETLISTENERFV)                           \
  X(alGenSources, LPALGENSOURCES) X(alDeleteSources, LPALDELETESOURCES) X(alIsSource, LPALISSOURCE)     \
  X(alSourcei, LPALSOURCEI) X(alSourcef, LPALSOURCEF) X(alSource3f, LPALSOURCE3F)                       \
  X(alSourcefv, LPALSOURCEFV) X(alGetSourcei, LPALGETSOURCEI) X(alGetSourcef, LPALGETSOURCEF)           \
  X(alGetSourcefv, LPALGETSOURCEFV) X(alSourcePlayv, LPALSOURCEPLAYV) X(alSourceStopv, LPALSOURCESTOPV) \
  X(alSourcePlay, LPALSOURCEPLAY) X(alSourcePause, LPALSOURCEPAUSE) X(alSourceStop, LPALSOURCESTOP)     \
  X(alGenBuffers, LPALGENBUFFERS) X(alDeleteBuffers, LPALDELETEBUFFERS) X(alIsBuffer, LPALISBUFFER)     \
  X(alBufferData, LPALBUFFERDATA) X(alGetBufferi, LPALGETBUFFERI) X(alGetBufferf, LPALGETBUFFERF)       \
  X(alSourceQueueBuffers, LPALSOURCEQUEUEBUFFERS) X(alSourceUnqueueBuffers, LPALSOURCEUNQUEUEBUFFERS)   \
  X(alDistanceModel, LPALDISTANCEMODEL) X(alDopplerFactor, LPALDOPPLERFACTOR)                           \
  X(alDopplerVelocity, LPALDOPPLERVELOCITY) X(alcGetProcAddress, LPALCGETPROCADDRESS)                   \
  X(alcGetString, LPALCGETSTRING) X(alcGetIntegerv, LPALCGETINTEGERV) X(alcOpenDevice, LPALCOPENDEVICE) \
  X(alcCloseDevice, LPALCCLOSEDEVICE) X(alcCreateContext, LPALCCREATECONTEXT)                           \
  X(alcMakeContextCurrent, LPALCMAKECONTEXTCURRENT) X(alcProcessContext, LPALCPROCESSCONTEXT)           \
  X(alcGetCurrentContext, LPALCGETCURRENTCONTEXT) X(alcGetContextsDevice, LPALCGETCONTEXTSDEVICE)       \
  X(alcSuspendContext, LPALCSUSPENDCONTEXT) X(alcDestroyContext, LPALCDESTROYCONTEXT)                   \
  X(alcGetError, LPALCGETERROR) X(alcIsExtensionPresent, LPALCISEXTENSIONPRESENT)                       \
  X(alcGetEnumValue, LPALCGETENUMVALUE)

// The resolved table; members are named after the entry points (null when missing).
struct Mikwin_OpenALApi {
// Turns an entry into a member declaration: X(alEnable, LPALENABLE) becomes LPALENABLE alEnable;
// and so on down the list. It is undefined right after use so that the helper does not leak into
// files including this header.
#define MIKWIN_OPENAL_MEMBER(name, type) type name;
  // The members follow the order of the list, so reordering the list changes the layout of the
  // struct, and code built against the old order must be rebuilt.
  MIKWIN_OPENAL_ENTRY_POINTS(MIKWIN_OPENAL_MEMBER)
#undef MIKWIN_OPENAL_MEMBER
};

// The table kwLoadOpenAL filled (all null before).
const Mikwin_OpenALApi& Mikwin_OpenAL();
// Number of names the loader looks up, and how many of them it found.
int Mikwin_OpenALEntryCount();
// A result below Mikwin_OpenALEntryCount means some members are null, so test a pointer before
// calling through it.
int Mikwin_OpenALFoundCount();
