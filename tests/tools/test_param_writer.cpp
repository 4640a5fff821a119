// param_writer: its output reads back through core_cParamFile with every value.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/framework/framework.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/tools/test_tools_helpers.h"

using toolstest::DataPath;
using toolstest::RunTool;

namespace {

// Drives the tool from text sources in a temporary folder and checks both sides of it: what a good
// tree turns into, and how a bad one is refused. The first test loads the written file through the
// engine's file system, which SetUp starts and TearDown shuts down, then walks the nodes in order.
// The second writes one faulty text at a time and looks at exit status, message and absent output.
class ParamWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(packtest::StartFileSys()); }
  void TearDown() override { kwFileSysShutdown(); }

  std::string Source(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // tool is started on it.
    std::ofstream(dir_.Path() + "/" + name) << text;
    return dir_.Path() + "/" + name;
  }
  packtest::TempDir dir_;
};

TEST_F(ParamWriterTest, OutputReadsBackWithEveryValue) {
  for (const char* pad : {"4", "32"}) {
    SCOPED_TRACE(pad);
    const std::string out = dir_.Path() + "/tree.bin";
    auto run = RunTool(FENZO_PARAM_WRITER, {"--pad", pad, DataPath("sample_tree.txt"), out});
    // Both rounds use tree.bin, so a failed second run has to stop here; otherwise the checks
    // below would read the first round's file.
    ASSERT_EQ(0, run.status) << run.output;
    core_cParamFile file(core_cString(out.c_str()), false);
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ(std::atoi(pad), file.GetHeader().GetKeyValueInt("_Pad", 0));
    // The six are the nodes walked below: the root, its four children and the one child of the
    // last of these.
    EXPECT_EQ(6, file.GetHeader().GetKeyValueInt("_NbNode", 0));
    EXPECT_EQ(0, (file.GetHeader().GetLength() + 1) % std::atoi(pad));  // header text and NUL fill whole pads
    core_cString version;
    file.GetVersion(version);
    EXPECT_STREQ("2.0", version.GetText());

    core_cParamNode* root = file.GetTree();
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("Atlas", root->GetName());
    // The fallback differs from the expected value, so a missing key cannot pass as a type of 0.
    EXPECT_EQ(0, root->GetInt("_Type", -1));
    EXPECT_STREQ("cartes", root->GetString("Name", "?"));
    EXPECT_EQ(42, root->GetInt("Count", 0));
    EXPECT_FLOAT_EQ(0.75f, root->GetFloat("Scale", 0));
    EXPECT_STREQ("Le jeu de cartes", root->GetString("Title", "?"));
    EXPECT_STREQ("a \"quote\" and a \\ backslash", root->GetString("Quoted", "?"));
    // An empty value is a value: a dropped key would give "?" here.
    EXPECT_STREQ("", root->GetString("Empty", "?"));
    // The first three records of every node are _Size, _Type and _Name, in this order.
    const core_cParamEntry* e = root->GetParams().GetHead();
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("_Size", e->GetName());
    EXPECT_STREQ("_Type", e->GetNext()->GetName());
    EXPECT_STREQ("_Name", e->GetNext()->GetNext()->GetName());

    core_cParamNode* sprite = root->GetChild();
    ASSERT_NE(nullptr, sprite);
    EXPECT_STREQ("Sprite", sprite->GetName());
    EXPECT_STREQ("as_de_coupe", sprite->GetString("Name", "?"));
    EXPECT_EQ(-12, sprite->GetInt("X", 0));
    core_cParamNode* two = sprite->GetNext();
    ASSERT_NE(nullptr, two);
    EXPECT_STREQ("Two words", two->GetName());
    EXPECT_EQ(nullptr, two->GetChild());
    core_cParamNode* pixels = two->GetNext();
    ASSERT_NE(nullptr, pixels);
    EXPECT_EQ(1, pixels->GetInt("_Type", -1));
    EXPECT_STREQ("raw", pixels->GetString("Format", "?"));
    // The length is given because the NUL at index 4 would otherwise end the string: 4 letters, 4
    // raw bytes and the 6 of " bytes" make 14.
    const std::string blob("blob\x00\x01\x02\xff bytes", 14);
    ASSERT_EQ(blob.size(), pixels->GetDataSize());
    EXPECT_EQ(0, std::memcmp(blob.data(), pixels->GetData(), blob.size()));
    core_cParamNode* group = pixels->GetNext();
    ASSERT_NE(nullptr, group);
    ASSERT_NE(nullptr, group->GetChild());
    EXPECT_STREQ("deep", group->GetChild()->GetString("Name", "?"));
    EXPECT_EQ(nullptr, group->GetNext());
    EXPECT_EQ(2, root->Count("Sprite", true));
  }
}

TEST_F(ParamWriterTest, RefusesBadSources) {
  struct Case {
    const char* label;
    const char* text;
    const char* message;
  };
  // Messages are matched as substrings that include the line. An unclosed node is reported at the
  // line that opens it, a repeated key at its second use.
  const Case cases[] = {
      {"unclosed node", "A {\n  k = v\n", ":1: node A is not closed"},
      {"second root", "A {\n}\nB {\n}\n", ":3: a second root node"},
      {"parameter outside", "k = v\n", ":1: a parameter outside any node"},
      {"stray brace", "A {\n}\n}\n", ":3: \"}\" without a node"},
      {"reserved key", "A {\n  _Size = 3\n}\n", ":2: _Size is written by the tool"},
      {"key twice", "A {\n  k = 1\n  k = 2\n}\n", ":3: key k given twice"},
      {"pair too long", nullptr, ":2: key and value pass 126 characters"},
      {"data node with children", "A {\n  @data \"x.bin\"\n  B {\n  }\n}\n", ":3: a data node has no child nodes"},
      {"missing data file", "A {\n  @data \"absent.bin\"\n}\n", ":2: cannot read"},
      {"garbage", "A {\n  what\n}\n", ":2: expected"},
      {"unterminated quote", "A {\n  k = \"open\n}\n", ":2: unterminated quoted text"},
      {"empty source", "# nothing\n", "no root node"},
  };
  // With x.bin present, the data node with children fails for its child; absent.bin is never
  // created, so that case fails on reading.
  std::ofstream(dir_.Path() + "/x.bin") << "x";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // One key character and 126 of value make 127, one past the limit.
    std::string text = c.text ? c.text : "A {\n  k = " + std::string(126, 'v') + "\n}\n";
    const std::string src = Source("bad.txt", text);
    const std::string out = dir_.Path() + "/bad.bin";
    // Removing the output keeps a file wrongly written by one case from failing the next ones too.
    std::remove(out.c_str());
    auto run = RunTool(FENZO_PARAM_WRITER, {src, out});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
    std::ifstream written(out);
    EXPECT_FALSE(written.good());  // nothing written
  }
  // Wrong arguments exit with 2, while a refused source exits with 1.
  EXPECT_EQ(2, RunTool(FENZO_PARAM_WRITER, {"only-one-file"}).status);
  EXPECT_EQ(2, RunTool(FENZO_PARAM_WRITER, {"--pad", "3", "a", "b"}).status);
}

}  // namespace
