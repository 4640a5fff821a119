// Parameter lists and the entry pool. Every call that touches the pool, its
// free list or the iteration cursor holds the engine mutex.
#include "engine/framework/param_list.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/framework/debug.h"

namespace {

// Keeps name=value pairs in chains of fixed-size records that move between the lists and one free
// list. A list either owns a chain of pool records or reads one lying elsewhere, such as a file
// block; the address of its head decides which. Lookups walk from head_ to a null link or end_,
// whichever comes first. Set and AddIfMissing run MakeOwnChain before they write, and Clear
// splices an owned chain back onto the free list but merely drops a foreign one. Calls nest while
// the mutex is held, so it must let its holder lock it again.
struct Pool {
  core_cParamEntry* first = nullptr;
  int count = 0;
  core_cParamEntry* free = nullptr;
  int freeCount = 0;
};
Pool g_pool;

// The one iteration of the whole program.
const core_cParamEntry* g_cursor = nullptr;
// Kept beside the cursor because a file block's chain closes with a record that has an offset but
// need not have texts; Next must stop before it.
const core_cParamEntry* g_cursorEnd = nullptr;

const char kPoolEmpty[] = "Plus de structure core_cParamEntry disponible...";
// A 132-byte record less its 4-byte link leaves 128 bytes. Two go to the NULs, so name and value
// together have 126.
const int kTextSize = KW_PARAM_TEXT_SIZE;

// Stores the distance in bytes, not an address: the next record of the pool array is +132, the one
// before it -132. Since 0 marks the end, a record cannot link to itself.
void SetNext(core_cParamEntry* record, const core_cParamEntry* next) {
  // Records linked here all lie in one pool block, well inside 32-bit reach.
  record->next = next ? (int32_t)(reinterpret_cast<const char*>(next) - reinterpret_cast<const char*>(record)) : 0;
}

void EnsurePool() {
  if (!g_pool.first) core_ParamPoolInit(KW_PARAM_POOL_DEFAULT, false);
}

// Unhooks the head of the free list. Its link still leads into the free list, so it is zeroed
// before the record is handed out; otherwise a chain ending in it would run on into free records.
// The caller must link the record into a list, or it is lost to the pool.
core_cParamEntry* TakeRecord() {
  EnsurePool();
  core_cParamEntry* record = g_pool.free;
  if (!record) {
    core_Assert(false, "%s", kPoolEmpty);
    return nullptr;
  }
  g_pool.free = record->GetNext();
  g_pool.freeCount--;
  record->next = 0;
  return record;
}

// Writes the value after the record's name, cutting it to the record's text.
void WriteValue(core_cParamEntry* record, const char* value) {
  size_t nameLength = strlen(record->text);
  // With a 5-character name the value gets 128 - 2 - 5 = 121 characters. The subtraction cannot
  // wrap, because Fill keeps names to 126 at most.
  size_t room = kTextSize - 2 - nameLength;
  size_t valueLength = strlen(value);
  if (valueLength > room) {
    core_Assert(false, "core_cParamList: value of %s cut to %d characters\n", record->text, (int)room);
    valueLength = room;
  }
  char* out = record->text + nameLength + 1;
  // The value may come from this same record, for instance from GetString, so source and target
  // can overlap.
  memmove(out, value, valueLength);
  out[valueLength] = 0;
}

void Fill(core_cParamEntry* record, const char* name, const char* value) {
  size_t nameLength = strlen(name);
  if (nameLength > (size_t)kTextSize - 2) {
    core_Assert(false, "core_cParamList: name %.40s... cut to %d characters\n", name, kTextSize - 2);
    nameLength = kTextSize - 2;
  }
  // Records come back from the free list with their old texts. Zeroing ends the name and leaves an
  // empty value behind it, even when a 126-character name leaves no room and WriteValue is
  // skipped.
  memset(record->text, 0, sizeof record->text);
  memcpy(record->text, name, nameLength);
  if (nameLength < (size_t)kTextSize - 2) WriteValue(record, value);  // else reported above: no room
}

bool BadName(const char* name) {
  if (name && *name) return false;
  core_Assert(false, "core_cParamList: a pair needs a name\n");
  return true;
}

// Rounds up to a multiple of pad: 17 with pad 16 gives 32, and 16 stays 16. A pad of 0 counts as
// 1, which avoids dividing by zero and leaves n unchanged.
uint64_t RoundUp(uint64_t n, uint32_t pad) {
  if (pad == 0) pad = 1;
  return (n + pad - 1) / pad * pad;
}

// True when every record of a checked chain [blob, end) starts 4-byte aligned.
bool ChainIsAligned(const uint8_t* blob, const uint8_t* end) {
  for (const uint8_t* r = blob; r != end;) {
    if (reinterpret_cast<uintptr_t>(r) % alignof(core_cParamEntry) != 0) return false;
    int32_t offset;
    // Copied bytewise, since r may be unaligned until the check has passed for every record.
    memcpy(&offset, r, 4);
    r += offset;
  }
  return reinterpret_cast<uintptr_t>(end) % alignof(core_cParamEntry) == 0;
}

}  // namespace

