// The driver of the table's real-program tests: solo games in the real
// program, in its default 640 x 960 window under the test's X display, played
// with xdotool clicks. The driver holds C, E and D (no shuffle) and follows the
// game with the project's own table logic, rules and robot on a fake clock: it
// knows every card, chooses the player's move as the robot would (captures,
// the variant-4 ace with one card marked, lays), waits until the window shows
// the cards it has, and clicks the move into the window. Save files are
// written and read back with the game's own save code. Screenshots go to
// FENZO_REVIEW_DIR when it is set.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cardgame/robot.h"
#include "cardgame/table_descriptor.h"
#include "cardgame/table_play.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"
#include "tests/cardgame/program_driver.h"

#ifndef FENZO_PROGRAM
#error FENZO_PROGRAM must name the program to run
#endif

namespace table_program {

const int kWindowW = 640, kWindowH = 960;
const char* const kPlayerId = "table-driver";
const char* const kPlatform = "WIN32table-driver";
const double kFrame = 1.0 / 60.0;
// What the real program may lag behind the driver's clock after a click.
const double kSlack = 0.6;

// Logical screen places of what the driver clicks.
const float kJoindre[2] = {1536, 1248};
const float kJoindreRed[2] = {896, 1208};  // the button's red beside its caption
const float kSaved[2] = {1536, 3048};
const float kSoloButton[2] = {1536, 1100};
const float kDisk[2] = {160, 1384};
const float kOk[2] = {1536, 3548};
// A named player's start opens an information screen first: its Ok button.
const float kInfoOk[2] = {1536, 3448};
const float kInfoOkRed[2] = {896, 3408};

inline std::string Shell(const std::string& command) { return fenzo_test::RunCommand(command); }

using fenzo_test::Sleep;

// Reads window pixels through libX11 (opened at run time), fast enough to
// watch a change frame by frame; on $DISPLAY's display or the one named.
class PixelReader {
 public:
  explicit PixelReader(const char* display = nullptr) {
    lib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    open_ = reinterpret_cast<Display* (*)(const char*)>(dlsym(lib_, "XOpenDisplay"));
    get_ = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
        dlsym(lib_, "XGetImage"));
    close_ = reinterpret_cast<int (*)(Display*)>(dlsym(lib_, "XCloseDisplay"));
    sync_ = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(lib_, "XSync"));
    auto handler = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(dlsym(lib_, "XSetErrorHandler"));
    // A window that went away is a failed read, not the end of the test.
    if (handler) handler([](Display*, XErrorEvent*) { return 0; });
    if (open_ && get_ && close_ && sync_) display_ = open_(display);
  }
  ~PixelReader() {
    if (display_) close_(display_);
    if (lib_) dlclose(lib_);
  }
  // -> 0xRRGGBB, or -1.
  long Read(unsigned long window, int x, int y) {
    if (!display_) return -1;
    XImage* image = get_(display_, window, x, y, 1, 1, ~0ul, ZPixmap);
    sync_(display_, False);
    if (!image) return -1;
    long pixel = static_cast<long>(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return pixel;
  }

 private:
  void* lib_ = nullptr;
  Display* display_ = nullptr;
  Display* (*open_)(const char*) = nullptr;
  XImage* (*get_)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  int (*close_)(Display*) = nullptr;
  int (*sync_)(Display*, Bool) = nullptr;
};

// ---------------------------------------------------------------------------
// The program

// Who a program is beyond its save folder: its player identifier, its X
// display (empty: $DISPLAY's) and more settings (they replace the defaults:
// offline, the driver's identifier).
struct ProgramSetup {
  std::string playerId = kPlayerId;
  std::string display;
  std::map<std::string, std::string> env;
  std::string tag = "table";
};

// The program as the driver sees it: the shared runner (start, clicks, keys,
// exit) with the table's logical places turned into window pixels.
class Program {
 public:
  Program(const std::string& dir, const std::string& review, ProgramSetup setup = ProgramSetup())
      : dir_(dir), review_(review), setup_(std::move(setup)) {}

