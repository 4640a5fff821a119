// The small screens through the real program under the X display, driven as a
// player would: the first start names the player (typed on both keyboards, an
// avatar clicked), the next starts meet the three information screens in
// turn, the options lead to the nickname and language screens, and the rule,
// card-set, ad-blocker and update screens open by the first-screen setting.
// Every choice is read back from the save file after a restart; every link
// reaches a fake browser as its one argument. Screenshots are kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cardgame/online/online_config.h"
#include "cardgame/save_record.h"
#include "engine/framework/framework.h"
#include "tests/cardgame/program_driver.h"
#include "tests/cardgame/program_save.h"
#include "tests/platform/fake_xdg_open.h"

#ifndef FENZO_PROGRAM
#error FENZO_PROGRAM must name the program to run
#endif

namespace {

using fenzo_test::Image;
using fenzo_test::kWindowWidth;
using fenzo_test::RunningProgram;
using fenzo_test::ScreenShowings;
using fenzo_test::ScreenTexts;
using fenzo_test::WindowX;
using fenzo_test::WindowY;

const char* const kPlayerId = "small-screens-test";

class SmallScreensProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    dir_ = fenzo_test::FreshTestDir("small");
    ASSERT_FALSE(dir_.empty()) << "the test's folder";
    ASSERT_EQ(0, mkdir((dir_ + "/bin").c_str(), 0755));
    // The browser: it logs its argument count and its first argument.
    ASSERT_TRUE(browser_.Install(dir_ + "/bin"));
    shots_ = FENZO_SCREENSHOTS;
    mkdir(shots_.c_str(), 0755);
  }
  void TearDown() override {
    fenzo_test::RemoveTestDir(dir_);
  }

  std::map<std::string, std::string> Env(const char* first = "") {
    const char* path = getenv("PATH");
    return {{"FENZO_SAVE_DIR", dir_},
            {"FENZO_PLAYER_ID", kPlayerId},
            {"FENZO_SCENE_TEXTS", DumpFile()},
            {"FENZO_MYSQL_LIBRARY", dir_ + "/no-client-library.so"},
            {"FENZO_ONLINE_CONFIG", dir_ + "/no-settings.conf"},
            {"FENZO_FIRST_SCREEN", first},
            {"PATH", browser_.Path(path ? path : "/usr/bin:/bin")},
            {"FAKE_XDG_OUT", browser_.OutputFile()},
            // What the program leaves at its end is not what this test looks at.
            {"ASAN_OPTIONS", "detect_leaks=0"},
            {"LANG", "en_US.UTF-8"},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""}};
  }

  std::string DumpFile() const { return dir_ + "/texts.txt"; }
  std::string Dump() { return fenzo_test::ReadFile(DumpFile()); }
  std::string Opened() { return browser_.Log(); }

  void Start(RunningProgram* game, const char* first = "") {
    ASSERT_TRUE(game->Start(FENZO_PROGRAM, "small", Env(first))) << game->Err();
    window_ = game->Window();
    // The pointer enters the window before the first press, as a player's does.
    game->PointerTo(kWindowWidth / 2, 20);
  }

  bool WaitForScreen(const std::string& screen, int count = -1, double seconds = 20.0) {
    if (count < 0) count = ScreenShowings(Dump(), screen) + 1;
    return fenzo_test::WaitForShowings(DumpFile(), screen, count, seconds) && fenzo_test::WaitForStillPicture(window_);
  }

  // Clicks and waits for the next showing of the screen.
  void ClickTo(RunningProgram& game, float x, float y, const std::string& screen) {
    int count = ScreenShowings(Dump(), screen) + 1;
    game.Press(x, y);
    ASSERT_TRUE(WaitForScreen(screen, count)) << screen << "\n" << game.Err();
  }

  Image Shot(const std::string& name) {
    fenzo_test::SavePng(window_, shots_ + "/" + name + ".png");
    return fenzo_test::Screenshot(window_);
  }

  // Escape in the main menu ends the program with 0.
  void Quit(RunningProgram& game) {
    game.Key("Escape");
    EXPECT_EQ(0, game.WaitExit(10.0)) << game.Err();
  }

  // The save file read back by the program's own reader.
  SaveData ReadSave() {
    SaveData copy = fenzo_test::ReadProgramSave(dir_, kPlayerId);
    EXPECT_EQ(1, SaveDataCheck(&copy, kwSysPlatformName())) << "the program's save stands";
    return copy;
  }

  std::string dir_, shots_;
  unsigned long window_ = 0;
  fenzo_test::FakeXdgOpen browser_;
};

// Keys of the on-screen keyboard at (1536, 1800): offsets of its layout.
const float kKeyboardX = 1536, kKeyboardY = 1800;

