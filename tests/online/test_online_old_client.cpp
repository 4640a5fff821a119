// A client library that cannot restrict what a server may ask of it (an older
// one) is not used to connect: a server that would ask for the password in
// clear never hears from the client.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "cardgame/online/online_db.h"
#include "tests/online/fake_db_server.h"
#include "tests/online/online_test_support.h"

#ifndef FENZO_OLD_CLIENT
#error FENZO_OLD_CLIENT must name the older kind of client library
#endif

namespace {

TEST(OnlineOldClient, ALibraryWithoutTheRestrictionConnectsNowhere) {
  setenv("FENZO_MYSQL_LIBRARY", FENZO_OLD_CLIENT, 1);
  ASSERT_EQ(kwLoadMySQL(), 1);
  unsetenv("FENZO_MYSQL_LIBRARY");
  OnlineContext client;
  OnlineMakeCurrent(&client);
  onlinetest::FakeDbServer server(onlinetest::FakeDbServer::kSwitchToClearText);
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(DbConnect("127.0.0.1", "fenzo", "Tolmiro-s3cret-42", "fenzo", 3, server.port()), 0);
  EXPECT_EQ(DbIsConnected(), 0);
  DbClose();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a connection made would be taken by now
  EXPECT_FALSE(server.accepted()) << "the client reached the server";
  EXPECT_EQ(server.Received(), "");
  OnlineMakeCurrent(nullptr);
}

}  // namespace
