// End-of-game statistics: once per game, the player's row (played, time,
// score, level), the save record's score and level, the global mean game
// duration and the day's count of finished games.
#pragma once

// The level after a game: from the level before and the new score (0 -> 2 above
// 100, 0 -> 1 from 2, 1 -> 2 above 100, 2 -> 3 above 1000, 3 -> 4 above 10000,
// 4 -> 5 above 100000); it never falls.
int LevelAfterGame(int level, int score);

// Sends the statistics of the game (GetGameSession, GetGameData, GetSaveData)
// on the current context's open connection; never connects or closes. Nothing
// happens when StatsDone is set, or while the player's row cannot be read (no
// connection, a lost link): StatsDone stays clear, so a later call of the same
// game does the work. Otherwise StatsDone is set and each step stands alone.
// Any thread: the records are read and written under the record lock, the
// save record under the memory card's.
void UpdateGameStats();

// The end of a game: UpdateGameStats, and for count_played the games played
// of `stats` raised (a quit game), on a worker of the game's thread registry
// for the current context, over its own connection (one attempt), so that no
// frame waits on the network. The game's points, length and kind are taken
// here, as the game left them: what the screens after it do to the clock and
// the records does not reach them. Offline (OnlineMode 0) nothing: there is no
// server to count on. While a worker of the game runs, nothing more. -> 1; 0
// when no worker could start (nothing done, StatsDone clear for a later call).
int GameStatsStart(int count_played = 0);
// 1 while the current context's statistics worker runs. A game's statistics
// touch the session only while it is still that game's (GameNumber), so a new
// table need not wait for them.
int GameStatsRunning();
