// Scene tests over the game's real sprites: the headless scene of the scene
// tests with the built resource pack mounted (FENZO_RESOURCE_DAT) and the
// engine's, the scene's and the game's widget classes registered.
#pragma once

#include <gtest/gtest.h>

#include "cardgame/widgets.h"
#include "engine/framework/framework.h"
#include "tests/framework/test_pack_helpers.h"
#include "tests/scene/scene_fixture.h"

class GameSpriteScene : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The game's atlas pages are 1024 texels a side.
    SetPictureSide(1024);
    ASSERT_TRUE(packtest::StartFileSys());
    ASSERT_EQ(1, kwPackMount(FENZO_RESOURCE_DAT)) << FENZO_RESOURCE_DAT;
    kwRegisterBuiltinTaskClasses();
    kwRegisterSceneTaskClasses();
    RegisterWidgetClasses();
  }
  void TearDown() override {
    kwFileSysShutdown();
    SceneTest::TearDown();
  }
};
