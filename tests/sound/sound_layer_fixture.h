// A started sound layer on the no-sound driver, with the file layer and a
// temporary directory for effect files.
#pragma once

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/sound/drivers.h"
#include "engine/sound/ring_output.h"
#include "engine/sound/sample_loader.h"
#include "tests/sound/sound_test_util.h"

namespace soundtest {

class SoundLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartPools());
    ASSERT_TRUE(StartFileSys());
    Mikwin_SetOpenALLibrary("");
    Mikwin_RingSetOutputFile("");
    MikMod_errno = 0;
  }
  void TearDown() override {
    Mikwin_Exit();
    kwFileSysShutdown();
  }
  void StartLayer(uint16_t rate = 44100, uint8_t music = 0, uint8_t effects = 16) {
    ASSERT_EQ(1, Mikwin_Init(rate, 0, 1, 0, music, effects, 16));
    ASSERT_STREQ("No Sound", md_driver->Name);
  }
  // Writes an effect file; returns its path without extension.
  std::string WriteEffect(const std::string& name, const std::vector<uint8_t>& bytes) {
    dir_.Write(name, bytes);
    std::string base = dir_.Dir() + "/" + name;
    return base.substr(0, base.rfind('.'));
  }
  // Mikwin_LoadWav of a file written to disk.
  SAMPLE* LoadFile(const std::vector<uint8_t>& bytes, const std::string& name = "fx.wav") {
    const std::string path = dir_.Write(name, bytes);
    kwFileHandle h = kwFileOpen(path.c_str());
    if (!h) return nullptr;
    SAMPLE* s = Mikwin_LoadWav(h);
    kwFileClose(h);
    return s;
  }
  TempDir dir_;
};

}  // namespace soundtest
