// The application started over the headless window and the fake clock, for
// tests of the screen manager and the screens: GameStart, then GameTick per
// frame. Saves go to a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cardgame/game_main.h"
#include "cardgame/menu.h"
#include "cardgame/online/online_db.h"
#include "cardgame/save_record.h"
#include "cardgame/screen_manager.h"
#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "platform/glfw2_headless.h"
#include "platform/platform.h"

namespace fetest {

class FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    saveDir_ = testing::TempDir() + "fenzo_front_end_" + std::to_string(getpid());
    std::string command = "mkdir -p '" + saveDir_ + "'";
    ASSERT_EQ(0, system(command.c_str()));
    setenv("FENZO_SAVE_DIR", saveDir_.c_str(), 1);
    // The screen manager loads the database client at its start: none here.
    setenv("FENZO_MYSQL_LIBRARY", (saveDir_ + "/no-client-library.so").c_str(), 1);
    kwPlatformClockUseFake(true);
    kwGlfwUseHeadless(true);
    kwHeadlessReset();
    ASSERT_EQ(1, glfwInit());
    ASSERT_EQ(1, glfwOpenWindow(640, 960, 8, 8, 8, 0, 32, 0, GLFW_WINDOW));
    core_ParamPoolInit(4000, true);
    kwInputConfigure();
    kwFrameworkSetHooks(GameFrameworkHooks());
    rasteriser_ = new pum_cGLRasteriserMgr;
    ScreenFadeReset();
    kwKeyClear();
    forbiddenCalls_ = DbForbiddenCalls();
  }

  void TearDown() override {
    // The screens' thread reaches the database on workers only.
    EXPECT_EQ(forbiddenCalls_, DbForbiddenCalls()) << "a database call on the frame thread";
    DbForbidCallingThread(false);
    kwTaskRegistryShutdown();
    GameFontTableShutdown();
    kwInputShutdown();
    kwInputClear();
    kwSetDisplay(nullptr);
    delete rasteriser_;
    delete g_pumDisplaySystem;
    core_ParamPoolShutdown();
    kwFrameworkSetHooks(nullptr);
    kwMemCardShutdown();
    kwDictionaryReset();
    glfwTerminate();
    kwGlfwUseHeadless(false);
    kwPlatformClockUseFake(false);
    ScreenFadeReset();
    std::string command = "rm -rf '" + saveDir_ + "'";
    system(command.c_str());
    unsetenv("FENZO_SAVE_DIR");
    unsetenv("FENZO_MYSQL_LIBRARY");
  }

  // The application with the screen manager, run until the first screen
  // after the connection screen is live (no switch under way).
  void StartGame() {
    ASSERT_EQ(1, GameStart("MgrProject", ""));
    for (int frame = 0; frame < 400 && !(GetScreenManager() && Idle()); frame++) Tick();
    ASSERT_NE(nullptr, GetScreenManager());
    ASSERT_TRUE(Idle());
    PassConnection();
  }

  // While the connection screen shows (or a switch from it runs): frames of
  // 1/60 s on the fake clock, with the real time its worker needs, at most
  // `seconds` of it. -> true once another screen is live.
  bool PassConnection(double seconds = 20.0) {
    for (int frame = 0; frame < seconds * 1000; frame++) {
      pum_cTask* screen = Screen();
      bool connecting = screen && !strcmp(screen->name.GetText(), "MenuConnect");
      if (!connecting && Idle()) return true;
      Tick();
      kwPlatformClockAdvance(1.0 / 60);
      usleep(1000);
    }
    return false;
  }

  bool Idle() const {
    MgrProject* mgr = GetScreenManager();
    return mgr && mgr->state == pum_cModeMgr::kIdle && !ScreenFadeRunning() && ScreenFadeHold() == 0;
  }

  void Tick(int frames = 1) {
    for (int i = 0; i < frames; i++) {
      kwInputUpdate();
      GameTick();
    }
  }

  // Runs frames until the switch has ended (at most `limit`): the number run.
  int TickUntilIdle(int limit = 400) {
    int frames = 0;
    while (frames < limit && !Idle()) {
      Tick();
      frames++;
    }
    return frames;
  }

  // The screen the manager shows; null without one.
  pum_cTask* Screen() const { return GetScreenManager() ? GetScreenManager()->current : nullptr; }

  void RequestScreen(const char* type, const core_cParamList* params = nullptr) {
    GetScreenManager()->SendEvent(kwMsgSwitchMode, reinterpret_cast<intptr_t>(type),
                                  reinterpret_cast<intptr_t>(params), 0, false);
  }

  std::string ScreenName() const { return Screen() ? Screen()->name.GetText() : ""; }
  template <class T>
  T* Current() const {
    return dynamic_cast<T*>(Screen());
  }

  // The screen asked for and live.
  void Open(const char* type, const core_cParamList* params = nullptr) {
    RequestScreen(type, params);
    TickUntilIdle();
    ASSERT_EQ(type, ScreenName());
  }

  // Escape pressed for a frame, then released.
  void Escape() {
    kwHeadlessKey(GLFW_KEY_ESC, GLFW_PRESS);
    Tick(1);
    kwHeadlessKey(GLFW_KEY_ESC, GLFW_RELEASE);
    Tick(1);
  }

  // A text item's text ("" for another task).
  static std::string Text(pum_cTask* item) {
    auto* text = dynamic_cast<pum_c2DText*>(item);
    return text ? text->GetText() : "";
  }

  // Clicks the item the way its zone does (message 40 with the item).
  void Click(pum_cTask* item) {
    ASSERT_NE(nullptr, item);
    Screen()->SendEvent(kwMsgClick, reinterpret_cast<intptr_t>(item), 0, 0, false);
  }

  // The switch the screen asked for ("" none), with one of its parameters
  // when key is given ("TYPE KEY=VALUE").
  std::string Requested(const char* key = nullptr) const {
    MgrProject* mgr = GetScreenManager();
    if (!mgr || mgr->state != pum_cModeMgr::kRequested) return "";
    std::string text = mgr->nextType.GetText();
    if (key) text += std::string(" ") + key + "=" + mgr->nextParams.GetString(key, "-");
    return text;
  }

  std::string saveDir_;
  int forbiddenCalls_ = 0;
  pum_cRasteriser* rasteriser_ = nullptr;
};

}  // namespace fetest
