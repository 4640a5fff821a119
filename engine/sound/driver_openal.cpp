// OpenAL driver: streams the mixer's output through one source fed by a ring of
// four 2200-frame buffers, requeuing each buffer OpenAL has finished and restarting
// the source when it ran dry. The library is loaded at run time, so a machine
// without it falls through to the next driver.
#include <cstdlib>
#include <string>

#include "engine/sound/driver_common.h"
#include "engine/sound/drivers.h"
#include "engine/sound/mixer.h"
#include "engine/sound/openal_api.h"
#include "platform/platform.h"

namespace {

constexpr int kBufferCount = 4;
constexpr uint32_t kBlockFrames = 2200;
// Holds the largest block OAL_Init can choose: 2200 frames of 16-bit stereo are 8800 bytes.
constexpr uint32_t kBlockMemoryBytes = 17600;

struct OpenALLoader {
  void* library;
  Mikwin_OpenALApi api;
  int found;
  std::string name;
  // Tells a name that was set, even an empty one, from one not chosen yet, so the environment is
  // consulted at most once.
  bool nameSet;
};

struct OpenALDriver {
  ALCdevice* device;
  ALCcontext* context;
  ALuint source;
  ALuint buffers[kBufferCount];
  // Index of the buffer to fill next. It has to follow the order of the source's queue, which
  // OAL_Update depends on.
  int next;
  ALenum format;
  uint32_t blockBytes;
  ALsizei frequency;
  uint8_t* block;
  bool generated;
};

OpenALLoader g_loader;
OpenALDriver g_oal;
uint8_t g_blockMemory[kBlockMemoryBytes];

// Built from the same macro list that kwLoadOpenAL expands, so names and members stay in the same
// order.
const char* const kEntryNames[] = {
#define MIKWIN_OPENAL_NAME(name, type) #name,
    MIKWIN_OPENAL_ENTRY_POINTS(MIKWIN_OPENAL_NAME)
#undef MIKWIN_OPENAL_NAME
};

const char* libraryName() {
  if (!g_loader.nameSet) {
    const char* env = std::getenv("FENZO_OPENAL_LIBRARY");
    g_loader.name = env && env[0] ? env : "libopenal.so.1";
    g_loader.nameSet = true;
  }
  return g_loader.name.c_str();
}

const Mikwin_OpenALApi& al() { return g_loader.api; }

// Mixes one block into the shared scratch memory and appends it to the source. alBufferData copies
// the samples, so the same memory can serve the next buffer at once. The buffer at next must not
// be in the queue when this is called.
void queueBuffer() {
  const ULONG bytes = VC1_WriteBytes(reinterpret_cast<SBYTE*>(g_oal.block), g_oal.blockBytes);
  al().alBufferData(g_oal.buffers[g_oal.next], g_oal.format, g_oal.block, static_cast<ALsizei>(bytes),
                    g_oal.frequency);
  al().alSourceQueueBuffers(g_oal.source, 1, &g_oal.buffers[g_oal.next]);
  g_oal.next = (g_oal.next + 1) % kBufferCount;
}

}  // namespace

MDRIVER Mikwin_DriverOpenAL = Mikwin_MakeDriver("OpenAL", "OpenAL Driver v1.0", "OpenAL", OAL_IsPresent, OAL_Init,
                                                OAL_Exit, OAL_PlayStart, OAL_PlayStop, OAL_Update);

// Takes effect only before the first successful load, because kwLoadOpenAL returns early once a
// library is held.
void Mikwin_SetOpenALLibrary(const char* name) {
  g_loader.name = name ? name : "";
  g_loader.nameSet = true;
}

int kwLoadOpenAL() {
  if (g_loader.library) return 1;
  const char* name = libraryName();
  // An empty name loads nothing, and OAL_IsPresent then reports the driver as absent.
  if (!name[0]) return 0;
  void* library = kwPlatformLoadLibrary(name, false);
  if (!library) return 0;
  g_loader.library = library;
  g_loader.found = 0;
  int i = 0;
#define MIKWIN_OPENAL_RESOLVE(member, type)                                  \
  g_loader.api.member = reinterpret_cast<type>(kwPlatformLibrarySymbol(library, kEntryNames[i++])); \
  if (g_loader.api.member) ++g_loader.found;
  // Each expansion advances i by one name. A missing symbol leaves its member null without failing
  // the load; Mikwin_OpenALComplete decides whether the driver can run.
  MIKWIN_OPENAL_ENTRY_POINTS(MIKWIN_OPENAL_RESOLVE)
#undef MIKWIN_OPENAL_RESOLVE
  return 1;
}

const Mikwin_OpenALApi& Mikwin_OpenAL() { return g_loader.api; }
int Mikwin_OpenALEntryCount() { return static_cast<int>(sizeof(kEntryNames) / sizeof(kEntryNames[0])); }
int Mikwin_OpenALFoundCount() { return g_loader.found; }

