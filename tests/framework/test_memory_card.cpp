// Memory card and save data: the 8198-byte file and its round trip, sizes,
// result codes, every kind of damaged file (kept aside at the start-up's read),
// the user's private save folder and the move of a save from beside the
// program, saves that fail or are killed half way (the previous save stays
// readable), saves from two threads and from two programs on one folder, a
// link planted at the temporary file's name, and a folder, a pipe or a socket
// where the save should be.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <signal.h>
#include <stdlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/framework/checksum.h"
#include "engine/framework/memory_card.h"
#include "platform/platform.h"
#include "tests/framework/test_pack_helpers.h"

using namespace packtest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

const int kRecord = 5242;  // the game's record

std::vector<uint8_t> Record(uint32_t seed) {
  std::vector<uint8_t> r = Pattern(kRecord, false, seed);
  for (size_t i = 0; i < r.size(); i += 97) r[i] = (uint8_t)(seed + i);
  return r;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
  std::fclose(f);
  return bytes;
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Reseal(std::vector<uint8_t>& file) {
  uint16_t crc = kwCrc16(8196, file.data() + 2);
  file[0] = (uint8_t)crc;
  file[1] = (uint8_t)(crc >> 8);
}

class MemoryCard : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("FENZO_SAVE_DIR", dir_.Path().c_str(), 1);
    kwMemCardShutdown();
    kwSetErrorHandler(RecordReport);
    Reports().clear();
    path_ = dir_.Path() + "/tolmiro.bin";
  }
  void TearDown() override {
    kwMemCardShutdown();
    unsetenv("FENZO_SAVE_DIR");
    kwSetErrorHandler(nullptr);
  }
  // Opens the save data into a record that starts as `fill`.
  std::vector<uint8_t> Open(uint8_t fill = 0x11) {
    std::vector<uint8_t> r(kRecord, fill);
    kwOpenSaveData("tolmiro.bin", r.data(), kRecord, "Profile", 3);
    return r;
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(MemoryCard, SizesRoundToTheCard) {
  const int cases[][2] = {{96, 96}, {100, 128}, {1, 32}, {kRecord, 5248}, {0, 0}, {8192, 8192}, {8161, 8192}};
  for (const auto& c : cases) {
    kwSaveDescriptor d = {};
    d.size = c[0];
    EXPECT_EQ(1, kwMemCardSetSize(&d));
    EXPECT_EQ(c[1], d.size) << c[0];
  }
  for (int bad : {8193, -1, 1 << 30}) {
    kwSaveDescriptor d = {};
    d.size = bad;
    EXPECT_EQ(0, kwMemCardSetSize(&d)) << bad;
  }
  EXPECT_EQ(0, kwMemCardSetSize(nullptr));
  // The mount takes only the size set by kwMemCardSetSize.
  kwSaveDescriptor d = {};
  d.size = 100;
  ASSERT_EQ(1, kwMemCardSetSize(&d));
  d.size = 100;
  EXPECT_EQ(0, kwMemCardMount("x.bin", &d));
  EXPECT_EQ(0, kwMemCardMount("x.bin", nullptr));
  d.size = 128;
  std::vector<uint8_t> bound(128, 0xEE);
  d.buffer = bound.data();
  EXPECT_EQ(1, kwMemCardMount(nullptr, &d));
  EXPECT_EQ(dir_.Path() + "/memcard.bin", kwMemCardPath());
  EXPECT_EQ(std::vector<uint8_t>(128, 0), bound);  // cleared over the card size
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

// The one test that mounts without the setting: the only one to put a save
// beside the program (tests of one program run side by side).
TEST_F(MemoryCard, WithoutTheSettingTheSaveLivesInTheUsersPrivateFolder) {
  const std::string beside = std::string(kwPlatformProgramDir()) + "/tolmiro.bin";
  ASSERT_FALSE(kwDiskExists(beside.c_str())) << "a save beside the test program: " << beside;
  struct Cleanup {
    std::string path;
    ~Cleanup() { std::remove(path.c_str()); }
  } cleanup{beside};
  const std::string data = dir_.Path() + "/data", folder = data + "/fenzo";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  unsetenv("FENZO_SAVE_DIR");

  // An older build's save beside the program, none in the folder: moved there once.
  const std::vector<uint8_t> older = Record(3);
  {
    setenv("FENZO_SAVE_DIR", kwPlatformProgramDir(), 1);
    Open();
    ASSERT_EQ(kwMemCardOk, kwSaveData(older.data()));
    kwMemCardShutdown();
    unsetenv("FENZO_SAVE_DIR");
  }
  const std::vector<uint8_t> olderFile = ReadFile(beside);
  ASSERT_EQ(8198u, olderFile.size());
  CaptureStderr();
  EXPECT_EQ(older, Open());
  const std::string told = GetCapturedStderr();
  EXPECT_EQ(folder + "/tolmiro.bin", kwMemCardPath());
  EXPECT_NE(std::string::npos, told.find(beside)) << told;
  EXPECT_NE(std::string::npos, told.find("moved")) << told;
  EXPECT_FALSE(kwDiskExists(beside.c_str()));
  EXPECT_EQ(olderFile, ReadFile(folder + "/tolmiro.bin"));
  EXPECT_EQ(0700u, Mode(folder));
  EXPECT_EQ(0600u, Mode(folder + "/tolmiro.bin"));

  // Saves go there, the player's alone; a second file beside the program stays where it is.
  const std::vector<uint8_t> newer = Record(4);
  ASSERT_EQ(kwMemCardOk, kwSaveData(newer.data()));
  EXPECT_EQ(0600u, Mode(folder + "/tolmiro.bin"));
  dir_.Write("stray.bin", olderFile);
  ASSERT_EQ(0, std::rename((dir_.Path() + "/stray.bin").c_str(), beside.c_str()));
  kwMemCardShutdown();
  EXPECT_EQ(newer, Open());
  EXPECT_EQ(olderFile, ReadFile(beside)) << "moved once only";
  kwMemCardShutdown();

  // A folder made open by others (the online servers' script makes it with
  // its umask) is tightened; what it holds stays.
  ASSERT_EQ(0, chmod(folder.c_str(), 0755));
  ASSERT_EQ(0, mkdir((folder + "/servers").c_str(), 0755));
  EXPECT_EQ(newer, Open());
  EXPECT_EQ(0700u, Mode(folder));
  EXPECT_EQ(0755u, Mode(folder + "/servers"));
  kwMemCardShutdown();

  // The setting still names the folder, taken as it is; no user folder is made.
  const std::string otherData = dir_.Path() + "/other-data";
  setenv("XDG_DATA_HOME", otherData.c_str(), 1);
  setenv("FENZO_SAVE_DIR", dir_.Path().c_str(), 1);
  Open();
  EXPECT_EQ(dir_.Path() + "/tolmiro.bin", kwMemCardPath());
  EXPECT_FALSE(kwDiskExists(otherData.c_str()));
  unsetenv("XDG_DATA_HOME");
}

// The start-up's read of a file that fails its check keeps its bytes aside:
// the next save would overwrite them.
TEST_F(MemoryCard, ADamagedFileIsKeptBesideTheNewSaveAndSaidSo) {
  Open();
  ASSERT_EQ(kwMemCardOk, kwSaveData(Record(6).data()));
  std::vector<uint8_t> damaged = ReadFile(path_);
  damaged[100] ^= 0x20;
  dir_.Write("tolmiro.bin", damaged);
  kwMemCardShutdown();
  CaptureStderr();
  EXPECT_EQ(std::vector<uint8_t>(kRecord, 0x11), Open());
  const std::string told = GetCapturedStderr();
  const std::string kept = path_ + ".damaged";
  EXPECT_NE(std::string::npos, told.find(kept)) << told;
  EXPECT_EQ(damaged, ReadFile(kept));
  const std::vector<uint8_t> fresh = Record(7);
  ASSERT_EQ(kwMemCardOk, kwSaveData(fresh.data()));
  EXPECT_EQ(damaged, ReadFile(kept)) << "the new save beside it";

  // A good file leaves the kept one alone; a file of the wrong size is kept in its place.
  kwMemCardShutdown();
  EXPECT_EQ(fresh, Open());
  EXPECT_EQ(damaged, ReadFile(kept));
  const std::vector<uint8_t> shortFile(100, 0x42);
  dir_.Write("tolmiro.bin", shortFile);
  kwMemCardShutdown();
  CaptureStderr();
  Open();
  EXPECT_NE(std::string::npos, GetCapturedStderr().find(kept));
  EXPECT_EQ(shortFile, ReadFile(kept));
  EXPECT_FALSE(kwDiskExists(path_.c_str()));
}

TEST_F(MemoryCard, RoundTripOfTheGamesRecord) {
  std::vector<uint8_t> fresh = Open();
  EXPECT_EQ(std::vector<uint8_t>(kRecord, 0x11), fresh);  // no file: the defaults stand
  EXPECT_TRUE(AnyReportContains("(null)"));                // reported to the handler, with no text
  const std::vector<uint8_t> saved = Record(5);
  ASSERT_EQ(kwMemCardOk, kwSaveData(saved.data()));

  const std::vector<uint8_t> file = ReadFile(path_);
  ASSERT_EQ(8198u, file.size());
  EXPECT_EQ(0xE7, file[4]);
  const uint32_t packed = file[2] | file[3] << 8;
  ASSERT_GT(packed, 0u);
  ASSERT_LE(packed, 8193u);
  EXPECT_EQ(kwCrc16(8196, file.data() + 2), (uint16_t)(file[0] | file[1] << 8));
  for (size_t i = 5 + packed; i < 8197; ++i) ASSERT_EQ(kwMEMCARD_MASK, file[i]) << i;
  EXPECT_EQ(0, file[8197]);
  // Unpacked by LZO itself: the record, then zeros up to 8192 bytes, all masked.
  std::vector<uint8_t> image(8192);
  lzo_uint n = image.size();
  ASSERT_EQ(LZO_E_OK, lzo1x_decompress_safe(file.data() + 5, packed, image.data(), &n, nullptr));
  ASSERT_EQ(8192u, n);
  for (auto& b : image) b ^= kwMEMCARD_MASK;
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), image.begin()));
  EXPECT_EQ(std::vector<uint8_t>(8192 - kRecord, 0), std::vector<uint8_t>(image.begin() + kRecord, image.end()));

  // Read back: exactly the record's bytes, nothing behind them.
  std::vector<uint8_t> back(kRecord + 16, 0x77);
  EXPECT_EQ(kwMemCardOk, kwMemCardRead(back.data()));
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), back.begin()));
  EXPECT_EQ(std::vector<uint8_t>(16, 0x77), std::vector<uint8_t>(back.begin() + kRecord, back.end()));

  // A later start reads it in kwOpenSaveData.
  kwMemCardShutdown();
  Reports().clear();
  EXPECT_EQ(saved, Open());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MemoryCard, ResultCodes) {
  std::vector<uint8_t> r(kRecord, 1);
  EXPECT_EQ(kwMemCardNotMounted, kwMemCardRead(r.data()));
  EXPECT_EQ(kwMemCardNotMounted, kwMemCardWrite(r.data()));
  EXPECT_EQ(kwMemCardNotMounted, kwMemCardRead(nullptr));
  Open();
  EXPECT_EQ(kwMemCardNoRecord, kwMemCardRead(nullptr));
  EXPECT_EQ(kwMemCardNoRecord, kwMemCardWrite(nullptr));
  EXPECT_EQ(kwMemCardCannotOpen, kwMemCardRead(r.data()));  // no file yet
  // A save directory that does not exist: reported, nothing written.
  kwMemCardShutdown();
  setenv("FENZO_SAVE_DIR", (dir_.Path() + "/missing").c_str(), 1);
  Open();
  CaptureStderr();
  EXPECT_EQ(kwMemCardCannotOpen, kwSaveData(r.data()));
  EXPECT_NE(std::string::npos, GetCapturedStderr().find("cannot create"));
}

