// The application's start: the root task and the game's one 2D display list,
// made current, whose default root takes the nodes of top-level scene tasks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "cardgame/game_main.h"
#include "cardgame/save_record.h"
#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"
#include "tests/cardgame/front_end_fixture.h"

namespace {

TEST(GameStart, CreatesTheGameDisplayListAndMakesItCurrent) {
  // The start reads the save: a folder of the test's own, never the player's.
  const std::string saves = testing::TempDir() + "fenzo_game_start_" + std::to_string(getpid());
  ASSERT_TRUE(std::filesystem::create_directories(saves) || std::filesystem::is_directory(saves));
  setenv("FENZO_SAVE_DIR", saves.c_str(), 1);
  kwGlfwUseHeadless(true);
  kwHeadlessReset();
  ASSERT_EQ(1, glfwInit());
  ASSERT_EQ(1, glfwOpenWindow(640, 960, 8, 8, 8, 0, 32, 0, GLFW_WINDOW));
  core_ParamPoolInit(2000, true);
  kwFrameworkSetHooks(GameFrameworkHooks());  // the scene's classes register through them
  pum_cRasteriser* rasteriser = new pum_cGLRasteriserMgr;
  ASSERT_EQ(nullptr, pum_cRasteriser::GetDisplayLists());

  ASSERT_EQ(1, GameStart("MgrProject", ""));
  pum_cDisplayList2D* list = kwGetDisplay();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(list, pum_cRasteriser::GetDisplayLists()) << "the one list of the rasteriser";
  EXPECT_EQ(nullptr, list->GetNext());
  ASSERT_NE(nullptr, kwGetRootTask());
  EXPECT_STREQ("ModeMgr", kwGetRootTask()->GetTypeName());
  // A scene task without a parent node hangs under the list's default root.
  core_cParamList none;
  pum_cTask* node = kwCreateTask("probe", "2DNode", &none);
  ASSERT_NE(nullptr, node) << "the scene's classes are registered";
  node->Init(false);
  EXPECT_EQ(list->GetDefaultRoot(), node->transformNode->GetParent());

  node->Exit();  // a task without a parent: its node goes with its exit
  EXPECT_EQ(nullptr, list->GetDefaultRoot()->GetFirstChild());
  delete node;
  // The book viewport is the root's child and the font table is set (empty
  // without "Fontes.bin").
  pum_cTask* book = kwGetRootTask()->FindByName("ViewPortBook");
  ASSERT_NE(nullptr, book);
  EXPECT_STREQ("2DViewport", book->GetTypeName());
  // A 640 x 960 display: the virtual size is the logical one.
  struct Key {
    const char* name;
    const char* value;
  } keys[] = {{"Width", "3072"}, {"Height", "4096"}, {"WidthTarget", "3072"}, {"HeightTarget", "4096"},
              {"TopX", "0"},     {"TopY", "0"},      {"Center", "1"},         {"Ratio", "0"},
              {"Clear", "1"},    {"Input", "1"},     {"HasHud", "1"}};
  for (const Key& key : keys) EXPECT_STREQ(key.value, book->params.GetString(key.name, "")) << key.name;
  ASSERT_NE(nullptr, kwGetFontTable());
  EXPECT_EQ(0, kwGetFontTable()->GetFontCount());
  GameFontTableShutdown();
  EXPECT_EQ(nullptr, kwGetFontTable());
  kwTaskRegistryShutdown();
  kwSetDisplay(nullptr);
  delete rasteriser;
  delete g_pumDisplaySystem;
  core_ParamPoolShutdown();
  kwFrameworkSetHooks(nullptr);
  glfwTerminate();
  kwGlfwUseHeadless(false);
  kwMemCardShutdown();
  unsetenv("FENZO_SAVE_DIR");
  std::filesystem::remove_all(saves);
}

// A save that asks for the other format: the logical screen lies on its side
// (4096 x 3072), the renderer turns to orientation 2 and the profile's display
// size swaps; the menu is still built on it.
class Landscape : public fetest::FrontEnd {
 protected:
  void SetUp() override {
    FrontEnd::SetUp();
    savedWidth_ = core_gProfile.displayWidth;
    savedHeight_ = core_gProfile.displayHeight;
    savedMode_ = kwRenderStateGlobal.modeWord;
  }
  void TearDown() override {
    core_gProfile.displayWidth = savedWidth_;
    core_gProfile.displayHeight = savedHeight_;
    kwRenderStateGlobal.modeWord = savedMode_;
    FrontEnd::TearDown();
  }
  int32_t savedWidth_ = 0, savedHeight_ = 0;
  uint32_t savedMode_ = 0;
};

TEST_F(Landscape, ASavedLandscapeFormatTurnsTheLogicalScreen) {
  static SaveData record;
  SaveDataSetFresh(&record, kwSysPlatformName());
  record.screenFormat = 1;
  kwOpenSaveData(SAVEDATA_FILE_NAME, &record, SAVEDATA_SIZE, core_gProfile.name.GetText(), 0);
  SaveDataSetFresh(&record, kwSysPlatformName());
  record.screenFormat = 1;
  ASSERT_EQ(kwMemCardOk, kwSaveData(&record));
  kwMemCardShutdown();
  core_gProfile.displayWidth = 640;
  core_gProfile.displayHeight = 960;

  StartGame();
  const int32_t format = GetSaveData()->screenFormat;  // a packed field: read by value
  EXPECT_EQ(1, format);
  pum_cTask* book = kwGetRootTask()->FindByName("ViewPortBook");
  ASSERT_NE(nullptr, book);
  const struct {
    const char* name;
    const char* value;
  } keys[] = {{"Width", "4096"}, {"Height", "3072"}, {"WidthTarget", "4096"}, {"HeightTarget", "3072"}};
  for (const auto& key : keys) EXPECT_STREQ(key.value, book->params.GetString(key.name, "")) << key.name;
  EXPECT_EQ(2u, kwRenderStateGlobal.modeWord & kwModeOrientationMask);
  EXPECT_EQ(960, core_gProfile.displayWidth);
  EXPECT_EQ(640, core_gProfile.displayHeight);
  // A fresh save names its player first; the main menu is built on its side too.
  ASSERT_NE(nullptr, Screen());
  EXPECT_STREQ("MenuPseudo", Screen()->name.GetText());
  RequestScreen("MenuPrincipal");
  for (int frame = 0; frame < 400 && !(Idle() && Screen() && !strcmp("MenuPrincipal", Screen()->name.GetText())); frame++)
    Tick();
  ASSERT_NE(nullptr, Screen());
  EXPECT_STREQ("MenuPrincipal", Screen()->name.GetText());
}

}  // namespace
