// The engine string. Buffers come from the top of the engine heap so that
// short-lived texts stay away from the objects allocated upward.
#include "engine/framework/engine_string.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/framework/config.h"
#include "engine/framework/debug.h"

namespace {

// Keeps text in a buffer with a length and a token cursor, and offers null-tolerant functions on
// plain C strings. Replacing the text goes through Assign, which gets room from Reserve; growing
// it goes through Append, which moves to a larger block when needed. NextToken reads onward from
// the cursor, and the key functions treat the text as "key=value" items separated by spaces.
// Lengths are cast to uint16_t when stored, so the limit here must fit 16 bits.
const int kMaxLength = KW_STRING_MAX_LENGTH;

// Compared as size_t before narrowing, so a huge length becomes the limit and not a negative int.
int ClampLength(size_t n) { return n > (size_t)kMaxLength ? kMaxLength : (int)n; }

// A buffer for n characters and the NUL, taken top-down; the heap is left
// allocating upward whatever it did before.
char* TakeBuffer(int n) {
  // Held across the switch, the allocation and the switch back, so no other holder of this lock
  // allocates in the changed direction.
  core_cEngineLock lock;
  core_MemSetTopDown(1);
  // Rounds n + 1 bytes up to a multiple of 4: n = 15 takes 16 bytes, n = 16 takes 20.
  char* buffer = static_cast<char*>(core_MemAlloc(((size_t)n + 4) & ~(size_t)3));
  core_MemSetTopDown(0);
  return buffer;
}

}  // namespace

core_cString::core_cString() : buffer_(nullptr), length_(0), cursor_(0), owns_(0) {}

core_cString::core_cString(const char* text) : core_cString() { Set(text); }

core_cString::core_cString(const core_cString& other) : core_cString() {
  // A string without a buffer is copied as one, taking nothing from the heap.
  if (other.buffer_) Assign(other.buffer_, other.length_);
}

core_cString::core_cString(int value) : core_cString() {
  // The longest int text, "-2147483648", has 11 characters, so AppendInt needs no second block.
  Reserve(15);
  AppendInt(value);
}

core_cString::~core_cString() { FreeBuffer(); }

void core_cString::FreeBuffer() {
  // A buffer that is not owned is only forgotten, never freed.
  if (buffer_ && owns_) core_MemFree(buffer_);
  buffer_ = nullptr;
  length_ = 0;
}

int core_cString::Capacity() const {
  if (!buffer_) return 0;
  // A buffer that is not owned counts as exactly full, so any longer text moves the string to a
  // block of its own.
  return owns_ ? (int)core_MemSize(buffer_) : length_ + 1;
}

void core_cString::Alloc(int n) {
  // Never smaller than the present text, which is copied below.
  if (n < length_) n = length_;
  if (n > kMaxLength) n = kMaxLength;
  char* fresh = TakeBuffer(n);
  // Keep what the string held, so a second Alloc neither leaks nor loses text.
  if (buffer_) memcpy(fresh, buffer_, length_);
  fresh[length_] = 0;
  if (buffer_ && owns_) core_MemFree(buffer_);
  buffer_ = fresh;
  cursor_ = 0;
  owns_ = 1;
}

void core_cString::Reserve(int n) {
  if (n < 0) n = 0;
  if (n > kMaxLength) n = kMaxLength;
  // Strictly greater, because the NUL needs a byte too: 16 bytes hold 15 characters. A kept buffer
  // also keeps its text, length and cursor; a replaced one loses the text, unlike in Alloc.
  if (buffer_ && Capacity() > n) return;
  FreeBuffer();
  buffer_ = TakeBuffer(n);
  buffer_[0] = 0;
  cursor_ = 0;
  owns_ = 1;
}

void core_cString::Assign(const char* text, int n) {
  // Text taken from this string is shorter than its capacity, so Reserve keeps the buffer and the
  // source stays valid.
  Reserve(n);
  memmove(buffer_, text, n);  // the text may lie inside this buffer
  buffer_[n] = 0;
  length_ = (uint16_t)n;
}

core_cString& core_cString::Set(const char* text) {
  if (!text) text = "";
  Assign(text, ClampLength(strlen(text)));
  return *this;
}

core_cString& core_cString::Set(const core_cString& other) {
  if (&other == this) return *this;
  Assign(other.GetText(), other.length_);
  return *this;
}

bool core_cString::operator==(const char* text) const { return core_StrEqual(buffer_, text); }
bool core_cString::operator==(const core_cString& other) const { return core_StrEqual(buffer_, other.buffer_); }
bool core_cString::operator!=(const char* text) const { return !core_StrEqual(buffer_, text); }
bool core_cString::operator!=(const core_cString& other) const { return !core_StrEqual(buffer_, other.buffer_); }