TEST_F(MemoryCard, DamagedFilesReadAsMinusFiveAndLeaveTheRecord) {
  Open();
  const std::vector<uint8_t> saved = Record(9);
  ASSERT_EQ(kwMemCardOk, kwSaveData(saved.data()));
  const std::vector<uint8_t> good = ReadFile(path_);
  const uint32_t packed = good[2] | good[3] << 8;

  // A well-sealed file whose packed data unpack to 4096 bytes only.
  std::vector<uint8_t> shortImage(8198, 0);
  {
    std::vector<uint8_t> half(4096, 0x3C), work(LZO1X_1_MEM_COMPRESS);
    lzo_uint len = 0;
    lzo1x_1_compress(half.data(), half.size(), shortImage.data() + 5, &len, work.data());
    shortImage[2] = (uint8_t)len;
    shortImage[3] = (uint8_t)(len >> 8);
    shortImage[4] = 0xE7;
    Reseal(shortImage);
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"8197 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1)});
  std::vector<uint8_t> b = good;
  b.push_back(0);
  cases.push_back({"8199 bytes", b});
  cases.push_back({"empty", {}});
  b = good;
  b[100] ^= 0x20;
  cases.push_back({"byte 100 changed (CRC)", b});
  b = good;
  b[4] = 0xE6;
  Reseal(b);
  cases.push_back({"marker changed, CRC made to fit", b});
  b = good;
  b[4] = 0x00;
  cases.push_back({"marker changed, CRC of the old file", b});
  b = good;
  b[2] = 0x02, b[3] = 0x20;  // 8194
  Reseal(b);
  cases.push_back({"packed length beyond the card", b});
  b = good;
  b[2] = b[3] = 0;
  Reseal(b);
  cases.push_back({"packed length 0", b});
  b = good;
  b[2] = (uint8_t)(packed - 5), b[3] = (uint8_t)((packed - 5) >> 8);
  Reseal(b);
  cases.push_back({"packed data cut short", b});
  cases.push_back({"unpacks to fewer than 8192 bytes", shortImage});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("tolmiro.bin", c.bytes);
    std::vector<uint8_t> r(kRecord, 0x5A);
    EXPECT_EQ(kwMemCardBadFile, kwMemCardRead(r.data()));
    EXPECT_EQ(std::vector<uint8_t>(kRecord, 0x5A), r);
    // kwOpenSaveData keeps the defaults and tells the handler.
    kwMemCardShutdown();
    Reports().clear();
    EXPECT_EQ(std::vector<uint8_t>(kRecord, 0x11), Open());
    EXPECT_TRUE(AnyReportContains("(null)"));
  }
}

