// Target profile: the built-in profile, defaults of partial profiles, the desktop clamp,
// the bank limits and the framework paths.
#include <gtest/gtest.h>

#include "engine/framework/data_file.h"
#include "engine/framework/memory_bank.h"
#include "engine/framework/profile.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/framework/test_param_file_helpers.h"

using paramtest::N;

namespace {

// FakeDesktop reads this on each call, so a test can pick a new desktop height after SetUp has
// installed the query. The value outlives the test that set it, which is why SetUp puts it back to
// 0.
int gDesktopHeight = 0;
int FakeDesktop() { return gDesktopHeight; }

// The desktop query, the error handler and the file system are global, so they are put back after
// each test. The file system is not started here: a test that needs it calls
// packtest::StartFileSys itself, and TearDown shuts it down in either case.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gDesktopHeight = 0;  // unknown: no clamp
    kwProfileSetDesktopQuery(FakeDesktop);
    // The report list is shared by the tests. It is emptied before the recorder goes in, so
    // AnyReportContains can only match what the running test caused.
    packtest::Reports().clear();
    kwSetErrorHandler(packtest::RecordReport);
  }
  void TearDown() override {
    kwProfileSetDesktopQuery(nullptr);
    kwSetErrorHandler(nullptr);
    kwFileSysShutdown();
  }

  // Reads a profile tree given as a test tree.
  bool ReadTree(core_cProfile& profile, const paramtest::Node& root) {
    // The test tree is first turned into the bytes of a parameter file and then parsed by
    // core_cParamFile, so Read gets a tree that went through the real loader.
    const std::vector<uint8_t> bytes = paramtest::File(root);
    core_cParamFile file;
    if (!file.LoadFromMemory(bytes.data(), bytes.size(), false)) return false;
    // The file dies on return, so the profile may not keep pointers into its tree.
    return profile.Read(file.GetTree());
  }
};

// Counts the given node, its later siblings and everything below them; null gives 0. A root with
// two children, one of which has a child of its own, gives 1 + (1 + 1) + 1 = 4.
int CountAll(core_cParamNode* node) {
  int n = 0;
  for (; node; node = node->GetNext()) n += 1 + CountAll(node->GetChild());
  return n;
}

