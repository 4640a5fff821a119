// Translation dictionary: texts looked up by short keys ("TR001") in the
// current language. A dictionary is one file holding every language ("%s.bin")
// or one file per language ("%s%s.bin" with the two-letter code). Files are
// read through the data-file layer (data_file.h); texts are CP1252 bytes.
//
// File layout (integers little-endian 32-bit): key count, language count, then
// per key 16 bytes (key: 8 bytes NUL-padded; offset of its first text from the
// start of the file; a word the loader uses), then the texts: per key, at its
// offset, one NUL-terminated text per language.
#pragma once

#include <cstdint>

#include "engine/framework/engine_string.h"

constexpr int kwDICO_LANGUAGES = 10;     // FR EN IT SP PO GE DA NO SW NL
constexpr int kwDICO_KEY_SIZE = 8;       // keys have at most 7 characters
constexpr uint32_t kwDICO_HEADER = 8;
constexpr uint32_t kwDICO_ENTRY = 16;

// Two-letter code of language index 0-9 ("FR" ... "NL"); null otherwise.
const char* kwDicoLanguageCode(int language);
// Index of a two-letter code (exact, upper case); -1 when unknown.
int kwDicoLanguageIndex(const char* code);

// CP1252 byte of a Unicode code point; -1 when the code page has none (and for
// 0, which would end a text). Shared with the font tools.
int kwCp1252FromUnicode(uint32_t codePoint);

class core_cDico {
 public:
  core_cDico();
  virtual ~core_cDico();  // frees nothing: texts handed out stay readable

  // Reads the file whole into buffer (capacity bytes), or into a new block of
  // the file's size from the engine heap when buffer is null (the dictionary
  // never frees it), checks it and selects language 0. False when the file is
  // missing ("File missing: %s"), larger than the buffer or than the engine
  // heap can give, unreadable or damaged (reported); the dictionary is then
  // empty if its old buffer was overwritten, else unchanged. A text longer
  // than KW_DICO_TEXT_MAX (config.h) is reported with the file and the key.
  bool Load(const char* fileName, void* buffer = nullptr, uint32_t capacity = 0);
  // Makes text n of every entry the selected one; an n outside the file's
  // languages selects language 0 (reported). A text longer than
  // KW_DICO_TEXT_MAX is selected as an empty one.
  void SelectLanguage(int n);
  // Selected text of the first entry whose key equals the key exactly
  // (case-sensitive); null when none, for null, or with no dictionary.
  const char* Find(const char* key) const;
  // Forgets the texts (the buffer is not freed).
  void Clear();

  // The block the texts are read from; null with no dictionary.
  const void* GetBuffer() const { return buffer_; }
  uint32_t GetKeyCount() const { return keyCount_; }
  uint32_t GetLanguageCount() const { return languageCount_; }

 private:
  uint32_t keyCount_;
  uint32_t languageCount_;
  uint8_t* entries_;  // first entry, inside buffer_
  uint8_t* buffer_;   // the file as read
  uint32_t size_;     // bytes of the file in buffer_
};

// The one dictionary kwTranslate reads.
extern core_cDico core_gDico;

// Loads dictionary `name`: "%s.bin" as a one-file dictionary (language 0
// selected: choose another with kwSetLanguage); otherwise the per-language
// files "%s%s.bin": one engine-heap buffer sized for the largest of them, then
// kwSetLanguage(language) when language is below 10. Without any file every
// key gives null (reported). A file the engine heap cannot hold is refused with
// its name (a per-language one is left out of the buffer's size). The blocks of
// the previous load are given back once its texts are no longer read: texts
// handed out stay valid until the next load or language change.
void kwLoadDictionary(const char* name, int language);
// Language 0-9: loads its per-language file into the buffer (a missing file
// keeps the current texts), or selects it in a one-file dictionary; it becomes
// the current language. Other indexes are ignored.
void kwSetLanguage(int language);
// Current language index (0 before any load).
int kwGetLanguage();
// core_gDico's text for the key; null for a missing key.
const char* kwTranslate(const char* key);
// Back to no dictionary (engine-heap blocks are forgotten, not freed). For tests.
void kwDictionaryReset();
