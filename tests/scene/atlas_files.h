// Atlas files (".tex") written by the tests: sprite records and the tree that
// carries them, in the parameter-file writer of tests/framework.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/framework/test_param_file_helpers.h"

namespace scenetest {

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// One sprite record.
struct Sprite {
  uint32_t file;
  int32_t x, y;
  uint16_t w, h;
  int16_t hotX, hotY;
};

inline std::string SpriteBytes(const std::vector<Sprite>& sprites) {
  std::vector<uint8_t> out;
  for (const Sprite& s : sprites) {
    Put32(out, s.file);
    Put32(out, static_cast<uint32_t>(s.x));
    Put32(out, static_cast<uint32_t>(s.y));
    Put16(out, s.w);
    Put16(out, s.h);
    Put16(out, static_cast<uint16_t>(s.hotX));
    Put16(out, static_cast<uint16_t>(s.hotY));
    Put32(out, 0);
  }
  return std::string(out.begin(), out.end());
}

// The tree of a ".tex" file: root keys, one "GfxFile" node per picture, the
// "Sprite" data node.
inline paramtest::Node AtlasTree(std::vector<std::pair<std::string, std::string>> rootKeys,
                                 const std::vector<std::string>& pictures, const std::string& spriteBytes,
                                 bool withSprites = true) {
  std::vector<paramtest::Node> children;
  for (const std::string& p : pictures) children.push_back(paramtest::N("GfxFile", {{"GfxFile", p}}));
  if (withSprites) children.push_back(paramtest::Data("Sprite", spriteBytes));
  return paramtest::N("Root", std::move(rootKeys), std::move(children));
}

}  // namespace scenetest
