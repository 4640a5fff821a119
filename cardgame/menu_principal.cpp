// The main menu.
#include <cstring>

#include "cardgame/front_end.h"
#include "cardgame/game_main.h"
#include "cardgame/online/online_config.h"
#include "cardgame/online/online_context.h"
#include "cardgame/save_record.h"
#include "cardgame/screen_manager.h"
#include "engine/framework/framework.h"
#include "engine/render/render.h"

namespace {

// Runs the main menu: Init lays out the buttons, the link row, the credits and the version notice,
// and Update then holds the moving pieces in place, blinks the notice and shows the saved-game
// button only while a save exists. OnCommand first looks for a button that opens another screen
// and sends that screen's type and parameters to the parent. Failing that, it asks LinkFor for a
// web page by the item's name, and whatever has neither goes to the base class.
const int kEscape = 257;
const int kBlinkFrames = 16;

struct Place {
  float x, y;
};
// Where Update keeps the bottom row and the notice (Init first puts some of
// them elsewhere).
const Place kHome = {176, 3540}, kForum = {1024, 3540}, kDonate = {2048, 3540}, kAndroid = {2496, 3540},
            kIos = {576, 3540}, kThumb = {2048, 3540}, kWiki = {2896, 3540}, kNew = {1024, 3540},
            kVersion = {2712, 800};

pum_cTask* MainButton(Menu* menu, const char* name, const char* text, float y) {
  core_cParamList params;
  params.Set("Text", text);
  return menu->AddItem(name, "FenzoMainButton", &params, 1536, y);
}

// The name matters beyond display: OnCommand passes it to LinkFor, which compares it exactly, case
// included.
pum_cTask* LinkButton(Menu* menu, const char* name, const char* sprite, float x, float y) {
  core_cParamList params;
  params.Set("Spr", sprite);
  params.Set("Frame", "0");
  return menu->AddItem(name, "FenzoButton", &params, x, y);
}

// The credits stay on the screen whatever the language's text: the scale
// shrinks until the longest line fits the width and the lines fit between the
// row of links and the bottom edge, and they move up when they would leave it.
const float kCreditsWidth = 2960.0f, kCreditsTop = 3660.0f, kCreditsBottom = 4080.0f;
// Settles the scale first, because the final y depends on it. Take a wrap width of 1480, a line of
// 60 and a text height of 150: below is 180. At 2.8 the width would be 4144, so the scale drops to
// 2; the height is then 210 * 2 = 420, which just fits. From y 3796 the text would end at 4156, so
// y becomes 3720 and the first line's top lands on 3660.
void FitCredits(pum_cTask* task, float scale, float y) {
  auto* text = dynamic_cast<pum_c2DText*>(task);
  pum_c2DTransform* node = MenuItemNode(task);
  pum_cFontSet* font = text ? text->GetFont(0) : nullptr;
  // Without a font or a measured width there is nothing to fit, and the item keeps the scale and
  // position it was created with.
  if (!text || !node || !font || text->GetWrapWidth() <= 0) return;
  // The first line is centred on the position, the others follow below it.
  float width = static_cast<float>(text->GetWrapWidth());
  float line = static_cast<float>(font->GetHeight());
  float below = text->GetTextHeight() + line / 2;  // from the position to the bottom edge
  if (width * scale > kCreditsWidth) scale = kCreditsWidth / width;
  if ((below + line / 2) * scale > kCreditsBottom - kCreditsTop) scale = (kCreditsBottom - kCreditsTop) / (below + line / 2);
  if (y + below * scale > kCreditsBottom) y = kCreditsBottom - below * scale;
  node->SetScale(scale, scale);
  node->SetPos(node->x, y);
}

void MoveTo(pum_cTask* task, const Place& place) {
  if (pum_c2DTransform* node = MenuItemNode(task)) node->SetPos(place.x, place.y);
}

}  // namespace

// Returns null for a name without a page, such as "NEW", which OnCommand takes as not being a
// link. The table is built on each call because two of its pages come from the online context.
const char* MenuPrincipal::LinkFor(const char* item, int systemLanguage) {
  const OnlineContext* online = OnlineProgram();
  struct Link {
    const char* item;
    const char* page;
  } links[] = {{"Home", online->WebsiteLink},         {"Forum", ONLINE_LINK_FORUM},
               {"Thumb", ONLINE_LINK_ANDROID_SELF},   {"Donate", online->DonationLink},
               {"Android", ONLINE_LINK_ANDROID_SIBLING}, {"Wiki", ONLINE_LINK_WIKI}};
  if (!item) return nullptr;
  for (const Link& link : links)
    if (!strcmp(item, link.item)) return link.page;
  if (strcmp(item, "IOS")) return nullptr;
  // The store page follows the system language handed in by OnCommand, not the language chosen in
  // the save data; other languages get the English page.
  switch (systemLanguage) {
    case kwLangFrench: return ONLINE_LINK_IOS_FR;
    case kwLangGerman: return ONLINE_LINK_IOS_DE;
    case kwLangItalian: return ONLINE_LINK_IOS_IT;
    case kwLangSpanish: return ONLINE_LINK_IOS_ES;
    default: return ONLINE_LINK_IOS_EN;
  }
}