  // The setup's settings are added to (or replace) the defaults.
  void Start() {
    run_ = std::make_unique<fenzo_test::RunningProgram>();
    exited_ = false;
    const std::string tag = "table" + std::to_string(++runs_);
    std::map<std::string, std::string> env = {{"FENZO_SAVE_DIR", dir_},
                                              {"FENZO_PLAYER_ID", kPlayerId},
                                              {"FENZO_ONLINE_CONFIG", dir_ + "/no-online.conf"},
                                              {"FENZO_FILE_MISSES", MissesPath()}};
    for (const auto& e : setup_.env) env[e.first] = e.second;
    started_ = run_->Start(FENZO_PROGRAM, tag, env);
  }

  // Where the run writes, at its exit, the files it asked for and found nowhere.
  std::string MissesPath() const { return dir_ + "/misses.txt"; }

  bool Started() const { return started_ && run_ && run_->Window() && !exited_; }
  unsigned long Window() const { return run_ ? run_->Window() : 0; }
  std::string Output() const { return run_ ? run_->Out() + run_->Err() : std::string(); }
  // The screens the run opened, in order, from its debug lines ("Menu X").
  std::vector<std::string> Screens() const {
    std::vector<std::string> names;
    std::istringstream lines(Output());
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("Menu ", 0) == 0) names.push_back(line.substr(5));
    }
    return names;
  }
  // The screen opened last ("" before the first).
  std::string Screen() const {
    std::vector<std::string> names = Screens();
    return names.empty() ? std::string() : names.back();
  }
  fenzo_test::RunningProgram& Run() { return *run_; }
  const ProgramSetup& Setup() const { return setup_; }
  const std::string& Dir() const { return dir_; }

  // Starts as the setup says: its identifier, display and settings over the
  // save folder and the offline default.
  void StartWithSetup() {
    run_ = std::make_unique<fenzo_test::RunningProgram>();
    exited_ = false;
    std::map<std::string, std::string> env = {{"FENZO_SAVE_DIR", dir_},
                                              {"FENZO_PLAYER_ID", setup_.playerId},
                                              {"FENZO_ONLINE_CONFIG", dir_ + "/no-online.conf"}};
    for (const auto& e : setup_.env) env[e.first] = e.second;
    if (!setup_.display.empty()) env["DISPLAY"] = setup_.display;
    started_ = run_->Start(FENZO_PROGRAM, setup_.tag + std::to_string(++runs_), env);
  }

  // The logical point (3072 x 4096 units) as a window pixel.
  static int Px(float x) { return static_cast<int>(x * kWindowW / 3072.0f); }
  static int Py(float y) { return static_cast<int>(y * kWindowH / 4096.0f); }

  // A click, then a pause: the program reads the pointer once a frame, so a
  // move at once would carry the release away from what was clicked.
  void Click(const float at[2]) {
    run_->Click(Px(at[0]), Py(at[1]));
    Sleep(0.1);
  }
  // A click whose release is timed: the pointer there and pressed; -> the
  // moment just before the release.
  std::chrono::steady_clock::time_point PressAndRelease(const float at[2], std::chrono::steady_clock::time_point* after) {
    const std::string xdotool = std::string(run_->Env()) + "xdotool ";
    Shell(xdotool + "mousemove --window " + std::to_string(Window()) + " " + std::to_string(Px(at[0])) + " " +
          std::to_string(Py(at[1])));
    Sleep(0.1);
    Shell(xdotool + "mousedown 1");
    Sleep(0.12);
    auto before = std::chrono::steady_clock::now();
    Shell(xdotool + "mouseup 1");
    *after = std::chrono::steady_clock::now();
    return before;
  }
  void Key(const char* key) { run_->Key(key); }
  // C, E and D held down together: no shuffle from now on. The game reads
  // the keys' state once a frame, and a loaded machine's frames come seldom.
  void HoldNoShuffleKeys() {
    const std::string xdotool = std::string(run_->Env()) + "xdotool ";
    Shell(xdotool + "windowfocus --sync " + std::to_string(Window()) + " 2>/dev/null");
    Shell(xdotool + "keydown c keydown e keydown d sleep 1 keyup d keyup e keyup c");
    Sleep(0.1);
  }

  // The window's picture; kept under the review folder when one is set.
  void Screenshot(const std::string& name) {
    fenzo_test::SavePng(Window(), (review_.empty() ? dir_ : review_) + "/" + name + ".png", setup_.display);
  }

  // Closes the window as the user does; -> the exit code.
  int Close() {
    if (!Started()) return -1;
    fenzo_test::SendCloseRequest(Window(), setup_.display.empty() ? nullptr : setup_.display.c_str());
    exited_ = true;
    return run_->WaitExit(20.0);
  }
  // The program's exit, awaited (it ended by itself or was killed).
  int WaitExit(double seconds) {
    exited_ = true;
    return run_->WaitExit(seconds);
  }

 private:
  std::string dir_, review_;
  ProgramSetup setup_;
  std::unique_ptr<fenzo_test::RunningProgram> run_;
  bool started_ = false, exited_ = false;
  int runs_ = 0;
};