TEST_F(ProfileTest, BuiltInProfileGivesEveryBuiltInValue) {
  ASSERT_TRUE(packtest::StartFileSys());
  // The embedded pack has to be named before it can be mounted, and mounted before _Profile.bin
  // can be opened.
  kwPackSetEmbedded(kwEmbeddedPackData, kwEmbeddedPackSize);
  ASSERT_EQ(1, kwPackMountEmbedded());
  {
    core_cParamFile file(core_cString("_Profile.bin"), false);
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ(16, file.GetHeader().GetKeyValueInt("_NbNode", 0));
    // The node count stored in the file header has to agree with the nodes actually reached by
    // walking the tree.
    EXPECT_EQ(16, CountAll(file.GetTree()));
    EXPECT_EQ(1400, file.GetTree()->GetInt("_Size", 0));
    EXPECT_EQ(104u, file.GetTree()->GetHeaderSize());
  }
  core_cProfile p;
  ASSERT_TRUE(p.Load("_Profile.bin"));
  EXPECT_STREQ("IPHONE_SIMU", p.name.GetText());
  EXPECT_EQ(1, p.staticArchiveAvailable);
  EXPECT_EQ(640, p.displayWidth);
  EXPECT_EQ(960, p.displayHeight);
  EXPECT_EQ(2, p.bytesPerPixel);
  EXPECT_EQ(0, p.landscape);
  EXPECT_EQ(1, p.rotatable);
  // The logical size is separate from the 640 by 960 display. It follows the display only where
  // the profile does not give it, as the partial profiles below show.
  EXPECT_EQ(3072, p.logicalWidth);
  EXPECT_EQ(4096, p.logicalHeight);
  EXPECT_FLOAT_EQ(1.0f, p.scaleX);
  EXPECT_FLOAT_EQ(1.0f, p.scaleY);
  EXPECT_EQ(1024, p.maxTextureSize);
  EXPECT_EQ(4, p.maxTextureBpp);
  EXPECT_EQ(18874368, p.extraTextureMemory);
  EXPECT_STREQ("tix", p.soundFormat.GetText());
  EXPECT_EQ(6291456, p.soundMemorySize);
  EXPECT_EQ(2097152, p.musicMemorySize);
  ASSERT_EQ(2u, p.ramCount);
  EXPECT_STREQ("Main", p.ram[0].name);
  // 69 MiB: 69 * 1048576 = 72351744. The video bank below is 34 MiB.
  EXPECT_EQ(72351744u, p.ram[0].size);
  EXPECT_EQ(kwRAM_NORMAL, p.ram[0].type);
  EXPECT_EQ(kwCONTAINER_PICTURELIB | kwCONTAINER_RASTERISER | kwCONTAINER_MIKWIN, p.ram[0].containers);
  EXPECT_STREQ("", p.ram[1].name);
  EXPECT_EQ(35651584u, p.ram[1].size);
  EXPECT_EQ(kwRAM_VRAM, p.ram[1].type);
  // The video bank hosts no module. That does not hurt the bank check at the end, because the main
  // bank hosts all three.
  EXPECT_EQ(0, p.ram[1].containers);
  EXPECT_EQ(320, p.maxTextureHandles);
  EXPECT_EQ(2, p.maxUvChannels);
  EXPECT_EQ(1048576, p.maxCacheVertexSize);
  EXPECT_EQ(512, p.maxDisplayLists);
  EXPECT_EQ(1024, p.maxDisplayLists2D);
  EXPECT_EQ(2048, p.maxFiles);
  EXPECT_EQ(40, p.maxStringLength);
  ASSERT_NE(nullptr, p.GetGameNode());
  EXPECT_EQ(30000, p.GetGameNode()->GetInt("NbCoreParams", 0));
  EXPECT_EQ(0, p.GetGameNode()->GetInt("SaveVersion", 0));
  ASSERT_NE(nullptr, p.GetCapsNode());
  // The default passed here is -1, so reading 0 proves that the key is stored. For SaveVersion
  // above, a missing key would read as 0 too.
  EXPECT_EQ(0, p.GetCapsNode()->GetInt("LOD", -1));
  ASSERT_NE(nullptr, p.GetLibrariesNode());
  EXPECT_EQ(16, CountAll(p.tree));  // the profile's own copy outlives the file
  EXPECT_EQ(1, kwMemoryBanksCheck(p));
}

// One profile goes through every refusal in turn, and the last two checks show that it still has
// its construction values and no tree.
TEST_F(ProfileTest, ConstructionValuesAndRefusedLoads) {
  core_cProfile p;
  EXPECT_EQ(640, p.displayWidth);
  EXPECT_EQ(480, p.displayHeight);
  EXPECT_EQ(nullptr, p.tree);
  EXPECT_EQ(nullptr, p.GetGameNode());
  EXPECT_EQ(0u, p.ramCount);
  // Null and empty names come before the file system is started: they must be refused without one.
  EXPECT_FALSE(p.Load(nullptr));
  EXPECT_FALSE(p.Load(""));
  ASSERT_TRUE(packtest::StartFileSys());
  EXPECT_FALSE(p.Load("/nonexistent/_Profile.bin"));
  EXPECT_TRUE(packtest::AnyReportContains("File missing: /nonexistent/_Profile.bin"));
  // The root node has to be a Profile. Another root is refused before anything is stored, so the
  // tree stays null.
  EXPECT_FALSE(ReadTree(p, N("NotAProfile", {{"Name", "x"}})));
  EXPECT_EQ(640, p.displayWidth);
  EXPECT_EQ(nullptr, p.tree);
}

