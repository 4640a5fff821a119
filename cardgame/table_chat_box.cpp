/*
 * Keeps a chat box's input line, history and keyboard flag in step with the chat's login state.
 * The set-up runs first because it clears the whole struct; the frame call and the button then
 * work on what it left.
 */
#include "cardgame/table_chat_box.h"

#include <cstring>

void TableChatBoxInit(TableChatBox* box, FenzoChat* chat) {
  memset(box, 0, sizeof *box);
  box->logged = chat->ChatLogged();
  if (box->logged) {
    ChatLineClear(&box->input);
  } else {
    ChatLineShow(&box->input, ChatText("TR117"));
  }
}

void TableChatBoxFrame(TableChatBox* box, FenzoChat* chat, bool online) {
  box->shown = online && chat->ChatLogged();
  // A hidden box keeps its input and lines as they were.
  if (!box->shown) return;
  if (!box->logged) {  // logged in after the set-up: the disabled text goes
    box->logged = true;
    ChatLineClear(&box->input);
  }
  ChatLineFrame(&box->input, chat);
  chat->Poll();
  chat->CopyHistory(box->lines);
}

int TableChatBoxKeyboardButton(TableChatBox* box, FenzoChat* chat) {
  if (!chat->ChatLogged()) return 0;
  int length = box->input.length;  // kept: the next character goes there
  ChatLineClear(&box->input);
  box->input.length = length;
  box->keyboardOpen = !box->keyboardOpen;
  return 1;
}
