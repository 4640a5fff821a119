// The INI reader, its text buffer and its object array.
#include "engine/scene/ini_file.h"

#include <cstring>

#include "engine/framework/framework.h"

// ---------------------------------------------------------------------------
// Text buffer

core_cTextBuffer::core_cTextBuffer(core_cTextBuffer&& other) noexcept
    : text_(other.text_), length_(other.length_), cursor_(other.cursor_) {
  // Clear, not Free: the block now belongs to this buffer, and both would otherwise own it.
  other.Clear();
}

// Forgets the text without freeing it, so the caller must have passed the block on or kept its
// pointer.
void core_cTextBuffer::Clear() {
  text_ = nullptr;
  length_ = 0;
  cursor_ = 0;
}

void core_cTextBuffer::Free() {
  core_MemFree(text_);
  Clear();
}

// Gives n zero characters plus a terminator. The length is n at once, although the text reads as
// empty until it is filled.
int core_cTextBuffer::Alloc(int n) {
  Free();
  if (n <= 0) return 0;
  text_ = static_cast<char*>(core_MemAlloc((size_t)n + 1));
  memset(text_, 0, (size_t)n + 1);
  length_ = n;
  return n;
}

void core_cTextBuffer::AssignBytes(const char* bytes, int n) {
  // The bytes may lie in this buffer's own text.
  char* old = text_;
  Clear();
  if (n > 0 && bytes) {
    text_ = static_cast<char*>(core_MemAlloc((size_t)n + 1));
    memcpy(text_, bytes, (size_t)n);
    text_[n] = 0;
    length_ = n;
  }
  // Freed only after the copy; GetString depends on this when it shortens a buffer from its own
  // text.
  core_MemFree(old);
}

void core_cTextBuffer::Assign(const core_cTextBuffer& other) {
  if (&other != this) AssignBytes(other.text_, other.length_);
}

void core_cTextBuffer::Assign(const char* text) { AssignBytes(text, text ? (int)strlen(text) : 0); }

bool core_cTextBuffer::Equals(const char* text) const { return strcmp(GetText(), text ? text : "") == 0; }

int core_cTextBuffer::GetChar() {
  if (!text_ || cursor_ < 0 || cursor_ >= length_) return 0;
  // Read as unsigned, so bytes from 128 up do not come out negative; 0 stands for the end.
  return (unsigned char)text_[cursor_++];
}

// Searches from the cursor without moving it; the result is an index from the start of the text.
int core_cTextBuffer::Find(int c) const {
  for (int i = cursor_ < 0 ? 0 : cursor_; i < length_; ++i)
    if (text_[i] == (char)c) return i;
  return -1;
}

// Mode 0 counts from the start, 1 from the cursor, 2 back from the last character: with length 10,
// mode 2 and n = 3 go to 6. A target outside the text is refused and the cursor stays, so an empty
// buffer refuses every target.
bool core_cTextBuffer::Seek(int mode, int n) {
  int64_t to;
  if (mode == 0)
    to = n;
  else if (mode == 1)
    to = (int64_t)cursor_ + n;
  else if (mode == 2)
    to = (int64_t)length_ - n - 1;
  else
    return true;
  if (to < 0 || to > (int64_t)length_ - 1) return false;
  cursor_ = (int32_t)to;
  return true;
}

int core_cTextBuffer::SkipBlanks() {
  if (cursor_ < 0) cursor_ = 0;
  while (cursor_ < length_ && IsBlank(text_[cursor_])) ++cursor_;
  // The count of characters left doubles as the test for anything to read: 0 means the end was
  // reached.
  return length_ > cursor_ ? length_ - cursor_ : 0;
}

int core_cTextBuffer::SkipWord() {
  if (cursor_ < 0) cursor_ = 0;
  while (cursor_ < length_ && !IsBlank(text_[cursor_])) ++cursor_;
  return length_ > cursor_ ? length_ - cursor_ : 0;
}

int core_cTextBuffer::LastNonBlank(int i) const {
  // -1 stands for the last character. The search goes backwards and stops at the cursor, so text
  // already passed is not considered.
  if (i == -1) i = length_ - 1;
  if (i < 0 || i >= length_) return -1;
  for (; i >= cursor_ && i >= 0; --i)
    if (!IsBlank(text_[i])) return i;
  return -1;
}