// ---------------------------------------------------------------------------
// The driver's own table: the same logic on its own records and a fake clock.

inline double g_now = 0.0;
inline double FakeNow() { return g_now; }
inline void FakeRestart() { g_now = 0.0; }
inline int NoWrite(const SaveData*) { return kwMemCardOk; }

struct Click {
  TableItem item;
  int index;
};

// The move of `seat` in the record as the robot would choose it, as clicks on
// that seat's window (a capture: the table cards, then the hand card; a lay:
// the hand card, then the slot); empty when the seat has nothing to play.
inline std::vector<Click> MoveClicks(const GameData& game, int seat, bool* capture, bool* ace) {
  RobotMove m;
  std::vector<Click> clicks;
  *capture = *ace = false;
  if (!RobotChooseMove(game, seat, &m) || m.handSlot < 0) return clicks;
  if (m.captures) {
    CardCode card = game.hands[seat][m.handSlot];
    *ace = CurrentRuleVariant() == 4 && GetCardValue(card) == 1;
    *capture = true;
    for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) {
      if (!m.taken[s]) continue;
      clicks.push_back({kTableSlot, s});
      if (*ace) break;  // one marked card: the ace takes the whole table
    }
    clicks.push_back({kTableHand, m.handSlot});
  } else {
    clicks.push_back({kTableHand, m.handSlot});
    clicks.push_back({kTableSlot, m.laySlot >= 0 ? m.laySlot : 0});
  }
  return clicks;
}

class Follower {
 public:
  Follower() {
    hooks_ = TableHooks{&FakeNow, &FakeRestart, nullptr, &NoWrite};
    c = TableContext{&game, &session, &table, GetSaveData(), &hooks_, nullptr};
  }

  // A new solo game as the lobby's solo button makes it, unshuffled.
  void NewGame() {
    g_now = 0.0;
    NoShuffle = 1;
    TablePrepareSoloGame(GetSaveData(), &session);
    memcpy(&game, GetGameData(), sizeof game);
    TableOpen(c, GAMESESSION_SOLO_ID, 0);
  }
  // The saved game of the driver's save record resumed.
  void Resume() {
    g_now = 0.0;
    session.OwnSeat = 0;
    TableOpen(c, GAMESESSION_SAVED_ID, 0);
  }

