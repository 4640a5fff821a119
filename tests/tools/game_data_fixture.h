// The built packs mounted as the program mounts them: the pack built into the
// program first, then "resource.dat" from the build folder. Whatever a test asks
// for must be there: a test ends with no file-layer miss.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/framework/framework.h"
#include "tests/framework/test_pack_helpers.h"

// Starts the file layer with both packs mounted and no miss recorded.
inline void MountGamePacks() {
  ASSERT_TRUE(packtest::StartFileSys());
  kwPackSetEmbedded(kwEmbeddedPackData, kwEmbeddedPackSize);
  ASSERT_EQ(1, kwPackMountEmbedded());
  ASSERT_EQ(1, kwPackMount(FENZO_RESOURCE_DAT)) << FENZO_RESOURCE_DAT;
  kwFileMissesClear();
}

inline void ExpectNoMiss() {
  EXPECT_EQ(0, kwFileMissCount()) << "first miss: " << (kwFileMissName(0) ? kwFileMissName(0) : "");
}

class GameData : public ::testing::Test {
 protected:
  void SetUp() override {
    kwSetErrorHandler(packtest::RecordReport);
    packtest::Reports().clear();
    MountGamePacks();
  }
  void TearDown() override {
    ExpectNoMiss();
    kwFileSysShutdown();
    kwSetErrorHandler(nullptr);
  }
};
