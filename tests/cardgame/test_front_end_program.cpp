// The real program under the X display, driven as a player would: from a
// fresh save it reaches the main menu (read back as pixels), the options open
// and each theme tile repaints the background in its theme's colour, cancel
// and Escape come back, Escape in the main menu ends the program with 0; in
// each of the six languages (by the saved code and by LANG) the screens say
// what that dictionary says. Screenshots are kept for review.
#include <gtest/gtest.h>

#include <iconv.h>
#include <math.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardgame/online/online_config.h"
#include "cardgame/save_record.h"
#include "engine/framework/framework.h"
#include "tests/cardgame/program_driver.h"
#include "tests/cardgame/program_save.h"
#include "tests/platform/fake_xdg_open.h"
#include "tests/sound/sound_test_util.h"

#ifndef FENZO_PROGRAM
#error FENZO_PROGRAM must name the program to run
#endif
#ifndef FENZO_TEXTS_SOURCE
#error FENZO_TEXTS_SOURCE must name the game's text source
#endif

namespace {

using fenzo_test::Image;
using fenzo_test::RunningProgram;
using fenzo_test::ScreenTexts;
using fenzo_test::kWindowHeight;
using fenzo_test::kWindowWidth;
using fenzo_test::WindowX;
using fenzo_test::WindowY;

const char* const kPlayerId = "fe-program-test";

std::string Cp1252(const std::string& utf8) {
  iconv_t cd = iconv_open("CP1252", "UTF-8");
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = &out[0];
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// The dump's form of a text: newline, tab and backslash escaped.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// key -> the six columns (FR EN IT SP GE NL), unescaped, in CP1252, escaped as the dump has them.
std::map<std::string, std::vector<std::string>> ReadTexts() {
  std::map<std::string, std::vector<std::string>> texts;
  std::ifstream in(FENZO_TEXTS_SOURCE);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("TR", 0) != 0) continue;
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); i++) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size()) {
        char e = line[++i];
        fields.back() += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      } else if (c == '|') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    for (std::string& f : fields) {
      size_t a = f.find_first_not_of(' '), b = f.find_last_not_of(' ');
      f = a == std::string::npos ? "" : f.substr(a, b - a + 1);
    }
    std::string key = fields[0];
    fields.erase(fields.begin());
    for (std::string& f : fields) f = Escaped(Cp1252(f));
    texts[key] = fields;
  }
  return texts;
}

// A stretch of sound between silences in a mono 16-bit mix.
struct Burst {
  size_t start = 0, length = 0;
};
std::vector<Burst> Bursts(const std::vector<int16_t>& pcm, int threshold, size_t quiet) {
  std::vector<Burst> bursts;
  size_t lastLoud = 0;
  bool open = false;
  for (size_t i = 0; i < pcm.size(); i++) {
    if (std::abs(pcm[i]) < threshold) continue;
    if (!open || i - lastLoud > quiet) bursts.push_back({i, 0});
    open = true;
    lastLoud = i;
    bursts.back().length = i + 1 - bursts.back().start;
  }
  return bursts;
}

