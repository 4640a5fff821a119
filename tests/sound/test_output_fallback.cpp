// The OpenAL loader without a library, or with one that lacks an entry point the
// driver uses: OpenAL is not present and the layer starts without sound.
#include <gtest/gtest.h>

#include "engine/sound/openal_api.h"
#include "tests/sound/sound_layer_fixture.h"

using namespace soundtest;

namespace {

class OpenALFallbackTest : public SoundLayerTest {};

// Both cases in one test: the library, once loaded, stays loaded.
TEST_F(OpenALFallbackTest, MissingOrIncompleteLibraryIsNotPresent) {
  Mikwin_SetOpenALLibrary("libfenzo-no-such-openal.so.1");
  EXPECT_EQ(0, kwLoadOpenAL());
  EXPECT_EQ(0, OAL_IsPresent());
  ASSERT_EQ(1, Mikwin_Init(44100, 0, 1, 0, 0, 16, 16));
  EXPECT_STREQ("No Sound", md_driver->Name);
  Mikwin_Exit();

  Mikwin_SetOpenALLibrary(FAKE_OPENAL_LIBRARY);
  EXPECT_EQ(1, kwLoadOpenAL());
  EXPECT_EQ(1, kwLoadOpenAL()) << "already loaded";
  EXPECT_EQ(Mikwin_OpenALEntryCount() - 1, Mikwin_OpenALFoundCount());
  EXPECT_EQ(0, Mikwin_OpenALComplete());
  EXPECT_EQ(0, OAL_IsPresent());
  ASSERT_EQ(1, Mikwin_Init(44100, 0, 1, 0, 0, 16, 16));
  EXPECT_STREQ("No Sound", md_driver->Name);
}

}  // namespace
