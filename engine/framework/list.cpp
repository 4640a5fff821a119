// Lists, pool nodes, named registry and name-value tables.
#include "engine/framework/list.h"

#include <new>

#include "engine/framework/config.h"
#include "engine/framework/debug.h"

// Chains free pool nodes, taken nodes and named resources through one intrusive next pointer, so a
// node can sit in one list at a time and linking allocates nothing. The pool hands nodes out from
// its free list and takes back those whose address lies in its own arrays. Resources count
// references, and the last release unloads, unlinks and deletes them. Lookups by name or text are
// linear walks in which the first match wins.
void pum_cListNode::Link(pum_cListNode** head, bool atEnd) {
  if (!head) return;
  if (atEnd && *head) {
    next = nullptr;
    (*head)->Tail()->next = this;
  } else if (atEnd) {
    next = nullptr;
    *head = this;
  } else {
    next = *head;
    *head = this;
  }
}

int pum_cListNode::Unlink(pum_cListNode** head) {
  if (!head || !*head) return 0;
  if (*head == this) {
    *head = next;
    return 1;
  }
  // Looks one node ahead, because a singly linked node is dropped by changing the next of the node
  // before it.
  for (pum_cListNode* n = *head; n->next; n = n->next) {
    if (n->next == this) {
      n->next = next;
      return 1;
    }
  }
  return 0;
}

pum_cListNode* pum_cListNode::Tail() {
  pum_cListNode* n = this;
  while (n->next) n = n->next;
  return n;
}

int pum_ListCount(const pum_cListNode* head) {
  int count = 0;
  for (; head; head = head->next) count++;
  return count;
}

pum_cNodePool::pum_cNodePool(int capacity) : nodes_(nullptr), free_(nullptr), capacity_(0), freeCount_(0) {
  if (capacity <= 0) return;
  // From the system heap: the pool outlives any re-creation of the engine heap.
  nodes_ = ::new pum_cPoolNode[capacity];
  // Both counts are set before the loop: Give asks Owns, which tests against firstCount_ and would
  // refuse the nodes while it is 0.
  capacity_ = firstCount_ = capacity;
  // Pushed from last to first: with a capacity of 3, nodes 2, 1, 0 go in and Take hands out node 0
  // first.
  for (int i = capacity - 1; i >= 0; i--) Give(&nodes_[i]);
}

pum_cNodePool::~pum_cNodePool() {
  ::delete[] nodes_;
  while (blocks_) {
    Block* block = blocks_;
    blocks_ = block->next;
    ::delete[] block->nodes;
    ::delete block;
  }
}

int pum_cNodePool::Owns(const pum_cPoolNode* node) const {
  if (!node) return 0;
  if (nodes_ && node >= nodes_ && node < nodes_ + firstCount_) return 1;
  for (const Block* b = blocks_; b; b = b->next)
    if (node >= b->nodes && node < b->nodes + b->count) return 1;
  return 0;
}

bool pum_cNodePool::Grow(int count) {
  pum_cPoolNode* nodes = ::new (std::nothrow) pum_cPoolNode[count];
  // The block record can fail after the nodes were allocated; they are then freed and the pool
  // stays as it was.
  Block* block = nodes ? ::new (std::nothrow) Block{nodes, count, blocks_} : nullptr;
  if (!block) {
    ::delete[] nodes;
    return false;
  }
  // Recorded before the loop, since Give drops nodes that Owns cannot find in a block.
  blocks_ = block;
  capacity_ += count;
  for (int i = count - 1; i >= 0; i--) Give(&nodes[i]);
  return true;
}

pum_cPoolNode* pum_cNodePool::Take(void* payload, pum_cListNode* next) {
  if (!free_ && (growth_ == 0 || !Grow(growth_))) return nullptr;
  pum_cPoolNode* node = static_cast<pum_cPoolNode*>(free_);
  // Moves the free list on before next is overwritten with the caller's link.
  free_ = node->next;
  freeCount_--;
  node->payload = payload;
  node->next = next;
  return node;
}

// Each taken node is to be given back once: Owns proves that it belongs here, not that it is in
// use.
void pum_cNodePool::Give(pum_cPoolNode* node) {
  if (!Owns(node)) return;
  node->payload = nullptr;
  node->next = free_;
  free_ = node;
  freeCount_++;
}

void pum_cNodePool::GiveChain(pum_cPoolNode* head) {
  while (head) {
    // Read before Give, which points next into the free list.
    pum_cPoolNode* next = head->GetNextNode();
    Give(head);
    head = next;
  }
}

pum_cNodePool* pum_GetNodePool() {
  static pum_cNodePool* pool = ::new pum_cNodePool(KW_NODE_POOL_SIZE);  // lives for the whole run
  return pool;
}

pum_cResource::pum_cResource(pum_cNamedRegistry* cache, const char* name)
    : pum_cListNode(nullptr), name_(name), refCount_(0), cache_(cache) {}

pum_cResource::~pum_cResource() {}

void pum_cResource::Release() {
  // The cache does the counting and may delete this object, so no member is touched after the
  // call.
  if (cache_) {
    cache_->Release(this);
    return;
  }
  if (DropRef() > 0) return;
  Unload();
  delete this;
}

core_cString core_MakePath(const pum_cResource* resource) {
  if (!resource) return core_cString("");
  const pum_cNamedRegistry* cache = resource->GetCache();
  if (!cache || cache->GetName().IsEmpty()) return resource->GetName();
  core_cString path;
  path.Format("%s//%s", cache->GetName().GetText(), resource->GetName().GetText());
  return path;
}

pum_cNamedRegistry::pum_cNamedRegistry() : entries_(nullptr) {}

pum_cNamedRegistry::~pum_cNamedRegistry() {}

pum_cResource* pum_cNamedRegistry::Create(const char* name, const core_cParamList*) {
  pum_cResource* entry = Find(name);
  if (entry) entry->AddRef();
  return entry;
}

void pum_cNamedRegistry::Release(pum_cResource* entry) {
  if (!entry) return;
  // An entry added but never referenced drops from 0 to -1 and is destroyed as well.
  if (entry->DropRef() > 0) return;
  // Unload is virtual and the base destructor does not call it, so it runs while the object is
  // whole. Unlink reads the entry's next, so it also comes before the delete.
  entry->Unload();
  entry->Unlink(&entries_);
  delete entry;
}

void pum_cNamedRegistry::RemoveByName(const char* name) { Release(Find(name)); }

void pum_cNamedRegistry::Add(pum_cResource* entry) {
  if (entry) entry->Link(&entries_, false);
}

void pum_cNamedRegistry::AddRef(pum_cResource* entry) {
  if (entry) entry->AddRef();
}

pum_cResource* pum_cNamedRegistry::Find(const char* name) const {
  for (pum_cListNode* n = entries_; n; n = n->next) {
    pum_cResource* entry = static_cast<pum_cResource*>(n);
    if (entry->GetName() == name && entry->GetName() != "NULL") return entry;
  }
  return nullptr;
}

// A pair whose value is -1 cannot be told from a miss.
int core_cNameValueTable::Find(const char* text) const {
  if (!pairs_ || !text) return -1;
  for (uint32_t i = 0; i < count_; i++) {
    if (core_StrEqual(pairs_[i].text, text)) return pairs_[i].value;
  }
  return -1;
}
