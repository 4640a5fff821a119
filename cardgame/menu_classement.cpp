// The ranking screen and its worker.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "cardgame/game_threads.h"
#include "cardgame/online/online.h"
#include "cardgame/online_screens.h"
#include "cardgame/save_record.h"
#include "engine/framework/framework.h"

namespace {

const int kEscape = 257;
const int kBlinkFrames = 16;
const float kWaitOkX = 1536, kWaitOkY = 3496;
const float kTitleX = 1516, kTitleY = 180;
const float kResultOkX = 1536, kResultOkY = 3616;

RankingState g_ranking;

// One ranking row read from the players table (in rank order): -1 when the
// identifier or the name cannot be read, 0 when only the score is missing, 1
// when all three were read.
int ReadRow(int index, SaveRankRow* row) {
  char id[SAVEDATA_PLATFORM_SIZE] = "", name[64] = "", score[32] = "";
  if (index < 0 || !DbGetCell("players", id, sizeof id, 0, index) || !DbGetCell("players", name, sizeof name, 1, index))
    return -1;
  if (!DbGetCell("players", score, sizeof score, 5, index)) return 0;
  row->score = std::atoi(score);
  std::snprintf(row->name, sizeof row->name, "%.*s", SAVEDATA_NAME_SIZE - 1, name);
  row->platform = static_cast<uint8_t>(id[0]);
  row->position = index;
  return 1;
}

// Rows, in the order of MenuClassement's row arrays.
struct RowPlace {
  const char* name;
  float y;         // the row's line
  float nameX, iconX, scoreX;
  float scale;
};
const RowPlace kRows[6] = {
    {"Score1", 1048, 212, 128, 1320, 1.4f}, {"Score2", 1208, 212, 128, 1320, 1.2f},
    {"Score3", 1368, 212, 128, 1320, 1.2f}, {"Score", 1208, 1712, 1600, 2992, 1.2f},
    {"Prev", 1048, 1712, 1600, 2992, 1.2f}, {"Next", 1368, 1712, 1600, 2992, 1.2f},
};

}  // namespace

RankingState* GetRankingState() { return &g_ranking; }

const char* RankingIconFor(char letter) {
  switch (letter) {
    case 'A': return "android";
    case 'I': return "ios";
    case 'L': return "linux";
    case 'O': return "osx";
    default: return "windows";
  }
}

const char* RankingEmblemFor(int level) {
  static const char* const kEmblems[] = {"novice", "amateur", "confirme", "maitre", "dieu"};
  return level >= 1 && level <= 5 ? kEmblems[level - 1] : nullptr;
}

void FetchRanking() {
  OnlineContext* c = OnlineCurrent();
  if (!c->OnlineMode.load()) return;
  SaveData* save = GetSaveData();
  char identifier[SAVEDATA_PLATFORM_SIZE];
  {
    std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
    std::snprintf(identifier, sizeof identifier, "%.*s", SAVEDATA_PLATFORM_SIZE - 1, save->platformId);
  }
  if (!DbConnectWithSettings()) {
    std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
    save->rowAbove.score = 0;
    save->rowBelow.score = 0;
  } else {
    char text[32];
    int score = -1, level = -1;
    if (DbSelect("players", "score", text, sizeof text, {DbWhere("id", identifier)})) score = std::atoi(text);
    if (DbSelect("players", "level", text, sizeof text, {DbWhere("id", identifier)})) level = std::atoi(text);
    int index = DbFindRow("players", 0, identifier);
    SaveRankRow top[3], above{}, below{};
    int topRead[3], ownScore;
    {
      std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
      for (int i = 0; i < 3; i++) top[i] = save->topThree[i];
      above = save->rowAbove;
      below = save->rowBelow;
      ownScore = score >= 0 ? score : save->score;
    }
    // Read first, then the record changed under its lock in one go: the lock
    // is never held across a statement.
    for (int i = 0; i < 3; i++) topRead[i] = ReadRow(i, &top[i]);
    int aboveRead = 1, belowRead = 1;
    if (ownScore != 0) {
      aboveRead = index > 0 ? ReadRow(index - 1, &above) : -1;
      if (index >= 0) belowRead = ReadRow(index + 1, &below);
    }
    std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
    if (score >= 0) save->score = score;
    if (level >= 0 && level < SAVEDATA_LEVELS) save->level = level;
    if (index >= 0) save->rank = index;
    // A row whose identifier or name is missing is emptied; one without its
    // score keeps what it had.
    for (int i = 0; i < 3; i++) {
      if (topRead[i] == 1) save->topThree[i] = top[i];
      if (topRead[i] < 0) save->topThree[i].score = 0;
    }
    if (aboveRead == 1) save->rowAbove = above;
    if (aboveRead < 0) save->rowAbove.score = 0;
    if (belowRead == 1) save->rowBelow = below;
    if (belowRead < 0) save->rowBelow.score = 0;
  }
  DbClose();
  MenuSaveRecord();
}

