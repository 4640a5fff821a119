// Translation dictionary. The loader keeps the file as read and writes into each
// entry's spare word the offset of its selected text (an offset, not an
// address: addresses do not fit in 32 bits). Everything a file says about
// counts and offsets is checked before the first lookup.
#include "engine/framework/dictionary.h"

#include <cstdio>
#include <cstring>

#include "engine/framework/data_file.h"
#include "engine/framework/debug.h"
#include "engine/framework/engine_string.h"
#include "engine/framework/heap.h"
#include "engine/framework/memory_bank.h"

namespace {

const char* const kCodes[kwDICO_LANGUAGES] = {"FR", "EN", "IT", "SP", "PO", "GE", "DA", "NO", "SW", "NL"};

uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Set32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The offset of the text after the one at `at`. The file ends with a NUL
// (checked at load): every skip stops inside it, at its last, empty text.
uint32_t NextText(const uint8_t* file, uint32_t size, uint32_t at) {
  if (at >= size - 1) return size - 1;
  at += (uint32_t)std::strlen((const char*)file + at) + 1;
  return at > size - 1 ? size - 1 : at;
}

// Longer than KW_DICO_TEXT_MAX, read no further than that.
bool IsLongText(const char* text) { return strnlen(text, KW_DICO_TEXT_MAX + 1) > KW_DICO_TEXT_MAX; }

// A file whose counts and offsets can all be trusted.
bool CheckFile(const uint8_t* file, uint32_t size, const char* name) {
  const char* fault = nullptr;
  if (size < kwDICO_HEADER) {
    fault = "shorter than its header";
  } else {
    const uint64_t keys = Get32(file), languages = Get32(file + 4);
    const uint64_t tableEnd = kwDICO_HEADER + keys * kwDICO_ENTRY;
    if (tableEnd > size) {
      fault = "key count beyond the file";
    } else if (keys > 0 && languages == 0) {
      fault = "no language";
    } else if (keys > 0 && file[size - 1] != 0) {
      fault = "last text not terminated";
    } else {
      for (uint64_t i = 0; i < keys && !fault; ++i) {
        uint32_t offset = Get32(file + kwDICO_HEADER + i * kwDICO_ENTRY + kwDICO_KEY_SIZE);
        if (offset < tableEnd || offset >= size) fault = "text offset outside the texts";
      }
    }
  }
  if (fault) core_DebugPrint("Dictionary %s damaged: %s\n", name, fault);
  return fault == nullptr;
}

// Reports every text of the file's selectable languages that is longer than a
// screen shows, by file, key and (in a one-file dictionary) language: each
// would cost the screen showing it a scene node a byte. The file is checked.
void ReportLongTexts(const uint8_t* file, uint32_t size, const char* name) {
  const uint32_t keys = Get32(file), languages = Get32(file + 4);
  const uint32_t selectable = languages < (uint32_t)kwDICO_LANGUAGES ? languages : (uint32_t)kwDICO_LANGUAGES;
  for (uint32_t i = 0; i < keys; ++i) {
    const uint8_t* entry = file + kwDICO_HEADER + (size_t)i * kwDICO_ENTRY;
    char key[kwDICO_KEY_SIZE + 1] = {};
    std::memcpy(key, entry, kwDICO_KEY_SIZE);
    uint32_t at = Get32(entry + kwDICO_KEY_SIZE);
    for (uint32_t k = 0; k < selectable; ++k, at = NextText(file, size, at))
      if (IsLongText((const char*)file + at))
        core_DebugPrint("Dictionary %s: %s%s%s is more than %d bytes, longer than a screen shows: shown empty\n", name,
                        key, languages > 1 ? " in " : "", languages > 1 ? kCodes[k] : "", KW_DICO_TEXT_MAX);
  }
}

// Kept for per-language loading.
char g_name[kwDATA_FILE_NAME_MAX + 1] = "";
uint8_t* g_languageBuffer = nullptr;  // null while a one-file dictionary is in use
uint32_t g_languageCapacity = 0;
int g_language = 0;
// Engine-heap blocks kwLoadDictionary took that may still be in use: the per-language
// buffer, the block the texts are read from, and a block being filled.
uint8_t* g_owned[3] = {};

// A block for a dictionary file of the given size, owned here; null, reported with the
// file's name, when the engine heap has no room for it (a damaged size must not end
// the program).
uint8_t* TakeBlock(const char* file, uint32_t size) {
  uint8_t* block = static_cast<uint8_t*>(kwHeapTryAlloc(size));
  if (!block) core_DebugPrint("Dictionary %s: %u bytes do not fit the engine heap\n", file, size);
  return block;
}

// Gives back every owned block that neither the buffer nor the texts use any more.
void ReleaseUnused() {
  for (uint8_t*& block : g_owned) {
    if (!block || block == g_languageBuffer || block == core_gDico.GetBuffer()) continue;
    core_MemFree(block);
    block = nullptr;
  }
}

void Own(uint8_t* block) {
  ReleaseUnused();
  for (uint8_t*& slot : g_owned)
    if (!slot) {
      slot = block;
      return;
    }
}

// "%s%s.bin" (code may be ""); false when it does not fit.
bool FileName(char* out, size_t size, const char* name, const char* code) {
  int n = std::snprintf(out, size, "%s%s.bin", name, code);
  return n > 0 && (size_t)n < size;
}

}  // namespace

