// Start-up, engine set-up, main loop and exit: the way from the entry point to
// the game's user init, and one kwFrame per iteration while the window is open.
// The framework reaches the modules above it and the game only through the
// hooks table the program's entry point hands it (kwFrameworkSetHooks).
//
// The framework's face: the other modules and the game include this header,
// never another of the framework's; it brings all of them.
#pragma once

#include <cstdint>

#include "engine/framework/bigfile.h"
#include "engine/framework/checksum.h"
#include "engine/framework/config.h"
#include "engine/framework/data_file.h"
#include "engine/framework/debug.h"
#include "engine/framework/dictionary.h"
#include "engine/framework/engine_string.h"
#include "engine/framework/frame_clock.h"
#include "engine/framework/frame_trace.h"
#include "engine/framework/heap.h"
#include "engine/framework/input.h"
#include "engine/framework/list.h"
#include "engine/framework/memory_bank.h"
#include "engine/framework/memory_card.h"
#include "engine/framework/mode_manager.h"
#include "engine/framework/pack.h"
#include "engine/framework/param_file.h"
#include "engine/framework/param_list.h"
#include "engine/framework/platform_glue.h"
#include "engine/framework/profile.h"
#include "engine/framework/random_math.h"
#include "engine/framework/sysinfo.h"
#include "engine/framework/task.h"
#include "engine/framework/task_registry.h"
#include "engine/framework/transform_node.h"

struct kwDisplayInfo;

// The game's two callbacks (no arguments, no result).
typedef void (*kwUserCallback)();

// One module above the framework, as start-up and the main loop see it. Every
// entry may be null (nothing to do).
struct kwModuleHooks {
  // After the memory banks are made: works out the memory the module will take.
  void (*planMemory)();
  // Its set-up in TARGET_configure: 1 on success. On 0 the framework prints
  // `failure` and skips the modules after it.
  int (*setup)();
  const char* failure;
  // Its step in every kwFrame, before the game's frame.
  void (*frame)();
  // Its closing call in kwExit (modules in reverse order).
  void (*shutdown)();
};

enum { kwMAX_MODULE_HOOKS = 8 };

// The framework's import table. Every entry may be null (nothing is called, or
// the neutral answer is used).
struct kwFrameworkHooks {
  kwModuleHooks modules[kwMAX_MODULE_HOOKS];  // in the start-up's order
  int moduleCount;
  // The pack built into the program (kwPackSetEmbedded): mounted when no
  // profile is named.
  const void* embeddedPack;
  uint32_t embeddedPackSize;
  // The game's static heap and first parameter pool, right after the file layer.
  void (*gameMemorySetup)();
  // After the memory banks: the rasteriser manager (which makes the display system).
  void (*createRasteriser)();
  // The game's user init (once, at the end of kwFrameworkUserInit) and user frame.
  kwUserCallback init;
  kwUserCallback frame;
  // The game's closing call once the main loop has ended (an exit request or
  // a closed window), before kwExit: its workers stopped and joined.
  kwUserCallback exit;
  // The display as each frame starts; all zero without the entry.
  void (*getDisplayInfo)(kwDisplayInfo* out);
  // The statistics words the frame's measures go to (kwStatSteps...); null: none.
  int32_t* (*frameStats)();
  // Whether the last frame drew a picture for the next present to show (0: it
  // looked as the one before and was not drawn; the present is skipped). Null:
  // every frame is presented.
  int (*frameDrawn)();
  // Waits until the frame's drawing is done, before the rest that ends at the
  // present: a present that still had to draw would end past its deadline.
  void (*finishDrawing)();
  // Draws the frame clock's load bars (loads as fractions of a frame).
  void (*drawLoadBars)(float loadA, float loadB, const kwDisplayInfo* display);
  // Task classes of the layers above the framework, after the framework's own.
  void (*registerTaskClasses)();
  // Loads the database client with all its entry points: non-zero when loaded.
  int (*loadDatabase)();
};

// Copies the table (null: an empty one). The entry point calls it before kwMain.
void kwFrameworkSetHooks(const kwFrameworkHooks* hooks);
// The table in use (never null).
const kwFrameworkHooks* kwFrameworkGetHooks();

// Which argv entries the start-up takes (-1: none). dataArg is given to
// kwSetDataDir (none: no call); profileArg names the profile (only when not empty).
struct kwStartupArgs {
  int dataArg;
  int profileArg;
};
kwStartupArgs kwFrameworkPickArgs(int argc, char** argv);

// The whole start-up up to the game's user init. 1 on success; 0 (after tracing
// its fatal message) when the window library cannot start or no memory bank can
// hold the engine heap (no usable target profile).
int kwFrameworkUserInit(int argc, char** argv);
// Stores the two callbacks in the hooks table (null allowed: nothing is
// called). -> 1.
int kwFrameworkSetCallbacks(kwUserCallback userInit, kwUserCallback userFrame);
// Engine set-up that the game's user init calls after resizing the parameter
// pool: seeds, TARGET_configure, seeds again, clears the input records.
void kwFrameworkReconfigure();
// Math tables, floating point (truncation toward zero), the modules' set-ups
// in table order (renderer, picture library, sound), input devices, system
// information. Stops at the first module that fails (after printing its fatal
// message).
void TARGET_configure();
// Memory banks from the profile's RAM records; the engine heap moves over the
// largest one; then kwLibrariesSetup. 1, or 0 when the profile breaks the bank
// limits or no heap bank could be made (reported on stderr).
int kwMemoryBanksInit();
// Key repeat on; each module's memory plan.
void kwLibrariesSetup();
// Takes a module's memory in every bank whose RAM record carries the module's
// container flag (kwCONTAINER_...), keeping the last block in *block (null when
// no bank carries it). 0 when a block cannot be had.
int kwTakeModuleMemory(uint8_t containerFlag, uint64_t size, void** block);

// The heap bank: index into the bank list and its size (-1, 0 before banks or
// when none could be set up).
extern int kwHeapBank;
extern unsigned kwHeapBankSize;

// The engine's system information, filled by TARGET_configure (all zero
// before, or when a module set-up failed); valid for the whole run.
struct kwSysInfo;
const kwSysInfo* kwFrameworkSysInfo();

// One iteration of the main loop.
void kwFrame();
// Player devices' closing call, packs unmounted, sounds faded and stopped, then
// exit(code). A normal close exits 0; a start-up that failed exits non-zero.
[[noreturn]] void kwExit(int code = 0);
// The game's exit hook left threads running (inside calls that do not return
// in time): kwExit then ends the process without the static objects'
// destructors, which those threads may still use.
void kwExitLeavingThreads();
// Ends the program the way a closed window does: the game's exit hook, then
// kwExit(0) (a task asked for after the window closed).
[[noreturn]] void kwSysExit();
// Asks the main loop to end after the frame under way; the program then ends
// like a closed window. kwExitRequested: whether it was asked.
void kwRequestExit();
bool kwExitRequested();
// Runs the program: user init, frames while the window is open, exit. The
// entry point's main; never returns.
[[noreturn]] void kwMain(int argc, char** argv);
