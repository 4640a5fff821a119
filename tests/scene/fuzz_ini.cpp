// Any bytes as an ".ini" file: parsed, then every key of every section read
// word by word and by occurrence through the lookups, which find each of them
// again. Nothing is read outside the texts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  core_cIniFile ini;
  ini.Parse(reinterpret_cast<const char*>(data), (int)size);
  // By index: the lookups below walk the chains with their own cursors.
  core_cObjectArrayOf<core_cIniSection>& sections = ini.GetSections();
  for (int s = 0; s < sections.GetCapacity(); ++s) {
    if (!(sections.At(s)->flags & 1u)) continue;
    const core_cTextBuffer& name = sections.At(s)->name;
    if (name.GetLength() <= 0) std::abort();
    // Texts end at a NUL for the lookups, as for any caller.
    const std::string section = name.GetText();
    core_cObjectArrayOf<core_cIniKey>& keys = sections.At(s)->keys;
    for (int k = 0; k < keys.GetCapacity(); ++k) {
      if (!(keys.At(k)->flags & 1u)) continue;
      const core_cTextBuffer& keyText = keys.At(k)->key;
      if (keyText.GetLength() <= 0 || std::memchr(keyText.GetText(), '=', (size_t)keyText.GetLength())) std::abort();
      const std::string key = keyText.GetText();
      for (int word = 0; word < 4; ++word)
        for (int occurrence = 0; occurrence < 2; ++occurrence) {
          core_cTextBuffer out;
          bool found = ini.Get(section.c_str(), key.c_str(), "", out, word, occurrence);
          if (found && out.GetLength() <= 0) std::abort();
          core_cString text;
          ini.GetString(section.c_str(), key.c_str(), "", text, word, occurrence);
        }
      core_cTextBuffer value;
      value.Assign(keys.At(k)->value);
      for (int word = -1; word < 8; ++word) {
        core_cTextBuffer::Span span = value.GetWord(word, '"');
        if (span.start < 0 || span.length < 0 || span.start + span.length > value.GetLength()) std::abort();
      }
      value.Seek(0, 0);
      value.TrimmedLength(-1);
      value.LastNonBlank(value.GetLength() / 2);
      while (value.GetChar()) {
      }
    }
  }
  return 0;
}
