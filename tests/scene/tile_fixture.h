// The tile tests' fixture: tile worlds (tile_world.h) written into the test's
// directory and loaded by a layer task.
#pragma once

#include <string>

#include "tests/scene/scene_fixture.h"
#include "tests/scene/tile_world.h"

namespace tiletest {

class TileTest : public scenetest::SceneTreeTest {
 protected:
  void SetUp() override {
    SceneTreeTest::SetUp();
    pum_cClusterLayer::ResetMapNames();
  }
  // Writes "<base>.boo", ".lcf", ".gcf" and "<base>.pix".
  void Write(const std::string& base, const World& w) {
    WriteFile(base + ".boo", paramtest::File(w.Boo(base)));
    WriteFile(base + ".lcf", paramtest::File(w.Lcf()));
    WriteFile(base + ".gcf", paramtest::File(w.Gcf(base + ".pix")));
    const std::string pixels = w.Pixels();
    WriteFile(base + ".pix", std::vector<uint8_t>(pixels.begin(), pixels.end()));
  }
  // A layer task over "<base>.boo".
  pum_c2DLayerEx* Start(const std::string& base, const std::string& extra = "") {
    core_cParamList params(("Lay=" + base + " " + extra).c_str());
    pum_c2DLayerEx* l = dynamic_cast<pum_c2DLayerEx*>(root->CreateChild(base.c_str(), "2DLayerEx", 1, &params, true, 0));
    return l;
  }
  static pum_cClusterLayer* LayerOf(pum_c2DLayerEx* task) {
    return task && task->GetNode() ? dynamic_cast<pum_cClusterLayer*>(task->GetNode()->GetAttachment()) : nullptr;
  }
  // The layer's record for a parallax view (x0, y0)-(x1, y1) over local bounds at the origin.
  bool Fill(pum_cClusterLayer* layer, float x0, float y0, float x1, float y1, float bx1 = 1e6f, float by1 = 1e6f,
            float scale = 1.0f, float bx0 = 0.0f) {
    pum_sRenderRecord record;
    record.parallaxRect.Set(x0, y0, x1, y1);
    record.localRect.Set(bx0, 0, bx1, by1);
    record.worldScaleX = record.worldScaleY = scale;
    return layer->FillRenderRecord(&record);
  }
};

}  // namespace tiletest
