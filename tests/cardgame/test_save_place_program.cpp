// Where the real program keeps the player's save without FENZO_SAVE_DIR, run
// under the X display as a player would: in $XDG_DATA_HOME/fenzo/ (0700), the
// file the player's alone (0600), none beside the program. The save outlives
// its build folder: removed, and the program copied into another folder (as
// a rebuild would make it), the next start shows the same nickname and theme.
// A save an older build left beside the program is moved into the folder once.
// The player's identity is kept with the save: a Wi-Fi laptop's save keeps its
// nickname and theme while USB devices come and go and the machine has no
// device at all (each start in namespaces of its own, over a /sys/class/net of
// the test's). A named pipe in the save's place does not hold the start.
// The test's own folder stands for the home: the player's is never touched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cardgame/save_record.h"
#include "engine/framework/framework.h"
#include "tests/cardgame/program_driver.h"
#include "tests/cardgame/program_save.h"

#ifndef FENZO_PROGRAM
#error FENZO_PROGRAM must name the program to run
#endif

namespace {

namespace fs = std::filesystem;
using fenzo_test::Image;
using fenzo_test::RunningProgram;
using fenzo_test::ScreenShowings;
using fenzo_test::ScreenTexts;
using fenzo_test::WindowX;
using fenzo_test::WindowY;

const char* const kPlayerId = "save-place-test";

unsigned Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

class SavePlaceProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    dir_ = fenzo_test::FreshTestDir("saveplace");
    ASSERT_FALSE(dir_.empty()) << "the test's folder";
    data_ = dir_ + "/home/.local/share";
    folder_ = data_ + "/fenzo";
    shots_ = FENZO_SCREENSHOTS;
    fs::create_directories(shots_);
  }
  void TearDown() override { fenzo_test::RemoveTestDir(dir_); }

  // The built program and its resources copied into a folder of the test's:
  // a build folder of its own. -> the program's path.
  std::string BuildFolder(const std::string& name) {
    const fs::path folder = fs::path(dir_) / name;
    fs::create_directories(folder);
    const fs::path program = fs::path(FENZO_PROGRAM);
    fs::copy_file(program, folder / "fenzo");
    fs::copy_file(program.parent_path() / "resource.dat", folder / "resource.dat");
    return (folder / "fenzo").string();
  }

  std::map<std::string, std::string> Env(const std::string& saveDir = "", const std::string& playerId = kPlayerId) const {
    return {{"FENZO_SAVE_DIR", saveDir},
            {"XDG_DATA_HOME", data_},
            {"HOME", dir_ + "/home"},
            {"FENZO_PLAYER_ID", playerId},
            {"FENZO_SCENE_TEXTS", DumpFile()},
            {"FENZO_MYSQL_LIBRARY", dir_ + "/no-client-library.so"},
            {"FENZO_ONLINE_CONFIG", dir_ + "/no-settings.conf"},
            {"ASAN_OPTIONS", "detect_leaks=0"},
            {"LANG", "en_US.UTF-8"},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""}};
  }

  std::string DumpFile() const { return dir_ + "/texts.txt"; }
  std::string Dump() const { return fenzo_test::ReadFile(DumpFile()); }

  void Start(RunningProgram* game, const std::string& program) { StartWith(game, program, Env()); }
  void StartWith(RunningProgram* game, const std::string& program, const std::map<std::string, std::string>& env) {
    ASSERT_TRUE(game->Start(program, "saveplace", env)) << game->Err();
    window_ = game->Window();
    game->PointerTo(fenzo_test::kWindowWidth / 2, 20);
  }

  bool WaitForScreen(const std::string& screen) {
    const int count = ScreenShowings(Dump(), screen) + 1;
    return fenzo_test::WaitForShowings(DumpFile(), screen, count, 30.0) && fenzo_test::WaitForStillPicture(window_);
  }

  void ClickTo(RunningProgram& game, float x, float y, const std::string& screen) {
    const int count = ScreenShowings(Dump(), screen) + 1;
    game.Press(x, y);
    ASSERT_TRUE(fenzo_test::WaitForShowings(DumpFile(), screen, count, 30.0) &&
                fenzo_test::WaitForStillPicture(window_))
        << screen << "\n" << game.Err();
  }

  void Quit(RunningProgram& game) {
    game.Key("Escape");
    EXPECT_EQ(0, game.WaitExit(20.0)) << game.Err();
  }

  // After a first start with a saved nickname: the first information screen, its Ok, the main menu.
  void PassTheInformationScreen(RunningProgram& game) {
    ASSERT_TRUE(WaitForScreen("MenuDonate")) << "a saved nickname skips the nickname screen\n" << game.Err();
    ClickTo(game, 1536, 3448, "MenuPrincipal");
  }

  // The nickname the nickname screen shows, reached from the options.
  std::string ShownNickname(RunningProgram& game) {
    ClickTo(game, 1536, 2448, "MenuOptions");
    ClickTo(game, 1536, 848, "MenuPseudo");
    return ScreenTexts(Dump(), "MenuPseudo")["/Text1"];
  }

  // A save of this player with a nickname and a theme written into `folder`.
  static void WriteSave(const std::string& folder, const char* nickname, int theme) {
    setenv("FENZO_SAVE_DIR", folder.c_str(), 1);
    setenv("FENZO_PLAYER_ID", kPlayerId, 1);
    static SaveData record;
    kwOpenSaveData(SAVEDATA_FILE_NAME, &record, SAVEDATA_SIZE, "fenzo", 0);
    SaveDataSetFresh(&record, kwSysPlatformName());
    core_StrCopy(record.nickname, sizeof record.nickname, nickname);
    record.theme = theme;
    record.language = 2;  // English
    ASSERT_EQ(kwMemCardOk, kwSaveData(&record));
    kwMemCardShutdown();
    unsetenv("FENZO_SAVE_DIR");
  }

  // The first screen a start shows of the nickname screen and the three
  // information screens (a saved nickname skips the first); "" after 30 s.
  std::string FirstScreen() {
    const char* screens[] = {"MenuPseudo", "MenuDonate", "MenuOthers", "MenuFriends"};
    for (int i = 0; i < 600; i++) {
      const std::string dump = Dump();
      for (const char* screen : screens)
        if (ScreenShowings(dump, screen) > 0) return fenzo_test::WaitForStillPicture(window_) ? screen : "";
      fenzo_test::Sleep(0.05);
    }
    return "";
  }

  // The options screen's blue theme.
  void ExpectTheBlueTheme(const std::string& shot) {
    fenzo_test::SavePng(window_, shots_ + "/" + shot + ".png");
    Image options = fenzo_test::Screenshot(window_);
    double area[3];
    options.Mean(WindowX(150), WindowY(1000), WindowX(700), WindowY(1700), area);
    const int blue[3] = {29, 42, 126};
    for (int c = 0; c < 3; c++) EXPECT_NEAR(blue[c], area[c], 45.0) << "the blue theme, channel " << c;
  }

  std::string dir_, data_, folder_, shots_;
  unsigned long window_ = 0;
};

