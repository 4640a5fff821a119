// The nickname, rule-variant, card-set, language, update-notice and
// information screens.
#include "cardgame/menu_screens.h"

#include <cstdio>
#include <cstring>

#include "cardgame/game_main.h"
#include "cardgame/online/online.h"
#include "cardgame/screen_manager.h"
#include "cardgame/widgets.h"
#include "engine/framework/framework.h"

// Holds a set of small screens that share one pattern: Init builds the items, Update handles keys
// and placement, and OnCommand compares the pressed item with the stored pointers. Choices go into
// the shared save data at once, but reach the file only where MenuSaveRecord is called, which
// comes before the switch to the main menu. The latches live outside the classes, so the Init of
// each screen that uses one must clear it, or its key would stay dead on the next visit.
uint8_t g_rulesEscapeLatch = 0, g_deckEscapeLatch = 0, g_languageEscapeLatch = 0, g_versionEscapeLatch = 0;
int32_t g_pseudoSaveLatch = 0;
// Label positions by avatar index. MenuPseudo::Init fills them, and its Update reads them to put
// the nickname under the chosen avatar.
int32_t g_avatarLabelX[SAVEDATA_AVATARS] = {}, g_avatarLabelY[SAVEDATA_AVATARS] = {};

namespace {

const int kEscape = 257, kEnter = 294, kKeypadEnter = 318, kBackspace = 295, kDelete = 297;
// The margin is the gap, in logical units, kept between the label's end and the right edge of the
// screen.
const float kLabelScale = 1.6f, kLabelMargin = 24.0f;

pum_cTask* MainButton(Menu* menu, const char* name, const char* key, float x, float y) {
  core_cParamList params;
  params.Set("Text", key);
  return menu->AddItem(name, "FenzoMainButton", &params, x, y);
}

pum_cTask* SpriteButton(Menu* menu, const char* name, const char* type, const char* sprite, float x, float y) {
  core_cParamList params;
  params.Set("Spr", sprite);
  params.Set("Frame", "0");
  return menu->AddItem(name, type, &params, x, y);
}

// Escapes on: a line feed breaks the line.
void SetPlainText(pum_cTask* task, const char* text) { MenuSetPlainText(task, text, true); }

// The ratios are turned into logical coordinates once, at creation. The item starts without a text
// key and gets the translated string afterwards as plain text.
pum_cTask* Title(Menu* menu, const char* key, float scale, float fx, float fy) {
  int x = 0, y = 0;
  VirtualPosFromRatio(&x, &y, fx, fy);
  pum_cTask* title = menu->AddText("Titre", nullptr, 2, 0, 0, scale, x, y);
  SetPlainText(title, MenuTranslated(key));
  return title;
}

// The nickname as it shows: the font draws no '_', so trailing ones would
// push the name off the centre of its place (and the label off its avatar).
void ShowNickname(pum_cTask* task, const char* text) {
  // The buffer starts zeroed and the copy leaves its last byte alone, so the text is terminated
  // even when it is cut.
  char shown[NICKNAME_EDIT_MAX + 2] = {};
  strncpy(shown, text, sizeof shown - 1);
  // Only the trailing run goes: "Bob__" shows as "Bob" and "a_b_" as "a_b", while a name made of
  // '_' alone shows empty.
  for (size_t n = strlen(shown); n > 0 && shown[n - 1] == '_'; n--) shown[n - 1] = 0;
  SetPlainText(task, shown);
}

// Links open only through the platform's opener (http(s), one argument).
void OpenLink(const char* link) { kwSysOpenUrl(link ? link : ""); }

}  // namespace

