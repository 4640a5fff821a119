// The player's identity is chosen once and kept: a save made under a name the
// machine no longer gives (its name once followed the network interface that
// was up, or its devices changed since) is still the player's at the next
// start, whatever is up then, with its nickname, options and saved game, and
// its name is the player's from then on. Over runs of starts on changing
// devices: plugged in, unplugged, renamed, none at all, a namespace's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cardgame/game_main.h"
#include "cardgame/save_record.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"
#include "tests/cardgame/front_end_fixture.h"
#include "tests/framework/interface_sets.h"
#include "tests/platform/scoped_env.h"

namespace {

using identity_test::InterfaceSet;

// A save made under the first set's earlier name; the next start sees the
// second: the laptop moved between cable and Wi-Fi, a bridge or a container's
// veth came up or went down.
struct Move {
  InterfaceSet saved, started;
};

std::vector<Move> Moves() {
  using namespace identity_test;
  return {{CableUp(), WifiUp()},         {WifiUp(), CableUp()},         {BothUpWifiFirst(), BridgeUp()},
          {BridgeUp(), BothUpWifiFirst()}, {VethUpFirst(), AllDown()},    {LibvirtUp(), CableUp()},
          {AllDown(), LibvirtUp()}};
}

std::string FallbackName() {
  uint8_t mac[6];
  kwSysInfoMacFallback(mac);
  char text[18];
  kwSysInfoFormatMac(mac, text);
  return std::string("WIN32") + text;
}

SaveData PlayersRecord(const std::string& platform) {
  SaveData record;
  SaveDataSetFresh(&record, platform.c_str());
  std::strcpy(record.nickname, "LUCIA");
  record.score = 730;
  record.theme = 2;
  record.cardSet = 2;
  record.language = 3;
  record.ruleVariant = 4;
  record.avatar = 7;
  record.savedGame.players = 2;
  record.savedGame.target = 21;
  return record;
}

class SaveIdentity : public fetest::FrontEnd, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    kwSysInfoReset();
    FrontEnd::SetUp();
  }
  void TearDown() override {
    kwProbeSetNetInterfaces(nullptr, 0);
    FrontEnd::TearDown();
    kwSysInfoReset();
  }
  // The file as it is: the record read without its check.
  static SaveData StoredRecord() {
    static SaveData record;
    SaveDataSetFresh(&record, "");
    kwMemCardShutdown();
    kwOpenSaveData(SAVEDATA_FILE_NAME, &record, SAVEDATA_SIZE, "Fenzo", 0);
    kwMemCardShutdown();
    return record;
  }
  static void Use(const InterfaceSet& set) {
    static const kwNetInterface none = {};  // an empty list is not the system's
    kwProbeSetNetInterfaces(set.interfaces.empty() ? &none : set.interfaces.data(),
                            static_cast<int>(set.interfaces.size()));
  }
  // The application ended and started again over a fresh window.
  void Restart() {
    FrontEnd::TearDown();
    FrontEnd::SetUp();
  }
  // A save folder of the test's own that outlives the restarts.
  static std::string OwnSaveFolder(const std::string& what) {
    const std::string folder = testing::TempDir() + "fenzo_identity_" + std::to_string(getpid()) + "_" +
                               std::to_string(std::hash<std::string>()(what));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }
  fenzo_test::ScopedEnv playerId_{"FENZO_PLAYER_ID", nullptr};
};

TEST_P(SaveIdentity, ASaveUnderTheEarlierNameIsKeptUnderItsName) {
  const Move move = Moves()[static_cast<size_t>(GetParam())];
  const InterfaceSet& set = move.started;
  const std::string earlier = move.saved.earlier.empty() ? FallbackName() : "WIN32" + move.saved.earlier;
  static SaveData scratch;
  kwOpenSaveData(SAVEDATA_FILE_NAME, &scratch, SAVEDATA_SIZE, "Fenzo", 0);
  static SaveData made;
  made = PlayersRecord(earlier);
  ASSERT_EQ(kwMemCardOk, kwSaveData(&made));
  kwMemCardShutdown();

  Use(set);
  ASSERT_EQ(1, GameStart("MgrProject", ""));
  const std::string what = std::string(move.saved.what) + " to " + set.what;
  const SaveData* save = GetSaveData();
  EXPECT_STREQ("LUCIA", save->nickname) << what;
  EXPECT_EQ(0, std::memcmp(&made, save, sizeof made)) << what << ": the record changed";
  EXPECT_EQ(earlier, kwSysPlatformName()) << what << ": the save's name is the player's";
  EXPECT_EQ(earlier, "WIN32" + std::string(GameSysInfo()->macAddress)) << what << ": the game's own copy too";
  const SaveData stored = StoredRecord();
  EXPECT_STREQ(earlier.c_str(), stored.platformId) << what;
  EXPECT_STREQ("LUCIA", stored.nickname) << what;
}

INSTANTIATE_TEST_SUITE_P(Moves, SaveIdentity, ::testing::Range(0, static_cast<int>(Moves().size())));

