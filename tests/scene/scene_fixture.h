// Shared set-up of the scene tests: the renderer over the recording GL (so
// textures load from real picture files), a display system that records what
// the scene asks of it, the rasteriser with one 2D display list made current,
// a 1:1 camera in a 640 x 960 view, the headless window (tasks are only made
// while one is open), and writers of pictures and ".tex" atlases in a
// directory of the test's own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"
#include "tests/framework/test_param_file_helpers.h"
#include "tests/render/texture_fixture.h"
#include "tests/scene/atlas_files.h"
#include "tests/scene/recording_display.h"

namespace scenetest {

// A 32-bit top-down TGA whose texel (x, y) is colour(x, y) as 0xAARRGGBB.
template <typename Colour>
std::vector<uint8_t> Tga(int width, int height, Colour colour) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = static_cast<uint8_t>(width), out[13] = static_cast<uint8_t>(width >> 8);
  out[14] = static_cast<uint8_t>(height), out[15] = static_cast<uint8_t>(height >> 8);
  out[16] = 32;
  out[17] = 0x28;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      out.push_back(static_cast<uint8_t>(c));        // blue
      out.push_back(static_cast<uint8_t>(c >> 8));   // green
      out.push_back(static_cast<uint8_t>(c >> 16));  // red
      out.push_back(static_cast<uint8_t>(c >> 24));  // alpha
    }
  return out;
}

class SceneTest : public TextureTest {
 protected:
  static constexpr int kParamRecords = 6000;

  void SetUp() override {
    TextureTest::SetUp();
    ASSERT_EQ(1, core_ParamPoolInit(kParamRecords, true));
    kwGlfwUseHeadless(true);
    kwHeadlessReset();
    ASSERT_EQ(1, glfwInit());
    ASSERT_EQ(1, glfwOpenWindow(640, 960, 8, 8, 8, 0, 32, 0, GLFW_WINDOW));
    char pattern[] = "/tmp/fenzo_scene_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir = pattern;
    kwDataFileSetDir((dir + "/").c_str());
    kwSetErrorHandler(RecordReport);
    Reports().clear();
    nodesUsed = PoolNodesUsed();

    display = new RecordingDisplay;
    g_pumDisplaySystem = display;
    rasteriser = new pum_cGLRasteriserMgr;
    list = static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1));
    ASSERT_NE(nullptr, list);
    kwSetDisplay(list);
    camera = list->CreateCamera(false);
    view = new pum_cView(nullptr, nullptr, 0, 0.0f, 0.0f, 640.0f, 960.0f, false);
    camera->SetSize(640, 960);
    view->SetCamera(camera, 0);
  }

  void TearDown() override {
    kwTaskRegistryShutdown();
    kwSetDisplay(nullptr);
    delete view;
    pum_cRasteriser::DestroyDisplayList(list);
    delete rasteriser;
    g_pumDisplaySystem = nullptr;
    delete display;
    EXPECT_EQ(nodesUsed, PoolNodesUsed()) << "pool nodes not given back";
    kwSetErrorHandler(nullptr);
    glfwTerminate();
    kwGlfwUseHeadless(false);
    kwDataFileSetDir(nullptr);
    std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    core_ParamPoolShutdown();
    TextureTest::TearDown();
  }

  // The picture library's buffers re-made for pictures up to side x side.
  void SetPictureSide(int side) {
    pictures = picConfig{side, side, 4, 0, nullptr};
    ASSERT_EQ(1, picMemSize(&pictures));
    pictureBlock.assign(pictures.memSize, 0);
    pictures.memBase = pictureBlock.data();
    ASSERT_EQ(1, picInit(&pictures));
  }

  static int PoolNodesUsed() { return pum_GetNodePool()->GetCapacity() - pum_GetNodePool()->GetFreeCount(); }

  static std::vector<std::string>& Reports() {
    static std::vector<std::string> reports;
    return reports;
  }
  static void RecordReport(const char* text) { Reports().push_back(text ? text : "(null)"); }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    if (!bytes.empty()) {
      EXPECT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
    }
    std::fclose(f);
  }
  // A picture of one colour.
  void WritePicture(const std::string& name, int width, int height, uint32_t argb = 0xFFFFFFFF) {
    WriteFile(name, Tga(width, height, [argb](int, int) { return argb; }));
  }
  void WriteAtlas(const std::string& name, const paramtest::Node& tree) { WriteFile(name, paramtest::File(tree)); }
  // An atlas of one picture and the sprites.
  void WriteSimpleAtlas(const std::string& name, const std::string& picture, const std::vector<Sprite>& sprites) {
    WriteAtlas(name, AtlasTree({{"NbGfxFile", "1"}, {"NbSprites", std::to_string(sprites.size())}}, {picture},
                               SpriteBytes(sprites)));
  }

  // The frame's update and the view's draw.
  void DrawFrame() {
    pum_cRasteriser::UpdateDisplayLists();
    view->NotifyCameras();
  }

  // A node under the default root carrying a new frame set over the atlas.
  pum_cBoundedNode* SpriteNode(const char* atlas, float x, float y, int depth, int frame = 0) {
    pum_cBoundedNode* node = list->CreateNode(x, y, 0, 1.0f, 1.0f);
    list->GetDefaultRoot()->LinkChild(node);
    core_cParamList params;
    params.Set("FrameSet", atlas);
    pum_cFrameSetEx* frames = list->CreateFrameSetEx("sprite", &params, false);
    frames->SelectFrame(frame);
    node->SetAttachment(frames);
    node->SetDepth(depth);
    return node;
  }

  std::string dir;
  int nodesUsed = 0;
  RecordingDisplay* display = nullptr;
  pum_cGLRasteriserMgr* rasteriser = nullptr;
  pum_cDisplayList2D* list = nullptr;
  pum_c2DCamera* camera = nullptr;
  pum_cView* view = nullptr;
};

// The scene's task classes and a root task ("2DNode") for trees of scene tasks.
class SceneTreeTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    kwRegisterBuiltinTaskClasses();
    kwRegisterSceneTaskClasses();
    core_cParamList none;
    root = kwCreateTask("Root", "2DNode", &none);
    ASSERT_NE(nullptr, root);
    kwSetRootTask(root);
    root->Init(false);
  }
  void TearDown() override {
    root->Destroy();
    kwSetRootTask(nullptr);
    delete root;
    SceneTest::TearDown();
  }
  // A child created active, with the parameters of the text.
  pum_cTask* Child(pum_cTask* parent, const char* name, const char* type, const std::string& params) {
    core_cParamList list(params.c_str());
    return parent->CreateChild(name, type, 1, &list, true, 0);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) root->UpdateTree();
  }

  pum_cTask* root = nullptr;
};

}  // namespace scenetest
