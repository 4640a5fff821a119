// scene_demo under Xvfb over sprite_builder's files and an atlas_builder atlas
// of five flat-coloured 32 x 32 frames (red, green, blue, yellow, cyan; hot
// spot at the top-left): the frames an animation shows, read back from the
// trace and the window's pixels; an external animator's frames reaching its
// parent; a doll's parts frame by frame; lines through their points. Runs the
// real program.
#include <fstream>

#include "tests/scene/demo_run.h"
#include "tests/scene/scene_fixture.h"
#include "tests/scene/sprite_data.h"

namespace scenetest {
namespace {

constexpr int kW = 320, kH = 240;
const Pixel kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0},
    kCyan{0, 255, 255};

const char kAnimations[] =
    "frameset cards\n"
    "anim loop30 rate = 30 frames = 0,1,2\n"
    "anim Loop60 rate = 60 frames = 3,1,2\n"
    "anim stop60 rate = 60 stop = 1 frames = 0,1,2\n";

const char kFigure[] =
    "Model {\n  Img {\n    name = cards\n  }\n"
    "  Sprite {\n    node = body\n    id = 0\n    scale_x = 100\n    scale_y = 100\n"
    "    Sprite {\n      node = arm\n      id = 1\n      pos_x = 40\n      scale_x = 100\n      scale_y = 100\n    }\n"
    "  }\n"
    "  Sprite {\n    node = shadow\n    id = 2\n    scale_x = 100\n    scale_y = 100\n  }\n"
    "}\n";

// walk: frame 0 places all three; frame 1 fades the body, hides the arm and
// flips the shadow; frame 2 turns the arm and scales the shadow. idle moves
// the shadow alone.
const char kDoll[] =
    "Doll {\n  Model = figure\n"
    "  MemberName {\n    Name = body\n  }\n  MemberName {\n    Name = arm\n  }\n  MemberName {\n    Name = shadow\n  }\n"
    "  Anim {\n    Label = walk\n"
    "    Frame {\n"
    "      @part 0 frame = 0 x = 20 y = 20\n"
    "      @part 1 frame = 1 x = 100 y = 0\n"
    "      @part 2 frame = 2 x = 200 y = 20\n"
    "    }\n"
    "    Frame {\n"
    "      @part 0 frame = 3 x = 20 y = 20 alpha = 50\n"
    "      @part 1 frame = -1 x = 100 y = 0\n"
    "      @part 2 frame = 4 x = 200 y = 20 flip_x = 1\n"
    "    }\n"
    "    Frame {\n"
    "      @part 0 frame = 0 x = 20 y = 20\n"
    "      @part 1 frame = 1 x = 100 y = 0 angle = 1024\n"
    "      @part 2 frame = 2 x = 200 y = 20 scale_x = 50 scale_y = 200\n"
    "    }\n"
    "  }\n"
    "  Anim {\n    Label = idle\n    Loop = 1\n"
    "    Frame {\n      @part 2 frame = 3 x = 250 y = 150\n    }\n"
    "  }\n"
    "}\n";

// The values of word `column` of the trace lines of that kind (and name).
std::vector<std::string> Column(const DemoRun& run, const std::string& kind, const std::string& name, size_t column) {
  std::vector<std::string> out;
  for (const auto& w : run.lines)
    if (w.size() > column && w[0] == kind && (name.empty() || w[kind == "P" ? 3 : 2] == name)) out.push_back(w[column]);
  return out;
}

class SceneDemo : public DemoTest {
 protected:
  SceneDemo() : DemoTest("scene_demo", kW, kH) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DemoTest::SetUp());
    if (IsSkipped()) return;
    const uint32_t colours[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};
    const std::vector<uint8_t> strip = Tga(160, 32, [&](int x, int) { return colours[x / 32]; });
    std::ofstream(dir + "/strip.tga", std::ios::binary).write(reinterpret_cast<const char*>(strip.data()), strip.size());
    std::ofstream(dir + "/cards.atlas") << "grid strip.tga 5 1 hot 0 0\n";
    const toolstest::Run atlas = toolstest::RunTool(FENZO_ATLAS_BUILDER, {"-o", dir + "/cards.tex", dir + "/cards.atlas"});
    ASSERT_EQ(0, atlas.status) << atlas.output;
    BuildSprites(dir, "ani", "walk.ani", kAnimations);
    BuildSprites(dir, "mdl", "figure.mdl", kFigure);
    BuildSprites(dir, "dol", "doll.dol", kDoll);
  }

  DemoRun Demo(int frames, const std::vector<std::string>& tasks) const { return RunDemo(frames, {}, tasks); }
};

std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  return std::vector<std::string>((std::istream_iterator<std::string>(in)), std::istream_iterator<std::string>());
}

