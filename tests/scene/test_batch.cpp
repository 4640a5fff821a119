// Batches and the pointer array: capacities out of range, a batch drawn once a
// frame by the 3D list and never by the 2D list, and Add's reuse and growth.
#include "tests/scene/scene_fixture.h"

namespace {

using Batches = scenetest::SceneTest;

TEST_F(Batches, CapacityAndCountStayInsideTheArrays) {
  struct Case {
    int capacity, used, capacityKept, usedKept;
  } cases[] = {{-4, 2, 0, 0}, {0, 1, 0, 0}, {8, 9, 8, 8}, {8, -1, 8, 0}, {70000, 70000, 65535, 65535}};
  // Capacity is limited to 0 through 65535 and the used count to 0 through that capacity, so 9
  // used in a batch of 8 becomes 8, and -1 becomes 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    pum_cEventRecordTable* batch = list->CreateBatch("batch.tga", c.capacity, nullptr);
    ASSERT_NE(nullptr, batch);
    EXPECT_EQ(c.capacityKept, batch->GetCapacity());
    batch->SetUsed(c.used);
    EXPECT_EQ(c.usedKept, batch->GetUsed());
    EXPECT_NE(nullptr, batch->GetFirstRecords());
    // With capacity 0 the subscript below would be -1.
    if (c.capacityKept > 0) {
      // Both arrays hold every record (the sanitizers see a write past them).
      batch->GetFirstRecords()[c.capacityKept * kwBATCH_RECORD_SIZE - 1] = 1;
      batch->GetSecondRecords()[c.capacityKept * kwBATCH_RECORD_SIZE - 1] = 1;
    }
    pum_sRenderRecord record;
    // Filling the record hands over the used count and resets the batch to 0, so the count has to
    // be checked before this call and set again for another draw.
    EXPECT_TRUE(batch->FillRenderRecord(&record));
    EXPECT_EQ(kwRecordBatch, record.kind);
    EXPECT_EQ(c.usedKept, record.batchCount);
    EXPECT_EQ(0, batch->GetUsed());
  }
  EXPECT_STREQ("batch.tga", list->GetBatches()->GetName().GetText());
}

TEST_F(Batches, TheTwoDimensionalListDoesNotQueueItsBatches) {
  pum_cEventRecordTable* batch = list->CreateBatch("batch.tga", 4, nullptr);
  batch->SetUsed(2);
  DrawFrame();
  for (const scenetest::Drawn& d : display->drawn) EXPECT_NE(kwRecordBatch, d.kind);
  // A count still at 2 shows the batch was not filled into a record, since that would have reset
  // it.
  EXPECT_EQ(2, batch->GetUsed());
}

TEST(PtrArray, AddKeepsDistinctPointersAndGrowsByItsStep) {
  // Only the addresses matter; the values are never set or read.
  int items[10];
  struct Case {
    int capacity, step;
    int capacities[4];  // after adding 1, 3, 6 and 10 pointers
  } cases[] = {{2, 3, {2, 5, 8, 11}}, {0, 0, {1, 3, 6, 10}}, {-7, 4, {4, 4, 8, 12}}, {16, 1, {16, 16, 16, 16}}};
  // Growth adds one step when the array is full: 2 with step 3 becomes 5 at the third pointer, 8
  // at the sixth and 11 at the ninth. Step 0 grows by one, and capacity -7 behaves as 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.capacity) + " " + std::to_string(c.step));
    core_cPtrArray array(c.capacity, c.step);
    EXPECT_EQ(nullptr, array.Get(0));
    int check = 0;
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(i, array.Add(&items[i]));
      // Taken before the duplicate is added, so the next checks can show that finding an existing
      // pointer leaves a full array at its size.
      const int capacity = array.GetCapacity();
      EXPECT_EQ(0, array.Add(&items[0])) << "already there";
      EXPECT_EQ(capacity, array.GetCapacity()) << "adding one already there does not grow";
      if (i + 1 == 1 || i + 1 == 3 || i + 1 == 6 || i + 1 == 10) {
        EXPECT_EQ(c.capacities[check++], capacity);
      }
    }
    EXPECT_EQ(10, array.GetCount());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(&items[i], array.Get(i)) << "kept in order through the growth";
    EXPECT_EQ(nullptr, array.Get(10));
    EXPECT_EQ(nullptr, array.Get(-1));
  }
  core_cPtrArray nulls(1, 1);
  // Null is stored like any other pointer and found again by the second Add, so a null from Get
  // can mean a stored null as well as an index out of range.
  EXPECT_EQ(0, nulls.Add(nullptr));
  EXPECT_EQ(0, nulls.Add(nullptr));
  EXPECT_EQ(1, nulls.GetCount());
}

}  // namespace