void RankingThread(void* arg) {
  OnlineMakeCurrent(arg ? static_cast<OnlineContext*>(arg) : OnlineProgram());
  if (g_ranking.RankingWanted.load()) {
    FetchRanking();
    g_ranking.RankingDone = 1;
    g_ranking.RankingWanted = 0;
  }
  OnlineMakeCurrent(nullptr);
}

bool MenuClassement::Init(bool force) {
  RankingState& s = g_ranking;
  s.displayBuilt = 0;
  if (!OnlineProgram()->OnlineMode.load()) SwitchScreen("MenuError");
  background = InitThemedFrame(force, false);
  blink = 0;
  blinkCounter = kBlinkFrames;
  title = AddText("Titre", "TR120", 2, 0, 0, 3.6f, kTitleX, kTitleY);
  waiting[0] = AddText("Connect", "TR141", 2, 2000, 1000, 2.4f, 1536, 2048);
  waiting[1] = AddText("Connect", "TR028", 2, 2000, 1000, 2.0f, 1536, 1748);
  waiting[2] = AddText("Connect", "TR143", 2, 2000, 1000, 2.0f, 1536, 2248);
  core_cParamList okParams;
  okParams.Set("Text", "TR006");
  waitOk = AddItem("Ok", "FenzoMainButton", &okParams, 1536, 2848);
  s.RankingWanted = 1;
  s.RankingDone = 0;
  // The one-second pause before the worker, without holding the frames.
  StartWait(1.0);
  workerDue_ = true;
  s.escapeLatch = 0;
  return true;
}

void MenuClassement::Update() {
  RankingState& s = g_ranking;
  if (kwKeyIsReleased(kEscape) && !s.escapeLatch) {
    s.escapeLatch = 1;
    SwitchScreen("MenuPrincipal");
  }
  // A worker of an earlier visit may still be waiting on the server: this
  // visit's starts once it has ended.
  if (workerDue_ && WaitOver() && (s.RankingThreadId <= 0 || GameThreadEnded(s.RankingThreadId))) {
    workerDue_ = false;
    if (s.RankingThreadId > 0) GameThreadJoin(s.RankingThreadId);
    s.RankingDone = 0;
    s.RankingThreadId = GameThreadStart(RankingThread, OnlineProgram(), &s.RankingWanted);
    // No worker: the saved rows are shown.
    if (s.RankingThreadId <= 0) s.RankingDone = 1;
  }
  if (!s.RankingDone) {
    MenuPlace(waitOk, kWaitOkX, kWaitOkY);
    if (--blinkCounter <= 0) {
      blink = !blink;
      MenuShow(waiting[2], blink == 0);
      blinkCounter = kBlinkFrames;
    }
    MenuShow(waiting[0], true);
    MenuShow(waiting[1], true);
    return;
  }
  for (pum_cTask* item : waiting) MenuShow(item, false);
  MenuShow(waitOk, false);
  if (!s.displayBuilt) {
    s.displayBuilt = 1;
    BuildDisplay();
  }
  MenuPlace(title, kTitleX, kTitleY);
  MenuPlace(resultOk, kResultOkX, kResultOkY);
}