TEST_F(SavePlaceProgram, ASaveMadeWithoutTheSettingLivesInTheUsersFolderAndOutlivesTheBuildFolder) {
  const std::string first = BuildFolder("build");
  {
    RunningProgram game;
    Start(&game, first);
    ASSERT_TRUE(WaitForScreen("MenuPseudo")) << game.Err();
    for (const char* key : {"z", "o", "e"}) game.Key(key);
    game.Key("Return");
    ASSERT_TRUE(WaitForScreen("MenuPrincipal")) << game.Err();
    // The blue theme, then the nickname screen again, whose Enter saves both.
    ClickTo(game, 1536, 2448, "MenuOptions");
    game.Press(1024, 300);
    ASSERT_TRUE(fenzo_test::WaitForStillPicture(window_));
    ClickTo(game, 1536, 848, "MenuPseudo");
    game.Key("Return");
    ASSERT_TRUE(WaitForScreen("MenuPrincipal")) << game.Err();
    Quit(game);
  }
  const std::string save = folder_ + "/" SAVEDATA_FILE_NAME;
  ASSERT_TRUE(fs::exists(save)) << "no save in " << folder_;
  EXPECT_EQ(0700u, Mode(folder_));
  EXPECT_EQ(0600u, Mode(save));
  EXPECT_FALSE(fs::exists(fs::path(first).parent_path() / SAVEDATA_FILE_NAME)) << "a save beside the program";
  SaveData stored = fenzo_test::ReadProgramSave(folder_, kPlayerId);
  EXPECT_STREQ("ZOE___________", stored.nickname);
  EXPECT_EQ(1, static_cast<int>(stored.theme));

  // The build folder removed; the program built again into another one.
  fs::remove_all(fs::path(first).parent_path());
  const std::string second = BuildFolder("build-again");
  RunningProgram game;
  Start(&game, second);
  PassTheInformationScreen(game);
  ClickTo(game, 1536, 2448, "MenuOptions");
  fenzo_test::SavePng(window_, shots_ + "/save_place_options_after_rebuild.png");
  Image options = fenzo_test::Screenshot(window_);
  double area[3];
  options.Mean(WindowX(150), WindowY(1000), WindowX(700), WindowY(1700), area);
  const int blue[3] = {29, 42, 126};
  for (int c = 0; c < 3; c++) EXPECT_NEAR(blue[c], area[c], 45.0) << "the blue theme, channel " << c;
  ClickTo(game, 1536, 848, "MenuPseudo");
  EXPECT_EQ("ZOE", ScreenTexts(Dump(), "MenuPseudo")["/Text1"]);
  game.Key("Return");
  ASSERT_TRUE(WaitForScreen("MenuPrincipal")) << game.Err();
  Quit(game);
}