TEST_F(ProfileTest, PartialProfilesTakeTheirDefaults) {
  core_cProfile p;
  // Display without Format, Sound missing, Ram nodes with and without Type, no Game node.
  ASSERT_TRUE(ReadTree(
      p, N("Profile", {},
           {N("Target", {},
              {N("Caps", {},
                 {N("Display", {{"Width", "800"}, {"Height", "600"}}), N("Texture"),
                  N("Memory", {},
                    {N("Ram", {{"Size", "1000"}, {"Type", "Fast"}},
                       {N("Container", {{"Name", "PictureLib"}}), N("Container", {{"Name", "Mikwin"}}),
                        N("Container", {{"Name", "Unknown"}})}),
                     N("Ram", {{"Name", "NoType"}}), N("Ram", {{"Type", "Bogus"}})})}),
               N("Libraries", {}, {N("Rasteriser"), N("FileSystem")})})})));
  EXPECT_STREQ("None", p.name.GetText());
  EXPECT_EQ(800, p.displayWidth);
  EXPECT_EQ(600, p.displayHeight);
  // Without a Format key the display is portrait with 4 bytes per pixel, where the built-in
  // profile has 2.
  EXPECT_EQ(4, p.bytesPerPixel);
  EXPECT_EQ(0, p.landscape);
  EXPECT_EQ(800, p.logicalWidth);  // no Game node: the display size
  EXPECT_EQ(600, p.logicalHeight);
  EXPECT_STREQ("wav", p.soundFormat.GetText());
  EXPECT_EQ(0, p.soundMemorySize);
  EXPECT_EQ(0, p.musicMemorySize);
  EXPECT_EQ(1024, p.maxTextureSize);
  EXPECT_EQ(4, p.maxTextureBpp);
  // A Ram node counts as a bank even when its Type is missing or unknown.
  ASSERT_EQ(3u, p.ramCount);
  EXPECT_EQ(kwRAM_FAST, p.ram[0].type);
  // The bits of PictureLib and Mikwin together. The container with the unknown name adds no bit
  // and does not make the read fail.
  EXPECT_EQ(5, p.ram[0].containers);
  EXPECT_EQ(1000u, p.ram[0].size);
  EXPECT_EQ(kwRAM_NORMAL, p.ram[1].type);
  EXPECT_STREQ("NoType", p.ram[1].name);
  // The Rasteriser and FileSystem nodes are there but empty, so these are default values: 256
  // texture handles, for example, against 320 in the built-in profile.
  EXPECT_EQ(256, p.maxTextureHandles);
  EXPECT_EQ(2, p.maxUvChannels);
  EXPECT_EQ(2048, p.maxFiles);
  EXPECT_EQ(40, p.maxStringLength);
  EXPECT_EQ(nullptr, p.GetGameNode());

  // Reading again into the same object is not a full reset. A node that is present sets its
  // missing keys to their defaults, so the width goes from 800 back to 640, while a missing node
  // leaves its fields as they were.
  ASSERT_TRUE(ReadTree(p, N("Profile", {}, {N("Target", {}, {N("Caps", {}, {N("Display", {{"Format", "Landscape"}})})})})));
  EXPECT_EQ(1, p.landscape);
  EXPECT_EQ(640, p.displayWidth);       // the node is there, the key is not
  EXPECT_EQ(256, p.maxTextureHandles);  // no Libraries node: kept from the first read
}

TEST_F(ProfileTest, TallDisplaysAreClampedToTheDesktop) {
  struct Case {
    int desktop, width, height;
  };
  // The highest display allowed is the desktop height less 64. At 1024 the limit is 960, which
  // equals the height and so changes nothing. At 600 it is 536, and the width becomes 640 * 536 /
  // 960 = 357.33, cut to 357.
  const Case cases[] = {
      {0, 640, 960},     // unknown desktop
      {1024, 640, 960},  // fits under 1024 - 64
      {800, 490, 736},   // 640 * 736 / 960 = 490.67
      {600, 357, 536},   // a limit below half the height still scales the width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    // The height has to be set before the tree is read, since reading is what applies the clamp.
    gDesktopHeight = c.desktop;
    core_cProfile p;
    ASSERT_TRUE(ReadTree(p, N("Profile", {},
                              {N("Target", {}, {N("Caps", {}, {N("Display", {{"Width", "640"}, {"Height", "960"}})})}),
                               N("Game", {{"LogicalWidth", "3072"}})})));
    EXPECT_EQ(c.width, p.displayWidth);
    EXPECT_EQ(c.height, p.displayHeight);
    EXPECT_EQ(3072, p.logicalWidth);
    // The Game node gives only a logical width, so the logical height falls back to the display
    // height after the clamp: 736 for a desktop of 800, not 960.
    EXPECT_EQ(c.height, p.logicalHeight);
  }
}

