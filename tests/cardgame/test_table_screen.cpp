// The table screen's items over the game's real sprites (headless): the card
// display's places, frames and flags read back from the items, the capture's
// played and flying cards, the buttons and texts the view names, and clicks
// mapped back to the table's commands.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cardgame/game_main.h"
#include "cardgame/table_menus.h"
#include "cardgame/table_screen.h"
#include "cardgame/widgets.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"
#include "tests/cardgame/sprite_scene_fixture.h"
#include "tests/cardgame/switch_recorder.h"
#include "tests/cardgame/test_support.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/scene/scene_fixture.h"

namespace {

// Each test starts from a reset game, a zeroed session and table, and a full set of items built
// under a root node. A test then writes game or table state, calls one of the draw functions on c,
// and reads places, frames and flags back from the items. The fixtures derived from it add fonts
// or whole screens.
class TableScreen : public GameSpriteScene {
 protected:
  void SetUp() override {
    GameSpriteScene::SetUp();
    // A fatal failure inside the base SetUp only returns from that function, so it is tested here
    // before anything else is built on it.
    if (HasFatalFailure()) return;
    core_cParamList none;
    screen = kwCreateTask("MenuGame", "2DNode", &none);
    ASSERT_NE(nullptr, screen);
    kwSetRootTask(screen);
    screen->Init(false);
    cardtest::ResetGame(0);
    // The session and table members have no initialisers. Clearing them here means a test sets
    // just the fields it needs, and c points at them, so later changes reach the draw calls.
    memset(&session, 0, sizeof session);
    memset(&table, 0, sizeof table);
    c = TableContext{GetGameData(), &session, &table, GetSaveData(), nullptr, nullptr};
    BeforeBuild();
    const int avatars[2] = {3, 7};
    TableScreenBuild(screen, 4, avatars, &items);
  }
  // Runs after the context is filled and before the items are made, so an override can supply what
  // the items need when they are created, such as fonts.
  virtual void BeforeBuild() {}
  // The cast is unchecked: it holds only for tasks whose transformNode is a pum_c2DTransform.
  static pum_c2DTransform* Node(const pum_cTask* t) { return static_cast<pum_c2DTransform*>(t->transformNode); }
  // A task without a transform node counts as invisible. Only the task's own flag is read, so a
  // hidden parent does not show up here.
  static bool Visible(const pum_cTask* t) { return t->transformNode && t->transformNode->visible; }
  // Needs both flags. Tests use it for items that must also be active, and Visible where only the
  // drawing matters.
  static bool Shown(const pum_cTask* t) { return t->active && Visible(t); }
  static void ExpectAt(const pum_cTask* t, float x, float y, const char* what) {
    ASSERT_NE(nullptr, t) << what;
    EXPECT_FLOAT_EQ(x, Node(t)->x) << what;
    EXPECT_FLOAT_EQ(y, Node(t)->y) << what;
  }

