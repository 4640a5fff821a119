/*
 * Builds the table's items once, then sets their place, picture, text and visibility frame by
 * frame from the game record and the view, with no state of its own between calls.
 * TableScreenBuild fills TableScreenItems, which the drawing functions read by const reference;
 * the small helpers skip null items, so one that could not be made is simply not drawn.
 * TableScreenDraw hides the chat and redraws the rest, so TableScreenChat has to follow it to
 * bring the chat back. Clicks go the other way: TableScreenItemOf compares the clicked child with
 * the stored pointers.
 */
#include "cardgame/table_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cardgame/menu.h"
#include "cardgame/online/online_context.h"
#include "cardgame/screen_manager.h"
#include "engine/framework/framework.h"
#include "engine/scene/scene.h"

namespace {

const char* const kCardSprite = "ruvona";
const char* const kThemeBackgrounds[] = {"background", "blue", "droplet", "metal", "tapis"};

// Turn and result title, message line, and the seats' texts.
const float kTurnTextPos[2] = {1336.0f, 72.0f};
const float kResultTitlePos[2] = {1136.0f, 0.0f};
const float kQuitterPos[2] = {1536.0f, 3496.0f};
const float kOkPos[2] = {1536.0f, 2608.0f};
const float kOkResultPos[2] = {1536.0f, 3548.0f};
const float kStarPos[2] = {140.0f, 3360.0f};
const float kSeatTextPos[2][2] = {{192.0f, 516.0f}, {192.0f, 900.0f}};
const int kTurnTextWrap = 1040;  // text units: (3072 - 1336 - 72) / 1.6
const float kSeatTextScale = 1.2f, kSeatTextLeastScale = 1.0f;
const float kScreenMargin = 16.0f;  // what a text centred near an edge keeps from it
const float kAvatarScale = 0.66f;
const float kHandScale = 2.0f;
const int kHiddenButtonFrame = 1;  // the look a red or blue button gets when hidden
const float kOwnScale = 0.0f;       // Make keeps the scale the widget gave itself
const int kChatInputDepth = 10;     // above the cards, under the shared keyboard

// The cast is unchecked: pass only tasks whose node is a 2D transform. Null tasks give null, which
// Place, Scale and Visible rely on to skip missing items.
pum_c2DTransform* Node(const pum_cTask* task) {
  return task ? static_cast<pum_c2DTransform*>(task->transformNode) : nullptr;
}

void Place(const pum_cTask* task, const float pos[2]) {
  if (pum_c2DTransform* n = Node(task)) n->SetPos(pos[0], pos[1]);
}

void Scale(const pum_cTask* task, float s) {
  if (pum_c2DTransform* n = Node(task)) n->SetScale(s, s);
}

// Shown and hidden: the task's active flag and its node's visible flag together.
void Show(pum_cTask* task, bool on) {
  if (task) task->SetVisible(on);
}

// Visible and invisible: the node's flag alone (the task stays as it is).
void Visible(const pum_cTask* task, bool on) {
  if (pum_c2DTransform* n = Node(task)) n->visible = on ? 1 : 0;
}

void Frame(pum_c2DItemEx* item, int frame) {
  if (item && item->GetFrame() != frame) item->SetFrame(frame);
}

// The red and blue buttons draw their sprite in the child "PartButton".
void PartFrame(pum_cTask* button, int frame) {
  // A lookup that yields the button itself is skipped, so the frame meant for the child never
  // lands on the button's own sprite.
  if (!button) return;
  pum_c2DItemEx* part = dynamic_cast<pum_c2DItemEx*>(button->FindByName("PartButton"));
  if (part && part != button) Frame(part, frame);
}

// A text is laid out again only when it changed.
void Text(pum_c2DText* item, const char* text) {
  if (item && strcmp(item->GetText(), text) != 0) item->Rebuild(text, true, false);
}

// Creates a child and hands it back as T, or null with a message on stderr when its class is
// another one. A scale of 0 (kOwnScale) skips the Scale call and leaves what the widget's Load
// set.
template <class T>
T* Make(pum_cTask* screen, const char* name, const char* type, const core_cParamList& params, const float pos[2],
        float scale) {
  pum_cTask* task = screen->CreateChild(name, type, 1, &params, true, 0);
  T* item = dynamic_cast<T*>(task);
  if (task && !item) fprintf(stderr, "table: item \"%s\" is no %s\n", name, type);
  Place(item, pos);
  if (scale > 0.0f) Scale(item, scale);
  return item;
}

// A null sprite or a negative frame leaves its parameter out altogether, so the widget falls back
// on its own default instead of receiving a made-up value.
core_cParamList Sprite(const char* sprite, int frame) {
  core_cParamList params;
  if (sprite) params.Set("Spr", sprite);
  if (frame >= 0) params.SetInt("Frame", frame);
  return params;
}

core_cParamList Caption(const char* key) {
  core_cParamList params;
  params.Set("Text", key);
  return params;
}

pum_c2DText* MakeText(pum_cTask* screen, const char* name, const float pos[2], float scale, int justifyX, int zoneW,
                      int zoneH, int interLine) {
  core_cParamList params;
  params.Set("Fnt", "fira");
  pum_c2DText* text = Make<pum_c2DText>(screen, name, "2DText", params, pos, scale);
  if (!text) return nullptr;
  text->SetInterChar(6);
  text->SetJustify(justifyX, 2);
  // A zone width of 0 means no zone is set at all; the deck count is made that way.
  if (zoneW > 0) text->SetTextZone(zoneW, zoneH);
  text->SetInterLine(interLine);
  return text;
}

// The hand cards are drawn at scale 2: their zone covers the frame drawn.
void HandZone(pum_cButton* card) {
  if (!card || !card->GetInput() || !card->GetGraphic()) return;
  int w = card->GetGraphic()->GetFrameWidth(), h = card->GetGraphic()->GetFrameHeight();
  // The full frame size on each side of the centre gives twice the frame: a 100 by 150 frame gets
  // -100..100 by -150..150. This holds only while kHandScale is 2, so change both together.
  card->GetInput()->SetRect(-w, -h, w, h);
}

void HideChat(const TableScreenItems& items) {
  Show(items.textBox, false);
  Visible(items.chatInput, false);
  for (pum_c2DText* line : items.chatLines) Visible(line, false);
}

// Turn text and message normally exclude each other: a message hides the turn text except while
// waiting, when both stay. The lower text is the hand's result or, failing that, the waiting list.
void DrawTexts(const TableContext& c, const TableScreenItems& items) {
  const TableView& v = c.table->view;
  char text[1024];
  TableTurnTextFormat(c, text, sizeof text);
  Text(items.turnText, text);
  Place(items.turnText, v.result ? kResultTitlePos : kTurnTextPos);
  Scale(items.turnText, 1.6f);
  bool message = TableMessageTextFormat(c, text, sizeof text) != 0;
  // Without a message the old text is left in place and only made invisible, which spares a new
  // layout.
  if (message) Text(items.messageText, text);
  Visible(items.messageText, message);
  Visible(items.turnText, !message || v.waiting);
  Visible(items.star, v.starShown != 0);
  Place(items.star, kStarPos);

  char result[2048];
  // Stays empty when there is neither a result nor a wait; the item is then hidden with its last
  // text kept.
  result[0] = 0;
  if (v.result) {
    TableResultTextFormat(*c.game, result, sizeof result);
    if (items.result) items.result->SetTextZone(2000, 2000);
  } else if (v.waiting) {
    TableWaitingTextFormat(c, result, sizeof result);
  }
  if (result[0]) Text(items.result, result);
  Visible(items.result, result[0] != 0);
}

// The seat texts are centred on the avatars by the left edge: a name too wide
// for that room shrinks a little, then moves right rather than leave the screen.
void PlaceSeatText(pum_c2DText* text, const float pos[2]) {
  // With pos[0] at 192 and a margin of 16 the room is 2 * 176 = 352. A width of 300 would take 360
  // at scale 1.2, so it shrinks to 352 / 300 = 1.17 and stays centred on 192. A width of 400 would
  // need 0.88, stops at the least scale 1.0, and its centre moves to 400 / 2 + 16 = 216. A width
  // of 0 never reaches the division.
  const float width = static_cast<float>(text->GetWrapWidth());
  float scale = kSeatTextScale, at[2] = {pos[0], pos[1]};
  if (width * scale > 2.0f * (pos[0] - kScreenMargin)) {
    scale = std::max(kSeatTextLeastScale, 2.0f * (pos[0] - kScreenMargin) / width);
    at[0] = std::max(pos[0], width * scale / 2.0f + kScreenMargin);
  }
  Place(text, at);
  Scale(text, scale);
}

void DrawSeats(const TableContext& c, const TableScreenItems& items) {
  const TableView& v = c.table->view;
  bool playing = !v.waiting && !v.result;
  for (int seat = 0; seat < 2; ++seat) {
    // The seats' pictures stay with their texts while a hand is played.
    Visible(items.avatars[seat], playing);
    Scale(items.avatars[seat], kAvatarScale);
    pum_c2DText* info = items.seatTexts[seat];
    if (!info) continue;
    char text[128];
    TableSeatTextFormat(*c.game, seat, text, sizeof text);
    Text(info, text);
    PlaceSeatText(info, kSeatTextPos[seat]);
    // Only the seat whose turn it is blinks; the other seat's text stays steady.
    bool blinkedOff = v.seatTextBlinkOff && static_cast<uint32_t>(seat) == c.game->turnSeat;
    Visible(info, playing && !blinkedOff);
  }
}

void DrawButtons(const TableScreenItems& items, const TableView& v) {
  Show(items.home, true);
  Show(items.quitter, v.waiting != 0);
  Place(items.quitter, kQuitterPos);
  Show(items.disk, v.diskShown != 0);
  Place(items.ok, v.result ? kOkResultPos : kOkPos);
  // Frame 1 is also the one MakeSprite creates the part with. Setting it while the button is
  // hidden means a button that LookClick left on frame 0 comes back with its first look.
  if (!v.okShown) PartFrame(items.ok, kHiddenButtonFrame);
  Show(items.ok, v.okShown != 0);
  if (!v.jouerShown) PartFrame(items.jouer, kHiddenButtonFrame);
  Show(items.jouer, v.jouerShown != 0);
}

// Draws the played card and the captured cards on their way. The capture lists are indexed by
// order of capture, the flying items by table slot, and slotsTaken links the two.
void DrawCapture(const TableContext& c, const TableScreenItems& items) {
  const GameData& g = *c.game;
  const TableView& v = c.table->view;
  if (items.anim) {
    Frame(items.anim, v.animFrame);
    Place(items.anim, v.animPos);
  }
  Show(items.anim, v.animShown != 0);
  bool flies[GAMEDATA_TABLE_SLOTS] = {};
  uint32_t taken = v.flying ? g.cardsTaken : 0;
  // The count comes from the record, so it is capped before it indexes the capture lists; a slot
  // number out of range is skipped in the loop below.
  if (taken > GAMEDATA_TABLE_SLOTS) taken = GAMEDATA_TABLE_SLOTS;
  for (uint32_t i = 0; i < taken; ++i) {
    uint8_t slot = g.slotsTaken[i];
    if (slot >= GAMEDATA_TABLE_SLOTS || !items.flying[slot]) continue;
    const GameCapturePos& from = g.captureStart[i];
    const GameCapturePos& to = g.captureEnd[i];
    float p = v.captureProgress;
    // Straight line between the two points: from x 100 to x 500 at progress 0.25 the card stands
    // at 200. Progress 0 is the start, 1 the end.
    const float pos[2] = {from.x + (to.x - from.x) * p, from.y + (to.y - from.y) * p};
    // The picture comes from tableBeforeCapture rather than from table, which TableDrawTable shows
    // as it stands now.
    Frame(items.flying[slot], TableCardFrame(g.tableBeforeCapture[slot]));
    Place(items.flying[slot], pos);
    flies[slot] = true;
  }
  // Marking first and showing here gives each flying item one Show per frame, and hides those left
  // from an earlier capture as soon as flying ends.
  for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) Show(items.flying[s], flies[s]);
}