// The value has no stored position; it starts right after the name's NUL. This holds for full pool
// records and for the shorter ones of a file block alike.
const char* core_cParamEntry::GetValue() const { return text + strlen(text) + 1; }

const core_cParamEntry* core_cParamEntry::GetNext() const {
  return next ? reinterpret_cast<const core_cParamEntry*>(reinterpret_cast<const char*>(this) + next) : nullptr;
}

core_cParamEntry* core_cParamEntry::GetNext() {
  return next ? reinterpret_cast<core_cParamEntry*>(reinterpret_cast<char*>(this) + next) : nullptr;
}

int core_ParamPoolInit(int count, bool force) {
  core_cEngineLock lock;
  if (g_pool.first && !force) return 1;
  // The product is taken in 64 bits so that it cannot overflow. The limit keeps the block below 2
  // GB, 16268815 records at most, so the offset between any two records fits the signed 32-bit
  // link.
  if (count < 1 || (int64_t)count * (int64_t)sizeof(core_cParamEntry) > 0x7FFFFFFF) {
    core_Assert(false, "core_ParamPoolInit: %d records cannot be had\n", count);
    return 0;
  }
  core_cParamEntry* records = static_cast<core_cParamEntry*>(core_MemNew((size_t)count * sizeof(core_cParamEntry)));
  // Chains the new records in array order, which makes the whole block the first free list.
  for (int i = 0; i < count; i++) SetNext(&records[i], i + 1 < count ? &records[i + 1] : nullptr);
  g_pool.first = records;
  g_pool.count = count;
  g_pool.free = records;
  g_pool.freeCount = count;
  return 1;
}

// Resets the bookkeeping without releasing the block here. The cursor goes too, as it may point
// into that block.
void core_ParamPoolShutdown() {
  core_cEngineLock lock;
  g_pool = Pool();
  g_cursor = g_cursorEnd = nullptr;
}

int core_ParamPoolCount() {
  core_cEngineLock lock;
  return g_pool.count;
}

int core_ParamPoolFreeCount() {
  core_cEngineLock lock;
  return g_pool.freeCount;
}

int core_ParamPoolOwns(const void* record) {
  core_cEngineLock lock;
  if (!record || !g_pool.first) return 0;
  const char* p = static_cast<const char*>(record);
  const char* first = reinterpret_cast<const char*>(g_pool.first);
  // The upper bound is exclusive: the address just past the last record is not in the pool.
  return p >= first && p < first + (size_t)g_pool.count * sizeof(core_cParamEntry);
}

core_cParamList::core_cParamList() : head_(nullptr), end_(nullptr), borrowed_(0), sourceText_(nullptr) {}

core_cParamList::core_cParamList(const char* text) : core_cParamList() { Parse(text); }

// Delegating to the default constructor first matters: the assignment starts with Clear, which
// reads head_.
core_cParamList::core_cParamList(const core_cParamList& other) : core_cParamList() { *this = other; }

core_cParamList::core_cParamList(const core_cParamList* other) : core_cParamList() {
  if (other) *this = *other;
}

core_cParamList::~core_cParamList() { Clear(); }

