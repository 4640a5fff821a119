// Batches and the pointer array.
#include "engine/scene/batch.h"

#include <cstring>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/rasteriser.h"

namespace {

// Allocates and hands over a batch's record arrays, and keeps a growable array of distinct
// pointers. A batch's arrays are sized once in the constructor; the caller writes records into
// them and sets the count with SetUsed. The first fill of a frame moves that count to drawn_ and
// zeroes used_, so a count not set again draws nothing next frame. A capacity of 0 still gets
// memory for one record.
uint8_t* NewRecords(int32_t capacity) {
  const size_t bytes = size_t(capacity > 0 ? capacity : 1) * kwBATCH_RECORD_SIZE;
  uint8_t* records = static_cast<uint8_t*>(core_MemAlloc(bytes));
  std::memset(records, 0, bytes);
  return records;
}

}  // namespace

pum_cEventRecordTable::pum_cEventRecordTable(const char* name, int capacity, const core_cParamList* params)
    : pum_cNamedEventNode(name) {
  if (pum_cDisplaySystem* display = pum_cRasteriser::GetDisplaySystem())
    texture_ = static_cast<pum_cGLTexture*>(display->CreateTexture(name_.GetText(), params));
  capacity_ = capacity < 0 ? 0 : capacity > kwBATCH_MAX_RECORDS ? kwBATCH_MAX_RECORDS : capacity;
  first_ = NewRecords(capacity_);
  second_ = NewRecords(capacity_);
}

pum_cEventRecordTable::~pum_cEventRecordTable() {
  if (texture_) texture_->Release();
  if (first_) core_MemFree(first_);
  if (second_) core_MemFree(second_);
}

bool pum_cEventRecordTable::FillRenderRecord(pum_sRenderRecord* record) {
  record->kind = kwRecordBatch;
  record->batchRecords[0] = first_;
  record->batchRecords[1] = second_;
  // Later fills in the same frame skip this block and pass on the same count: with 10 records in
  // use each fill reports 10, though used_ is already 0.
  if (emptied_.First(*record)) {
    drawn_ = used_;
    used_ = 0;
  }
  record->batchCount = drawn_;
  if (texture_) texture_->FillRenderRecord(record);
  return true;
}

void pum_cEventRecordTable::SetUsed(int n) { used_ = static_cast<uint16_t>(n < 0 ? 0 : n > capacity_ ? capacity_ : n); }

core_cPtrArray::core_cPtrArray(int capacity, int step) : step_(step > 0 ? step : 1) {
  if (capacity > 0) {
    array_ = static_cast<void**>(core_MemAlloc(sizeof(void*) * size_t(capacity)));
    capacity_ = capacity;
  }
}

core_cPtrArray::~core_cPtrArray() {
  if (array_) core_MemFree(array_);
}

int core_cPtrArray::Find(void* p) const {
  for (int i = 0; i < count_; ++i)
    if (array_[i] == p) return i;
  return -1;
}

bool core_cPtrArray::Remove(void* p) {
  const int i = Find(p);
  if (i < 0) return false;
  // With 5 entries and i at 1, three pointers move down; for the last entry the size is 0.
  std::memmove(array_ + i, array_ + i + 1, sizeof(void*) * size_t(count_ - i - 1));
  --count_;
  return true;
}

int core_cPtrArray::Add(void* p) {
  const int found = Find(p);
  if (found >= 0) return found;
  if (count_ == capacity_) {
    // The 64-bit sum cannot overflow. With 8-byte pointers the limit is 268435455 entries, and a
    // refusal leaves the array as it was.
    const int64_t grown = int64_t(capacity_) + step_;
    if (grown > INT32_MAX / int64_t(sizeof(void*))) return -1;
    void** larger = static_cast<void**>(core_MemAlloc(sizeof(void*) * size_t(grown)));
    // An array made with capacity 0 is still null here, so there is nothing to copy.
    if (count_) std::memcpy(larger, array_, sizeof(void*) * size_t(count_));
    if (array_) core_MemFree(array_);
    array_ = larger;
    capacity_ = static_cast<int32_t>(grown);
  }
  array_[count_] = p;
  return count_++;
}