template <size_t N>
int IndexOf(pum_cButton* const (&list)[N], const pum_cTask* child) {
  for (size_t i = 0; i < N; ++i) {
    if (list[i] && list[i] == child) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void TableScreenBuild(pum_cTask* screen, int theme, const int avatars[2], TableScreenItems* out) {
  TableScreenItems& it = *out;
  // Cleared before the early return, so without a screen the caller still gets null items, which
  // the drawing functions accept. The plain memset suits a struct that holds nothing but pointers.
  memset(&it, 0, sizeof it);
  if (!screen) return;
  const float centre[2] = {1536.0f, 2048.0f};
  const char* background = theme >= 0 && theme < 5 ? kThemeBackgrounds[theme] : nullptr;
  it.logo = Make<pum_c2DItemEx>(screen, "Logo", "2DItemEx", Sprite(background, -1), centre, 4.0f);

  const float textBoxPos[2] = {1536.0f, 3060.0f};
  // The text box widget stretches its sprite into the input line's frame.
  it.textBox = Make<pum_cButton>(screen, "TextBox", "FenzoTextButton", Sprite("textbox", 0), textBoxPos, kOwnScale);
  const float inputPos[2] = {1536.0f, 2984.0f};
  it.chatInput = MakeText(screen, "Text1", inputPos, 1.6f, 2, 2000, 1000, 0);
  // The hand cards stand across the input line: what the player types is drawn over them.
  if (pum_c2DTransform* n = Node(it.chatInput)) n->SetDepth(kChatInputDepth);
  for (int i = 0; i < TABLE_CHAT_LINES; ++i) {
    const float pos[2] = {60.0f, 2123.0f - 60.0f * static_cast<float>(i)};
    it.chatLines[i] = MakeText(screen, "Texti", pos, 2.0f, 0, 5000, 50, -10);
  }

  const float homePos[2] = {160.0f, 140.0f};
  it.home = Make<pum_cButton>(screen, "HomeButton", "FenzoButton", Sprite("button_home", 0), homePos, 1.0f);
  for (int seat = 0; seat < 2; ++seat) {
    char sprite[32];
    snprintf(sprite, sizeof sprite, "avatar%d", avatars[seat]);
    float pos[2];
    TablePlayedCardPosition(seat, pos);
    // Only the height is taken from the played card's position; x is the column kSeatTextPos uses,
    // so picture and seat text share a centre line.
    pos[0] = 192.0f;
    it.avatars[seat] = Make<pum_c2DItemEx>(screen, "Avatar", "2DItemEx", Sprite(sprite, 0), pos, kAvatarScale);
  }
  it.quitter = Make<pum_cButton>(screen, "Quitter", "FenzoMainButton", Caption("TR006"), kQuitterPos, 1.0f);

  float pos[2];
  for (int h = 0; h < GAMEDATA_HAND_SLOTS; ++h) {
    TableHandCardPosition(h, 0, pos);
    it.hand[h] = Make<pum_cButton>(screen, "Main", "FenzoCarte", Sprite(kCardSprite, -1), pos, kHandScale);
    // Replaces the zone the widget came with, so it has to come after Make.
    HandZone(it.hand[h]);
    Show(it.hand[h], false);
  }
  for (int j = 0; j < TABLE_DECK_PILE_CARDS; ++j) {
    TableDeckCardPosition(j, pos);
    it.deck[j] = Make<pum_cButton>(screen, "tasDroite", "FenzoMediumCarte", Sprite(kCardSprite, TABLE_FRAME_BACK), pos,
                                   1.0f);
    // Visible and not Show: the pile's tasks stay active while their pictures are hidden, unlike
    // the table slots and hand cards.
    Visible(it.deck[j], false);
  }
  for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) {
    TableSlotPosition(s, 0, pos);
    it.slots[s] = Make<pum_cButton>(screen, "Tapis", "FenzoMediumCarte", Sprite(kCardSprite, TABLE_FRAME_EMPTY), pos,
                                    1.0f);
    Show(it.slots[s], false);
  }
  TablePlayedCardPosition(0, pos);
  it.anim = Make<pum_cButton>(screen, "anim", "FenzoCarte", Sprite(kCardSprite, 0), pos, 1.0f);
  Show(it.anim, false);
  // Made after the slots and the played card, so that the cards in flight pass over both.
  for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) {
    TableSlotPosition(s, 0, pos);
    it.flying[s] = Make<pum_cButton>(screen, "TapisAnim", "FenzoMediumCarte", Sprite(kCardSprite, -1), pos, 1.0f);
    Show(it.flying[s], false);
  }

  const float diskPos[2] = {160.0f, 1384.0f};
  it.disk = Make<pum_cButton>(screen, "Disk", "FenzoButton", Sprite("button_save", 0), diskPos, 1.0f);
  Show(it.disk, false);
  it.ok = Make<pum_cButton>(screen, "Ok", "FenzoGameButton", Caption("TR017"), kOkPos, 1.0f);
  Show(it.ok, false);
  // Wrapped before the screen's right edge: a long seat name goes to a second line.
  it.turnText = MakeText(screen, "PartText", kTurnTextPos, 1.6f, 0, kTurnTextWrap, 1000, -50);
  const float messagePos[2] = {1536.0f, 3876.0f};
  it.messageText = MakeText(screen, "PartText", messagePos, 2.0f, 2, 2000, 1000, 0);
  const float resultPos[2] = {20.0f, 1608.0f};
  it.result = MakeText(screen, "Resultat", resultPos, 1.6f, 0, 2000, 4000, -20);
  for (int seat = 0; seat < 2; ++seat) {
    it.seatTexts[seat] = MakeText(screen, "PlayerInfos", kSeatTextPos[seat], 1.0f, 2, 1300, 600, -50);
  }
  TableDeckCountPosition(pos);
  it.deckCount = MakeText(screen, "TasInfos", pos, 2.4f, 2, 0, 0, 0);
  Visible(it.deckCount, false);
  const float jouerPos[2] = {1536.0f, 2560.0f};
  // The only place that positions this button; DrawButtons changes its frame and visibility but
  // never moves it.
  it.jouer = Make<pum_cButton>(screen, "Jouer", "FenzoMainButtonBleu", Caption("TR113"), jouerPos, 1.0f);
  Show(it.jouer, false);
  const float starPos[2] = {2072.0f, 2800.0f};
  // This place is temporary: DrawTexts moves the star to kStarPos on each frame.
  it.star = Make<pum_c2DItemEx>(screen, "Star", "2DItemEx", Sprite("fleche", 0), starPos, 1.0f);
  Visible(it.star, false);
  HideChat(it);
}