// The save's temporary name, of this program's, with the random part given.
std::string TempNameOf(const std::string& path, uint64_t random) {
  char tail[48];
  std::snprintf(tail, sizeof tail, ".tmp.%ld.%016llx", (long)getpid(), (unsigned long long)random);
  return path + tail;
}

// The random parts the saves take for their temporary names, in order (the
// last one again and again).
std::vector<uint64_t> g_randomParts;
size_t g_randomCalls = 0;
uint64_t NextRandomPart() { return g_randomParts[std::min(g_randomCalls++, g_randomParts.size() - 1)]; }
void TakeRandomParts(std::vector<uint64_t> parts) {
  g_randomParts = std::move(parts);
  g_randomCalls = 0;
  kwDiskSetTempRandom(g_randomParts.empty() ? nullptr : NextRandomPart);
}

TEST_F(MemoryCard, FailedSaveKeepsThePreviousOne) {
  Open();
  const std::vector<uint8_t> first = Record(1), second = Record(2);
  ASSERT_EQ(kwMemCardOk, kwSaveData(first.data()));
  // Every temporary name the save tries is taken by a directory: the save cannot be written.
  const std::string taken = TempNameOf(path_, 0x5a);
  TakeRandomParts({0x5a});
  ASSERT_EQ(0, mkdir(taken.c_str(), 0755));
  CaptureStderr();
  EXPECT_NE(kwMemCardOk, kwSaveData(second.data()));
  EXPECT_NE(std::string::npos, GetCapturedStderr().find("tolmiro.bin"));
  std::vector<uint8_t> r(kRecord);
  EXPECT_EQ(kwMemCardOk, kwMemCardRead(r.data()));
  EXPECT_EQ(first, r);
  rmdir(taken.c_str());
  EXPECT_EQ(kwMemCardOk, kwSaveData(second.data()));
  TakeRandomParts({});
  EXPECT_EQ(kwMemCardOk, kwMemCardRead(r.data()));
  EXPECT_EQ(second, r);
}

