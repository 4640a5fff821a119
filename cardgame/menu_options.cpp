// The options screen.
#include "cardgame/front_end.h"
#include "cardgame/save_record.h"
#include "engine/framework/framework.h"

// Builds the options screen and turns its buttons into screen switches. Init creates the items and
// notes the theme in force; OnCommand and the Escape key both end in Leave, which writes the save
// record if the theme has changed since then and only afterwards switches. Picking a tile changes
// the theme in memory and switches to this same screen.
uint8_t g_optionsEscapeLatch = 0;

namespace {

const int kEscape = 257;

// Tiles in theme order; the row reads metal, blue, wood, droplet, tapis.
const float kTileX[SCREEN_THEMES] = {1536, 1024, 2048, 512, 2560};
const float kTileY = 300;
const float kCancelX = 1536, kCancelY = 3496;

// A hidden button is still created and kept in its member, so OnCommand can route it like the
// visible ones.
pum_cTask* MainButton(Menu* menu, const char* name, const char* text, float y, bool shown) {
  core_cParamList params;
  params.Set("Text", text);
  pum_cTask* button = menu->AddItem(name, "FenzoMainButton", &params, 1536, y);
  if (!shown) MenuShow(button, false);
  return button;
}

}  // namespace

bool MenuOptions::Init(bool force) {
  background = InitThemedFrame(force, true);
  pseudo = MainButton(this, "Pseudo", "TR004", 848, true);
  ranking = MainButton(this, "Classement", "TR120", 2848, true);
  rules = MainButton(this, "Rules", "TR052", 1348, false);
  language = MainButton(this, "Langue", "TR068", 1848, true);
  deck = MainButton(this, "Screen", "TR055", 2348, false);
  parameters = MainButton(this, "Parameters", "TR066", 3348, false);
  // The tile index is the theme index: OnCommand stores it in the save data as it stands, so
  // kTileX must keep theme order.
  for (int i = 0; i < SCREEN_THEMES; i++) {
    core_cParamList params;
    params.Set("Spr", GetScreenTheme(i)->tile);
    params.Set("Frame", "0");
    tiles[i] = AddItem("Tile", "FenzoButton", &params, kTileX[i], kTileY);
  }
  core_cParamList titleParams;
  titleParams.Set("Fnt", "fira");
  titleParams.SetInt("InterChar", 6);
  titleParams.SetInt("JustifyX", 2);
  titleParams.SetInt("JustifyY", 2);
  titleParams.Set("DicoText", "TR119");
  title = AddItem("Titre", "2DText", &titleParams, 0, 0);
  if (pum_c2DTransform* node = MenuItemNode(title)) node->SetScale(4, 4);
  MenuShow(title, false);
  core_cParamList cancelParams;
  cancelParams.Set("Text", "TR006");
  cancel = AddItem("Quitter", "FenzoMainButton", &cancelParams, kCancelX, kCancelY);
  // The baseline for Leave: it must be read before a tile can change the theme.
  themeAtInit = GetSaveData()->theme;
  g_optionsEscapeLatch = 0;
  return true;
}

void MenuOptions::Update() {
  // The latch lets Escape leave once per Init; a further release seen before the screen is gone
  // does nothing.
  if (kwKeyIsReleased(kEscape) && !g_optionsEscapeLatch) {
    g_optionsEscapeLatch = 1;
    Leave("MenuPrincipal");
  }
  int x = 0, y = 0;
  VirtualPosFromRatio(&x, &y, 0.4934896f, 0.0439453f);
  if (pum_c2DTransform* node = MenuItemNode(title)) node->SetPos(static_cast<float>(x), static_cast<float>(y));
  if (pum_c2DTransform* node = MenuItemNode(cancel)) node->SetPos(kCancelX, kCancelY);
}

int MenuOptions::OnCommand(pum_cTask* child) {
  if (!child) return 1;
  struct Route {
    pum_cTask* button;
    const char* type;
  } routes[] = {{pseudo, "MenuPseudo"}, {cancel, "MenuPrincipal"}, {ranking, "MenuClassement"},
                {rules, "MenuRules"},   {deck, "MenuDeck"},         {language, "MenuLanguage"}};
  for (const Route& route : routes) {
    if (route.button && child == route.button) {
      Leave(route.type);
      return 1;
    }
  }
  for (int i = 0; i < SCREEN_THEMES; i++) {
    if (tiles[i] && child == tiles[i]) {
      // Only memory changes here. Entering with theme 0 and picking tile 2 makes Leave see 2 != 0
      // and save; picking tile 0 again switches without saving.
      GetSaveData()->theme = i;
      Leave("MenuOptions");
      return 1;
    }
  }
  return 1;
}

void MenuOptions::Leave(const char* next) {
  // A chosen theme is the player's: no other screen may save before the
  // program ends.
  if (GetSaveData()->theme != themeAtInit) MenuSaveRecord();
  SwitchScreen(next);
}
