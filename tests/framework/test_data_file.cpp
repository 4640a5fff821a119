// Data files and paths: full paths, the whole-file reading pattern, missing files, and
// the path operations.
#include <gtest/gtest.h>

#include "engine/framework/data_file.h"
#include "platform/platform.h"
#include "tests/framework/test_pack_helpers.h"

using namespace packtest;

namespace {

// The directory, file system and error handler are set through free functions and outlive the
// fixture object, so they are reset around each test. Clearing the recorded reports lets a test
// count its own from zero.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartFileSys());
    Reports().clear();
    kwSetErrorHandler(RecordReport);
    kwDataFileSetDir(nullptr);
  }
  void TearDown() override {
    kwDataFileSetDir(nullptr);
    kwFileSysShutdown();
    kwSetErrorHandler(nullptr);
  }
  TempDir dir_;
};

std::string ProgramDir() { return std::string(kwPlatformProgramDir()) + "/"; }

// Drive-letter and slash-rooted paths pass through unchanged, while relative names are put behind
// the data directory. A trailing slash on that directory is not doubled.
TEST_F(DataFileTest, FullPaths) {
  EXPECT_STREQ("C:\\data\\x.bin", kwDataFilePath("C:\\data\\x.bin"));
  EXPECT_STREQ("/abs/x.bin", kwDataFilePath("/abs/x.bin"));
  // An empty data-file directory means the program's, never the root.
  EXPECT_EQ(ProgramDir() + "x.bin", kwDataFilePath("x.bin"));
  EXPECT_EQ(ProgramDir() + "sub/x.bin", kwDataFilePath("sub/x.bin"));
  kwDataFileSetDir("/tmp/data");
  EXPECT_STREQ("/tmp/data/x.bin", kwDataFilePath("x.bin"));
  kwDataFileSetDir("/tmp/data/");
  EXPECT_STREQ("/tmp/data/x.bin", kwDataFilePath("x.bin"));
  // A name of kwPATH_MAX characters leaves no room for a directory or terminator. The result is
  // then an empty string, not a cut path that might name another file.
  const std::string tooLong(kwPATH_MAX, 'n');
  EXPECT_STREQ("", kwDataFilePath(tooLong.c_str()));
  EXPECT_STREQ("", kwDataFilePath(nullptr));
}

TEST_F(DataFileTest, ReadsAWholeFileFromDiskAndFromAPack) {
  const std::vector<uint8_t> disk = Pattern(50000, true, 4), packed = Pattern(40000, false, 5);
  dir_.Write("disk.bin", disk);
  kwDataFileSetDir(dir_.Path().c_str());
  // The first round reads a loose file before the pack is mounted. In the second, packed.bin
  // exists nowhere but in the pack, so a correct read proves that the same calls reach packed
  // data. Different lengths and patterns keep the two from being mistaken for each other.
  for (int round = 0; round < 2; ++round) {
    const char* name = round == 0 ? "disk.bin" : "packed.bin";
    const std::vector<uint8_t>& want = round == 0 ? disk : packed;
    if (round == 1) {
      ASSERT_EQ(1, kwPackMount(dir_.Write("p.pack", BuildPack({{"packed.bin", packed}})).c_str()));
    }
    SCOPED_TRACE(name);
    EXPECT_EQ(1, kwDataFileExists(name));
    uint32_t size = kwDataFileSize(name);
    ASSERT_EQ(want.size(), size);
    ASSERT_EQ(1, kwDataFileOpen(name, 0));
    EXPECT_STREQ(name, kwDataFileGetName());
    std::vector<uint8_t> got(size);
    // A partial read moves the position off zero, so the seek back and the full read that follows
    // show that the position is really reset.
    ASSERT_EQ(100u, kwDataFileRead(0, got.data(), 100));
    EXPECT_EQ(0, kwDataFileSeek(0, 0));
    EXPECT_EQ(0u, kwDataFileGetPos());
    ASSERT_EQ(size, kwDataFileRead(0, got.data(), size));
    EXPECT_EQ(size, kwDataFileGetPos());
    EXPECT_EQ(want, got);
    // Reading at the end returns 0 bytes and is no error: the error check and the report list are
    // still clear after both rounds. Seeking to size + 1 is refused with 1, where a successful
    // seek returns 0.
    EXPECT_EQ(0u, kwDataFileRead(0, got.data(), 1));  // past the end
    EXPECT_EQ(1, kwDataFileSeek(0, size + 1));
    EXPECT_EQ(0, kwDataFileClose(0));
    EXPECT_EQ(0, kwFileOpenCount());
  }
  EXPECT_EQ(0, kwDataFileCheckError());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DataFileTest, MissingFilesAreReportedByTheirName) {
  kwDataFileSetDir(dir_.Path().c_str());
  // Asking whether a file exists is silent, but asking for its size or opening it adds a report.
  // The report carries the name as the caller gave it, without the directory.
  EXPECT_EQ(0, kwDataFileExists("absent.bin"));
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(0u, kwDataFileSize("absent.bin"));
  ASSERT_EQ(1u, Reports().size());
  EXPECT_EQ("File missing: absent.bin", Reports()[0]);
  EXPECT_EQ(0, kwDataFileOpen("absent.bin", 0));
  ASSERT_EQ(2u, Reports().size());
  EXPECT_EQ("File missing: absent.bin", Reports()[1]);
  EXPECT_EQ(0, kwFileOpenCount());
  EXPECT_EQ(0, kwDataFileClose(0));  // nothing open: nothing to close
}