core_cDico core_gDico;

const char* kwDicoLanguageCode(int language) {
  return language >= 0 && language < kwDICO_LANGUAGES ? kCodes[language] : nullptr;
}

int kwDicoLanguageIndex(const char* code) {
  if (!code) return -1;
  for (int i = 0; i < kwDICO_LANGUAGES; ++i)
    if (std::strcmp(code, kCodes[i]) == 0) return i;
  return -1;
}

int kwCp1252FromUnicode(uint32_t c) {
  if (c == 0) return -1;
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return (int)c;
  // The code page's own characters in 0x80-0x9F (0x81, 0x8D, 0x8F, 0x90, 0x9D are unused).
  static const uint16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == c) return 0x80 + i;
  return -1;
}

core_cDico::core_cDico() : keyCount_(0), languageCount_(0), entries_(nullptr), buffer_(nullptr), size_(0) {}

core_cDico::~core_cDico() {}

void core_cDico::Clear() {
  keyCount_ = 0;
  languageCount_ = 0;
  entries_ = nullptr;
  buffer_ = nullptr;
  size_ = 0;
}

bool core_cDico::Load(const char* fileName, void* buffer, uint32_t capacity) {
  uint32_t size = kwDataFileSize(fileName);  // reports a missing file
  if (size == 0) return false;
  if (buffer && size > capacity) {
    core_DebugPrint("Dictionary %s: %u bytes do not fit the buffer of %u\n", fileName, size, capacity);
    return false;
  }
  uint8_t* target = buffer ? static_cast<uint8_t*>(buffer) : TakeBlock(fileName, size);
  if (!target) return false;
  if (!kwDataFileOpen(fileName, 0)) {
    if (!buffer) core_MemFree(target);
    return false;
  }
  const bool overwrites = buffer_ && target == buffer_;
  const uint32_t got = kwDataFileRead(0, target, size);
  const int closed = kwDataFileClose(0);
  bool ok = got == size && closed == 0;
  if (!ok) core_DebugPrint("Dictionary %s: cannot be read whole\n", fileName);
  ok = ok && CheckFile(target, size, fileName);
  if (ok) ReportLongTexts(target, size, fileName);
  if (!ok) {
    if (overwrites) Clear();
    if (!buffer) core_MemFree(target);
    return false;
  }
  buffer_ = target;
  size_ = size;
  keyCount_ = Get32(target);
  languageCount_ = Get32(target + 4);
  entries_ = target + kwDICO_HEADER;
  SelectLanguage(0);
  return true;
}

