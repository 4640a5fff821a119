// Parameter lists: ordered name=value text pairs in fixed 132-byte records taken
// from one global pool (the engine mutex guards it). A list may also lie over
// the records of a parameter-file block without copying them until it is
// written (copy-on-write). Records link by signed 32-bit offsets relative to the
// record, so the same shape serves the pool and the file blocks.
#pragma once

#include <cstdint>

#include "engine/framework/config.h"
#include "engine/framework/engine_string.h"
#include "engine/framework/heap.h"

// One pair. In a file block a record is only as long as its texts.
struct core_cParamEntry {
  int32_t next;                   // bytes from this record to the next; 0 at the end
  char text[KW_PARAM_TEXT_SIZE];  // the name, a NUL, the value, a NUL

  const char* GetName() const { return text; }
  const char* GetValue() const;
  // The next record, or null when the offset is 0.
  const core_cParamEntry* GetNext() const;
  core_cParamEntry* GetNext();
};
static_assert(sizeof(core_cParamEntry) == 132, "a parameter record is 132 bytes");

// Builds (or, with force, builds again) the global pool of count records from
// the engine heap. Without force an existing pool is kept. A previous pool is
// not freed: lists on its records become foreign chains. 1 on success, 0 for a
// count below 1 or too large. A pool of KW_PARAM_POOL_DEFAULT records is built
// on first use when nobody built one.
int core_ParamPoolInit(int count, bool force = false);
// Forgets the pool (tests): every list must have been cleared before.
void core_ParamPoolShutdown();
// Records in the pool and records on its free list; 0 and 0 with no pool.
int core_ParamPoolCount();
int core_ParamPoolFreeCount();
// 1 when the record lies in the current pool.
int core_ParamPoolOwns(const void* record);

class core_cParamList : public core_cHeapObject {
 public:
  core_cParamList();
  // Parses the text (null or empty: an empty list).
  core_cParamList(const char* text);
  core_cParamList(const core_cParamList& other);
  // As the copy constructor; null gives an empty list.
  explicit core_cParamList(const core_cParamList* other);
  virtual ~core_cParamList();

  // Clears this list, then shares a borrowed chain or copies a pool chain.
  core_cParamList& operator=(const core_cParamList& other);

  // Gives a pool chain back to the free list: true (also for an empty list). A
  // foreign chain is only forgotten: false. The list is empty afterwards.
  bool Clear();
  // Appends copies of the pairs of a chain (up to, not including, end) in new
  // pool records; the list owns its chain afterwards.
  void CopyChain(const core_cParamEntry* chain, const core_cParamEntry* end = nullptr);

  // Exact, case-sensitive names; the first pair of a name counts.
  // The value inside the record (valid until the list changes), or def.
  const char* GetString(const char* name, const char* def) const;
  // Decimal integer of the value (0 when it has no digits), or def when absent.
  int GetInt(const char* name, int def) const;
  int64_t GetInt64(const char* name, int64_t def) const;
  // An object's address passed as decimal text; def when absent.
  void* GetPointer(const char* name, void* def = nullptr) const;
  float GetFloat(const char* name, float def) const;
  // The keys of parameter-tree nodes: "_Size" (0), "_Type" (-1), "_Name" ("").
  int GetSize() const;
  int GetType() const;
  const char* GetName() const;
  // The record of the first pair of that name, or null.
  const core_cParamEntry* Find(const char* name) const;
  bool Has(const char* name) const { return Find(name) != nullptr; }
  // Number of pairs.
  int Count() const;

  // Replaces the value of an existing pair in place; else, unless onlyIfPresent,
  // adds the pair: position -1 at the end, 0 or below first, p after the p-th
  // pair (at the end when there are fewer). A foreign chain is copied into the
  // pool first. Texts longer than a record are cut and reported; with the pool
  // empty the pair is dropped and "Plus de structure core_cParamEntry
  // disponible..." reported. An empty name is refused.
  core_cParamList& Set(const char* name, const char* value, bool onlyIfPresent = false, int position = -1);
  core_cParamList& SetInt(const char* name, int value, bool onlyIfPresent = false, int position = -1);
  core_cParamList& SetInt64(const char* name, int64_t value, bool onlyIfPresent = false, int position = -1);
  core_cParamList& SetPointer(const char* name, const void* pointer, bool onlyIfPresent = false, int position = -1);
  // Appends the pair when the name is absent; an existing pair stays.
  void AddIfMissing(const char* name, const char* value);

  // Clears the list, then writes the blank-separated name=value pairs of the
  // text with Set (a later pair replaces the value) or AddIfMissing (the first
  // wins). A last name without a value token takes the value of the pair before
  // it, or an empty value when it is the only token.
  void Parse(const char* text);
  void ParseSet(const char* text) { Parse(text); }
  void ParseAdd(const char* text);

  // Lays the list over a node header of a parameter-file block [blob, end).
  // binary: a chain of records (offset, name, NUL, value, NUL, padding) ended by
  // a record of offset 0; the list reads the block in place (borrowed: copies
  // share it), or copies the pairs into the pool when the records are not
  // 4-byte aligned. Otherwise a NUL-terminated text parsed into the pool with
  // ParseAdd (kept as the source text). headerSize receives the header's length
  // rounded up to pad. 1, or 0 (list empty, reported) when the header does not
  // lie whole inside the block or a record is malformed.
  int FromBlob(const uint8_t* blob, const uint8_t* end, uint32_t* headerSize, uint32_t pad, bool borrowed,
               bool binary);

  // One iteration at a time in the whole program: Next reads the global cursor
  // whichever list it is called on; false when no pair is left.
  void BeginIteration() const;
  bool Next(core_cString& name, core_cString& value) const;
  void EndIteration() const;

  const core_cParamEntry* GetHead() const { return head_; }
  // The record that ends a chain in a file block (not a pair); null for pool chains.
  const core_cParamEntry* GetChainEnd() const { return end_; }
  bool IsBorrowed() const { return borrowed_ != 0; }
  // The text a text-form header was parsed from, else null.
  const char* GetSourceText() const { return sourceText_; }

 private:
  bool IsForeign() const;
  void MakeOwnChain();
  core_cParamEntry* Last();
  core_cParamEntry* Append(const char* name, const char* value);

  core_cParamEntry* head_;
  const core_cParamEntry* end_;  // chain end inside a file block, else null
  uint8_t borrowed_;
  const char* sourceText_;
};