TEST_F(SavePlaceProgram, ASaveBesideAnOlderBuildsProgramMovesIntoTheUsersFolderOnce) {
  const std::string program = BuildFolder("old-build");
  const std::string beside = (fs::path(program).parent_path() / SAVEDATA_FILE_NAME).string();
  WriteSave(fs::path(program).parent_path().string(), "OLDIE", 3);
  {
    RunningProgram game;
    Start(&game, program);
    PassTheInformationScreen(game);
    EXPECT_EQ("OLDIE", ShownNickname(game));
    game.Key("Return");
    ASSERT_TRUE(WaitForScreen("MenuPrincipal")) << game.Err();
    Quit(game);
    EXPECT_NE(std::string::npos, game.Err().find("Save " + beside + ": moved to " + folder_)) << game.Err();
  }
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_EQ(0700u, Mode(folder_));
  EXPECT_EQ(0600u, Mode(folder_ + "/" SAVEDATA_FILE_NAME));
  SaveData moved = fenzo_test::ReadProgramSave(folder_, kPlayerId);
  EXPECT_STREQ("OLDIE", moved.nickname);
  EXPECT_EQ(3, static_cast<int>(moved.theme));

  // Once: another save beside the program stays there, the folder's is read.
  WriteSave(fs::path(program).parent_path().string(), "STRAY", 0);
  RunningProgram game;
  Start(&game, program);
  ASSERT_TRUE(WaitForScreen("MenuOthers")) << "the next information screen: the folder's save\n" << game.Err();
  ClickTo(game, 1536, 3448, "MenuPrincipal");
  Quit(game);
  EXPECT_TRUE(fs::exists(beside));
  EXPECT_EQ(std::string::npos, game.Err().find("moved")) << game.Err();
  EXPECT_STREQ("OLDIE", fenzo_test::ReadProgramSave(folder_, kPlayerId).nickname);
}

// ---------------------------------------------------------------------------
// The machine's network devices, as a start sees them: each a veth of a
// network namespace of the start's own, described as a device of its own by a
// folder mounted over /sys/class/net in the start's mount namespace.

struct Device {
  const char* name;
  int index;
  const char* address;
};

const Device kWifi = {"wlp2s0", 7, "00:1a:2b:3c:4d:02"};
const Device kUsb = {"enx00e04c680001", 9, "00:e0:4c:68:00:01"};  // sorts before the Wi-Fi

bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A folder laid out as /sys/class/net for the devices.
void WriteNetFolder(const fs::path& dir, const std::vector<Device>& devices) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const Device& d : devices) {
    const fs::path base = dir / d.name;
    fs::create_directories(base);
    const std::pair<const char*, std::string> files[] = {
        {"address", d.address}, {"ifindex", std::to_string(d.index)}, {"type", "1"},
        {"flags", "0x1003"},    {"addr_assign_type", "0"}};
    for (const auto& f : files) std::ofstream(base / f.first) << f.second << "\n";
    fs::create_directory_symlink("../../devices/pci0000:00/0000:00:14.0", base / "device");
  }
}