// Leaves the cursor on the first non-blank, and i is the last index to consider. For "  ab " with
// i = -1 the cursor goes to 2, the last non-blank is 3, and the result is 2.
int core_cTextBuffer::TrimmedLength(int i) {
  if (SkipBlanks() == 0) return -1;
  int last = LastNonBlank(i);
  if (last < 0) return -1;
  return last - cursor_ + 1;
}

int core_cTextBuffer::ReadLine(Source& source) {
  const char* start = nullptr;
  const char* p = source.pointer;
  int left = source.left;
  for (; left > 0; ++p, --left) {
    char c = *p;
    if (c == '\r' || c == '\n') {
      // The break that ends a line is counted when the next call skips it.
      if (start) break;
      if (c == '\n') ++source.line;
      continue;
    }
    if (!start) start = p;
  }
  int length = start ? (int)(p - start) : 0;
  source.pointer = p;
  source.left = left;
  AssignBytes(start, length);
  return length;
}

// Words count from 0, and the span points into this buffer's text, so it holds only until that
// text changes. With '"' as the quote, "a b" c gives {1, 3} for word 0 and {6, 1} for word 1.
core_cTextBuffer::Span core_cTextBuffer::GetWord(int k, int quote) {
  const Span none{0, 0};
  cursor_ = 0;
  if (!text_ || k < 0) return none;
  for (int i = 0;; ++i) {
    if (SkipBlanks() == 0) return none;
    int start = cursor_;
    bool quoted = quote != 0 && text_[start] == (char)quote;
    if (i == k) {
      if (quoted) {
        // A quote closes the word only before a blank or the end, so "a"b" yields a"b.
        for (int j = start + 1; j < length_; ++j)
          if (text_[j] == (char)quote && (j + 1 == length_ || IsBlank(text_[j + 1]))) return Span{start + 1, j - start - 1};
        return none;
      }
      SkipWord();
      return Span{start, cursor_ - start};
    }
    if (quoted) {
      ++cursor_;
      int close = Find(quote);
      if (close < 0) return none;
      cursor_ = close + 1;
    }
    SkipWord();
  }
}

// ---------------------------------------------------------------------------
// Object array

void core_cObjectArray::Create(int elementSize, int growthStep) {
  elementSize_ = elementSize;
  growthStep_ = growthStep < 1 ? 1 : growthStep;
  // Links are indices, with -1 for none. Storage is dropped without being freed, so Create is for
  // an array that holds no block.
  freeHead_ = usedHead_ = usedTail_ = cursor_ = -1;
  usedCount_ = capacity_ = 0;
  storage_ = nullptr;
}

void core_cObjectArray::TakeFrom(core_cObjectArray& other) {
  elementSize_ = other.elementSize_;
  freeHead_ = other.freeHead_;
  usedHead_ = other.usedHead_;
  usedTail_ = other.usedTail_;
  usedCount_ = other.usedCount_;
  cursor_ = other.cursor_;
  growthStep_ = other.growthStep_;
  capacity_ = other.capacity_;
  storage_ = other.storage_;
  other.Create(other.elementSize_, other.growthStep_);
  // The index links stay good in the moved block, but each entry's pointer to its array must be
  // renewed.
  for (int i = 0; i < capacity_; ++i) At(i)->owner = this;
}

// Null for -1 is relied on: Add passes the ends of its lists here without checking them first.
core_cArrayEntry* core_cObjectArray::At(int index) const {
  if (!storage_ || index < 0 || index >= capacity_) return nullptr;
  return reinterpret_cast<core_cArrayEntry*>(storage_ + (size_t)index * (size_t)elementSize_);
}

