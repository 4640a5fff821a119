/*
 * Checks intrusive linked lists, a pool of link nodes, a registry of named reference-counted
 * resources and a table from names to integers. List nodes live on the stack and are linked
 * through a head pointer that the calls rewrite. Registry entries are heap objects that delete
 * themselves when their last reference goes, so the tests watch two global counters instead of
 * touching a released entry. A reference taken through Create or AddRef has to be matched by one
 * release, by pointer or by name.
 */
#include "engine/framework/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/framework/param_list.h"

namespace {

struct Item : pum_cListNode {
  explicit Item(int id) : id(id) {}
  int id;
};

// Walks the next links from head and gives the ids in list order, or an empty vector for a null
// head. The downcast is unchecked, so the list may hold Item nodes only.
std::vector<int> Ids(pum_cListNode* head) {
  std::vector<int> ids;
  for (pum_cListNode* n = head; n; n = n->next) ids.push_back(static_cast<Item*>(n)->id);
  return ids;
}

// The flag of Link picks the end: true appends, false puts the node in front. Linking 1 and 2 with
// true and then 3 with false gives 3, 1, 2. Unlink returns 1 when it found the node and 0
// otherwise, and moves head when the first node leaves.
TEST(ListNode, LinkingAndUnlinking) {
  Item a(1), b(2), c(3), stranger(9);
  pum_cListNode* head = nullptr;
  a.Link(&head, true);  // at the end of an empty list: the head
  EXPECT_EQ(&a, head);
  b.Link(&head, true);
  c.Link(&head, false);
  EXPECT_EQ((std::vector<int>{3, 1, 2}), Ids(head));
  EXPECT_EQ(&b, head->Tail());
  EXPECT_EQ(3, pum_ListCount(head));

  EXPECT_EQ(0, stranger.Unlink(&head)) << "a node outside the list changes nothing";
  EXPECT_EQ((std::vector<int>{3, 1, 2}), Ids(head));
  EXPECT_EQ(1, a.Unlink(&head));
  EXPECT_EQ((std::vector<int>{3, 2}), Ids(head));
  EXPECT_EQ(&b, a.next) << "the removed node keeps its next";
  EXPECT_EQ(1, c.Unlink(&head));
  EXPECT_EQ(1, b.Unlink(&head));
  EXPECT_EQ(nullptr, head);
  EXPECT_EQ(0, b.Unlink(&head));
  EXPECT_EQ(0, pum_ListCount(nullptr));
}

TEST(ListNode, OneNodeListEmptiesOnUnlink) {
  Item a(1);
  pum_cListNode* head = nullptr;
  a.Link(&head, false);
  EXPECT_EQ(&a, a.Tail());
  EXPECT_EQ(1, a.Unlink(&head));
  EXPECT_EQ(nullptr, head);
}

// The second argument of Take becomes the next link of the node, so the three takes build a chain
// while they drain the pool.
TEST(NodePool, TakingAndGivingBack) {
  pum_cNodePool pool(3);
  int x = 0, y = 0;
  pum_cPoolNode* first = pool.Take(&x, nullptr);
  pum_cPoolNode* second = pool.Take(&y, first);
  pum_cPoolNode* third = pool.Take(nullptr, second);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(&y, second->payload);
  EXPECT_EQ(first, second->next);
  EXPECT_EQ(nullptr, pool.Take(&x, nullptr)) << "an empty pool gives null";
  // This node lives on the stack, outside the pool's storage. The free count staying at 0 shows
  // that Give refused it.
  pum_cPoolNode outsider(&x, nullptr);
  pool.Give(&outsider);
  pool.Give(nullptr);
  EXPECT_EQ(0, pool.GetFreeCount());
  // Giving back the newest node is enough, since the next links set by Take lead to the other two.
  pool.GiveChain(third);  // third -> second -> first
  EXPECT_EQ(3, pool.GetFreeCount());
  for (int i = 0; i < 3; i++) EXPECT_NE(nullptr, pool.Take(nullptr, nullptr));
  EXPECT_EQ(KW_NODE_POOL_SIZE, pum_GetNodePool()->GetCapacity());
  EXPECT_EQ(pum_GetNodePool(), pum_GetNodePool());
}

TEST(NodePool, AGrowingPoolTakesABlockWhenItRunsOut) {
  pum_cNodePool pool(2);
  pool.SetGrowth(3);
  std::vector<pum_cPoolNode*> taken;
  // Takes 1 and 2 use the first block. Takes 3 and 6 find the pool empty and add 3 nodes each, so
  // 7 takes leave 2 + 3 + 3 = 8 nodes with one free.
  for (int i = 0; i < 7; i++) taken.push_back(pool.Take(nullptr, nullptr));
  for (pum_cPoolNode* node : taken) {
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(1, pool.Owns(node));
  }
  EXPECT_EQ(8, pool.GetCapacity()) << "two blocks of 3 after the first 2";
  EXPECT_EQ(1, pool.GetFreeCount());
  for (pum_cPoolNode* node : taken) pool.Give(node);
  EXPECT_EQ(8, pool.GetFreeCount()) << "grown nodes come back too";
  // Turning growth off keeps the blocks already added: eight takes still succeed and the ninth
  // fails.
  pool.SetGrowth(0);
  for (int i = 0; i < 8; i++) EXPECT_NE(nullptr, pool.Take(nullptr, nullptr));
  EXPECT_EQ(nullptr, pool.Take(nullptr, nullptr)) << "without growth an empty pool gives null";
}

// Globals, because the counts must be readable after the entry itself is gone.
int g_unloads = 0;
int g_deletes = 0;

// Unload and destruction are counted apart, so a test can tell an entry that was released from one
// that was merely deleted.
struct Counted : pum_cResource {
  Counted(pum_cNamedRegistry* cache, const char* name) : pum_cResource(cache, name) {}
  ~Counted() override { g_deletes++; }
  void Unload() override { g_unloads++; }
};

// The cache pattern: find and reference, else make, add and reference.
struct CountedCache : pum_cNamedRegistry {
  // A new entry starts with no references and Add takes none, so the AddRef below gives a count of
  // 1 on the first call and 2 on the second for the same name.
  pum_cResource* Create(const char* name, const core_cParamList*) override {
    pum_cResource* entry = Find(name);
    if (!entry) {
      entry = new Counted(this, name);
      Add(entry);
    }
    AddRef(entry);
    return entry;
  }
};

class NamedRegistryTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture and so a new cache, but the counters outlive it and need
  // resetting.
  void SetUp() override { g_unloads = g_deletes = 0; }
  CountedCache cache;
};

