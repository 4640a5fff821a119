/* OpenAL on a clock the test drives: the system's OpenAL Soft, whose default device
   is replaced by a loopback device (mono, 16-bit, 44100 Hz). It renders only when the
   test calls alcRenderSamplesSOFT, so no real-time thread can starve the driver's
   queue. Every other entry point is the library's own: the loader's lookups in this
   library fall through to its dependency. */
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <stddef.h>

static ALCdevice* loopback;

/* The library's own entry point of that name (ours shadows it in this library). */
static void* real(const char* name) {
  static void* library;
  if (!library) library = dlopen("libopenal.so.1", RTLD_NOW | RTLD_NOLOAD);
  return library ? dlsym(library, name) : NULL;
}

ALC_API ALCdevice* ALC_APIENTRY alcOpenDevice(const ALCchar* name) {
  (void)name;
  if (!loopback) loopback = alcLoopbackOpenDeviceSOFT(NULL);
  return loopback;
}

ALC_API ALCcontext* ALC_APIENTRY alcCreateContext(ALCdevice* device, const ALCint* attributes) {
  static const ALCint format[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                  ALC_FREQUENCY, 44100, 0};
  LPALCCREATECONTEXT create = (LPALCCREATECONTEXT)real("alcCreateContext");
  if (!create) return NULL;
  return create(device, device == loopback && !attributes ? format : attributes);
}

ALC_API ALCboolean ALC_APIENTRY alcCloseDevice(ALCdevice* device) {
  LPALCCLOSEDEVICE close = (LPALCCLOSEDEVICE)real("alcCloseDevice");
  if (device == loopback) loopback = NULL;
  return close ? close(device) : ALC_FALSE;
}