// The power of one frequency over a stretch (Goertzel), per sample.
double PowerAt(const std::vector<int16_t>& pcm, const Burst& b, double hertz, double rate) {
  const double k = 2.0 * std::cos(2.0 * M_PI * hertz / rate);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = b.start; i < b.start + b.length && i < pcm.size(); i++) {
    const double s = pcm[i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (b.length ? b.length : 1);
}

class FrontEndProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    dir_ = fenzo_test::FreshTestDir("fe");
    ASSERT_FALSE(dir_.empty()) << "the test's folder";
    shots_ = std::string(FENZO_SCREENSHOTS);
    mkdir(shots_.c_str(), 0755);
  }
  void TearDown() override {
    fenzo_test::RemoveTestDir(dir_);
  }

  std::map<std::string, std::string> Env(const char* lang) {
    return {{"FENZO_SAVE_DIR", dir_},
            {"FENZO_PLAYER_ID", kPlayerId},
            {"FENZO_SCENE_TEXTS", DumpFile()},
            {"FENZO_FILE_MISSES", dir_ + "/misses.txt"},
            {"FENZO_MYSQL_LIBRARY", dir_ + "/no-client-library.so"},
            {"FENZO_ONLINE_CONFIG", dir_ + "/no-settings.conf"},
            {"LANG", lang},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""}};
  }

  std::string DumpFile() const { return dir_ + "/texts.txt"; }
  std::string Dump() { return fenzo_test::ReadFile(DumpFile()); }

  // Waits until the screen has been shown `count` times in all and its fade
  // has ended.
  bool WaitForScreen(const std::string& screen, int count, double seconds = 20.0) {
    return fenzo_test::WaitForShowings(DumpFile(), screen, count, seconds) && fenzo_test::WaitForStillPicture(window_);
  }

  // A click (or a key) that leads to the screen: tried again when a loaded
  // machine let the program miss it (input during a switch is dropped, so a
  // second try cannot start a second switch).
  template <class Act>
  bool ActUntil(const std::string& screen, Act act) {
    int before = fenzo_test::ScreenShowings(Dump(), screen);
    for (int attempt = 0; attempt < 3; attempt++) {
      act();
      if (fenzo_test::WaitForShowings(DumpFile(), screen, before + 1, 10.0))
        return fenzo_test::WaitForStillPicture(window_);
    }
    return false;
  }

  // Writes a save record for this player with the language code.
  void WriteSave(int languageCode) {
    setenv("FENZO_SAVE_DIR", dir_.c_str(), 1);
    setenv("FENZO_PLAYER_ID", kPlayerId, 1);
    static SaveData record;
    SaveDataSetFresh(&record, kwSysPlatformName());
    record.language = languageCode;
    kwOpenSaveData(SAVEDATA_FILE_NAME, &record, SAVEDATA_SIZE, "fenzo", 0);
    SaveDataSetFresh(&record, kwSysPlatformName());
    record.language = languageCode;
    ASSERT_EQ(0, kwSaveData(&record));
    kwMemCardShutdown();
  }

  // A save without a nickname starts on the nickname screen: Enter keeps the
  // default and goes on to the main menu.
  bool PassTheNicknameScreen(RunningProgram& game) {
    if (!WaitForScreen("MenuPseudo", 1)) return false;
    game.Key("Return");
    return WaitForScreen("MenuPrincipal", 1);
  }

  // The environment of a run whose links go to the fake xdg-open and whose
  // sounds are mixed into the WAV file `mix` in the test's folder.
  std::map<std::string, std::string> LinkEnv(const fenzo_test::FakeXdgOpen& fake, const std::string& mix) {
    const char* path = getenv("PATH");
    std::map<std::string, std::string> env = Env("en_US.UTF-8");
    env["PATH"] = fake.Path(path ? path : "/usr/bin:/bin");
    env["FAKE_XDG_OUT"] = fake.OutputFile();
    env["FENZO_RING_WAV"] = dir_ + "/" + mix;
    env["FENZO_OPENAL_LIBRARY"] = dir_ + "/no-openal.so";
    return env;
  }

  // The sounds of a finished run's mix, in order. A beep is 0.12 s of
  // 1320 Hz (with its octave): the other effects' notes (880, 1046.5, 523.25,
  // 110 Hz) are each under a twentieth of its power.
  struct Sound {
    size_t start;
    double seconds;
    bool beep;
  };
  void ReadMix(const std::string& mix, std::vector<Sound>* sounds) {
    soundtest::ParsedWav wav = soundtest::ParseWav(soundtest::ReadFile(dir_ + "/" + mix));
    ASSERT_TRUE(wav.ok) << mix;
    ASSERT_EQ(1, wav.channels);
    ASSERT_EQ(16, wav.bits);
    for (const Burst& b : Bursts(wav.samples, 300, wav.rate / 20)) {
      const double beep = PowerAt(wav.samples, b, 1320, wav.rate);
      bool alone = true;
      for (double other : {880.0, 1046.5, 523.25, 110.0}) alone = alone && beep > 20 * PowerAt(wav.samples, b, other, wav.rate);
      sounds->push_back({b.start, static_cast<double>(b.length) / wav.rate, alone});
    }
  }

  std::string dir_, shots_;
  unsigned long window_ = 0;  // the program's window, once started
};

