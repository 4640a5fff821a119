// The tools' one output write: a link at a temporary or output name is never
// written through, two writers of one output never mix their bytes, and a write
// that fails says which file and keeps the earlier output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/tools/test_tools_helpers.h"
#include "tools/lib/tool_lib.h"

using toolstest::DataPath;
using toolstest::RunTool;

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class ToolFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
  std::vector<uint8_t> Read(const std::string& name) const {
    std::vector<uint8_t> bytes;
    tools::ReadFile(Path(name), bytes);
    return bytes;
  }
  // A file the test cares about, and a link at `name` pointing at it.
  void LinkToVictim(const std::string& name) {
    dir_.Write("victim", Bytes("the victim's own bytes"));
    fs::create_symlink(Path("victim"), Path(name));
  }
  void ExpectVictimUntouched() const { EXPECT_EQ(Bytes("the victim's own bytes"), Read("victim")); }
  // Names in the folder other than the given ones (temporary files left behind).
  std::vector<std::string> Others(const std::vector<std::string>& known) const {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
  }
  packtest::TempDir dir_;
};

// Each way the tools write an output, into `path`.
struct OutputWriter {
  const char* name;
  std::function<bool(const std::string& path, std::string& error)> write;
};

const OutputWriter kWriters[] = {
    {"WriteFileAtomic",
     [](const std::string& path, std::string& error) {
       return tools::WriteFileAtomic(path, Bytes("new bytes\n"), error);
     }},
    {"WriteFileList",
     [](const std::string& path, std::string& error) {
       return tools::WriteFileList(path, {tools::DirectoryOf(path) + "a.png", "/elsewhere/b.png"}, error);
     }},
    {"WriteDepFile",
     [](const std::string& path, std::string& error) {
       return tools::WriteDepFile(path, "out.tex", {"a b.png", "c.png"}, error);
     }},
    {"param_writer",
     [](const std::string& path, std::string& error) {
       const toolstest::Run run = RunTool(FENZO_PARAM_WRITER, {DataPath("sample_tree.txt"), path});
       error = run.output;
       return run.status == 0;
     }},
};

TEST_F(ToolFiles, LinkAtTheTemporaryNameIsLeftAloneAndTheOutputHoldsTheNewBytes) {
  for (const OutputWriter& writer : kWriters) {
    SCOPED_TRACE(writer.name);
    std::string error;
    ASSERT_TRUE(writer.write(Path("reference"), error)) << error;
    LinkToVictim("out.tmp");
    dir_.Write("out", Bytes("the earlier output"));

    ASSERT_TRUE(writer.write(Path("out"), error)) << error;
    ExpectVictimUntouched();
    EXPECT_EQ(kwDiskPlainFile, kwDiskEntryAt(Path("out").c_str()));
    EXPECT_EQ(Read("reference"), Read("out"));
    EXPECT_EQ(kwDiskLink, kwDiskEntryAt(Path("out.tmp").c_str()));
    EXPECT_EQ((std::vector<std::string>{}), Others({"reference", "victim", "out", "out.tmp"}));
    fs::remove(Path("out.tmp"));
  }
}

// art_generator wrote its pictures itself: a link at a picture's name was written through.
TEST_F(ToolFiles, ArtGeneratorReplacesALinkAtAPictureInsteadOfWritingThroughIt) {
  fs::create_directory(Path("pictures"));
  LinkToVictim("pictures/home.png");
  LinkToVictim("home.atlas.tmp");
  const toolstest::Run run = RunTool(FENZO_ART_GENERATOR, {dir_.Path(), FENZO_SANS_BOLD, FENZO_CONDENSED_BOLD});
  ASSERT_EQ(0, run.status) << run.output;
  ExpectVictimUntouched();
  EXPECT_EQ(kwDiskPlainFile, kwDiskEntryAt(Path("pictures/home.png").c_str()));
  const std::vector<uint8_t> png = Read("pictures/home.png");
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(Bytes("\x89PNG\r\n\x1a\n"), std::vector<uint8_t>(png.begin(), png.begin() + 8));
  EXPECT_EQ(Bytes("# home: drawn by art_generator\nFilter = 1\nframe pictures/home.png\n"), Read("home.atlas"));
}

