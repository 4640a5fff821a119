// The game's sprites as art_generator draws them, read back with the engine's
// picture loader: every name with its frame count and size, frames that show
// something, forty card faces that all differ, theme backgrounds in their colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/picture/picture.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/picture/test_picture_fixture.h"
#include "tests/tools/game_sprites.h"

namespace {

// A frame's pixels as 32-bit words A<<24|R<<16|G<<8|B.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

class GameArt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(packtest::StartFileSys(0));
    startPictureLibrary(1024, 1024, 4);
  }
  void TearDown() override { kwFileSysShutdown(); }

  // The pictures an atlas source lists, in frame order; its "Filter" value.
  static std::vector<std::string> SourceFrames(const std::string& name, int* filter) {
    std::ifstream in(std::string(FENZO_ART_DIR) + "/" + name + ".atlas");
    std::vector<std::string> frames;
    std::string line;
    *filter = -1;
    while (std::getline(in, line)) {
      if (line.rfind("frame ", 0) == 0) frames.push_back(line.substr(6));
      if (line.rfind("Filter = ", 0) == 0) *filter = std::atoi(line.c_str() + 9);
    }
    return frames;
  }
  static Frame Load(const std::string& picture) {
    const std::string path = std::string(FENZO_ART_DIR) + "/" + picture;
    picPicture p{};
    Frame f;
    if (picLoad(path.c_str(), &p, picTargetArgb32, 0) != 1) return f;
    f.width = p.width;
    f.height = p.height;
    f.pixels.resize((size_t)p.width * p.height);
    for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = word32(p.pixels + 4 * i);
    return f;
  }
  static Frame LoadFrame(const std::string& sprite, size_t n) {
    int filter;
    const std::vector<std::string> frames = SourceFrames(sprite, &filter);
    return n < frames.size() ? Load(frames[n]) : Frame();
  }
};

TEST_F(GameArt, EverySpriteHasItsFramesAtItsSizeAndShowsSomething) {
  for (const SpriteCase& c : kSprites) {
    SCOPED_TRACE(c.name);
    int filter;
    const std::vector<std::string> frames = SourceFrames(c.name, &filter);
    EXPECT_EQ(1, filter) << "sprites are filtered";
    ASSERT_EQ((size_t)c.frames, frames.size());
    for (size_t n = 0; n < frames.size(); ++n) {
      const Frame f = Load(frames[n]);
      ASSERT_EQ(c.width, f.width) << frames[n];
      ASSERT_EQ(c.height, f.height) << frames[n];
      // Visible: alpha of a quarter or more. The empty card slot is a faint outline
      // and the keyboard's backing a dim panel on purpose.
      size_t visible = 0;
      for (uint32_t px : f.pixels) visible += (px >> 24) >= 64;
      const bool faint = (std::string(c.name) == "ruvona" && n == 41) || std::string(c.name) == "black";
      if (!faint) EXPECT_GE(visible * 20, f.pixels.size()) << frames[n] << " is nearly empty";
    }
  }
}

TEST_F(GameArt, TheFortyCardFacesAllDiffer) {
  std::vector<Frame> faces;
  for (size_t n = 0; n < 40; ++n) {
    faces.push_back(LoadFrame("ruvona", n));
    ASSERT_EQ(320 * 480u, faces.back().pixels.size()) << n;
  }
  for (size_t a = 0; a < faces.size(); ++a)
    for (size_t b = a + 1; b < faces.size(); ++b) {
      size_t differ = 0;
      for (size_t i = 0; i < faces[a].pixels.size(); ++i) differ += faces[a].pixels[i] != faces[b].pixels[i];
      // A face told apart at a glance: more than 1 % of the card changes.
      EXPECT_GT(differ * 100, faces[a].pixels.size()) << "frames " << a << " and " << b;
    }
}

TEST_F(GameArt, ThemeBackgroundsAverageTheirFadeColour) {
  struct Theme {
    const char* sprite;
    int r, g, b;
  } themes[] = {{"background", 195, 135, 83}, {"blue", 29, 42, 126}, {"droplet", 112, 171, 61},
                {"metal", 65, 65, 65},         {"tapis", 8, 115, 57}};
  for (const Theme& t : themes) {
    SCOPED_TRACE(t.sprite);
    const Frame f = LoadFrame(t.sprite, 0);
    ASSERT_FALSE(f.pixels.empty());
    double sum[3] = {0, 0, 0};
    for (uint32_t px : f.pixels) {
      EXPECT_EQ(255u, px >> 24) << "a background is opaque";
      if ((px >> 24) != 255) break;
      sum[0] += (px >> 16) & 255, sum[1] += (px >> 8) & 255, sum[2] += px & 255;
    }
    const double n = (double)f.pixels.size();
    EXPECT_NEAR(t.r, sum[0] / n, 40);
    EXPECT_NEAR(t.g, sum[1] / n, 40);
    EXPECT_NEAR(t.b, sum[2] / n, 40);
  }
}

// The wood's grain runs straight off its top edge: its first row is as light as
// the rows under it (a stroke started off the line drew stubs along the edge).
TEST_F(GameArt, TheWoodsTopRowIsLikeTheRowsUnderIt) {
  const Frame f = LoadFrame("background", 0);
  ASSERT_GT(f.height, 40);
  auto rowMean = [&](int y) {
    double sum = 0;
    for (int x = 0; x < f.width; ++x) {
      const uint32_t px = f.pixels[(size_t)y * f.width + x];
      sum += ((px >> 16) & 255) + ((px >> 8) & 255) + (px & 255);
    }
    return sum / (3.0 * f.width);
  };
  double under = 0;
  for (int y = 8; y < 40; ++y) under += rowMean(y) / 32;
  EXPECT_NEAR(under, rowMean(0), 2.0);
}

}  // namespace