TEST_F(FrontEndProgram, FromAFreshSaveTheMainMenuShowsItsButtonsAndOptionsAndEscapeWork) {
  RunningProgram game;
  ASSERT_TRUE(game.Start(FENZO_PROGRAM, "menu", Env("en_US.UTF-8"))) << game.Out() << game.Err();
  window_ = game.Window();
  ASSERT_TRUE(PassTheNicknameScreen(game)) << game.Err();
  const std::string named = fenzo_test::ReadFile(dir_ + "/tolmiro.bin");
  ASSERT_FALSE(named.empty()) << "Enter saved the nickname";
  Image menu = fenzo_test::Screenshot(game.Window());
  ASSERT_EQ(kWindowWidth, menu.width);
  ASSERT_EQ(kWindowHeight, menu.height);
  fenzo_test::SavePng(game.Window(), shots_ + "/main_menu.png");
  double mean[3];
  menu.Mean(0, 0, kWindowWidth, kWindowHeight, mean);
  EXPECT_GT(mean[0] + mean[1] + mean[2], 150.0) << "not black";

  // The three red buttons at their places, none where "Saved" would be.
  // (The caption's letters take their share of each button.)
  for (float y : {1248.0f, 1848.0f, 2448.0f})
    EXPECT_GT(menu.RedShare(WindowX(1536 - 700), WindowY(y - 120), WindowX(1536 + 700), WindowY(y + 120)), 0.15) << y;
  EXPECT_LT(menu.RedShare(WindowX(1536 - 700), WindowY(3048 - 120), WindowX(1536 + 700), WindowY(3048 + 120)), 0.02);
  // The icons stand out of the wood: each differs from the background beside it.
  double wood[3];
  menu.Mean(WindowX(1200), WindowY(3000), WindowX(1900), WindowY(3200), wood);
  for (float x : {176.0f, 576.0f, 2048.0f, 2496.0f, 2896.0f}) {
    double icon[3];
    menu.Mean(WindowX(x - 60), WindowY(3540 - 60), WindowX(x + 60), WindowY(3540 + 60), icon);
    double distance = std::abs(icon[0] - wood[0]) + std::abs(icon[1] - wood[1]) + std::abs(icon[2] - wood[2]);
    EXPECT_GT(distance, 40.0) << "icon at " << x;
  }
  std::map<std::string, std::vector<std::string>> texts = ReadTexts();
  std::map<std::string, std::string> shown = ScreenTexts(Dump(), "MenuPrincipal");
  EXPECT_EQ(texts["TR107"][1], shown["/PartText"]) << "the credits";

  // Options, then each tile: the background takes the theme's colour.
  ASSERT_TRUE(ActUntil("MenuOptions", [&] { game.Click(WindowX(1536), WindowY(2448)); })) << game.Err();
  const int colours[5][3] = {{195, 135, 83}, {29, 42, 126}, {112, 171, 61}, {65, 65, 65}, {8, 115, 57}};
  const float tileX[5] = {1536, 1024, 2048, 512, 2560};
  std::vector<Image> themed;
  for (int theme : {1, 2, 3, 4, 0}) {
    ASSERT_TRUE(ActUntil("MenuOptions", [&] { game.Click(WindowX(tileX[theme]), WindowY(300)); }))
        << "tile " << theme << "\n" << game.Err();
    Image shot = fenzo_test::Screenshot(game.Window());
    fenzo_test::SavePng(game.Window(), shots_ + "/options_theme" + std::to_string(theme) + ".png");
    double area[3];
    shot.Mean(WindowX(150), WindowY(1000), WindowX(700), WindowY(1700), area);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(colours[theme][c], area[c], 45.0) << "theme " << theme << " channel " << c;
    themed.push_back(shot);
  }
  for (size_t a = 0; a < themed.size(); a++)
    for (size_t b = a + 1; b < themed.size(); b++) EXPECT_FALSE(themed[a] == themed[b]) << a << " " << b;

  // Cancel comes back; Escape in the options too; Escape in the main menu ends it.
  ASSERT_TRUE(ActUntil("MenuPrincipal", [&] { game.Click(WindowX(1536), WindowY(3496)); })) << game.Err();
  ASSERT_TRUE(ActUntil("MenuOptions", [&] { game.Click(WindowX(1536), WindowY(2448)); })) << game.Err();
  ASSERT_TRUE(ActUntil("MenuPrincipal", [&] { game.Key("Escape"); })) << game.Err();
  game.Key("Escape");
  EXPECT_EQ(0, game.WaitExit(10.0)) << game.Err();
  EXPECT_NE(std::string::npos, game.Err().find("main loop: ")) << "the loop ended, not the process at once";
  struct stat save {};
  EXPECT_EQ(0, static_cast<int>(fenzo_test::ReadProgramSave(dir_, kPlayerId).theme)) << "the last theme chosen";
  EXPECT_EQ(0, stat((dir_ + "/misses.txt").c_str(), &save)) << "the run ended through the game's exit";
  EXPECT_EQ("", fenzo_test::ReadFile(dir_ + "/misses.txt")) << "files asked for and found nowhere";
}

