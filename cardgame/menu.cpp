// The screen base, the themes and the game's sound effects.
#include "cardgame/menu.h"

#include <mutex>

#include "cardgame/save_record.h"
#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/sound/sound.h"

namespace {

// Indexed by SfxId, so the order must follow the enum: SfxName(1) is "SFX_Bip".
const char* const kSfxNames[SFX_COUNT] = {"SFX_Bataille", "SFX_Bip",   "SFX_Lobby", "SFX_Message",
                                          "SFX_Start",    "SFX_Touch", "SFX_Valid", "SFX_Wrong"};

// The saved record stores a theme as its index here, so changing the order would change the look
// of existing saves.
const ScreenTheme kThemes[SCREEN_THEMES] = {
    {"background", "woodtile", {195, 135, 83}}, {"blue", "bluetile", {29, 42, 126}},
    {"droplet", "droptile", {112, 171, 61}},    {"metal", "metaltile", {65, 65, 65}},
    {"tapis", "tapistile", {8, 115, 57}},
};

}  // namespace

const char* SfxName(int id) { return id >= 0 && id < SFX_COUNT ? kSfxNames[id] : nullptr; }

// The enum value goes to the engine as the sound's number, which is right only while the sounds
// are loaded in SfxId order.
void GamePlaySound(SfxId id) { kwPlaySound(static_cast<uint16_t>(id), 0, 128, 255, 0); }

const ScreenTheme* GetScreenTheme(int index) {
  return index >= 0 && index < SCREEN_THEMES ? &kThemes[index] : nullptr;
}

void SetFadeColourFromTheme(int index) {
  const ScreenTheme* theme = GetScreenTheme(index);
  if (!theme) return;
  // Bytes become fractions of 1: theme 0's {195, 135, 83} gives about 0.765, 0.529 and 0.325.
  for (int i = 0; i < 3; i++) g_pumFadeColour[i] = theme->colour[i] / 255.0f;
}

void VirtualPosFromRatio(int* x, int* y, float fx, float fy) {
  if (!x || !y) return;
  // The conversion truncates toward zero whatever the rounding mode.
  *x = static_cast<int>(fx * MENU_LOGICAL_WIDTH);
  *y = static_cast<int>(fy * MENU_LOGICAL_HEIGHT);
}

void VirtualPosFromRatioF(float* x, float* y, float fx, float fy) {
  if (!x || !y) return;
  *x = fx * MENU_LOGICAL_WIDTH;
  *y = fy * MENU_LOGICAL_HEIGHT;
}

// Null for a missing task and for one whose node is not 2D. MenuPlace, MenuScale and AddItem rely
// on this to accept an item that could not be created.
pum_c2DTransform* MenuItemNode(pum_cTask* task) {
  return task ? dynamic_cast<pum_c2DTransform*>(task->transformNode) : nullptr;
}

void MenuShow(pum_cTask* task, bool shown) {
  if (!task) return;
  task->SetVisible(shown);
  task->enabled = shown ? 1 : 0;
}

const char* MenuTranslated(const char* key) {
  const char* text = kwTranslate(key);
  // The fallback is the caller's own pointer, so the result may live no longer than key does.
  return text ? text : key;
}

void MenuSaveRecord() {
  // The lock is recursive, so a caller already holding it may save without blocking itself.
  std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
  kwSaveData(GetSaveData());
}

void MenuPlace(pum_cTask* task, float x, float y) {
  if (pum_c2DTransform* node = MenuItemNode(task)) node->SetPos(x, y);
}

void MenuScale(pum_cTask* task, float sx, float sy) {
  if (pum_c2DTransform* node = MenuItemNode(task)) node->SetScale(sx, sy);
}

void MenuSetPlainText(pum_cTask* task, const char* text, bool escapes) {
  if (auto* item = dynamic_cast<pum_c2DText*>(task)) item->Rebuild(text ? text : "", escapes, true);
}

pum_c2DViewport* GetBookViewport() {
  pum_cTask* root = kwGetRootTask();
  pum_cTask* book = root ? root->FindByName("ViewPortBook") : nullptr;
  return dynamic_cast<pum_c2DViewport*>(book);
}

// The camera belongs to the book viewport, not to this screen, so its position and zoom are set
// again here. The node's shift by half the logical size puts an item at (1536, 2048) on the
// viewport's origin.
bool Menu::Init(bool force) {
  if (pum_c2DViewport* book = GetBookViewport()) {
    if (pum_c2DCamera* camera = book->GetCamera(0)) {
      camera->SetPos(0.0f, 0.0f);
      camera->SetOffset(1.0f, 1.0f);
    }
  }
  Load(force);
  if (pum_c2DTransform* node = MenuItemNode(this)) node->SetPos(-MENU_LOGICAL_WIDTH / 2.0f, -MENU_LOGICAL_HEIGHT / 2.0f);
  content = nullptr;
  return true;
}

void Menu::Exit() {
  if (content) {
    pum_cTask* node = content;
    // Cleared before Destroy, so that nothing reached from that call finds a node on its way out
    // through content.
    content = nullptr;
    node->Destroy();
  }
  Stop();
}

