// The player's identity ("WIN32" and an address) stays the same whatever
// network interfaces are up: over tables of interface sets given through the
// probes, and in a network namespace of the test's own where the kernel makes
// veth, bridge, tap and macvlan interfaces come and go. Once kept beside the
// save it names the player whatever devices come and go, and read once a run
// it names the player for the rest of the run whatever becomes of its file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/framework/memory_card.h"
#include "engine/framework/platform_glue.h"
#include "engine/framework/sysinfo.h"
#include "platform/platform.h"
#include "tests/framework/interface_sets.h"
#include "tests/platform/child_report.h"
#include "tests/platform/scoped_env.h"

namespace {

using identity_test::InterfaceSet;

std::string FallbackText() {
  uint8_t mac[6];
  kwSysInfoMacFallback(mac);
  char text[18];
  kwSysInfoFormatMac(mac, text);
  return text;
}

std::string NameOf(const std::string& address) { return "WIN32" + (address.empty() ? FallbackText() : address); }

namespace fs = std::filesystem;

class PlayerIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    // A save folder of the test's own, empty: no identity kept elsewhere reaches it.
    folder_ = fs::path(testing::TempDir()) / ("fenzo_identity_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    saveDir_.Set(folder_.c_str());
    kwMemCardShutdown();
    kwSysInfoReset();
  }
  void TearDown() override {
    kwProbeSetNetInterfaces(nullptr, 0);
    kwSysInfoReset();
    fs::remove_all(folder_);
  }
  std::string Kept() const {
    std::ifstream in(folder_ / KW_IDENTITY_FILE);
    std::string line;
    std::getline(in, line);
    return line;
  }
  fs::path folder_;
  fenzo_test::ScopedEnv saveDir_{"FENZO_SAVE_DIR", nullptr};
  static void Use(const InterfaceSet& set) {
    static const kwNetInterface none = {};  // an empty list is not the system's
    kwProbeSetNetInterfaces(set.interfaces.empty() ? &none : set.interfaces.data(),
                            static_cast<int>(set.interfaces.size()));
  }
  static std::vector<InterfaceSet> AllSets() {
    std::vector<InterfaceSet> sets = identity_test::LaptopSets();
    for (const InterfaceSet& s : identity_test::OtherMachineSets()) sets.push_back(s);
    return sets;
  }
  fenzo_test::ScopedEnv playerId_{"FENZO_PLAYER_ID", nullptr};
};

TEST_F(PlayerIdentity, OneMachineKeepsOneNameWhateverIsUp) {
  for (const InterfaceSet& set : AllSets()) {
    Use(set);
    EXPECT_EQ(NameOf(set.identity), kwSysPlatformName()) << set.what;
  }
}

TEST_F(PlayerIdentity, ThePlayerIdSettingGoesBeforeEveryInterface) {
  setenv("FENZO_PLAYER_ID", "ana", 1);
  for (const InterfaceSet& set : AllSets()) {
    Use(set);
    EXPECT_STREQ("WIN32ana", kwSysPlatformName()) << set.what;
  }
}

// The names a save of this machine may carry: the one the earlier rule gave
// under each set is among them; none while the setting names the player.
TEST_F(PlayerIdentity, TheFormerNamesHoldTheEarlierRulesPick) {
  char names[kwSYS_FORMER_NAMES_MAX][kwSYS_PLATFORM_NAME_SIZE];
  for (const InterfaceSet& set : AllSets()) {
    Use(set);
    const int count = kwSysPlatformFormerNames(names, kwSYS_FORMER_NAMES_MAX);
    bool found = false;
    for (int i = 0; i < count; i++) found = found || NameOf(set.earlier) == names[i];
    EXPECT_TRUE(found) << set.what << ": " << NameOf(set.earlier) << " not among " << count;
    for (int i = 0; i < count; i++) EXPECT_STRNE("WIN3200:00:00:00:00:00", names[i]) << set.what;
  }
  setenv("FENZO_PLAYER_ID", "ana", 1);
  Use(identity_test::LaptopSets()[1]);
  EXPECT_EQ(0, kwSysPlatformFormerNames(names, kwSYS_FORMER_NAMES_MAX));
}