// The theme chosen in the options is the next start's: blue, Cancel, Escape,
// and the program started again shows its main menu in blue.
TEST_F(FrontEndProgram, TheChosenThemeIsTheNextStartsTheme) {
  const float kBlueTileX = 1024, kTileY = 300;
  const int kBlue[3] = {29, 42, 126};
  {
    RunningProgram game;
    ASSERT_TRUE(game.Start(FENZO_PROGRAM, "theme", Env("en_US.UTF-8"))) << game.Err();
    window_ = game.Window();
    ASSERT_TRUE(PassTheNicknameScreen(game)) << game.Err();
    ASSERT_TRUE(ActUntil("MenuOptions", [&] { game.Click(WindowX(1536), WindowY(2448)); })) << game.Err();
    ASSERT_TRUE(ActUntil("MenuOptions", [&] { game.Click(WindowX(kBlueTileX), WindowY(kTileY)); })) << game.Err();
    ASSERT_TRUE(ActUntil("MenuPrincipal", [&] { game.Click(WindowX(1536), WindowY(3496)); })) << game.Err();
    game.Key("Escape");
    ASSERT_EQ(0, game.WaitExit(10.0)) << game.Err();
  }
  EXPECT_EQ(1, static_cast<int>(fenzo_test::ReadProgramSave(dir_, kPlayerId).theme)) << "blue in the file";

  system(("rm -f '" + DumpFile() + "'").c_str());
  RunningProgram again;
  ASSERT_TRUE(again.Start(FENZO_PROGRAM, "theme2", Env("en_US.UTF-8"))) << again.Err();
  window_ = again.Window();
  // A named player's start shows an information screen first; its Ok leads to the main menu.
  ASSERT_TRUE(WaitForScreen("MenuDonate", 1)) << again.Err();
  ASSERT_TRUE(ActUntil("MenuPrincipal", [&] { again.Click(WindowX(1536), WindowY(3448)); })) << again.Err();
  Image menu = fenzo_test::Screenshot(again.Window());
  fenzo_test::SavePng(again.Window(), shots_ + "/main_menu_blue_after_restart.png");
  double area[3];
  menu.Mean(WindowX(150), WindowY(1000), WindowX(700), WindowY(1700), area);
  for (int c = 0; c < 3; c++) EXPECT_NEAR(kBlue[c], area[c], 45.0) << "channel " << c;
  again.Key("Escape");
  EXPECT_EQ(0, again.WaitExit(10.0)) << again.Err();
}

