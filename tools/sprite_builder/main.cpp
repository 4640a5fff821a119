// sprite_builder: the scene's sprite data from text sources.
//
//   sprite_builder MODE SOURCE OUTPUT
//
// Modes (each source's form is told in its own file):
//   ani   an animation file (".ani"), animation.cpp
//   mdl   a sprite list (".mdl"), sprite_tree.cpp
//   dol   an animation set (".dol"), sprite_tree.cpp
//   map   world maps in a BigFile archive, its directory beside it, world_map.cpp
// The output goes to a temporary file renamed into place; on any error nothing is
// written and the exit status is 1 (2 for a wrong command line).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/sprite_builder/sprite_builder.h"

namespace spritebuilder {

int Fail(const std::string& what) {
  std::fprintf(stderr, "sprite_builder: %s\n", what.c_str());
  return 1;
}

int WriteOutput(const std::string& output, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!tools::WriteFileAtomic(output, bytes, error)) return Fail(error);
  return 0;
}

bool Number(tools::SourcePosition& src, const std::string& word, const char* what, long long min, long long max,
            long long& out) {
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 10);
  if (word.empty() || *end != '\0' || v < min || v > max)
    return src.Fail(std::string(what) + " \"" + word + "\" is not a whole number from " + std::to_string(min) +
                    " to " + std::to_string(max));
  out = v;
  return true;
}

// "key = value" pairs after the first `skip` words. A key whose "=" is followed by
// the next key (or nothing) has the empty value.
bool Pairs(tools::SourcePosition& src, const std::vector<std::string>& words, size_t skip,
           std::vector<std::pair<std::string, std::string>>& out) {
  for (size_t i = skip; i < words.size();) {
    if (i + 1 >= words.size() || words[i + 1] != "=") return src.Fail("expected \"" + words[i] + " = value\"");
    const bool empty = i + 2 >= words.size() || (i + 3 < words.size() && words[i + 3] == "=");
    out.emplace_back(words[i], empty ? std::string() : words[i + 2]);
    i += empty ? 2 : 3;
  }
  return true;
}

}  // namespace spritebuilder

namespace {

struct Mode {
  const char* name;
  int (*build)(const std::string& source, const std::string& output);
};

const Mode kModes[] = {
    {"ani", spritebuilder::BuildAnimationFile},
    {"mdl", spritebuilder::BuildSpriteList},
    {"dol", spritebuilder::BuildAnimationSet},
    {"map", spritebuilder::BuildWorldMaps},
};

int Usage() {
  std::fprintf(stderr, "usage: sprite_builder MODE SOURCE OUTPUT (MODE:");
  for (const Mode& m : kModes) std::fprintf(stderr, " %s", m.name);
  std::fprintf(stderr, ")\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string mode = argv[1];
  for (const Mode& m : kModes)
    if (mode == m.name) return m.build(argv[2], argv[3]);
  return Usage();
}