TEST_F(SmallScreensProgram, AFirstStartNamesThePlayerAndTheNextStartsRotateTheInformationScreens) {
  {
    RunningProgram game;
    Start(&game);
    ASSERT_TRUE(WaitForScreen("MenuPseudo", 1)) << game.Err();
    Shot("nickname_fresh");
    EXPECT_EQ("NEWBIE", ScreenTexts(Dump(), "MenuPseudo")["/Text1"]);
    game.Key("k");
    game.Key("i");
    // On the on-screen keyboard: "m", then shift and "q" for its digit "1".
    game.Press(kKeyboardX + 930, kKeyboardY + 120);
    game.Press(kKeyboardX - 1340, kKeyboardY + 120);
    game.Press(kKeyboardX - 1394, kKeyboardY - 360);
    game.Key("period");  // ignored
    // Avatar 8 (second row, fourth).
    game.Press(500 + 520 * 3, 3384);
    fenzo_test::Sleep(0.5);
    Shot("nickname_typed");
    game.Key("Return");
    ASSERT_TRUE(WaitForScreen("MenuPrincipal", 1)) << game.Err();
    Quit(game);
  }
  SaveData save = ReadSave();
  EXPECT_STREQ("KIM1__________", save.nickname);
  EXPECT_EQ(8, static_cast<int>(save.avatar));
  EXPECT_EQ(0, static_cast<int>(save.screenAfterConnect));

  struct Visit {
    const char* screen;
    std::vector<float> clicks;  // x, y pairs of link buttons
    std::string opened;
    float okY;
    int rotation;
  } visits[] = {
      {"MenuDonate", {1536, 2848}, std::string("1|") + ONLINE_LINK_DONATION + "\n", 3448, 1},
      {"MenuOthers", {512, 2840, 2560, 2840}, std::string("1|") + ONLINE_LINK_WEBSITE + "\n1|" + ONLINE_LINK_WEBSITE + "\n", 3448, 2},
      {"MenuFriends",
       {512, 2240, 1024, 2240, 1536, 2240, 2048, 2240, 2560, 2240},
       std::string("1|") + ONLINE_LINK_IOS + "\n1|" + ONLINE_LINK_WEBSITE + "\n1|" + ONLINE_LINK_ANDROID + "\n1|" +
           ONLINE_LINK_WEBSITE + "\n1|" + ONLINE_LINK_WEBSITE + "\n",
       3448, 0},
  };
  for (const Visit& v : visits) {
    browser_.ClearLog();
    RunningProgram game;
    Start(&game);
    ASSERT_TRUE(WaitForScreen(v.screen, -1)) << v.screen << "\n" << game.Err();
    Shot(std::string("info_") + v.screen);
    for (size_t i = 0; i + 1 < v.clicks.size(); i += 2) game.Press(v.clicks[i], v.clicks[i + 1]);
    for (int i = 0; i < 40 && Opened().size() < v.opened.size(); i++) fenzo_test::Sleep(0.1);
    EXPECT_EQ(v.opened, Opened()) << v.screen;
    game.Key("Escape");  // ignored on these screens
    ClickTo(game, 1536, v.okY, "MenuPrincipal");
    Quit(game);
    EXPECT_EQ(v.rotation, static_cast<int>(ReadSave().screenAfterConnect)) << v.screen;
  }
}

TEST_F(SmallScreensProgram, TheOptionsLeadToTheNicknameAndLanguageScreensAndTheChoicesStay) {
  std::string english;
  {
    RunningProgram game;
    Start(&game);
    ASSERT_TRUE(WaitForScreen("MenuPseudo", 1)) << game.Err();
    game.Key("Return");  // the default as it stands
    ASSERT_TRUE(WaitForScreen("MenuPrincipal", 1)) << game.Err();
    english = ScreenTexts(Dump(), "MenuPrincipal")["Joindre/PartText"];
    ClickTo(game, 1536, 2448, "MenuOptions");
    ClickTo(game, 1536, 848, "MenuPseudo");
    EXPECT_EQ("NEWBIE", ScreenTexts(Dump(), "MenuPseudo")["/Text1"]);
    game.Key("BackSpace");
    game.Key("z");
    Shot("nickname_from_options");
    game.Key("Return");
    ASSERT_TRUE(WaitForScreen("MenuPrincipal")) << game.Err();
    ClickTo(game, 1536, 2448, "MenuOptions");
    ClickTo(game, 1536, 1848, "MenuLanguage");
    Shot("language");
    ClickTo(game, 1536, 1328, "MenuPrincipal");  // German
    Shot("main_menu_german");
    EXPECT_NE(english, ScreenTexts(Dump(), "MenuPrincipal")["Joindre/PartText"]) << "the new language's texts";
    Quit(game);
  }
  SaveData save = ReadSave();
  EXPECT_STREQ("NEWBIZ_______", save.nickname);
  EXPECT_EQ(6, static_cast<int>(save.language));
  std::string german = ScreenTexts(Dump(), "MenuPrincipal")["Joindre/PartText"];
  RunningProgram game;
  Start(&game);
  ASSERT_TRUE(WaitForScreen("MenuDonate")) << game.Err();
  ClickTo(game, 1536, 3448, "MenuPrincipal");
  EXPECT_EQ(german, ScreenTexts(Dump(), "MenuPrincipal")["Joindre/PartText"]) << "German after a restart";
  Quit(game);
}