  pum_cTask* screen = nullptr;
  GameSession session;
  TableState table;
  TableContext c;
  TableScreenItems items;
};

TEST_F(TableScreen, EveryItemIsMadeWithTheCardSprites) {
  EXPECT_NE(nullptr, items.logo);
  EXPECT_NE(nullptr, items.home);
  EXPECT_NE(nullptr, items.ok);
  EXPECT_NE(nullptr, items.disk);
  EXPECT_NE(nullptr, items.jouer);
  for (pum_cButton* card : items.slots) {
    ASSERT_NE(nullptr, card);
    ASSERT_NE(nullptr, card->GetGraphic());
    EXPECT_EQ(42, card->GetGraphic()->GetFrameCount());
  }
  for (pum_cButton* card : items.hand) ASSERT_NE(nullptr, card);
  // The hand is drawn at scale 2: its zone is the whole drawn card.
  float rect[4];
  // The rectangle comes back as left, top, right, bottom, while the frame sizes below are
  // unscaled, hence the factor of 2 in the comparison.
  items.hand[0]->GetInput()->GetScreenRect(rect);
  int w = items.hand[0]->GetGraphic()->GetFrameWidth(), h = items.hand[0]->GetGraphic()->GetFrameHeight();
  EXPECT_FLOAT_EQ(static_cast<float>(2 * w), rect[2] - rect[0]);
  EXPECT_FLOAT_EQ(static_cast<float>(2 * h), rect[3] - rect[1]);
  EXPECT_FALSE(Shown(items.textBox)) << "no chat in a solo game";
  // The chat's text box keeps its widget's stretch: a frame as wide as the lobby's.
  EXPECT_FLOAT_EQ(8.8f, Node(items.textBox)->scaleX);
  EXPECT_FLOAT_EQ(1.0f, Node(items.textBox)->scaleY);
  // The hand cards stand across the input line: the typed text is drawn over them (a deeper node later).
  for (pum_cButton* card : items.hand)
    EXPECT_GT(Node(items.chatInput)->GetComposedDepth(), Node(card)->GetComposedDepth());
  for (pum_c2DText* line : items.chatLines) EXPECT_FALSE(Visible(line));
}

TEST_F(TableScreen, TableSlotsStandInTwoRowsWithTheirCardsAndRaisedWhenMarked) {
  cardtest::SetTable({});
  GetGameData()->table[0] = 5;
  GetGameData()->table[9] = 27;
  // The marked slot is an empty one, which shows that raising depends on the mark and not on a
  // card being there.
  table.tableMarks[3] = 1;
  TableDrawTable(c, items, 1);
  // Slots 0 to 7 form the upper row and 8 to 15 the lower, 380 apart: slot 9 is second in its row,
  // so x = 220 + 380 = 600. A mark lifts a slot by 40, so slot 3 goes from 1968 to 1928. A card's
  // frame is its number less one, as in 27 giving 26, and card 0 gives the empty frame.
  struct Row {
    int slot;
    float x, y;
    int frame;
  } rows[] = {{0, 220, 1968, 4}, {9, 600, 2500, 26}, {3, 1360, 1928, TABLE_FRAME_EMPTY},
              {7, 2880, 1968, TABLE_FRAME_EMPTY}, {15, 2880, 2500, TABLE_FRAME_EMPTY}};
  for (const Row& r : rows) {
    ExpectAt(items.slots[r.slot], r.x, r.y, "slot");
    EXPECT_EQ(r.frame, items.slots[r.slot]->GetFrame()) << "slot " << r.slot;
    EXPECT_TRUE(Shown(items.slots[r.slot])) << "empty slots stay clickable";
  }
  int empty = 0;
  for (pum_cButton* s : items.slots) empty += s->GetFrame() == TABLE_FRAME_EMPTY;
  // Two of the 16 slots hold cards, which leaves 14.
  EXPECT_EQ(14, empty);
}

TEST_F(TableScreen, TheHandKeepsItsPlacesAndHidesEmptySlots) {
  cardtest::SetHand(0, {12, 0, 40});
  // The other seat holds different cards, so drawing the wrong hand would give frames 0 and 2 in
  // place of 11 and 39.
  cardtest::SetHand(1, {1, 2, 3});
  table.handMarks[2] = 1;
  TableDrawHands(c, items, 0, 1);
  ExpectAt(items.hand[0], 1176, 3328, "hand 0");
  EXPECT_EQ(11, items.hand[0]->GetFrame());
  EXPECT_FLOAT_EQ(2.0f, Node(items.hand[0])->scaleX);
  EXPECT_FALSE(Shown(items.hand[1]));
  // Shown is false when either flag is off, so the active flag is checked by itself: unlike an
  // empty table slot, an empty hand slot is inactive.
  EXPECT_FALSE(items.hand[1]->active);
  // Hand places are 720 apart, so the third is at 1176 + 2 * 720 = 2616, and its mark lifts it by
  // 40 from 3328.
  ExpectAt(items.hand[2], 2616, 3288, "hand 2 marked");
  EXPECT_EQ(39, items.hand[2]->GetFrame());
  EXPECT_TRUE(Shown(items.hand[2]));
}

TEST_F(TableScreen, TheDeckShowsFiveBacksAndItsCountEvenWhenEmpty) {
  // The same items are drawn twice, so the second pass also proves that the text changes from 36
  // to 0 while the pile stays as it was.
  for (uint32_t count : {36u, 0u}) {
    GetGameData()->deckCount = count;
    TableDrawDeck(c, items, 1);
    for (int j = 0; j < TABLE_DECK_PILE_CARDS; ++j) {
      ExpectAt(items.deck[j], 456.0f + 16.0f * j, 3392, "deck card");
      EXPECT_EQ(TABLE_FRAME_BACK, items.deck[j]->GetFrame());
      EXPECT_TRUE(Visible(items.deck[j]));
    }
    EXPECT_STREQ(std::to_string(count).c_str(), items.deckCount->GetText());
    ExpectAt(items.deckCount, 516, 3192, "deck count");
    EXPECT_TRUE(Visible(items.deckCount));
  }
}

TEST_F(TableScreen, WithoutShowEveryCardIsInvisibleAndTableAndHandInactive) {
  // Real cards are set on the table and in the hand, so it is the show argument of 0 that hides
  // them and not their being empty.
  cardtest::SetTable({1, 2, 3});
  cardtest::SetHand(0, {4, 5, 6});
  TableDrawDeck(c, items, 0);
  TableDrawTable(c, items, 0);
  TableDrawHands(c, items, 0, 0);
  for (pum_cButton* d : items.deck) EXPECT_FALSE(Visible(d));
  for (pum_cButton* s : items.slots) EXPECT_FALSE(Visible(s) || s->active);
  for (pum_cButton* h : items.hand) EXPECT_FALSE(Visible(h) || h->active);
  EXPECT_FALSE(Visible(items.deckCount));
}

// The items with the game's fonts: their texts are laid out.
class TableScreenTexts : public TableScreen {
 protected:
  void BeforeBuild() override {
    kwPackSetEmbedded(kwEmbeddedPackData, kwEmbeddedPackSize);
    ASSERT_EQ(1, kwPackMountEmbedded());
    // The font table is opened by file name, so the embedded pack has to be mounted first.
    kwSetFontTable(new pum_cFontTable("Fontes.bin"));
    ASSERT_GT(kwGetFontTable()->GetFontCount(), 0);
  }
  void TearDown() override {
    kwTaskRegistryShutdown();  // the texts let their fonts go before the table does
    GameFontTableShutdown();
    TableScreen::TearDown();
  }
};

// The seat texts stand centred on the avatars, by the screen's left edge: a
// short name keeps the text's place and scale, the longest names shrink a
// little and move right to stay on the screen.
TEST_F(TableScreenTexts, ALongSeatNameStaysOnTheScreen) {
  GameData& g = *GetGameData();
  session.SoloFlag = 1;
  session.GameAllSeatsSeen = 1;
  g.step = 2;
  const struct {
    const char* name;
    bool shrinks;
  } cases[] = {{"ANA", false}, {"ROBOT0", false}, {"MAXIMILIANOVIC", true}, {"WWWWWWWWWWWWWW", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    strcpy(g.seatNames[0], k.name);
    TableScreenDraw(c, items);
    pum_c2DText* info = items.seatTexts[0];
    // A width above zero proves the name was laid out. Without it the left end check below would
    // pass for any x that is not negative.
    ASSERT_GT(info->GetWrapWidth(), 0);
    const float scale = Node(info)->scaleX, x = Node(info)->x;
    EXPECT_FLOAT_EQ(516, Node(info)->y);
    if (k.shrinks) {
      EXPECT_LT(scale, 1.2f);
      EXPECT_GE(scale, 1.0f) << "still read as the other seat's";
    } else {
      EXPECT_FLOAT_EQ(1.2f, scale);
      EXPECT_FLOAT_EQ(192, x);
    }
    // x is the text's centre, so half the scaled width lies to its left. At the normal place and
    // scale a width of 320 just fits, as 320 * 1.2 / 2 = 192; anything wider has to shrink or move
    // right.
    EXPECT_GE(x - info->GetWrapWidth() * scale / 2, 0.0f) << "the name's left end on the screen";
  }
}

// A frame of the real step machine drawn: the capture's cards on their way,
// and the buttons and texts of the view.
TEST_F(TableScreen, ACaptureShowsThePlayedCardAndItsCardsOnTheirWay) {
  GameData& g = *GetGameData();
  cardtest::SetTable({7, 0, 0, 3});
  cardtest::SetHand(0, {10, 21, 22});
  cardtest::SetHand(1, {11, 12, 13});
  g.step = 3;
  g.turnSeat = g.actingSeat = 0;
  session.SoloFlag = 1;
  session.GameAllSeatsSeen = 1;
  strcpy(g.seatIds[1], "0xffffffff");
  double now = 100.0;
  TableHooks hooks{};
  // The lambda captures nothing, so it reaches the local clock through this static pointer, which
  // is valid only while the test runs.
  static double* clock;
  clock = &now;
  hooks.now = [] { return *clock; };
  c.hooks = &hooks;
  // The marks name the cards to take and must be set before the hand card is played.
  table.tableMarks[0] = table.tableMarks[3] = 1;
  ASSERT_EQ(1, TableCommand(c, kTableHand, 0));  // 7 + 3 = 10
  ASSERT_EQ(4u, g.step);
  // This frame starts the movement at 100.0. The next one comes 0.3 later, when each card should
  // be near the middle of its path.
  TableFrame(c, 0);
  now += 0.3;  // half way
  TableFrame(c, 0);
  TableScreenDraw(c, items);
  EXPECT_TRUE(Shown(items.anim));
  EXPECT_EQ(9, items.anim->GetFrame());
  ExpectAt(items.anim, 792, 512, "played card at the own seat");
  for (int i = 0; i < 2; ++i) {
    // The flying items are indexed by table slot, but captureStart and captureEnd by order of
    // capture, so slotsTaken links the two.
    int slot = g.slotsTaken[i];
    ASSERT_TRUE(Shown(items.flying[slot])) << slot;
    // The expected face comes from the table as it stood before the capture.
    EXPECT_EQ(TableCardFrame(g.tableBeforeCapture[slot]), items.flying[slot]->GetFrame());
    float mid[2] = {(g.captureStart[i].x + g.captureEnd[i].x) / 2, (g.captureStart[i].y + g.captureEnd[i].y) / 2};
    EXPECT_NEAR(mid[0], Node(items.flying[slot])->x, 1.0f);
    EXPECT_NEAR(mid[1], Node(items.flying[slot])->y, 1.0f);
  }
  int flying = 0;
  for (pum_cButton* f : items.flying) flying += Shown(f);
  EXPECT_EQ(2, flying);
  EXPECT_FALSE(Shown(items.ok));
  EXPECT_FALSE(Shown(items.disk));
  EXPECT_TRUE(Shown(items.home));
  EXPECT_FALSE(Shown(items.quitter));
  ExpectAt(items.turnText, 1336, 72, "turn text");
}

TEST_F(TableScreen, TheResultHidesTheCardsAndOffersOk) {
  GameData& g = *GetGameData();
  strcpy(g.seatNames[0], "Ana");
  strcpy(g.seatNames[1], "ROBOT1");
  g.step = GAMESTEP_RESULT;
  g.actingSeat = 0;
  session.SoloFlag = 1;
  session.GameAllSeatsSeen = 1;
  // The view is filled in by hand and no step is run, so this test covers the drawing alone.
  table.view.result = 1;
  table.view.okShown = 1;
  table.view.turnText = kTableTurnResult;
  TableScreenDraw(c, items);
  EXPECT_TRUE(Shown(items.ok));
  ExpectAt(items.ok, 1536, 3548, "Ok in the result");
  ExpectAt(items.turnText, 1136, 0, "result title");
  EXPECT_TRUE(Visible(items.result));
  EXPECT_NE(nullptr, strstr(items.result->GetText(), "Ana"));
  for (pum_cButton* s : items.slots) EXPECT_FALSE(Visible(s));
  for (pum_c2DText* t : items.seatTexts) EXPECT_FALSE(Visible(t));
  // Hidden again, the red button keeps the look of a hidden one.
  table.view = TableView{};
  g.step = 0;
  TableScreenDraw(c, items);
  EXPECT_FALSE(Shown(items.ok));
  auto* ok = dynamic_cast<FenzoCaptionButton*>(items.ok);
  ASSERT_NE(nullptr, ok);
  EXPECT_EQ(1, ok->GetSprite()->GetFrame());
}

TEST_F(TableScreen, ClicksMapToTheTablesCommands) {
  struct Case {
    const pum_cTask* child;
    TableItem item;
    int index;
  } cases[] = {
      {items.home, kTableHome, 0},       {items.quitter, kTableQuitter, 0}, {items.ok, kTableOk, 0},
      {items.disk, kTableDisk, 0},       {items.textBox, kTableTextBox, 0}, {items.jouer, kTableJouer, 0},
      {items.deck[4], kTableDeck, 0},    {items.deck[0], kTableOtherItem, 0}, {items.slots[0], kTableSlot, 0},
      {items.slots[15], kTableSlot, 15}, {items.hand[2], kTableHand, 2},    {items.anim, kTableOtherItem, 0},
      {items.logo, kTableOtherItem, 0},  {nullptr, kTableOtherItem, 0},
  };
  for (const Case& k : cases) {
    // Starting from -1 shows that the lookup writes an index in every case, including 0 for single
    // items, unmapped items and null.
    int index = -1;
    EXPECT_EQ(k.item, TableScreenItemOf(items, k.child, &index));
    EXPECT_EQ(k.index, index);
  }
}

// The screens themselves under a parent that records their switches, on a
// real save file.
std::filesystem::path g_removeOnWrite;
// Acts on stage 1 alone, so the directory disappears while a write is under way. The hook receives
// only the stage, which is why the path is kept in a global.
void RemoveSaveDirectory(int stage) {
  if (stage == 1) std::filesystem::remove_all(g_removeOnWrite);
}

class TableScreens : public TableScreen {
 protected:
  void SetUp() override {
    TableScreen::SetUp();
    // Screens are created by class name, so the classes are registered before the parent or any
    // screen is opened.
    kwRegisterTaskClass(new pum_cTaskFactoryOf<SwitchRecorder>("SwitchRecorder"));
    kwRegisterTaskClass(new pum_cTaskFactoryOf<MenuLobby>("MenuLobby"));
    kwRegisterTaskClass(new pum_cTaskFactoryOf<MenuGame>("MenuGame"));
    core_cParamList none;
    parent = static_cast<SwitchRecorder*>(screen->CreateChild("Fenzo", "SwitchRecorder", 1, &none, true, 0));
    // The process id and the test name keep runs at the same time from sharing a save directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("fenzo_screens_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    setenv("FENZO_SAVE_DIR", dir_.c_str(), 1);
    // Shutting the card down after the variable is set drops any earlier state, so the open below
    // uses the new directory.
    kwMemCardShutdown();
    SaveDataSetFresh(GetSaveData(), "WIN32screens");
    // The open gets its own buffer, which keeps it away from the fresh save data set just above.
    SaveData scratch;
    kwOpenSaveData(SAVEDATA_FILE_NAME, &scratch, SAVEDATA_SIZE, "Fenzo", 0);
    kwPlatformClockUseFake(true);
  }
  // The clock and the write hook are put back here too, so a test that stops early leaves neither
  // behind. The card is shut down before its directory is deleted.
  void TearDown() override {
    kwPlatformClockUseFake(false);
    kwMemCardSetWriteHook(nullptr);
    kwMemCardShutdown();
    unsetenv("FENZO_SAVE_DIR");
    std::filesystem::remove_all(dir_);
    TableScreen::TearDown();
  }
  // Creates a screen by class name under the recording parent, with parameters written as
  // "Name=value" pairs parted by spaces. The result is null when the created task is not a T.
  template <class T>
  T* Open(const char* type, const char* params) {
    core_cParamList list(params);
    return dynamic_cast<T*>(parent->CreateChild(type, type, 1, &list, true, 0));
  }
  // Moves the fake clock by a sixtieth of a second before each update, so 30 frames are half a
  // second and 300 are five seconds.
  void Frames(pum_cTask* s, int n) {
    for (int i = 0; i < n; ++i) {
      kwPlatformClockAdvance(1.0 / 60.0);
      s->Update();
    }
  }

  SwitchRecorder* parent = nullptr;
  std::filesystem::path dir_;
};

TEST_F(TableScreens, TheLobbysSoloTableStartsASoloGameAndQuitterLeaves) {
  auto* lobby = Open<MenuLobby>("MenuLobby", "Create=0");
  ASSERT_NE(nullptr, lobby);
  ASSERT_NE(nullptr, lobby->SoloButton());
  ExpectAt(lobby->SoloButton(), 1536, 1100, "solo table");
  auto* solo = dynamic_cast<FenzoLobbyButton*>(lobby->SoloButton());
  ASSERT_NE(nullptr, solo);
  EXPECT_STREQ("P5001PROBOT________ID0xffffffff2Pnone__________IDfree", solo->GetLabel());
  // Set to the other seat first, so the 0 expected below proves that starting the solo game resets
  // it.
  GetGameSession()->OwnSeat = 1;
  lobby->OnCommand(lobby->SoloButton());
  ASSERT_EQ(1u, parent->to.size());
  EXPECT_EQ("MenuGame", parent->to[0]);
  EXPECT_STREQ("0xffffffff", parent->params.GetString("SessionID", ""));
  EXPECT_STREQ("0", parent->params.GetString("Player", ""));
  EXPECT_EQ(0, GetGameSession()->OwnSeat);
  EXPECT_EQ(36u, GetGameData()->deckCount) << "dealt from a new deck";
  lobby->OnCommand(lobby->QuitButton());
  EXPECT_EQ(1u, parent->to.size()) << "one switch";

  // A new lobby is needed because the first has already made its one switch. The parent keeps its
  // list, so this switch is the second entry.
  auto* again = Open<MenuLobby>("MenuLobby", "Create=0");
  again->OnCommand(again->QuitButton());
  ASSERT_EQ(2u, parent->to.size());
  EXPECT_EQ("MenuPrincipal", parent->to[1]);
}

TEST_F(TableScreens, ADamagedSavedGameIsRefusedBackToTheMainMenu) {
  TablePrepareSoloGame(GetSaveData(), GetGameSession());
  SaveGameStore(GetSaveData(), GetGameData());
  // Cleared after the store, so everything else in the saved game is intact and the end marker
  // alone makes it damaged.
  GetSaveData()->savedGame.endMarker = 0;
  GameData before;
  // Copied byte for byte because the check at the end compares raw memory, padding included.
  memcpy(&before, GetGameData(), sizeof before);
  auto* game = Open<MenuGame>("MenuGame", "SessionID=savedGame Player=0");
  ASSERT_NE(nullptr, game);
  Frames(game, 30);
  ASSERT_EQ(1u, parent->to.size());
  EXPECT_EQ("MenuPrincipal", parent->to[0]);
  EXPECT_EQ(0, SaveGameExists(GetSaveData())) << "\"Saved\" leads to it no more";
  EXPECT_EQ(0, memcmp(&before, GetGameData(), sizeof before)) << "nothing played";
}

TEST_F(TableScreens, ASaveFailingInTheWriteKeepsThePreviousSavedGameAndDisk) {
  TablePrepareSoloGame(GetSaveData(), GetGameSession());
  auto* game = Open<MenuGame>("MenuGame", "SessionID=0xffffffff Player=0");
  ASSERT_NE(nullptr, game);
  Frames(game, 3);
  ASSERT_EQ(2u, GetGameData()->step);
  ASSERT_TRUE(Shown(game->Items().disk));
  // The fill pattern stands for an older saved game and differs from the game in play, so even a
  // partial overwrite would show in the comparison.
  memset(&GetSaveData()->savedGame, 0x33, sizeof(GameData));
  GameData previous;
  memcpy(&previous, &GetSaveData()->savedGame, sizeof previous);
  Frames(game, 300);  // the opening message has gone
  // The path must be in place before the hook is installed, and the hook is removed straight after
  // the command so that it affects this save only.
  g_removeOnWrite = dir_;
  kwMemCardSetWriteHook(&RemoveSaveDirectory);
  game->OnCommand(game->Items().disk);
  kwMemCardSetWriteHook(nullptr);
  // One more frame lets the screen draw whatever the failed save left behind before the items are
  // read.
  Frames(game, 1);
  EXPECT_EQ(0, memcmp(&previous, &GetSaveData()->savedGame, sizeof previous));
  EXPECT_TRUE(Shown(game->Items().disk)) << "\"Disk\" stays";
  EXPECT_FALSE(Visible(game->Items().messageText)) << "no message";
  EXPECT_TRUE(parent->to.empty());
}

}  // namespace
