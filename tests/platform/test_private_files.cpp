// The user's own files: where the data folder is, a folder only its owner may
// enter (made, or tightened), a file moved whole (never over another, across
// file systems too), and the replacing write's file, private to its owner and
// never opened through what another user left at its name, nor shared by two
// writers saving into one folder at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The random parts the write takes for its temporary names, in order (the
// last one again and again).
std::vector<uint64_t> g_randomParts;
size_t g_randomCalls = 0;
uint64_t NextRandomPart() {
  return g_randomParts[std::min(g_randomCalls++, g_randomParts.size() - 1)];
}

// A writer's temporary name beside the stem.
fs::path TempNameOf(const fs::path& stem, long pid, uint64_t random) {
  char tail[48];
  std::snprintf(tail, sizeof tail, ".%ld.%016llx", pid, static_cast<unsigned long long>(random));
  return stem.string() + tail;
}

// The pid of a program that ran and has ended.
long EndedPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// What may lie at a temporary file's name: at the older builds' fixed name,
// or at a name of a writer's own. A file a crash left is removed (one of a
// writer that still runs, or that a writer holds, is not); a link (to another
// user's file, or to nothing yet) and a folder are left as they are, their
// targets untouched. A name the write tries that is taken is never opened:
// the write takes another, or fails when every one it tries is taken, and the
// file in place then keeps its bytes.
TEST_F(PrivateFiles, TheReplacingWriteNeverOpensWhatLiesAtTheTemporaryName) {
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  const fs::path path = dir_ / "save.bin", stem = dir_ / "save.bin.tmp", target = outside / "target";
  const long ended = EndedPid();
  const fs::path endedName = TempNameOf(stem, ended, 0xabc), ownFirst = TempNameOf(stem, getpid(), 0x1111);
  enum Thing { kFile, kLinkToAFile, kLinkToNothing, kFolder };
  struct Case {
    const char* what;
    fs::path at;
    Thing thing;
    bool held;                      // locked by a writer this program cannot see
    std::vector<uint64_t> randoms;  // the write's random parts; none: the system's
    bool cleared, written;
  } cases[] = {
      {"a file a crash of an older build left", stem, kFile, false, {}, true, true},
      {"a link to another file at the older builds' name", stem, kLinkToAFile, false, {}, false, true},
      {"a link to nothing yet at the older builds' name", stem, kLinkToNothing, false, {}, false, true},
      {"a folder at the older builds' name", stem, kFolder, false, {}, false, true},
      {"a file of a writer that has ended", endedName, kFile, false, {}, true, true},
      {"a link at the name of a writer that has ended", endedName, kLinkToAFile, false, {}, false, true},
      {"a folder at the name of a writer that has ended", endedName, kFolder, false, {}, false, true},
      {"a file of a writer that runs", TempNameOf(stem, 1, 0xabc), kFile, false, {}, false, true},
      {"a file an earlier program of this pid left", TempNameOf(stem, getpid(), 0xdef), kFile, false, {}, true, true},
      {"a file a writer holds", endedName, kFile, true, {}, false, true},
      {"a link at the first name the write tries", ownFirst, kLinkToAFile, false, {0x1111, 0x2222}, false, true},
      {"a link at every name the write tries", ownFirst, kLinkToAFile, false, {0x1111}, false, false},
      {"a link to nothing yet at every name the write tries", ownFirst, kLinkToNothing, false, {0x1111}, false,
       false},
      {"a folder at every name the write tries", ownFirst, kFolder, false, {0x1111}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path) << "old";
    int holder = -1;
    if (c.thing == kFile) {
      std::ofstream(c.at) << "half a save";
      if (c.held) {
        holder = open(c.at.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(0, flock(holder, LOCK_EX));
      }
    }
    if (c.thing == kLinkToAFile) {
      std::ofstream(target) << "another user's";
      fs::create_symlink(target, c.at);
    }
    if (c.thing == kLinkToNothing) fs::create_symlink(target, c.at);
    if (c.thing == kFolder) fs::create_directory(c.at);
    g_randomParts = c.randoms;
    g_randomCalls = 0;
    kwDiskSetTempRandom(c.randoms.empty() ? nullptr : NextRandomPart);
    int error = 0;
    const int step = kwDiskWriteReplacing(path.c_str(), stem.c_str(), "new", 3, nullptr, &error);
    kwDiskSetTempRandom(nullptr);
    if (holder >= 0) close(holder);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << "the file in place became a link";
    if (c.written) {
      EXPECT_EQ(kwDiskWriteDone, step) << std::strerror(error);
      EXPECT_EQ("new", Read(path));
    } else {
      EXPECT_EQ(kwDiskWriteCreate, step);
      EXPECT_EQ(EEXIST, error) << std::strerror(error);
      EXPECT_EQ("old", Read(path));
    }
    const fs::file_status left = fs::symlink_status(c.at);
    if (c.cleared) {
      EXPECT_FALSE(fs::exists(left)) << "a crash's file stayed";
    } else if (c.thing == kFile) {
      EXPECT_EQ("half a save", Read(c.at)) << "another writer's file was touched";
    } else {
      EXPECT_EQ(c.thing == kFolder ? fs::file_type::directory : fs::file_type::symlink, left.type())
          << "what lay there was removed";
    }
    if (c.thing == kLinkToAFile) {
      EXPECT_EQ("another user's", Read(target)) << "written through the link";
    }
    if (c.thing == kLinkToNothing) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "made through the link";
    }
    std::vector<std::string> others;
    for (const std::string& name : NamesIn(dir_))
      if (name != "save.bin" && name != "outside" && name != c.at.filename().string()) others.push_back(name);
    EXPECT_EQ(std::vector<std::string>{}, others) << "a temporary file stayed";
    fs::remove_all(c.at);
    fs::remove(target);
  }
}

