// The network probe read from a folder laid out as /sys/class/net: each
// interface's kind from its files (a "device" link, a bridge's folder, a tap's
// flags, the loopback type), whether it is up, and its permanent address from
// addr_assign_type; interfaces listed by name, those without an address left out.
// In a network namespace of its own, /sys/class/net may describe the host's
// interfaces: one of the namespace's that shares a name with a host device is
// not taken for it.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "tests/platform/child_report.h"

namespace {

namespace fs = std::filesystem;

struct Row {
  const char* name;
  const char* address;
  int type;           // ARPHRD value
  const char* flags;  // IFF_ bits as the kernel writes them
  int assignType;     // addr_assign_type: 0 permanent, 1 random, 3 set by hand; -1 no file
  bool device, bridge, tun;
  int kind, up, hasPermanent;
};

const Row kRows[] = {
    {"wlan0", "00:1a:2b:3c:4d:02", 1, "0x1003", 0, true, false, false, kwNetPhysical, 1, 1},
    {"eth0", "00:1a:2b:3c:4d:01", 1, "0x1002", 0, true, false, false, kwNetPhysical, 0, 1},
    {"enx001a2b", "3a:9f:10:44:21:07", 1, "0x1003", 3, true, false, false, kwNetPhysical, 1, 0},
    {"eth9", "00:1a:2b:3c:4d:09", 1, "0x1003", -1, true, false, false, kwNetPhysical, 1, 0},
    {"docker0", "02:42:ac:11:00:01", 1, "0x1003", 3, false, true, false, kwNetVirtual, 1, 0},
    {"br-lan", "00:1a:2b:3c:4d:05", 1, "0x1003", 2, true, true, false, kwNetVirtual, 1, 0},
    {"tap0", "7e:00:00:00:00:01", 1, "0x1003", 1, true, false, true, kwNetVirtual, 1, 0},
    {"veth1a2b", "7e:11:22:33:44:55", 1, "0x1003", 1, false, false, false, kwNetVirtual, 1, 0},
    {"vpn0", "52:54:00:00:00:07", 1, "0x1002", 0, false, false, false, kwNetVirtual, 0, 1},
    {"lo", "00:00:00:00:00:00", 772, "0x9", 0, false, false, false, kwNetLoopback, 1, 0},
};

void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text << "\n"; }

class NetProbeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("fenzo_net_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    for (const Row& r : kRows) {
      const fs::path base = dir_ / r.name;
      fs::create_directories(base);
      Write(base / "address", r.address);
      Write(base / "type", std::to_string(r.type));
      Write(base / "flags", r.flags);
      if (r.assignType >= 0) Write(base / "addr_assign_type", std::to_string(r.assignType));
      if (r.device) fs::create_directory_symlink("../../devices/pci0000:00/0000:00:03.0", base / "device");
      if (r.bridge) fs::create_directories(base / "bridge");
      if (r.tun) Write(base / "tun_flags", "0x1002");
    }
    // Left out: no address file, an address of another length, a text.
    fs::create_directories(dir_ / "can0");
    fs::create_directories(dir_ / "ib0");
    Write(dir_ / "ib0" / "address", "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:01:02:03");
    fs::create_directories(dir_ / "sit0");
    Write(dir_ / "sit0" / "address", "none");
    kwProbeSetNetDir(dir_.c_str());
  }
  void TearDown() override {
    kwProbeSetNetDir(nullptr);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

std::string Text(const uint8_t* mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

TEST_F(NetProbeFolder, EachInterfaceWithItsKindStateAndPermanentAddressByName) {
  kwNetInterface found[32];
  const int count = kwProbeDeviceAddresses(found, 32);
  ASSERT_EQ(static_cast<int>(sizeof kRows / sizeof kRows[0]), count);
  for (int i = 0; i + 1 < count; i++) EXPECT_LT(std::strcmp(found[i].name, found[i + 1].name), 0) << found[i].name;
  for (const Row& r : kRows) {
    const kwNetInterface* n = nullptr;
    for (int i = 0; i < count; i++)
      if (!std::strcmp(found[i].name, r.name)) n = &found[i];
    ASSERT_NE(nullptr, n) << r.name;
    EXPECT_EQ(r.kind, n->kind) << r.name;
    EXPECT_EQ(r.up, n->up) << r.name;
    EXPECT_EQ(r.address, Text(n->address)) << r.name;
    EXPECT_EQ(r.hasPermanent, n->hasPermanent) << r.name;
    if (r.hasPermanent) {
      EXPECT_EQ(r.address, Text(n->permanent)) << r.name;
    }
  }
  // A short table takes the first names only.
  EXPECT_EQ(2, kwProbeDeviceAddresses(found, 2));
  EXPECT_STREQ("br-lan", found[0].name);
  EXPECT_STREQ("docker0", found[1].name);
  EXPECT_EQ(0, kwProbeDeviceAddresses(found, 0));
}

TEST_F(NetProbeFolder, AMissingFolderListsNothing) {
  kwProbeSetNetDir((dir_ / "absent").c_str());
  kwNetInterface found[4];
  EXPECT_EQ(0, kwProbeDeviceAddresses(found, 4));
}

// Interfaces given in place of the system: the adapters up first, each in the
// given order; the devices by name.
TEST(NetProbeList, GivenInterfacesAnswerBothProbes) {
  kwNetInterface list[3] = {};
  const char* names[] = {"wlan0", "eth0", "docker0"};
  const int up[] = {0, 1, 1};
  for (int i = 0; i < 3; i++) {
    std::strcpy(list[i].name, names[i]);
    list[i].up = up[i];
  }
  kwProbeSetNetInterfaces(list, 3);
  kwNetInterface found[4];
  ASSERT_EQ(3, kwProbeAdapterAddresses(found, 4));
  EXPECT_STREQ("eth0", found[0].name);
  EXPECT_STREQ("docker0", found[1].name);
  EXPECT_STREQ("wlan0", found[2].name);
  ASSERT_EQ(3, kwProbeDeviceAddresses(found, 4));
  EXPECT_STREQ("docker0", found[0].name);
  EXPECT_STREQ("eth0", found[1].name);
  EXPECT_STREQ("wlan0", found[2].name);
  kwProbeSetNetInterfaces(nullptr, 0);
  ASSERT_GE(kwProbeDeviceAddresses(found, 4), 0);
}

// ---------------------------------------------------------------------------
// A namespace of its own under `unshare -n`: /sys still shows the host's
// interfaces (here a folder laid out as the host's, mounted over
// /sys/class/net), and the namespace makes a veth named as the host's eth0,
// even with its index. Only an interface the namespace has, with the index and
// the address its sysfs entry gives, is described by that entry.

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

void WriteHostFolder(const fs::path& dir) {
  struct Host {
    const char* name;
    const char* address;
    int index, type;
    bool device;
  } hosts[] = {{"lo", "00:00:00:00:00:00", 1, 772, false},
               {"eth0", "00:1a:2b:3c:4d:01", 2, 1, true},
               {"wlan0", "00:1a:2b:3c:4d:02", 7, 1, true}};
  for (const Host& h : hosts) {
    const fs::path base = dir / h.name;
    fs::create_directories(base);
    Write(base / "address", h.address);
    Write(base / "ifindex", std::to_string(h.index));
    Write(base / "type", std::to_string(h.type));
    Write(base / "flags", h.type == 772 ? "0x9" : "0x1003");
    Write(base / "addr_assign_type", "0");
    if (h.device) fs::create_directory_symlink("../../devices/pci0000:00/0000:00:03.0", base / "device");
  }
}

int InNamespaceWithTheHostsFolder(const fs::path& host, FILE* report) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    std::fprintf(report, "the kernel refuses a network namespace here (%s)", std::strerror(errno));
    return fenzo_test::kChildSkipped;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(host.c_str(), "/sys/class/net", nullptr, MS_BIND, nullptr) != 0) {
    std::fprintf(report, "a folder cannot be mounted over /sys/class/net (%s)", std::strerror(errno));
    return fenzo_test::kChildSkipped;
  }
  // The namespace's own: eth0 a veth with the host eth0's index, wlan0 one whose
  // index and address its entry gives (the control: such an entry still counts).
  const char* commands[] = {"ip link add eth0 index 2 type veth peer name peer0 index 12",
                            "ip link add wlan0 index 7 address 00:1a:2b:3c:4d:02 type veth peer name peer1",
                            "ip link set eth0 up"};
  for (const char* command : commands)
    if (!Run(command)) {
      std::fprintf(report, "the kernel refuses: %s", command);
      return fenzo_test::kChildSkipped;
    }
  int failures = 0;
  kwNetInterface found[32];
  for (int source = 0; source < 2; source++) {
    const char* probe = source ? "devices" : "adapters";
    const int count = source ? kwProbeDeviceAddresses(found, 32) : kwProbeAdapterAddresses(found, 32);
    bool wlan = false;
    for (int i = 0; i < count; i++) {
      const kwNetInterface& n = found[i];
      const std::string permanent = n.hasPermanent ? Text(n.permanent) : "";
      if (!std::strcmp(n.name, "eth0") && (n.kind == kwNetPhysical || permanent == "00:1a:2b:3c:4d:01")) {
        std::fprintf(report, "%s: the namespace's veth eth0 passes for the host's (kind %d, permanent %s)\n", probe,
                     n.kind, permanent.c_str());
        failures++;
      }
      if (!std::strcmp(n.name, "wlan0")) {
        wlan = n.kind == kwNetPhysical && permanent == "00:1a:2b:3c:4d:02";
        if (!wlan) std::fprintf(report, "%s: wlan0 is kind %d, permanent %s\n", probe, n.kind, permanent.c_str());
      }
    }
    if (!wlan) {
      std::fprintf(report, "%s: wlan0, which its entry describes, is not a device with its address\n", probe);
      failures++;
    }
  }
  return failures ? 1 : 0;
}

TEST(NetProbeNamespace, AnInterfaceOfTheNamespaceIsNotTakenForTheHostsOfItsName) {
  if (geteuid() != 0) GTEST_SKIP() << "a network namespace of its own needs root";
  const fs::path host = fs::path(testing::TempDir()) / ("fenzo_host_net_" + std::to_string(getpid()));
  fs::remove_all(host);
  WriteHostFolder(host);
  const fenzo_test::ChildReport child =
      fenzo_test::RunInChild([&](FILE* report) { return InNamespaceWithTheHostsFolder(host, report); });
  fs::remove_all(host);
  ASSERT_TRUE(child.exited) << child.text;
  if (child.code == fenzo_test::kChildSkipped) GTEST_SKIP() << child.text;
  EXPECT_EQ(0, child.code) << child.text;
}

}  // namespace
