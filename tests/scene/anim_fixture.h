// Scene tests of animated items: the scene's task classes under a root task, a
// five-frame atlas "cards.tex" (frame i is 8 + i texels wide), and sprite data
// made by sprite_builder.
#pragma once

#include <string>
#include <vector>

#include "tests/scene/scene_fixture.h"
#include "tests/scene/sprite_data.h"

namespace scenetest {

class AnimTest : public SceneTreeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SceneTreeTest::SetUp());
    WritePicture("p.tga", 128, 32);
    std::vector<Sprite> sprites;
    for (int i = 0; i < 5; ++i)
      sprites.push_back({0, 20 * i, 0, static_cast<uint16_t>(8 + i), 8, 0, 0});
    WriteSimpleAtlas("cards.tex", "p.tga", sprites);
  }
  void Build(const char* mode, const std::string& name, const std::string& source) {
    BuildSprites(dir, mode, name, source);
  }
};

}  // namespace scenetest