bool MenuPrincipal::Init(bool force) {
  if (pum_cTask* keyboard = GetGameKeyboard()) MenuShow(keyboard, false);
  Menu::Init(force);
  g_pumFadeEnabled = 1;
  core_DebugPrint("\nMenu Principal");
  if (pum_c2DViewport* book = GetBookViewport())
    if (pum_cView* view = book->GetView()) view->SetLayerFlag(0, 0);
  // A forced Init stops here: the shared setup above has run, but no item is created and the blink
  // state is not set.
  if (force) return true;
  kwSysServiceEnable(4 | 2 | 0x40000 | 0x40 | 0x4000 | 0x80000 | 0x20000 | 1);

  core_cParamList backgroundParams;
  if (const ScreenTheme* theme = GetScreenTheme(GetSaveData()->theme)) backgroundParams.Set("Spr", theme->background);
  background = AddItem("Logo", "2DItemEx", &backgroundParams, 1536, 2048);
  if (pum_c2DTransform* node = MenuItemNode(background)) node->SetScale(4, 4);
  core_cParamList logoParams;
  logoParams.Set("Spr", "logotu");
  logo = AddItem("Logo", "2DItemEx", &logoParams, 1376, 682.67f);
  if (pum_c2DTransform* node = MenuItemNode(logo)) node->SetScale(8, 8);

  join = MainButton(this, "Joindre", "TR005", 1248);
  create = MainButton(this, "Create", "TR003", 1848);
  options = MainButton(this, "Options", "TR119", 2448);
  saved = MainButton(this, "Saved", "TR150", 3048);

  home = LinkButton(this, "Home", "home", 88, 3540);
  forum = LinkButton(this, "Forum", "Button_forum", kForum.x, kForum.y);
  donate = LinkButton(this, "Donate", "paypal", kDonate.x, kDonate.y);
  android = LinkButton(this, "Android", "android", 2016, 3540);
  ios = LinkButton(this, "IOS", "ios", kIos.x, kIos.y);
  thumb = LinkButton(this, "Thumb", "thumbup", kThumb.x, kThumb.y);
  wiki = LinkButton(this, "Wiki", "wikipedia", kWiki.x, kWiki.y);
  news = LinkButton(this, "NEW", "new", 576, 3536);
  // Update keeps placing these three but never shows them again.
  for (pum_cTask* hidden : {forum, thumb, news}) MenuShow(hidden, false);

  credits = AddText("PartText", "TR107", 2, 2800, 1500, 2.8f, 1536, 3796);
  FitCredits(credits, 2.8f, 3796);
  // The notice needs a font to lay anything out at all.
  versionText = AddText("VersionText", "TR118", 1, 800, 4500, 1.8f, 2312, 800);
  blink = 0;
  // The notice starts in its hidden phase. The counter goes from 16 to 0 over sixteen updates,
  // then blink flips, so a full cycle takes 32 updates.
  blinkCounter = kBlinkFrames;
  return true;
}

// Escape asks for the program's exit and skips the rest of the frame's work.
void MenuPrincipal::Update() {
  if (kwKeyIsReleased(kEscape)) {
    kwRequestExit();
    return;
  }
  if (--blinkCounter <= 0) {
    blink = !blink;
    blinkCounter = kBlinkFrames;
  }
  // Both conditions must hold: the blink phase is on and the server reports a version above this
  // program's. An equal or lower version keeps the notice hidden.
  MenuShow(versionText, blink && OnlineProgram()->ServerVersionValue > ONLINE_PROGRAM_VERSION);
  MenuShow(saved, SaveGameExists(GetSaveData()) != 0);
  MoveTo(home, kHome);
  MoveTo(forum, kForum);
  MoveTo(android, kAndroid);
  MoveTo(ios, kIos);
  MoveTo(donate, kDonate);
  MoveTo(thumb, kThumb);
  MoveTo(wiki, kWiki);
  MoveTo(news, kNew);
  MoveTo(versionText, kVersion);
}

int MenuPrincipal::OnCommand(pum_cTask* child) {
  if (!child) return 1;
  core_cParamList next;
  const char* type = nullptr;
  if (child == join) {
    type = "MenuLobby";
    next.Set("Create", "0");
  } else if (child == create) {
    // Creating a table needs online mode; without it the player gets the error screen instead of
    // the lobby. Joining has no such check here.
    if (OnlineProgram()->OnlineMode.load() == 0) {
      type = "MenuError";
      next.Set("Error", "3");
    } else {
      type = "MenuLobby";
      next.Set("Create", "3");
    }
  } else if (child == options) {
    type = "MenuOptions";
  } else if (child == saved) {
    // Checked again at the press, so the game screen is not opened for a save that is no longer
    // there.
    if (!SaveGameExists(GetSaveData())) return 1;
    type = "MenuGame";
    next.Set("SessionID", "savedGame");
    next.Set("Player", "0");
  }
  if (type) {
    // The message carries the address of a local parameter list, valid only until this method
    // returns; the receiver must not keep the pointer.
    SendToParent(kwMsgSwitchMode, reinterpret_cast<intptr_t>(type), reinterpret_cast<intptr_t>(&next), 0);
    return 1;
  }
  if (const char* page = LinkFor(child->name.GetText(), GameSysInfo()->language)) {
    GamePlaySound(SFX_Bip);
    kwSysOpenUrl(page);
    return 1;
  }
  return Menu::OnCommand(child);
}
