// The client library loaded at run time: missing, or without its entry points,
// the layer stays unusable and every operation fails as when not connected;
// through the start-up's hooks table the same answer reaches DbLoadLibrary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "cardgame/online/online.h"
#include "engine/framework/framework.h"

namespace {

void ExpectUnusable() {
  EXPECT_EQ(DbConnect("127.0.0.1", "fenzo", "", "fenzo", 3, 3306), 0);
  EXPECT_EQ(DbConnectWithSettings(), 0);
  EXPECT_EQ(DbIsConnected(), 0);
  char out[8] = "kept";
  EXPECT_EQ(DbSelectFirst("version", out, sizeof out), 0);
  EXPECT_EQ(DbGetCell("version", out, sizeof out, 0, 0), 0);
  EXPECT_EQ(DbFindRow("version", 0, "262"), -1);
  EXPECT_EQ(DbUpdate("stats", {DbAdd("started", "1")}, {}), 0);
  EXPECT_EQ(DbCountConnections(), 0);
  EXPECT_STREQ(out, "kept");
  DbClose();
}

bool ClientLibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libmariadb") != std::string::npos || line.find("libmysqlclient") != std::string::npos) return true;
  return false;
}

TEST(OnlineLibrary, MissingOrWithoutEntryPointsTheLayerStaysOffline) {
  EXPECT_FALSE(ClientLibraryMapped());  // never linked

  const char* cases[] = {"/nonexistent/libmariadb.so.3", "libm.so.6", "libz.so.1"};
  for (const char* library : cases) {
    SCOPED_TRACE(library);
    setenv("FENZO_MYSQL_LIBRARY", library, 1);
    EXPECT_EQ(kwLoadMySQL(), 0);
    ExpectUnusable();
  }
  // The program's loader, through the hooks table.
  kwFrameworkHooks hooks = *kwFrameworkGetHooks();
  OnlineFillHooks(&hooks);
  kwFrameworkSetHooks(&hooks);
  EXPECT_EQ(DbLoadLibrary(), 0);
  EXPECT_STREQ(OnlineProgram()->BannerText, "TR109");
  // Named again correctly, it loads, and stays loaded.
  setenv("FENZO_MYSQL_LIBRARY", "libmariadb.so.3", 1);
  EXPECT_EQ(DbLoadLibrary(), 1);
  EXPECT_TRUE(ClientLibraryMapped());
  setenv("FENZO_MYSQL_LIBRARY", "/nonexistent/libmariadb.so.3", 1);
  EXPECT_EQ(kwLoadMySQL(), 1);
  unsetenv("FENZO_MYSQL_LIBRARY");
}

}  // namespace