TEST_F(NamedRegistryTest, LastReleaseUnloadsAndDeletesOnce) {
  pum_cResource* a = cache.Create("atlas.tex", nullptr);
  EXPECT_EQ(a, cache.Create("atlas.tex", nullptr));
  EXPECT_EQ(2, a->GetRefCount());
  cache.Release(a);
  EXPECT_EQ(0, g_unloads);
  EXPECT_EQ(a, cache.Find("atlas.tex"));
  a->Release();  // through its cache
  EXPECT_EQ(1, g_unloads);
  EXPECT_EQ(1, g_deletes);
  EXPECT_EQ(nullptr, cache.Find("atlas.tex"));
  EXPECT_EQ(0, cache.Count());
  cache.Release(nullptr);
}

// Because Find skips this name, each Create makes another entry. Such entries can be released only
// by pointer.
TEST_F(NamedRegistryTest, EntriesNamedNullAreNeverFound) {
  pum_cResource* first = cache.Create("NULL", nullptr);
  pum_cResource* second = cache.Create("NULL", nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(2, cache.Count());
  EXPECT_EQ(nullptr, cache.Find("NULL"));
  EXPECT_EQ(nullptr, cache.Find(core_cString("NULL")));
  cache.RemoveByName("NULL");  // finds nothing, so releases nothing
  EXPECT_EQ(2, cache.Count());
  cache.Release(first);
  cache.Release(second);
  EXPECT_EQ(2, g_deletes);
  EXPECT_EQ(0, cache.Count());
}

TEST_F(NamedRegistryTest, NewestEntryOfANameIsFoundFirst) {
  Counted* older = new Counted(&cache, "font");
  Counted* newer = new Counted(&cache, "font");
  cache.Add(older);
  cache.Add(newer);
  EXPECT_EQ(newer, cache.Find("font"));
  EXPECT_EQ(newer, cache.GetEntries());
  // Add left the count at 0. With one reference taken here, RemoveByName gives up the last one and
  // deletes the entry, which uncovers the older one of the same name.
  cache.AddRef(newer);
  cache.RemoveByName("font");
  EXPECT_EQ(older, cache.Find("font"));
  cache.RemoveByName("absent");
  cache.AddRef(older);
  cache.RemoveByName("font");
  EXPECT_EQ(0, cache.Count());
  EXPECT_EQ(2, g_deletes);
}

TEST_F(NamedRegistryTest, ClearForgetsWithoutReleasing) {
  pum_cResource* a = cache.Create("a", nullptr);
  cache.Clear();
  EXPECT_EQ(nullptr, cache.Find("a"));
  EXPECT_EQ(0, g_unloads);
  // After Clear the registry no longer knows the entry, so the test still owns it and deletes it
  // directly.
  delete a;
}

// The path is the registry's name, two slashes and the entry's name, or the entry's name alone
// while the registry is unnamed.
TEST_F(NamedRegistryTest, PathsAndTheBaseCreate) {
  pum_cResource* r = cache.Create("cards.tex", nullptr);
  EXPECT_STREQ("cards.tex", core_MakePath(r).GetText());
  cache.SetName("Gfx");
  EXPECT_STREQ("Gfx", cache.GetName().GetText());
  EXPECT_STREQ("Gfx//cards.tex", core_MakePath(r).GetText());
  EXPECT_STREQ("", core_MakePath(nullptr).GetText());
  pum_cNamedRegistry plain;
  EXPECT_EQ(nullptr, plain.Create("x", nullptr)) << "the base makes nothing";
  plain.Add(new Counted(&plain, "x"));
  // The base Create does find an entry added earlier and takes a reference on it, hence the count
  // of 1.
  pum_cResource* found = plain.Create("x", nullptr);
  EXPECT_EQ(1, found->GetRefCount());
  plain.Release(found);
  cache.Release(r);
  Counted* loose = new Counted(nullptr, "loose");  // no cache: deletes itself
  loose->AddRef();
  loose->Release();
  // The three deletions are found, r and loose.
  EXPECT_EQ(3, g_deletes);
}

// Matching is exact: case counts and a longer name such as RGBA does not match RGB. A miss or a
// null name gives -1, and the count includes the repeated ALPHA.
TEST(NameValueTable, FirstPairWins) {
  static const core_sNameValuePair pairs[] = {{"ALPHA", 3}, {"RGB", 1}, {"ALPHA", 7}, {"", 9}};
  core_cNameValueTable table(pairs, 4);
  struct {
    const char* text;
    int value;
  } cases[] = {{"ALPHA", 3}, {"RGB", 1}, {"rgb", -1}, {"", 9}, {"RGBA", -1}, {nullptr, -1}};
  for (auto c : cases) EXPECT_EQ(c.value, table.Find(c.text)) << (c.text ? c.text : "null");
  core_cNameValueTable empty(nullptr, 0);
  EXPECT_EQ(-1, empty.Find("ALPHA"));
  EXPECT_EQ(4u, table.GetCount());
}

}  // namespace