// ---------------------------------------------------------------------------
// Two writers on one folder: threads of one program and two programs.

// A write's record: its writer and round at its head, then bytes of both.
std::string RaceRecord(int writer, int round) {
  std::string bytes = "writer " + std::to_string(writer) + " round " + std::to_string(round) + "\n";
  while (bytes.size() < 3000) bytes.push_back(static_cast<char>('a' + (writer * 7 + round + bytes.size()) % 26));
  return bytes;
}

// A writer holds this lock from the moment its data is flushed until it has
// read the file back: no other rename comes between its own and the reading.
thread_local int t_renameLock = -1;
thread_local bool t_holding = false;
void HoldRenames(int stage) {
  if (stage != 2 || t_renameLock < 0) return;
  while (flock(t_renameLock, LOCK_EX) != 0 && errno == EINTR) {
  }
  t_holding = true;
}

struct Tally {
  int done = 0, failed = 0, notItsBytes = 0;
  int lastRound = -1;  // the last round that reported success
  std::string firstError;
};

Tally WriteRounds(const fs::path& path, const fs::path& lock, int writer, int rounds) {
  Tally tally;
  t_renameLock = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const std::string temp = path.string() + ".tmp";
  for (int round = 0; round < rounds; round++) {
    const std::string bytes = RaceRecord(writer, round);
    int error = 0;
    const int step = kwDiskWriteReplacing(path.c_str(), temp.c_str(), bytes.data(), bytes.size(), HoldRenames, &error);
    if (step == kwDiskWriteDone) {
      tally.done++;
      tally.lastRound = round;
      if (Read(path) != bytes) tally.notItsBytes++;
    } else {
      if (tally.failed++ == 0)
        tally.firstError = "step " + std::to_string(step) + " (" + std::strerror(error) + ")";
    }
    if (t_holding) flock(t_renameLock, LOCK_UN);
    t_holding = false;
  }
  close(t_renameLock);
  t_renameLock = -1;
  return tally;
}