// A window resized (Xvfb has no window manager to refuse it) shows the whole
// logical screen in the proportions of the default window, centred between
// black bands, and takes clicks at the buttons' new places.
TEST_F(FrontEndProgram, AResizedWindowShowsTheWholeScreenInProportionAndTakesClicksThere) {
  RunningProgram game;
  ASSERT_TRUE(game.Start(FENZO_PROGRAM, "resize", Env("en_US.UTF-8"))) << game.Err();
  window_ = game.Window();
  ASSERT_TRUE(PassTheNicknameScreen(game)) << game.Err();
  struct Size {
    int w, h;
    int area[4];  // where the picture lies: x, y, width, height
  };
  const Size wide{800, 800, {133, 0, 533, 800}}, tall{400, 1000, {0, 200, 400, 600}};
  auto px = [](const Size& s, float x) { return s.area[0] + static_cast<int>(x * s.area[2] / 3072); };
  auto py = [](const Size& s, float y) { return s.area[1] + static_cast<int>(y * s.area[3] / 4096); };
  auto resize = [&](const Size& s) {
    char command[200];
    snprintf(command, sizeof command, "%sxdotool windowsize %lu %d %d", game.Env(), game.Window(), s.w, s.h);
    return system(command) == 0 && fenzo_test::WaitForStillPicture(game.Window());
  };
  // The bands are black; the red buttons stand at their places in the picture.
  auto check = [&](const Size& s, const char* shot, std::initializer_list<float> buttonsY) {
    Image image = fenzo_test::Screenshot(game.Window());
    fenzo_test::SavePng(game.Window(), shots_ + "/" + shot);
    ASSERT_EQ(s.w, image.width) << shot;
    ASSERT_EQ(s.h, image.height) << shot;
    double band[3], other[3], picture[3];
    if (s.area[0] > 0) {
      image.Mean(0, 0, s.area[0] - 2, s.h, band);
      image.Mean(s.area[0] + s.area[2] + 2, 0, s.w, s.h, other);
    } else {
      image.Mean(0, 0, s.w, s.area[1] - 2, band);
      image.Mean(0, s.area[1] + s.area[3] + 2, s.w, s.h, other);
    }
    for (int c = 0; c < 3; c++) EXPECT_LT(band[c] + other[c], 4.0) << shot << ": bands black";
    image.Mean(s.area[0], s.area[1], s.area[0] + s.area[2], s.area[1] + s.area[3], picture);
    EXPECT_GT(picture[0] + picture[1] + picture[2], 150.0) << shot << ": the screen fills its picture";
    for (float y : buttonsY)
      EXPECT_GT(image.RedShare(px(s, 1536 - 700), py(s, y - 120), px(s, 1536 + 700), py(s, y + 120)), 0.15)
          << shot << ": button at " << y;
    // The wood's edges reach the picture's: the screen is whole, not cut.
    image.Mean(s.area[0] + 2, s.area[1] + 2, s.area[0] + 12, s.area[1] + 12, picture);
    EXPECT_GT(picture[0] + picture[1] + picture[2], 150.0) << shot << ": top left of the picture";
    image.Mean(s.area[0] + s.area[2] - 12, s.area[1] + s.area[3] - 12, s.area[0] + s.area[2] - 2,
               s.area[1] + s.area[3] - 2, picture);
    EXPECT_GT(picture[0] + picture[1] + picture[2], 150.0) << shot << ": bottom right of the picture";
  };

  ASSERT_TRUE(resize(wide)) << game.Err();
  check(wide, "main_menu_800x800.png", {1248.0f, 1848.0f, 2448.0f});
  ASSERT_TRUE(ActUntil("MenuOptions", [&] { game.Click(px(wide, 1536), py(wide, 2448)); })) << game.Err();
  ASSERT_TRUE(resize(tall)) << game.Err();
  check(tall, "options_400x1000.png", {848.0f, 1848.0f, 2848.0f, 3496.0f});
  ASSERT_TRUE(ActUntil("MenuPrincipal", [&] { game.Click(px(tall, 1536), py(tall, 3496)); })) << game.Err();
  check(tall, "main_menu_400x1000.png", {1248.0f, 1848.0f, 2448.0f});
  game.Key("Escape");
  EXPECT_EQ(0, game.WaitExit(10.0)) << game.Err();
}