core_cParamList& core_cParamList::operator=(const core_cParamList& other) {
  if (&other == this) return *this;
  core_cEngineLock lock;
  Clear();
  if (!other.head_) return *this;
  // The flag decides here, not the address: a list laid over a block with borrowed false is copied
  // into the pool even though its chain is foreign. The source text is not passed on in either
  // case.
  if (other.borrowed_) {
    head_ = other.head_;
    end_ = other.end_;
    borrowed_ = 1;
  } else {
    CopyChain(other.head_, other.end_);
  }
  return *this;
}

// Judged by address alone, so lists over file blocks and lists left on a replaced pool are treated
// the same.
bool core_cParamList::IsForeign() const { return head_ && !core_ParamPoolOwns(head_); }

bool core_cParamList::Clear() {
  core_cEngineLock lock;
  bool result = true;
  if (head_ && IsForeign()) {
    result = false;
  } else if (head_) {
    int n = 0;
    core_cParamEntry* last = head_;
    // Finds the last record and counts on the way. Pool chains end in a zero link, so end_ is not
    // needed.
    for (;; last = last->GetNext()) {
      n++;
      if (!last->GetNext()) break;
    }
    // The whole chain goes back in one splice: for A, B and a free list starting at F, B links to
    // F, A becomes the free head and freeCount rises by 2.
    SetNext(last, g_pool.free);
    g_pool.free = head_;
    g_pool.freeCount += n;
  }
  head_ = nullptr;
  end_ = nullptr;
  borrowed_ = 0;
  sourceText_ = nullptr;
  return result;
}

core_cParamEntry* core_cParamList::Last() {
  core_cParamEntry* last = head_;
  while (last && last->GetNext() && last->GetNext() != end_) last = last->GetNext();
  return last;
}

// Expects an empty list or one on pool records, because it writes the last record's link. The new
// record is taken first, so an exhausted pool leaves the chain as it was.
core_cParamEntry* core_cParamList::Append(const char* name, const char* value) {
  core_cParamEntry* record = TakeRecord();
  if (!record) return nullptr;
  Fill(record, name, value);
  core_cParamEntry* last = Last();
  if (last) {
    SetNext(last, record);
  } else {
    head_ = record;
  }
  return record;
}

void core_cParamList::CopyChain(const core_cParamEntry* chain, const core_cParamEntry* end) {
  core_cEngineLock lock;
  borrowed_ = 0;
  for (const core_cParamEntry* e = chain; e && e != end; e = e->GetNext()) {
    // When the pool runs out, the copy ends here and the list keeps the pairs copied so far.
    if (!Append(e->GetName(), e->GetValue())) break;
  }
}

void core_cParamList::MakeOwnChain() {
  if (!IsForeign()) return;
  core_cParamEntry* chain = head_;
  const core_cParamEntry* end = end_;
  // The list must look empty before copying; otherwise Append would link the first new record onto
  // the foreign chain. The old head and end live on in the locals as the copy's source.
  head_ = nullptr;
  end_ = nullptr;
  CopyChain(chain, end);
}

const core_cParamEntry* core_cParamList::Find(const char* name) const {
  if (!name) return nullptr;
  for (const core_cParamEntry* e = head_; e && e != end_; e = e->GetNext()) {
    if (strcmp(e->text, name) == 0) return e;
  }
  return nullptr;
}

int core_cParamList::Count() const {
  int n = 0;
  for (const core_cParamEntry* e = head_; e && e != end_; e = e->GetNext()) n++;
  return n;
}

const char* core_cParamList::GetString(const char* name, const char* def) const {
  const core_cParamEntry* e = Find(name);
  return e ? e->GetValue() : def;
}

// The default stands for an absent name only. A pair that is present is converted whatever its
// text, so an empty value does not yield def.
int core_cParamList::GetInt(const char* name, int def) const {
  const core_cParamEntry* e = Find(name);
  return e ? core_TextToInt(e->GetValue()) : def;
}

int64_t core_cParamList::GetInt64(const char* name, int64_t def) const {
  const core_cParamEntry* e = Find(name);
  return e ? core_TextToInt64(e->GetValue()) : def;
}