// A save is no save of this player's when the setting names another player,
// or when someone else's file lies in the folder: replaced, as before.
TEST_F(SaveIdentity, ASaveUnderAnotherNameIsReplacedWhenTheSettingOrTheFilesOwnerSaySo) {
  struct Case {
    const char* what;
    const char* playerId;
    bool othersFile;
  } cases[] = {{"the setting names the player", "ana", false}, {"another user's file", nullptr, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.othersFile && geteuid() != 0) {
      std::printf("[ SKIPPED  ] %s: giving a file to another user needs root\n", c.what);
      continue;
    }
    playerId_.Set(c.playerId);
    kwSysInfoReset();
    static SaveData scratch;
    kwOpenSaveData(SAVEDATA_FILE_NAME, &scratch, SAVEDATA_SIZE, "Fenzo", 0);
    static SaveData made;
    made = PlayersRecord("WIN3200:99:88:77:66:55");
    ASSERT_EQ(kwMemCardOk, kwSaveData(&made));
    const std::string path = kwMemCardPath();
    kwMemCardShutdown();
    if (c.othersFile) ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
    Use(identity_test::WifiUp());
    const std::string now = kwSysPlatformName();
    ASSERT_EQ(1, GameStart("MgrProject", ""));
    EXPECT_STREQ(SAVEDATA_EMPTY_NAME, GetSaveData()->nickname);
    EXPECT_EQ(now, kwSysPlatformName());
    EXPECT_STREQ(now.c_str(), GetSaveData()->platformId);
    Restart();
    std::remove(path.c_str());
  }
}

// ---------------------------------------------------------------------------
// Runs of starts: the save made at the first, each later start on the devices
// the machine has then. Every start shows the first start's identity, nickname
// and theme.

struct StartsRun {
  const char* what;
  std::vector<InterfaceSet> starts;
};

InterfaceSet Devices(const char* what, std::vector<kwNetInterface> interfaces) {
  return {what, std::move(interfaces), "", ""};
}

std::vector<StartsRun> StartsRuns() {
  using namespace identity_test;
  const Mac wifi = {{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x02}}, usb = {{0x00, 0xe0, 0x4c, 0x68, 0x00, 0x01}};
  const kwNetInterface wlp = Interface("wlp2s0", kwNetPhysical, 1, wifi, 1, wifi);
  const kwNetInterface enx = Interface("enx00e04c680001", kwNetPhysical, 1, usb, 1, usb);
  const kwNetInterface enp = Interface("enp3s0", kwNetPhysical, 1, kEth0, 1, kEth0);  // eth0 renamed
  const kwNetInterface nsEth0 = Interface("eth0", kwNetVirtual, 1, kVeth);             // a namespace's veth
  const InterfaceSet laptop = Devices("Wi-Fi", {Lo(), wlp});
  const InterfaceSet usbToo = Devices("Wi-Fi and a USB device", {Lo(), enx, wlp});
  const InterfaceSet none = Devices("no device at all", {});
  const InterfaceSet both = Devices("cable and Wi-Fi", {Lo(), Eth0(1), Wlan0(1)});
  const InterfaceSet wlanOnly = Devices("the cable's card removed", {Lo(), Wlan0(1)});
  const InterfaceSet renamed = Devices("the cable renamed", {Lo(), enp, Wlan0(1)});
  const InterfaceSet inside = Devices("inside a namespace", {Lo(), nsEth0});
  return {
      {"a Wi-Fi laptop", {laptop, usbToo, laptop, none, laptop}},
      {"a card removed and put back", {both, wlanOnly, both, wlanOnly}},
      {"a card renamed, another plugged in", {both, renamed, Devices("a USB device too", {Lo(), enx, enp, Wlan0(1)})}},
      {"out of a namespace and into one", {both, inside, both}},
      {"made in a namespace", {inside, both, inside}},
      {"made with no device", {none, laptop, usbToo}},
  };
}

TEST_F(SaveIdentity, TheIdentityOfTheFirstStartStaysOverTheDevicesThatCome) {
  for (const StartsRun& run : StartsRuns()) {
    SCOPED_TRACE(run.what);
    const std::string folder = OwnSaveFolder(run.what);
    std::string identity;
    for (size_t i = 0; i < run.starts.size(); i++) {
      const InterfaceSet& set = run.starts[i];
      SCOPED_TRACE(set.what);
      Restart();
      setenv("FENZO_SAVE_DIR", folder.c_str(), 1);
      kwSysInfoReset();  // a new run of the program works its system information out again
      Use(set);
      ASSERT_EQ(1, GameStart("MgrProject", ""));
      SaveData* save = GetSaveData();
      if (i == 0) {
        identity = kwSysPlatformName();
        std::strcpy(save->nickname, "LUCIA");
        save->theme = 3;
        std::lock_guard<std::recursive_mutex> hold(kwSaveDataLock());
        ASSERT_EQ(kwMemCardOk, kwSaveData(save));
        continue;
      }
      EXPECT_EQ(identity, kwSysPlatformName());
      EXPECT_STREQ(identity.c_str(), save->platformId);
      EXPECT_STREQ("LUCIA", save->nickname);
      EXPECT_EQ(3, static_cast<int>(save->theme));
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
