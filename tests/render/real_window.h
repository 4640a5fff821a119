// Shared by the tests that open a real window under Xvfb: the window library
// started once per suite (the tests skip without a display, and fail when a
// display is set but the window library cannot start), and back-buffer pixels
// read through the renderer's GL table.
#pragma once

#include <cstdlib>
#include <ostream>

#include <gtest/gtest.h>

#include "engine/render/gl_table.h"

struct Pixel {
  int r, g, b;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << p.r << "," << p.g << "," << p.b << ")";
}

// One pixel of the back buffer, GL's lower-left origin.
inline Pixel ReadPixel(int x, int y) {
  unsigned char rgb[3] = {0, 0, 0};
  kwGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
  kwGL.ReadBuffer(GL_BACK);
  kwGL.ReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}

// Base of the window suites: SetUp of a derived suite begins with
// REQUIRE_REAL_WINDOW().
class RealWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* name = std::getenv("DISPLAY");
    display = name && *name;
    started = display && glfwInit() == 1;
  }
  static void TearDownTestSuite() {
    if (started) glfwTerminate();
  }
  static inline bool display = false;
  static inline bool started = false;
};

// Skips without a display; fails when a display is set and the window library
// does not start there (a broken window layer or a dead X server).
#define REQUIRE_REAL_WINDOW()                                                         \
  do {                                                                                \
    if (!display) GTEST_SKIP() << "no display";                                      \
    ASSERT_TRUE(started) << "DISPLAY is set but the window library cannot start"; \
  } while (0)
