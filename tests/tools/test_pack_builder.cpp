// pack_builder: its packs read back through the file layer, chunk by chunk as stored.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/framework/framework.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/tools/test_tools_helpers.h"

using namespace packtest;
using toolstest::RunTool;

namespace {

class PackBuilderTest : public ::testing::Test {
 protected:
  // A failed assertion here makes gtest skip the test's body, while TearDown still runs.
  void SetUp() override { ASSERT_TRUE(StartFileSys()); }
  void TearDown() override { kwFileSysShutdown(); }

  // Returns the raw bytes, with no newline translation or skipped blanks. A file that cannot be
  // opened gives an empty vector, which is why callers check the pack's size before reading its
  // header.
  std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  TempDir dir_;
};

TEST_F(PackBuilderTest, PacksReadBackFileByFile) {
  // The sizes cover the chunking: at 32768 bytes a chunk, 100000 bytes take three full chunks and
  // one of 1696, 70000 take two and one of 4464. The last two files are a single byte and nothing
  // at all.
  const std::vector<File> files = {
      {"noise.bin", Pattern(100000, true)}, {"text.txt", Pattern(70000, false)}, {"tiny", {'t'}}, {"empty", {}}};
  std::vector<std::string> args = {"-o", dir_.Path() + "/out.pack"};
  for (const File& f : files) args.push_back(dir_.Write(f.name, f.bytes));
  // NAME=PATH stores a file under another name. "tiny" was written by the loop above and goes in
  // twice, so the pack holds five entries for four files.
  args.push_back("renamed.bin=" + dir_.Path() + "/tiny");
  for (bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "lzo");
    std::vector<std::string> a = args;
    // Both rounds write to the same out.pack, the second replacing the first.
    if (plain) a.insert(a.begin(), "--plain");
    auto run = RunTool(FENZO_PACK_BUILDER, a);
    ASSERT_EQ(0, run.status) << run.output;
    const std::vector<uint8_t> pack = ReadFile(dir_.Path() + "/out.pack");
    ASSERT_GE(pack.size(), 16u);
    EXPECT_EQ(0xcfcfdfdfu, Get32(pack, 0));
    EXPECT_EQ(0x7a7abfbfu, Get32(pack, 4));
    EXPECT_EQ(plain ? 258u : 259u, Get32(pack, 8));
    EXPECT_EQ(files.size() + 1, Get32(pack, 12));
    // The entries follow the 16-byte header in the order of the arguments, 12 bytes each with the
    // name's CRC first: the third file's is at 16 + 24 = 40.
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(NameCrc(files[i].name), Get32(pack, 16 + 12 * i));
    if (!plain) {
      // Noise is stored (equal lengths), text is packed shorter, chunks hold 32 KB.
      size_t noise = EntryOffset(pack, 0), text = EntryOffset(pack, 1);
      // A chunk begins with two 32-bit numbers, its stored length and then its unpacked length.
      EXPECT_EQ(32768u, Get32(pack, noise));
      EXPECT_EQ(32768u, Get32(pack, noise + 4));
      EXPECT_LT(Get32(pack, text), 32768u);
      EXPECT_EQ(32768u, Get32(pack, text + 4));
    }
    ASSERT_EQ(1, kwPackMount((dir_.Path() + "/out.pack").c_str()));
    for (const File& f : files) {
      // The folder in front is not part of the stored name, yet the file must be found. The empty
      // file too has to open, with length 0.
      kwFileHandle h = kwFileOpen(("some/dir/" + f.name).c_str());
      ASSERT_NE(nullptr, h) << f.name;
      EXPECT_EQ(f.bytes, ReadAll(h, kwFileGetLength(h), {5000, 32768, 1})) << f.name;
      kwFileClose(h);
    }
    EXPECT_EQ(1u, kwFileSize("renamed.bin"));
    // Unmounted before the next round, so that its reads cannot be answered by this round's pack.
    kwPackUnmountAll();
  }
}

TEST_F(PackBuilderTest, ListFilesStandForTheFilesTheyName) {
  const std::string a = dir_.Write("a.bin", {'a'});
  const std::string b = dir_.Write("b.bin", {'b', 'b'});
  const std::string c = dir_.Write("c.bin", {'c', 'c', 'c'});
  // Written empty first to get its path; the stream below then replaces the content and closes at
  // the end of its statement, before the tool runs.
  const std::string list = dir_.Write("pages.files", {});
  // An absolute path, a blank line, and a path relative to the list's folder.
  std::ofstream(list) << a << "\n\nrenamed.bin=b.bin\r\n";
  const std::string out = dir_.Path() + "/out.pack";
  auto run = RunTool(FENZO_PACK_BUILDER, {"-o", out, c, "@" + list});
  ASSERT_EQ(0, run.status) << run.output;
  const std::vector<uint8_t> pack = ReadFile(out);
  ASSERT_GE(pack.size(), 16u);
  // One file from the command line and two from the list: the blank line adds no entry, and the
  // "\r" must not end up in the path of b.bin.
  EXPECT_EQ(3u, Get32(pack, 12));
  ASSERT_EQ(1, kwPackMount(out.c_str()));
  // The three inputs differ in length, so each size shows which file stands behind the name.
  EXPECT_EQ(3u, kwFileSize("c.bin"));
  EXPECT_EQ(1u, kwFileSize("a.bin"));
  EXPECT_EQ(2u, kwFileSize("renamed.bin"));
  kwPackUnmountAll();
}

TEST_F(PackBuilderTest, RefusesWhatItCannotPack) {
  const std::string a = dir_.Write("a.txt", {'a'});
  const std::string out = dir_.Path() + "/out.pack";
  // Stands in for a pack from an earlier run, compared after each refusal.
  dir_.Write("out.pack", {'o', 'l', 'd'});
  struct Case {
    const char* label;
    std::vector<std::string> args;
    // 1 when an input or a name is refused, 2 when the command line itself is wrong.
    int status;
    const char* message;
  };
  // The long name has 96 characters, one over the limit, and "=" followed by a path leaves the
  // name empty.
  const Case cases[] = {
      {"same name twice", {"-o", out, a, "a.txt=" + a}, 1, "same pack name"},
      {"missing input", {"-o", out, dir_.Path() + "/absent"}, 1, "cannot read"},
      {"missing list", {"-o", out, "@" + dir_.Path() + "/absent.files"}, 1, "cannot read the list"},
      {"name too long", {"-o", out, std::string(96, 'n') + "=" + a}, 1, "1 to 95 characters"},
      {"empty name", {"-o", out, "=" + a}, 1, "1 to 95 characters"},
      {"no output", {a}, 2, "usage"},
      {"unknown option", {"-x", "-o", out, a}, 2, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto run = RunTool(FENZO_PACK_BUILDER, c.args);
    EXPECT_EQ(c.status, run.status);
    EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
    EXPECT_EQ(std::vector<uint8_t>({'o', 'l', 'd'}), ReadFile(out));  // a failed run leaves the old pack
  }
}

}  // namespace