TEST_F(SmallScreensProgram, TheRuleAndCardSetScreensStoreTheirChoice) {
  {
    RunningProgram game;
    Start(&game, "MenuRules");
    ASSERT_TRUE(WaitForScreen("MenuRules", 1)) << game.Err();
    game.Press(320, 690 + 400 * 4);
    fenzo_test::Sleep(0.5);
    game.Key("Escape");
    ASSERT_TRUE(WaitForScreen("MenuPrincipal", 1)) << game.Err();
    Quit(game);
  }
  EXPECT_EQ(4, static_cast<int>(ReadSave().ruleVariant));
  {
    RunningProgram game;
    Start(&game, "MenuRules");
    ASSERT_TRUE(WaitForScreen("MenuRules")) << game.Err();
    Image rules = Shot("rules");
    // Only the stored row's box shows the green tick; the others their red dot.
    for (int r = 0; r < 7; r++) {
      long green = 0;
      for (int y = WindowY(690 + 400 * r - 50); y < WindowY(690 + 400 * r + 50); y++)
        for (int x = WindowX(320 - 50); x < WindowX(320 + 50); x++) {
          const unsigned char* p = rules.At(x, y);
          if (p[1] > p[0] + 40 && p[1] > p[2] + 40) green++;
        }
      if (r == 4) {
        EXPECT_GT(green, 10) << "row " << r << " ticked";
      } else {
        EXPECT_LT(green, 3) << "row " << r << " not ticked";
      }
    }
    ClickTo(game, 1536, 3496, "MenuPrincipal");
    Quit(game);
  }
  {
    RunningProgram game;
    Start(&game, "MenuDeck");
    ASSERT_TRUE(WaitForScreen("MenuDeck")) << game.Err();
    Shot("card_set");
    ClickTo(game, 1536, 2048, "MenuPrincipal");
    Quit(game);
  }
  SaveData save = ReadSave();
  EXPECT_EQ(2, static_cast<int>(save.cardSet));
  EXPECT_EQ(4, static_cast<int>(save.ruleVariant));
}

TEST_F(SmallScreensProgram, TheNoticeReadsUprightAndTheUpdateOkOpensThePageAndEnds) {
  {
    RunningProgram game;
    Start(&game, "MenuAdblocker");
    ASSERT_TRUE(WaitForScreen("MenuAdblocker", 1)) << game.Err();
    Image notice = Shot("adblocker");
    // The text's lines as runs of rows with light letter pixels; paragraphs
    // as runs of lines with a wider gap between them. Upright the notice reads
    // one line, five, seven; upside down the order would turn.
    std::vector<std::pair<int, int>> lines;  // first and last row
    for (int y = WindowY(300); y < WindowY(3200); y++) {
      int light = 0;
      for (int x = 0; x < kWindowWidth; x++) {
        const unsigned char* p = notice.At(x, y);
        if (p[0] + p[1] + p[2] > 660) light++;
      }
      if (light < 3) continue;
      if (!lines.empty() && y - lines.back().second <= 6) {
        lines.back().second = y;
      } else {
        lines.push_back({y, y});
      }
    }
    ASSERT_EQ(13u, lines.size()) << "the notice's lines: " << ::testing::PrintToString(lines);
    int lineGap = lines[3].first - lines[2].second;
    std::vector<int> paragraphs = {1};
    for (size_t i = 1; i < lines.size(); i++) {
      if (lines[i].first - lines[i - 1].second > 2 * lineGap) {
        paragraphs.push_back(1);
      } else {
        paragraphs.back()++;
      }
    }
    EXPECT_EQ((std::vector<int>{1, 5, 7}), paragraphs);
    ClickTo(game, 1536, 3448, "MenuPrincipal");
    Quit(game);
  }
  browser_.ClearLog();
  RunningProgram game;
  Start(&game, "MenuVersion");
  ASSERT_TRUE(WaitForScreen("MenuVersion", 1)) << game.Err();
  Shot("update_notice");
  game.Press(1536, 2848);
  EXPECT_EQ(0, game.WaitExit(10.0)) << game.Err();
  for (int i = 0; i < 20 && Opened().empty(); i++) fenzo_test::Sleep(0.1);
  EXPECT_EQ(std::string("1|") + ONLINE_LINK_WEBSITE + "\n", Opened());
}

}  // namespace