  enum Need { kDeal, kMove, kConfirm, kEnded };
  // Frames until the player must act; -> what, with the seconds it took.
  Need Run(double* seconds) {
    double start = g_now;
    for (int frame = 0; frame < 60 * 600; ++frame) {
      TableFrame(c, 0);
      if (table.leave != TABLE_LEAVE_NONE) break;
      const TableView& v = table.view;
      bool own = game.actingSeat == 0;
      if (own && game.step == GAMESTEP_DEAL && v.showCards) {
        *seconds = g_now - start;
        return kDeal;
      }
      if (own && game.turnSeat == 0 && game.step >= 3 && game.step <= 18 && game.step % 3 == 0) {
        *seconds = g_now - start;
        return kMove;
      }
      if (v.okShown) {
        *seconds = g_now - start;
        return kConfirm;
      }
      g_now += kFrame;
    }
    *seconds = g_now - start;
    return kEnded;
  }

  // The player's move as the robot would choose it, as clicks.
  std::vector<Click> Move() {
    bool ace = false, capture = false;
    std::vector<Click> clicks = MoveClicks(game, 0, &capture, &ace);
    if (clicks.empty()) return clicks;
    aces += ace;
    captures += capture;
    lays += !capture;
    return clicks;
  }

  void Command(const Click& k) { TableCommand(c, k.item, k.index); }

  GameData game;
  GameSession session;
  TableState table;
  TableContext c;
  int captures = 0, lays = 0, aces = 0, deals = 0, confirms = 0;

 private:
  TableHooks hooks_;
};

// Where the driver clicks an item of the table.
inline void PlaceOf(const Click& k, float out[2]) {
  switch (k.item) {
    case kTableDeck:
      TableDeckCardPosition(4, out);
      return;
    case kTableSlot:
      TableSlotPosition(k.index, 0, out);
      return;
    case kTableHand:
      TableHandCardPosition(k.index, 0, out);
      return;
    case kTableOk:
      memcpy(out, kOk, sizeof kOk);
      return;
    default:
      memcpy(out, kDisk, sizeof kDisk);
      return;
  }
}

// The screens a named player's start opens, one after another, before the main menu.
inline bool IsInformationScreen(const std::string& screen) {
  return screen == "Donate" || screen == "Others" || screen == "Friends";
}

// Whether the logical point of the window shows a strong red.
inline bool IsRed(PixelReader& pixels, unsigned long window, const float at[2]) {
  long rgb = pixels.Read(window, Program::Px(at[0]), Program::Py(at[1]));
  return rgb >= 0 && ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 16) & 0xFF) > ((rgb >> 8) & 0xFF) + 50;
}

// Whether the logical point, moved by (dx, dy), shows a card's cream.
inline bool ShowsCream(PixelReader& pixels, unsigned long window, const float at[2], float dx, float dy) {
  long rgb = pixels.Read(window, Program::Px(at[0] + dx), Program::Py(at[1] + dy));
  return rgb >= 0 && (rgb & 0xFF) > 180;
}

// How far below a resting card's middle its bottom edge still covers, where
// the same card raised (marked) no longer does.
const float kTableCardLow = 217, kHandCardLow = 455;

// Whether the window shows the click taken as the follower took it: a card
// played from the hand gone from it, the dealt hand, a card marked or unmarked
// raised or lowered. `before` is the follower's record before the click.
inline bool ShowsClickTaken(PixelReader& pixels, unsigned long window, const Follower& f, const GameData& before,
                            const Click& k) {
  float at[2];
  switch (k.item) {
    case kTableDeck:
      TableHandCardPosition(0, 0, at);
      return f.game.hands[0][0] == 0 || ShowsCream(pixels, window, at, 220, -340);
    case kTableSlot:
    case kTableHand:
      break;
    default:
      return true;
  }
  bool played = false;
  for (int h = 0; h < GAMEDATA_HAND_SLOTS; ++h) {
    if (before.hands[0][h] == 0 || f.game.hands[0][h] != 0) continue;
    played = true;
    TableHandCardPosition(h, 0, at);
    if (ShowsCream(pixels, window, at, 220, -340)) return false;
  }
  if (played) return true;
  if (k.item == kTableSlot) {
    if (f.game.table[k.index] == 0) return true;
    TableSlotPosition(k.index, 0, at);
    return ShowsCream(pixels, window, at, 0, kTableCardLow) != (f.table.tableMarks[k.index] != 0);
  }
  if (f.game.hands[0][k.index] == 0) return true;
  TableHandCardPosition(k.index, 0, at);
  return ShowsCream(pixels, window, at, 0, kHandCardLow) != (f.table.handMarks[k.index] != 0);
}

