// Text ".ini" files of sections and keys, read for the script's new-task
// command, and their two building blocks: a growable text with a read cursor
// and the blank, line and word operations the parser needs, and a pool of
// fixed-size objects in one block with chains of free and used entries by
// index. All memory comes from the engine heap.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"

// A NUL-terminated text the record owns (or none), its length and a read
// cursor. Blanks are space and tab. Indices from callers are checked: one
// outside the text finds nothing.
class core_cTextBuffer : public core_cHeapObject {
 public:
  core_cTextBuffer() {}
  ~core_cTextBuffer() { Free(); }
  core_cTextBuffer(const core_cTextBuffer&) = delete;
  core_cTextBuffer& operator=(const core_cTextBuffer&) = delete;
  core_cTextBuffer(core_cTextBuffer&& other) noexcept;

  // A part of the text: start index and length (0: empty).
  struct Span {
    int start;
    int length;
  };
  // Where ReadLine reads: the bytes left from pointer on, and the line counter.
  struct Source {
    const char* pointer;
    int left;
    int line;
  };

  // Forgets the text without freeing it (owns nothing afterwards).
  void Clear();
  void Free();
  // Free; for n > 0 a zero-filled text of n characters. -> n (0 for n <= 0).
  int Alloc(int n);
  void AssignBytes(const char* bytes, int n);
  void Assign(const core_cTextBuffer& other);
  // A copy of the NUL-terminated text (none for null or empty).
  void Assign(const char* text);
  bool Equals(const char* text) const;
  // The character at the cursor, then the cursor moves on; 0 at the end.
  int GetChar();
  // Index of the first c from the cursor on; -1 when none.
  int Find(int c) const;
  // Mode 0: cursor = n; 1: cursor += n; 2: cursor = length - n - 1. False
  // (cursor unchanged) outside 0 to length - 1; another mode: true, nothing.
  bool Seek(int mode, int n);
  // Over blanks / non-blanks; -> the characters left.
  int SkipBlanks();
  int SkipWord();
  // From i (-1: the last character) back to the cursor, the index of the last
  // non-blank; -1 when none.
  int LastNonBlank(int i) const;
  // SkipBlanks, then the length from the cursor to LastNonBlank(i) inclusive;
  // -1 when nothing is left.
  int TrimmedLength(int i);
  // The next line of the source (line breaks CR, LF, CR LF; empty lines
  // skipped); the source moves to the character that ended it. -> its length.
  int ReadLine(Source& source);
  // The k-th (0-based) blank-separated word; a word starting with the quote
  // character (0: none) runs to the quote closing it before a blank or the end.
  // The cursor goes back to 0. An empty span when there is no such word.
  Span GetWord(int k, int quote);

  const char* GetText() const { return text_ ? text_ : ""; }
  int GetLength() const { return length_; }
  int GetCursor() const { return cursor_; }
  bool IsEmpty() const { return length_ == 0; }

 private:
  static bool IsBlank(int c) { return c == ' ' || c == '\t'; }
  char* text_ = nullptr;
  int32_t length_ = 0;
  int32_t cursor_ = 0;
};

class core_cObjectArray;

// The header in front of every element of an object array.
class core_cArrayEntry : public core_cHeapObject {
 public:
  virtual ~core_cArrayEntry() {}
  int32_t index = -1;
  int32_t previous = -1;  // in its chain; -1: none
  int32_t next = -1;
  uint32_t flags = 0;     // bit 0: in use
  core_cObjectArray* owner = nullptr;
};

// Fixed-size entries in one block of the engine heap, grown by a step; a chain
// of free and a chain of used entries by index. Entries are moved into a new
// block as it grows, so pointers to them last only until the next Add.
class core_cObjectArray : public core_cHeapObject {
 public:
  core_cObjectArray() {}
  virtual ~core_cObjectArray() {}
  core_cObjectArray(const core_cObjectArray&) = delete;
  core_cObjectArray& operator=(const core_cObjectArray&) = delete;

  // Empty, for entries of that size, growing by the step (at least 1).
  void Create(int elementSize, int growthStep);
  // A free entry, in use and last of the used chain; null when it cannot grow.
  core_cArrayEntry* Add();
  // The entry of that index; null outside the storage.
  core_cArrayEntry* At(int index) const;
  // Iteration over the used chain in order: Next -> the index, -1 at the end.
  void BeginIteration() { cursor_ = usedHead_; }
  int Next();
  // Destroys every entry of the storage, free and used, and frees it.
  void Destroy();

