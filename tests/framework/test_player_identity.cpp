// The player's identity ("WIN32" and an address) stays the same whatever
// network interfaces are up: over tables of interface sets given through the
// probes, and in a network namespace of the test's own where the kernel makes
// veth, bridge, tap and macvlan interfaces come and go.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/framework/platform_glue.h"
#include "engine/framework/sysinfo.h"
#include "platform/platform.h"
#include "tests/framework/interface_sets.h"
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

class PlayerIdentity : public ::testing::Test {
 protected:
  void SetUp() override { kwSysInfoReset(); }
  void TearDown() override {
    kwProbeSetNetInterfaces(nullptr, 0);
    kwSysInfoReset();
  }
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

// ---------------------------------------------------------------------------
// A real network namespace: the child process makes one of its own (with
// /sys mounted again, so /sys/class/net shows it), then adds interfaces.

const int kSkipped = 77;

// Runs a command quietly; true when it succeeded.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// In the child: the namespace and the steps; what went wrong goes to `report`.
int InOwnNamespace(FILE* report) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    std::fprintf(report, "the kernel refuses a network namespace here (%s)", std::strerror(errno));
    return kSkipped;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || umount2("/sys", MNT_DETACH) != 0 ||
      mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
    std::fprintf(report, "/sys cannot be mounted for the namespace (%s)", std::strerror(errno));
    return kSkipped;
  }
  if (!Run("ip link show lo")) {
    std::fprintf(report, "no ip command");
    return kSkipped;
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
      return kSkipped;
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
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    FILE* report = fdopen(fds[1], "w");
    const int code = InOwnNamespace(report);
    std::fclose(report);
    _exit(code);
  }
  close(fds[1]);
  std::string report;
  char chunk[512];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) report.append(chunk, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << report;
  if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << report;
  EXPECT_EQ(0, WEXITSTATUS(status)) << report;
}

}  // namespace
