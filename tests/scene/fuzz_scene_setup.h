// What the scene's fuzz targets over animated items add to the fuzz scene: a
// five-frame atlas "cards.tex" over a grey picture.
#pragma once

#include <string>

#include "tests/framework/test_param_file_helpers.h"
#include "tests/scene/fuzz_scene.h"

namespace fuzzscene {

struct Setup : Scene {
  Setup() : Scene("anim") {
    WritePicture("p.tga", 64, 8);
    std::string sprites;
    for (int i = 0; i < 5; ++i) {
      const uint8_t record[24] = {0, 0, 0, 0, static_cast<uint8_t>(12 * i), 0, 0, 0, 0, 0, 0, 0, 10, 0, 8, 0};
      sprites.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    const std::vector<uint8_t> atlas = paramtest::File(paramtest::N(
        "Root", {{"NbSprites", "5"}}, {paramtest::N("GfxFile", {{"GfxFile", "p.tga"}}), paramtest::Data("Sprite", sprites)}));
    Write("cards.tex", atlas.data(), atlas.size());
  }

  // One update of the tree per scale (in 64ths), the animator's time scale set first.
  void Steps(pum_cTask* animator, const uint8_t* scales, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      animator->HandleMessage(kwMsgTimeScale, static_cast<intptr_t>(scales[i]) * 64, 0, 0);
      root->UpdateTree();
    }
  }
};

}  // namespace fuzzscene
