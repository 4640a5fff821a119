// Fuzz target of the dictionary reader: the bytes become a dictionary file in a
// data folder of this process, loaded into a buffer of its size; a file that
// loads has every language selected (and one beyond) and its keys looked up,
// each text found ending inside the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/data_file.h"
#include "engine/framework/dictionary.h"
#include "tests/framework/test_pack_helpers.h"

namespace {

struct Folder {
  Folder() : dir("/tmp/fenzo_fuzz_dico_" + std::to_string(getpid())), path(dir + "/Fuzz.bin") {
    kwSetErrorHandler(core_Nop);
    mkdir(dir.c_str(), 0700);
    packtest::StartFileSys();
    kwDataFileSetDir(dir.c_str());
  }
  ~Folder() {
    std::remove(path.c_str());
    rmdir(dir.c_str());
  }
  std::string dir, path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  if (size == 0) return 0;  // an empty file is a missing one
  if (FILE* file = std::fopen(folder.path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  std::vector<uint8_t> buffer(size);
  core_cDico dico;
  if (!dico.Load("Fuzz.bin", buffer.data(), static_cast<uint32_t>(buffer.size()))) return 0;
  const char* end = reinterpret_cast<const char*>(buffer.data()) + buffer.size();
  for (uint32_t language = 0; language <= dico.GetLanguageCount() && language <= kwDICO_LANGUAGES; ++language) {
    dico.SelectLanguage(static_cast<int>(language));
    for (uint32_t i = 0; i < dico.GetKeyCount() && i < 64; ++i) {
      char key[kwDICO_KEY_SIZE + 1] = {};
      std::memcpy(key, buffer.data() + kwDICO_HEADER + i * kwDICO_ENTRY, kwDICO_KEY_SIZE - 1);
      const char* text = dico.Find(key);
      if (text && (text < reinterpret_cast<const char*>(buffer.data()) || text + std::strlen(text) >= end))
        std::abort();
    }
  }
  return 0;
}
