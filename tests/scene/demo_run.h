// The base of the tests that run the real scene_demo under Xvfb (FENZO_SCENE_DEMO
// names it): a scratch data folder, and runs at the suite's window size with
// the trace and the last frame's shot read back.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/render/real_window.h"
#include "tests/tools/test_tools_helpers.h"

namespace scenetest {

// What a scene_demo run gave: its status and output, the output's lines as
// words, and the shot, a top-down 24-bit TGA (zeros of its size, and a
// failure, when none of that size was written).
struct DemoRun {
  int status = -1;
  std::string output;
  std::vector<std::vector<std::string>> lines;
  std::vector<uint8_t> shot;
  int width = 0;

  Pixel At(int x, int y) const {
    const size_t at = 18 + (static_cast<size_t>(y) * width + x) * 3;
    return {shot[at + 2], shot[at + 1], shot[at]};
  }
};

class DemoTest : public RealWindowTest {
 protected:
  // name goes in the scratch folder's name.
  DemoTest(const char* name, int width, int height) : name_(name), width_(width), height_(height) {}

  // Derived suites: ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp()), then stop when skipped.
  void SetUp() override {
    REQUIRE_REAL_WINDOW();
    std::string pattern = "/tmp/fenzo_" + name_ + "_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir = pattern;
  }
  void TearDown() override {
    if (!dir.empty() && std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
  }

  // scene_demo --size --frames --trace --shot, then the options, the data
  // folder and the tasks; the shot is removed once read.
  DemoRun RunDemo(int frames, const std::vector<std::string>& options, const std::vector<std::string>& tasks) const {
    const std::string shotPath = dir + "/shot.tga";
    std::vector<std::string> args = {"--size", std::to_string(width_) + "x" + std::to_string(height_), "--frames",
                                     std::to_string(frames), "--trace", "--shot", shotPath};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir);
    args.insert(args.end(), tasks.begin(), tasks.end());
    const toolstest::Run run = toolstest::RunTool(FENZO_SCENE_DEMO, args);
    DemoRun r;
    r.status = run.status;
    r.output = run.output;
    r.width = width_;
    std::istringstream in(run.output);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::vector<std::string> w((std::istream_iterator<std::string>(words)), std::istream_iterator<std::string>());
      if (!w.empty()) r.lines.push_back(w);
    }
    const size_t shotSize = 18u + static_cast<size_t>(width_) * height_ * 3;
    std::ifstream file(shotPath, std::ios::binary);
    r.shot.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    EXPECT_EQ(shotSize, r.shot.size());
    if (r.shot.size() != shotSize) r.shot.assign(shotSize, 0);
    std::remove(shotPath.c_str());
    return r;
  }

  std::string dir;

 private:
  std::string name_;
  int width_, height_;
};

}  // namespace scenetest