// Each link icon clicked in the real window: one beep in the mixed output (the
// ring device writes it to a file) and xdg-open started with exactly its
// address, nothing else opened, no screen switched.
TEST_F(FrontEndProgram, EachLinkIconBeepsAndOpensItsAddress) {
  fenzo_test::FakeXdgOpen fake;
  ASSERT_TRUE(fake.Install(dir_));
  RunningProgram game;
  ASSERT_TRUE(game.Start(FENZO_PROGRAM, "links", LinkEnv(fake, "mix.wav"))) << game.Err();
  window_ = game.Window();
  ASSERT_TRUE(PassTheNicknameScreen(game)) << game.Err();  // Enter plays no sound
  const struct {
    float x;
    const char* address;
  } links[] = {{176, ONLINE_LINK_WEBSITE},           {576, ONLINE_LINK_IOS_EN}, {2048, ONLINE_LINK_DONATION},
               {2496, ONLINE_LINK_ANDROID_SIBLING}, {2896, ONLINE_LINK_WIKI}};
  for (const auto& link : links) {
    game.Click(WindowX(link.x), WindowY(3540));
    EXPECT_EQ(std::string("1\n") + link.address + "\n", fake.Received(10.0)) << "icon at " << link.x;
  }
  fenzo_test::Sleep(0.5);  // the last beep's end reaches the file
  EXPECT_EQ("", fake.Received(0.2)) << "one start per click";
  game.Key("Escape");
  ASSERT_EQ(0, game.WaitExit(10.0)) << game.Err();
  EXPECT_EQ(1, RunningProgram::Count(Dump(), "screen MenuPrincipal\n")) << "a link switches no screen";

  std::vector<Sound> sounds;
  ASSERT_NO_FATAL_FAILURE(ReadMix("mix.wav", &sounds));
  ASSERT_EQ(5u, sounds.size()) << "one sound per click, silence between";
  for (const Sound& sound : sounds) {
    EXPECT_GT(sound.seconds, 0.06) << "at " << sound.start;
    EXPECT_LT(sound.seconds, 0.16) << "at " << sound.start;
    EXPECT_TRUE(sound.beep) << "at " << sound.start;
  }
}

// The screens of links, each opened first: the donation button beeps and
// opens its page on every click, the platform icons open theirs silently, and
// Ok sounds as every main button does on its way to the main menu.
TEST_F(FrontEndProgram, TheLinkScreensOpenTheirAddressesAndOnlyTheDonationBeeps) {
  struct Link {
    float x, y;
    const char* address;
  };
  const struct {
    const char* screen;
    std::vector<Link> links;
    size_t beeps;
  } screens[] = {
      {"MenuDonate", {{1536, 2848, ONLINE_LINK_DONATION}, {1536, 2848, ONLINE_LINK_DONATION}}, 2},
      {"MenuFriends",
       {{512, 2240, ONLINE_LINK_IOS},
        {1024, 2240, ONLINE_LINK_WEBSITE},
        {1536, 2240, ONLINE_LINK_ANDROID},
        {2048, 2240, ONLINE_LINK_WEBSITE},
        {2560, 2240, ONLINE_LINK_WEBSITE}},
       0},
  };
  fenzo_test::FakeXdgOpen fake;
  ASSERT_TRUE(fake.Install(dir_));
  for (const auto& s : screens) {
    const std::string mix = std::string(s.screen) + ".wav";
    std::map<std::string, std::string> env = LinkEnv(fake, mix);
    env["FENZO_FIRST_SCREEN"] = s.screen;
    RunningProgram game;
    ASSERT_TRUE(game.Start(FENZO_PROGRAM, s.screen, env)) << game.Err();
    window_ = game.Window();
    ASSERT_TRUE(WaitForScreen(s.screen, 1)) << game.Err();
    for (const Link& link : s.links) {
      game.Click(WindowX(link.x), WindowY(link.y));
      EXPECT_EQ(std::string("1\n") + link.address + "\n", fake.Received(10.0)) << s.screen << " at " << link.x;
    }
    fenzo_test::Sleep(0.5);
    EXPECT_EQ("", fake.Received(0.2)) << s.screen << ": one start per click";
    EXPECT_EQ(1, RunningProgram::Count(Dump(), std::string("screen ") + s.screen + "\n")) << "a link switches no screen";
    ASSERT_TRUE(ActUntil("MenuPrincipal", [&] { game.Click(WindowX(1536), WindowY(3448)); })) << s.screen;
    game.Key("Escape");
    ASSERT_EQ(0, game.WaitExit(10.0)) << game.Err();

    std::vector<Sound> sounds;
    ASSERT_NO_FATAL_FAILURE(ReadMix(mix, &sounds));
    ASSERT_EQ(s.beeps + 1, sounds.size()) << s.screen << ": the links' sounds, then Ok's";
    for (size_t i = 0; i < s.beeps; i++) EXPECT_TRUE(sounds[i].beep) << s.screen << " click " << i;
    EXPECT_FALSE(sounds.back().beep) << s.screen << ": Ok's own sound";
  }
}