void TableDrawDeck(const TableContext& c, const TableScreenItems& items, int show) {
  char count[16];
  snprintf(count, sizeof count, "%u", static_cast<unsigned>(c.game->deckCount));
  Text(items.deckCount, count);
  float pos[2];
  TableDeckCountPosition(pos);
  Place(items.deckCount, pos);
  Visible(items.deckCount, show != 0);
  for (int j = 0; j < TABLE_DECK_PILE_CARDS; ++j) {
    Frame(items.deck[j], TABLE_FRAME_BACK);
    TableDeckCardPosition(j, pos);
    Place(items.deck[j], pos);
    Visible(items.deck[j], show != 0);
  }
}

// The mark is handed to TableSlotPosition, so a marked slot changes its place by being placed
// again here. Frames and places are set even when show is 0, and are then ready when the cards
// reappear.
void TableDrawTable(const TableContext& c, const TableScreenItems& items, int show) {
  for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) {
    Frame(items.slots[s], TableCardFrame(c.game->table[s]));
    float pos[2];
    TableSlotPosition(s, c.table->tableMarks[s], pos);
    Place(items.slots[s], pos);
    Show(items.slots[s], show != 0);
  }
}

void TableDrawHands(const TableContext& c, const TableScreenItems& items, int seat, int show) {
  // A seat number other than 1 falls back to seat 0, which keeps the index into hands within its
  // two rows.
  if (seat != 1) seat = 0;
  for (int h = 0; h < GAMEDATA_HAND_SLOTS; ++h) {
    uint8_t code = c.game->hands[seat][h];
    // Both an empty slot (code 0) and a code that has no picture of its own are hidden, whatever
    // show says.
    if (code == 0 || TableCardFrame(code) == TABLE_FRAME_EMPTY) {
      Show(items.hand[h], false);
      continue;
    }
    Frame(items.hand[h], TableCardFrame(code));
    float pos[2];
    // handMarks has no seat index: the marks belong to the one hand on display.
    TableHandCardPosition(h, c.table->handMarks[h], pos);
    Place(items.hand[h], pos);
    Scale(items.hand[h], kHandScale);
    Show(items.hand[h], show != 0);
  }
}

