// sprite_builder: ".ani" bytes as laid out, ".mdl" and ".dol" trees read back
// through core_cParamFile with their counts filled in, and sources it refuses.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/framework/framework.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/tools/test_tools_helpers.h"

using toolstest::RunTool;

namespace {

// Builds each of the three outputs from a short text source and checks it at the level its format
// allows. Animation files are read as raw bytes at fixed offsets with the two little-endian
// readers here, while the tree formats are loaded through core_cParamFile, which needs the file
// system started by the fixture. The refusal test goes through the same Build helper, whose fixed
// source name also appears in the expected messages.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is cast before its shift because a promoted int would have its sign bit reached
  // by values from 128 up; the lower three fit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// The cast restores the sign: bytes FE FF give 0xFFFE, which is -2.
int16_t I16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }

class SpriteBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(packtest::StartFileSys()); }
  void TearDown() override { kwFileSysShutdown(); }

  std::string Source(const std::string& name, const std::string& text) {
    std::ofstream(dir_.Path() + "/" + name) << text;
    return dir_.Path() + "/" + name;
  }
  // Each build overwrites source.txt, so a test that builds twice must give the outputs different
  // names to keep both.
  toolstest::Run Build(const char* mode, const std::string& text, const std::string& out) {
    return RunTool(FENZO_SPRITE_BUILDER, {mode, Source("source.txt", text), dir_.Path() + "/" + out});
  }
  std::vector<uint8_t> Read(const std::string& name) {
    // A file that cannot be opened gives an empty vector, so callers check the size before they
    // index into it.
    std::ifstream in(dir_.Path() + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) { return std::ifstream(dir_.Path() + "/" + name).good(); }
  packtest::TempDir dir_;
};

TEST_F(SpriteBuilderTest, AnimationFileIsLaidOutRecordAfterRecord) {
  auto run = Build("ani",
                   "# two animations over cards.tex\n"
                   "frameset cards\n"
                   "anim Walk rate = 30 frames = 0,1,-2\n"
                   "anim \"stop here\" rate = 60 stop = 1 frames = 7 pad = 38\n"
                   "anim empty rate = 5 frames =\n",
                   "a.ani");
  ASSERT_EQ(0, run.status) << run.output;
  const std::vector<uint8_t> b = Read("a.ani");
  // The header is a 40-byte name and a 32-bit count. A record has 80 fixed bytes and 2 for each
  // frame: 80 + 6 = 86 for Walk, 80 + 2 + 38 of padding = 120 for the second, and 80 for the one
  // without frames.
  ASSERT_EQ(44u + 86 + 120 + 80, b.size());
  EXPECT_STREQ("cards", reinterpret_cast<const char*>(b.data()));
  // Last byte of the name field; it stays NUL, which is why a name of 40 characters is refused
  // further down.
  EXPECT_EQ(0, b[39]);
  EXPECT_EQ(3u, U32(b, 40));
  // Record 1: name, rate, stop, size, count, entries.
  EXPECT_STREQ("Walk", reinterpret_cast<const char*>(&b[44]));
  EXPECT_EQ(30u, U32(b, 44 + 64));
  EXPECT_EQ(0u, U32(b, 44 + 68));
  EXPECT_EQ(86u, U32(b, 44 + 72));
  EXPECT_EQ(3u, U32(b, 44 + 76));
  EXPECT_EQ(0, I16(b, 44 + 80));
  EXPECT_EQ(1, I16(b, 44 + 82));
  EXPECT_EQ(-2, I16(b, 44 + 84));
  // Record 2 starts where record 1's size says; its padding counts in its size.
  const size_t r2 = 44 + 86;
  EXPECT_STREQ("stop here", reinterpret_cast<const char*>(&b[r2]));
  EXPECT_EQ(60u, U32(b, r2 + 64));
  EXPECT_EQ(1u, U32(b, r2 + 68));
  EXPECT_EQ(120u, U32(b, r2 + 72));
  EXPECT_EQ(1u, U32(b, r2 + 76));
  EXPECT_EQ(7, I16(b, r2 + 80));
  const size_t r3 = r2 + 120;
  EXPECT_STREQ("empty", reinterpret_cast<const char*>(&b[r3]));
  EXPECT_EQ(80u, U32(b, r3 + 72));
  // An empty frame list is accepted and counts 0, whereas leaving the frames key out is an error.
  EXPECT_EQ(0u, U32(b, r3 + 76));
}

