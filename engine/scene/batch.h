// Batches and the growable pointer array. A batch is a named drawable that its
// display list owns and queues every frame: it hands the display system a run
// of 32-byte records (two arrays) to draw with one texture, then counts them as
// drawn. The pointer array keeps distinct pointers in the order they came.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"
#include "engine/render/render.h"

class core_cParamList;
class pum_cGLTexture;

class pum_cNamedEventNode : public pum_cEventNode {
 public:
  explicit pum_cNamedEventNode(const char* name) : name_(name ? name : "") {}
  ~pum_cNamedEventNode() override {}

  const core_cString& GetName() const { return name_; }

 protected:
  core_cString name_;
};

// Bytes of one batch record (the display system's layout).
constexpr uint32_t kwBATCH_RECORD_SIZE = 32;
// Most records a batch holds: its count is 16-bit.
constexpr int kwBATCH_MAX_RECORDS = 0xFFFF;

class pum_cEventRecordTable : public pum_cNamedEventNode {
 public:
  // The texture of the name from the display system (none without one), both
  // arrays of capacity records (zeroed; a capacity below 0 is 0, above
  // kwBATCH_MAX_RECORDS is kwBATCH_MAX_RECORDS), none in use.
  pum_cEventRecordTable(const char* name, int capacity, const core_cParamList* params);
  // Releases the texture, frees both arrays.
  ~pum_cEventRecordTable() override;
  pum_cEventRecordTable(const pum_cEventRecordTable&) = delete;
  pum_cEventRecordTable& operator=(const pum_cEventRecordTable&) = delete;

  // Kind 2 with both arrays and the count in use; the texture puts itself in
  // the record; the count goes back to 0 (a batch is drawn once a frame). The
  // frame's other fills (pum_cOncePerFrame) hand the count its first one took.
  // True.
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  // A matrix of the batch's own (identity): the batch draws through its
  // record, but the display list hands a matrix on all the same.
  const float* GetMatrix() override { return matrix_; }

  uint8_t* GetFirstRecords() const { return first_; }
  uint8_t* GetSecondRecords() const { return second_; }
  int32_t GetCapacity() const { return capacity_; }
  uint16_t GetUsed() const { return used_; }
  // Records written by the caller: count := n, limited to 0 .. capacity.
  void SetUsed(int n);
  pum_cGLTexture* GetTexture() const { return texture_; }

 private:
  pum_cGLTexture* texture_ = nullptr;
  uint8_t* first_ = nullptr;
  uint8_t* second_ = nullptr;
  int32_t capacity_ = 0;
  uint16_t used_ = 0;
  uint16_t drawn_ = 0;  // the count the frame's fills hand on
  pum_cOncePerFrame emptied_;
  float matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class core_cPtrArray : public core_cHeapObject {
 public:
  // Room for capacity pointers (below 0: none); it grows by step entries, at
  // least one, when full.
  core_cPtrArray(int capacity, int step);
  virtual ~core_cPtrArray();
  core_cPtrArray(const core_cPtrArray&) = delete;
  core_cPtrArray& operator=(const core_cPtrArray&) = delete;

  // The index of p: where it already is, else appended. -1 when the array
  // cannot grow further (its size would pass 2 GB).
  int Add(void* p);
  // Entry i; null outside 0 .. count - 1.
  void* Get(int i) const { return i >= 0 && i < count_ ? array_[i] : nullptr; }
  // The index of p; -1 when it is not there.
  int Find(void* p) const;
  // Takes p out, the entries after it moving down; whether it was there.
  bool Remove(void* p);
  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }

 private:
  void** array_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t step_ = 1;
};
