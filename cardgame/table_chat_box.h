// The table screen's chat box in an online game: the 40-character input line,
// the four newest chat lines and the button that opens the on-screen keyboard.
// The screen owns the items ("TextBox", "Text1", four "Texti") and a
// TableChatBox; each frame of the running phase it calls TableChatBoxFrame,
// then shows the box's state on its items:
//   "TextBox" shown, "Text1" and the "Texti" visible   while box.shown
//   "Text1" text                                       box.input.text
//   "Texti" i text, at TableChatLineX, TableChatLineY(i), scale TableChatLineScale
//                                                      box.lines[i] (0 the newest)
//   "GameKeyboard" shown                               while box.keyboardOpen
// and on a click of "TextBox" calls TableChatBoxKeyboardButton. Main thread.
#pragma once

#include "cardgame/online/chat_line.h"
#include "cardgame/online/fenzo_chat.h"

constexpr float TableChatLineX = 60.0f;
constexpr float TableChatLineScale = 1.4f;
constexpr float TableChatLineY(int i) { return 1548.0f - 120.0f * static_cast<float>(i); }

struct TableChatBox {
  ChatLine input;
  bool keyboardOpen;
  bool logged;  // ChatLogged as the box last saw it
  bool shown;   // the items are shown this frame
  ChatHistoryLines lines;
};

// At the screen's set-up: keyboard closed, no lines; the input line holds 40
// blanks when ChatLogged is set, else "TR117"'s text (chat disabled) padded
// or cut to 40.
void TableChatBoxInit(TableChatBox* box, FenzoChat* chat);
// One frame of the running phase. Online with ChatLogged set: the items are
// shown, the line takes the frame's keys (a login that came after the set-up
// first blanks the line), the chat is polled and its history copied into
// lines. Otherwise nothing is shown, sent or polled.
void TableChatBoxFrame(TableChatBox* box, FenzoChat* chat, bool online);
// "TextBox" clicked (only while ChatLogged is set): the input line becomes 40
// blanks, its typed length kept; the keyboard opens or closes. -> 1 when the
// click was taken (the screen then clears the hand marks).
int TableChatBoxKeyboardButton(TableChatBox* box, FenzoChat* chat);
