// The network probe read from a folder laid out as /sys/class/net: each
// interface's kind from its files (a "device" link, a bridge's folder, a tap's
// flags, the loopback type), whether it is up, and its permanent address from
// addr_assign_type; interfaces listed by name, those without an address left out.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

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

}  // namespace