void* core_cParamList::GetPointer(const char* name, void* def) const {
  const core_cParamEntry* e = Find(name);
  return e ? reinterpret_cast<void*>((intptr_t)core_TextToInt64(e->GetValue())) : def;
}

float core_cParamList::GetFloat(const char* name, float def) const {
  const core_cParamEntry* e = Find(name);
  return e ? (float)core_TextToFloat(e->GetValue()) : def;
}

int core_cParamList::GetSize() const { return GetInt("_Size", 0); }
int core_cParamList::GetType() const { return GetInt("_Type", -1); }
const char* core_cParamList::GetName() const { return GetString("_Name", ""); }

core_cParamList& core_cParamList::Set(const char* name, const char* value, bool onlyIfPresent, int position) {
  if (BadName(name)) return *this;
  if (!value) value = "";
  core_cEngineLock lock;
  // Must come before Find, so that the record found is a pool record that may be written. A
  // foreign chain is therefore copied even when onlyIfPresent then finds nothing to change.
  MakeOwnChain();  // a file block is never written
  core_cParamEntry* found = const_cast<core_cParamEntry*>(Find(name));
  if (found) {
    WriteValue(found, value);
    return *this;
  }
  if (onlyIfPresent) return *this;
  core_cParamEntry* record = TakeRecord();
  if (!record) return *this;
  Fill(record, name, value);
  if (position == -1 || !head_) {
    core_cParamEntry* last = Last();
    if (last) {
      SetNext(last, record);
    } else {
      head_ = record;
    }
  } else if (position <= 0) {
    SetNext(record, head_);
    head_ = record;
  } else {
    core_cParamEntry* before = head_;
    // With A, B, C and position 2, before moves once to B and the record lands between B and C.
    // Position 9 stops at C, so the record goes last.
    for (int i = 1; i < position && before->GetNext(); i++) before = before->GetNext();
    SetNext(record, before->GetNext());
    SetNext(before, record);
  }
  return *this;
}

core_cParamList& core_cParamList::SetInt(const char* name, int value, bool onlyIfPresent, int position) {
  // The longest int, -2147483648, takes 11 characters and a NUL.
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return Set(name, text, onlyIfPresent, position);
}

core_cParamList& core_cParamList::SetInt64(const char* name, int64_t value, bool onlyIfPresent, int position) {
  // The longest 64-bit value takes 20 characters and a NUL.
  char text[24];
  snprintf(text, sizeof text, "%" PRId64, value);
  return Set(name, text, onlyIfPresent, position);
}

core_cParamList& core_cParamList::SetPointer(const char* name, const void* pointer, bool onlyIfPresent,
                                             int position) {
  return SetInt64(name, (int64_t)reinterpret_cast<intptr_t>(pointer), onlyIfPresent, position);
}

void core_cParamList::AddIfMissing(const char* name, const char* value) {
  if (BadName(name)) return;
  if (!value) value = "";
  core_cEngineLock lock;
  MakeOwnChain();
  if (!Find(name)) Append(name, value);
}

// Goes through Set, so in "a=1 b=2 a=3" the pair a ends up with 3 but keeps its place before b.
// ParseAdd would leave it at 1.
void core_cParamList::Parse(const char* text) {
  core_cEngineLock lock;
  core_cString source(text);  // the text may lie in this list's own records
  Clear();
  core_cString name;
  core_cString value;
  while (source.NextToken(name)) {
    source.NextToken(value);  // none left: value keeps the pair before's
    Set(name.GetText(), value.GetText(), false, -1);
  }
}

void core_cParamList::ParseAdd(const char* text) {
  core_cEngineLock lock;
  core_cString source(text);
  Clear();
  core_cString name;
  core_cString value;
  while (source.NextToken(name)) {
    source.NextToken(value);
    AddIfMissing(name.GetText(), value.GetText());
  }
}