void core_cDico::SelectLanguage(int n) {
  if (!entries_) return;
  if (n < 0 || (uint32_t)n >= languageCount_) {
    core_DebugPrint("Dictionary has no language %d: language 0 selected\n", n);
    n = 0;
  }
  for (uint32_t i = 0; i < keyCount_; ++i) {
    uint8_t* entry = entries_ + (size_t)i * kwDICO_ENTRY;
    uint32_t at = Get32(entry + kwDICO_KEY_SIZE);
    for (int k = 0; k < n; ++k) at = NextText(buffer_, size_, at);
    // A text longer than a screen shows (reported at load) is the file's last, empty one.
    if (IsLongText((const char*)buffer_ + at)) at = size_ - 1;
    Set32(entry + kwDICO_KEY_SIZE + 4, at);
  }
}

const char* core_cDico::Find(const char* key) const {
  if (!key || !entries_) return nullptr;
  size_t length = std::strlen(key);
  if (length >= (size_t)kwDICO_KEY_SIZE) return nullptr;
  for (uint32_t i = 0; i < keyCount_; ++i) {
    const uint8_t* entry = entries_ + (size_t)i * kwDICO_ENTRY;
    if (std::memcmp(entry, key, length + 1) == 0) return (const char*)buffer_ + Get32(entry + kwDICO_KEY_SIZE + 4);
  }
  return nullptr;
}

void kwLoadDictionary(const char* name, int language) {
  char file[kwDATA_FILE_NAME_MAX + 1];
  if (!name || !FileName(file, sizeof file, name, "")) {
    core_DebugPrint("Dictionary name missing or too long\n");
    return;
  }
  if (kwDataFileExists(file)) {
    g_languageBuffer = nullptr;
    g_languageCapacity = 0;
    g_language = 0;
    const uint32_t size = kwDataFileSize(file);
    if (uint8_t* block = size ? TakeBlock(file, size) : nullptr) {
      Own(block);
      core_gDico.Load(file, block, size);
    }
    ReleaseUnused();
    return;
  }
  // One buffer for the largest language the heap can hold; a file too large for it is
  // reported and left out (kwSetLanguage then refuses its language).
  uint32_t sizes[kwDICO_LANGUAGES] = {};
  for (int i = 0; i < kwDICO_LANGUAGES; ++i)
    if (FileName(file, sizeof file, name, kCodes[i]) && kwDataFileExists(file)) sizes[i] = kwDataFileSize(file);
  uint8_t* block = nullptr;
  uint32_t largest = 0;
  bool any = false;
  while (!block) {
    int at = -1;
    for (int i = 0; i < kwDICO_LANGUAGES; ++i)
      if (sizes[i] > 0 && (at < 0 || sizes[i] > sizes[at])) at = i;
    if (at < 0) break;
    FileName(file, sizeof file, name, kCodes[at]);
    largest = sizes[at];
    sizes[at] = 0;
    any = true;
    block = TakeBlock(file, largest);
  }
  if (!block) {
    if (!any) core_DebugPrint("Dictionary %s: no file\n", name);
    core_gDico.Clear();
    g_languageBuffer = nullptr;
    g_languageCapacity = 0;
    ReleaseUnused();
    return;
  }
  Own(block);
  core_StrCopy(g_name, sizeof g_name, name);
  g_languageBuffer = block;
  g_languageCapacity = largest;
  // The old texts live in another block, kept while the dictionary reads them.
  if (language >= 0 && language < kwDICO_LANGUAGES) kwSetLanguage(language);
  ReleaseUnused();
}

void kwSetLanguage(int language) {
  if (language < 0 || language >= kwDICO_LANGUAGES) {
    core_DebugPrint("Dictionary: no language %d\n", language);
    return;
  }
  if (g_languageBuffer) {
    char file[kwDATA_FILE_NAME_MAX + 1];
    if (FileName(file, sizeof file, g_name, kCodes[language]) && kwDataFileExists(file))
      core_gDico.Load(file, g_languageBuffer, g_languageCapacity);
    ReleaseUnused();
  } else {
    core_gDico.SelectLanguage(language);
  }
  g_language = language;
}

int kwGetLanguage() { return g_language; }

const char* kwTranslate(const char* key) { return core_gDico.Find(key); }

void kwDictionaryReset() {
  core_gDico.Clear();
  g_name[0] = 0;
  for (uint8_t*& block : g_owned) block = nullptr;
  g_languageBuffer = nullptr;
  g_languageCapacity = 0;
  g_language = 0;
}
