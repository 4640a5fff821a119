// The main menu and the options screen over the real task tree and the
// headless window. The widgets are the scene's plain buttons here (the widget
// classes have tests of their own): what is checked is the screens' own part.
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cardgame/front_end.h"
#include "cardgame/game_threads.h"
#include "cardgame/online/online_config.h"
#include "cardgame/online/online_context.h"
#include "engine/framework/framework.h"
#include "tests/cardgame/front_end_fixture.h"

namespace {

// Addresses handed to RecordUrl, oldest first. It outlives a single test, so SetUp empties it, and
// the link test empties it again before each click.
std::vector<std::string> g_opened;
// Stands in for the platform's URL opener once SetUp has installed it, so a link click leaves a
// record here instead of starting a browser.
int RecordUrl(const char* address) {
  g_opened.push_back(address);
  return 1;
}

// A plain scene button with a menu button's zone.
class StandInButton : public pum_cButton {
 public:
  StandInButton(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cButton(factory, name, params) {}
  // The zone is set after the base Load and only if an input exists. It is centred on the button,
  // 1840 wide and 400 high, so a button at y 848 takes clicks from 648 to 1048 and does not reach
  // the one at 1348.
  bool Load(bool reload) override {
    pum_cButton::Load(reload);
    if (GetInput()) GetInput()->SetRect(-920, -200, 920, 200);
    return true;
  }
};

class Screens : public fetest::FrontEnd {
 protected:
  void SetUp() override {
    FrontEnd::SetUp();
    for (const char* type : {"FenzoMainButton", "FenzoButton"})
      kwRegisterTaskClass(new pum_cTaskFactoryOf<StandInButton>(type));
    // The nickname screen is needed merely as a place to start from, so a bare Menu takes its name
    // and SetUp moves on from it.
    kwRegisterTaskClass(new pum_cTaskFactoryOf<Menu>("MenuPseudo"));
    g_opened.clear();
    kwSysSetUrlOpener(RecordUrl);
    StartGame();
    // A fresh record without a nickname starts on the nickname screen.
    Open("MenuPrincipal");
  }
  // The opener and the online context are shared by the whole process. What the tests changed
  // there is put back so that the next test does not start in online mode or with a newer server
  // version.
  void TearDown() override {
    kwSysSetUrlOpener(nullptr);
    OnlineProgram()->OnlineMode = 0;
    OnlineProgram()->ServerVersionValue = 0;
    FrontEnd::TearDown();
  }


};

TEST_F(Screens, TheProgramStartsOnTheMainMenuWithItsItems) {
  auto* menu = Current<MenuPrincipal>();
  ASSERT_NE(nullptr, menu);
  for (pum_cTask* item : {menu->background, menu->logo, menu->join, menu->create, menu->options, menu->saved,
                          menu->home, menu->donate, menu->android, menu->ios, menu->wiki, menu->credits,
                          menu->versionText})
    ASSERT_NE(nullptr, item);
  // Two pairs share a place: donate and thumb at (2048, 3540), forum and news at (1024, 3540). Of
  // the first pair donate alone is shown, of the second neither, so a wrong flag would put two
  // icons on top of each other.
  struct Place {
    pum_cTask* item;
    float x, y;
    bool shown;
  } places[] = {{menu->join, 1536, 1248, true},    {menu->create, 1536, 1848, true},
                {menu->options, 1536, 2448, true}, {menu->saved, 1536, 3048, false},
                {menu->home, 176, 3540, true},     {menu->forum, 1024, 3540, false},
                {menu->donate, 2048, 3540, true},  {menu->android, 2496, 3540, true},
                {menu->ios, 576, 3540, true},      {menu->thumb, 2048, 3540, false},
                {menu->wiki, 2896, 3540, true},    {menu->news, 1024, 3540, false},
                {menu->credits, 1536, 3796, true}, {menu->versionText, 2712, 800, false}};
  for (const Place& p : places) {
    pum_c2DTransform* node = MenuItemNode(p.item);
    ASSERT_NE(nullptr, node) << p.item->name.GetText();
    EXPECT_EQ(p.x, node->x) << p.item->name.GetText();
    EXPECT_EQ(p.y, node->y) << p.item->name.GetText();
    // An item counts as shown when its task is active and its node is visible; either one being
    // off is enough to hide it.
    EXPECT_EQ(p.shown, p.item->active != 0 && node->visible != 0) << p.item->name.GetText();
  }
  EXPECT_STREQ("fira", menu->versionText->params.GetString("Fnt", "")) << "the notice has a font to show in";
  EXPECT_EQ(1, g_pumFadeEnabled);
}

TEST_F(Screens, SavedShowsOnlyWithASavedGameAndOpensIt) {
  auto* menu = Current<MenuPrincipal>();
  Click(menu->saved);
  EXPECT_EQ("", Requested()) << "no saved game: the click does nothing";
  GetSaveData()->savedGame.players = 2;
  // The menu takes up the changed record while it runs, so one frame has to pass before the button
  // appears.
  Tick(1);
  EXPECT_TRUE(menu->saved->active && MenuItemNode(menu->saved)->visible);
  EXPECT_TRUE(menu->saved->enabled);
  Click(menu->saved);
  EXPECT_EQ("MenuGame SessionID=savedGame", Requested("SessionID"));
  // The default "-" tells a missing Player parameter from one that was really passed as 0.
  EXPECT_EQ("0", std::string(GetScreenManager()->nextParams.GetString("Player", "-")));
  // The saved game is taken out of the record again, and the pending switch is allowed to finish
  // before the fixture is torn down.
  GetSaveData()->savedGame.players = 0;
  TickUntilIdle();
}

TEST_F(Screens, TheUpdateNoticeBlinksEverySixteenFramesOnlyForANewerServer) {
  auto* menu = Current<MenuPrincipal>();
  // 262 is the highest version that brings no notice, 0 is the value TearDown restores, and 263 is
  // the first that makes it blink.
  for (int version : {262, 0, 263}) {
    OnlineProgram()->ServerVersionValue = version;
    std::string shown;
    // A full blink takes 32 frames, so 64 hold at least one whole run of 16 on and 16 off whatever
    // the phase at the start: at worst 15 left of one run, then 16 and 16, which is 47 frames.
    for (int frame = 0; frame < 64; frame++) {
      Tick(1);
      shown += menu->versionText->active ? '1' : '0';
    }
    if (version <= 262) {
      EXPECT_EQ(std::string(64, '0'), shown) << version;
    } else {
      EXPECT_NE(std::string::npos, shown.find(std::string(16, '1'))) << shown;
      EXPECT_NE(std::string::npos, shown.find(std::string(16, '0'))) << shown;
      // A run of 17 in either state would mean that the blink is slower than sixteen frames.
      EXPECT_EQ(std::string::npos, shown.find(std::string(17, '1'))) << shown;
      EXPECT_EQ(std::string::npos, shown.find(std::string(17, '0'))) << shown;
    }
  }
}

TEST_F(Screens, MainButtonsRequestTheirScreens) {
  auto* menu = Current<MenuPrincipal>();
  // Create depends on the online mode: offline it leads to the error screen with Error=3, online
  // to the lobby with Create=3. The key names the parameter to be read back with the screen's
  // name; null asks for the name alone.
  struct Case {
    pum_cTask* MenuPrincipal::*item;
    int online;
    const char* key;
    const char* expect;
  } cases[] = {{&MenuPrincipal::join, 0, "Create", "MenuLobby Create=0"},
               {&MenuPrincipal::create, 0, "Error", "MenuError Error=3"},
               {&MenuPrincipal::create, 1, "Create", "MenuLobby Create=3"},
               {&MenuPrincipal::options, 0, nullptr, "MenuOptions"}};
  for (const Case& c : cases) {
    OnlineProgram()->OnlineMode = c.online;
    Click(menu->*c.item);
    EXPECT_EQ(c.expect, Requested(c.key));
    // The request is dropped before it is carried out, because the menu pointer was fetched once
    // before the loop and must stay valid for the next case.
    GetScreenManager()->state = pum_cModeMgr::kIdle;  // forget the request
    GetScreenManager()->EnableForward(true);
  }
}

TEST_F(Screens, LinkButtonsOpenTheirPages) {
  auto* menu = Current<MenuPrincipal>();
  OnlineContext* online = OnlineProgram();
  struct Case {
    pum_cTask* MenuPrincipal::*item;
    std::string page;
  } cases[] = {{&MenuPrincipal::home, online->WebsiteLink},    {&MenuPrincipal::donate, online->DonationLink},
               {&MenuPrincipal::android, ONLINE_LINK_ANDROID_SIBLING}, {&MenuPrincipal::wiki, ONLINE_LINK_WIKI},
               {&MenuPrincipal::ios, ONLINE_LINK_IOS_EN}};
  for (const Case& c : cases) {
    g_opened.clear();
    Click(menu->*c.item);
    // Comparing the whole list also proves that the click opened one page and not two.
    EXPECT_EQ(std::vector<std::string>{c.page}, g_opened) << (menu->*c.item)->name.GetText();
    EXPECT_EQ("", Requested()) << "a link switches nothing";
  }
  EXPECT_FALSE(std::string(online->WebsiteLink).empty()) << "the links have their defaults";
  // Four languages have a storefront of their own; Dutch and Japanese stand for those that fall
  // back to the English one.
  struct Storefront {
    int language;
    const char* page;
  } fronts[] = {{kwLangFrench, ONLINE_LINK_IOS_FR},  {kwLangGerman, ONLINE_LINK_IOS_DE},
                {kwLangItalian, ONLINE_LINK_IOS_IT}, {kwLangSpanish, ONLINE_LINK_IOS_ES},
                {kwLangDutch, ONLINE_LINK_IOS_EN},   {kwLangJapanese, ONLINE_LINK_IOS_EN}};
  for (const Storefront& f : fronts) EXPECT_STREQ(f.page, MenuPrincipal::LinkFor("IOS", f.language));
  // A button that is no link yields null, not an empty address.
  EXPECT_EQ(nullptr, MenuPrincipal::LinkFor("Joindre", kwLangEnglish));
}

TEST_F(Screens, ThemeOutsideTheRangeLeavesTheBackgroundWithoutPicture) {
  // The screen is opened again after each change because the picture is chosen while it is built.
  // With 7 the background item still exists but its Spr is empty; 0 then shows that a valid theme
  // brings the picture back.
  for (int theme : {7, 0}) {
    GetSaveData()->theme = theme;
    Open("MenuPrincipal");
    auto* background = dynamic_cast<pum_c2DItemEx*>(Current<MenuPrincipal>()->background);
    ASSERT_NE(nullptr, background);
    EXPECT_EQ(theme == 0, background->params.GetString("Spr", "")[0] != 0) << theme;
  }
}

// The worker registry is what the program's end stops and joins.
std::atomic<int> g_workerRun{0};
// Set as the worker's last act, so 0 means that it is still in its loop.
std::atomic<int> g_workerDone{0};
// Runs until g_workerRun drops to 0. The test never clears that flag itself; it hands its address
// to GameThreadStart, so the stop has to come from the exit.
void Worker(void*) {
  while (g_workerRun.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_workerDone = 1;
}

TEST_F(Screens, EscapeInTheMainMenuEndsTheLoopAndTheExitJoinsTheWorkers) {
  // The flag must be up before the thread starts, or the worker would leave its loop at once and
  // the later checks would prove nothing.
  g_workerRun = 1;
  g_workerDone = 0;
  ASSERT_GT(GameThreadStart(Worker, nullptr, &g_workerRun), 0);
  EXPECT_EQ(1, GameThreadCount());
  EXPECT_FALSE(kwExitRequested());
  Escape();
  EXPECT_TRUE(kwExitRequested()) << "the main loop ends after this frame";
  EXPECT_EQ(0, g_workerDone.load()) << "the worker still runs until the exit";
  GameFrameworkHooks()->exit();
  EXPECT_EQ(1, g_workerDone.load()) << "stopped and joined before the exit returns";
  EXPECT_EQ(0, GameThreadCount());
  EXPECT_EQ(nullptr, kwGetFontTable());
}

TEST_F(Screens, OptionsBuildTheirItemsWithTheHiddenOnesTakingNoClick) {
  Open("MenuOptions");
  auto* options = Current<MenuOptions>();
  // The five tiles share one name and are told apart by place and picture. Theme 0 sits in the
  // middle, 1 and 2 to its left and right, 3 and 4 at the outer left and right.
  struct Item {
    pum_cTask* item;
    const char* name;
    float x, y;
    bool shown;
  } items[] = {{options->pseudo, "Pseudo", 1536, 848, true},     {options->ranking, "Classement", 1536, 2848, true},
               {options->rules, "Rules", 1536, 1348, false},      {options->language, "Langue", 1536, 1848, true},
               {options->deck, "Screen", 1536, 2348, false},      {options->parameters, "Parameters", 1536, 3348, false},
               {options->tiles[0], "Tile", 1536, 300, true},      {options->tiles[1], "Tile", 1024, 300, true},
               {options->tiles[2], "Tile", 2048, 300, true},      {options->tiles[3], "Tile", 512, 300, true},
               {options->tiles[4], "Tile", 2560, 300, true},      {options->title, "Titre", 1516, 179, false},
               {options->cancel, "Quitter", 1536, 3496, true}};
  for (const Item& i : items) {
    ASSERT_NE(nullptr, i.item) << i.name;
    EXPECT_STREQ(i.name, i.item->name.GetText());
    EXPECT_EQ(i.x, MenuItemNode(i.item)->x) << i.name;
    EXPECT_EQ(i.y, MenuItemNode(i.item)->y) << i.name;
    EXPECT_EQ(i.shown, i.item->active != 0) << i.name;
  }
  const char* tiles[] = {"woodtile", "bluetile", "droptile", "metaltile", "tapistile"};
  for (int t = 0; t < 5; t++) EXPECT_STREQ(tiles[t], options->tiles[t]->params.GetString("Spr", ""));

  // The zone of a hidden button is never hit, so it takes no click; a shown
  // one's is, at its own place (scene units: the screen sits at (-1536, -2048)).
  struct Zone {
    pum_cTask* item;
    bool hit;
  } zones[] = {{options->rules, false}, {options->deck, false}, {options->parameters, false},
               {options->pseudo, true}, {options->cancel, true}};
  for (const Zone& z : zones) {
    auto* button = dynamic_cast<pum_cButton*>(z.item);
    ASSERT_NE(nullptr, button);
    ASSERT_NE(nullptr, button->GetInput());
    // Tests the middle of each button, moved from screen to scene units: Pseudo at (1536, 848)
    // becomes (0, -1200), Quitter at (1536, 3496) becomes (0, 1448).
    int x = static_cast<int>(MenuItemNode(z.item)->x) - 1536, y = static_cast<int>(MenuItemNode(z.item)->y) - 2048;
    EXPECT_EQ(z.hit, button->GetInput()->Hit(x, y)) << z.item->name.GetText();
  }
}

// The theme the save file holds now (-1 when it holds no record).
int StoredTheme() {
  static SaveData stored;
  // The buffer is static and would still hold the last record read; filling it first keeps an old
  // theme from passing for a fresh one.
  memset(&stored, 0xFF, sizeof stored);
  if (kwMemCardRead(&stored) != 0) return -1;
  return stored.theme;
}

TEST_F(Screens, ATileSetsTheThemeRebuildsTheScreenAndTheFileKeepsIt) {
  Open("MenuOptions");
  std::string saveFile = saveDir_ + "/tolmiro.bin";
  // Goes through all five themes, with 3 twice in a row for the repeated tile. It must end on 1,
  // since the checks after the loop expect blue in the file and in the fade colour.
  for (int theme : {3, 3, 1, 4, 2, 0, 1}) {
    // The screen is fetched anew each time, because the previous click had it rebuilt.
    Click(Current<MenuOptions>()->tiles[theme]);
    EXPECT_EQ(theme, static_cast<int>(GetSaveData()->theme));  // a packed field: by value
    EXPECT_EQ("MenuOptions", Requested());
    EXPECT_EQ(theme, StoredTheme()) << "the choice is in the file before the screen goes";
    TickUntilIdle();
    auto* options = Current<MenuOptions>();
    ASSERT_NE(nullptr, options) << "the same tile twice still reopens the screen";
    EXPECT_STREQ(GetScreenTheme(theme)->background, options->background->params.GetString("Spr", ""));
    // Theme colours are 0 to 255 and the fade's are 0 to 1, so blue's red channel of 29 becomes
    // about 0.114.
    for (int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(GetScreenTheme(theme)->colour[c] / 255.0f, g_pumFadeColour[c]);
  }
  // Leaving without a change writes nothing more.
  struct stat before {};
  ASSERT_EQ(0, stat(saveFile.c_str(), &before));
  // With the file moved away, a save would have to create a new one, so finding none after the
  // switch proves that nothing was written.
  ASSERT_EQ(0, rename(saveFile.c_str(), (saveFile + ".kept").c_str()));
  Click(Current<MenuOptions>()->cancel);
  EXPECT_EQ("MenuPrincipal", Requested());
  TickUntilIdle();
  struct stat after {};
  EXPECT_NE(0, stat(saveFile.c_str(), &after)) << "no save for an unchanged theme";
  ASSERT_EQ(0, rename((saveFile + ".kept").c_str(), saveFile.c_str()));
  EXPECT_EQ(1, StoredTheme());
  Open("MenuOptions");

  // Out of range: no background picture, the fade colour kept (the blue's).
  GetSaveData()->theme = 9;
  // Theme 9 was put straight into the record, without a tile click, so it takes effect when the
  // screen is built again.
  Open("MenuOptions");
  EXPECT_STREQ("", Current<MenuOptions>()->background->params.GetString("Spr", ""));
  EXPECT_FLOAT_EQ(29 / 255.0f, g_pumFadeColour[0]);
  GetSaveData()->theme = 0;
}

TEST_F(Screens, EscapeLeavesTheOptionsOnceUntilTheyAreBuiltAgain) {
  Open("MenuOptions");
  Escape();
  EXPECT_EQ("MenuPrincipal", Requested());
  Tick(5);
  // Five frames later the switch is still under way, which is the moment when a second Escape
  // could disturb it.
  EXPECT_EQ(pum_cModeMgr::kReplace, GetScreenManager()->state);
  Escape();
  EXPECT_EQ(pum_cModeMgr::kReplace, GetScreenManager()->state) << "a second Escape does not start the switch over";
  TickUntilIdle();
  EXPECT_NE(nullptr, Current<MenuPrincipal>());
  Open("MenuOptions");
  // The latch is a global that outlives the screen; left set, it would make the reopened options
  // ignore Escape.
  EXPECT_EQ(0, g_optionsEscapeLatch) << "cleared by the new screen";
  Escape();
  EXPECT_EQ("MenuPrincipal", Requested());
  TickUntilIdle();
  // This time the options are reached through the menu's own button, so the whole way there and
  // back is covered.
  Click(Current<MenuPrincipal>()->options);
  TickUntilIdle();
  Click(Current<MenuOptions>()->cancel);
  EXPECT_EQ("MenuPrincipal", Requested()) << "cancel goes back too";
}

}  // namespace
