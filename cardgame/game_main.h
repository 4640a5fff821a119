// The game's part in start-up and in every frame: its memory set-up, its two
// callbacks and its per-frame step.
#pragma once

// Engine heap over the game's static 64 KB area, first parameter pool of 400.
void GameMemorySetup();
// Registers GameInit and GameFrame with the framework. -> its result (1).
int RegisterGameCallbacks();
// The user init: parameter pool from the profile's "NbCoreParams" (default
// 30000), engine set-up, window opened through the rasteriser, game started.
void GameInit();
// The application's start, after the window is open.
void GameStart();
// The user frame: input, GameTick, display-list update and rendering.
void GameFrame();
// The game's per-frame work.
void GameTick();
