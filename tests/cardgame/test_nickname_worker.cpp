// The nickname's editing rules and its worker: one run at a time, the newest
// nickname last, the level written under the save lock, and the program's end
// never waiting longer than one run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cardgame/game_threads.h"
#include "cardgame/menu_screens.h"
#include "engine/framework/framework.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"

namespace {

// Typing as the screen takes it: '<' is a Backspace, anything else one
// released key (its character).
NicknameEdit Typed(const char* stored, const char* keys) {
  NicknameEdit edit;
  NicknameEditStart(&edit, stored);
  for (const char* k = keys; *k; k++) {
    if (*k == '<') {
      NicknameEditErase(&edit);
    } else {
      NicknameEditType(&edit, static_cast<unsigned char>(*k));
    }
  }
  return edit;
}

TEST(NicknameEdit, KeysGiveTheStoredNickname) {
  struct Case {
    const char* stored;
    const char* keys;
    const char* text;
    int position;
  } cases[] = {
      {SAVEDATA_EMPTY_NAME, "", "NEWBIE_______", 6},           // a fresh record: the default, untouched
      {"ABCD__________", "x", "X_____________", 1},             // the first letter replaces the whole name
      {"ABCD__________", "<", "ABC___________", 3},             // a Backspace first keeps it and erases one
      {"ABCD__________", "<z", "ABCZ__________", 4},
      {SAVEDATA_EMPTY_NAME, "a", "A_____________", 1},          // lower case stored upper
      {SAVEDATA_EMPTY_NAME, "a,. -b!9", "AB9___________", 3},   // punctuation and blanks ignored
      {SAVEDATA_EMPTY_NAME, "abcdefghijklmno", "ABCDEFGHIJKLMN", 14},  // the fifteenth ignored
      {"ABCDEFGHIJKLMN", "", "ABCDEFGHIJKLMN", 14},             // no '_': the position at its end
      {"ABCDEFGHIJKLMN", "<", "ABCDEFGHIJKLM_", 13},
      {"A_____________", "<<", "______________", 0},            // nothing left; a second erase does nothing
      {SAVEDATA_EMPTY_NAME, "<abcdefghi", "NEWBIABCDEFGHI", 14},  // the default's overrun: 14, no further
      {SAVEDATA_EMPTY_NAME, "<abcdefghijk", "NEWBIABCDEFGHI", 14},
      {"AB", "<<<<", "__", 0},                                  // a short stored text stays its length
      {SAVEDATA_EMPTY_NAME, "\xe9\x7f", "NEWBIE_______", 6},    // characters outside ASCII change nothing
  };
  for (const Case& c : cases) {
    NicknameEdit edit = Typed(c.stored, c.keys);
    EXPECT_STREQ(c.text, edit.text) << c.stored << " + " << c.keys;
    EXPECT_EQ(c.position, edit.position) << c.stored << " + " << c.keys;
  }
}

TEST(NicknameEdit, TheOverrunIsStoredBoundedAndLeavesTheScoreAlone) {
  SaveData save;
  SaveDataSetFresh(&save, "LINUX-TEST");
  save.score = 0x01020304;
  save.databaseLevel = 3;
  NicknameEdit edit = Typed(save.nickname, "<abcdefghi");
  NicknameStore(save.nickname, edit.text);
  EXPECT_STREQ("NEWBIABCDEFGHI", save.nickname);
  EXPECT_EQ(0x01020304, static_cast<int>(save.score));
  EXPECT_EQ(3, static_cast<int>(save.databaseLevel));
  // A text past the field is cut to 14 characters and terminated.
  NicknameStore(save.nickname, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(std::string("ABCDEFGHIJKLMN"), std::string(save.nickname));
  EXPECT_EQ(0x01020304, static_cast<int>(save.score));
  NicknameStore(save.nickname, nullptr);
  EXPECT_STREQ("", save.nickname);
}

// A connect that blocks as a database that never answers does (3 s), and
// records who ran and with which nickname.
std::mutex g_lock;
std::vector<std::string> g_names;
std::atomic<int> g_inside{0}, g_mostInside{0};
double g_blockSeconds = 3.0;

int SlowDb(const char*, const char* nickname, int32_t* level) {
  int now = ++g_inside;
  for (int most = g_mostInside.load(); now > most && !g_mostInside.compare_exchange_weak(most, now);) {
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(g_blockSeconds));
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_names.push_back(nickname);
  }
  g_inside--;
  *level = 4;
  return 1;
}

class NicknameWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    kwGlfwUseHeadless(true);
    ASSERT_EQ(1, glfwInit());
    g_names.clear();
    g_mostInside = 0;
    NicknameWorkerSetDb(SlowDb);
    SaveDataSetFresh(GetSaveData(), "LINUX-TEST");
  }
  void TearDown() override {
    GameThreadsStopAll();
    NicknameWorkerSetDb(nullptr);
    glfwTerminate();
    kwGlfwUseHeadless(false);
  }
};

