// Sprite data for the scene tests, made by the data tools' sprite_builder from
// sources the tests write.
#pragma once

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/tools/test_tools_helpers.h"

namespace scenetest {

// sprite_builder MODE over the source text, writing dir/name.
inline void BuildSprites(const std::string& dir, const char* mode, const std::string& name,
                         const std::string& source) {
  const std::string src = dir + "/" + name + ".src";
  std::ofstream(src) << source;
  const toolstest::Run run = toolstest::RunTool(FENZO_SPRITE_BUILDER, {mode, src, dir + "/" + name});
  ASSERT_EQ(0, run.status) << run.output;
}

}  // namespace scenetest