int core_cString::EqualsNoCase(const char* text) const {
  int n = core_StrLen(text);
  // Only the shorter length is compared, so a prefix matches: "Level" against "LEV" gives 1, and
  // so does an empty text.
  if (n > length_) n = length_;
  for (int i = 0; i < n; i++) {
    if (toupper((unsigned char)buffer_[i]) != toupper((unsigned char)text[i])) return 0;
  }
  return 1;
}

int core_cString::ToInt() const { return core_TextToInt(buffer_); }

double core_cString::ToFloat() const { return core_TextToFloat(buffer_); }

void core_cString::AppendInt(int value) {
  char digits[12];
  int n = 0;
  unsigned u = (unsigned)value;
  if (value < 0) {
    digits[n++] = '-';
    // Negated as unsigned, since -INT_MIN does not fit an int.
    u = 0u - u;
  }
  unsigned divisor = 1000000000u;
  while (divisor > 1 && divisor > u) divisor /= 10;
  // For 305 the divisor has dropped to 100 and the digits come out as 3, 0, 5. For 0 it stops at
  // 1, which still writes one "0".
  for (; divisor; divisor /= 10) {
    digits[n++] = (char)('0' + u / divisor);
    u %= divisor;
  }
  Append(digits, n);
}

void core_cString::Append(const char* text, int n) {
  if (n > kMaxLength - length_) n = kMaxLength - length_;
  // Without a buffer even an empty append goes on, leaving the string with an allocated "".
  if (n <= 0 && buffer_) return;
  if (n < 0) n = 0;
  int total = length_ + n;
  if (!buffer_ || Capacity() <= total) {
    // The old block is freed only after both copies, because text may point into it.
    char* fresh = TakeBuffer(total);
    if (buffer_) memcpy(fresh, buffer_, length_);
    memcpy(fresh + length_, text, n);
    if (buffer_ && owns_) core_MemFree(buffer_);
    buffer_ = fresh;
    owns_ = 1;
  } else {
    memmove(buffer_ + length_, text, n);
  }
  buffer_[total] = 0;
  length_ = (uint16_t)total;
  cursor_ = 0;
}

core_cString core_cString::Concat(const char* text, int n) {
  if (!text || n < 0) n = 0;
  // Never read past the text's end, whatever n says.
  if (n > 0) n = ClampLength(strnlen(text, (size_t)n));
  Append(text ? text : "", n);
  // The append changes this string and the caller gets a copy of it; operator+ leaves its left
  // side unchanged.
  return *this;
}

core_cString core_cString::operator+(const char* text) const {
  core_cString result(*this);
  result.Append(text ? text : "", ClampLength(text ? strlen(text) : 0));
  return result;
}

core_cString& core_cString::operator+=(const char* text) {
  Append(text ? text : "", ClampLength(text ? strlen(text) : 0));
  return *this;
}

core_cString& core_cString::operator+=(const core_cString& other) {
  if (&other == this) {
    core_cString copy(other);
    Append(copy.GetText(), copy.length_);
  } else {
    Append(other.GetText(), other.length_);
  }
  return *this;
}

void core_cString::SetTail(const char* text) {
  size_t n = text ? strlen(text) : 0;
  // Overwrites only existing characters, so the length and the NUL stay: "a.tga" with "png"
  // becomes "a.png". A longer or empty tail changes nothing.
  if (n > length_ || n == 0) return;
  memcpy(buffer_ + length_ - n, text, n);
}

core_cString core_cString::Last3() const {
  if (length_ < 3) return *this;
  return core_cString(buffer_ + length_ - 3);
}