int Menu::OnPointerHeld(int, int) {
  kwInputRecord* record = kwInputGetRecord(0);
  if (record && !record->inside) record->x = record->y = -1000;
  return 0;
}

int Menu::OnClick(intptr_t a) {
  OnCommand(reinterpret_cast<pum_cTask*>(a));
  return 1;
}

int Menu::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == kwMsgPoll) return 1;
  return pum_c2DNode::HandleMessage(message, a, b, c);
}

int Menu::OnCommand(pum_cTask* child) {
  OnChildClicked(child);
  return 1;
}

void Menu::OnChildClicked(pum_cTask* child) {
  if (!child) return;
  pum_cButton* button = dynamic_cast<pum_cButton*>(child);
  if (button && !button->GetTextField().IsEmpty()) {
    // The message carries pointers into the clicked button, its text and its params, so they are
    // valid only as long as that button lives.
    SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>(button->GetTextField().GetText()),
                 reinterpret_cast<intptr_t>(&child->params), 0);
    return;
  }
  SendToParent(kwMsgChildId, child->params.GetInt("Id", 0), 0, 0);
}

void Menu::NotifyParent() { SendToParent(kwMsgNotify, 0, 0, 0); }

pum_cTask* Menu::InitThemedFrame(bool force, bool withColour, const char* sprite) {
  g_pumFadeEnabled = 1;
  // Called by its qualified name, so a screen whose own Init calls InitThemedFrame does not come
  // back into itself.
  Menu::Init(force);
  if (pum_c2DViewport* book = GetBookViewport())
    if (pum_cView* view = book->GetView()) view->SetLayerFlag(0, 0);
  // With saved theme 1 and no sprite given, the background is "blue" and the fade colour 29, 42,
  // 126. A given sprite replaces only the background; the colour still follows the saved theme.
  int index = GetSaveData()->theme;
  core_cParamList background;
  if (sprite) {
    background.Set("Spr", sprite);
  } else if (const ScreenTheme* theme = GetScreenTheme(index)) {
    background.Set("Spr", theme->background);
  }
  if (withColour) SetFadeColourFromTheme(index);
  pum_cTask* logo = AddItem("Logo", "2DItemEx", &background, MENU_LOGICAL_WIDTH / 2.0f, MENU_LOGICAL_HEIGHT / 2.0f);
  if (pum_c2DTransform* node = MenuItemNode(logo)) node->SetScale(4.0f, 4.0f);
  return logo;
}

pum_cTask* Menu::AddItem(const char* name, const char* type, const core_cParamList* params, float x, float y) {
  // CreateChild may return null; the position is then skipped and the null goes back to the
  // caller.
  pum_cTask* item = CreateChild(name, type, 1, params, true, 0);
  if (pum_c2DTransform* node = MenuItemNode(item)) node->SetPos(x, y);
  return item;
}

pum_cTask* Menu::AddFontText(const char* name, const char* font, int interChar, int justifyX, int zoneWidth,
                             int zoneHeight, const char* key, float scale, float x, float y) {
  core_cParamList params;
  params.Set("Fnt", font);
  // A spacing of 0 is a real value and is passed on; only a negative one leaves the parameter out.
  if (interChar >= 0) params.SetInt("InterChar", interChar);
  params.SetInt("JustifyX", justifyX);
  params.SetInt("JustifyY", 2);
  if (zoneWidth > 0 && zoneHeight > 0) {
    params.SetInt("TextZoneWidth", zoneWidth);
    params.SetInt("TextZoneHeight", zoneHeight);
  }
  if (key) params.Set("DicoText", key);
  pum_cTask* text = AddItem(name, "2DText", &params, x, y);
  MenuScale(text, scale, scale);
  return text;
}

pum_cTask* Menu::AddText(const char* name, const char* key, int justifyX, int zoneWidth, int zoneHeight, float scale,
                         float x, float y) {
  return AddFontText(name, "fira", 6, justifyX, zoneWidth, zoneHeight, key, scale, x, y);
}

pum_cTask* Menu::AddSprite(const char* name, const char* sprite, float x, float y, float scale) {
  core_cParamList params;
  if (sprite) params.Set("Spr", sprite);
  pum_cTask* item = AddItem(name, "2DItemEx", &params, x, y);
  MenuScale(item, scale, scale);
  return item;
}

void Menu::SwitchScreen(const char* type, const core_cParamList* params) {
  // Lives on this function's stack, so the receiver must read or copy the list before the send
  // returns.
  core_cParamList none;
  SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>(type),
               reinterpret_cast<intptr_t>(params ? params : &none), 0);
}

// A zero or negative pause ends at the next WaitOver. At clock 12.0, a pause of 2.5 gives the
// deadline 14.5; a second StartWait replaces the first.
void Menu::StartWait(double seconds) { waitDeadline_ = kwClockGetTime() + (seconds > 0.0 ? seconds : 0.0); }

bool Menu::WaitOver() {
  if (waitDeadline_ < 0.0) return true;
  if (kwClockGetTime() < waitDeadline_) return false;
  // The wait is closed here, by the first call that finds it over, and not by time alone:
  // IsWaiting stays true past the deadline until WaitOver is called. Since later calls also answer
  // true, a screen that must act once per wait tests IsWaiting first.
  waitDeadline_ = -1.0;
  return true;
}
