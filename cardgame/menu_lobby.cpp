// The lobby screen: its items, their places every frame, the list of tables
// page by page, the seats' platform ticks, the chat line, and the switch the
// lobby's state asks for.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cardgame/online/online.h"
#include "cardgame/screen_manager.h"
#include "cardgame/table_descriptor.h"
#include "cardgame/table_menus.h"
#include "cardgame/widgets.h"
#include "engine/framework/framework.h"

namespace {

const int kEscapeKey = 257;
const char* const kSoloDescriptor = "P5001PROBOT________ID0xffffffff2Pnone__________IDfree";
const char* const kSilentServerText = "TR176";  // "The server is not answering."

const float kCentreX = 1536.0f;
const float kUpY = 540.0f, kDownY = 3096.0f, kLeaveY = 3496.0f;
const float kTextBoxY = 2160.0f, kChatInputY = 2084.0f;
const float kStatusBrowsingY = 100.0f, kStatusSeatedY = 740.0f, kStatusCreatorY = 760.0f, kStatusScale = 2.4f;
// The header's count: under the welcome while browsing, at the top above the
// seats of the own table.
const float kPlayersBrowsingY = 300.0f, kPlayersSeatedY = 100.0f, kPlayersScale = 1.8f;
const int kStatusWrap = 1200;  // text units: wrapped inside the screen at scale 2.4
const float kChatTextX = 120.0f, kChatTextScale = 1.4f;
const float kChatTextY[4] = {1976.0f, 1856.0f, 1736.0f, 1616.0f};
const float kRobotX = 160.0f, kRobotY = 1150.0f;
const float kTickX = 2672.0f, kTickY0 = 814.0f, kTickDy = 360.0f, kTickScale = 0.8f, kHintDy = 90.0f;
const float kTableY[3] = {1100.0f, 1816.0f, 2532.0f};
const float kKeyboardPos[2] = {1536.0f, 2756.0f};

// The ticks' sprites (also their names), in MenuLobby's platform order, and
// the first character of the identifiers of each platform.
const char* const kTickSprites[MenuLobby::kPlatforms] = {"android_tick", "ios_tick", "linux_tick", "windows_tick",
                                                         "osx_tick"};
int PlatformOf(const char* identifier) {
  switch (identifier ? identifier[0] : 0) {
    case '1':
    case 'A': return 0;
    case 'I': return 1;
    case 'L': return 2;
    case 'W': return 3;
    case 'O': return 4;
    default: return -1;
  }
}

OnlineLobby& L() { return OnlineCurrent()->lobby; }
bool Creating() { return L().LobbyMode >= 1 && L().LobbyMode <= 4; }

bool Visible(const pum_cTask* task) { return task && task->transformNode && task->transformNode->visible; }

void Place(pum_cTask* task, float x, float y) {
  if (pum_c2DTransform* node = MenuItemNode(task)) node->SetPos(x, y);
}

void PlaceScaled(pum_cTask* task, float x, float y, float scale) {
  if (pum_c2DTransform* node = MenuItemNode(task)) {
    node->SetPos(x, y);
    node->SetScale(scale, scale);
  }
}

// Visible or not, the task left as it is (texts and frames take no clicks).
void SetVisibleOnly(pum_cTask* task, bool on) {
  if (pum_c2DTransform* node = MenuItemNode(task)) node->visible = on ? 1 : 0;
}

// A text item in "fira" with the lobby's spacing.
pum_c2DText* MakeText(Menu* menu, const char* name, int justifyX, int zoneW, int zoneH, int interLine, float scale) {
  core_cParamList params;
  params.Set("Fnt", "fira");
  auto* text = dynamic_cast<pum_c2DText*>(menu->AddItem(name, "2DText", &params, kCentreX, 0.0f));
  if (!text) return nullptr;
  text->SetInterChar(6);
  text->SetJustify(justifyX, 2);
  text->SetTextZone(zoneW, zoneH);
  text->SetInterLine(interLine);
  if (pum_c2DTransform* node = MenuItemNode(text)) node->SetScale(scale, scale);
  return text;
}

// A text laid out again only when it changed.
void SetLaidOut(pum_c2DText* item, const char* text) {
  if (item && strcmp(item->GetText(), text) != 0) item->Rebuild(text, true, false);
}

pum_cTask* SpriteButton(Menu* menu, const char* name, const char* sprite, float x, float y) {
  core_cParamList params;
  params.Set("Spr", sprite);
  params.Set("Frame", "0");
  return menu->AddItem(name, "FenzoButton", &params, x, y);
}

void Switch(pum_cTask* screen, const char* type, const core_cParamList* params) {
  screen->SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>(type), reinterpret_cast<intptr_t>(params), 0);
}