core_cString& core_cString::Format(const char* format, ...) {
  char text[KW_FORMAT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  // Formatted outside the string first, so an argument may point at this string's own text.
  core_FormatV(text, sizeof text, format, args);
  va_end(args);
  return Set(text);
}

int core_cString::IsLineBreak(int i) const {
  if (i < 0 || i >= length_) return 0;
  if (buffer_[i] == '\n') return 1;
  // The result is the number of characters the break takes: 1 for a real newline, 2 for a
  // backslash followed by "n".
  if (buffer_[i] == '\\' && i <= length_ - 2 && buffer_[i + 1] == 'n') return 2;
  return 0;
}

bool core_cString::NextToken(core_cString& out) {
  int i = cursor_;
  while (i < length_ && (buffer_[i] == ' ' || buffer_[i] == '=')) i++;
  if (i >= length_) {
    cursor_ = (uint16_t)i;
    return false;
  }
  int start = i;
  while (i < length_ && buffer_[i] != ' ' && buffer_[i] != '=') i++;
  if (&out == this) {
    core_cString token;
    token.Assign(buffer_ + start, i - start);
    Set(token);
  } else {
    out.Assign(buffer_ + start, i - start);
    cursor_ = (uint16_t)i;
  }
  return true;
}

core_cString core_cString::GetKeyValue(const char* key, const char* def) const {
  int keyLength = core_StrLen(key);
  if (length_ == 0 || keyLength == 0) return core_cString(def);
  int i = 0;
  while (i < length_) {
    while (i < length_ && buffer_[i] == ' ') i++;
    int start = i;
    while (i < length_ && buffer_[i] != ' ') i++;
    const char* item = buffer_ + start;
    const char* equal = static_cast<const char*>(memchr(item, '=', i - start));
    // Both length and bytes must match, so key "w" does not find "width=3". The value runs to the
    // next space and may hold further "=" signs.
    if (equal && equal - item == keyLength && memcmp(item, key, keyLength) == 0) {
      core_cString value;
      value.Assign(equal + 1, (int)(buffer_ + i - (equal + 1)));
      return value;
    }
  }
  return core_cString(def);
}

int core_cString::GetKeyValueInt(const char* key, int def) const {
  char text[16];
  // The default goes through text and back, so found and missing keys share one conversion.
  return GetKeyValue(key, core_IntToText(def, text)).ToInt();
}

void core_cString::SetKeyValue(const char* key, const char* value) {
  if (!key) key = "";
  if (!value) value = "";
  char work[KW_KEYVALUE_BUFFER_SIZE];
  int written = -1;
  // The search uses the string's own cursor, so a token scan in progress starts over after this
  // call.
  cursor_ = 0;
  core_cString name;
  core_cString old;
  while (written < 0 && length_ > 0 && NextToken(name)) {
    int afterName = cursor_;
    // Tokens are taken in pairs, name then value, so a value equal to the key is not mistaken for
    // it.
    NextToken(old);
    if (name == key) {
      // Setting "h" to 5 in "w=10 h=20": afterName is 6 and the cursor 9, so "w=10 h", "=5" and an
      // empty rest give "w=10 h=5".
      written = snprintf(work, sizeof work, "%.*s=%s%s", afterName, buffer_, value, buffer_ + cursor_);
      break;
    }
  }
  if (written < 0) {
    written = snprintf(work, sizeof work, "%s%s%s=%s", GetText(), length_ > 0 ? " " : "", key, value);
  }
  // snprintf returns the uncut length, which shows whether the text fitted. The report returns,
  // and the cut text is then stored.
  core_Assert(written < (int)sizeof work, "core_cString::SetKeyValue: text cut to %d characters\n",
              (int)sizeof work - 1);
  Set(work);
  cursor_ = 0;
}

int core_StrLen(const char* text) {
  if (!text) return 0;
  size_t n = strlen(text);
  return n > (size_t)INT_MAX ? INT_MAX : (int)n;
}

bool core_StrEqual(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  return strcmp(a, b) == 0;
}

size_t core_StrCopy(char* dest, size_t size, const char* text) { return core_StrCopyN(dest, size, text, SIZE_MAX); }

size_t core_StrCopyN(char* dest, size_t size, const char* text, size_t length) {
  if (!dest || size == 0) return 0;
  if (!text) text = "";
  // Bounded by both length and the room before the NUL: size 4 with "hello" copies "hel" and
  // returns 3.
  size_t n = strnlen(text, length < size - 1 ? length : size - 1);
  memmove(dest, text, n);
  dest[n] = 0;
  return n;
}

int core_TextToInt(const char* text) {
  int64_t value = core_TextToInt64(text);
  // Out-of-range numbers stop at the int limits: "3000000000" gives 2147483647.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return (int)value;
}

int64_t core_TextToInt64(const char* text) { return text ? strtoll(text, nullptr, 10) : 0; }

double core_TextToFloat(const char* text) {
  if (!text) return 0.0;
  const char* start = text;
  while (isspace((unsigned char)*start)) start++;
  const char* p = start;
  if (*p == '+' || *p == '-') p++;
  // Decimal only: strtod would also read "inf", "nan" and hexadecimal numbers.
  bool decimal = isdigit((unsigned char)p[0]) || (p[0] == '.' && isdigit((unsigned char)p[1]));
  // "0x10" and "-inf" give 0.0, while ".5" and "-2.5" reach strtod.
  if (!decimal || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) return 0.0;
  return strtod(start, nullptr);
}

char* core_IntToText(int value, char* buffer, int) {
  // Needs 12 bytes in the buffer: 11 characters for "-2147483648" and the NUL.
  if (buffer) snprintf(buffer, 12, "%d", value);
  return buffer;
}