// Another user of a shared save folder plants links at the temporary files'
// names (the older builds' one, and the first one the save tries): the save
// neither writes through them nor turns the save into a link, and takes a
// name of its own. With every name it tries taken it fails, saying so, and
// the previous save stays.
TEST_F(MemoryCard, ALinkAtTheTemporaryNameIsLeftAloneAndItsTargetKeepsItsBytes) {
  TempDir elsewhere;
  const std::string target = elsewhere.Write("someone-elses.txt", {'m', 'i', 'n', 'e'});
  const std::string older = path_ + ".tmp", first = TempNameOf(path_, 0x11);
  Open();
  const std::vector<uint8_t> saved = Record(11), second = Record(12), third = Record(13);
  ASSERT_EQ(kwMemCardOk, kwSaveData(saved.data()));
  ASSERT_EQ(0, symlink(target.c_str(), older.c_str()));
  ASSERT_EQ(0, symlink(target.c_str(), first.c_str()));
  struct Case {
    const char* what;
    std::vector<uint64_t> randoms;
    const std::vector<uint8_t>& record;
    bool goesThrough;
  } cases[] = {{"the first name taken", {0x11, 0x22}, second, true},
               {"every name taken", {0x11}, third, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TakeRandomParts(c.randoms);
    CaptureStderr();
    const int result = kwSaveData(c.record.data());
    const std::string told = GetCapturedStderr();
    TakeRandomParts({});
    EXPECT_EQ((std::vector<uint8_t>{'m', 'i', 'n', 'e'}), ReadFile(target)) << "written through a link";
    struct stat st {};
    ASSERT_EQ(0, lstat(path_.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the save became a link";
    for (const std::string& link : {older, first}) {
      ASSERT_EQ(0, lstat(link.c_str(), &st)) << link << ": the planted link was removed";
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    std::vector<uint8_t> r(kRecord);
    ASSERT_EQ(kwMemCardOk, kwMemCardRead(r.data()));
    if (c.goesThrough) {
      EXPECT_EQ(kwMemCardOk, result) << told;
      EXPECT_EQ(second, r);
      continue;
    }
    EXPECT_EQ(kwMemCardCannotOpen, result);
    EXPECT_EQ(second, r);
    EXPECT_NE(std::string::npos, told.find(first + " is a link")) << told;
    EXPECT_NE(std::string::npos, told.find("previous save is kept")) << told;
  }
  unlink(older.c_str());
  unlink(first.c_str());
}

// A folder at the save's name: said once at the start, the defaults stand,
// nothing claims a previous save, the folder and what it holds stay.
TEST_F(MemoryCard, AFolderAtTheSavesNameIsSaidOnceAndLeftAsItIs) {
  ASSERT_EQ(0, mkdir(path_.c_str(), 0700));
  const std::string inside = path_ + "/kept.txt";
  ASSERT_EQ(inside, dir_.Write("tolmiro.bin/kept.txt", {'k', 'e', 'p', 't'}));
  CaptureStderr();
  EXPECT_EQ(std::vector<uint8_t>(kRecord, 0x11), Open());
  for (uint32_t seed : {21u, 22u}) EXPECT_NE(kwMemCardOk, kwSaveData(Record(seed).data()));
  const std::string told = GetCapturedStderr();
  EXPECT_NE(std::string::npos, told.find(path_ + ": a folder")) << told;
  size_t lines = 0;
  for (size_t at = told.find(path_); at != std::string::npos; at = told.find(path_, at + 1)) lines++;
  EXPECT_EQ(1u, lines) << "said once:\n" << told;
  EXPECT_EQ(std::string::npos, told.find("previous save")) << told;
  EXPECT_EQ(std::string::npos, told.find("bytes, not")) << told;
  struct stat st {};
  ASSERT_EQ(0, lstat(path_.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ((std::vector<uint8_t>{'k', 'e', 'p', 't'}), ReadFile(inside));
  EXPECT_FALSE(kwDiskExists((path_ + ".damaged").c_str()));
  EXPECT_FALSE(kwDiskExists((path_ + ".tmp").c_str()));
  // Once the folder is gone, saves go through.
  ASSERT_EQ(0, unlink(inside.c_str()));
  ASSERT_EQ(0, rmdir(path_.c_str()));
  const std::vector<uint8_t> saved = Record(23);
  EXPECT_EQ(kwMemCardOk, kwSaveData(saved.data()));
  std::vector<uint8_t> r(kRecord);
  EXPECT_EQ(kwMemCardOk, kwMemCardRead(r.data()));
  EXPECT_EQ(saved, r);
}

// What a start that opens the save left: its exit, its standard error, whether it ended in time.
struct StartRun {
  bool inTime = false;
  int exitCode = -1;
  std::string err;
};

// Opens the save data in a child process, which must be done within `seconds`.
StartRun StartInChild(const std::string& errFile, double seconds) {
  StartRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen(errFile.c_str(), "w", stderr);
    std::vector<uint8_t> r(kRecord, 0x11);
    kwOpenSaveData("tolmiro.bin", r.data(), kRecord, "Profile", 3);
    std::fflush(stderr);
    _exit(r == std::vector<uint8_t>(kRecord, 0x11) ? 0 : 3);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      const std::vector<uint8_t> err = ReadFile(errFile);
      run.err.assign(err.begin(), err.end());
      return run;
    }
    usleep(10000);
  }
  run.inTime = true;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> err = ReadFile(errFile);
  run.err.assign(err.begin(), err.end());
  return run;
}

// Something that is no file where the save should be: a pipe would hold the
// start for ever, a socket cannot be read. Both are said, named and kept aside.
TEST_F(MemoryCard, APipeOrASocketAtTheSavesNameIsKeptAsideWithoutWaiting) {
  struct Case {
    const char* what;
    const char* told;
    mode_t type;
  } cases[] = {{"a named pipe", "a named pipe", S_IFIFO}, {"a socket", "a socket", S_IFSOCK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.type == S_IFIFO) {
      ASSERT_EQ(0, mkfifo(path_.c_str(), 0600));
    } else {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      sockaddr_un address {};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path_.size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, path_.c_str());
      ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
      close(fd);
    }
    const StartRun run = StartInChild(dir_.Path() + "/err.txt", 10.0);
    ASSERT_TRUE(run.inTime) << "the start still waits on " << c.what << " after 10 s\n" << run.err;
    EXPECT_EQ(0, run.exitCode) << "the defaults stand";
    EXPECT_NE(std::string::npos, run.err.find(path_ + ": " + c.told)) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(path_ + ".damaged")) << run.err;
    struct stat st {};
    EXPECT_NE(0, lstat(path_.c_str(), &st)) << "still at the save's name";
    ASSERT_EQ(0, lstat((path_ + ".damaged").c_str(), &st));
    EXPECT_EQ(c.type, st.st_mode & S_IFMT);
    unlink((path_ + ".damaged").c_str());
    unlink(path_.c_str());
  }
}

int g_killStage = 0;
void KillAtStage(int stage) {
  if (stage == g_killStage) raise(SIGKILL);
}

// Runs `body` in a child process and answers whether SIGKILL ended it.
template <typename Body>
bool KilledChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(MemoryCard, KilledInTheMiddleOfASaveLeavesThePreviousSave) {
  Open();
  const std::vector<uint8_t> first = Record(3), second = Record(4);
  ASSERT_EQ(kwMemCardOk, kwSaveData(first.data()));
  for (int stage : {1, 2}) {
    SCOPED_TRACE(stage);
    g_killStage = stage;
    EXPECT_TRUE(KilledChild([&] {
      kwMemCardSetWriteHook(KillAtStage);
      kwSaveData(second.data());
    }));
    std::vector<uint8_t> r(kRecord);
    EXPECT_EQ(kwMemCardOk, kwMemCardRead(r.data()));
    EXPECT_EQ(first, r);
  }
  // Killed at whatever moment a tight loop of saves has reached: always one whole save.
  for (int round = 0; round < 8; ++round) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0;; ++i) kwSaveData((i & 1) ? second.data() : first.data());
    }
    usleep(1000 + 700 * round);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::vector<uint8_t> r(kRecord);
    ASSERT_EQ(kwMemCardOk, kwMemCardRead(r.data())) << "round " << round;
    EXPECT_TRUE(r == first || r == second);
  }
  // The next save clears the temporary files the killed programs left.
  ASSERT_EQ(kwMemCardOk, kwSaveData(first.data()));
  EXPECT_EQ(std::vector<std::string>{"tolmiro.bin"}, NamesIn(dir_.Path()));
}

