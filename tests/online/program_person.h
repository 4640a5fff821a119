// A person at the real program, for the online tests that run it: a save
// folder with a named save (no nickname screen), an X display of its own and
// the program on it, watched through its screens' names, its window's pixels
// and its texts' dump, and driven with xdotool's clicks; and the fixture that
// gives each case its folder, its own server pair and two such people.
//
// Include it after FENZO_PROGRAM names the program to run.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/framework/framework.h"
#include "tests/cardgame/program_save.h"
#include "tests/cardgame/table_program_driver.h"
#include "tests/online/online_test_support.h"

namespace program_person {

// Logical screen places (3072 x 4096) of what the people click.
const float kMainJoin[2] = {1536, 1248};     // "Joindre" ("Play" in English): the lobby, browsing
const float kMainJoinRed[2] = {896, 1208};   // the main menu's red beside it
const float kMainCreate[2] = {1536, 1848};
const float kInfoOk[2] = {1536, 3448};       // donation, other games, friends
const float kErrorOk[2] = {1536, 2848};
const float kErrorOkRed[2] = {896, 2808};
const float kLobbySolo[2] = {1536, 1100};
const float kLobbyTable1[2] = {1536, 1816};  // page 0, slot 1: the first open table
const float kLobbyBottom[2] = {1536, 3496};  // "Quitter", or "Jouer" for a creator whose table is ready
const float kLobbyBottomPaint[2] = {896, 3456};
const float kTickX = 2672, kTickY0 = 814, kTickDy = 360;

inline double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline bool WaitUntil(const std::function<bool()>& done, double seconds, double step = 0.1) {
  auto start = std::chrono::steady_clock::now();
  while (Since(start) < seconds) {
    if (done()) return true;
    fenzo_test::Sleep(step);
  }
  return done();
}

// The size of a file so far (0 when there is none).
inline std::uintmax_t SizeOf(const std::string& path) {
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

struct Person {
  std::string nick, id, dir;
  fenzo_test::OwnDisplay x;
  std::unique_ptr<table_program::Program> program;
  std::unique_ptr<table_program::PixelReader> pixels;
  double poll = 0.1;  // WaitScreen's look at the screen, every so many seconds

  unsigned long Window() const { return program->Window(); }
  bool Red(const float at[2]) { return table_program::IsRed(*pixels, Window(), at); }
  // A button's blue ("Jouer", the robot's) at the place.
  bool Blue(const float at[2]) {
    long rgb = pixels->Read(Window(), table_program::Program::Px(at[0]), table_program::Program::Py(at[1]));
    return rgb >= 0 && (rgb & 0xFF) > 150 && (rgb & 0xFF) > ((rgb >> 16) & 0xFF) + 50;
  }
  void Click(const float at[2]) { program->Click(at); }
  std::string FrameTrace() const { return dir + "/frames.trace"; }
  std::string TextsFile() const { return dir + "/texts.txt"; }
  std::string Texts() const { return fenzo_test::ReadFile(TextsFile()); }
  std::string Out() const { return program->Output(); }  // the debug lines go to the standard error

  std::string Screen() const { return program->Screen(); }
  // How often the screen was shown so far.
  int Count(const std::string& screen) const {
    std::vector<std::string> names = program->Screens();
    return static_cast<int>(std::count(names.begin(), names.end(), screen));
  }
  bool WaitScreen(const std::string& screen, double seconds) {
    return WaitUntil([&] { return Screen() == screen; }, seconds, poll);
  }

  // From the connection screen through the information screen it chose to the
  // main menu, its red "Joindre" shown.
  bool ToMainMenu(double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (Since(start) < seconds) {
      std::string screen = Screen();
      if (screen == "Principal" && Red(kMainJoinRed)) {
        fenzo_test::Sleep(0.8);  // the fade in
        return true;
      }
      if (table_program::IsInformationScreen(screen)) {
        fenzo_test::Sleep(1.0);
        Click(kInfoOk);
        fenzo_test::Sleep(1.0);
      }
      fenzo_test::Sleep(0.2);
    }
    return false;
  }
};

// Each case's folder below the temporary one (named after the case; the
// people's folders go in it, and the screenshots unless FENZO_REVIEW_DIR names
// another), the server pair it starts, and two people of the case's kind P (a
// Person). What the case leaves is removed unless it failed.
template <class P>
class People : public ::testing::Test {
 protected:
  explicit People(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() /
            (prefix_ + std::to_string(getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_);
    const char* review = getenv("FENZO_REVIEW_DIR");
    review_ = review ? review : base_.string();
    kwSetErrorHandler(core_Nop);
  }
  void TearDown() override {
    for (P* p : {&a_, &b_}) p->program.reset();
    onlinetest::RemoveOwnServers(&servers_);
    kwMemCardShutdown();
    kwSetErrorHandler(nullptr);
    unsetenv("FENZO_SAVE_DIR");
    if (!HasFailure()) std::filesystem::remove_all(base_);
  }

  // The person's folder with its named save, and its X display started.
  void Prepare(Person& p, const std::string& nick, const std::string& id) {
    p.nick = nick;
    p.id = id;
    p.dir = (base_ / id).string();
    ASSERT_EQ(kwMemCardOk, fenzo_test::WriteProgramSave(p.dir, "WIN32" + p.id, p.nick));
    ASSERT_TRUE(p.x.Start()) << "Xvfb did not start";
  }

  // The prepared person's program on its display, with the given settings.
  void Start(Person& p, const std::string& tag, std::map<std::string, std::string> env) {
    table_program::ProgramSetup setup;
    setup.playerId = p.id;
    setup.display = p.x.Name();
    setup.tag = tag;
    setup.env = std::move(env);
    p.program = std::make_unique<table_program::Program>(p.dir, review_, setup);
    p.pixels = std::make_unique<table_program::PixelReader>(p.x.Name().c_str());
    p.program->StartWithSetup();
    ASSERT_TRUE(p.program->Started()) << p.program->Output();
  }

  void Shot(Person& p, const std::string& name) { p.program->Screenshot(p.id + "_" + name); }

  std::filesystem::path base_;
  std::string review_;
  onlinetest::Servers servers_;
  P a_, b_;

 private:
  std::string prefix_;
};

}  // namespace program_person
