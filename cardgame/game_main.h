// The game's part in start-up and in every frame: the framework's hooks table
// (the modules in the start-up's order, its memory set-up, its two callbacks),
// and its per-frame step.
#pragma once

struct kwFrameworkHooks;

// The table the program hands the framework: renderer, picture library and
// sound in that order, the game's memory set-up, the GL rasteriser manager,
// GameInit and GameFrame, the display's state and statistics, the load bars,
// the scene's task classes.
const kwFrameworkHooks* GameFrameworkHooks();
// Engine heap over the game's static 64 KB area, first parameter pool of 400.
void GameMemorySetup();
// The user init: parameter pool from the profile's "NbCoreParams" (default
// 30000), engine set-up, window opened through the rasteriser, game started.
void GameInit();
// The application's start, after the window is open.
void GameStart();
// Deletes the font table GameStart made (at exit, before the display list goes).
void GameFontTableShutdown();
// The user frame: input, GameTick, display-list update and rendering.
void GameFrame();
// The game's per-frame work.
void GameTick();
