// Miss recorder of the file layer: every file asked for and found nowhere is
// recorded by the name asked for; files found, and existence questions, are not.
#include <gtest/gtest.h>

#include <string>

#include "engine/framework/data_file.h"
#include "engine/framework/pack.h"
#include "tests/framework/test_pack_helpers.h"

using namespace packtest;

namespace {

// Sets up one file in a pack mounted from memory and one on disk, so that a test can tell both
// kinds of find from a miss. pack_ is a member so that its bytes stay valid until the file layer
// is shut down.
class FileMisses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartFileSys());
    kwSetErrorHandler(RecordReport);
    pack_ = BuildPack({{"present.bin", Pattern(100, false)}});
    ASSERT_EQ(1, kwPackMountMemory(pack_.data(), pack_.size()));
    disk_ = dir_.Write("ondisk.bin", Pattern(10, false));
    // Cleared last, so that nothing recorded during the setup counts in a test.
    kwFileMissesClear();
  }
  void TearDown() override {
    kwFileSysShutdown();
    kwFileMissesClear();
    kwSetErrorHandler(nullptr);
  }
  std::vector<uint8_t> pack_;
  TempDir dir_;
  std::string disk_;
};

TEST_F(FileMisses, RecordsWhatIsFoundNowhereByTheNameAskedFor) {
  // found is the result expected from the call, and missed tells whether it must add one name to
  // the list. The existence question has both false: nothing is found, yet nothing is recorded.
  // The lambdas capture nothing, so they convert to the plain function pointer.
  struct Case {
    const char* what;
    bool (*call)(const std::string& name);
    std::string name;
    bool found, missed;
  };
  auto open = [](const std::string& name) {
    kwFileHandle h = kwFileOpen(name.c_str());
    if (h) kwFileClose(h);
    return h != nullptr;
  };
  auto size = [](const std::string& name) { return kwFileSize(name.c_str()) > 0; };
  auto exists = [](const std::string& name) { return kwFileExists(name.c_str()) == 1; };
  auto dataOpen = [](const std::string& name) {
    const bool ok = kwDataFileOpen(name.c_str(), 0) == 1;
    if (ok) kwDataFileClose(0);
    return ok;
  };
  // The pack holds only "present.bin", yet the same name under "sprites/" is found there as well,
  // so it is no miss.
  const Case cases[] = {
      {"open in the pack", open, "present.bin", true, false},
      {"open in the pack under a folder", open, "sprites/present.bin", true, false},
      {"open on disk", open, disk_, true, false},
      {"open of a misspelt name", open, "presnet.bin", false, true},
      {"size of a missing file", size, "absent.tix", false, true},
      {"size in the pack", size, "present.bin", true, false},
      {"an existence question", exists, "absent.tex", false, false},
      {"a data file", dataOpen, "missing.tex", false, true},
  };
  // Serves as the number of misses so far and as the index of the next one: the first miss is name
  // 0 and brings the count to 1.
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.found, c.call(c.name));
    if (c.missed) {
      ASSERT_EQ(expected + 1, kwFileMissCount());
      // Looks for the name inside the recorded text, so a recorded name with more around it passes
      // too.
      EXPECT_NE(std::string::npos, std::string(kwFileMissName(expected)).find(c.name));
      ++expected;
    }
    EXPECT_EQ(expected, kwFileMissCount());
  }
  EXPECT_EQ(nullptr, kwFileMissName(expected));
  EXPECT_EQ(nullptr, kwFileMissName(-1));
  kwFileMissesClear();
  EXPECT_EQ(0, kwFileMissCount());
  EXPECT_EQ(nullptr, kwFileMissName(0));
}

TEST_F(FileMisses, CountsEveryMissButKeepsTheFirstNames) {
  // Goes six past the names kept: the count includes those six, but only indexes 0 to
  // kwFILE_MISSES_KEPT - 1 have a name.
  for (int i = 0; i < kwFILE_MISSES_KEPT + 6; ++i) {
    const std::string name = "gone" + std::to_string(i) + ".png";
    EXPECT_EQ(nullptr, kwFileOpen(name.c_str()));
  }
  EXPECT_EQ(kwFILE_MISSES_KEPT + 6, kwFileMissCount());
  EXPECT_STREQ("gone0.png", kwFileMissName(0));
  EXPECT_STREQ(("gone" + std::to_string(kwFILE_MISSES_KEPT - 1) + ".png").c_str(),
               kwFileMissName(kwFILE_MISSES_KEPT - 1));
  EXPECT_EQ(nullptr, kwFileMissName(kwFILE_MISSES_KEPT));
  // A name longer than the layer takes is still a miss.
  kwFileMissesClear();
  EXPECT_EQ(nullptr, kwFileOpen(std::string(kwFILE_NAME_MAX + 10, 'x').c_str()));
  EXPECT_EQ(1, kwFileMissCount());
}

}  // namespace