// Kept at a first start, the identity names the player at every later start,
// whatever devices the machine has then; the setting still goes first.
TEST_F(PlayerIdentity, AKeptIdentityNamesThePlayerWhateverDevicesCome) {
  const std::vector<InterfaceSet> sets = AllSets();
  for (const InterfaceSet& first : sets) {
    SCOPED_TRACE(first.what);
    fs::remove(folder_ / KW_IDENTITY_FILE);
    kwSysInfoReset();
    Use(first);
    const std::string name = kwSysPlatformName();
    ASSERT_EQ(NameOf(first.identity), name);
    ASSERT_EQ(1, kwSysKeepPlatformName(name.c_str()));
    EXPECT_EQ(name.substr(5), Kept());
    struct stat st {};
    ASSERT_EQ(0, stat((folder_ / KW_IDENTITY_FILE).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    for (const InterfaceSet& later : sets) {
      kwSysInfoReset();  // a later start
      Use(later);
      EXPECT_EQ(name, kwSysPlatformName()) << later.what;
    }
  }
  setenv("FENZO_PLAYER_ID", "ana", 1);
  const std::string kept = Kept();
  EXPECT_STREQ("WIN32ana", kwSysPlatformName());
  EXPECT_EQ(0, kwSysKeepPlatformName("WIN32ana")) << "nothing is kept while the setting names the player";
  EXPECT_EQ(kept, Kept());
}

// Only a text a player may have is kept, and only the user's own private file
// is taken (said once); a folder where it cannot be written keeps it for the run.
TEST_F(PlayerIdentity, TheKeptFileIsTakenOnlyWhenItIsThePlayersAndHoldsAnIdentity) {
  Use(identity_test::WifiUp());
  const std::string devices = NameOf(identity_test::WifiUp().identity);
  for (const char* refused : {"LINUX00:1a:2b:3c:4d:02", "WIN32", "WIN32Paul", "WIN32a b", ""})
    EXPECT_EQ(0, kwSysKeepPlatformName(refused)) << refused;
  EXPECT_EQ(0, kwSysKeepPlatformName(nullptr));
  EXPECT_FALSE(fs::exists(folder_ / KW_IDENTITY_FILE));
  struct Case {
    const char* what;
    std::string text;
    unsigned mode;
  } cases[] = {{"a seat marker", "Paul\n", 0600},
               {"a blank", "00:1a 2b\n", 0600},
               {"open to others", "02:00:00:00:00:07\n", 0644},
               {"too long", std::string(70, 'a'), 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwSysInfoReset();
    std::ofstream(folder_ / KW_IDENTITY_FILE) << c.text;
    ASSERT_EQ(0, chmod((folder_ / KW_IDENTITY_FILE).c_str(), c.mode));
    testing::internal::CaptureStderr();
    EXPECT_EQ(devices, kwSysPlatformName());
    EXPECT_EQ(devices, kwSysPlatformName());
    const std::string told = testing::internal::GetCapturedStderr();
    const std::string path = (folder_ / KW_IDENTITY_FILE).string();
    EXPECT_NE(std::string::npos, told.find(path + ": ")) << told;
    EXPECT_EQ(told.find(path), told.rfind(path)) << "said once:\n" << told;
  }
  // Kept over the refused file.
  ASSERT_EQ(1, kwSysKeepPlatformName("WIN3202:00:00:00:00:2a"));
  EXPECT_EQ("02:00:00:00:00:2a", Kept());
  EXPECT_STREQ("WIN3202:00:00:00:00:2a", kwSysPlatformName());

  // No folder to write it in: it names the player in this run, and is said.
  kwSysInfoReset();
  saveDir_.Set((folder_ / "absent").c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, kwSysKeepPlatformName("WIN3202:00:00:00:00:2b"));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("in this run only"));
  EXPECT_STREQ("WIN3202:00:00:00:00:2b", kwSysPlatformName());
  kwSysInfoReset();
  EXPECT_EQ(devices, kwSysPlatformName()) << "a later run";
}

// Read once in a run, the kept identity names the player for the rest of it,
// whatever becomes of its file: removed, made a folder, opened to others,
// spoilt, unreadable, or no file handle left to open it with.
TEST_F(PlayerIdentity, TheKeptIdentityIsReadOnceARun) {
  Use(identity_test::WifiUp());
  const std::string devices = NameOf(identity_test::WifiUp().identity);
  const std::string kept = "WIN3202:00:00:00:00:31";
  ASSERT_NE(devices, kept);
  const fs::path file = folder_ / KW_IDENTITY_FILE;
  struct Case {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"removed", [&] { fs::remove(file); }},
      {"made a folder", [&] { fs::remove(file), fs::create_directory(file); }},
      {"opened to others", [&] { chmod(file.c_str(), 0644); }},
      {"spoilt", [&] { std::ofstream(file) << "Paul\n"; }},
      {"unreadable", [&] { chmod(file.c_str(), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kwSysInfoReset();  // a new run
    fs::remove_all(file);
    std::ofstream(file) << kept.substr(5) << "\n";
    ASSERT_EQ(0, chmod(file.c_str(), 0600));
    ASSERT_EQ(kept, kwSysPlatformName());
    c.spoil();
    testing::internal::CaptureStderr();
    EXPECT_EQ(kept, kwSysPlatformName()) << "asked again";
    EXPECT_EQ(kept, kwSysPlatformName()) << "and again";
    testing::internal::GetCapturedStderr();
  }
  fs::remove_all(file);
  kwSysInfoReset();
  EXPECT_EQ(devices, kwSysPlatformName()) << "a later run without the file";

  // No file handle left: in a child of its own, whose limit is the lowest free descriptor.
  std::ofstream(file) << kept.substr(5) << "\n";
  ASSERT_EQ(0, chmod(file.c_str(), 0600));
  kwSysInfoReset();
  const fenzo_test::ChildReport child = fenzo_test::RunInChild([&](FILE* report) {
    const std::string first = kwSysPlatformName();
    const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct rlimit limit {};
    if (lowest < 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) return fenzo_test::kChildSkipped;
    close(lowest);
    limit.rlim_cur = static_cast<rlim_t>(lowest);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || open(file.c_str(), O_RDONLY | O_CLOEXEC) >= 0 || errno != EMFILE) {
      std::fprintf(report, "the descriptors cannot be used up here");
      return fenzo_test::kChildSkipped;
    }
    const std::string again = kwSysPlatformName();
    if (first == kept && again == kept) return 0;
    std::fprintf(report, "first %s, then %s without a file handle", first.c_str(), again.c_str());
    return 1;
  });
  ASSERT_TRUE(child.exited) << child.text;
  if (child.code == fenzo_test::kChildSkipped) GTEST_SKIP() << child.text;
  EXPECT_EQ(0, child.code) << child.text;
}

// ---------------------------------------------------------------------------
// A real network namespace: the child process makes one of its own (with
// /sys mounted again, so /sys/class/net shows it), then adds interfaces.

// Runs a command quietly; true when it succeeded.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// In the child: the namespace and the steps; what went wrong goes to `report`.
int InOwnNamespace(FILE* report) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    std::fprintf(report, "the kernel refuses a network namespace here (%s)", std::strerror(errno));
    return fenzo_test::kChildSkipped;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || umount2("/sys", MNT_DETACH) != 0 ||
      mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
    std::fprintf(report, "/sys cannot be mounted for the namespace (%s)", std::strerror(errno));
    return fenzo_test::kChildSkipped;
  }
  if (!Run("ip link show lo")) {
    std::fprintf(report, "no ip command");
    return fenzo_test::kChildSkipped;
  }
  kwSysInfoReset();
  const std::string expected = NameOf("");  // virtual interfaces only: the machine-id stand-in
  struct Step {
    const char* what;
    const char* command;
    std::map<std::string, int> kinds;  // what the probe must tell of each interface
  } steps[] = {
      {"loopback alone", "true", {{"lo", kwNetLoopback}}},
      {"a veth pair, down", "ip link add veth0 type veth peer name veth1",
       {{"lo", kwNetLoopback}, {"veth0", kwNetVirtual}, {"veth1", kwNetVirtual}}},
      {"the veth pair up", "ip link set lo up && ip link set veth0 up && ip link set veth1 up", {}},
      {"a bridge up", "ip link add docker0 type bridge && ip link set docker0 up", {{"docker0", kwNetVirtual}}},
      {"a tap up", "ip tuntap add dev tap0 mode tap && ip link set tap0 up", {{"tap0", kwNetVirtual}}},
      {"a macvlan up", "ip link add link veth1 name mv0 type macvlan && ip link set mv0 up", {{"mv0", kwNetVirtual}}},
      {"an address set by hand", "ip link set veth0 address 02:11:22:33:44:55", {}},
  };
  int failures = 0;
  for (const Step& step : steps) {
    if (!Run(step.command)) {
      std::fprintf(report, "the kernel refuses: %s", step.command);
      return fenzo_test::kChildSkipped;
    }
    const std::string name = kwSysPlatformName();
    if (name != expected) {
      std::fprintf(report, "%s: %s, not %s\n", step.what, name.c_str(), expected.c_str());
      failures++;
    }
    kwNetInterface found[32];
    for (int source = 0; source < 2; source++) {
      const int count = source ? kwProbeDeviceAddresses(found, 32) : kwProbeAdapterAddresses(found, 32);
      for (const auto& kind : step.kinds) {
        int seen = -1;
        for (int i = 0; i < count; i++)
          if (kind.first == found[i].name) seen = found[i].kind;
        if (seen != kind.second) {
          std::fprintf(report, "%s: %s is kind %d, not %d (%s)\n", step.what, kind.first.c_str(), seen, kind.second,
                       source ? "devices" : "adapters");
          failures++;
        }
      }
      for (int i = 0; i + 1 < count && source == 1; i++)
        if (std::strcmp(found[i].name, found[i + 1].name) >= 0) {
          std::fprintf(report, "devices out of name order: %s before %s\n", found[i].name, found[i + 1].name);
          failures++;
        }
    }
  }
  // The earlier rule took the first interface up: a save made then is still this player's.
  char names[kwSYS_FORMER_NAMES_MAX][kwSYS_PLATFORM_NAME_SIZE];
  const int count = kwSysPlatformFormerNames(names, kwSYS_FORMER_NAMES_MAX);
  bool found = false;
  for (int i = 0; i < count; i++) found = found || std::strcmp(names[i], "WIN3202:11:22:33:44:55") == 0;
  if (!found) {
    std::fprintf(report, "the veth's address is not among the %d former names\n", count);
    failures++;
  }
  return failures ? 1 : 0;
}

TEST(PlayerIdentityNamespace, VirtualInterfacesComingAndGoingLeaveTheNameAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "a network namespace of its own needs root";
  const fenzo_test::ScopedEnv noId("FENZO_PLAYER_ID", nullptr);
  const fs::path folder = fs::path(testing::TempDir()) / ("fenzo_identity_ns_" + std::to_string(getpid()));
  fs::create_directories(folder);  // empty: no identity kept there
  const fenzo_test::ScopedEnv saveDir("FENZO_SAVE_DIR", folder.c_str());
  const fenzo_test::ChildReport child = fenzo_test::RunInChild(InOwnNamespace);
  fs::remove_all(folder);
  ASSERT_TRUE(child.exited) << child.text;
  if (child.code == fenzo_test::kChildSkipped) GTEST_SKIP() << child.text;
  EXPECT_EQ(0, child.code) << child.text;
}

}  // namespace
