// What a test reads of a scene_demo run: the output's lines as words and the
// shot, a top-down 24-bit TGA (zeros of its size, and a failure, when none of
// that size was written; the file is removed after reading).
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/test_tools_helpers.h"

namespace scenetest {

inline void ReadDemoRun(const toolstest::Run& run, const std::string& shotPath, size_t shotSize,
                        std::vector<std::vector<std::string>>& lines, std::vector<uint8_t>& shot) {
  std::istringstream in(run.output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w((std::istream_iterator<std::string>(words)), std::istream_iterator<std::string>());
    if (!w.empty()) lines.push_back(w);
  }
  std::ifstream file(shotPath, std::ios::binary);
  shot.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  EXPECT_EQ(shotSize, shot.size());
  if (shot.size() != shotSize) shot.assign(shotSize, 0);
  std::remove(shotPath.c_str());
}

}  // namespace scenetest