// A script that starts the program in namespaces of its own with the devices.
std::string WriteStartScript(const fs::path& path, const fs::path& netDir, const std::vector<Device>& devices,
                             const std::string& program) {
  std::ofstream script(path);
  script << "#!/bin/sh\n"
         << "if [ -z \"$FENZO_TEST_OWN_NAMESPACES\" ]; then\n"
         << "  export FENZO_TEST_OWN_NAMESPACES=1\n"
         << "  exec unshare -n -m --propagation private \"$0\"\n"
         << "fi\n"
         << "set -e\n"
         << "unset FENZO_TEST_OWN_NAMESPACES\n";
  for (size_t i = 0; i < devices.size(); i++)
    script << "ip link add " << devices[i].name << " index " << devices[i].index << " address " << devices[i].address
           << " type veth peer name peer" << i << " index " << 100 + i << "\n";
  script << "mount --bind '" << netDir.string() << "' /sys/class/net\n"
         << "exec '" << program << "'\n";
  script.close();
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

TEST_F(SavePlaceProgram, AWifiLaptopsSaveKeepsItsNicknameAndThemeWhateverDevicesComeAndGo) {
  if (geteuid() != 0) GTEST_SKIP() << "network and mount namespaces of the test's own need root";
  if (!RunQuietly("unshare -n -m --propagation private sh -c 'ip link add a0 type veth peer name b0'"))
    GTEST_SKIP() << "the kernel refuses a veth in a network namespace of its own here";
  const std::string program = BuildFolder("build");
  const std::map<std::string, std::string> env = Env("", "");  // no identifier set: the devices name the player
  struct Start {
    const char* what;
    std::vector<Device> devices;
  } starts[] = {{"Wi-Fi", {kWifi}},
                {"Wi-Fi and a USB device", {kWifi, kUsb}},
                {"Wi-Fi again", {kWifi}},
                {"no device at all", {}},
                {"Wi-Fi once more", {kWifi}}};
  const std::string identity = std::string("WIN32") + kWifi.address;
  const std::string save = folder_ + "/" SAVEDATA_FILE_NAME;
  for (size_t i = 0; i < sizeof starts / sizeof starts[0]; i++) {
    const Start& start = starts[i];
    SCOPED_TRACE(start.what);
    const fs::path netDir = fs::path(dir_) / ("net" + std::to_string(i));
    WriteNetFolder(netDir, start.devices);
    const std::string script =
        WriteStartScript(fs::path(dir_) / ("start" + std::to_string(i) + ".sh"), netDir, start.devices, program);
    std::remove(DumpFile().c_str());
    RunningProgram game;
    StartWith(&game, script, env);
    const std::string first = FirstScreen();
    if (i == 0) {
      ASSERT_EQ("MenuPseudo", first) << game.Err();
      for (const char* key : {"z", "o", "e"}) game.Key(key);
      game.Key("Return");
      ASSERT_TRUE(WaitForScreen("MenuPrincipal")) << game.Err();
      ClickTo(game, 1536, 2448, "MenuOptions");
      game.Press(1024, 300);  // the blue theme
      ASSERT_TRUE(fenzo_test::WaitForStillPicture(window_));
      ClickTo(game, 1536, 848, "MenuPseudo");
      game.Key("Return");  // saves both
      ASSERT_TRUE(WaitForScreen("MenuPrincipal")) << game.Err();
    } else {
      ASSERT_NE("", first) << "no first screen\n" << game.Err();
      ASSERT_NE("MenuPseudo", first) << "the nickname screen again: the save was not the player's\n" << game.Err();
      ClickTo(game, 1536, 3448, "MenuPrincipal");
      ClickTo(game, 1536, 2448, "MenuOptions");
      ExpectTheBlueTheme("save_identity_" + std::to_string(i));
      ClickTo(game, 1536, 848, "MenuPseudo");
      EXPECT_EQ("ZOE", ScreenTexts(Dump(), "MenuPseudo")["/Text1"]);
      game.Key("Return");
      ASSERT_TRUE(WaitForScreen("MenuPrincipal")) << game.Err();
    }
    Quit(game);
    const SaveData stored = fenzo_test::ReadProgramSave(folder_, "");
    EXPECT_STREQ("ZOE___________", stored.nickname);
    EXPECT_EQ(1, static_cast<int>(stored.theme));
    EXPECT_EQ(identity, stored.platformId) << "the first start's identity";
    unsetenv("FENZO_PLAYER_ID");
  }
}

TEST_F(SavePlaceProgram, ANamedPipeInTheSavesPlaceDoesNotHoldTheStart) {
  const std::string saves = dir_ + "/saves", pipe = saves + "/" SAVEDATA_FILE_NAME;
  fs::create_directories(saves);
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  RunningProgram game;
  StartWith(&game, BuildFolder("build"), Env(saves));
  ASSERT_TRUE(WaitForScreen("MenuPseudo")) << "the first start's first screen\n" << game.Err();
  fenzo_test::SavePng(window_, shots_ + "/save_place_named_pipe.png");
  EXPECT_NE(std::string::npos, game.Err().find(pipe + ": a named pipe")) << game.Err();
  struct stat st {};
  ASSERT_EQ(0, lstat((pipe + ".damaged").c_str(), &st)) << "kept aside";
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The nickname saved in its place.
  for (const char* key : {"e", "v", "a"}) game.Key(key);
  game.Key("Return");
  ASSERT_TRUE(WaitForScreen("MenuPrincipal")) << game.Err();
  Quit(game);
  ASSERT_EQ(0, lstat(pipe.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_STREQ("EVA___________", fenzo_test::ReadProgramSave(saves, kPlayerId).nickname);
}

}  // namespace