int Mikwin_OpenALComplete() {
  if (!g_loader.library) return 0;
  const Mikwin_OpenALApi& a = al();
  const void* used[] = {
      reinterpret_cast<const void*>(a.alcOpenDevice),        reinterpret_cast<const void*>(a.alcCreateContext),
      reinterpret_cast<const void*>(a.alcMakeContextCurrent), reinterpret_cast<const void*>(a.alcCloseDevice),
      reinterpret_cast<const void*>(a.alcGetCurrentContext), reinterpret_cast<const void*>(a.alcGetContextsDevice),
      reinterpret_cast<const void*>(a.alcDestroyContext),    reinterpret_cast<const void*>(a.alGenBuffers),
      reinterpret_cast<const void*>(a.alGenSources),         reinterpret_cast<const void*>(a.alDeleteSources),
      reinterpret_cast<const void*>(a.alDeleteBuffers),      reinterpret_cast<const void*>(a.alBufferData),
      reinterpret_cast<const void*>(a.alSourceQueueBuffers), reinterpret_cast<const void*>(a.alSourceUnqueueBuffers),
      reinterpret_cast<const void*>(a.alSourcePlay),         reinterpret_cast<const void*>(a.alSourceStop),
      reinterpret_cast<const void*>(a.alSourcei),            reinterpret_cast<const void*>(a.alGetSourcei)};
  for (const void* p : used)
    if (!p) return 0;
  return 1;
}

// Keeps the device open for later calls: the one opened by OAL_IsPresent is reused by OAL_Init. If
// no context can be made the device is closed again, so a non-null device comes with a context.
bool OAL_OpenDevice() {
  if (g_oal.device) return true;
  g_oal.device = al().alcOpenDevice(nullptr);
  if (!g_oal.device) return false;
  g_oal.context = al().alcCreateContext(g_oal.device, nullptr);
  if (g_oal.context) {
    al().alcMakeContextCurrent(g_oal.context);
    return true;
  }
  al().alcCloseDevice(g_oal.device);
  g_oal.device = nullptr;
  return false;
}

// The order matters: the entry points must be resolved and checked before OAL_OpenDevice calls
// through them.
BOOL OAL_IsPresent() { return kwLoadOpenAL() && Mikwin_OpenALComplete() && OAL_OpenDevice(); }

int OAL_Init() {
  if (!Mikwin_OpenALComplete() || !OAL_OpenDevice()) return 1;
  g_oal.block = g_blockMemory;
  g_oal.next = 0;
  al().alGenBuffers(kBufferCount, g_oal.buffers);
  al().alGenSources(1, &g_oal.source);
  g_oal.generated = true;
  g_oal.frequency = md_mixfreq;
  const bool stereo = (md_mode & DMODE_STEREO) != 0;
  const bool wide = (md_mode & DMODE_16BITS) != 0;
  g_oal.format = stereo ? (wide ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8) : (wide ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
  // 16-bit stereo gives 2200 * 2 * 2 = 8800 bytes and 8-bit mono 2200. At 44100 Hz a block lasts
  // about 50 ms, so the four hold about 200 ms.
  g_oal.blockBytes = kBlockFrames * (stereo ? 2 : 1) * (wide ? 2 : 1);
  return VC1_Init();
}

void OAL_Exit() {
  g_oal.block = nullptr;
  if (g_oal.generated) {
    // The source goes first, because OpenAL refuses to delete a buffer still attached to one. Both
    // need the context, so they are deleted before it is destroyed.
    al().alDeleteSources(1, &g_oal.source);
    al().alDeleteBuffers(kBufferCount, g_oal.buffers);
    g_oal.generated = false;
  }
  ALCcontext* context = al().alcGetCurrentContext();
  ALCdevice* device = context ? al().alcGetContextsDevice(context) : nullptr;
  // A context should not be current when it is destroyed, and a device can be closed only after
  // its contexts are gone; hence the order of these three steps. The device was fetched above
  // while the context still existed.
  al().alcMakeContextCurrent(nullptr);
  if (context) al().alcDestroyContext(context);
  if (device) al().alcCloseDevice(device);
  // Forgotten so that a later start opens a fresh device.
  g_oal.device = nullptr;
  g_oal.context = nullptr;
  VC1_Exit();
}

int OAL_PlayStart() {
  const int result = VC1_PlayStart();
  if (!g_oal.block) return 1;
  // Fills all four buffers before playing. The start index does not matter, since four steps from
  // any value of next visit each buffer once and end where they began.
  for (int i = 0; i < kBufferCount; ++i) queueBuffer();
  al().alSourcePlay(g_oal.source);
  return result;
}

void OAL_PlayStop() {
  if (g_oal.block) {
    al().alSourceStop(g_oal.source);
    // Setting the buffer to 0 detaches the whole queue, which OpenAL allows only on a stopped
    // source. It leaves every buffer free for the next OAL_PlayStart.
    al().alSourcei(g_oal.source, AL_BUFFER, 0);
  }
  VC1_PlayStop();
}

void OAL_Update() {
  if (!g_oal.block) return;
  ALint processed = 0;
  al().alGetSourcei(g_oal.source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed; ++i) {
    ALuint done = 0;
    // The source returns its oldest buffer, which is the one at next because buffers are queued in
    // rotation. With next at 1 and two processed, buffers 1 and 2 are taken off and refilled, and
    // next becomes 3.
    al().alSourceUnqueueBuffers(g_oal.source, 1, &done);
    queueBuffer();
  }
  ALint state = AL_STOPPED;
  ALint queued = 0;
  al().alGetSourcei(g_oal.source, AL_SOURCE_STATE, &state);
  al().alGetSourcei(g_oal.source, AL_BUFFERS_QUEUED, &queued);
  // Checked after refilling, so a restarted source plays fresh blocks. The state test is needed
  // because alSourcePlay on a playing source starts it over from the beginning.
  if (state != AL_PLAYING && queued > 0) al().alSourcePlay(g_oal.source);
}

int OAL_Format() { return g_oal.format; }
uint32_t OAL_BlockBytes() { return g_oal.blockBytes; }