TEST_F(DataFileTest, RegisteredHandles) {
  const std::string path = dir_.Write("own.bin", {9, 8, 7});
  kwFileHandle h = kwFileOpen(path.c_str());
  ASSERT_NE(nullptr, h);
  // A handle opened elsewhere can be made the current data file. Reads then go through it, and
  // closing the data file also clears the registration.
  kwDataFileSetHandle(h);
  kwDataFileSetPos(0);
  // The stored name is cut to 255 characters, so a 300-character name is shortened and still
  // terminated.
  kwDataFileCopyName(std::string(300, 'n').c_str());
  EXPECT_EQ(255u, std::strlen(kwDataFileGetName()));
  EXPECT_EQ(h, kwDataFileGetHandle());
  uint8_t b[3];
  ASSERT_EQ(3u, kwDataFileRead(0, b, 3));
  EXPECT_EQ(7, b[2]);
  EXPECT_EQ(0, kwDataFileClose(0));
  EXPECT_EQ(nullptr, kwDataFileGetHandle());
}

TEST(PathTest, FileNameAndDirectory) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
  };
  // A forward slash takes precedence over a backslash, even one further right: "a\b/c\d" splits
  // into "a\b/" and "c\d". Without a separator, both calls give back the whole text.
  const Case cases[] = {
      {"a/b/c.txt", "c.txt", "a/b/"},   {"a\\b\\c.txt", "c.txt", "a\\b\\"}, {"a\\b/c\\d", "c\\d", "a\\b/"},
      {"plain.txt", "plain.txt", "plain.txt"}, {"dir/", "", "dir/"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.name, kwPathGetFileName(c.path)) << c.path;
    char buf[64];
    // The directory call is given a writable copy, since the table's paths are string literals.
    std::snprintf(buf, sizeof buf, "%s", c.path);
    EXPECT_STREQ(c.dir, kwPathGetDir(buf)) << c.path;
  }
  EXPECT_EQ(nullptr, kwPathGetFileName(nullptr));
  EXPECT_EQ(nullptr, kwPathGetDir(nullptr));
}

TEST(PathTest, SetExtension) {
  struct Case {
    const char* path;
    const char* extension;
    const char* result;
  };
  // A dot counts as the start of an extension when it lies behind the last separator and is not
  // the name's first character: "dir.d/pic" and ".tga" get one appended. Leading dots of the new
  // extension are dropped, an empty one leaves a bare dot, and an empty path stays empty.
  const Case cases[] = {
      {"pic.tga", ".tix", "pic.tix"}, {"dir.d/pic", "tix", "dir.d/pic.tix"}, {"dir.d\\pic", "tix", "dir.d\\pic.tix"},
      {"file", "..png", "file.png"},  {"a.b.c", "x", "a.b.x"},              {".tga", "png", ".tga.png"},
      {"pic.tga", "", "pic."},        {"", "png", ""},
  };
  for (const Case& c : cases) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", c.path);
    EXPECT_STREQ(c.result, kwPathSetExtension(buf, c.extension)) << c.path << " + " << c.extension;
  }
  // The buffer has room to spare, so the refusal comes from the function's own length limit. The
  // zero fill terminates the 1020 characters.
  std::vector<char> big(1100, 0);
  std::memset(big.data(), 'a', 1020);
  EXPECT_EQ(big.data(), kwPathSetExtension(big.data(), "png"));  // 1020 + 3 reaches 1023: unchanged
  EXPECT_EQ(1020u, std::strlen(big.data()));
  char keep[8] = "x.y";
  EXPECT_STREQ("x.y", kwPathSetExtension(keep, nullptr));
  EXPECT_EQ(nullptr, kwPathSetExtension(nullptr, "png"));
}

TEST(PathTest, ProgramDirectoryAndDiskFiles) {
  char dir[kwPATH_MAX];
  ASSERT_EQ(1, kwGetExeDir(dir));
  // The directory comes back with its closing slash, which ProgramDir() has to add to the
  // platform's text.
  EXPECT_EQ(ProgramDir(), dir);
  EXPECT_EQ(0, kwGetExeDir(nullptr));
  // The running test program serves as a file that is sure to exist and not be empty.
  const std::string self = kwPlatformProgramPath();
  EXPECT_EQ(1, kwDiskFileExists(self.c_str()));
  EXPECT_GT(kwDiskFileSize(self.c_str()), 0u);
  EXPECT_EQ(0, kwDiskFileExists(dir));  // a directory is no file
  // A size of 0 is also the answer for a directory, a missing file or null, so it cannot tell
  // these apart.
  EXPECT_EQ(0u, kwDiskFileSize(dir));
  EXPECT_EQ(0, kwDiskFileExists("/nonexistent/x"));
  EXPECT_EQ(0u, kwDiskFileSize("/nonexistent/x"));
  EXPECT_EQ(0, kwDiskFileExists(nullptr));
  EXPECT_EQ(0u, kwDiskFileSize(nullptr));
}

}  // namespace
