// Start-up, engine set-up, main loop and exit. Brings up, in order, the window
// layer, the file layer, the game's static heap, the packs, the target profile,
// the memory banks, the rasteriser manager and the game's callbacks; the game's
// user init then calls back into kwFrameworkReconfigure for the modules. What
// lies above the framework is reached through the hooks table only.
#include "engine/framework/framework.h"

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/framework/config.h"
#include "engine/framework/data_file.h"
#include "engine/framework/debug.h"
#include "engine/framework/engine_string.h"
#include "engine/framework/frame_clock.h"
#include "engine/framework/frame_trace.h"
#include "engine/framework/heap.h"
#include "engine/framework/input.h"
#include "engine/framework/memory_bank.h"
#include "engine/framework/pack.h"
#include "engine/framework/platform_glue.h"
#include "engine/framework/profile.h"
#include "engine/framework/random_math.h"
#include "engine/framework/sysinfo.h"
#include "engine/framework/task_registry.h"
#include "platform/platform.h"

int kwHeapBank = -1;
unsigned kwHeapBankSize = 0;

namespace {

alignas(16) unsigned char g_fileSysMemory[KW_FILE_LAYER_BYTES];
kwFileSysConfig g_fileConfig;
kwBankConfig g_bankConfig;
uint32_t g_bankRecord[kwBANK_MAX];  // the RAM record each bank was made from
kwFrameworkHooks g_hooks;
kwSysInfo g_sysInfo;  // the engine's own copy, kept for the whole run
bool g_exitRequested = false;
bool g_exitLeavingThreads = false;  // kwExit skips the static destructors
// The main loop's count, for the line that ends it however it ends. Its time
// is the monotonic clock's: the game restarts the frame clock at points of its own.
bool g_inLoop = false;
long g_loopFrames = 0;
unsigned long long g_loopStartMs = 0;
// The graphics driver takes and frees big buffers every frame: the free pages
// they leave between live blocks stay resident until given back.
int g_framesSinceMemoryRelease = 0;

// midFrame: the program ends inside a frame, which counts as run.
void TraceLoopEnd(bool midFrame) {
  if (!g_inLoop) return;
  g_inLoop = false;
  long frames = g_loopFrames + (midFrame ? 1 : 0);
  core_DebugPrint("main loop: %ld frames in %.2f s\n", frames, (kwPlatformMilliseconds() - g_loopStartMs) / 1000.0);
}

// The game's closing call, once however the program ends. The window leaves
// the screen first: the closing may wait a moment for the game's workers, and
// a closed window still shown looks hung.
void CloseGame() {
  static bool closed = false;
  if (closed) return;
  closed = true;
  glfwHideWindow();
  if (g_hooks.exit) g_hooks.exit();
}

// A start-up trace: the text, a line feed, then a flush.
void Trace(const char* text) {
  fputs(text, stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

void SetUpFileLayer(bool withProfile) {
  memset(&g_fileConfig, 0, sizeof g_fileConfig);
  g_fileConfig.maxFiles = KW_FILES_MAX;
  g_fileConfig.maxNameLength = KW_FILE_NAME_LENGTH;
  if (withProfile) {
    Trace("\n1 RES");
    g_fileConfig.packCount = 1;
    g_fileConfig.packEntries[0] = KW_PACK_ENTRIES;
  } else {
    Trace("\n2 RES");
    g_fileConfig.packCount = 2;
    g_fileConfig.packEntries[0] = KW_EMBEDDED_PACK_ENTRIES;
    g_fileConfig.packEntries[1] = KW_PACK_ENTRIES;
  }
  kwFileSysMemSize(&g_fileConfig);
  // The layer lays its tables over this area: never let it run past the end.
  if (g_fileConfig.memSize > sizeof g_fileSysMemory) {
    core_Assert(false, "file layer needs %u bytes, has %u", g_fileConfig.memSize,
                static_cast<unsigned>(sizeof g_fileSysMemory));
    return;
  }
  g_fileConfig.memory = g_fileSysMemory;
  kwFileSysInit(&g_fileConfig);
}

void MountPacks(const char* dataDir, const char* profileName) {
  if (!*profileName) {
    if (!kwPackMountEmbedded()) core_DebugPrint("built-in pack missing\n");
    return;
  }
  char name[kwPATH_MAX + kwPROFILE_PATH_SIZE + 16];
  snprintf(name, sizeof name, "%s%s_BigFile.data", dataDir, profileName);
  if (!kwPackMount(name)) core_DebugPrint("%s missing\n", name);
}

// A block for a module in bank i: the heap bank is the engine heap's, the others
// are served by the bank allocator. Null when it does not fit.
void* TakeBlock(int bank, size_t size) {
  return bank == kwHeapBank ? kwHeapTryAlloc(size) : kwAlloc(bank, size);
}

// FENZO_FRAME_TRACE=file: where each late frame's time went.
void StartFrameTrace() {
  const char* path = getenv("FENZO_FRAME_TRACE");
  if (!path || !*path) return;
  if (!kwFrameTraceStart(path, kwFrameTraceThreshold(getenv("FENZO_FRAME_TRACE_OVER"))))
    core_DebugPrint("frame trace: cannot open %s\n", path);
}

int ModuleCount() {
  if (g_hooks.moduleCount < 0) return 0;
  return g_hooks.moduleCount < kwMAX_MODULE_HOOKS ? g_hooks.moduleCount : kwMAX_MODULE_HOOKS;
}

}  // namespace

void kwFrameworkSetHooks(const kwFrameworkHooks* hooks) {
  g_hooks = hooks ? *hooks : kwFrameworkHooks();
  kwPackSetEmbedded(g_hooks.embeddedPack, g_hooks.embeddedPackSize);
}

const kwFrameworkHooks* kwFrameworkGetHooks() { return &g_hooks; }

// The flags are those of the record the bank was made from, so a video-memory
// record listed before it cannot lend it the wrong flags.
int kwTakeModuleMemory(uint8_t flag, uint64_t size, void** block) {
  *block = nullptr;
  if (size > SIZE_MAX) return 0;
  for (uint32_t i = 0; i < g_bankConfig.count; i++) {
    if (!(core_gProfile.ram[g_bankRecord[i]].containers & flag)) continue;
    void* taken = TakeBlock(static_cast<int>(i), static_cast<size_t>(size));
    if (!taken) return 0;
    *block = taken;
  }
  return 1;
}

kwStartupArgs kwFrameworkPickArgs(int argc, char** argv) {
  kwStartupArgs picked{-1, -1};
  if (!argv) return picked;
  for (int i = 0; i < argc && i < 6; i++)
    if (!argv[i]) return picked;
  switch (argc) {
    case 1: picked.dataArg = 0; break;
    case 2:
      if (strchr(argv[1], ':')) {
        picked.dataArg = 1;
      } else {
        picked.dataArg = 0;
        picked.profileArg = 1;
      }
      break;
    case 3:
      picked.dataArg = 2;
      picked.profileArg = 1;
      break;
    case 4:
    case 5: picked.dataArg = 1; break;
    default: break;
  }
  if (picked.profileArg >= 0 && !argv[picked.profileArg][0]) picked.profileArg = -1;
  return picked;
}

int kwFrameworkSetCallbacks(kwUserCallback userInit, kwUserCallback userFrame) {
  g_hooks.init = userInit;
  g_hooks.frame = userFrame;
  return 1;
}

int kwFrameworkUserInit(int argc, char** argv) {
  Trace("\nEnter kwFrameworkUserInit\n");

  kwStartupArgs args = kwFrameworkPickArgs(argc, argv);
  if (args.dataArg >= 0) kwSetDataDir(argv[args.dataArg]);
  if (args.profileArg >= 0) kwSetProfileName(argv[args.profileArg]);
  // The data directory always reads back as the program's own.
  char dataDir[kwPATH_MAX];
  core_StrCopy(dataDir, sizeof dataDir, kwGetDataDir());
  kwPathGetDir(dataDir);

  Trace("\nFrameworkINIT\n");
  if (!kwSysInit()) {
    Trace("\nfatal error: failed Framework initialisation!\n");
    return 0;
  }

  Trace("\ncore_ProfileGetName()");
  const char* profileName = core_ProfileGetName();
  SetUpFileLayer(*profileName != '\0');
  if (g_hooks.gameMemorySetup) g_hooks.gameMemorySetup();
  MountPacks(dataDir, profileName);
  core_gProfile.Load("_Profile.bin");
  // A profile the banks cannot serve, or no heap bank (no profile, or its memory
  // could not be had), would leave the modules without memory: stop here instead.
  if (!kwMemoryBanksInit()) {
    Trace("\nfatal error: failed memory banks initialisation!\n");
    return 0;
  }
  if (g_hooks.createRasteriser) g_hooks.createRasteriser();
  if (g_hooks.init) g_hooks.init();
  return 1;
}

int kwMemoryBanksInit() {
  memset(&g_bankConfig, 0, sizeof g_bankConfig);
  kwHeapBank = -1;
  kwHeapBankSize = 0;
  int servable = kwMemoryBanksCheck(core_gProfile);  // reports what it refuses
  uint32_t records = core_gProfile.ramCount < kwPROFILE_MAX_RAM ? core_gProfile.ramCount : kwPROFILE_MAX_RAM;
  for (uint32_t r = 0; r < records && g_bankConfig.count < kwBANK_MAX; r++) {
    const kwRamBank& ram = core_gProfile.ram[r];
    if (ram.type == kwRAM_VRAM) continue;
    uint32_t bank = g_bankConfig.count++;
    g_bankConfig.size[bank] = ram.size;
    g_bankRecord[bank] = r;
    if (ram.size > kwHeapBankSize || kwHeapBank < 0) {
      kwHeapBank = static_cast<int>(bank);
      kwHeapBankSize = ram.size;
    }
  }
  kwBanksInit(&g_bankConfig);
  unsigned char* base = kwHeapBank >= 0 ? static_cast<unsigned char*>(kwBankBase(kwHeapBank)) : nullptr;
  if (base && core_MemInit(base, base + kwHeapBankSize)) {
    kwBankSetHeapHost(kwHeapBank);
  } else {
    kwHeapBank = -1;
    kwHeapBankSize = 0;
  }
  kwLibrariesSetup();
  return servable && kwHeapBank >= 0;
}

void kwLibrariesSetup() {
  kwKeyRepeatOn();
  for (int i = 0; i < ModuleCount(); i++)
    if (g_hooks.modules[i].planMemory) g_hooks.modules[i].planMemory();
}

void TARGET_configure() {
  kwMathInit();
  // The whole run computes with truncation toward zero.
  fesetround(FE_TOWARDZERO);
  for (int i = 0; i < ModuleCount(); i++) {
    const kwModuleHooks& module = g_hooks.modules[i];
    if (module.setup && !module.setup()) {
      if (module.failure) kwPlatformTraceOutput(module.failure);
      return;
    }
  }
  kwInputConfigure();
  kwSysInfoGet(&g_sysInfo);
  core_DebugPrint("TARGET_configure END\n");
}

void kwFrameworkReconfigure() {
  core_RandomSeedFromClock();
  TARGET_configure();
  // The math set-up seeds fixed values: seed from the clock again.
  core_RandomSeedFromClock();
  kwInputClear();
}

void kwFrame() {
  kwDisplayInfo info{};
  if (g_hooks.getDisplayInfo) g_hooks.getDisplayInfo(&info);
  bool fullScreen = info.fullScreen != 0;
  kwFrameTraceMark(kwTraceBegin);
  // A frame left undrawn leaves the window on the last picture presented: a
  // present now would show a back buffer nothing drew into.
  const int present = g_hooks.frameDrawn ? g_hooks.frameDrawn() : 1;
  kwFrameTracePresent(present != 0);
  kwClockSwapAndPace(1, fullScreen ? 0 : 1, present);
  double t0 = kwClockGetFrames();
  for (int i = 0; i < ModuleCount(); i++) {
    if (g_hooks.modules[i].frame) g_hooks.modules[i].frame();
    kwFrameTraceModule(i);
  }
  kwFrameTraceMark(kwTraceModules);
  if (g_hooks.frame) g_hooks.frame();
  kwFrameTraceMark(kwTraceGame);
  double a = kwClockGetFrames() - t0;
  double b = kwClockGetFrames() - t0;
  kwClockStats scratch;
  int steps = kwClockMeasure(&scratch, 0, 0, fullScreen ? 1 : 0, 16);
  int32_t* stats = g_hooks.frameStats ? g_hooks.frameStats() : nullptr;
  if (stats) stats[kwStatSteps] = steps;
  // The frame's 16 ms rest, cut where it would carry the frame past its 1/60 s:
  // a full rest on top of the work and the swap holds the loop near 50 frames.
  // It ends where the present must start, so the drawing is done before it.
  // A frame that drew nothing has nothing to finish and no present to make
  // room for: its rest runs to the deadline, and the next frame's pace has
  // nothing left to sleep (one wake a frame, not two).
  const int drawn = g_hooks.frameDrawn ? g_hooks.frameDrawn() : 1;
  if (g_hooks.finishDrawing && drawn) g_hooks.finishDrawing();
  kwFrameTraceMark(kwTraceFinished);
  if (++g_framesSinceMemoryRelease >= KW_FREE_MEMORY_FRAMES) {
    g_framesSinceMemoryRelease = 0;
    kwPlatformReleaseFreeMemory();
  }
  double rest = kwClockGetFrameRest(drawn);
  if (drawn && rest > 0.016) rest = 0.016;
  kwFrameTraceSleep(kwTraceSleepRest, rest);
  glfwSleep(rest);
  kwFrameTraceMark(kwTraceRested);
  kwFrameTraceEndFrame();
  if (stats) {
    stats[kwStatLoad1] = kwClockSmoothLoad(stats[kwStatLoad1], a);
    stats[kwStatLoad2] = kwClockSmoothLoad(stats[kwStatLoad2], b);
  }
}

const kwSysInfo* kwFrameworkSysInfo() { return &g_sysInfo; }

void kwExit(int code) {
  for (int player = 0; player < 2; player++)
    if (kwInputDevice* device = kwInputPlayerDevice(player)) device->SetFeedback(0);
  kwPackUnmountAll();
  for (int i = ModuleCount() - 1; i >= 0; i--)
    if (g_hooks.modules[i].shutdown) g_hooks.modules[i].shutdown();
  fflush(stdout);
  if (g_exitLeavingThreads) {
    // Threads still inside calls that do not return use the static objects:
    // their destructors must not run under them.
    fflush(stderr);
    std::_Exit(code);
  }
  exit(code);
}

void kwExitLeavingThreads() { g_exitLeavingThreads = true; }

void kwSysExit() {
  TraceLoopEnd(true);
  CloseGame();
  kwExit(0);
}

void kwRequestExit() { g_exitRequested = true; }
bool kwExitRequested() { return g_exitRequested; }

void kwMain(int argc, char** argv) {
  int started = kwFrameworkUserInit(argc, argv);
  bool opened = started && kwSysGetWindowParam(GLFW_OPENED);
  if (opened) {
    g_inLoop = true;
    g_loopFrames = 0;
    g_loopStartMs = kwPlatformMilliseconds();
    StartFrameTrace();
    while (kwSysGetWindowParam(GLFW_OPENED) && !g_exitRequested) {
      kwFrame();
      g_loopFrames++;
    }
    TraceLoopEnd(false);
    kwFrameTraceStop();
    CloseGame();
  } else if (started) {
    core_DebugPrint("the window could not be opened\n");
  }
  // A start-up that failed, or a window that never opened, is a failure.
  kwExit(opened ? 0 : 1);
}
