// The table descriptor: one line of text naming the game mode and each seat's
// name and identifier, written by the lobby and read here. Grammar: a mode
// prefix ("P" points or "M" rounds and a number), then per seat n = 1..4 the
// marker "nP", the name (padded with "_" to 14 characters, or "none"), "ID",
// and the identifier (after "ID:" for joined seats). Other clients write and
// read the same text, so its format is kept as it is.
#pragma once

#include <cstddef>

#define LOBBY_SEAT_NAME_SIZE 95
#define TABLE_TARGET_POINTS 21

// The two seat names the seat readers filled last for the current client
// (cardgame/game_records.h; "---" for an empty seat). LobbySeatNames[i] reads
// and writes them.
typedef char LobbySeatNameTable[2][LOBBY_SEAT_NAME_SIZE];
LobbySeatNameTable& CurrentLobbySeatNames();
#define LobbySeatNames (CurrentLobbySeatNames())

// Copies name into dest (size bytes, cut to fit) and cuts it at its first "_".
// A null name gives "".
void CutSeatName(char* dest, size_t size, const char* name);

// Where the marker of seat 0..3 ("1P" to "4P") stands, as the seat readers
// find it: each marker is searched after the name of the seat before, so a
// name holding "2P" is no marker. -> null when the marker is missing.
const char* FindSeatMarker(const char* descriptor, int seat);

// The identifier of seat 0 or 1 (seats 1 and 2; 2 and 3 are read alike): from
// 2 characters after the seat's "ID" (3 after it, past "ID:", for the other
// seats) to the next seat's marker or the end, into dest (size bytes, at most
// size - 1 characters). -> 1; 0 with dest untouched when the seat's marker or
// its "ID" is missing.
int GetSeatId(char* dest, size_t size, const char* descriptor, int seat);

// The mode: number = the decimal text between the first letter and the first
// "1P" after it (saturated to the int range; number may be null); prefix (when
// not null) receives the letter and that text, cut to prefix_size. -> 1 for
// "P", 0 for "M"; 0 with the outputs untouched for another first character or
// a null descriptor.
int ParseTableMode(char* prefix, size_t prefix_size, int* number, const char* descriptor);

// Fill LobbySeatNames from seats 1 and 2 and write the lobby's summary text
// (through kwTranslate) into summary (size bytes; null writes none). -> the
// number of taken seats, 0..2.
int ParseTableSeats(char* summary, size_t size, const char* descriptor);
int ParseTableSeatsShort(char* summary, size_t size, const char* descriptor);
int ParseTableSeatsInvite(char* summary, size_t size, const char* descriptor);

// The dictionary's text for the key, or the key itself when it has none.
const char* TranslateOrKey(const char* key);

// Reads one cell: `column` of `table` in the row whose `key_column` equals key,
// which the reader passes to the database as an escaped value. -> 1 with the
// cell in out (size bytes); 0 when it could not be read.
typedef int (*LobbyCellReader)(const char* table, const char* column, const char* key_column,
                               const char* key, char* out, size_t size);
// Installs the reader CountTakenSeats uses (the online layer's); null: none.
void SetLobbyCellReader(LobbyCellReader reader);

// Taken seats of the creator's lobby row: columns identifier0, identifier1 are
// read in turn up to the first "free"; a failed read counts as taken. -> 0..2.
int CountTakenSeats(const char* creator_identifier);

// Sets up the current GameData for a new game from the descriptor (null counts
// as ""): all bytes cleared, 2 players, 2 rounds, the end marker, the points
// flag, target 21, the seat names (cut to 14) and identifiers; then the current
// client's clock restarts at the record's start time 0.
void InitGameData(const char* descriptor);
