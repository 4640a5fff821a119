// The save record through the real save file: what the game writes with
// kwSaveData comes back byte for byte at the next start, and a file from
// another player's machine gives the replacement defaults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "cardgame/save_record.h"
#include "engine/framework/framework.h"

namespace {

const char* kPlatform = "WIN32test-player";

// The record alone: its identifier never names the player here.
int ReadStore(void* record, size_t size) {
  // Returns 0 whether or not a file was found, so the tests can judge only by SaveDataLoad's
  // result and the bytes left in the record.
  kwOpenSaveData(SAVEDATA_FILE_NAME, record, static_cast<int>(size), "Fenzo", 0);
  return 0;
}

class SaveFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs side by side from sharing a save.
    dir_ = std::filesystem::temp_directory_path() /
           ("fenzo_save_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    setenv("FENZO_SAVE_DIR", dir_.c_str(), 1);
    kwSetErrorHandler(core_Nop);
    // Closes whatever an earlier test in this process left open, so the next open looks in the new
    // folder.
    kwMemCardShutdown();
  }
  void TearDown() override {
    kwMemCardShutdown();
    kwSetErrorHandler(nullptr);
    unsetenv("FENZO_SAVE_DIR");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

SaveData PlayedRecord() {
  SaveData record;
  SaveDataSetFresh(&record, kPlatform);
  std::strcpy(record.nickname, "Lucia");
  record.score = 1234;
  record.level = 3;
  record.language = 2;
  record.ruleVariant = 5;
  record.cardSet = 2;
  record.topThree[1].score = 999;
  std::strcpy(record.topThree[1].name, "Marco");
  // Gives 1, 8, 15 and so on, wrapping from 253 (i = 36) to 4 (i = 37). As 7 is odd, values repeat
  // only after 256 bytes, so a shifted or zeroed stretch shows up in the comparison.
  for (size_t i = 0; i < sizeof record.savedGame; ++i)
    reinterpret_cast<uint8_t*>(&record.savedGame)[i] = static_cast<uint8_t>(i * 7 + 1);
  return record;
}

TEST_F(SaveFile, WhatIsSavedComesBackByteForByteAtTheNextStart) {
  // Load before saving even with no file there: kwSaveData takes only a record, and the file's
  // name and size come from the open inside ReadStore.
  SaveData first;
  ASSERT_EQ(SaveDataLoad(&first, kPlatform, ReadStore), 1) << "no file yet: fresh defaults stand";
  SaveData played = PlayedRecord();
  ASSERT_EQ(kwSaveData(&played), kwMemCardOk);
  EXPECT_EQ(std::filesystem::file_size(dir_ / SAVEDATA_FILE_NAME), uintmax_t(kwMEMCARD_FILE_SIZE));

  kwMemCardShutdown();  // a new run of the program
  SaveData loaded;
  // Filled with a pattern so that a byte the load never writes fails the memcmp.
  std::memset(&loaded, 0x5A, sizeof loaded);
  EXPECT_EQ(SaveDataLoad(&loaded, kPlatform, ReadStore), 1);
  EXPECT_EQ(std::memcmp(&loaded, &played, sizeof played), 0);
}

TEST_F(SaveFile, AFileOfAnotherPlatformGivesTheReplacementDefaults) {
  SaveData first;
  SaveDataLoad(&first, kPlatform, ReadStore);
  SaveData played = PlayedRecord();
  ASSERT_EQ(kwSaveData(&played), kwMemCardOk);

  kwMemCardShutdown();
  SaveData loaded;
  // 0 tells a replaced record from the 1 given both for a kept save and for fresh defaults.
  EXPECT_EQ(SaveDataLoad(&loaded, "WIN32another-machine", ReadStore), 0);
  SaveData expected;
  SaveDataSetReplaced(&expected, "WIN32another-machine");
  EXPECT_EQ(std::memcmp(&loaded, &expected, sizeof expected), 0);
}

TEST_F(SaveFile, ADamagedFileLeavesTheFreshDefaults) {
  SaveData first;
  SaveDataLoad(&first, kPlatform, ReadStore);
  SaveData played = PlayedRecord();
  ASSERT_EQ(kwSaveData(&played), kwMemCardOk);
  {
    // "r+b" changes one byte in place; "wb" would empty the file and test a short file instead.
    std::FILE* file = std::fopen((dir_ / SAVEDATA_FILE_NAME).c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 100, SEEK_SET);
    std::fputc(0x42, file);
    std::fclose(file);
  }
  kwMemCardShutdown();
  SaveData loaded;
  // The result is also 1 for a good save, so only the comparison below shows that the played
  // record was dropped.
  EXPECT_EQ(SaveDataLoad(&loaded, kPlatform, ReadStore), 1) << "the fresh defaults stand";
  SaveData fresh;
  SaveDataSetFresh(&fresh, kPlatform);
  EXPECT_EQ(std::memcmp(&loaded, &fresh, sizeof fresh), 0);
}

}  // namespace
