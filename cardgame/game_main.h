// The game's part in start-up and in every frame: the framework's hooks table
// (the modules in the start-up's order, its memory set-up, its two callbacks),
// the application start, the registration of the game's task classes, the
// full-screen fade of screen switches and the per-frame step.
#pragma once

#include <cstdint>

struct kwFrameworkHooks;
struct kwSysInfo;

// The table the program hands the framework: renderer, picture library and
// sound in that order, the game's memory set-up, the GL rasteriser manager,
// GameInit and GameFrame, the display's state and statistics, the load bars,
// the scene's task classes.
const kwFrameworkHooks* GameFrameworkHooks();
// Engine heap over the game's static 64 KB area, first parameter pool of 400.
void GameMemorySetup();
// The user init: parameter pool from the profile's "NbCoreParams" (default
// 30000; below KW_PARAM_POOL_LEAST, or more than the pool can hold, the
// start-up ends with exit status 1 after a fatal error naming the setting),
// engine set-up, window opened through the rasteriser, then
// GameStart("MgrProject", "") when the window is open.
void GameInit();
// The application's start, after the window is open: the task classes, the
// root mode manager starting `type` with the parameter text `params`, the
// system information, the save record, the display list, the book viewport,
// the language and its dictionary, the font table, the empty error handler,
// "resource.dat" and the platform services. -> 1.
int GameStart(const char* type, const char* params);
// The game's task classes, in their order (the engine's come first).
void RegisterGameClasses();
// The program's end (the hooks table's exit): every registered worker stopped
// and joined, then the font table deleted.
void GameExit();
// Deletes the font table GameStart made (at exit, before the display list goes).
void GameFontTableShutdown();
// The user frame: input, GameTick, display-list update and rendering.
void GameFrame();
// The game's per-frame work: a step of the screen fade (or of its hold), its
// alpha published to the overlay, then the task tree (kwTick).
void GameTick();

// A screen was shown: with FENZO_FRAME_REPORT, a line "screen NAME frames F
// missed M" once it has run a second (its build and fade-in behind it), so that
// the frames of a screen left alone can be told from those of the way there.
void GameReportScreenShown(const char* name);

// The system information the application start read (all zero before).
const kwSysInfo* GameSysInfo();

// Dictionary language index for a saved language code and the system's
// interface language (kwLang*): a saved 1, 2, 3, 4, 6 or 10 gives code - 1;
// any other code counts as not chosen and the system language decides
// (English 1, French 0, German 5, Italian 2, Spanish 3, Dutch 9, other 1).
// The code to store is the index + 1.
int GameLanguageIndex(int savedCode, int systemLanguage);

// The screen fade. StartScreenFade: a fade of the overlay from the current
// alpha to `target` (0 transparent, 1 opaque) over `frames` frames, with a
// hold of three frames after it; the colour is recorded, never drawn (the
// screens set the overlay colour). The fade ends on its count: after `frames`
// (rounded) GameTicks the alpha is the target whatever the rounding.
void StartScreenFade(float target, float frames, const float* colour = nullptr);
struct ScreenFade {
  float alpha;   // 0 at start
  float target;
  float step;    // per frame; 0 when no fade runs
  uint8_t hold;  // frames left to wait after a fade
  int32_t framesLeft;
  float colour[3];
};
const ScreenFade* GetScreenFade();
bool ScreenFadeRunning();
int ScreenFadeHold();
// Back to alpha 0, no fade, no hold (tests).
void ScreenFadeReset();