// Add calls this only when every entry is in use, so replacing the free list loses nothing. Entry
// pointers taken earlier become invalid, while indices keep their meaning. Growing from 4 by 4
// chains the new entries 4, 5, 6, 7 and makes 4 the free head.
bool core_cObjectArray::Grow() {
  int64_t capacity = (int64_t)capacity_ + growthStep_;
  int64_t bytes = capacity * elementSize_;
  if (elementSize_ <= 0 || capacity > INT32_MAX || bytes > (int64_t)UINT32_MAX / 2) return false;
  uint8_t* block = static_cast<uint8_t*>(core_MemAlloc((size_t)bytes));
  for (int i = 0; i < capacity_; ++i) Relocate(block + (size_t)i * elementSize_, At(i));
  core_MemFree(storage_);
  storage_ = block;
  int first = capacity_;
  capacity_ = (int32_t)capacity;
  for (int i = first; i < capacity_; ++i) {
    core_cArrayEntry* entry = Construct(storage_ + (size_t)i * elementSize_);
    entry->index = i;
    entry->previous = i == first ? -1 : i - 1;
    entry->next = i + 1 == capacity_ ? -1 : i + 1;
    entry->flags = 0;
    entry->owner = this;
  }
  freeHead_ = first;
  return true;
}

core_cArrayEntry* core_cObjectArray::Add() {
  if (usedCount_ >= capacity_ && !Grow()) return nullptr;
  if (freeHead_ < 0) return nullptr;
  core_cArrayEntry* entry = At(freeHead_);
  freeHead_ = entry->next;
  if (core_cArrayEntry* after = At(freeHead_)) after->previous = -1;
  entry->flags |= 1u;
  // Appending at the tail makes iteration follow the order of adding, which for the INI file is
  // file order.
  entry->previous = usedTail_;
  entry->next = -1;
  if (core_cArrayEntry* tail = At(usedTail_))
    tail->next = entry->index;
  else
    usedHead_ = entry->index;
  usedTail_ = entry->index;
  ++usedCount_;
  return entry;
}

// The array has a single cursor, so two iterations over the same array cannot be nested.
int core_cObjectArray::Next() {
  int index = cursor_;
  core_cArrayEntry* entry = At(index);
  if (!entry) return -1;
  cursor_ = entry->next;
  return index;
}

void core_cObjectArray::Destroy() {
  // Goes over the whole capacity, not just the used entries, because Grow constructs every slot.
  for (int i = 0; i < capacity_; ++i) At(i)->~core_cArrayEntry();
  core_MemFree(storage_);
  Create(elementSize_, growthStep_);
}

// ---------------------------------------------------------------------------
// INI file

core_cIniKey::core_cIniKey(core_cIniKey&& other) noexcept
    : core_cArrayEntry(other), key(static_cast<core_cTextBuffer&&>(other.key)),
      value(static_cast<core_cTextBuffer&&>(other.value)), line(other.line) {}

core_cIniSection::core_cIniSection(core_cIniSection&& other) noexcept
    : core_cArrayEntry(other), keys(static_cast<core_cObjectArrayOf<core_cIniKey>&&>(other.keys)),
      name(static_cast<core_cTextBuffer&&>(other.name)) {}

namespace {

// The buffer's characters from..to (inclusive) without surrounding blanks.
void AssignTrimmed(core_cTextBuffer& out, const char* text, int from, int to) {
  while (from <= to && (text[from] == ' ' || text[from] == '\t')) ++from;
  while (to >= from && (text[to] == ' ' || text[to] == '\t')) --to;
  // An all-blank range ends with from one past to, so the length is 0 and the result is empty.
  out.AssignBytes(text + from, to - from + 1);
}

}  // namespace

int core_cIniFile::Load(const char* baseName) {
  // Emptied first, so a failed load leaves no sections from an earlier file.
  Destroy();
  char name[kwDATA_FILE_NAME_MAX + 1];
  if (!baseName || strlen(baseName) + 4 > kwDATA_FILE_NAME_MAX) return 0;
  strcpy(name, baseName);
  strcat(name, ".ini");
  uint32_t size = kwDataFileSize(name);
  if (size == 0 || size > (uint32_t)INT32_MAX || !kwDataFileOpen(name, 0)) return 0;
  char* bytes = static_cast<char*>(core_MemAlloc(size));
  // The bytes carry no terminator, so Parse works by size; after a short read nothing is parsed.
  bool read = kwDataFileRead(0, bytes, size) == size;
  kwDataFileClose(0);
  if (read) {
    Parse(bytes, (int)size);
    fileName_.Assign(name);
  }
  core_MemFree(bytes);
  return read ? 1 : 0;
}

