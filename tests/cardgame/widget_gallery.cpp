// A program that shows the game's widgets in a real window on the real data,
// without the game's screens: the framework's start-up with the game's hooks,
// then a book viewport and one page of widgets. It writes what happens to
// standard error, one line each, for the test that clicks it with xdotool:
//   "gallery ready <page>"            after the first frames
//   "click <name> <index> <sx> <sy>"  a widget clicked, with its scale then
//   "text <typed>"                    the text item after a typed key
//   "down <n>", "up <n>"              the pointer button seen pressed / released
//   "frame <n>"                       every frame, so that a driver can wait frames
// Pages (argument 1): "keyboard" (the on-screen keyboard where the nickname
// screen shows it, typing into a text item), "cards" (the 42 card frames as
// medium cards), "widgets" (three hand cards at scale 2, a half-size card and
// the red "Ok" button).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardgame/game_main.h"
#include "cardgame/widgets.h"
#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/sound/sound.h"

#ifndef FENZO_RESOURCE_DAT
#error FENZO_RESOURCE_DAT must name the data pack of the game
#endif

namespace {

std::string g_page = "keyboard";
int g_frames = 0;

pum_cTask* Make(pum_cTask* parent, const char* name, const char* type, const std::string& params) {
  const core_cParamList list(params.c_str());
  return parent->CreateChild(name, type, 1, &list, true, 0);
}

// The page: a screen at (-1536, -2048) that reports its widgets' clicks.
class GalleryScreen : public pum_c2DNode {
 public:
  GalleryScreen(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_c2DNode(f, n, p) {}

  bool Load(bool reload) override {
    pum_c2DNode::Load(reload);
    if (!reload) Build();
    return true;
  }

  void Update() override {
    // The key state steps here, as the game's screen manager steps it before
    // its screen reads typed keys.
    kwKeyUpdate();
    uint16_t chars[4];
    const int n = kwKeyGetReleasedChars(chars, 4);
    bool changed = false;
    for (int i = 0; i < n; ++i) typed_ += static_cast<char>(chars[i]), changed = true;
    if (kwKeyIsReleased(297) && !typed_.empty()) typed_.pop_back(), changed = true;
    if (changed && text_) {
      text_->Rebuild(typed_.c_str(), false, true);
      std::fprintf(stderr, "text %s\n", typed_.c_str());
    }
    // The pointer as this frame saw it: a driver holds the button until the
    // press is seen, however slow the frames.
    const kwInputRecord* pointer = kwInputGetRecord(0);
    const bool down = pointer && (pointer->currentBits & kwInputPointer) != 0;
    if (down != pointerDown_) {
      pointerDown_ = down;
      if (down) ++presses_;
      std::fprintf(stderr, "%s %d\n", down ? "down" : "up", presses_);
    }
    std::fprintf(stderr, "frame %d\n", ++g_frames);
    if (g_frames == 20) std::fprintf(stderr, "gallery ready %s\n", g_page.c_str());
  }

  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    if (message != kwMsgClick) return pum_c2DNode::HandleMessage(message, a, b, c);
    auto* w = reinterpret_cast<pum_cButton*>(a);
    int index = 0;
    for (size_t i = 0; i < widgets_.size(); ++i)
      if (widgets_[i] == w) index = static_cast<int>(i);
    pum_cBoundedNode* node = w->GetNode();
    std::fprintf(stderr, "click %s %d %.3f %.3f\n", w->name.GetText(), index, node ? node->scaleX : 0.0f,
                 node ? node->scaleY : 0.0f);
    return 1;
  }

 private:
  void Add(const char* name, const char* type, int x, int y, const std::string& params) {
    pum_cTask* t = Make(this, name, type, "x=" + std::to_string(x) + " y=" + std::to_string(y) + " " + params);
    if (t) widgets_.push_back(static_cast<pum_cButton*>(t));
  }

