// The keys the engine follows as addresses, read from the sources: every key
// read with GetPointer or written with SetPointer must be one that lists
// copied from files lose, so a data file can never hand the engine an address.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/scene.h"

namespace {

namespace fs = std::filesystem;

struct Use {
  std::string where;  // file:line
  std::string key;    // empty when the key is not a literal
};

// The key of a member call of GetPointer or SetPointer starting at `at` (the
// G or S): false when the text there is not such a call; `key` empty when the
// first argument is not a literal.
bool PointerCallKey(const std::string& line, size_t at, std::string& key) {
  size_t before = at;
  while (before > 0 && line[before - 1] == ' ') --before;
  const bool member = (before >= 1 && line[before - 1] == '.') ||
                      (before >= 2 && line.compare(before - 2, 2, "->") == 0);
  if (!member) return false;
  size_t p = at + std::strlen("GetPointer");
  while (p < line.size() && line[p] == ' ') ++p;
  if (p >= line.size() || line[p] != '(') return false;
  ++p;
  while (p < line.size() && line[p] == ' ') ++p;
  key.clear();
  if (p < line.size() && line[p] == '"') {
    const size_t close = line.find('"', p + 1);
    if (close != std::string::npos) key = line.substr(p + 1, close - p - 1);
  }
  return true;
}

// Every member call of GetPointer and SetPointer under the folders.
std::vector<Use> PointerKeyUses(const std::vector<std::string>& folders) {
  std::vector<Use> uses;
  for (const std::string& folder : folders) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(FENZO_SOURCE_ROOT) / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number)
        for (const char* name : {"GetPointer", "SetPointer"})
          for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
            std::string key;
            if (!PointerCallKey(line, at, key)) continue;
            uses.push_back({entry.path().lexically_relative(FENZO_SOURCE_ROOT).string() + ":" + std::to_string(number), key});
          }
    }
  }
  return uses;
}

TEST(AddressKeys, EveryKeyTheEngineFollowsIsLostByListsFromFiles) {
  const std::vector<Use> uses = PointerKeyUses({"engine", "cardgame", "tools"});
  ASSERT_GT(uses.size(), 10u) << "no address reads found under " << FENZO_SOURCE_ROOT;
  for (const Use& use : uses) {
    ASSERT_FALSE(use.key.empty()) << use.where << ": an address under a key that is not a literal cannot be checked";
    EXPECT_TRUE(kwIsAddressKey(use.key.c_str()))
        << use.where << ": \"" << use.key << "\" is followed as an address but files may carry it";
  }
  // What lists from files lose, all of it.
  core_ParamPoolInit(200, true);
  std::string text;
  for (const Use& use : uses) text += use.key + "=4096 ";
  core_cParamList list((text + "Speed=3").c_str());
  kwDropAddressKeys(list);
  for (const Use& use : uses) EXPECT_FALSE(list.Has(use.key.c_str())) << use.key;
  EXPECT_EQ(3, list.GetInt("Speed", 0));
  list.Clear();
  core_ParamPoolShutdown();
}

}  // namespace
