// The nickname's editing rules and the worker that brings the player's row of
// the database up to date with it.
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

#include "cardgame/game_main.h"
#include "cardgame/game_threads.h"
#include "cardgame/menu_screens.h"
#include "cardgame/online/online.h"
#include "engine/framework/framework.h"

void NicknameEditStart(NicknameEdit* edit, const char* stored) {
  char buffer[SAVEDATA_NAME_SIZE + 1] = {};
  if (stored) strncpy(buffer, stored, SAVEDATA_NAME_SIZE);
  if (!strcmp(buffer, SAVEDATA_EMPTY_NAME)) strcpy(buffer, NICKNAME_DEFAULT);
  memset(edit->text, 0, sizeof edit->text);
  memcpy(edit->text, buffer, NICKNAME_EDIT_MAX);  // buffer is zero-padded past its text
  const char* first = strchr(edit->text, '_');
  edit->position = first ? static_cast<int>(first - edit->text) : static_cast<int>(strlen(edit->text));
  edit->fresh = 1;
}

namespace {

// The edited text may be shorter than the place written (the default has 13
// characters and typing runs to 14): it is padded with '_' up to it first.
void PutAt(NicknameEdit* edit, int at, char c) {
  size_t length = strlen(edit->text);
  for (size_t i = length; i < static_cast<size_t>(at); i++) edit->text[i] = '_';
  edit->text[at] = c;
  if (static_cast<size_t>(at) >= length) edit->text[at + 1] = 0;
}

}  // namespace

int NicknameEditType(NicknameEdit* edit, unsigned character) {
  if (edit->position >= NICKNAME_EDIT_MAX || character > 127 || !isalnum(static_cast<int>(character))) return 0;
  if (edit->fresh) {
    memset(edit->text, 0, sizeof edit->text);
    memset(edit->text, '_', NICKNAME_EDIT_MAX);
    edit->fresh = 0;
    edit->position = 0;
  }
  PutAt(edit, edit->position, static_cast<char>(toupper(static_cast<int>(character))));
  edit->position++;
  return 1;
}

int NicknameEditErase(NicknameEdit* edit) {
  if (edit->position <= 0) return 0;
  edit->position--;
  edit->fresh = 0;
  PutAt(edit, edit->position, '_');
  return 1;
}

void NicknameStore(char (&field)[SAVEDATA_NAME_SIZE], const char* text) {
  std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
  memset(field, 0, sizeof field);
  if (text) strncpy(field, text, sizeof field - 1);
}

// ---------------------------------------------------------------------------

namespace {

struct Worker {
  std::mutex lock;
  bool running = false;   // a thread is under way
  bool again = false;     // an Enter came while it ran
  int thread = 0;         // its registry id (joined before the next starts)
  int runs = 0;
  std::atomic<int> run{1};
  NicknameDbFn db = nullptr;
  // The client whose Enter asked for the run: its save record and database.
  OnlineContext* context = nullptr;
};

Worker& TheWorker() {
  static Worker worker;
  return worker;
}

// One pass: the newest nickname taken under the save lock, the database
// reached, the level written under the save lock.
void RunOnce(Worker& w) {
  {
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.context) OnlineMakeCurrent(w.context);
  }
  char identifier[SAVEDATA_PLATFORM_SIZE];
  char nickname[SAVEDATA_NAME_SIZE];
  {
    std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
    const SaveData* save = GetSaveData();
    memcpy(identifier, save->platformId, sizeof identifier);
    memcpy(nickname, save->nickname, sizeof nickname);
    identifier[sizeof identifier - 1] = 0;
    nickname[sizeof nickname - 1] = 0;
  }
  NicknameDbFn db;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    db = w.db ? w.db : NicknameDbDefault;
    w.runs++;
  }
  int32_t level = 0;
  if (!db(identifier, nickname, &level)) return;
  std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
  GetSaveData()->databaseLevel = level;
  GetSaveData()->level = level;
}

}  // namespace

int NicknameDbDefault(const char* identifier, const char* nickname, int32_t* level) {
  if (!DbConnectWithSettings()) return 0;
  char cell[64];
  if (!DbSelect("players", "name", cell, sizeof cell, {DbWhere("id", identifier)})) {
    RegisterPlayer(identifier, nickname, GameSysInfo()->macAddress);
    return 0;
  }
  DbUpdate("players", {DbSet("name", nickname)}, {DbWhere("id", identifier)});
  if (!DbSelect("players", "level", cell, sizeof cell, {DbWhere("id", identifier)})) return 0;
  // Leading digits; none reads as 0.
  int32_t value = 0;
  for (const char* c = cell; *c >= '0' && *c <= '9' && value < 100000000; c++) value = value * 10 + (*c - '0');
  *level = value;
  return 1;
}

void MenuPseudo::SaveName(void*) {
  Worker& w = TheWorker();
  for (;;) {
    RunOnce(w);
    std::lock_guard<std::mutex> hold(w.lock);
    // The program's end stops the reruns; the registry joins this thread.
    if (w.again && w.run.load()) {
      w.again = false;
      continue;
    }
    w.again = false;
    w.running = false;
    return;
  }
}

void NicknameWorkerSetDb(NicknameDbFn fn) {
  std::lock_guard<std::mutex> hold(TheWorker().lock);
  TheWorker().db = fn;
}

int NicknameWorkerRequest() {
  Worker& w = TheWorker();
  int finished = 0;
  {
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.running) {
      w.again = true;
      w.context = OnlineCurrent();
      return 1;
    }
    finished = w.thread;
    w.thread = 0;
  }
  // The previous thread has ended its work: joining it frees its slot at once.
  if (finished) GameThreadJoin(finished);
  std::lock_guard<std::mutex> hold(w.lock);
  w.context = OnlineCurrent();
  w.running = true;
  w.again = false;
  w.run.store(1);
  int id = GameThreadStart(MenuPseudo::SaveName, nullptr, &w.run);
  if (id <= 0) {
    w.running = false;
    return 0;
  }
  w.thread = id;
  return 1;
}

int NicknameWorkerRuns() {
  std::lock_guard<std::mutex> hold(TheWorker().lock);
  return TheWorker().runs;
}

bool NicknameWorkerBusy() {
  std::lock_guard<std::mutex> hold(TheWorker().lock);
  return TheWorker().running;
}