TEST_F(SceneDemo, AnimationsShowTheirEntriesFrameByFrame) {
  struct Case {
    const char* anim;
    int frames;
    const char* shown;  // frame index after each frame
    Pixel last;         // what the window shows at the end
  } cases[] = {
      {"loop30", 8, "0 0 1 1 2 2 0 0", kRed},  // entry 0 again after the last
      {"loop30", 5, "0 0 1 1 2", kBlue},
      {"Loop60", 1, "3", kYellow},              // rate 60: entry 0 on frame 1
      {"stop60", 6, "0 1 2 2 2 2", kBlue},      // stop at end keeps the last entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.anim) + " " + std::to_string(c.frames));
    const DemoRun r = Demo(c.frames, {"2DItemEx:hero", std::string("Play=") + c.anim, "Ani=walk", "Sync=1", "x=100",
                                  "y=50"});
    ASSERT_EQ(0, r.status) << r.output;
    EXPECT_EQ(Words(c.shown), Column(r, "F", "hero", 8));
    EXPECT_EQ(c.last, r.At(116, 66));
    EXPECT_EQ(c.last, r.At(100, 50));
    EXPECT_EQ(c.last, r.At(131, 81));
    EXPECT_EQ(kBlack, r.At(99, 66));
    EXPECT_EQ(kBlack, r.At(132, 66));
  }
}

TEST_F(SceneDemo, AnExternalAnimatorSendsItsFramesToItsParent) {
  const DemoRun r = Demo(4, {"2DAnimatorStd:anim", "Ani=walk", "ExtFS=1", "Play=Loop60"});
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(Words("3 1 2 3"), Column(r, "M", "", 3));
  EXPECT_EQ(Words("1 2 3 4"), Column(r, "M", "", 1));
  for (int x = 0; x < kW; x += 7)
    for (int y = 0; y < kH; y += 7) ASSERT_EQ(kBlack, r.At(x, y)) << x << "," << y << ": it draws nothing itself";
}

