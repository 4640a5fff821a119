// The user's own files: where the data folder is, a folder only its owner may
// enter (made, or tightened), a file moved whole (never over another, across
// file systems too), and the replacing write's file, private to its owner and
// never opened through what another user left at its name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "tests/platform/scoped_env.h"

namespace {

namespace fs = std::filesystem;

using fenzo_test::ScopedEnv;

unsigned Mode(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PrivateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("fenzo_private_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST(UserDataDir, FromTheVariablesOrTheHome) {
  struct Case {
    const char* data;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/srv/data", "/home/ana", "/srv/data"},
      {nullptr, "/home/ana", "/home/ana/.local/share"},
      {"", "/home/ana/", "/home/ana/.local/share"},
      {"relative/data", "/home/ana", "/home/ana/.local/share"},  // not absolute: ignored
  };
  for (const Case& c : cases) {
    ScopedEnv data("XDG_DATA_HOME", c.data);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(c.expected, kwPlatformUserDataDir()) << (c.data ? c.data : "(unset)") << " " << c.home;
  }
  // No HOME: the user's passwd entry gives the home.
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  const std::string fromPasswd = kwPlatformUserDataDir();
  ASSERT_FALSE(fromPasswd.empty());
  EXPECT_EQ('/', fromPasswd[0]);
  EXPECT_NE(std::string::npos, fromPasswd.find("/.local/share"));
}

TEST_F(PrivateFiles, AFolderIsMadeWithItsParentsOrTightened) {
  const fs::path deep = dir_ / "data" / "fenzo";
  int error = -1;
  ASSERT_EQ(1, kwDiskMakePrivateDir(deep.c_str(), &error)) << std::strerror(error);
  EXPECT_EQ(0, error);
  EXPECT_EQ(0700u, Mode(deep));
  EXPECT_EQ(0700u, Mode(dir_ / "data"));

  // One made open to all, such as the servers' script makes with its umask.
  const fs::path open = dir_ / "open";
  ASSERT_EQ(0, mkdir(open.c_str(), 0777));
  ASSERT_EQ(0, chmod(open.c_str(), 0777));
  std::ofstream(open / "inside") << "kept";
  ASSERT_EQ(1, kwDiskMakePrivateDir((open.string() + "/").c_str(), &error));
  EXPECT_EQ(0700u, Mode(open));
  EXPECT_EQ("kept", Read(open / "inside"));

  std::ofstream(dir_ / "a file") << "x";
  EXPECT_EQ(0, kwDiskMakePrivateDir((dir_ / "a file").c_str(), &error));
  EXPECT_EQ(ENOTDIR, error);
  EXPECT_EQ(0, kwDiskMakePrivateDir((dir_ / "a file" / "below").c_str(), &error));
  EXPECT_EQ(0, kwDiskMakePrivateDir("", &error));
}

TEST_F(PrivateFiles, AFileMovesWholeAndNeverOverAnother) {
  const fs::path from = dir_ / "old.bin", to = dir_ / "new" / "moved.bin";
  fs::create_directories(dir_ / "new");
  std::ofstream(from) << "the save's bytes";
  ASSERT_EQ(0, chmod(from.c_str(), 0644));
  int error = -1;
  ASSERT_EQ(1, kwDiskMoveFile(from.c_str(), to.c_str(), &error)) << std::strerror(error);
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ("the save's bytes", Read(to));
  EXPECT_EQ(0600u, Mode(to));

  std::ofstream(from) << "another";
  EXPECT_EQ(0, kwDiskMoveFile(from.c_str(), to.c_str(), &error));
  EXPECT_EQ(EEXIST, error);
  EXPECT_EQ("another", Read(from));
  EXPECT_EQ("the save's bytes", Read(to));

  EXPECT_EQ(0, kwDiskMoveFile((dir_ / "absent").c_str(), (dir_ / "absent2").c_str(), &error));
  EXPECT_EQ(ENOENT, error);
  EXPECT_FALSE(fs::exists(dir_ / "absent2"));
}

// Across file systems (a build folder elsewhere than the home): copied, then
// the original removed. /dev/shm is a file system of its own where it exists.
TEST_F(PrivateFiles, AFileMovesAcrossFileSystems) {
  struct stat here {}, there {};
  if (stat("/dev/shm", &there) != 0 || stat(dir_.c_str(), &here) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system beside " << dir_;
  const fs::path from = fs::path("/dev/shm") / ("fenzo_move_" + std::to_string(getpid()));
  std::string bytes(20000, 'x');
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 31);
  std::ofstream(from, std::ios::binary) << bytes;
  const fs::path to = dir_ / "moved.bin";
  int error = -1;
  ASSERT_EQ(1, kwDiskMoveFile(from.c_str(), to.c_str(), &error)) << std::strerror(error);
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(bytes, Read(to));
  EXPECT_EQ(0600u, Mode(to));
  fs::remove(from);
}

TEST_F(PrivateFiles, TheReplacingWritesFileIsItsOwnersAlone) {
  const fs::path path = dir_ / "save.bin", temp = dir_ / "save.bin.tmp";
  std::ofstream(path) << "old";
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  int error = 0;
  ASSERT_EQ(kwDiskWriteDone, kwDiskWriteReplacing(path.c_str(), temp.c_str(), "new", 3, nullptr, &error));
  EXPECT_EQ("new", Read(path));
  EXPECT_EQ(0600u, Mode(path));
}

// What may lie at the temporary file's name: a file a crash left is replaced;
// a link (to another user's file, or to nothing yet) and a folder are left as
// they are, their targets untouched, and the file in place keeps its bytes.
TEST_F(PrivateFiles, TheReplacingWriteNeverOpensWhatLiesAtTheTemporaryName) {
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  struct Case {
    const char* what;
    bool goesThrough;
  } cases[] = {{"a file a crash left", true},
               {"a link to another file", false},
               {"a link to nothing yet", false},
               {"a folder", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir_ / "save.bin", temp = dir_ / "save.bin.tmp", target = outside / "target";
    fs::remove_all(temp);
    fs::remove(target);
    std::ofstream(path) << "old";
    const std::string name = c.what;
    if (name == "a file a crash left") std::ofstream(temp) << "half a save";
    if (name == "a link to another file") {
      std::ofstream(target) << "another user's";
      fs::create_symlink(target, temp);
    }
    if (name == "a link to nothing yet") fs::create_symlink(target, temp);
    if (name == "a folder") fs::create_directory(temp);
    int error = 0;
    const int step = kwDiskWriteReplacing(path.c_str(), temp.c_str(), "new", 3, nullptr, &error);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << "the file in place became a link";
    if (c.goesThrough) {
      EXPECT_EQ(kwDiskWriteDone, step) << std::strerror(error);
      EXPECT_EQ("new", Read(path));
      EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
      continue;
    }
    EXPECT_EQ(kwDiskWriteCreate, step);
    EXPECT_EQ(EEXIST, error) << std::strerror(error);
    EXPECT_EQ("old", Read(path));
    EXPECT_TRUE(fs::exists(fs::symlink_status(temp))) << "what lay there was removed";
    if (name == "a link to another file") EXPECT_EQ("another user's", Read(target));
    if (name == "a link to nothing yet") EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "made through the link";
  }
}

}  // namespace