// The box runs first and its shown flag is read afterwards, so a change it makes this frame is
// drawn in the same frame. While waiting, the box is not run at all.
void TableScreenChat(const TableContext& c, TableChatBox* box, const TableScreenItems& items) {
  const bool running = !c.table->view.waiting;
  if (running) TableChatBoxFrame(box, GameChat(), c.session->SoloFlag == 0);
  const bool shown = running && box->shown;
  // Shown and enabled: the screen before may have left it disabled.
  if (pum_cTask* keyboard = GetGameKeyboard()) MenuShow(keyboard, shown && box->keyboardOpen);
  // Written before the early return, so the flag drops to 0 as soon as the chat is not shown and
  // cannot keep the table locked.
  c.table->keyboardOpen = shown && box->keyboardOpen ? 1 : 0;
  if (!shown) return;
  Show(items.textBox, true);
  Text(items.chatInput, box->input.text);
  Visible(items.chatInput, true);
  // The hand's result is written over the lines' place: they wait under it.
  const bool result = c.game->step >= GAMESTEP_RESULT;
  for (int i = 0; i < TABLE_CHAT_LINES; ++i) {
    const float pos[2] = {TableChatLineX, TableChatLineY(i)};
    Place(items.chatLines[i], pos);
    Scale(items.chatLines[i], TableChatLineScale);
    Text(items.chatLines[i], box->lines[i]);
    Visible(items.chatLines[i], !result);
  }
}

