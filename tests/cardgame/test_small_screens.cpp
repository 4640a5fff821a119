// The nickname, rule-variant, card-set, language, update-notice and
// information screens over the real task tree and the headless window, and
// the offline start that leads to them.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardgame/front_end.h"
#include "cardgame/game_threads.h"
#include "cardgame/menu_screens.h"
#include "cardgame/online_screens.h"
#include "cardgame/online/online_context.h"
#include "cardgame/widgets.h"
#include "engine/framework/framework.h"
#include "tests/cardgame/front_end_fixture.h"
#include "tests/framework/dictionary_file.h"
#include "tests/framework/test_pack_helpers.h"

namespace {

// The tests drive the small screens with headless keys and clicks, then check three things: the
// screen asked for, the save record in memory and the file as read back. A test begins with
// StartGame, and those that need real texts or fonts load the data before they open the screen
// under test. A screen change takes two steps: Requested names the next screen, and TickUntilIdle
// carries the switch through. Addresses the screens open collect in this shared list, which tests
// clear before a step whose links they count.
std::vector<std::string> g_opened;
// The tests compare the whole list, so a link opened twice or in another order fails them.
int RecordUrl(const char* address) {
  g_opened.push_back(address);
  return 1;
}

// Returns at once and leaves the output integer unwritten, so the nickname worker can run without
// a server.
int QuickDb(const char*, const char*, int32_t*) { return 0; }

class SmallScreens : public fetest::FrontEnd {
 protected:
  void SetUp() override {
    FrontEnd::SetUp();
    // The list is global and outlives a test, so links left by the one before would be counted
    // here.
    g_opened.clear();
    kwSysSetUrlOpener(RecordUrl);
    NicknameWorkerSetDb(QuickDb);
  }
  void TearDown() override {
    // The threads stop before the hooks go, so the nickname worker is not running while its
    // database function is swapped.
    GameThreadsStopAll();
    NicknameWorkerSetDb(nullptr);
    kwSysSetUrlOpener(nullptr);
    // The environment belongs to the whole process; left set, it would choose the first screen of
    // later tests too.
    unsetenv("FENZO_FIRST_SCREEN");
    FrontEnd::TearDown();
    kwFileSysShutdown();
  }

  // The game's data (dictionaries, fonts, sprites) for the screens built
  // from here on: the start-up found none beside the test.
  void LoadData() {
    // The order matters: the file layer comes first, then the two packs, and only then the
    // dictionary and font table that are read from them. A failed ASSERT returns from this helper
    // only, not from the calling test.
    ASSERT_TRUE(packtest::StartFileSys());
    kwPackSetEmbedded(kwEmbeddedPackData, kwEmbeddedPackSize);
    ASSERT_EQ(1, kwPackMountEmbedded());
    ASSERT_EQ(1, kwPackMount(FENZO_RESOURCE_DAT)) << FENZO_RESOURCE_DAT;
    kwLoadDictionary("Dico", 1);
    GameFontTableShutdown();
    kwSetFontTable(new pum_cFontTable("Fontes.bin"));
  }


  void Forget() {
    GetScreenManager()->state = pum_cModeMgr::kIdle;
    GetScreenManager()->EnableForward(true);
  }

  // Keys pressed together for a frame, then released together.
  void Keys(std::initializer_list<int> keys) {
    // Two loops keep all the keys down during the same frame. The release gets a frame of its own,
    // so the same key in the next call is a new press.
    for (int k : keys) kwHeadlessKey(k, GLFW_PRESS);
    Tick(1);
    for (int k : keys) kwHeadlessKey(k, GLFW_RELEASE);
    Tick(1);
  }

