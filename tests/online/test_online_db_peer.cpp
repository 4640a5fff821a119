// The database client against servers that are not the game's: one on the
// configured port that asks for the password in clear (a tunnel that is down
// and another program on its port, a mistyped host) never gets it, and one
// that answers a statement with a request for a local file gets none of it.
// The game's own server still admits the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cardgame/online/online_db.h"
#include "tests/online/fake_db_server.h"
#include "tests/online/online_test_support.h"

namespace {

using onlinetest::FakeDbServer;

const char kPassword[] = "Tolmiro-s3cret-42";

class DbPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kwLoadMySQL(), 1);
    OnlineMakeCurrent(&client_);
  }
  void TearDown() override {
    DbClose();
    OnlineMakeCurrent(nullptr);
  }
  int Connect(const FakeDbServer& server) { return DbConnect("127.0.0.1", "fenzo", kPassword, "fenzo", 3, server.port()); }
  OnlineContext client_;
};

TEST_F(DbPeer, AServerAskingForThePasswordInClearNeverGetsIt) {
  FakeDbServer server(FakeDbServer::kSwitchToClearText);
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(Connect(server), 0) << "connected through a clear-text switch";
  EXPECT_TRUE(server.WaitForClientEnd(5.0));
  const std::string sent = server.Received();
  ASSERT_TRUE(server.accepted());
  EXPECT_NE(sent.find("fenzo"), std::string::npos) << "the client never answered the greeting";
  EXPECT_EQ(sent.find(kPassword), std::string::npos) << "the password went out in clear";
  EXPECT_EQ(DbIsConnected(), 0);
}

TEST_F(DbPeer, AServerAskingForALocalFileGetsNothingOfIt) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("fenzo_db_peer_" + std::to_string(getpid()) + ".txt");
  const std::string secret = "a line of the player's own file, " + std::to_string(getpid());
  {
    std::ofstream out(file);
    out << secret << "\n";
  }
  FakeDbServer server(FakeDbServer::kAskForLocalFile, file.string());
  ASSERT_GT(server.port(), 0);
  ASSERT_EQ(Connect(server), 1) << "the fake server accepts every client";
  // Any statement: the server answers it with its request for the file.
  EXPECT_EQ(DbCountConnections(), 0);
  DbClose();
  EXPECT_TRUE(server.WaitForClientEnd(5.0));
  std::filesystem::remove(file);
  const std::string sent = server.Received();
  EXPECT_NE(sent.find("threads_connected"), std::string::npos) << "the statement never reached the server";
  EXPECT_EQ(sent.find(secret), std::string::npos) << "the client sent the file";
}

TEST(DbPeerGameServer, TheGamesOwnServerStillAdmitsTheGame) {
  onlinetest::Servers servers;
  ONLINE_REQUIRE_SHARED_SERVERS(servers);
  ASSERT_EQ(kwLoadMySQL(), 1);
  OnlineContext client;
  onlinetest::InitClient(&client, servers, "WIN32db-peer");
  OnlineMakeCurrent(&client);
  EXPECT_EQ(DbConnectWithSettings(), 1);
  EXPECT_GE(DbCountConnections(), 1);
  char latest[32] = "";
  EXPECT_EQ(DbSelectFirst("version", latest, sizeof latest), 1);
  DbClose();
  OnlineMakeCurrent(nullptr);
}

}  // namespace