// Whether the window shows the record's cards as `seat` sees them: each table
// slot and hand card holding one shows a card's cream where an empty place
// shows the felt. At a result, the Ok button. What differs goes to *mismatch.
inline bool ShowsRecord(PixelReader& pixels, unsigned long window, const GameData& game, int seat, bool result,
                        std::string* mismatch) {
  auto card = [&](const float at[2], float dx, float dy) { return ShowsCream(pixels, window, at, dx, dy); };
  if (result) {
    // The result's text lies over the table: the red Ok button tells.
    *mismatch = "the result's Ok";
    const float okRed[2] = {kOk[0] - 500, kOk[1]};
    return IsRed(pixels, window, okRed);
  }
  float at[2];
  for (int s = 0; s < GAMEDATA_TABLE_SLOTS; ++s) {
    TableSlotPosition(s, 0, at);
    if (card(at, 110, -170) != (game.table[s] != 0)) {
      *mismatch = "table slot " + std::to_string(s);
      return false;
    }
  }
  for (int h = 0; h < GAMEDATA_HAND_SLOTS; ++h) {
    TableHandCardPosition(h, 0, at);
    if (card(at, 220, -340) != (game.hands[seat][h] != 0)) {
      *mismatch = "hand card " + std::to_string(h);
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------

class TableGames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    dir_ = std::filesystem::temp_directory_path() / ("fenzo_table_" + std::to_string(getpid()) + "_" +
                                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    const char* review = getenv("FENZO_REVIEW_DIR");
    program_ = std::make_unique<Program>(dir_.string(), review ? review : "");
    setenv("FENZO_SAVE_DIR", dir_.c_str(), 1);
    kwSetErrorHandler(core_Nop);
    kwMemCardShutdown();
    kwPlatformClockUseFake(true);
  }
  void TearDown() override {
    program_.reset();
    kwPlatformClockUseFake(false);
    kwMemCardShutdown();
    kwSetErrorHandler(nullptr);
    unsetenv("FENZO_SAVE_DIR");
    NoShuffle = 0;
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  // The save file as the program left it.
  SaveData ReadSave() {
    SaveData record;
    memset(&record, 0, sizeof record);
    kwMemCardShutdown();
    kwOpenSaveData(SAVEDATA_FILE_NAME, &record, SAVEDATA_SIZE, "Fenzo", 0);
    return record;
  }
  // A save file of the driver's making: its record written as the game does.
  void WriteSave(const SaveData& record) {
    kwMemCardShutdown();
    SaveData scratch;
    kwOpenSaveData(SAVEDATA_FILE_NAME, &scratch, SAVEDATA_SIZE, "Fenzo", 0);
    ASSERT_EQ(kwMemCardOk, kwSaveData(&record));
  }
  void FreshSave(int variant) {
    SaveDataSetFresh(GetSaveData(), kPlatform);
    GetSaveData()->ruleVariant = variant;
    snprintf(GetSaveData()->nickname, sizeof GetSaveData()->nickname, "%s", "ANA___________");
  }

  // Starts the program, passes the information screen a named player's start
  // opens and waits for the main menu (the red "Joindre" button).
  void StartToMainMenu() {
    program_->Start();
    ASSERT_NE(0u, program_->Window()) << program_->Output();
    // Known by the screen's debug line first: the connection screen's cancel
    // button shows red where the Ok does, and fading out it keeps its red a
    // few frames after its logo. A loaded machine may take long over a
    // sanitizer build's start.
    auto informing = [&] { return IsInformationScreen(program_->Screen()) && Red(kInfoOkRed); };
    for (int i = 0; i < 600 && !informing(); ++i) Sleep(0.2);
    ASSERT_TRUE(informing()) << "an information screen first\n" << program_->Output();
    ASSERT_TRUE(fenzo_test::WaitForStillPicture(program_->Window())) << "the fade in";
    ASSERT_TRUE(ClickToScreen(kInfoOk, "Principal")) << program_->Output();
    auto menu = [&] { return program_->Screen() == "Principal" && Red(kJoindreRed); };
    for (int i = 0; i < 100 && !menu(); ++i) Sleep(0.2);
    ASSERT_TRUE(menu()) << "the main menu after the information screen\n" << program_->Output();
    Sleep(0.8);
    program_->HoldNoShuffleKeys();
  }

  // Whether the window shows the follower's cards: each table slot and hand
  // card holding one shows a card's cream where an empty place shows the felt.
  // At a result, the Ok button.
  bool ShowsCards(const Follower& f, bool result) {
    return ShowsRecord(pixels_, program_->Window(), f.game, 0, result, &mismatch_);
  }
  // The program's window is still there.
  bool Alive() { return program_->Started() && pixels_.Read(program_->Window(), 0, 0) >= 0; }

  // Whether the logical point shows a strong red.
  bool Red(const float at[2]) { return IsRed(pixels_, program_->Window(), at); }

  // Waits (5 s at most) until the window has caught up with the follower.
  void CatchUp(const Follower& f, bool result) {
    for (int i = 0; i < 100; ++i) {
      if (ShowsCards(f, result)) return;
      Sleep(0.05);
    }
    ++behind_;
    program_->Screenshot("behind_" + std::to_string(behind_));
    printf("step %u: the window does not show %s as the driver has it\n", f.game.step, mismatch_.c_str());
  }

  // The click, followed; then a wait (5 s at most) until the window shows it
  // taken: the program reads the pointer once a frame, and on a slow frame a
  // press it has not read yet would be taken where the next click moves the
  // pointer.
  void ClickAndFollow(Follower& f, const Click& k) {
    float at[2];
    PlaceOf(k, at);
    const GameData before = f.game;
    program_->Click(at);
    f.Command(k);
    for (int i = 0; i < 100; ++i) {
      if (ShowsClickTaken(pixels_, program_->Window(), f, before, k)) return;
      Sleep(0.05);
    }
    ++behind_;
    program_->Screenshot("behind_" + std::to_string(behind_));
    printf("step %u: the window does not show the click on item %d, %d taken\n", f.game.step, k.item, k.index);
  }

  // Waits until the program opened the screen and its picture holds still
  // (the fade in); the click that leads there is given again when a loaded
  // machine let the program miss it.
  bool ClickToScreen(const float at[2], const std::string& screen) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      program_->Click(at);
      for (int i = 0; i < 100; ++i) {
        if (program_->Screen() == screen) return fenzo_test::WaitForStillPicture(program_->Window());
        Sleep(0.1);
      }
    }
    return false;
  }

  // Plays until the game ends or, with stop_at_deal, until the player's
  // stop_at_deal-th deal. -> the follower's last need.
  Follower::Need Play(Follower& f, int stop_at_deal = 0) {
    for (;;) {
      double seconds = 0.0;
      Follower::Need need = f.Run(&seconds);
      Sleep(seconds + kSlack);
      if (need != Follower::kEnded) CatchUp(f, need == Follower::kConfirm);
      if (onDecision_ && need != Follower::kEnded) onDecision_(f, need);
      switch (need) {
        case Follower::kDeal:
          if (stop_at_deal && ++f.deals == stop_at_deal) return need;
          ClickAndFollow(f, {kTableDeck, 0});
          break;
        case Follower::kMove:
          for (const Click& k : f.Move()) ClickAndFollow(f, k);
          break;
        case Follower::kConfirm:
          if (f.confirms == 0) {
            program_->Screenshot(std::string("result_") + testing::UnitTest::GetInstance()->current_test_info()->name());
          }
          ++f.confirms;
          ClickAndFollow(f, {kTableOk, 0});
          break;
        case Follower::kEnded:
          return need;
      }
      if (!Alive()) return Follower::kEnded;
    }
  }

  void ExpectFinished(Follower& f) {
    EXPECT_EQ(0, behind_) << "the window showed other cards than the driver's game";
    EXPECT_EQ(TABLE_LEAVE_MAIN_MENU, f.table.leave);
    // The switch to the main menu, slow on a loaded machine.
    for (int i = 0; i < 100 && Alive() && !Red(kJoindreRed); ++i) Sleep(0.2);
    Sleep(0.8);  // the fade in
    program_->Screenshot(std::string("end_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(Alive()) << program_->Output();
    SaveData after = ReadSave();
    EXPECT_EQ(0, SaveGameExists(&after)) << "a finished game leaves nothing to resume";
    EXPECT_TRUE(Red(kJoindreRed)) << "the main menu's red button";
    CloseWithoutMisses();
  }

  // Closes the window: the run exits cleanly having found every file it asked for.
  void CloseWithoutMisses() {
    std::filesystem::remove(program_->MissesPath());
    EXPECT_EQ(0, program_->Close()) << program_->Output();
    ASSERT_TRUE(std::filesystem::exists(program_->MissesPath())) << "the run ended through the game's exit";
    EXPECT_EQ("", fenzo_test::ReadFile(program_->MissesPath())) << "files asked for and found nowhere";
  }

  // A game of the variant played by the robot in both seats from the unshuffled
  // deal until a late deal of the player's with `deck` cards left (one after
  // which, under variant 4, the player still captures with an ace): the
  // seeded save.
  void SeedLateDeal(int variant, uint32_t deck, Follower& seed) {
    FreshSave(variant);
    seed.NewGame();
    struct Start {
      GameData game;
      int aceAfter;
    };
    std::vector<Start> starts;
    for (;;) {
      double seconds;
      Follower::Need need = seed.Run(&seconds);
      if (need == Follower::kEnded) break;
      if (need == Follower::kDeal && seed.game.deckCount == deck) starts.push_back({seed.game, seed.aces});
      if (need == Follower::kDeal) seed.Command({kTableDeck, 0});
      if (need == Follower::kConfirm) seed.Command({kTableOk, 0});
      if (need == Follower::kMove) {
        for (const Click& k : seed.Move()) seed.Command(k);
      }
    }
    ASSERT_FALSE(starts.empty());
    const Start* chosen = &starts.back();
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
      if (variant != 4 || seed.aces > it->aceAfter) {
        chosen = &*it;
        break;
      }
    }
    SaveGameStore(GetSaveData(), &chosen->game);
  }

  // The seeded save written, the program started, "Saved" clicked, and the
  // follower on the same record.
  void ResumeSeededGame(int variant, uint32_t deck, Follower& f) {
    Follower seed;
    SeedLateDeal(variant, deck, seed);
    WriteSave(*GetSaveData());
    StartToMainMenu();
    ASSERT_TRUE(ClickToScreen(kSaved, "InGame")) << program_->Output();
    f.Resume();
  }

  std::filesystem::path dir_;
  std::unique_ptr<Program> program_;
  PixelReader pixels_;
  int behind_ = 0;  // decisions at which the window never caught up
  // Called at each of Play's decisions once the window has caught up.
  std::function<void(const Follower&, Follower::Need)> onDecision_;
  std::string mismatch_;
};

}  // namespace table_program
