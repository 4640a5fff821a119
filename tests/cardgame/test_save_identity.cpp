// A save made when the player's name followed the network interface that was
// up is still the player's at the next start, whatever is up then: the game
// starts over a save made under the earlier rule's name with other interfaces
// up, keeps its nickname, options and saved game, and writes it back under the
// name the machine gives now.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
  void TearDown() override {
    kwProbeSetNetInterfaces(nullptr, 0);
    FrontEnd::TearDown();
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
  fenzo_test::ScopedEnv playerId_{"FENZO_PLAYER_ID", nullptr};
};

TEST_P(SaveIdentity, ASaveUnderTheEarlierNameIsKeptAndWrittenUnderTheNewOne) {
  const Move move = Moves()[static_cast<size_t>(GetParam())];
  const InterfaceSet& set = move.started;
  const std::string earlier = move.saved.earlier.empty() ? FallbackName() : "WIN32" + move.saved.earlier;
  static SaveData scratch;
  kwOpenSaveData(SAVEDATA_FILE_NAME, &scratch, SAVEDATA_SIZE, "Fenzo", 0);
  static SaveData made;
  made = PlayersRecord(earlier);
  ASSERT_EQ(kwMemCardOk, kwSaveData(&made));
  kwMemCardShutdown();

  static const kwNetInterface none = {};
  kwProbeSetNetInterfaces(set.interfaces.empty() ? &none : set.interfaces.data(),
                          static_cast<int>(set.interfaces.size()));
  const std::string now = kwSysPlatformName();
  ASSERT_EQ(1, GameStart("MgrProject", ""));
  const SaveData* save = GetSaveData();
  EXPECT_STREQ("LUCIA", save->nickname) << move.saved.what << " to " << set.what;
  EXPECT_STREQ(now.c_str(), save->platformId) << move.saved.what << " to " << set.what;
  const SaveData expected = PlayersRecord(now);
  EXPECT_EQ(0, std::memcmp(&expected, save, sizeof expected)) << move.saved.what << " to " << set.what << ": the record changed beyond its name";

  const SaveData stored = StoredRecord();
  EXPECT_STREQ(now.c_str(), stored.platformId) << move.saved.what << " to " << set.what << ": the new name is on disk already";
  EXPECT_STREQ("LUCIA", stored.nickname) << move.saved.what << " to " << set.what;
}

INSTANTIATE_TEST_SUITE_P(Moves, SaveIdentity, ::testing::Range(0, static_cast<int>(Moves().size())));

// A save of another machine is no save of this player's, whatever it holds.
TEST_F(SaveIdentity, ASaveOfAnotherMachineIsStillReplaced) {
  static SaveData scratch;
  kwOpenSaveData(SAVEDATA_FILE_NAME, &scratch, SAVEDATA_SIZE, "Fenzo", 0);
  static SaveData made;
  made = PlayersRecord("WIN3200:99:88:77:66:55");
  ASSERT_EQ(kwMemCardOk, kwSaveData(&made));
  kwMemCardShutdown();
  const InterfaceSet set = identity_test::WifiUp();
  kwProbeSetNetInterfaces(set.interfaces.data(), static_cast<int>(set.interfaces.size()));
  ASSERT_EQ(1, GameStart("MgrProject", ""));
  EXPECT_STREQ(SAVEDATA_EMPTY_NAME, GetSaveData()->nickname);
  EXPECT_STREQ(kwSysPlatformName(), GetSaveData()->platformId);
}

}  // namespace
