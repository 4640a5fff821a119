// script_builder: the byte code of entities and nested blocks, typed operands,
// the random mode's reproducible sources, and sources it refuses with their line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/framework/test_pack_helpers.h"
#include "tests/tools/test_tools_helpers.h"
#include "tools/lib/tool_lib.h"

using toolstest::RunTool;

namespace {

// Feeds small command sources to the tool and compares the output with bytes written out by hand,
// so a change in the encoding shows as a difference in an exact vector. Refusals are checked by
// exit status and message. The random mode is run twice with one seed and once with another, and
// one of its sources is then built like a hand-written one.
class ScriptBuilderTest : public ::testing::Test {
 protected:
  std::string Source(const std::string& text) {
    std::ofstream(dir_.Path() + "/s.txt") << text;
    return dir_.Path() + "/s.txt";
  }
  std::string Out() const { return dir_.Path() + "/s.bin"; }
  packtest::TempDir dir_;
};

TEST_F(ScriptBuilderTest, WritesEntitiesAndNestedBlocks) {
  auto run = RunTool(FENZO_SCRIPT_BUILDER,
                     {Source("# a comment\nentity Hero \"\" H3 \"X=1 Y=2\"\nentity Cat\n"
                             "block {\n show Cat 1\n move target -2 300\n op 40 u8:9 s16:-1 text:hi e:@7 {\n  say \"a b\"\n }\n}\n"),
                      Out()});
  ASSERT_EQ(0, run.status) << run.output;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(tools::ReadFile(Out(), bytes));
  // Each entity takes four NUL-ended strings, and those left out are stored empty: Cat is its name
  // and three bare NULs. Taking sizeof keeps the embedded NULs that a plain C string would stop
  // at.
  const char tableText[] = "Hero\0\0H3\0X=1 Y=2\0Cat\0\0\0";  // and the literal's own NUL
  const std::string table(tableText, sizeof tableText);
  // The entity count comes first, as 16 bits with the low byte first.
  std::vector<uint8_t> expected = {2, 0};
  expected.insert(expected.end(), table.begin(), table.end());
  // A length covers its whole record, nested commands included: op 40 has 11 bytes of its own plus
  // 7 of say, giving 18, and the outermost block has 5 + 6 + 9 + 18 = 38. Entities are written as
  // 16-bit indexes, so Cat is 1, and target becomes 0xFFFF.
  const std::vector<uint8_t> code = {
      0, 38, 0, 0, 0,                 // the outermost block: 32-bit length
      12, 6, 0, 1, 0, 1,              // show Cat 1
      9, 9, 0, 0xFF, 0xFF, 0xFE, 0xFF, 0x2C, 0x01,  // move target -2 300
      40, 18, 0, 9, 0xFF, 0xFF, 'h', 'i', 0, 7, 0,  // op 40 with its typed operands
      14, 7, 0, 'a', ' ', 'b', 0,     // say, nested
  };
  expected.insert(expected.end(), code.begin(), code.end());
  EXPECT_EQ(expected, bytes);
}

TEST_F(ScriptBuilderTest, RefusesBadSourcesWithTheirLine) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"block {\n show Nobody 1\n}\n", ":2: no entity Nobody"},
      {"entity A\nblock {\n show A 256\n}\n", ":3: u8 operand"},
      {"entity A\nblock {\n move A 40000 0\n}\n", ":3: s16 operand"},
      {"entity A\nblock {\n show A\n}\n", ":3: show: missing operand"},
      {"entity A\nblock {\n show A 1 2\n}\n", ":3: show: too many operands"},
      {"block {\n jump\n}\n", ":2: unknown command jump"},
      {"block {\n block {\n}\n", "block not closed"},
      {"block {\n}\n}\n", ":3: \"}\" without a block"},
      {"show A 1\n", ":1: the outermost block takes no operands"},
      {"block\n", ":1: the outermost command must open a block"},
      {"block {\n}\nentity A\n", ":3: text after the outermost block"},
      {"block {\n entity A\n}\n", ":2: entities come before the commands"},
      {"entity A\n", "no outermost block"},
      {"block {\n op 7 u32:1\n}\n", ":2: unknown operand type u32"},
      {"block {\n say \"open\n}\n", ":2: unterminated quoted text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto run = RunTool(FENZO_SCRIPT_BUILDER, {Source(c.source), Out()});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
  }
}

TEST_F(ScriptBuilderTest, RandomSourcesFollowTheirSeed) {
  const std::string a = dir_.Path() + "/a.txt", b = dir_.Path() + "/b.txt", c = dir_.Path() + "/c.txt";
  ASSERT_EQ(0, RunTool(FENZO_SCRIPT_BUILDER, {"--random", "7", "--commands", "50", a}).status);
  ASSERT_EQ(0, RunTool(FENZO_SCRIPT_BUILDER, {"--random", "7", "--commands", "50", b}).status);
  ASSERT_EQ(0, RunTool(FENZO_SCRIPT_BUILDER, {"--random", "8", "--commands", "50", c}).status);
  std::vector<uint8_t> ta, tb, tc;
  // Stopping on a failed read matters, since two vectors left empty would compare equal.
  ASSERT_TRUE(tools::ReadFile(a, ta) && tools::ReadFile(b, tb) && tools::ReadFile(c, tc));
  EXPECT_EQ(ta, tb);
  EXPECT_NE(ta, tc);
  // A generated source has to be valid input too, not just repeatable.
  auto run = RunTool(FENZO_SCRIPT_BUILDER, {a, Out()});
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_EQ(2, RunTool(FENZO_SCRIPT_BUILDER, {"--random", "7", "--entities", "0", a}).status);
}

}  // namespace
