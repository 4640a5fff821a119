// Scene tests of animated items: the scene's task classes under a root task, a
// five-frame atlas "cards.tex" (frame i is 8 + i texels wide), and sprite data
// made by sprite_builder.
#pragma once

#include <string>
#include <vector>

#include "tests/scene/scene_fixture.h"
#include "tests/scene/sprite_data.h"

namespace scenetest {

class AnimTest : public SceneTest {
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
    WritePicture("p.tga", 128, 32);
    std::vector<Sprite> sprites;
    for (int i = 0; i < 5; ++i)
      sprites.push_back({0, 20 * i, 0, static_cast<uint16_t>(8 + i), 8, 0, 0});
    WriteSimpleAtlas("cards.tex", "p.tga", sprites);
  }
  pum_cTask* Child(pum_cTask* parent, const char* name, const char* type, const std::string& params) {
    core_cParamList list(params.c_str());
    return parent->CreateChild(name, type, 1, &list, true, 0);
  }
  void Build(const char* mode, const std::string& name, const std::string& source) {
    BuildSprites(dir, mode, name, source);
  }
  pum_cTask* root = nullptr;
};

}  // namespace scenetest