// The shared keyboard hidden and its keys disabled.
void HideKeyboard() {
  if (pum_cTask* keyboard = GetGameKeyboard()) MenuShow(keyboard, false);
}

}  // namespace

pum_cTask* MenuLobby::Tick(int seat, int platform) const {
  if (seat < 0 || seat > 1 || platform < 0 || platform >= kPlatforms) return nullptr;
  return ticks_[platform][seat];
}

bool MenuLobby::Init(bool force) {
  InitThemedFrame(force, false);
  if (force) return true;
  core_DebugPrint("\nMenu Lobby");
  left_ = quitting_ = escapeDone_ = soloShown_ = 0;
  silentShown_ = false;
  for (pum_cTask*& table : tables_) table = nullptr;
  MakeItems();
  char status[LOBBY_STATUS_SIZE] = "";
  statusText_[0] = 0;
  LobbyWorkSetUp(params.GetInt("Create", 0), status, sizeof status);
  if (Creating()) {
    MenuShow(up_, false);
    MenuShow(down_, false);
    MenuShow(quit_, true);
  } else {
    MenuShow(up_, false);
    MenuShow(down_, false);
    MenuShow(quit_, false);
    // The solo table is there before the first poll lists the others.
    ShowTableList();
  }
  ShowStatus(status);
  ShowPlayers();  // the count of the last look, until this visit's is read
  if (pum_cTask* keyboard = GetGameKeyboard()) {
    MenuShow(keyboard, false);
    Place(keyboard, kKeyboardPos[0], kKeyboardPos[1]);
  }
  // A creator's set-up that failed asks for the error screen at once.
  FollowLobby();
  return true;
}

void MenuLobby::MakeItems() {
  core_cParamList box;
  box.Set("Spr", "textbox");
  box.Set("Frame", "0");
  textBox_ = AddItem("TextBox", "2DItemEx", &box, kCentreX, kTextBoxY);
  if (pum_c2DTransform* node = MenuItemNode(textBox_)) node->SetScale(8.8f, 1.0f);
  status_ = MakeText(this, "PartText", 2, kStatusWrap, 1000, 40, kStatusScale);
  players_ = MakeText(this, "Connexions", 2, 4000, 1000, 0, kPlayersScale);
  SetVisibleOnly(players_, false);
  chatInput_ = MakeText(this, "Text1", 2, 4000, 1000, 0, 1.6f);
  ChatLineClear(&line_);
  SetLaidOut(chatInput_, line_.text);
  readyHint_ = MakeText(this, "Text1", 2, 4000, 1000, 0, 1.0f);
  if (readyHint_) readyHint_->SetText("TR151", true);
  SetVisibleOnly(readyHint_, false);
  const std::string blanks(128, ' ');
  for (pum_c2DText*& line : chatTexts_) {
    line = MakeText(this, "Texti", 0, 5000, 50, -5, kChatTextScale);
    SetLaidOut(line, blanks.c_str());
  }
  core_cParamList play, leave;
  play.Set("Text", "TR005");
  leave.Set("Text", "TR006");
  play_ = AddItem("Jouer", "FenzoMainButtonBleu", &play, kCentreX, kLeaveY);
  MenuShow(play_, false);
  quit_ = AddItem("Quitter", "FenzoMainButton", &leave, kCentreX, kLeaveY);
  up_ = SpriteButton(this, "Up", "up", kCentreX, kUpY);
  down_ = SpriteButton(this, "Down", "up", kCentreX, kDownY);
  if (pum_c2DTransform* node = MenuItemNode(down_)) node->SetFlipY(true);
  // Only the second seat takes a robot: its two buttons alone are made.
  add_ = SpriteButton(this, "Add", "Button_add", kRobotX, kRobotY);
  sub_ = SpriteButton(this, "Sub", "Button_moins", kRobotX, kRobotY);
  MenuShow(add_, false);
  MenuShow(sub_, false);
  for (int p = 0; p < kPlatforms; ++p) {
    for (int seat = 0; seat < 2; ++seat) {
      core_cParamList tick;
      tick.Set("Spr", kTickSprites[p]);
      tick.Set("Frame", "0");
      ticks_[p][seat] = AddItem(kTickSprites[p], "FenzoTickButton", &tick, kTickX, kTickY0 + kTickDy * seat);
      if (pum_c2DTransform* node = MenuItemNode(ticks_[p][seat])) node->SetScale(kTickScale, kTickScale);
      MenuShow(ticks_[p][seat], false);
    }
  }
}

