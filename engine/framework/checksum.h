// CRC-32 (pack names, online game record), CRC-16/XMODEM (memory card) and
// Base64 (the game record in the database).
#pragma once

#include <cstdint>

// Builds the CRC-32 table (polynomial 0x04c11db7, most significant bit first).
// Safe to call again and from any thread; kwCrc32 builds it on first use anyway.
void kwCrc32BuildTable();
void kwCrc32Init();

// CRC-32 of length bytes continued from start, no final inversion; a length of
// 0 or less returns start.
uint32_t kwCrc32Update(uint32_t start, const void* buffer, int length);
uint32_t kwCrc32(uint32_t start, const void* buffer, int length);

// CRC-16/XMODEM of length bytes; 0 for a length of 0 or less.
uint16_t kwCrc16(int length, const void* buffer);

// Characters kwBase64Encode writes for n bytes, without the NUL (0 for n <= 0;
// -1 when the count would not fit an int, and kwBase64Encode then writes "").
int kwBase64EncodedSize(int n);

// Three bytes as four alphabet characters, most significant six bits first.
void kwBase64EncodeGroup(const uint8_t* bytes, char* text);

// Encodes length bytes into text, which holds kwBase64EncodedSize(length) + 1
// characters, with "=" padding and a NUL; returns the characters before the NUL.
int kwBase64Encode(char* text, const void* bytes, int length);

// Decodes four characters into up to three bytes; returns the byte count (0 to
// 3), 0 also for a misplaced or invalid "=" arrangement.
int kwBase64DecodeGroup(const char* text, uint8_t* bytes);

// Decodes the NUL-terminated text into at most capacity bytes, skipping
// characters outside the alphabet and stopping after the first short group.
// Returns the bytes written; 0 when a group does not fit (the bytes already
// written stay), for a bad "=" arrangement, or for a null text or buffer.
int kwBase64Decode(void* bytes, const char* text, int capacity);