  void Build() {
    // The table's felt behind every page.
    Make(this, "Felt", "2DItemEx", "Spr=tapis Frame=0 x=1536 y=2048 Scale=4");
    if (g_page == "keyboard") {
      text_ = static_cast<pum_c2DText*>(Make(this, "Typed", "2DText", "Fnt=fira x=1536 y=700"));
      if (text_) {
        text_->SetInterChar(6);
        text_->SetJustify(2, 2);
        text_->SetVisible(true);
        if (pum_cBoundedNode* n = text_->GetNode()) n->SetScale(4.0f, 4.0f);
      }
    } else if (g_page == "cards") {
      // 42 frames of "ruvona" in seven columns and six rows.
      for (int i = 0; i < 42; ++i)
        Add("Card", "FenzoMediumCarte", 219 + 439 * (i % 7), 341 + 682 * (i / 7),
            "Spr=ruvona Frame=" + std::to_string(i));
    } else if (g_page == "buttons") {
      Add("Red", "FenzoMainButton", 1536, 500, "Text=TR005");
      Add("RedLong", "FenzoMainButton", 1536, 1000, "Text=TR120");
      Add("Blue", "FenzoMainButtonBleu", 1536, 1500, "Text=TR113");
      Add("Lobby", "FenzoLobbyButton", 1536, 2000, "Text=TR003");
      Add("Green", "FenzoPushButton", 900, 2500, "Text=TR061");
      Add("GreenOn", "FenzoPushButton", 2172, 2500, "Text=TR062");
      static_cast<FenzoPushButton*>(widgets_.back())->SetChecked(true);
      Add("Tick", "FenzoTickButton", 700, 3050, "Spr=bouton_tick Frame=0");
      Add("TickOn", "FenzoTickButton", 1000, 3050, "Spr=bouton_tick Frame=0");
      static_cast<FenzoTickButton*>(widgets_.back())->SetChecked(true);
      Add("Home", "FenzoButton", 1700, 3050, "Spr=home Frame=0");
      Add("Save", "FenzoButton", 2300, 3050, "Spr=button_save Frame=0");
      Add("TextBox", "FenzoTextButton", 1536, 3600, "Spr=textbox Frame=0");
    } else {
      for (int i = 0; i < 3; ++i)
        Add("Main", "FenzoCarte", 512 + 1024 * i, 760, "Spr=ruvona Scale=2 Frame=" + std::to_string(3 + 10 * i));
      Add("Mini", "FenzoMiniCarte", 768, 2300, "Spr=ruvona Frame=7");
      Add("Medium", "FenzoMediumCarte", 1536, 2300, "Spr=ruvona Frame=17");
      Add("Ok", "FenzoGameButton", 1536, 3400, "Text=TR017");
      // Hand cards get the zone of their drawn size (the table does the same).
      for (pum_cButton* w : widgets_)
        if (std::strcmp(w->name.GetText(), "Main") == 0) w->GetInput()->SetRect(-320, -480, 320, 480);
    }
  }

  std::vector<pum_cButton*> widgets_;
  bool pointerDown_ = false;
  int presses_ = 0;
  pum_c2DText* text_ = nullptr;
  std::string typed_;
};

void CreateBook(pum_cTask* root) {
  kwDisplayInfo info{};
  kwRenderGetDisplayInfo(&info);
  const int w = info.width > 3072 ? info.width : 3072, h = info.height > 4096 ? info.height : 4096;
  const std::string params = "Width=" + std::to_string(w) + " Height=" + std::to_string(h) +
                             " WidthTarget=3072 HeightTarget=4096 TopX=0 TopY=0 Center=1 Ratio=0 Clear=1 Input=1 HasHud=1";
  auto* book = static_cast<pum_c2DViewport*>(Make(root, "ViewPortBook", "2DViewport", params));
  if (!book || !book->GetView()) return;
  book->GetCamera(0)->SetPos(0.0f, 0.0f);
  book->GetView()->SetLayerFlag(0, 1);
  Make(root, "Gallery", "GalleryScreen", "x=-1536 y=-2048");
  if (g_page == "keyboard") Make(book, "GameKeyboard", "FenzoGameKeyboard", "x=1536 y=1800");
}

void GalleryInit() {
  core_ParamPoolInit(30000, true);
  kwFrameworkReconfigure();
  pum_cRasteriser::SelectTarget(core_gProfile.name.GetText());
  kwRegisterBuiltinTaskClasses();
  RegisterWidgetClasses();
  kwRegisterTaskClass(new pum_cTaskFactoryOf<GalleryScreen>("GalleryScreen"));
  if (!kwPackMount(FENZO_RESOURCE_DAT)) std::fprintf(stderr, "gallery: %s missing\n", FENZO_RESOURCE_DAT);
  kwSetDisplay(static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1)));
  kwLoadDictionary("Dico", 1);
  kwSetFontTable(new pum_cFontTable("Fontes.bin"));
  const char* sounds[SFX_COUNT];
  for (int i = 0; i < SFX_COUNT; ++i) sounds[i] = SfxName(i);
  kwLoadSounds(sounds, SFX_COUNT);
  core_cParamList none;
  pum_cTask* root = kwCreateTask("Root", "2DNode", &none);
  kwSetRootTask(root);
  root->Init(false);
  CreateBook(root);
}

void GalleryFrame() {
  kwInputUpdate();
  kwTick();
  pum_cRasteriser::UpdateDisplayLists();
  pum_cRasteriser::Render();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_page = argv[1];
  kwFrameworkHooks hooks = *GameFrameworkHooks();
  hooks.init = GalleryInit;
  hooks.frame = GalleryFrame;
  kwFrameworkSetHooks(&hooks);
  char* args[] = {argv[0], nullptr};
  kwMain(1, args);
  return 0;
}
