// Shared by the tests that open a real window under Xvfb: the window library
// started once per suite (the tests skip without a display), and back-buffer
// pixels read through the renderer's GL table.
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

// Base of the window suites: SetUp of a derived suite skips when !started.
class RealWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { started = std::getenv("DISPLAY") != nullptr && glfwInit() == 1; }
  static void TearDownTestSuite() {
    if (started) glfwTerminate();
  }
  static inline bool started = false;
};
