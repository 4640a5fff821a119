// The shared tables beside the lobby's: players, the global and daily
// counters, the start-up texts (links, version, the server's date). Shared
// counters change in one statement each (column = column + 1), so clients
// counting at the same moment never lose a count. Everything acts on the
// current context's open connection; none of it connects.
#pragma once

#include <cstddef>

#include "cardgame/online/online_config.h"

// Registers a player: the row (identifier, nickname, 1, 1, 1, score 1, level 0,
// played 0, time 0, address) unless one with the identifier exists. -> 1 when
// the row was added or exists; 0 when refused (a value too long: never cut);
// *added (may be null) 1 when a row was added.
int RegisterPlayer(const char* identifier, const char* nickname, const char* address, int* added = nullptr);

// "started" or "played" of stats + 1. -> 1 when the row changed.
int StatsCount(const char* column);
// avtime of stats becomes the whole seconds of (avtime * played + seconds) /
// (played + 1), in one statement. -> 1 when the row changed.
int StatsAddGameTime(double seconds);
// A counter of the day's date row + 1 (day: the "%02d-%02d-%04d" text). -> 1
// when the day's row was changed; 0 when there is no such row (none is made).
int DayCount(const char* column, const char* day);
// The platform column of an identifier: the first of "WIN", "LINUX", "AND",
// "IOS", "OSX" it contains gives "win", "linux", "android", "ios", "mac";
// null for none.
const char* DayPlatformColumn(const char* identifier);
// The player's row: played + 1 and time + seconds. -> 1 when the row changed.
int PlayerAddGame(const char* identifier, double seconds);

// The day text "%02d-%02d-%04d" (day, month, year) of the server's
// "year-month-day" text. -> 1; 0 with out untouched when the text is not of
// that form.
int DayTextFromServerDate(const char* server_date, char* out, size_t size);
void DayTextFromDate(int day, int month, int year, char* out, size_t size);

// The connection worker's reads on the open connection: the links of the
// one-cell tables (a table without a plain http(s) address leaves its link),
// TodayText from the Today table (else the context's start date), and the
// version row (ServerVersionValue, NewVersionAvailable). Read first into
// texts (starting from the context's), then written into the context at once
// (OnlinePublishStartTexts), so that a screen that stopped waiting for them
// can keep the context from a half-read set. -> 1 when the version row was read.
struct OnlineStartTexts {
  char website[ONLINE_LINK_SIZE], android[ONLINE_LINK_SIZE], ios[ONLINE_LINK_SIZE], donation[ONLINE_LINK_SIZE];
  char today[ONLINE_DAY_SIZE];
  int serverVersion;
  unsigned char newVersion;
};
int OnlineReadStartTexts(OnlineStartTexts* texts);
void OnlinePublishStartTexts(const OnlineStartTexts& texts);
int OnlineFetchStartTexts();