// Between one and two banks must lie outside video memory, and those banks together must host all
// three modules. A video bank counts for neither rule, even when it lists containers.
TEST_F(ProfileTest, BankLimitsAreChecked) {
  struct Ram {
    uint32_t type;
    uint8_t containers;
  };
  struct Case {
    const char* label;
    std::vector<Ram> ram;
    int ok;
    const char* message;
  };
  const uint8_t all = kwCONTAINER_PICTURELIB | kwCONTAINER_RASTERISER | kwCONTAINER_MIKWIN;
  const Case cases[] = {
      {"one bank hosts all", {{kwRAM_NORMAL, all}, {kwRAM_VRAM, 0}}, 1, nullptr},
      {"two banks share the modules", {{kwRAM_FAST, kwCONTAINER_MIKWIN}, {kwRAM_NORMAL, 3}}, 1, nullptr},
      {"no RAM record", {}, 0, "no RAM record outside video memory"},
      {"only video memory", {{kwRAM_VRAM, all}}, 0, "no RAM record outside video memory"},
      {"three banks", {{kwRAM_NORMAL, all}, {kwRAM_FAST, 0}, {kwRAM_SLOW, 0}}, 0, "at most 2"},
      {"no bank for the sound", {{kwRAM_NORMAL, 3}, {kwRAM_VRAM, kwCONTAINER_MIKWIN}}, 0, "Mikwin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    core_cProfile p;
    p.name.Set("TEST");
    // The records are filled in by hand, so the check is tested apart from the tree reader.
    // ramCount has to match the number of records written.
    p.ramCount = (uint32_t)c.ram.size();
    for (size_t i = 0; i < c.ram.size(); ++i) {
      p.ram[i].type = c.ram[i].type;
      p.ram[i].containers = c.ram[i].containers;
      p.ram[i].size = 4096;
    }
    // gtest allows one stderr capture at a time, so each pass has to end its capture before the
    // next one begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.ok, kwMemoryBanksCheck(p));
    std::string err = testing::internal::GetCapturedStderr();
    if (c.message) {
      EXPECT_NE(std::string::npos, err.find(c.message)) << err;
      // The message also names the profile, which is why the name is set above.
      EXPECT_NE(std::string::npos, err.find("TEST")) << err;
    } else {
      EXPECT_EQ("", err);
    }
  }
}

// The name is global and the steps build on each other: null keeps the previous name, and the
// empty string at the end clears it again for whatever runs next.
TEST_F(ProfileTest, FrameworkPaths) {
  EXPECT_STREQ("", core_ProfileGetName());
  kwSetProfileName("myprofile");
  EXPECT_STREQ("myprofile", core_ProfileGetName());
  kwSetProfileName(nullptr);
  EXPECT_STREQ("myprofile", core_ProfileGetName());
  const std::string longName(300, 'p');
  kwSetProfileName(longName.c_str());
  // A name of 300 characters is cut to 254. The next call shows that exactly 254 still fit.
  EXPECT_EQ(254u, std::strlen(core_ProfileGetName()));
  kwSetProfileName(std::string(254, 'q').c_str());
  EXPECT_EQ(254u, std::strlen(core_ProfileGetName()));
  kwSetProfileName("");

  char exeDir[kwPATH_MAX];
  ASSERT_EQ(1, kwGetAppDir(exeDir));
  kwSetDataDir("/somewhere/else/");
  EXPECT_STREQ(exeDir, kwGetDataDir());  // always the program's directory
  // The directory ends in a slash, so a file name can be appended to it directly.
  EXPECT_EQ('/', exeDir[std::strlen(exeDir) - 1]);
}

}  // namespace