TEST_F(SceneDemo, ADollPlacesEachPartByItsRecordFrameByFrame) {
  // Speed 0.5: doll frame k shows on demo frames 2k + 1 and 2k + 2.
  // P frame item member worldX worldY angle scaleX scaleY flipX flipY alpha visible frameIndex
  struct Case {
    int frames;
    std::vector<const char*> parts;  // one per member: body, arm, shadow
    std::vector<std::pair<std::pair<int, int>, Pixel>> probes;
  } cases[] = {
      {1,
       {"20 20 0 1 1 1 1 1 1 0", "120 20 0 1 1 1 1 1 1 1", "200 20 0 1 1 1 1 1 1 2"},
       {{{36, 36}, kRed}, {{136, 36}, kGreen}, {{216, 36}, kBlue}, {{10, 10}, kBlack}}},
      {3,
       {"20 20 0 1 1 1 1 0.5 1 3", "120 20 0 1 1 1 1 1 0 1", "200 20 0 1 1 -1 1 1 1 4"},
       {{{36, 36}, Pixel{127, 127, 0}},  // half alpha over black
        {{136, 36}, kBlack},             // the hidden arm is absent
        {{184, 36}, kCyan},              // flipped: left of its position
        {{216, 36}, kBlack}}},
      {5,
       {"20 20 0 1 1 1 1 1 1 0", "120 20 1024 1 1 1 1 1 1 1", "200 20 0 0.5 2 1 1 1 1 2"},
       {{{36, 36}, kRed},
        {{136, 36}, kBlack},   // the turned arm is not where it stood
        {{208, 80}, kBlue},    // the sibling member, 16 wide and 64 high
        {{220, 30}, kBlack},
        {{208, 88}, kBlack}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("frames " + std::to_string(c.frames));
    const DemoRun r = Demo(c.frames, {"2DItemEx:puppet", "Dol=doll", "Play=walk", "Sync=1"});
    ASSERT_EQ(0, r.status) << r.output;
    const char* members[] = {"body", "arm", "shadow"};
    for (int m = 0; m < 3; ++m) {
      std::vector<std::string> got;
      for (const auto& w : r.lines)
        if (w[0] == "P" && w[1] == std::to_string(c.frames) && w[3] == members[m]) got.assign(w.begin() + 4, w.end());
      EXPECT_EQ(Words(c.parts[static_cast<size_t>(m)]), got) << members[m];
    }
    for (const auto& probe : c.probes) {
      const Pixel got = r.At(probe.first.first, probe.first.second);
      SCOPED_TRACE(std::to_string(probe.first.first) + "," + std::to_string(probe.first.second));
      EXPECT_NEAR(probe.second.r, got.r, 2);  // half alpha rounds either way
      EXPECT_NEAR(probe.second.g, got.g, 2);
      EXPECT_NEAR(probe.second.b, got.b, 2);
    }
  }
  // The turned arm: a quarter turn puts its square beside its point or above it.
  const DemoRun turned = Demo(5, {"2DItemEx:puppet", "Dol=doll", "Play=walk", "Sync=1"});
  const Pixel left = turned.At(104, 36), above = turned.At(136, 4);
  EXPECT_TRUE((left == kGreen) != (above == kGreen)) << left << " " << above;

  // The second animation moves the shadow alone.
  const DemoRun idle = Demo(2, {"2DItemEx:puppet", "Dol=doll", "Play=idle", "Sync=1"});
  EXPECT_EQ(kYellow, idle.At(266, 166));
  EXPECT_EQ(kRed, idle.At(10, 10)) << "the body keeps its place from the sprite list";
}

TEST_F(SceneDemo, ScrollSegmentsMoveTheCameraFrameByFrame) {
  // Two frames of (10, 0), then (0, 5) to the end: after four frames the camera is 20 right and 10 down.
  const DemoRun r = RunDemo(4, {"--scroll", "10,0,2", "--scroll", "0,5"},
                            {"2DItemEx:card", "Spr=cards", "Frame=1", "x=100", "y=50"});
  ASSERT_EQ(0, r.status) << r.output;
  EXPECT_EQ(kGreen, r.At(80, 40));
  EXPECT_EQ(kGreen, r.At(111, 71));
  EXPECT_EQ(kBlack, r.At(79, 40));
  EXPECT_EQ(kBlack, r.At(80, 39));
}

TEST_F(SceneDemo, LinesRunThroughTheirPointsInTheirColourAndWidth) {
  // A band 4 wide along y = 20 in magenta; a green path of width 2 down x = 20
  // then along y = 200; a third in the default colour and width.
  const DemoRun r = RunDemo(1, {"--line", "40,20,300,20:ff00ffff:4", "--line", "20,60,20,200,300,200:00ff00ff:2",
                                "--line", "100,100.5,200,100.5"},
                            {"2DNode"});
  ASSERT_EQ(0, r.status) << r.output;
  const Pixel kMagenta{255, 0, 255};
  struct Probe {
    const char* what;
    int x, y;
    Pixel expected;
  } probes[] = {
      {"on the band", 160, 20, kMagenta},
      {"its top row", 160, 18, kMagenta},
      {"its bottom row", 160, 21, kMagenta},
      {"above it", 160, 17, kBlack},
      {"below it", 160, 22, kBlack},
      {"before its first point", 38, 20, kBlack},
      {"first step of the path", 20, 120, kGreen},
      {"left of it", 18, 120, kBlack},
      {"second step", 160, 200, kGreen},
      {"the corner", 20, 200, kGreen},
      {"past the last point", 302, 200, kBlack},
      {"the default line", 150, 100, kMagenta},
      {"one pixel wide: above", 150, 99, kBlack},
      {"one pixel wide: below", 150, 101, kBlack},
      {"inside the path's corner", 100, 150, kBlack},
  };
  for (const Probe& p : probes) EXPECT_EQ(p.expected, r.At(p.x, p.y)) << p.what;
}

TEST_F(SceneDemo, AWrongCommandLineIsRefusedAndMissingDataIsNot) {
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {dir},
      {"--size", "10x10", dir, "2DNode"},
      {"--frames", "0", dir, "2DNode"},
      {"--scroll", "1", dir, "2DNode"},
      {"--scroll", "1,2,0", dir, "2DNode"},
      {"--colour", dir, "2DNode"},
      {dir, "2DNode", "+"},
      {dir, "+", "2DNode"},
      {dir, "2DNode", "novalue"},
      {dir, ":name"},
      {"--line", "1,2", dir, "2DNode"},
      {"--line", "1,2,3", dir, "2DNode"},
      {"--line", "1,2,3,4:ff00ff", dir, "2DNode"},
      {"--line", "1,2,3,4:ff00ffff:0", dir, "2DNode"},
      {"--line", "1,2,x,4", dir, "2DNode"},
  };
  for (const auto& args : wrong) {
    const toolstest::Run run = toolstest::RunTool(FENZO_SCENE_DEMO, args);
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("usage: scene_demo")) << run.output;
  }
  // Resources that are not there: the program still runs its frames.
  const toolstest::Run missing = toolstest::RunTool(
      FENZO_SCENE_DEMO, {"--trace", dir, "2DItemEx:ghost", "Ani=nothing", "Play=walk", "+", "2DItemEx:puppet", "Dol=none"});
  EXPECT_EQ(0, missing.status) << missing.output;
  EXPECT_NE(std::string::npos, missing.output.find("F 1 ghost 2DItemEx")) << missing.output;
}

}  // namespace
}  // namespace scenetest