void MenuLobby::ShowStatus(const char* text) {
  core_StrCopy(statusText_, sizeof statusText_, text ? text : "");
  ShowStatusNow();
}

// While the lobby's job waits on a silent server the status says so; the
// text it had comes back with the job's result.
void MenuLobby::ShowStatusNow() {
  if (!status_) return;
  const bool silent = LobbyWorkSilent() != 0;
  SetStatusText(silent);
  if (silent == silentShown_) return;
  silentShown_ = silent;
  DumpScreenTexts(this);  // what the screen says changed on its own
}

void MenuLobby::SetStatusText(bool silent) {
  if (silent) {
    SetLaidOut(status_, TranslateOrKey(kSilentServerText));
  } else if (statusText_[0]) {
    SetLaidOut(status_, statusText_);
  } else {
    SetLaidOut(status_, TranslateOrKey("TR001"));
  }
}

// Shown once a count was read: "TR007" (Players online:), then the number.
void MenuLobby::ShowPlayers() {
  char count[ONLINE_PLAYERS_TEXT_SIZE];
  bool known = LobbyPlayersText(count, sizeof count) > 0;
  if (known) {
    char text[128];
    snprintf(text, sizeof text, "%s %s", TranslateOrKey("TR007"), count);
    SetLaidOut(players_, text);
  }
  bool browsing = !Creating() && L().LobbyState == 0;
  PlaceScaled(players_, kCentreX, browsing ? kPlayersBrowsingY : kPlayersSeatedY, kPlayersScale);
  SetVisibleOnly(players_, known);
}

void MenuLobby::DestroyTableButtons() {
  for (pum_cTask*& table : tables_) {
    if (table) table->Destroy();
    table = nullptr;
  }
  soloShown_ = 0;
}

// The page's buttons: page 0's solo table, then the listed tables in order.
void MenuLobby::ShowTableList() {
  OnlineLobby& l = L();
  DestroyTableButtons();
  int slot = 0;
  if (l.LobbyPage == 0) {
    core_cParamList params;
    params.Set("Text", "TR002");
    auto* solo = dynamic_cast<FenzoLobbyButton*>(AddItem("Joindre", "FenzoLobbyButton", &params, kCentreX, kTableY[0]));
    if (solo) {
      solo->SetLabel(kSoloDescriptor);
      char text[256];
      snprintf(text, sizeof text, "%s %s %u %s.\n\n%s\n%s", "", TranslateOrKey("TR103"), 1u, TranslateOrKey("TR018"),
               "ROBOT", "...");
      solo->SetText(text);
      tables_[slot] = solo;
      tableEntry_[slot] = -1;
      soloShown_ = 1;
      ++slot;
    }
  }
  if (OnlineCurrent()->OnlineMode.load() == 1) {
    for (int i = 0; i < l.LobbyListedCount && slot < LOBBY_LIST_SIZE; ++i, ++slot) {
      if (!l.LobbyListed[i][0]) continue;
      core_cParamList params;
      params.Set("Text", "TR002");
      auto* table = dynamic_cast<FenzoLobbyButton*>(AddItem("Joindre", "FenzoLobbyButton", &params, kCentreX,
                                                            kTableY[slot]));
      if (!table) continue;
      table->SetLabel(l.LobbyListed[i]);
      table->SetText(l.LobbyListedSummary[i]);
      tables_[slot] = table;
      tableEntry_[slot] = i;
    }
  }
  LayoutTables();
}

void MenuLobby::LayoutTables() {
  for (int slot = 0; slot < LOBBY_LIST_SIZE && tables_[slot]; ++slot) {
    Place(tables_[slot], kCentreX, kTableY[slot]);
    MenuShow(tables_[slot], true);
  }
  // A full page may go on; the first page has nothing before it.
  MenuShow(up_, tables_[2] != nullptr);
  MenuShow(down_, L().LobbyPage != 0);
}