void core_cIniFile::Parse(const char* bytes, int size) {
  core_cTextBuffer::Source source{bytes, bytes ? size : 0, 1};
  while (source.left > 0) {
    if (line_.ReadLine(source) == 0) continue;
    lineNumber_ = source.line;
    ParseLine();
  }
}

void core_cIniFile::ParseLine() {
  line_.Seek(0, 0);
  if (line_.SkipBlanks() == 0) return;
  const char* text = line_.GetText();
  int first = line_.GetCursor();
  // Only a ';' that is the first non-blank starts a comment; a later one stays part of the value.
  if (text[first] == ';') return;
  if (text[first] == '[') {
    int close = line_.Find(']');
    if (close < 0) return;
    AssignTrimmed(sectionName_, text, first + 1, close - 1);
    // A blank name leaves the current section as it was, so the keys that follow still go there.
    if (sectionName_.IsEmpty()) return;
    core_cIniSection* section = sections_.Add();
    if (!section) return;
    section->name.Assign(sectionName_);
    // The index is kept rather than the pointer, since adding another section can move them all.
    current_ = section->index;
    return;
  }
  // The first '=' splits the line, so "path = a=b" gives key "path" and value "a=b".
  int equals = line_.Find('=');
  if (equals < 0) return;
  AssignTrimmed(key_, text, first, equals - 1);
  AssignTrimmed(value_, text, equals + 1, line_.GetLength() - 1);
  core_cIniSection* section = sections_.At(current_);
  // Before the first section header current_ is -1 and At gives null, so keys there are dropped.
  if (key_.IsEmpty() || !section) return;
  core_cIniKey* entry = section->keys.Add();
  if (!entry) return;
  entry->key.Assign(key_);
  entry->value.Assign(value_);
  entry->line = lineNumber_;
}

// Names compare case-sensitively, and the first match wins: a repeated header makes a second
// section that this search does not reach.
core_cIniSection* core_cIniFile::FindSection(const char* name) {
  sections_.BeginIteration();
  for (int i = sections_.Next(); i >= 0; i = sections_.Next()) {
    core_cIniSection* section = sections_.At(i);
    if (section->name.Equals(name)) return section;
  }
  return nullptr;
}

bool core_cIniFile::Get(const char* section, const char* key, const char* def, core_cTextBuffer& out, int word,
                        int occurrence) {
  core_cIniSection* found = FindSection(section);
  int seen = 0;
  if (found) {
    found->keys.BeginIteration();
    for (int i = found->keys.Next(); i >= 0; i = found->keys.Next()) {
      core_cIniKey* entry = found->keys.At(i);
      // Only equal keys raise the count: for occurrence 1 the first match compares 0 and is passed
      // over, the second compares 1 and is taken.
      if (!entry->key.Equals(key) || seen++ != occurrence) continue;
      core_cTextBuffer::Span span = entry->value.GetWord(word, '"');
      // An empty value, an empty quoted word or a missing word ends the search with the default;
      // later occurrences are not tried.
      if (span.length <= 0) break;
      out.AssignBytes(entry->value.GetText() + span.start, span.length);
      return true;
    }
  }
  out.Assign(def);
  return false;
}

bool core_cIniFile::GetString(const char* section, const char* key, const char* def, core_cString& out, int word,
                              int occurrence) {
  core_cTextBuffer value;
  bool found = Get(section, key, def, value, word, occurrence);
  const int kMax = 1027;
  // Longer text is cut to its first 1027 characters, and this applies to the default as well.
  if (value.GetLength() > kMax) value.AssignBytes(value.GetText(), kMax);
  out.Set(value.GetText());
  return found;
}

void core_cIniFile::Destroy() {
  sections_.Destroy();
  line_.Free();
  sectionName_.Free();
  key_.Free();
  value_.Free();
  fileName_.Free();
  // No current section, so keys parsed next are dropped until a header appears.
  current_ = -1;
  lineNumber_ = 0;
}