// Matches the whole name exactly, case included; null or an unlisted name gives 0.
int IsSmallScreen(const char* type) {
  static const char* const kNames[] = {"MenuPseudo", "MenuRules",  "MenuDeck",   "MenuLanguage", "MenuVersion",
                                       "MenuFriends", "MenuOthers", "MenuDonate", "MenuAdblocker"};
  if (!type) return 0;
  for (const char* name : kNames)
    if (!strcmp(type, name)) return 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Nickname and avatar

bool MenuPseudo::Init(bool force) {
  // Typing changes this working copy. Update stores it in the save data only on Enter.
  NicknameEditStart(&edit, GetSaveData()->nickname);
  background = InitThemedFrame(force, true);
  for (int i = 0; i < SAVEDATA_AVATARS; i++) {
    char sprite[16];
    snprintf(sprite, sizeof sprite, "avatar%d", i);
    // Two rows of five. Avatar 7 sits in column 2 of the second row, at x 500 + 1040 = 1540 and y
    // 3384, with its label at 1620, 3581.
    avatars[i] = SpriteButton(this, "Avatars", "FenzoMediumCarte", sprite, 500.0f + 520 * (i % 5), i < 5 ? 2796.0f : 3384.0f);
    g_avatarLabelX[i] = 580 + 520 * (i % 5);
    g_avatarLabelY[i] = i < 5 ? 2996 : 3581;
  }
  title = Title(this, "TR004", 4, 0.4967448f, 0.0317383f);
  int x = 0, y = 0;
  VirtualPosFromRatio(&x, &y, 0.5f, 0.1733398f);
  nickname = AddText("Text1", nullptr, 2, 0, 0, 4, x, y);
  ShowNickname(nickname, edit.text);
  label = AddText("Text1", nullptr, 2, 0, 0, kLabelScale, 0, 0);
  ShowNickname(label, edit.text);
  // The keyboard is a shared item that this screen borrows: it is shown and placed here and hidden
  // again in Exit.
  if (pum_cTask* keyboard = GetGameKeyboard()) {
    MenuShow(keyboard, true);
    MenuPlace(keyboard, 1536, 1800);
  }
  g_pseudoSaveLatch = 0;
  return true;
}

// Handles at most one action a frame, in the order Enter, erase, type. The label is placed last,
// so it follows both an edit and a newly picked avatar.
void MenuPseudo::Update() {
  uint16_t typed[1] = {0};
  int count = kwKeyGetReleasedChars(typed, 1);
  bool enter = kwKeyIsReleased(kEnter) || kwKeyIsReleased(kKeypadEnter);
  // An empty name cannot be confirmed: the position must be above 0. The latch keeps a second
  // Enter from storing and switching again.
  if (enter && edit.position > 0 && !g_pseudoSaveLatch) {
    g_pseudoSaveLatch = 1;
    // The edited text with its '_' (the item shows it without the trailing ones).
    NicknameStore(GetSaveData()->nickname, edit.text);
    // The worker runs beside the screens; the save and the switch never wait
    // for it. Without a thread the row keeps its name until the next Enter:
    // the screens' thread never waits on the network.
    if (!NicknameWorkerRequest() && OnlineCurrent()->OnlineMode.load())
      core_DebugPrint("\nNickname Thread Not created: the player's row keeps its name");
    // This also writes the avatar, which OnCommand has changed in memory only. It must come after
    // NicknameStore, or the file would get the old name.
    MenuSaveRecord();
    SwitchScreen("MenuPrincipal");
  } else if ((kwKeyIsReleased(kDelete) || kwKeyIsReleased(kBackspace)) && edit.position > 0) {
    NicknameEditErase(&edit);
    ShowNickname(nickname, edit.text);
    ShowNickname(label, edit.text);
  } else if (count > 0 && NicknameEditType(&edit, typed[0])) {
    ShowNickname(nickname, edit.text);
    ShowNickname(label, edit.text);
  }
  int avatar = GetSaveData()->avatar;
  // A saved avatar out of range would index past the label arrays; the label falls back to avatar
  // 0 and the saved value is left as it is.
  if (avatar < 0 || avatar >= SAVEDATA_AVATARS) avatar = 0;
  // A long nickname under the last column would run off the right edge: the
  // label stays inside the screen.
  float x = static_cast<float>(g_avatarLabelX[avatar]);
  if (auto* text = dynamic_cast<pum_c2DText*>(label)) {
    // Half the scaled text plus the margin: a width of 500 gives 500 * 1.6 / 2 + 24 = 424, so the
    // label's centre stops 424 short of the right edge. Only the right side is limited.
    float half = text->GetWrapWidth() * kLabelScale / 2 + kLabelMargin;
    if (x + half > MENU_LOGICAL_WIDTH) x = MENU_LOGICAL_WIDTH - half;
  }
  MenuPlace(label, x, static_cast<float>(g_avatarLabelY[avatar]));
}

// The keyboard is not one of the items Init adds, so it has to be hidden here or it could stay
// visible over the next screen.
void MenuPseudo::Exit() {
  if (pum_cTask* keyboard = GetGameKeyboard()) MenuShow(keyboard, false);
  Menu::Exit();
}

// The sound plays for every command, even one that matches no avatar. The choice stays in memory
// until Enter saves it in Update.
int MenuPseudo::OnCommand(pum_cTask* child) {
  GamePlaySound(SFX_Bip);
  for (int i = 0; i < SAVEDATA_AVATARS; i++)
    if (child && child == avatars[i]) GetSaveData()->avatar = i;
  return 1;
}

// ---------------------------------------------------------------------------
// Rule variant

bool MenuRules::Init(bool force) {
  background = InitThemedFrame(force, false);
  title = Title(this, "TR052", 3.6f, 0.4934896f, 0.0439453f);
  for (int r = 0; r < SAVEDATA_RULE_VARIANTS; r++) {
    char key[8];
    // The text keys run downwards as the rows go down: row 0 uses TR066, row 1 TR065. The format
    // supplies one zero, so the number must keep two digits.
    snprintf(key, sizeof key, "TR0%d", 66 - r);
    names[r] = AddText("Text1", nullptr, 0, 0, 0, 2.4f, 520, 590.0f + 400 * r);
    SetPlainText(names[r], MenuTranslated(key));
    ticks[r] = SpriteButton(this, "Tick", "FenzoTickButton", "bouton_tick", 320, 690.0f + 400 * r);
  }
  // Needs the tick buttons created above; it sets their first state from the saved variant.
  Refresh();
  quit = MainButton(this, "Quitter", "TR108", 1536, 3496);
  g_rulesEscapeLatch = 0;
  return true;
}

// Exactly one variant is in force, and its button is the one that gets false; all the others get
// true. Keep this sense when changing the test. A missing button or one of another type is skipped
// by the cast.
void MenuRules::Refresh() {
  for (int r = 0; r < SAVEDATA_RULE_VARIANTS; r++)
    if (auto* tick = dynamic_cast<FenzoTickButton*>(ticks[r])) tick->SetChecked(r != GetSaveData()->ruleVariant);
}

// Escape does the same as the quit button: it saves the variant picked so far and goes back. There
// is no way here to leave and drop the choice.
void MenuRules::Update() {
  if (kwKeyIsReleased(kEscape) && !g_rulesEscapeLatch) {
    g_rulesEscapeLatch = 1;
    MenuSaveRecord();
    SwitchScreen("MenuPrincipal");
  }
}

int MenuRules::OnCommand(pum_cTask* child) {
  if (!child) return 1;
  if (child == quit) {
    MenuSaveRecord();
    SwitchScreen("MenuPrincipal");
    return 1;
  }
  for (int r = 0; r < SAVEDATA_RULE_VARIANTS; r++) {
    // The child is known not to be null, so a button that was not created can never match.
    if (child != ticks[r]) continue;
    // Written to the file on leaving.
    GetSaveData()->ruleVariant = r;
    Refresh();
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Card set

namespace {
struct DeckButton {
  const char* sprite;
  const char* name;
  float x;
};
// The index is the value stored as cardSet, so reordering the rows would change what existing
// saves mean. The x values set the screen order on their own: from left to right the sets are 0,
// 2, 1.
const DeckButton kDeckButtons[SAVEDATA_CARD_SETS] = {
    {"7denier", "Ruvona", 400}, {"7carreau", "Ruvona", 2672}, {"7piacentine", "Piacentine", 1536}};
}  // namespace

bool MenuDeck::Init(bool force) {
  background = InitThemedFrame(force, false);
  title = Title(this, "TR055", 4, 0.4934896f, 0.0439453f);
  for (int k = 0; k < SAVEDATA_CARD_SETS; k++)
    sets[k] = SpriteButton(this, kDeckButtons[k].name, "FenzoButton", kDeckButtons[k].sprite, kDeckButtons[k].x, 2048);
  cancel = MainButton(this, "Quitter", "TR006", 1536, 3496);
  g_deckEscapeLatch = 0;
  return true;
}

// Leaving by Escape or by the cancel button writes nothing, since a card set is saved the moment
// it is picked.
void MenuDeck::Update() {
  if (kwKeyIsReleased(kEscape) && !g_deckEscapeLatch) {
    g_deckEscapeLatch = 1;
    SwitchScreen("MenuPrincipal");
  }
}

int MenuDeck::OnCommand(pum_cTask* child) {
  if (!child) return 1;
  if (child == cancel) {
    SwitchScreen("MenuPrincipal");
    return 1;
  }
  for (int k = 0; k < SAVEDATA_CARD_SETS; k++) {
    if (child != sets[k]) continue;
    // One press does it all: the set is stored, then written, then the screen closes. Saving
    // before this assignment would write the previous set.
    GetSaveData()->cardSet = k;
    MenuSaveRecord();
    SwitchScreen("MenuPrincipal");
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Language

const int MenuLanguage::kCodes[6] = {1, 2, 6, 3, 4, 10};

bool MenuLanguage::Init(bool force) {
  background = InitThemedFrame(force, false);
  static const char* const kLabels[6] = {"TR069", "TR070", "TR071", "TR072", "TR073", "TR074"};
  // Button i belongs to kCodes[i], so labels and codes must stay in step: the third button, at y
  // 448 + 880 = 1328, carries TR071 and selects code 6.
  for (int i = 0; i < 6; i++) buttons[i] = MainButton(this, "Format", kLabels[i], 1536, 448.0f + 440 * i);
  title = AddFontText("Titre", "street", -1, 2, 0, 0, nullptr, 4, 0, 0);
  SetPlainText(title, MenuTranslated("TR068"));
  MenuShow(title, false);
  quit = MainButton(this, "Quitter", "TR108", 1536, 3496);
  g_languageEscapeLatch = 0;
  return true;
}

void MenuLanguage::Update() {
  if (kwKeyIsReleased(kEscape) && !g_languageEscapeLatch) {
    g_languageEscapeLatch = 1;
    SwitchScreen("MenuPrincipal");
  }
  int x = 0, y = 0;
  VirtualPosFromRatio(&x, &y, 0.4934896f, 0.1904297f);
  // The title was created at 0, 0 and gets its real position here, on every update.
  MenuPlace(title, static_cast<float>(x), static_cast<float>(y));
  MenuPlace(quit, 1536, 3496);
}

int MenuLanguage::OnCommand(pum_cTask* child) {
  if (!child) return 1;
  if (child == quit) {
    SwitchScreen("MenuPrincipal");
    return 1;
  }
  for (int i = 0; i < 6; i++) {
    if (child != buttons[i]) continue;
    GetSaveData()->language = kCodes[i];
    // Saved codes count from 1 and the dictionary index from 0, so code 6 loads index 5 and code
    // 10 loads index 9. Loading comes before the switch so that the next screen is built with the
    // new language.
    kwLoadDictionary("Dico", static_cast<uint8_t>(kCodes[i] - 1));
    MenuSaveRecord();
    SwitchScreen("MenuPrincipal");
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Update notice

bool MenuVersion::Init(bool force) {
  background = InitThemedFrame(force, false);
  // Comes from the parameters the screen was opened with; when absent it is 0. It selects the
  // message here and the way out in Confirm.
  error = params.GetInt("Error", 0);
  ok = MainButton(this, "Ok", "TR017", 1536, 2848);
  message = AddText("Error", error == 0 ? "TR101" : "TR102", 2, 1500, 2000, 2, 1536, 2048);
  g_versionEscapeLatch = 0;
  return true;
}

// Shared by the Ok button and Escape. A non-zero error only returns to the main menu; zero opens
// the website and then asks for the program's exit.
void MenuVersion::Confirm() {
  if (error != 0) {
    SwitchScreen("MenuPrincipal");
    return;
  }
  OpenLink(OnlineCurrent()->WebsiteLink);
  // The program's one way out: the frame ends, the workers are joined, exit 0.
  kwRequestExit();
}

void MenuVersion::Update() {
  if (kwKeyIsReleased(kEscape) && !g_versionEscapeLatch) {
    g_versionEscapeLatch = 1;
    Confirm();
  }
}

int MenuVersion::OnCommand(pum_cTask* child) {
  if (child && child == ok) Confirm();
  return 1;
}

// ---------------------------------------------------------------------------
// Other platforms, other games, donation

namespace {
// One entry of an icon row. The height is not stored, as all icons of a row share the y given in
// Init.
struct Icon {
  const char* name;
  const char* sprite;
  float x;
};
// The order is tied to the link table in MenuFriends::LinkOf, which pairs icon and page by index.
const Icon kFriendIcons[5] = {{"AppleIcon", "ios", 512},
                              {"WindowsIcon", "windows", 1024},
                              {"AndroidIcon", "android", 1536},
                              {"LinuxIcon", "linux", 2048},
                              {"osxIcon", "osx", 2560}};
// The item names repeat those of the platform icons, but OnCommand compares pointers, so the names
// play no part in choosing a link.
const Icon kOtherIcons[5] = {{"AndroidIcon", "iconDornik", 512},
                             {"AppleIcon", "iconMinvo", 1024},
                             {"WindowsIcon", "iconVaresk", 1536},
                             {"LinuxIcon", "iconTolmiro", 2048},
                             {"osxIcon", "iconPradornik", 2560}};

// Flipping both axes amounts to a half turn, so the lower ornament mirrors the upper one with the
// same sprite.
void Decoration(Menu* menu, float y, bool turned) {
  core_cParamList params;
  params.Set("Spr", "recycle");
  pum_cTask* top = menu->AddItem("top", "2DItemEx", &params, 1536, y);
  MenuScale(top, 2, 2);
  if (pum_c2DTransform* node = MenuItemNode(top); node && turned) {
    node->SetFlipY(true);
    node->SetFlipX(true);
  }
}
}  // namespace

bool MenuFriends::Init(bool force) {
  core_DebugPrint("\nMenu Friends");
  background = InitThemedFrame(force, false);
  ok = MainButton(this, "Ok", "TR075", 1536, 3448);
  text = AddText("Friends", nullptr, 2, 1200, 2000, 2, 1536, 1248);
  char joined[2048];
  // The translations are passed as arguments, so a percent sign in them is printed as it stands.
  // Text beyond the buffer is cut, still terminated.
  snprintf(joined, sizeof joined, "%s\n%s", MenuTranslated("TR157"), MenuTranslated("TR175"));
  SetPlainText(text, joined);
  Decoration(this, 406, false);
  Decoration(this, 2896, true);
  for (int i = 0; i < 5; i++)
    icons[i] = SpriteButton(this, kFriendIcons[i].name, "FenzoButton", kFriendIcons[i].sprite, kFriendIcons[i].x, 2240);
  LobbyLeaveStart();
  return true;
}

// Apple and Android have store pages; Windows, Linux and osx share the website. Null, or a child
// that is not an icon, gives null, and OnCommand then opens nothing.
const char* MenuFriends::LinkOf(pum_cTask* child) const {
  const OnlineContext* online = OnlineCurrent();
  const char* const links[5] = {online->IosStoreLink, online->WebsiteLink, online->AndroidStoreLink,
                                online->WebsiteLink, online->WebsiteLink};
  for (int i = 0; i < 5; i++)
    if (child && child == icons[i]) return links[i];
  return nullptr;
}

int MenuFriends::OnCommand(pum_cTask* child) {
  if (!child) return 1;
  if (child == ok) {
    SwitchScreen("MenuPrincipal");
  } else if (const char* link = LinkOf(child)) {
    OpenLink(link);
  }
  return 1;
}

bool MenuOthers::Init(bool force) {
  core_DebugPrint("\nMenu Others");
  background = InitThemedFrame(force, false);
  ok = MainButton(this, "Ok", "TR075", 1536, 3448);
  text = AddText("Others", nullptr, 2, 1800, 2000, 1.2f, 1536, 1200);
  char joined[4096];
  // Seven paragraphs with a blank line between them and two before the last. A longer translation
  // is cut at the buffer's 4095 characters.
  snprintf(joined, sizeof joined, "%s\n\n%s\n\n%s\n\n%s\n\n%s\n\n%s\n\n\n%s", MenuTranslated("TR162"), MenuTranslated("TR163"),
           MenuTranslated("TR164"), MenuTranslated("TR165"), MenuTranslated("TR166"), MenuTranslated("TR167"), MenuTranslated("TR168"));
  SetPlainText(text, joined);
  for (int i = 0; i < 5; i++)
    icons[i] = SpriteButton(this, kOtherIcons[i].name, "FenzoButton", kOtherIcons[i].sprite, kOtherIcons[i].x, 2840);
  LobbyLeaveStart();
  return true;
}

int MenuOthers::OnCommand(pum_cTask* child) {
  if (!child) return 1;
  if (child == ok) {
    SwitchScreen("MenuPrincipal");
    return 1;
  }
  // Whichever game is pressed, the same website opens; the screen stays up until Ok.
  for (pum_cTask* icon : icons)
    if (child == icon) OpenLink(OnlineCurrent()->WebsiteLink);
  return 1;
}

bool MenuDonate::Init(bool force) {
  core_DebugPrint("\nMenu Donate");
  background = InitThemedFrame(force, false);
  ok = MainButton(this, "Ok", "TR017", 1536, 3448);
  text = AddText("Donate", "TR149", 2, 1650, 2000, 1.6f, 1536, 1248);
  donate = SpriteButton(this, "Donate", "FenzoButton", "paypal", 1536, 2848);
  LobbyLeaveStart();
  return true;
}

// Opening the donation page does not leave the screen; only Ok goes back to the main menu.
int MenuDonate::OnCommand(pum_cTask* child) {
  if (!child) return 1;
  if (child == ok) {
    SwitchScreen("MenuPrincipal");
  } else if (child == donate) {
    GamePlaySound(SFX_Bip);
    OpenLink(OnlineCurrent()->DonationLink);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Ad-blocker notice

const char MenuAdblocker::kNotice[] =
    "\nMerci de votre compr hension.\net   l' xistence future du jeu.\nen meme temps vous contribuez aux am liorations\n"
    "ce qui vous permet de terminer une partie sans etre ennuy  et\nles bannieres disparaissent le temps d'une partie\n"
    "lorsque vous cliquez dessus,\nVous voudrez bien aussi noter que:\n\nun centime en l' change de quelques clics sur "
    "les banni res.\nLa publicit  permet aussi aux utilisateurs de ne pas d penser\nl'infrastructure et les services "
    "associ s.\nles revenus publicitaires pour payer le d veloppement,\nSi ce jeu est gratuit c'est qu'il compte sur\n\n"
    "Un 'AdBlocker' a  t  d tect !";

namespace {
// A wrap limit meant to be wider than any line of the notice, so that only the line feeds in the
// text break it.
const int kNoWrap = 30000;
const float kNoticeWidth = 2920.0f;
}  // namespace

bool MenuAdblocker::Init(bool force) {
  core_DebugPrint("\nMenu Adblocker");
  background = InitThemedFrame(force, false, "background");
  ok = MainButton(this, "Ok", "TR017", 1536, 3448);
  // No line wraps: wrapped, the flip would turn each line's pieces round.
  text = AddFontText("Adblocker", "street", -1, 2, kNoWrap, 2000, nullptr, 1.8f, 1536, 1888);
  SetPlainText(text, kNotice);
  // The longest line fits the screen's width.
  auto* notice = dynamic_cast<pum_c2DText*>(text);
  // At the default 1.8, a width of 2000 would take 3600, so the scale becomes 2920 / 2000 = 1.46.
  // A width of 1500 takes 2700 and keeps 1.8. The test runs after SetPlainText because it needs
  // the measured text.
  if (notice && notice->GetWrapWidth() * 1.8f > kNoticeWidth) {
    float scale = kNoticeWidth / notice->GetWrapWidth();
    MenuScale(text, scale, scale);
  }
  // The street font is stored upside down: flipped, the lines read upright
  // and in order.
  if (pum_c2DTransform* node = MenuItemNode(text)) node->SetFlipY(true);
  LobbyLeaveStart();
  return true;
}

int MenuAdblocker::OnCommand(pum_cTask* child) {
  if (child && child == ok) SwitchScreen("MenuPrincipal");
  return 1;
}
