// The widgets over the game's real data without a GL window: the packs as the
// program mounts them, the English dictionary, the font table from
// "Fontes.bin", the eight sounds on the engine's mixer (no output device), and
// the book viewport over a 640 x 960 window with a screen at (-1536, -2048)
// that records what its widgets send it. Clicks go through the viewport as
// window pixels; each Frame() is the game's order: key state, pointer, tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cardgame/widgets.h"
#include "engine/framework/framework.h"
#include "engine/render/render_internal.h"
#include "engine/sound/drivers.h"
#include "engine/sound/mixer.h"
#include "engine/sound/ring_output.h"
#include "engine/sound/sound.h"
#include "tests/scene/scene_fixture.h"
#include "tests/tools/game_data_fixture.h"

namespace widgettest {

// A render target of the window's size.
class WindowTarget : public pum_cViewTarget {
 public:
  WindowTarget(int w, int h) { width_ = w, height_ = h; }
};

// A screen that keeps the messages its widgets send it.
struct Message {
  int id;
  intptr_t a;
};
inline std::vector<Message>& Messages() {
  static std::vector<Message> messages;
  return messages;
}
class RecordingScreen : public pum_c2DNode {
 public:
  RecordingScreen(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_c2DNode(f, n, p) {}
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    if (message == kwMsgClick || message == kwMsgPointerEnter || message == kwMsgPointerLeave) {
      Messages().push_back({message, a});
      return 1;
    }
    return pum_c2DNode::HandleMessage(message, a, b, c);
  }
  // The clicks (message 40) that came from the task.
  static int ClicksFrom(const pum_cTask* task) {
    int n = 0;
    for (const Message& m : Messages()) n += m.id == kwMsgClick && m.a == reinterpret_cast<intptr_t>(task);
    return n;
  }
};

alignas(16) inline uint8_t gSoundMemory[4 << 20];

class WidgetTest : public scenetest::SceneTest {
 protected:
  static constexpr int kWidth = 640, kHeight = 960;

  WidgetTest() { textureSlots = 256; }

  void SetUp() override {
    SceneTest::SetUp();
    pictures = picConfig{1024, 1024, 4, 0, nullptr};
    ASSERT_EQ(1, picMemSize(&pictures));
    pictureBlock.assign(pictures.memSize, 0);
    pictures.memBase = pictureBlock.data();
    ASSERT_EQ(1, picInit(&pictures));
    MountGamePacks();
    kwLoadDictionary("Dico", 1);
    kwSetFontTable(new pum_cFontTable("Fontes.bin"));
    ASSERT_GT(kwGetFontTable()->GetFontCount(), 0);
    StartSound();
    kwKeyClear();
    Messages().clear();

    kwRegisterBuiltinTaskClasses();
    kwRegisterSceneTaskClasses();
    RegisterWidgetClasses();
    kwRegisterTaskClass(new pum_cTaskFactoryOf<RecordingScreen>("RecordingScreen"));
    savedDisplay = kwDisplay;
    kwDisplay.width = kWidth;
    kwDisplay.height = kHeight;
    target = new WindowTarget(kWidth, kHeight);
    core_cParamList none;
    root = kwCreateTask("Root", "RecordingScreen", &none);
    ASSERT_NE(nullptr, root);
    root->Init(false);
    const std::string book = "Width=3072 Height=4096 WidthTarget=3072 HeightTarget=4096 TopX=0 TopY=0 Center=1 "
                             "Ratio=0 Clear=1 Input=1 HasHud=1 RenderTarget=" +
                             std::to_string(reinterpret_cast<uintptr_t>(target));
    viewport = static_cast<pum_c2DViewport*>(Make(root, "ViewPortBook", "2DViewport", book));
    ASSERT_NE(nullptr, viewport);
    viewport->GetCamera(0)->SetPos(0.0f, 0.0f);
    screen = Make(root, "Screen", "RecordingScreen", "x=-1536 y=-2048");
    ASSERT_NE(nullptr, screen);
  }