TEST_F(FrontEndProgram, EachOfTheSixLanguagesByLangAndBySavedCodeShowsItsDictionary) {
  std::map<std::string, std::vector<std::string>> texts = ReadTexts();
  struct Language {
    const char* lang;
    int savedCode;
    int column;  // FR EN IT SP GE NL
  } languages[] = {{"fr_FR.UTF-8", 1, 0}, {"en_GB.UTF-8", 2, 1}, {"it_IT.UTF-8", 3, 2},
                   {"es_ES.UTF-8", 4, 3}, {"de_DE.UTF-8", 6, 4}, {"nl_NL.UTF-8", 10, 5}};
  const struct {
    const char* item;
    const char* key;
  } captions[] = {{"Joindre/PartText", "TR005"}, {"Create/PartText", "TR003"}, {"Options/PartText", "TR119"},
                  {"Saved/PartText", "TR150"},   {"/PartText", "TR107"},       {"/VersionText", "TR118"}};
  std::vector<Image> shots;
  for (bool bySave : {false, true}) {
    for (const Language& l : languages) {
      system(("rm -f '" + dir_ + "/texts.txt' '" + dir_ + "/tolmiro.bin'").c_str());
      // By the saved code the system language says Japanese, which alone would give English.
      if (bySave) WriteSave(l.savedCode);
      RunningProgram game;
      ASSERT_TRUE(game.Start(FENZO_PROGRAM, "lang", Env(bySave ? "ja_JP.UTF-8" : l.lang))) << game.Err();
      window_ = game.Window();
      ASSERT_TRUE(PassTheNicknameScreen(game)) << l.lang << "\n" << game.Err();
      std::map<std::string, std::string> shown = ScreenTexts(Dump(), "MenuPrincipal");
      for (const auto& c : captions)
        EXPECT_EQ(texts[c.key][l.column], shown[c.item]) << l.lang << (bySave ? " (saved)" : "") << " " << c.item;
      if (!bySave) {
        shots.push_back(fenzo_test::Screenshot(game.Window()));
        fenzo_test::SavePng(game.Window(), shots_ + "/main_menu_" + std::string(l.lang).substr(0, 2) + ".png");
      }
      game.Key("Escape");
      EXPECT_EQ(0, game.WaitExit(10.0)) << l.lang;
    }
  }
  for (size_t a = 0; a < shots.size(); a++)
    for (size_t b = a + 1; b < shots.size(); b++)
      EXPECT_FALSE(shots[a] == shots[b]) << languages[a].lang << " and " << languages[b].lang << " look the same";
}

}  // namespace
