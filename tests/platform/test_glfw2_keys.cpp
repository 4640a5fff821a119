// The GLFW 2 <-> GLFW 3 key table, checked against GLFW 3's own header. GLFW 2
// codes are written as numbers: its header cannot share a file with GLFW 3's.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <set>

#include "platform/glfw2_backend.h"

namespace {

// Checks that kwGlfwKeyTo3 and kwGlfwKeyFrom3 are inverses of each other and answer -1 for a key
// the other side lacks. A table of pairs drives the special keys, while F1-F25 and the keypad
// digits, which run in sequence on both sides, are checked by offset. A sweep over both code
// ranges then catches what hand-picked pairs miss: gaps, shared keys and one-way mappings. The
// tests need no window, and no state passes between them.
struct KeyRow {
  int glfw2;
  int glfw3;
  const char* name;
};

// GLFW 2's special keys in its own order, each with the GLFW 3 key it is.
const KeyRow kSpecials[] = {
    {257, GLFW_KEY_ESCAPE, "ESC"},
    {283, GLFW_KEY_UP, "UP"}, {284, GLFW_KEY_DOWN, "DOWN"},
    {285, GLFW_KEY_LEFT, "LEFT"}, {286, GLFW_KEY_RIGHT, "RIGHT"},
    {287, GLFW_KEY_LEFT_SHIFT, "LSHIFT"}, {288, GLFW_KEY_RIGHT_SHIFT, "RSHIFT"},
    {289, GLFW_KEY_LEFT_CONTROL, "LCTRL"}, {290, GLFW_KEY_RIGHT_CONTROL, "RCTRL"},
    {291, GLFW_KEY_LEFT_ALT, "LALT"}, {292, GLFW_KEY_RIGHT_ALT, "RALT"},
    {293, GLFW_KEY_TAB, "TAB"}, {294, GLFW_KEY_ENTER, "ENTER"},
    {295, GLFW_KEY_BACKSPACE, "BACKSPACE"}, {296, GLFW_KEY_INSERT, "INSERT"},
    {297, GLFW_KEY_DELETE, "DEL"}, {298, GLFW_KEY_PAGE_UP, "PAGEUP"},
    {299, GLFW_KEY_PAGE_DOWN, "PAGEDOWN"}, {300, GLFW_KEY_HOME, "HOME"}, {301, GLFW_KEY_END, "END"},
    {312, GLFW_KEY_KP_DIVIDE, "KP_DIVIDE"}, {313, GLFW_KEY_KP_MULTIPLY, "KP_MULTIPLY"},
    {314, GLFW_KEY_KP_SUBTRACT, "KP_SUBTRACT"}, {315, GLFW_KEY_KP_ADD, "KP_ADD"},
    {316, GLFW_KEY_KP_DECIMAL, "KP_DECIMAL"}, {317, GLFW_KEY_KP_EQUAL, "KP_EQUAL"},
    {318, GLFW_KEY_KP_ENTER, "KP_ENTER"}, {319, GLFW_KEY_NUM_LOCK, "KP_NUM_LOCK"},
    {320, GLFW_KEY_CAPS_LOCK, "CAPS_LOCK"}, {321, GLFW_KEY_SCROLL_LOCK, "SCROLL_LOCK"},
    {322, GLFW_KEY_PAUSE, "PAUSE"}, {323, GLFW_KEY_LEFT_SUPER, "LSUPER"},
    {324, GLFW_KEY_RIGHT_SUPER, "RSUPER"}, {325, GLFW_KEY_MENU, "MENU"},
};

TEST(Glfw2Keys, EverySpecialKeyMapsBothWays) {
  for (const KeyRow& row : kSpecials) {
    EXPECT_EQ(kwGlfwKeyTo3(row.glfw2), row.glfw3) << row.name;
    EXPECT_EQ(kwGlfwKeyFrom3(row.glfw3), row.glfw2) << row.name;
  }
  // These fill the table's gap between ESC (257) and UP (283): i = 0 pairs 258 with F1, i = 24
  // pairs 282 with F25.
  for (int i = 0; i < 25; i++) {  // F1-F25
    EXPECT_EQ(kwGlfwKeyTo3(258 + i), GLFW_KEY_F1 + i) << "F" << i + 1;
    EXPECT_EQ(kwGlfwKeyFrom3(GLFW_KEY_F1 + i), 258 + i) << "F" << i + 1;
  }
  // Codes 302 to 311, the gap between END (301) and KP_DIVIDE (312).
  for (int i = 0; i < 10; i++) {  // KP_0-KP_9
    EXPECT_EQ(kwGlfwKeyTo3(302 + i), GLFW_KEY_KP_0 + i) << "KP_" << i;
    EXPECT_EQ(kwGlfwKeyFrom3(GLFW_KEY_KP_0 + i), 302 + i) << "KP_" << i;
  }
}

TEST(Glfw2Keys, EscapeIsNotEnter) {
  EXPECT_EQ(kwGlfwKeyTo3(257), GLFW_KEY_ESCAPE);
  // 257 is also GLFW 3's own number for Enter, so a code passed through untranslated would turn
  // Escape into Enter.
  EXPECT_NE(kwGlfwKeyTo3(257), GLFW_KEY_ENTER);
  EXPECT_EQ(kwGlfwKeyFrom3(GLFW_KEY_ENTER), 294);
  EXPECT_EQ(kwGlfwKeyFrom3(GLFW_KEY_ESCAPE), 257);
}

TEST(Glfw2Keys, WholeRangeRoundTripsAndNoTwoCodesShareAKey) {
  std::set<int> seen;
  int mapped = 0;
  for (int code = 0; code <= 325; code++) {
    int k3 = kwGlfwKeyTo3(code);
    if (code >= 257) {
      EXPECT_NE(k3, -1) << "GLFW 2 code " << code << " has no GLFW 3 key";
    }
    // Only codes below 257 may be unmapped; skipping them keeps -1 out of the set, where a second
    // one would count as a duplicate.
    if (k3 == -1) continue;
    mapped++;
    EXPECT_TRUE(seen.insert(k3).second) << "GLFW 3 key " << k3 << " mapped twice";
    EXPECT_EQ(kwGlfwKeyFrom3(k3), code) << code;
  }
  // 69 is the table's 34 rows plus 25 function keys and 10 keypad digits, which is every code from
  // 257 to 325.
  EXPECT_EQ(mapped, 69 + 50);  // the specials and GLFW 3's 50 printable keys
  // The first loop visits only keys that some code yields; starting from GLFW 3's side also finds
  // an extra key translated to a code that belongs to another.
  for (int k3 = 0; k3 <= GLFW_KEY_LAST; k3++) {
    int code = kwGlfwKeyFrom3(k3);
    if (code == -1) continue;
    EXPECT_EQ(kwGlfwKeyTo3(code), k3) << k3;
  }
}

TEST(Glfw2Keys, PrintableKeysKeepTheirCharacter) {
  const int printable[] = {GLFW_KEY_SPACE, GLFW_KEY_APOSTROPHE, GLFW_KEY_COMMA, GLFW_KEY_MINUS,
                           GLFW_KEY_PERIOD, GLFW_KEY_SLASH, GLFW_KEY_0, GLFW_KEY_9, GLFW_KEY_SEMICOLON,
                           GLFW_KEY_EQUAL, GLFW_KEY_A, GLFW_KEY_Z, GLFW_KEY_LEFT_BRACKET,
                           GLFW_KEY_BACKSLASH, GLFW_KEY_RIGHT_BRACKET, GLFW_KEY_GRAVE_ACCENT,
                           GLFW_KEY_WORLD_1, GLFW_KEY_WORLD_2};
  for (int k : printable) EXPECT_EQ(kwGlfwKeyFrom3(k), k);
  EXPECT_EQ(kwGlfwKeyFrom3(GLFW_KEY_A), 'A');
}

TEST(Glfw2Keys, KeysTheOtherSideLacksAreUnknown) {
  const int noGlfw2[] = {GLFW_KEY_UNKNOWN, GLFW_KEY_PRINT_SCREEN, -5, 100000};
  for (int k : noGlfw2) EXPECT_EQ(kwGlfwKeyFrom3(k), -1) << k;
  // Letters are known by their capitals, so 'a' has no key; 256 and 326 lie just outside the
  // special codes.
  const int noGlfw3[] = {-1, 'a', 13, 127, 200, 256, 326, 100000};
  for (int k : noGlfw3) EXPECT_EQ(kwGlfwKeyTo3(k), -1) << k;
}

}  // namespace