void MenuLobby::PlaceItems() {
  SetVisibleOnly(readyHint_, false);
  SetVisibleOnly(chatInput_, false);
  SetVisibleOnly(textBox_, false);
  HideKeyboard();
  for (auto& platform : ticks_)
    for (pum_cTask* tick : platform) MenuShow(tick, false);
  Place(up_, kCentreX, kUpY);
  Place(down_, kCentreX, kDownY);
  Place(quit_, kCentreX, kLeaveY);
  Place(play_, kCentreX, kLeaveY);
  Place(textBox_, kCentreX, kTextBoxY);
  float statusY = Creating() ? kStatusCreatorY : L().LobbyState == 0 ? kStatusBrowsingY : kStatusSeatedY;
  PlaceScaled(status_, kCentreX, statusY, kStatusScale);
  Place(chatInput_, kCentreX, kChatInputY);
  for (int i = 0; i < 4; ++i) PlaceScaled(chatTexts_[i], kChatTextX, kChatTextY[i], kChatTextScale);
  if (Creating()) {
    Place(add_, kRobotX, kRobotY);
    Place(sub_, kRobotX, kRobotY);
  }
  for (int slot = 0; slot < LOBBY_LIST_SIZE; ++slot) Place(tables_[slot], kCentreX, kTableY[slot]);
}

void MenuLobby::ShowTicks() {
  OnlineLobby& l = L();
  if (!Creating() && (l.LobbyState <= 0 || quitting_)) return;
  int own = GetGameSession()->OwnSeat;
  for (int seat = 0; seat < 2; ++seat) {
    int platform = PlatformOf(l.LobbySeatIds[seat]);
    if (platform < 0) continue;
    auto* tick = dynamic_cast<FenzoTickButton*>(ticks_[platform][seat]);
    if (!tick) continue;
    float y = kTickY0 + kTickDy * seat;
    PlaceScaled(tick, kTickX, y, kTickScale);
    MenuShow(tick, true);
    if (seat == own) {
      tick->SetChecked(!l.LobbyOwnReady);
      if (!l.LobbyOwnReady) {
        Place(readyHint_, kCentreX, y + kHintDy);
        SetVisibleOnly(readyHint_, true);
      }
    } else {
      // Shown, not clicked: the other seat's ready flag as read.
      tick->active = 0;
      tick->enabled = 0;
      tick->SetChecked(!l.LobbySeatReady[seat]);
      tick->SetFrame(l.LobbySeatReady[seat] ? 1 : 0);
    }
  }
}

void MenuLobby::ChatFrame() {
  SetVisibleOnly(chatInput_, true);
  SetVisibleOnly(textBox_, true);
  if (pum_cTask* keyboard = GetGameKeyboard(); keyboard && !left_) MenuShow(keyboard, true);
  FenzoChat* chat = GameChat();
  if (chat->ChatLogged()) ChatLineFrame(&line_, chat);
  SetLaidOut(chatInput_, line_.text);
  chat->Poll();
  ChatHistoryLines lines;
  if (chat->CopyHistory(lines)) {
    for (int i = 0; i < 4; ++i) SetLaidOut(chatTexts_[i], lines[i]);
  }
}

void MenuLobby::GuestFrame(bool polled) {
  OnlineLobby& l = L();
  if (l.LobbyState == 0) {
    ChatLineClear(&line_);
    SetLaidOut(chatInput_, line_.text);
    MenuShow(quit_, true);
    if (polled) ShowTableList();
    return;
  }
  if (l.LobbyState == 1 || l.LobbyState == 2) {
    SetVisibleOnly(status_, true);
    if (l.LobbyStatusText[0]) ShowStatus(l.LobbyStatusText);
  }
}

void MenuLobby::CreatorFrame(bool polled) {
  OnlineLobby& l = L();
  SetVisibleOnly(status_, true);
  if (!polled || l.LobbyState != 0) return;
  ShowStatus(l.LobbyStatusText);
  MenuShow(add_, l.AddShown != 0);
  MenuShow(sub_, l.AddShown == 0);
  MenuShow(play_, l.JouerShown != 0);
  MenuShow(quit_, l.JouerShown == 0);
}