int core_cParamList::FromBlob(const uint8_t* blob, const uint8_t* end, uint32_t* headerSize, uint32_t pad,
                              bool borrowed, bool binary) {
  core_cEngineLock lock;
  Clear();
  if (headerSize) *headerSize = 0;
  if (!blob || !end || end <= blob) {
    core_Assert(false, "parameter block: empty header\n");
    return 0;
  }
  const uint64_t available = (uint64_t)(end - blob);
  if (!binary) {
    const uint8_t* nul = static_cast<const uint8_t*>(memchr(blob, 0, available));
    // The header includes its NUL: text of 17 characters counts as 18 and, with pad 16, takes 32
    // bytes. The padding must lie inside the block as well.
    uint64_t size = nul ? RoundUp((uint64_t)(nul - blob) + 1, pad) : 0;
    if (!nul || size > available) {
      core_Assert(false, "parameter block: header text runs past the block\n");
      return 0;
    }
    ParseAdd(reinterpret_cast<const char*>(blob));
    // Set after ParseAdd, whose Clear would wipe it.
    sourceText_ = reinterpret_cast<const char*>(blob);
    if (headerSize) *headerSize = (uint32_t)size;
    return 1;
  }
  // Each record must hold its offset and two texts inside the block, so that
  // walking the chain later needs no checks.
  const uint8_t* p = blob;
  int pairs = 0;
  for (;;) {
    if (end - p < 4) {
      core_Assert(false, "parameter block: header runs past the block\n");
      return 0;
    }
    int32_t offset;
    memcpy(&offset, p, 4);
    if (offset == 0) break;
    // The smallest record is 6 bytes: 4 for the offset and one NUL for each of two empty texts.
    // Refusing smaller and negative offsets also makes each step go forward, so the walk ends.
    if (offset < 6 || offset > end - p) {
      core_Assert(false, "parameter block: bad record offset %d\n", (int)offset);
      return 0;
    }
    const uint8_t* texts = p + 4;
    const uint8_t* stop = p + offset;
    const uint8_t* nameEnd = static_cast<const uint8_t*>(memchr(texts, 0, stop - texts));
    // The value's NUL is searched for only up to this record's own end, so a text cannot spill
    // into the next record.
    if (!nameEnd || !memchr(nameEnd + 1, 0, stop - (nameEnd + 1))) {
      core_Assert(false, "parameter block: record texts not ended\n");
      return 0;
    }
    p = stop;
    pairs++;
  }
  // p stands on the closing record, whose 4 offset bytes belong to the header. A chain without
  // pairs thus has size 4 before padding, and the list stays empty.
  uint64_t size = RoundUp((uint64_t)(p - blob) + 4, pad);
  if (size > available) {
    core_Assert(false, "parameter block: header runs past the block\n");
    return 0;
  }
  if (pairs > 0 && ChainIsAligned(blob, p)) {
    head_ = const_cast<core_cParamEntry*>(reinterpret_cast<const core_cParamEntry*>(blob));
    end_ = reinterpret_cast<const core_cParamEntry*>(p);
    borrowed_ = borrowed ? 1 : 0;
  } else {
    // Records off 4-byte boundaries cannot be read in place: copy their texts.
    for (const uint8_t* r = blob; r != p;) {
      int32_t offset;
      memcpy(&offset, r, 4);
      const char* name = reinterpret_cast<const char*>(r + 4);
      if (!Append(name, name + strlen(name) + 1)) break;
      r += offset;
    }
  }
  if (headerSize) *headerSize = (uint32_t)size;
  return 1;
}

void core_cParamList::BeginIteration() const {
  core_cEngineLock lock;
  // An empty list has both pointers null and starts with nothing to read. The chain must stay
  // unchanged until the iteration ends, as the cursor points straight at its records.
  g_cursor = head_ == end_ ? nullptr : head_;
  g_cursorEnd = end_;
}

bool core_cParamList::Next(core_cString& name, core_cString& value) const {
  core_cEngineLock lock;
  if (!g_cursor) return false;
  name.Set(g_cursor->GetName());
  value.Set(g_cursor->GetValue());
  g_cursor = g_cursor->GetNext();
  // Reaching the block's closing record is turned into null, so the next call returns false just
  // as at the end of a pool chain.
  if (g_cursor == g_cursorEnd) g_cursor = nullptr;
  return true;
}

void core_cParamList::EndIteration() const {
  core_cEngineLock lock;
  g_cursor = nullptr;
  g_cursorEnd = nullptr;
}