TEST_F(SpriteBuilderTest, OverriddenFieldsAreWrittenAsGiven) {
  auto run = Build("ani",
                   "frameset x animations = 9\n"
                   "anim a rate = 4294967295 frames = 1 size = 0 count = 4294967295\n",
                   "h.ani");
  ASSERT_EQ(0, run.status) << run.output;
  const std::vector<uint8_t> b = Read("h.ani");
  // Overrides change the stored numbers and not the bytes laid out: the record still takes 80 + 2
  // = 82 although its size field says 0 and its count is the largest 32-bit value.
  ASSERT_EQ(44u + 82, b.size());
  EXPECT_EQ(9u, U32(b, 40));
  EXPECT_EQ(0xFFFFFFFFu, U32(b, 44 + 64));
  EXPECT_EQ(0u, U32(b, 44 + 72));
  EXPECT_EQ(0xFFFFFFFFu, U32(b, 44 + 76));
}

TEST_F(SpriteBuilderTest, SpriteListCountsItsSpriteNodes) {
  auto run = Build("mdl",
                   "Model {\n"
                   "  Img {\n    name = cards\n  }\n"
                   "  Sprite {\n    node = body\n    id = 0\n"
                   "    Sprite {\n      node = arm\n    }\n"
                   "  }\n"
                   "  Sprite {\n    node = shadow\n  }\n"
                   "}\n",
                   "m.mdl");
  ASSERT_EQ(0, run.status) << run.output;
  core_cParamFile file(core_cString((dir_.Path() + "/m.mdl").c_str()), false);
  ASSERT_TRUE(file.IsValid());
  // Nested nodes count too: body, arm and shadow make 3, and Img is left out.
  EXPECT_EQ(3, file.GetTree()->GetInt("NbMembers", -1));
  EXPECT_STREQ("arm", file.GetTree()->Find("Sprite", true)->GetChild()->GetString("node", "?"));

  // A count in the source stands.
  run = Build("mdl", "Model {\n  NbMembers = 1\n  Sprite {}\n  Sprite {}\n}\n", "n.mdl");
  ASSERT_EQ(0, run.status) << run.output;
  core_cParamFile given(core_cString((dir_.Path() + "/n.mdl").c_str()), false);
  // Counting would give 2 here, so the 1 comes from the source.
  EXPECT_EQ(1, given.GetTree()->GetInt("NbMembers", -1));
}