  int GetUsedCount() const { return usedCount_; }
  int GetCapacity() const { return capacity_; }
  int GetFreeHead() const { return freeHead_; }

 protected:
  // Builds an entry of the array's type at the address.
  virtual core_cArrayEntry* Construct(void* where) = 0;
  // Moves an entry to the address, leaving the old one destroyed.
  virtual core_cArrayEntry* Relocate(void* where, core_cArrayEntry* from) = 0;
  // Moves the whole array's state (storage included) from other.
  void TakeFrom(core_cObjectArray& other);

 private:
  bool Grow();
  int elementSize_ = 0;
  int32_t freeHead_ = -1;
  int32_t usedHead_ = -1;
  int32_t usedTail_ = -1;
  int32_t usedCount_ = 0;
  int32_t cursor_ = -1;
  int32_t growthStep_ = 1;
  int32_t capacity_ = 0;
  uint8_t* storage_ = nullptr;
};

// An object array of T (a core_cArrayEntry with a default and a move
// constructor).
template <class T>
class core_cObjectArrayOf : public core_cObjectArray {
 public:
  explicit core_cObjectArrayOf(int growthStep) { Create(sizeof(T), growthStep); }
  core_cObjectArrayOf(core_cObjectArrayOf&& other) noexcept { TakeFrom(other); }
  ~core_cObjectArrayOf() override { Destroy(); }
  T* Add() { return static_cast<T*>(core_cObjectArray::Add()); }
  T* At(int index) const { return static_cast<T*>(core_cObjectArray::At(index)); }

 protected:
  core_cArrayEntry* Construct(void* where) override { return new (where) T(); }
  core_cArrayEntry* Relocate(void* where, core_cArrayEntry* from) override {
    T* moved = new (where) T(static_cast<T&&>(*static_cast<T*>(from)));
    static_cast<T*>(from)->~T();
    return moved;
  }
};

class core_cIniKey : public core_cArrayEntry {
 public:
  core_cIniKey() {}
  core_cIniKey(core_cIniKey&& other) noexcept;
  core_cTextBuffer key;
  core_cTextBuffer value;
  int32_t line = 0;
};

class core_cIniSection : public core_cArrayEntry {
 public:
  core_cIniSection() : keys(100) {}
  core_cIniSection(core_cIniSection&& other) noexcept;
  core_cObjectArrayOf<core_cIniKey> keys;
  core_cTextBuffer name;
};

class core_cIniFile : public core_cHeapObject {
 public:
  core_cIniFile() : sections_(100) {}
  ~core_cIniFile() { Destroy(); }
  core_cIniFile(const core_cIniFile&) = delete;
  core_cIniFile& operator=(const core_cIniFile&) = delete;

  // Reads and parses "<baseName>.ini" through the data-file layer (a missing
  // file is reported there). 1 when it was read and parsed, else 0.
  int Load(const char* baseName);
  // Parses the bytes as a file's text (what Load does with what it read).
  void Parse(const char* bytes, int size);
  // out = the word-th word of the value of the occurrence-th key of that name
  // in the first section of that name; else out = def. True when found.
  bool Get(const char* section, const char* key, const char* def, core_cTextBuffer& out, int word = 0,
           int occurrence = 0);
  // The same into an engine string, at most 1027 characters.
  bool GetString(const char* section, const char* key, const char* def, core_cString& out, int word = 0,
                 int occurrence = 0);
  // Every section and key, and the text buffers.
  void Destroy();

  // Sections in file order, for readers that walk the file.
  core_cObjectArrayOf<core_cIniSection>& GetSections() { return sections_; }
  const char* GetFileName() const { return fileName_.GetText(); }

 private:
  void ParseLine();
  core_cIniSection* FindSection(const char* name);
  core_cTextBuffer line_;
  core_cTextBuffer sectionName_;
  core_cTextBuffer key_;
  core_cTextBuffer value_;
  core_cTextBuffer fileName_;
  core_cObjectArrayOf<core_cIniSection> sections_;
  int32_t current_ = -1;  // index of the current section; -1: none
  int32_t lineNumber_ = 0;
};