  void TearDown() override {
    if (root) root->Destroy();
    delete root;
    root = nullptr;
    delete target;
    kwDisplay = savedDisplay;
    delete kwGetFontTable();
    kwSetFontTable(nullptr);
    Mikwin_Exit();
    kwKeyClear();
    ExpectNoMiss();
    SceneTest::TearDown();
    kwFileSysShutdown();
  }

  void StartSound() {
    kwSoundMemConfig c{1 << 20, sizeof gSoundMemory - (1 << 20), sizeof gSoundMemory, gSoundMemory};
    ASSERT_EQ(1, Mikwin_MemInit(&c));
    Mikwin_SetOpenALLibrary("");
    Mikwin_RingSetOutputFile("");
    ASSERT_EQ(1, Mikwin_Init(44100, 0, 1, 0, 0, 16, 16));
    const char* names[SFX_COUNT];
    for (int i = 0; i < SFX_COUNT; ++i) names[i] = SfxName(i);
    ASSERT_EQ(SFX_COUNT, kwLoadSounds(names, SFX_COUNT));
  }

  // The effects started since the last call, by their SfxId; the voices are
  // stopped so that the next call sees only new ones.
  std::vector<int> SoundsPlayed() {
    std::vector<int> played;
    for (int v = 0; v < Mikwin_MixerVoiceCount(); ++v) {
      const Mikwin_Voice* voice = Mikwin_MixerVoice(v);
      if (!voice || !(voice->active || voice->kick)) continue;
      for (int id = 0; id < SFX_COUNT; ++id)
        if (kwGetSound(id) && kwGetSound(id)->handle == voice->handle) played.push_back(id);
    }
    Mikwin_StopAll();
    return played;
  }

  pum_cTask* Make(pum_cTask* parent, const char* name, const char* type, const std::string& params) {
    core_cParamList list(params.c_str());
    return parent->CreateChild(name, type, 1, &list, true, 0);
  }
  // A widget on the screen at the screen point (x, y).
  template <typename T>
  T* Widget(const char* type, int x, int y, const std::string& params = "") {
    return static_cast<T*>(
        Make(screen, type, type, "x=" + std::to_string(x) + " y=" + std::to_string(y) + " " + params));
  }

  // Window pixels of a logical screen point.
  static int PixelX(float x) { return static_cast<int>(x * kWidth / 3072.0f); }
  static int PixelY(float y) { return static_cast<int>(y * kHeight / 4096.0f); }

  // Called in every frame right after the key update (where screens read keys).
  virtual void OnKeysUpdated() {}
  // One frame of the game: key state, the pointer message if any, the tree.
  void Frame(int message = -1, int px = 0, int py = 0) {
    kwKeyUpdate();
    OnKeysUpdated();
    if (message >= 0) viewport->HandleMessage(message, px, py, 0);
    root->UpdateTree();
  }
  // Pressed, held `held` frames, released on the next: a click at a screen point.
  void ClickAt(float x, float y, int held = 1) {
    Frame(kwMsgPointerPressed, PixelX(x), PixelY(y));
    for (int i = 0; i < held; ++i) Frame(kwMsgPointerHeld, PixelX(x), PixelY(y));
    Frame(kwMsgPointerReleased, PixelX(x), PixelY(y));
  }
  static float Scale(pum_cTask* task) { return static_cast<pum_c2DNode*>(task)->GetNode()->scaleX; }
  static float ScaleY(pum_cTask* task) { return static_cast<pum_c2DNode*>(task)->GetNode()->scaleY; }
  // The zone of a button as (left, top, right, bottom) around its position.
  static std::vector<int> Zone(pum_cButton* button) {
    float r[4];
    button->GetInput()->GetScreenRect(r);
    pum_cBoundedNode* node = button->GetNode();
    const float wx = node->GetWorldX(), wy = node->GetWorldY();
    return {static_cast<int>(r[0] - wx), static_cast<int>(r[1] - wy), static_cast<int>(r[2] - wx),
            static_cast<int>(r[3] - wy)};
  }

  WindowTarget* target = nullptr;
  pum_cTask* root = nullptr;
  pum_c2DViewport* viewport = nullptr;
  pum_cTask* screen = nullptr;
  kwDisplayRecord savedDisplay{};
};

}  // namespace widgettest