TEST_F(MemoryCard, SavesAndReadsFromTwoThreads) {
  Open();
  const std::vector<uint8_t> a = Record(6), b = Record(7);
  ASSERT_EQ(kwMemCardOk, kwSaveData(a.data()));
  int failures = 0;
  std::thread writer([&] {
    for (int i = 0; i < 40; ++i)
      if (kwSaveData((i & 1) ? b.data() : a.data()) != kwMemCardOk) ++failures;
  });
  int bad = 0;
  for (int i = 0; i < 40; ++i) {
    std::vector<uint8_t> r(kRecord);
    if (kwMemCardRead(r.data()) != kwMemCardOk || (r != a && r != b)) ++bad;
  }
  writer.join();
  EXPECT_EQ(0, failures);
  EXPECT_EQ(0, bad);
}

// Held by a program from the moment its save is flushed until it has read the
// file back: no other rename comes between its own and the reading.
int g_renameLock = -1;
void HoldRenames(int stage) {
  if (stage == 2) flock(g_renameLock, LOCK_EX);
}

// Two programs on one save folder save their own records many times at once:
// each save that says it succeeded put exactly its file in place, none fails
// because of the other, the save ends as one program's whole last record, and
// no temporary file stays.
TEST_F(MemoryCard, TwoProgramsSavingIntoOneFolderNeverCrossTheirSaves) {
  Open();
  TempDir lockDir;
  const std::string lock = lockDir.Path() + "/renames";
  const int kRounds = 100;
  auto seed = [](int program, int round) { return (uint32_t)(1000 * program + round); };
  struct Child {
    pid_t pid;
    int pipe;
  };
  std::vector<Child> children;
  for (int program = 1; program <= 2; program++) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      g_renameLock = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      kwMemCardSetWriteHook(HoldRenames);
      int failed = 0, notItsFile = 0, last = -1;
      for (int round = 0; round < kRounds; round++) {
        const std::vector<uint8_t> record = Record(seed(program, round));
        if (kwSaveData(record.data()) == kwMemCardOk) {
          const std::vector<uint8_t> image(kwMemCardImage(), kwMemCardImage() + kwMEMCARD_FILE_SIZE);
          if (ReadFile(path_) != image) notItsFile++;
          last = round;
        } else {
          failed++;
        }
        flock(g_renameLock, LOCK_UN);
      }
      const std::string report =
          std::to_string(failed) + " " + std::to_string(notItsFile) + " " + std::to_string(last) + "\n";
      _exit(write(fds[1], report.data(), report.size()) < 0 ? 2 : 0);
    }
    close(fds[1]);
    children.push_back({pid, fds[0]});
  }
  std::vector<int> lasts;
  for (size_t c = 0; c < children.size(); c++) {
    SCOPED_TRACE("program " + std::to_string(c + 1));
    std::string text;
    char chunk[256];
    ssize_t n;
    while ((n = read(children[c].pipe, chunk, sizeof chunk)) > 0) text.append(chunk, (size_t)n);
    close(children[c].pipe);
    int status = 0;
    ASSERT_EQ(children[c].pid, waitpid(children[c].pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int failed = -1, notItsFile = -1, last = -1;
    std::istringstream(text) >> failed >> notItsFile >> last;
    EXPECT_EQ(0, failed) << "saves failed because of the other program";
    EXPECT_EQ(0, notItsFile) << "saves said they succeeded with another file in place";
    lasts.push_back(last);
  }
  std::vector<uint8_t> r(kRecord);
  ASSERT_EQ(kwMemCardOk, kwMemCardRead(r.data()));
  bool whole = false;
  for (size_t c = 0; c < lasts.size(); c++)
    whole = whole || (lasts[c] >= 0 && r == Record(seed((int)c + 1, lasts[c])));
  EXPECT_TRUE(whole) << "the save is neither program's last record";
  EXPECT_EQ(std::vector<std::string>{"tolmiro.bin"}, NamesIn(dir_.Path())) << "a temporary file stayed";
}

}  // namespace