void MenuClassement::BuildDisplay() {
  SaveData* save = GetSaveData();
  std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
  save->databaseLevel = save->level;
  int level = save->level;
  rankText = AddText("Rang", nullptr, 2, 0, 0, 2.4f, 1536, 1508);
  if (level > 0) {
    char key[16], text[512];
    std::snprintf(key, sizeof key, "TR%d", 130 + level);
    std::snprintf(text, sizeof text, "%s : %s", MenuTranslated("TR130"), MenuTranslated(key));
    MenuSetPlainText(rankText, text);
  } else {
    MenuShow(rankText, false);
  }
  if (const char* sprite = RankingEmblemFor(level)) emblem = AddSprite(sprite, sprite, 1536, 2636, 4);
  AddText("Text1", "TR128", 0, 0, 0, 2, 160, 768);
  AddText("Text2", "TR129", 1, 0, 0, 2, 2752, 768);

  SaveRankRow own{};
  own.score = save->score;
  own.position = save->rank;
  std::snprintf(own.name, sizeof own.name, "%.*s", SAVEDATA_NAME_SIZE - 1, save->nickname);
  own.platform = static_cast<uint8_t>(save->platformId[0]);
  const SaveRankRow* rows[6] = {&save->topThree[0], &save->topThree[1], &save->topThree[2],
                                &own,               &save->rowAbove,    &save->rowBelow};
  // Which rows are left empty: a top row and the one above without a score
  // (no such player was read), the one below without its or the player's own.
  const bool empty[6] = {rows[0]->score == 0, rows[1]->score == 0, rows[2]->score == 0, false, rows[4]->score == 0,
                         rows[5]->score == 0 || own.score == 0};
  for (int i = 0; i < 6; i++) {
    const RowPlace& place = kRows[i];
    const int zone = i == 0 ? 2000 : 0;
    rowName[i] = AddText(place.name, nullptr, 0, zone, zone ? 400 : 0, place.scale, place.nameX, place.y);
    rowScore[i] = AddText(place.name, nullptr, 1, zone, zone ? 400 : 0, place.scale, place.scoreX, place.y);
    char name[64] = "", score[16] = "";
    if (!empty[i]) {
      char shown[SAVEDATA_NAME_SIZE];
      std::snprintf(shown, sizeof shown, "%.*s", SAVEDATA_NAME_SIZE - 1, rows[i]->name);
      std::snprintf(name, sizeof name, "%d. %s", rows[i]->position + 1, shown);
      std::snprintf(score, sizeof score, "%d", rows[i]->score);
    }
    MenuSetPlainText(rowName[i], name);
    MenuSetPlainText(rowScore[i], score);
    rowIcon[i] = AddSprite("Icon1", RankingIconFor(static_cast<char>(rows[i]->platform)), place.iconX, place.y + 60, 0.5f);
    // An empty row shows no lone icon either.
    if (empty[i]) MenuShow(rowIcon[i], false);
  }
  core_cParamList okParams;
  okParams.Set("Text", "TR017");
  int x = 0, y = 0;
  VirtualPosFromRatio(&x, &y, 0.5f, 0.882812f);
  resultOk = AddItem("Ok", "FenzoGameButton", &okParams, static_cast<float>(x), static_cast<float>(y));
}

int MenuClassement::OnCommand(pum_cTask* child) {
  if (!child) return 1;
  RankingState& s = g_ranking;
  if (child == resultOk) {
    SwitchScreen("MenuPrincipal");
  } else if (child == waitOk) {
    s.RankingWanted = 0;
    // Left to run on: its save goes under the save lock; joined at the next visit or at the end.
    SwitchScreen("MenuPrincipal");
  }
  return 1;
}
