// The chat line a player types, shared by the lobby and the table's chat box:
// exactly 40 characters, the typed ones from the left and blanks after them.
// Each frame takes at most one typed character (keys released this frame, on
// the physical or the on-screen keyboard); Enter sends, Delete and Backspace
// blank the last typed character. Main thread only.
#pragma once

#include <cstdint>

#include "cardgame/online/fenzo_chat.h"

constexpr int kChatLineLength = 40;

struct ChatLine {
  char text[kChatLineLength + 1];  // always 40 characters and a NUL
  int length;                      // typed characters, 0..40
};

// 40 blanks, nothing typed.
void ChatLineClear(ChatLine* line);
// The line shows text padded with blanks or cut to 40; nothing typed (the
// next character goes to position 0).
void ChatLineShow(ChatLine* line, const char* text);
// Letters, digits, the blank and " @ ! ? . , + - ' # / : ; $ & = * ( ).
bool ChatCharAccepted(uint16_t c);
// One frame of typing (see the top): on Enter a line holding a non-blank
// character goes in lower case, all 40 characters, to the chat's channel
// while ChatLogged is set, and onto its history as "<" TR110 "> " line, with
// the message sound; then the line is cleared. -> 1 when a line was sent.
int ChatLineFrame(ChatLine* line, FenzoChat* chat);
