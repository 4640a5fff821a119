// Start-up, engine set-up, main loop and exit: the way from the entry point to
// the game's user init, and one kwFrame per iteration while the window is open.
#pragma once

// The game's two callbacks (no arguments, no result).
typedef void (*kwUserCallback)();
extern kwUserCallback kwUserInitCallback;   // called once at the end of kwFrameworkUserInit
extern kwUserCallback kwUserFrameCallback;  // called once per kwFrame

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
// Stores the two callbacks (null allowed: nothing is called). -> 1.
int kwFrameworkSetCallbacks(kwUserCallback userInit, kwUserCallback userFrame);
// Engine set-up that the game's user init calls after resizing the parameter
// pool: seeds, TARGET_configure, seeds again, clears the input records.
void kwFrameworkReconfigure();
// Math tables, floating point (truncation toward zero), renderer, picture
// library and sound set-ups, input devices, system information. Stops at the
// first module that fails (after printing its fatal message).
void TARGET_configure();
// Memory banks from the profile's RAM records; the engine heap moves over the
// largest one; then kwLibrariesSetup. 1, or 0 when the profile breaks the bank
// limits or no heap bank could be made (reported on stderr).
int kwMemoryBanksInit();
// Key repeat on; the picture library's and the renderer's memory sizes.
void kwLibrariesSetup();
// Module set-ups: 1 on success, 0 on failure (no memory or the module refused).
int kwRasteriserSetup();
int kwPictureLibSetup();
int kwSoundSetup();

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
// Ends the program through kwExit (a task asked for after the window closed).
[[noreturn]] void kwSysExit();
// Runs the program: user init, frames while the window is open, exit. The
// entry point's main; never returns.
[[noreturn]] void kwMain(int argc, char** argv);