// Two writers of one output at once, many times over: the output is always one
// writer's whole bytes, and both writes succeed (the later one's file took the name).
class TwoWriters : public ToolFiles {
 protected:
  static constexpr int kRounds = 100;
  // Sizes that differ, so a truncated or mixed file shows.
  const std::vector<uint8_t> first_ = std::vector<uint8_t>(300000, 'a');
  const std::vector<uint8_t> second_ = std::vector<uint8_t>(200000, 'b');

  // runRound writes first_ and second_ to the output at once; true for each write that succeeded.
  void Check(const std::function<void(bool& firstDone, bool& secondDone)>& runRound) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      bool firstDone = false, secondDone = false;
      runRound(firstDone, secondDone);
      EXPECT_TRUE(firstDone);
      EXPECT_TRUE(secondDone);
      const std::vector<uint8_t> out = Read("out");
      ASSERT_TRUE(out == first_ || out == second_) << out.size() << " bytes, neither writer's";
    }
    EXPECT_EQ((std::vector<std::string>{}), Others({"out"}));
  }
  bool Write(const std::vector<uint8_t>& bytes) {
    std::string error;
    return tools::WriteFileAtomic(Path("out"), bytes, error);
  }
};

TEST_F(TwoWriters, ThreadsNeverMixTheirBytes) {
  Check([this](bool& firstDone, bool& secondDone) {
    std::thread other([&] { secondDone = Write(second_); });
    firstDone = Write(first_);
    other.join();
  });
}

TEST_F(TwoWriters, ProcessesNeverMixTheirBytes) {
  Check([this](bool& firstDone, bool& secondDone) {
    int start[2];
    ASSERT_EQ(0, pipe(start));
    pid_t writers[2];
    for (int i = 0; i < 2; ++i) {
      writers[i] = fork();
      if (writers[i] == 0) {
        char go;
        close(start[1]);
        const ssize_t got = read(start[0], &go, 1);  // 0 once the parent lets both go
        _exit(got == 0 && Write(i == 0 ? first_ : second_) ? 0 : 1);
      }
    }
    close(start[0]);
    close(start[1]);
    bool* done[2] = {&firstDone, &secondDone};
    for (int i = 0; i < 2; ++i) {
      int status = 0;
      if (writers[i] > 0 && waitpid(writers[i], &status, 0) == writers[i])
        *done[i] = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  });
}

// Every temporary name the write may take is a link here: the write fails.
uint64_t SameRandomPart() { return 0x0123456789abcdefull; }

TEST_F(ToolFiles, FailedWriteNamesTheFileAndKeepsTheEarlierOutput) {
  dir_.Write("out", Bytes("the earlier output"));
  LinkToVictim("out.tmp." + std::to_string(getpid()) + ".0123456789abcdef");
  kwDiskSetTempRandom(SameRandomPart);
  std::string error;
  const bool written = tools::WriteFileAtomic(Path("out"), Bytes("new bytes"), error);
  kwDiskSetTempRandom(nullptr);
  EXPECT_FALSE(written);
  EXPECT_NE(std::string::npos, error.find("cannot write " + Path("out") + ":")) << error;
  EXPECT_NE(std::string::npos, error.find("a link")) << error;
  EXPECT_EQ(Bytes("the earlier output"), Read("out"));
  ExpectVictimUntouched();
}

TEST_F(ToolFiles, ToolWhoseWriteFailsExitsWithTheFileNamedAndKeepsTheEarlierOutput) {
  // The output's name fits the folder; its temporary file's does not.
  const std::string name = std::string(240, 'o');
  dir_.Write(name, Bytes("the earlier output"));
  const toolstest::Run run = RunTool(FENZO_PARAM_WRITER, {DataPath("sample_tree.txt"), Path(name)});
  EXPECT_EQ(1, run.status) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("param_writer: cannot write " + Path(name) + ":")) << run.output;
  EXPECT_EQ(Bytes("the earlier output"), Read(name));
  EXPECT_EQ((std::vector<std::string>{}), Others({name}));
}

}  // namespace
