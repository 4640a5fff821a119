// Small containers under everything else: the intrusive singly-linked list node,
// pool nodes that carry a pointer (taken from a fixed pool, so lists of
// references allocate nothing), named reference-counted resources and the named
// registry (base of the engine's caches), and text-to-integer tables.
#pragma once

#include <cstdint>

#include "engine/framework/engine_string.h"
#include "engine/framework/heap.h"

class core_cParamList;

// A node of an intrusive list; a list is a head pointer kept by its owner.
class pum_cListNode : public core_cHeapObject {
 public:
  explicit pum_cListNode(pum_cListNode* next = nullptr) : next(next) {}
  virtual ~pum_cListNode() {}

  // atEnd: appended after the last node (next null); else put in front.
  void Link(pum_cListNode** head, bool atEnd);
  // Removes the node from the list (its own next stays). 1, or 0 when the node
  // is not in the list (nothing changes).
  int Unlink(pum_cListNode** head);
  // Last node of the list that starts at this node.
  pum_cListNode* Tail();
  pum_cListNode* GetNext() const { return next; }

  pum_cListNode* next;
};

// Number of nodes of a list; 0 for null.
int pum_ListCount(const pum_cListNode* head);

// A list node carrying one pointer.
class pum_cPoolNode : public pum_cListNode {
 public:
  pum_cPoolNode(void* payload = nullptr, pum_cListNode* next = nullptr) : pum_cListNode(next), payload(payload) {}
  ~pum_cPoolNode() override {}
  pum_cPoolNode* GetNextNode() const { return static_cast<pum_cPoolNode*>(next); }

  void* payload;
};

// A pool of pool nodes. Taking and giving allocate nothing while nodes are
// free; an empty pool gives null, or, with a growth set, first takes another
// block of that many nodes from the system heap.
class pum_cNodePool : public core_cHeapObject {
 public:
  explicit pum_cNodePool(int capacity);
  virtual ~pum_cNodePool();
  pum_cNodePool(const pum_cNodePool&) = delete;
  pum_cNodePool& operator=(const pum_cNodePool&) = delete;

  // A node from the front of the pool with payload and next set; null when
  // empty and not growing (or when a block cannot be had).
  pum_cPoolNode* Take(void* payload, pum_cListNode* next);
  // Nodes of each block added when the pool runs out; 0 (the default): none.
  void SetGrowth(int blockNodes) { growth_ = blockNodes > 0 ? blockNodes : 0; }
  // Puts a node of this pool back in front; null and foreign nodes are ignored.
  void Give(pum_cPoolNode* node);
  // Gives back a whole chain of this pool's nodes.
  void GiveChain(pum_cPoolNode* head);
  int GetCapacity() const { return capacity_; }
  int GetFreeCount() const { return freeCount_; }
  // 1 when the node belongs to this pool.
  int Owns(const pum_cPoolNode* node) const;

 private:
  struct Block {
    pum_cPoolNode* nodes;
    int count;
    Block* next;
  };
  // Adds a block of `count` nodes to the free list; false when it cannot be had.
  bool Grow(int count);

  pum_cPoolNode* nodes_;
  pum_cListNode* free_;
  int capacity_;  // every node, the grown blocks' too
  int freeCount_;
  int firstCount_ = 0;  // nodes of the first block (nodes_)
  int growth_ = 0;
  Block* blocks_ = nullptr;  // blocks added by growth
};

// The engine's one pool of KW_NODE_POOL_SIZE nodes (the rasteriser's), built on
// first use. Main thread.
pum_cNodePool* pum_GetNodePool();

class pum_cNamedRegistry;

// A named, reference-counted entry of a cache (loaded resources).
class pum_cResource : public pum_cListNode {
 public:
  // Count 0; the name is the key in the cache (for files, the path).
  pum_cResource(pum_cNamedRegistry* cache, const char* name);
  ~pum_cResource() override;
  // Frees what the resource holds.
  virtual void Unload() {}
  // Reads the resource's data; true by default.
  virtual bool Load() { return true; }

  void AddRef() { refCount_++; }
  // One reference less; the count left.
  int DropRef() { return --refCount_; }
  // Hands itself to its cache's Release; without a cache, unloads and deletes
  // itself when the count reaches 0.
  void Release();

  const core_cString& GetName() const { return name_; }
  int GetRefCount() const { return refCount_; }
  pum_cNamedRegistry* GetCache() const { return cache_; }
  pum_cResource* GetNextResource() const { return static_cast<pum_cResource*>(next); }

 protected:
  core_cString name_;
  int32_t refCount_;
  pum_cNamedRegistry* cache_;
};

// "%s//%s" of the cache's name and the resource's name; the resource's name
// alone when the cache has no name (or none at all). Empty for null.
core_cString core_MakePath(const pum_cResource* resource);

// A list of named resources found by name: the base of the engine's caches.
class pum_cNamedRegistry : public core_cHeapObject {
 public:
  pum_cNamedRegistry();
  // Releases the name only; the caches destroy their entries themselves.
  virtual ~pum_cNamedRegistry();
  pum_cNamedRegistry(const pum_cNamedRegistry&) = delete;
  pum_cNamedRegistry& operator=(const pum_cNamedRegistry&) = delete;

  // The entry of that name with one more reference, made on first request by
  // the cache class. The base makes nothing: a found entry, else null.
  virtual pum_cResource* Create(const char* name, const core_cParamList* params);
  // One reference less; at 0 the entry is unloaded, unlinked and deleted.
  // Nothing for null.
  virtual void Release(pum_cResource* entry);
  // Release of the entry Find gives; nothing when no entry has the name.
  virtual void RemoveByName(const char* name);

  // Forgets the list (entries are not released).
  void Clear() { entries_ = nullptr; }
  // Links the entry in front (it is found before older entries of its name).
  void Add(pum_cResource* entry);
  void AddRef(pum_cResource* entry);
  // The first entry of that name from the front, never one named "NULL"; null
  // when none.
  pum_cResource* Find(const char* name) const;
  pum_cResource* Find(const core_cString& name) const { return Find(name.GetText()); }

  const core_cString& GetName() const { return name_; }
  void SetName(const char* name) { name_.Set(name); }
  pum_cResource* GetEntries() const { return static_cast<pum_cResource*>(entries_); }
  int Count() const { return pum_ListCount(entries_); }

 protected:
  pum_cListNode* entries_;
  core_cString name_;
};

// One pair of a name-value table.
struct core_sNameValuePair {
  const char* text;
  int32_t value;
};

// Maps texts to integers; the pairs are not owned (static tables of the readers).
class core_cNameValueTable : public core_cHeapObject {
 public:
  core_cNameValueTable(const core_sNameValuePair* pairs, uint32_t count) : count_(count), pairs_(pairs) {}
  virtual ~core_cNameValueTable() {}
  // The value of the first pair whose text equals the given one exactly; -1
  // when none (also for an empty table or null text).
  int Find(const char* text) const;
  uint32_t GetCount() const { return count_; }
  const core_sNameValuePair* GetPairs() const { return pairs_; }

 private:
  uint32_t count_;
  const core_sNameValuePair* pairs_;
};
