// The engine's string: an owned character buffer from the top of the engine
// heap with a 16-bit length, plus the token reader of parameter texts and the
// key=value item text that GetKeyValue and SetKeyValue read and write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/framework/heap.h"

class core_cString : public core_cHeapObject {
 public:
  core_cString();
  core_cString(const char* text);  // as Set(text); null gives an empty string
  core_cString(const core_cString& other);
  explicit core_cString(int value);  // decimal text of the value
  virtual ~core_cString();

  core_cString& operator=(const core_cString& other) { return Set(other); }
  core_cString& operator=(const char* text) { return Set(text); }

  // Takes a new owned buffer for n characters (top-down) without freeing the old
  // one or touching length and characters; meant right after construction.
  void Alloc(int n);
  // Keeps the buffer when its capacity exceeds n; else frees it and takes one for
  // n characters with length 0 (old characters are not carried over).
  void Reserve(int n);

  // Copies the text (null counts as empty; beyond 65535 characters it is cut).
  core_cString& Set(const char* text);
  core_cString& Set(const core_cString& other);

  // core_StrEqual of the texts (null and "" are equal).
  bool operator==(const char* text) const;
  bool operator==(const core_cString& other) const;
  bool operator!=(const char* text) const;
  bool operator!=(const core_cString& other) const;

  // 1 when the first min(length, text length) characters agree ignoring case.
  int EqualsNoCase(const char* text) const;

  // Decimal integer (white space, sign, digits); 0 when none.
  int ToInt() const;
  // Decimal floating-point number; 0 when none.
  double ToFloat() const;

  // Writes the value in decimal at the end. Grows the buffer when the caller has
  // not made room.
  void AppendInt(int value);

  // Appends n characters of text (fewer when the text is shorter or the string
  // would pass 65535) and returns a copy of the result.
  core_cString Concat(const char* text, int n);
  // A new string: this one followed by the text.
  core_cString operator+(const char* text) const;
  core_cString& operator+=(const char* text);
  core_cString& operator+=(const core_cString& other);

  // Overwrites the last characters with the text when it is not longer.
  void SetTail(const char* text);
  // The last three characters, or the whole string when shorter.
  core_cString Last3() const;
  // printf-style into the string (the result is cut to 511 characters).
  core_cString& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // 1 for a line feed at i, 2 for a backslash followed by n, else 0.
  int IsLineBreak(int i) const;
  // Next token (blanks and "=" separate); false at the end, out untouched.
  bool NextToken(core_cString& out);
  // Value of the first item key=value (items separated by blanks); def when absent.
  core_cString GetKeyValue(const char* key, const char* def) const;
  // That value read with ToInt; def when the key is absent.
  int GetKeyValueInt(const char* key, int def) const;
  // Replaces the value of the key's item, or appends " key=value". A result
  // beyond 1023 characters is cut there and reported through core_Assert.
  void SetKeyValue(const char* key, const char* value);

  // The characters, never null ("" for a string without buffer).
  const char* GetText() const { return buffer_ ? buffer_ : ""; }
  int GetLength() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  // Read position of NextToken.
  int GetCursor() const { return cursor_; }
  void SetCursor(int position) { cursor_ = (uint16_t)position; }

 private:
  int Capacity() const;
  void Append(const char* text, int n);
  void Assign(const char* text, int n);
  void FreeBuffer();

  char* buffer_;
  uint16_t length_;
  uint16_t cursor_;
  uint8_t owns_;
};

// Number of characters; 0 for null.
int core_StrLen(const char* text);
// Same length and bytes; null counts as empty.
bool core_StrEqual(const char* a, const char* b);
// Copies the text (null counts as "") into dest, cut to size - 1 characters,
// and ends it with a NUL; nothing for a null dest or a size of 0. -> the
// characters copied.
size_t core_StrCopy(char* dest, size_t size, const char* text);
// The same for at most the first length characters of the text.
size_t core_StrCopyN(char* dest, size_t size, const char* text, size_t length);
// Decimal integer at the start of a text (white space, sign, digits; clamped to
// the int range); 0 when there are no digits or for null.
int core_TextToInt(const char* text);
int64_t core_TextToInt64(const char* text);
// Decimal floating-point number at the start of a text (white space, sign,
// digits, fraction, exponent); 0 when none ("inf", "nan" and "0x..." give 0)
// or for null.
double core_TextToFloat(const char* text);
// Writes the value with "%d" into the caller's buffer (12 bytes suffice) and
// returns it; the radix is not used.
char* core_IntToText(int value, char* buffer, int radix = 10);