void MenuLobby::Update() {
  if (left_) return;
  OnlineLobby& l = L();
  if (kwKeyIsReleased(kEscapeKey) && !escapeDone_ && Visible(quit_)) {
    escapeDone_ = 1;
    Quit();
    return;
  }
  PlaceItems();
  ShowTicks();
  ShowPlayers();
  bool seated = Creating() || l.LobbyState == 1 || l.LobbyState == 2;
  if (seated) ChatFrame();
  char status[LOBBY_STATUS_SIZE];
  const int applied = LobbyWorkFrame(status, sizeof status);
  if (applied == kLobbyWorkOpened) ShowStatus(status);
  if (applied == kLobbyWorkJoined) ShowJoined(status);
  const bool polled = applied == kLobbyWorkPolled;
  // A one-frame pulse of the pointer's device when a seat or the ready state changed.
  if (kwInputRecord* pointer = kwInputGetRecord(0)) {
    if (pulsed_) pointer->feedback = 0;
    pulsed_ = l.FeedbackPulse;
    if (pulsed_) pointer->feedback = 1;
    l.FeedbackPulse = 0;
  }
  if (Creating()) {
    CreatorFrame(polled);
  } else {
    GuestFrame(polled);
  }
  ShowStatusNow();
  FollowLobby();
}

void MenuLobby::Join(int slot) {
  int entry = tableEntry_[slot];
  if (entry < 0) {
    LobbyWorkSolo();
    return;
  }
  LobbyWorkJoin(entry);  // the list stays until the join's result comes
}

// The join's result: seated, the list goes; a full table leaves it as it was,
// a failed join goes to the error screen.
void MenuLobby::ShowJoined(const char* status) {
  OnlineLobby& l = L();
  if (l.LobbyState != 1 || l.go != kLobbyStay) return;
  for (pum_cTask* table : tables_) MenuShow(table, false);
  MenuShow(up_, false);
  MenuShow(down_, false);
  MenuShow(quit_, true);
  ShowStatus(status);
}

void MenuLobby::Quit() {
  LobbyWorkQuit();
  core_cParamList none;
  Leave("MenuPrincipal", &none);
}

int MenuLobby::OnCommand(pum_cTask* child) {
  if (left_ || !child) return 1;
  OnlineLobby& l = L();
  for (int slot = 0; slot < LOBBY_LIST_SIZE; ++slot) {
    if (tables_[slot] && child == tables_[slot]) {
      Join(slot);
      FollowLobby();
      return 1;
    }
  }
  if (child == quit_) {
    quitting_ = 1;
    Quit();
    return 1;
  }
  if (child == play_) {
    LobbyWorkCreatorStart();
    return 1;
  }
  if (child == up_ || child == down_) {
    if (child == down_ && l.LobbyPage < LOBBY_LIST_SIZE) return 1;
    MenuShow(child, false);
    DestroyTableButtons();
    l.LobbyPage += child == up_ ? LOBBY_LIST_SIZE : -LOBBY_LIST_SIZE;
    return 1;
  }
  if (child == add_ || child == sub_) {
    if (child == add_) {
      LobbyWorkAddRobot();
    } else {
      LobbyWorkFreeSeat();
    }
    MenuShow(child, false);
    return 1;
  }
  int own = GetGameSession()->OwnSeat;
  int platform = own >= 0 && own < 2 ? PlatformOf(l.LobbySeatIds[own]) : -1;
  if (platform >= 0 && child == ticks_[platform][own]) {
    l.LobbyOwnReady = 1;
    return 1;
  }
  return Menu::OnCommand(child);
}

// The switch the lobby asked for, once.
void MenuLobby::FollowLobby() {
  OnlineLobby& l = L();
  int go = l.go;
  l.go = kLobbyStay;
  core_cParamList params;
  switch (go) {
    case kLobbyGoGame: {
      char player[16];
      snprintf(player, sizeof player, "%d", l.goPlayer);
      params.Set("SessionID", l.goSession);
      params.Set("Player", player);
      Leave("MenuGame", &params);
      break;
    }
    case kLobbyGoError:
      if (l.goWithCode) params.Set("Messy", l.goMessy);
      Leave("MenuError", &params);
      break;
    case kLobbyGoMainMenu:
      Leave("MenuPrincipal", &params);
      break;
    default:
      break;
  }
}

void MenuLobby::Leave(const char* screen, const core_cParamList* params) {
  if (left_) return;
  left_ = 1;
  // This frame's chat may have shown it before the lobby's work asked to leave.
  HideKeyboard();
  Switch(this, screen, params);
}

void MenuLobby::Exit() {
  // Its job's result has no screen to go to.
  LobbyWorkDrop();
  // The keyboard is shared and outlives the screen: it must not stay over the
  // next one (the error screen's "Ok" lies under it), whatever that is.
  HideKeyboard();
  Menu::Exit();
}
