// The saved game the front-end benchmark resumes, made with the game's own
// table logic. Apart from bench_front_end.cpp, which speaks GLFW 3 for its
// reference loop and so cannot include the engine's GLFW 2 layer.
#pragma once

// A solo game as the table tests seed one: unshuffled, the robot playing both
// seats until the player's deal with 20 cards left in the deck, stored as the
// saved game of a fresh save of the player and written into dir's save file.
// -> true when written.
bool SeedSavedGame(const char* dir, const char* playerId);