TEST_F(NicknameWorker, TwoEntersRunOneAtATimeAndTheLastNicknameIsStored) {
  g_blockSeconds = 0.3;
  int before = NicknameWorkerRuns();
  NicknameStore(GetSaveData()->nickname, "FIRST");
  ASSERT_EQ(1, NicknameWorkerRequest());
  NicknameStore(GetSaveData()->nickname, "SECOND");
  ASSERT_EQ(1, NicknameWorkerRequest());
  NicknameStore(GetSaveData()->nickname, "THIRD");
  ASSERT_EQ(1, NicknameWorkerRequest()) << "marks the running worker once more";
  for (int i = 0; i < 300 && NicknameWorkerBusy(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(NicknameWorkerBusy());
  EXPECT_EQ(1, g_mostInside.load()) << "never two at once";
  std::lock_guard<std::mutex> hold(g_lock);
  ASSERT_FALSE(g_names.empty());
  EXPECT_EQ("THIRD", g_names.back());
  EXPECT_LE(g_names.size(), 2u) << "Enters during a run make one more run, not one each";
  EXPECT_EQ(before + static_cast<int>(g_names.size()), NicknameWorkerRuns());
  {
    std::lock_guard<std::recursive_mutex> save(kwSaveDataLock());
    EXPECT_EQ(4, static_cast<int>(GetSaveData()->level));
    EXPECT_EQ(4, static_cast<int>(GetSaveData()->databaseLevel));
  }
  // A later Enter starts again (the finished thread is joined, its slot free).
  ASSERT_EQ(1, NicknameWorkerRequest());
  EXPECT_LE(GameThreadCount(), 1);
}

TEST_F(NicknameWorker, TheEndWaitsForOneBlockedConnectAtMostAndLeavesNoThread) {
  g_blockSeconds = 3.0;
  NicknameStore(GetSaveData()->nickname, "ONE");
  ASSERT_EQ(1, NicknameWorkerRequest());
  for (int i = 0; i < 200 && g_inside.load() == 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  NicknameStore(GetSaveData()->nickname, "TWO");
  ASSERT_EQ(1, NicknameWorkerRequest());
  auto start = std::chrono::steady_clock::now();
  GameThreadsStopAll();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 3.5) << "the rerun is dropped once the end has come";
  EXPECT_EQ(0, GameThreadCount());
  EXPECT_FALSE(NicknameWorkerBusy());
  std::lock_guard<std::mutex> hold(g_lock);
  EXPECT_EQ(std::vector<std::string>{"ONE"}, g_names);
}

TEST_F(NicknameWorker, ItsLevelWritesNeverMeetASaveHalfWay) {
  // Saves on this thread while the worker writes the levels: under
  // ThreadSanitizer any write outside the save lock is reported.
  std::string dir = testing::TempDir() + "fenzo_worker_" + std::to_string(getpid());
  ASSERT_EQ(0, system(("mkdir -p '" + dir + "'").c_str()));
  setenv("FENZO_SAVE_DIR", dir.c_str(), 1);
  kwOpenSaveData(SAVEDATA_FILE_NAME, GetSaveData(), SAVEDATA_SIZE, "fenzo", 0);
  SaveDataSetFresh(GetSaveData(), "LINUX-TEST");
  g_blockSeconds = 0.0;
  int saves = 0;
  for (int round = 0; round < 20; round++) {
    ASSERT_EQ(1, NicknameWorkerRequest());
    for (int i = 0; i < 5; i++, saves++) EXPECT_EQ(0, kwSaveData(GetSaveData()));
  }
  GameThreadsStopAll();
  EXPECT_EQ(100, saves);
  kwMemCardShutdown();
  unsetenv("FENZO_SAVE_DIR");
  system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