int TableScreenChatButton(const TableContext& c, TableChatBox* box) {
  // Marks left standing would keep their cards in the marked position, since TableDrawHands passes
  // them to TableHandCardPosition on each frame.
  if (TableChatBoxKeyboardButton(box, GameChat())) memset(c.table->handMarks, 0, sizeof c.table->handMarks);
  return 1;
}

void TableScreenDraw(const TableContext& c, const TableScreenItems& items) {
  const TableView& v = c.table->view;
  // Has to come first and in each frame: TableScreenChat shows the chat items but leaves hiding
  // them to this call.
  HideChat(items);
  DrawTexts(c, items);
  DrawSeats(c, items);
  DrawButtons(items, v);
  TableDrawDeck(c, items, v.showCards);
  TableDrawTable(c, items, v.showCards);
  TableDrawHands(c, items, c.session->OwnSeat, v.showCards);
  DrawCapture(c, items);
}

TableItem TableScreenItemOf(const TableScreenItems& items, const pum_cTask* child, int* index) {
  int unused = 0;
  int& i = index ? *index : unused;
  i = 0;
  // Without this test a null child would match the first item that could not be made, and so count
  // as a click on it.
  if (!child) return kTableOtherItem;
  if (child == items.home) return kTableHome;
  if (child == items.quitter) return kTableQuitter;
  if (child == items.ok) return kTableOk;
  if (child == items.disk) return kTableDisk;
  if (child == items.textBox) return kTableTextBox;
  if (child == items.jouer) return kTableJouer;
  // The fifth card of the pile deals.
  if (child == items.deck[TABLE_DECK_PILE_CARDS - 1]) return kTableDeck;
  if ((i = IndexOf(items.slots, child)) >= 0) return kTableSlot;
  if ((i = IndexOf(items.hand, child)) >= 0) return kTableHand;
  // The failed searches above left -1 in the caller's index; callers are promised 0 for other
  // items.
  i = 0;
  return kTableOtherItem;
}
