// The table screen's scene: the items a game is shown with (background, seats,
// deck pile, sixteen table slots, hand, the played and flying cards, buttons
// and texts), built under the screen's node, and the drawing that brings them
// in line with the game record and the view the table logic decided for the
// frame (cardgame/table_play.h). Clicks on the items map back to the logic's
// TableItem. Main thread only.
#pragma once

#include "cardgame/table_chat_box.h"
#include "cardgame/table_play.h"

class pum_cTask;
class pum_c2DItemEx;
class pum_c2DText;
class pum_cButton;

#define TABLE_CHAT_LINES 4
#define TABLE_DECK_PILE_CARDS 5

// The items, each null when its class could not be made.
struct TableScreenItems {
  pum_c2DItemEx* logo;
  pum_cButton* textBox;
  pum_c2DText* chatInput;
  pum_c2DText* chatLines[TABLE_CHAT_LINES];
  pum_cButton* home;
  pum_c2DItemEx* avatars[2];
  pum_cButton* quitter;
  pum_cButton* hand[GAMEDATA_HAND_SLOTS];
  pum_cButton* deck[TABLE_DECK_PILE_CARDS];
  pum_cButton* slots[GAMEDATA_TABLE_SLOTS];
  pum_cButton* anim;
  pum_cButton* flying[GAMEDATA_TABLE_SLOTS];
  pum_cButton* disk;
  pum_cButton* ok;
  pum_c2DText* turnText;
  pum_c2DText* messageText;
  pum_c2DText* result;
  pum_c2DText* seatTexts[2];
  pum_c2DText* deckCount;
  pum_cButton* jouer;
  pum_c2DItemEx* star;
};

// Builds the items as children of the screen, in drawing order (later on top).
// theme: the save record's theme (0..4 a background; another value none);
// avatars: the two seats' picture numbers. The chat items start hidden.
void TableScreenBuild(pum_cTask* screen, int theme, const int avatars[2], TableScreenItems* out);

// One frame's drawing from the record and the view TableFrame left in the
// table state: texts, buttons, seats, the card display and the capture's
// played and flying cards.
void TableScreenDraw(const TableContext& c, const TableScreenItems& items);

// The chat box in the running phase of an online game (after TableScreenDraw,
// which hides it): the box takes the frame's keys and polls the chat, and its
// items show its line and history; the shared keyboard shows while the box
// keeps it open, and the table's cards take no clicks then. Solo, waiting or
// without a chat login the items stay hidden.
void TableScreenChat(const TableContext& c, TableChatBox* box, const TableScreenItems& items);
// "TextBox" clicked: the box's keyboard button; when taken, the hand marks are
// cleared. -> 1.
int TableScreenChatButton(const TableContext& c, TableChatBox* box);

// The card display alone (show 0: every card item invisible, table and hand
// items inactive). The hand drawn is OwnSeat's.
void TableDrawDeck(const TableContext& c, const TableScreenItems& items, int show);
void TableDrawTable(const TableContext& c, const TableScreenItems& items, int show);
void TableDrawHands(const TableContext& c, const TableScreenItems& items, int seat, int show);

// The logic's item for a clicked child; index receives the slot or hand card
// (0 otherwise). Children that are none of the table's give kTableOtherItem.
TableItem TableScreenItemOf(const TableScreenItems& items, const pum_cTask* child, int* index);

