// GLFW 2 <-> GLFW 3 key codes. Printable keys share their ASCII codes; the
// special keys are renumbered (GLFW 2's Escape 257 is GLFW 3's Enter).
#include "platform/glfw2_backend.h"

namespace {

struct KeyPair {
  int glfw2, glfw3;
};

// GLFW 3's numbers are its stable ABI; they are written out here so that this
// file needs no GLFW header.
const KeyPair kSpecialKeys[] = {
    {257, 256},                                      // ESC
    {258, 290}, {259, 291}, {260, 292}, {261, 293}, {262, 294},  // F1-F5
    {263, 295}, {264, 296}, {265, 297}, {266, 298}, {267, 299},  // F6-F10
    {268, 300}, {269, 301}, {270, 302}, {271, 303}, {272, 304},  // F11-F15
    {273, 305}, {274, 306}, {275, 307}, {276, 308}, {277, 309},  // F16-F20
    {278, 310}, {279, 311}, {280, 312}, {281, 313}, {282, 314},  // F21-F25
    {283, 265}, {284, 264}, {285, 263}, {286, 262},  // UP DOWN LEFT RIGHT
    {287, 340}, {288, 344}, {289, 341}, {290, 345},  // LSHIFT RSHIFT LCTRL RCTRL
    {291, 342}, {292, 346},                          // LALT RALT
    {293, 258}, {294, 257}, {295, 259}, {296, 260}, {297, 261},  // TAB ENTER BACKSPACE INSERT DEL
    {298, 266}, {299, 267}, {300, 268}, {301, 269},  // PAGEUP PAGEDOWN HOME END
    {302, 320}, {303, 321}, {304, 322}, {305, 323}, {306, 324},  // KP_0-KP_4
    {307, 325}, {308, 326}, {309, 327}, {310, 328}, {311, 329},  // KP_5-KP_9
    {312, 331}, {313, 332}, {314, 333}, {315, 334}, {316, 330},  // KP / * - + .
    {317, 336}, {318, 335},                          // KP_EQUAL KP_ENTER
    {319, 282}, {320, 280}, {321, 281}, {322, 284},  // NUM_LOCK CAPS_LOCK SCROLL_LOCK PAUSE
    {323, 343}, {324, 347}, {325, 348},              // LSUPER RSUPER MENU
};

// GLFW 3's printable keys, which GLFW 2 reports by the same character code.
bool IsSharedPrintable(int code) {
  switch (code) {
    case 32: case 39: case 44: case 45: case 46: case 47: case 59: case 61:
    case 91: case 92: case 93: case 96: case 161: case 162:
      return true;
    default:
      return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
  }
}

}  // namespace

int kwGlfwKeyTo3(int glfw2Key) {
  if (IsSharedPrintable(glfw2Key)) return glfw2Key;
  for (const KeyPair& k : kSpecialKeys)
    if (k.glfw2 == glfw2Key) return k.glfw3;
  return -1;
}

int kwGlfwKeyFrom3(int glfw3Key) {
  if (IsSharedPrintable(glfw3Key)) return glfw3Key;
  for (const KeyPair& k : kSpecialKeys)
    if (k.glfw3 == glfw3Key) return k.glfw2;
  return -1;
}
