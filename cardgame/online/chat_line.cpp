/*
 * Turns the keys released in a frame into edits of a fixed-width line, or into a send.
 * ChatLineFrame handles Enter first, then erasing, then typing. Send passes the text to FenzoChat
 * and clears the line through ChatLineShow, which restores the blanks and resets length.
 */
#include "cardgame/online/chat_line.h"

#include <cstdio>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/sound/sound.h"
#include "platform/platform.h"

void ChatLineClear(ChatLine* line) { ChatLineShow(line, ""); }

void ChatLineShow(ChatLine* line, const char* text) {
  // The width pads and the precision cuts, so "HI" becomes HI plus 38 blanks and no old character
  // survives.
  snprintf(line->text, sizeof line->text, "%-*.*s", kChatLineLength, kChatLineLength, text);
  line->length = 0;
}

bool ChatCharAccepted(uint16_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // Zero is excluded first because strchr would match it against the string's own terminator.
  return c != 0 && c < 0x80 && strchr(" \"@!?.,+-'#/:;$&=*()", static_cast<char>(c)) != nullptr;
}

namespace {

bool Released(int code) { return kwKeyIsReleased(code); }

int Send(ChatLine* line, FenzoChat* chat) {
  char lower[kChatLineLength + 1];
  bool blank = true;
  for (int i = 0; i <= kChatLineLength; ++i) {
    char c = line->text[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (c && c != ' ') blank = false;
  }
  if (blank) return 0;  // neither sent nor shown
  if (chat->ChatLogged()) chat->SendToChannel(lower);
  char shown[kChatHistoryLineSize];
  snprintf(shown, sizeof shown, "<%s> %s", ChatText("TR110"), lower);
  chat->PushHistory(shown);
  kwPlaySound(3, 0, 128, 255, 0);
  ChatLineClear(line);
  return 1;
}

}  // namespace

int ChatLineFrame(ChatLine* line, FenzoChat* chat) {
  uint16_t typed = 0;
  kwKeyGetReleasedChars(&typed, 1);
  // Enter wins over a character released in the same frame, which is dropped.
  if (Released(GLFW_KEY_ENTER) || Released(GLFW_KEY_KP_ENTER)) return Send(line, chat);
  if (Released(GLFW_KEY_DEL) || Released(GLFW_KEY_BACKSPACE)) {
    if (line->length > 0) line->text[--line->length] = ' ';
    return 0;
  }
  if (typed && line->length < kChatLineLength && ChatCharAccepted(typed)) line->text[line->length++] = static_cast<char>(typed);
  return 0;
}