  // The save file read back by the program's own reader.
  SaveData ReadBack() {
    // Reads into a local record that starts from fresh defaults, so the live one from GetSaveData
    // stays as it is and a test can see memory and file differ.
    SaveData back;
    SaveDataSetFresh(&back, "");
    kwMemCardShutdown();
    kwOpenSaveData(SAVEDATA_FILE_NAME, &back, sizeof back, "Fenzo", 0);
    return back;
  }
};

TEST_F(SmallScreens, TheOfflineStartNamesANewPlayerThenRotatesTheInformationScreens) {
  StartGame();
  EXPECT_EQ("MenuPseudo", ScreenName()) << "no nickname yet";
  EXPECT_NE(0, OnlineProgram()->TodayText[0]) << "today from the local date";
  EXPECT_EQ(10u, std::strlen(OnlineProgram()->TodayText));
  EXPECT_EQ(0, OnlineProgram()->OnlineMode.load());
  EXPECT_NE(0, OnlineProgram()->WebsiteLink[0]);
  // A named player: donation, other games, friends, each start saved.
  const char* rotation[] = {"MenuDonate", "MenuOthers", "MenuFriends", "MenuDonate"};
  // Without a stored name the start leads to the nickname screen, as checked above. The fourth
  // entry of the rotation repeats the first to show that it wraps after three.
  NicknameStore(GetSaveData()->nickname, "ZORRO");
  for (const char* expected : rotation) {
    RequestScreen("MenuConnect");
    TickUntilIdle();
    ASSERT_TRUE(PassConnection());
    EXPECT_EQ(expected, ScreenName());
    // EXPECT_EQ takes its arguments by reference, which a packed field does not allow, hence the
    // copy here and the casts elsewhere.
    const int stored = GetSaveData()->screenAfterConnect;  // packed fields: by value
    EXPECT_EQ(stored, static_cast<int>(ReadBack().screenAfterConnect)) << expected;
  }
  EXPECT_STREQ("ZORRO", ReadBack().nickname);
}

TEST_F(SmallScreens, TheFirstScreenSettingOpensOnlyTheSmallScreens) {
  struct Case {
    const char* value;
    // MenuPrincipal is a real screen but not one the setting may open, so it ends like an unknown
    // name: at the nickname screen, since no player is named.
    const char* first;
  } cases[] = {{"MenuRules", "MenuRules"}, {"MenuAdblocker", "MenuAdblocker"}, {"MenuPrincipal", "MenuPseudo"},
               {"Nonsense", "MenuPseudo"}};
  for (const Case& c : cases) {
    setenv("FENZO_FIRST_SCREEN", c.value, 1);
    StartGame();
    EXPECT_EQ(c.first, ScreenName()) << c.value;
    // Clears the tasks of this start before the next turn of the loop starts the game again.
    kwTaskRegistryShutdown();
  }
}

TEST_F(SmallScreens, TheNicknameScreenTypesOneCharacterAFrameAndEnterSavesAndLeaves) {
  StartGame();
  auto* pseudo = Current<MenuPseudo>();
  ASSERT_NE(nullptr, pseudo);
  EXPECT_STREQ("NEWBIE_______", pseudo->edit.text);
  EXPECT_EQ("NEWBIE", Text(pseudo->nickname)) << "shown without the trailing '_'";
  pum_cTask* keyboard = GetGameKeyboard();
  ASSERT_NE(nullptr, keyboard);
  EXPECT_TRUE(keyboard->active && MenuItemNode(keyboard)->visible) << "the shared keyboard is shown";
  // Two keys the key set shows released in one frame (pressed together, as
  // the on-screen keyboard's presses come): only the lower code counts.
  kwKeyPress('Q');
  kwKeyPress('B');
  Tick(2);
  EXPECT_STREQ("B_____________", pseudo->edit.text);
  // The text goes from B7 back to B, then to BX. Were the digit refused, the backspace would take
  // the B and leave only X.
  Keys({'7'});
  Keys({GLFW_KEY_BACKSPACE});
  Keys({'X'});
  EXPECT_STREQ("BX____________", pseudo->edit.text);
  EXPECT_EQ("BX", Text(pseudo->nickname));
  EXPECT_EQ("BX", Text(pseudo->label));
  // An avatar click: beep, the label under it, the file unchanged until Enter.
  Click(pseudo->avatars[7]);
  Tick(1);
  EXPECT_EQ(7, static_cast<int>(GetSaveData()->avatar));
  // The label follows the avatar's column, five to a row: 580 + 520 * column. Avatar 7 is in
  // column 2 of the second row, so 580 + 1040 = 1620.
  EXPECT_EQ(1620, MenuItemNode(pseudo->label)->x);
  EXPECT_EQ(3581, MenuItemNode(pseudo->label)->y);
  Keys({GLFW_KEY_ENTER});
  EXPECT_EQ("MenuPrincipal", Requested()) << "Enter never waits for the worker";
  // A second Enter while the switch is under way must not disturb it.
  Keys({GLFW_KEY_ENTER});
  TickUntilIdle();
  EXPECT_EQ("MenuPrincipal", ScreenName());
  EXPECT_FALSE(keyboard->active) << "hidden again";
  SaveData back = ReadBack();
  EXPECT_STREQ("BX____________", back.nickname);
  EXPECT_EQ(7, static_cast<int>(back.avatar));
  // The worker runs on its own thread, so the test waits for it, but for about a second at most
  // (200 * 5 ms).
  for (int i = 0; i < 200 && NicknameWorkerBusy(); i++) usleep(5000);
  EXPECT_GE(NicknameWorkerRuns(), 1) << "the worker ran beside the screens";
}

TEST_F(SmallScreens, ALongNicknameUnderTheLastAvatarStaysOnTheScreen) {
  StartGame();
  LoadData();
  // Fourteen characters fill the name field, and avatar 9 is in the rightmost column: the widest
  // label at the place nearest the edge.
  NicknameStore(GetSaveData()->nickname, "NEWBIABCDEFGHI");
  GetSaveData()->avatar = 9;
  Open("MenuPseudo");
  auto* label = dynamic_cast<pum_c2DText*>(Current<MenuPseudo>()->label);
  ASSERT_NE(nullptr, label);
  Tick(1);
  // A width of zero would let the edge check below pass without testing anything.
  ASSERT_GT(label->GetWrapWidth(), 0);
  // The label is centred on x and drawn at scale 1.6, so half of the scaled width lies to the
  // right. At the column's usual x of 2660, any width above 515 would pass 3072 (515 * 0.8 = 412),
  // so the label has to move left.
  float right = MenuItemNode(label)->x + label->GetWrapWidth() * 1.6f / 2;
  EXPECT_LE(right, 3072.0f) << "width " << label->GetWrapWidth();
  EXPECT_EQ(3581, MenuItemNode(label)->y);
  // A short one stays at its avatar's place.
  NicknameStore(GetSaveData()->nickname, "AB____________");
  GetSaveData()->avatar = 4;
  Open("MenuPseudo");
  Tick(1);
  EXPECT_EQ(2660, MenuItemNode(Current<MenuPseudo>()->label)->x);
}

TEST_F(SmallScreens, EnterWithNothingTypedDoesNothing) {
  StartGame();
  NicknameStore(GetSaveData()->nickname, "A_____________");
  Open("MenuPseudo");
  // The stored name is edited from its end, so one backspace leaves it empty.
  Keys({GLFW_KEY_BACKSPACE});
  Keys({GLFW_KEY_ENTER});
  EXPECT_EQ("", Requested());
  EXPECT_EQ("MenuPseudo", ScreenName());
  // The refused Enter must leave the latch at 0, as no save has begun.
  EXPECT_EQ(0, g_pseudoSaveLatch);
}

TEST_F(SmallScreens, TheRulesTickTheStoredRowOnlyAndSaveOnLeaving) {
  StartGame();
  GetSaveData()->ruleVariant = 3;
  Open("MenuRules");
  auto* rules = Current<MenuRules>();
  auto ticked = [&]() {
    std::string rows;
    // The flag reads the other way round: the chosen row is the one whose checked is false, shown
    // as 'x'. Variant 3 gives "...x...".
    for (pum_cTask* t : rules->ticks) rows += static_cast<FenzoTickButton*>(t)->checked ? '.' : 'x';
    return rows;
  };
  EXPECT_EQ("...x...", ticked());
  // Two clicks in a row show that the second choice takes the tick away from the first.
  Click(rules->ticks[5]);
  Click(rules->ticks[1]);
  EXPECT_EQ(".x.....", ticked());
  EXPECT_EQ(1, static_cast<int>(GetSaveData()->ruleVariant));
  EXPECT_EQ(0, static_cast<int>(ReadBack().ruleVariant)) << "saved only on leaving";
  Keys({GLFW_KEY_ESC});
  EXPECT_EQ("MenuPrincipal", Requested());
  EXPECT_EQ(1, static_cast<int>(ReadBack().ruleVariant));
  TickUntilIdle();
  // Out of range: no row ticked.
  GetSaveData()->ruleVariant = 9;
  Open("MenuRules");
  rules = Current<MenuRules>();
  EXPECT_EQ(".......", ticked());
}

TEST_F(SmallScreens, TheCardSetIsSavedOnAClickAndCancelLeavesItAlone) {
  StartGame();
  struct Case {
    int button;
    bool cancel;
    int stored;
  } cases[] = {{2, false, 2}, {0, false, 0}, {0, false, 0}, {1, true, 0}};
  for (const Case& c : cases) {
    Open("MenuDeck");
    auto* deck = Current<MenuDeck>();
    Click(c.cancel ? deck->cancel : deck->sets[c.button]);
    EXPECT_EQ("MenuPrincipal", Requested());
    EXPECT_EQ(c.stored, static_cast<int>(GetSaveData()->cardSet));
    EXPECT_EQ(c.stored, static_cast<int>(ReadBack().cardSet));
    TickUntilIdle();
  }
  // Memory now holds 1 while the file holds 0. Only with the two different can the last check show
  // that Escape wrote nothing.
  GetSaveData()->cardSet = 1;
  Open("MenuDeck");
  Keys({GLFW_KEY_ESC});
  EXPECT_EQ("MenuPrincipal", Requested());
  EXPECT_EQ(0, static_cast<int>(ReadBack().cardSet)) << "Escape saves nothing";
}

TEST_F(SmallScreens, ALanguageButtonStoresItsCodeLoadsItsDictionaryAndSaves) {
  StartGame();
  LoadData();
  for (int i = 0; i < 6; i++) {
    Open("MenuLanguage");
    Click(Current<MenuLanguage>()->buttons[i]);
    EXPECT_EQ("MenuPrincipal", Requested());
    EXPECT_EQ(MenuLanguage::kCodes[i], static_cast<int>(GetSaveData()->language));
    // The saved code is one above the language number the framework uses: 10 in the record is 9
    // here.
    EXPECT_EQ(MenuLanguage::kCodes[i] - 1, kwGetLanguage());
    EXPECT_EQ(MenuLanguage::kCodes[i], static_cast<int>(ReadBack().language));
    TickUntilIdle();
  }
  Open("MenuLanguage");
  // Quit must keep the last button's choice, code 10, both in the record and in the loaded
  // language.
  Click(Current<MenuLanguage>()->quit);
  EXPECT_EQ(10, static_cast<int>(GetSaveData()->language));
  EXPECT_EQ(9, kwGetLanguage());
}

TEST_F(SmallScreens, TheUpdateNoticeOpensTheWebPageAndEndsOrGoesOn) {
  StartGame();
  Open("MenuVersion");
  EXPECT_EQ("TR101", std::string(Current<MenuVersion>()->message->params.GetString("DicoText", "")));
  // Opened without parameters, the notice ends the program. Escape is pressed twice, yet the page
  // may open only once.
  Keys({GLFW_KEY_ESC});
  Keys({GLFW_KEY_ESC});
  EXPECT_EQ(std::vector<std::string>{OnlineProgram()->WebsiteLink}, g_opened) << "once: the latch";
  EXPECT_TRUE(kwExitRequested());
  core_cParamList error;
  // With Error 2 the same screen shows another text, opens no page and goes on to the main menu.
  error.SetInt("Error", 2);
  g_opened.clear();
  Open("MenuVersion", &error);
  EXPECT_EQ("TR102", std::string(Current<MenuVersion>()->message->params.GetString("DicoText", "")));
  Click(Current<MenuVersion>()->ok);
  EXPECT_EQ("MenuPrincipal", Requested());
  EXPECT_TRUE(g_opened.empty());
}

TEST_F(SmallScreens, EachIconOpensItsLinkAndTheScreenStays) {
  StartGame();
  const OnlineContext* online = OnlineProgram();
  Open("MenuFriends");
  auto* friends = Current<MenuFriends>();
  const std::string expected[5] = {online->IosStoreLink, online->WebsiteLink, online->AndroidStoreLink,
                                   online->WebsiteLink, online->WebsiteLink};
  for (int i = 0; i < 5; i++) {
    g_opened.clear();
    Click(friends->icons[i]);
    // Comparing with a list of one address also proves that a click opens its link just once.
    EXPECT_EQ(std::vector<std::string>{expected[i]}, g_opened) << i;
  }
  EXPECT_EQ("", Requested());
  Click(friends->ok);
  EXPECT_EQ("MenuPrincipal", Requested());
  TickUntilIdle();
  Open("MenuOthers");
  g_opened.clear();
  for (pum_cTask* icon : Current<MenuOthers>()->icons) Click(icon);
  EXPECT_EQ(std::vector<std::string>(5, online->WebsiteLink), g_opened);
  Keys({GLFW_KEY_ESC});
  EXPECT_EQ("", Requested()) << "Escape does nothing here";
  Open("MenuDonate");
  g_opened.clear();
  // Unlike the update notice, this button has no latch: two clicks open the link twice.
  Click(Current<MenuDonate>()->donate);
  Click(Current<MenuDonate>()->donate);
  EXPECT_EQ(std::vector<std::string>(2, online->DonationLink), g_opened);
  Click(Current<MenuDonate>()->ok);
  EXPECT_EQ("MenuPrincipal", Requested());
}

TEST_F(SmallScreens, TheOtherGamesTextEndsWithThreeLineBreaks) {
  StartGame();
  LoadData();
  Open("MenuOthers");
  std::string text = Text(Current<MenuOthers>()->text);
  // On a shorter text, size() - 3 would wrap around and substr would throw, so the test stops here
  // first.
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ("\n\n\n", text.substr(text.size() - 3));
}

// The connection screen's cancel (TR006) in a dictionary of 65,000 bytes:
// the dictionary names the file and the key and shows it empty, and the
// screen opens with no glyph node for it (one a byte once froze it for 21 s).
TEST_F(SmallScreens, TheConnectionScreenOpensWithACancelTextLongerThanAScreenShows) {
  StartGame();
  ASSERT_TRUE(packtest::StartFileSys());
  // The test's English texts before the built-in pack's: the first mounted wins.
  static const std::vector<uint8_t> pack =  // read until the file layer goes
      packtest::BuildPack({{"DicoEN.bin", dicotest::File({"TR006", "TR141"}, {{std::string(65000, 'x')}, {"Hello"}})}});
  ASSERT_EQ(1, kwPackMountMemory(pack.data(), pack.size()));
  kwPackSetEmbedded(kwEmbeddedPackData, kwEmbeddedPackSize);
  ASSERT_EQ(1, kwPackMountEmbedded());
  // The capture surrounds the dictionary load alone, so the message found must come from it.
  testing::internal::CaptureStderr();
  kwLoadDictionary("Dico", 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("Dictionary DicoEN.bin: TR006 is more than 4096 bytes")) << err;
  GameFontTableShutdown();
  kwSetFontTable(new pum_cFontTable("Fontes.bin"));

  RequestScreen("MenuConnect");
  EXPECT_LT(TickUntilIdle(), 400) << "the switch ends";
  ASSERT_EQ("MenuConnect", ScreenName());
  auto* cancel = dynamic_cast<FenzoCaptionButton*>(Current<MenuConnect>()->cancel);
  ASSERT_NE(nullptr, cancel);
  ASSERT_NE(nullptr, cancel->GetCaption());
  // The 65,000 bytes are over the 4096 limit, so the text becomes empty instead of being cut
  // short, and no glyph is reserved for it.
  EXPECT_STREQ("", cancel->GetCaption()->GetText());
  EXPECT_EQ(0, cancel->GetCaption()->GetGlyphCapacity());
  EXPECT_EQ("Hello", Text(Current<MenuConnect>()->firstText)) << "the other texts stay";
}

TEST_F(SmallScreens, TheAdBlockerNoticeShowsTheWoodWhateverTheThemeFlipped) {
  StartGame();
  // A theme other than the default shows that this screen's background does not follow the
  // setting.
  GetSaveData()->theme = 3;
  Open("MenuAdblocker");
  auto* notice = Current<MenuAdblocker>();
  EXPECT_STREQ("background", notice->background->params.GetString("Spr", ""));
  EXPECT_EQ(-1.0f, MenuItemNode(notice->text)->flipY);
  std::string text = Text(notice->text);
  // The string begins with the notice's closing sentence. The text node is flipped vertically, so
  // the order of the lines in the string is part of what makes the notice read upright.
  EXPECT_EQ(0u, text.find("\nMerci de votre compr hension."));
  EXPECT_NE(std::string::npos, text.rfind("Un 'AdBlocker' a  t  d tect !"));
  Keys({GLFW_KEY_ESC});
  EXPECT_EQ("", Requested());
  Click(notice->ok);
  EXPECT_EQ("MenuPrincipal", Requested());
}

}  // namespace