// Two programs, each with two threads, save their own records into one
// folder at once: every write that says it succeeded put exactly its bytes
// in place, none fails because of the others, the file ends as one writer's
// whole record, and no temporary file stays.
TEST_F(PrivateFiles, WritersSavingIntoOneFolderAtOnceNeverCrossTheirWrites) {
  const fs::path path = dir_ / "save.bin", lockDir = dir_.string() + "_lock", lock = lockDir / "renames";
  fs::create_directories(lockDir);
  const int kRounds = 120, kThreads = 2, kPrograms = 2;
  struct Child {
    pid_t pid;
    int pipe;
  };
  std::vector<Child> children;
  for (int program = 1; program < kPrograms; program++) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      std::vector<Tally> tallies(kThreads);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] { tallies[t] = WriteRounds(path, lock, program * kThreads + t, kRounds); });
      for (std::thread& t : threads) t.join();
      std::string report;  // a line a thread
      for (const Tally& t : tallies)
        report += std::to_string(t.done) + " " + std::to_string(t.failed) + " " + std::to_string(t.notItsBytes) +
                  " " + std::to_string(t.lastRound) + " " + t.firstError + "\n";
      if (write(fds[1], report.data(), report.size()) < 0) _exit(2);
      _exit(0);
    }
    close(fds[1]);
    children.push_back({pid, fds[0]});
  }
  std::vector<Tally> tallies(kThreads * kPrograms);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) threads.emplace_back([&, t] { tallies[t] = WriteRounds(path, lock, t, kRounds); });
  for (std::thread& t : threads) t.join();
  for (size_t c = 0; c < children.size(); c++) {
    std::string text;
    char chunk[512];
    ssize_t n;
    while ((n = read(children[c].pipe, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    close(children[c].pipe);
    int status = 0;
    ASSERT_EQ(children[c].pid, waitpid(children[c].pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    std::istringstream lines(text);
    for (int t = 0; t < kThreads; t++) {
      Tally& tally = tallies[(c + 1) * kThreads + t];
      std::string line;
      std::getline(lines, line);
      std::istringstream in(line);
      in >> tally.done >> tally.failed >> tally.notItsBytes >> tally.lastRound >> std::ws;
      std::getline(in, tally.firstError);
    }
  }
  for (size_t w = 0; w < tallies.size(); w++) {
    SCOPED_TRACE("writer " + std::to_string(w));
    const Tally& t = tallies[w];
    EXPECT_EQ(kRounds, t.done + t.failed);
    EXPECT_EQ(0, t.failed) << "failed because of another writer: " << t.firstError;
    EXPECT_EQ(0, t.notItsBytes) << "said it saved, but put another write's bytes in place";
  }
  // The file is one writer's whole record: the last it said it saved.
  const std::string last = Read(path);
  bool whole = false;
  for (size_t w = 0; w < tallies.size(); w++)
    whole = whole || (tallies[w].lastRound >= 0 && last == RaceRecord(static_cast<int>(w), tallies[w].lastRound));
  EXPECT_TRUE(whole) << "the file is no writer's record: " << last.substr(0, 40);
  EXPECT_EQ(std::vector<std::string>{"save.bin"}, NamesIn(dir_)) << "a temporary file stayed";
  fs::remove_all(lockDir);
}

// The write's own file taken away or replaced after its data are flushed: the
// rename is beaten, and the write does not say it succeeded, nor puts what
// took its file's place over the file.
const fs::path* g_beatenDir = nullptr;
std::string g_beatenHow;
void BeatTheRename(int stage) {
  if (stage != 2) return;
  for (const std::string& name : NamesIn(*g_beatenDir)) {
    if (name.rfind("save.bin.tmp", 0) != 0) continue;
    const fs::path temp = *g_beatenDir / name;
    const fs::path other = *g_beatenDir / "other";
    if (g_beatenHow == "removed") fs::remove(temp);
    if (g_beatenHow == "replaced by another file") {
      std::ofstream(other) << "another write's";
      fs::rename(other, temp);
    }
    if (g_beatenHow == "replaced by a link") {
      fs::remove(temp);
      fs::create_symlink(*g_beatenDir / "elsewhere", temp);
    }
  }
}

TEST_F(PrivateFiles, AWriteWhoseRenameWasBeatenIsNoSuccess) {
  g_beatenDir = &dir_;
  for (const char* how : {"removed", "replaced by another file", "replaced by a link"}) {
    SCOPED_TRACE(how);
    g_beatenHow = how;
    const fs::path path = dir_ / "save.bin";
    std::ofstream(path) << "old";
    std::ofstream(dir_ / "elsewhere") << "elsewhere";
    int error = 0;
    const std::string temp = path.string() + ".tmp";
    EXPECT_NE(kwDiskWriteDone, kwDiskWriteReplacing(path.c_str(), temp.c_str(), "new", 3, BeatTheRename, &error));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << "the file in place became a link";
    EXPECT_EQ("old", Read(path));
    EXPECT_EQ("elsewhere", Read(dir_ / "elsewhere"));
    for (const std::string& name : NamesIn(dir_))
      if (name != "save.bin" && name != "elsewhere") fs::remove(dir_ / name);
  }
  g_beatenDir = nullptr;
}

}  // namespace