TEST_F(SpriteBuilderTest, AnimationSetFramesHoldPartRecords) {
  auto run = Build("dol",
                   "Doll {\n"
                   "  Model = figure\n"
                   "  MemberName {\n    Name = body\n  }\n"
                   "  MemberName {\n    Name = arm\n  }\n"
                   "  Anim {\n    Label = wave\n    Loop = 1\n"
                   "    Frame {\n"
                   "      @part 0 frame = 2 x = -5 y = 7 angle = 1024 depth = -3 alpha = 50 flip_x = 1\n"
                   "      @part 1 frame = -1 scale_x = 50 scale_y = 200\n"
                   "    }\n"
                   "    Frame {}\n"
                   "  }\n"
                   "}\n",
                   "d.dol");
  ASSERT_EQ(0, run.status) << run.output;
  core_cParamFile file(core_cString((dir_.Path() + "/d.dol").c_str()), false);
  ASSERT_TRUE(file.IsValid());
  core_cParamNode* root = file.GetTree();
  // Derived from the two MemberName nodes, as the source gives no count.
  EXPECT_EQ(2, root->GetInt("NbAnimatedParts", -1));
  EXPECT_EQ(1, root->GetInt("NbAnimation", -1));
  core_cParamNode* anim = root->Find("Anim", true);
  ASSERT_NE(nullptr, anim);
  EXPECT_EQ(2, anim->GetInt("NbFrame", -1));
  core_cParamNode* frame = anim->GetChild();
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(2, frame->GetInt("NbMember", -1));
  // Two parts of 18 bytes each; the copy below reads exactly this many.
  ASSERT_EQ(36u, frame->GetDataSize());
  const std::vector<uint8_t> d(frame->GetData(), frame->GetData() + 36);
  // Low bytes come first: part 0, frame 2, x -5 as FB FF, y 7, angle 1024 as 00 04. Depth -3 (FD),
  // alpha 50 and flip_x take one byte each, followed by a zero byte. The two scales, not given in
  // the source, are 16-bit values of 100.
  const std::vector<uint8_t> first = {0, 0, 2, 0, 0xFB, 0xFF, 7, 0, 0x00, 0x04, 0xFD, 50, 1, 0, 100, 0, 100, 0};
  EXPECT_EQ(first, std::vector<uint8_t>(d.begin(), d.begin() + 18));
  // Here the scales are given and the rest is default: position, angle and depth 0, alpha 100.
  // Frame -1 is stored as FF FF.
  const std::vector<uint8_t> second = {1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 50, 0, 200, 0};
  EXPECT_EQ(second, std::vector<uint8_t>(d.begin() + 18, d.end()));
  ASSERT_NE(nullptr, frame->GetNext());
  // A frame without parts still gets its count written; a missing key would give -1.
  EXPECT_EQ(0, frame->GetNext()->GetInt("NbMember", -1));
}

TEST_F(SpriteBuilderTest, RefusesBadSourcesAndWritesNothing) {
  // One character longer than the 64-byte name field of an animation record.
  const std::string longName(65, 'n');
  struct Case {
    const char* mode;
    std::string text;
    const char* says;
  } cases[] = {
      {"ani", "anim a rate = 1 frames = 0\n", "frameset line comes first"},
      {"ani", "frameset " + std::string(40, 'f') + "\n", "frame-set name"},
      {"ani", "frameset f\nanim " + longName + " rate = 1 frames = 0\n", "animation name"},
      {"ani", "frameset f\nanim a frames = 0\n", "has no rate"},
      {"ani", "frameset f\nanim a rate = 1\n", "has no frames"},
      {"ani", "frameset f\nanim a rate = 1 frames = 0,40000\n", "frame \"40000\""},
      {"ani", "frameset f\nanim a rate = -1 frames = 0\n", "rate \"-1\""},
      {"ani", "frameset f\nanim a rate = 1 speed = 2 frames = 0\n", "unknown key speed"},
      {"ani", "frameset f\nframeset g\n", "second frameset"},
      {"dol", "Doll {\n  @part 0\n}\n", "belongs in a \"Frame\""},
      {"dol", "Doll {\n  Frame {\n    @part 0 alpha = 300\n  }\n}\n", "alpha \"300\""},
      {"dol", "Doll {\n  Frame {\n    @part 0 colour = 1\n  }\n}\n", "unknown key colour"},
      {"dol", "Doll {\n  Frame {\n    @bone 0\n  }\n}\n", "unknown directive"},
      {"mdl", "Model {\n  @part 0\n}\n", "expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto run = Build(c.mode, c.text, "out.bin");
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find(c.says)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("source.txt:")) << run.output;
    // The cases share out.bin and nothing removes it between them, so once one case writes it the
    // later ones fail here as well; look at the first failure.
    EXPECT_FALSE(Exists("out.bin"));
  }
  // An unknown mode is a usage error, with status 2 instead of 1.
  EXPECT_EQ(2, RunTool(FENZO_SPRITE_BUILDER, {"gif", "a", "b"}).status);
}

}  // namespace
