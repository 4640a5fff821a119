// Display lists: a list owns a tree of transform nodes, creates the graphic
// resources they carry, and draws them for each camera that looks at it: the
// visible nodes are collected into a render queue of four buckets sorted by
// depth and handed one at a time to the display system as a render record.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/render/render.h"

class core_cParamList;
class pum_cCamera;
class pum_c2DCamera;
class pum_cDisplaySystem;
class pum_cEventNode;
class pum_cEventRecordTable;
class pum_cFrameSetEx;
class pum_cFrameSet;
class pum_cFrameSetDisplayList;
class pum_cLine;
class pum_cTriangle;
class pum_c2DOnde;
class pum_cGrid;
class pum_c2DCircle;
class pum_c2DWorld;
class pum_c2DMovable;
class pum_cRefResource;
class pum_cTransformNode;
class pum_cBoundedNode;
class pum_cView;

// The render queue: four buckets of nodes, kept in arrays reused from frame to
// frame and sorted once per pass. Buckets 0, 1 and 3 order by composed depth
// (negative depths first, newest first among them; then ascending depth, newer
// first on ties); bucket 2 by the descending sum of the two 7-bit sort fields,
// newer first. Nothing is dropped: the arrays grow when needed.
class pum_cEventTable : public core_cHeapObject {
 public:
  enum { kBucketCount = 4, kBrightBucket = 3 };
  virtual ~pum_cEventTable() {}

  // Queues the node (or batch) in the bucket; a bucket outside 0 to 3 takes nothing.
  void Dispatch(pum_cEventNode* node, int bucket);
  // Empties every bucket (the arrays keep their room).
  void Clear();
  // Puts the bucket into drawing order.
  void Sort(int bucket);
  int GetCount(int bucket) const { return bucket >= 0 && bucket < kBucketCount ? static_cast<int>(buckets_[bucket].size()) : 0; }
  // The i-th node of the bucket (after Sort, in drawing order).
  pum_cEventNode* GetNode(int bucket, int i) const { return buckets_[bucket][static_cast<size_t>(i)].node; }

 private:
  struct Entry {
    pum_cEventNode* node;
    int32_t key;     // composed depth, or the sort-field sum in bucket 2
    uint32_t order;  // queue order: later is newer
  };
  std::vector<Entry> buckets_[kBucketCount];
  uint32_t order_ = 0;
};

class pum_cDisplayListBase : public pum_cListNode {
 public:
  pum_cDisplayListBase();
  // Release must have run (DestroyDisplayList does it).
  ~pum_cDisplayListBase() override;
  pum_cDisplayListBase(const pum_cDisplayListBase&) = delete;
  pum_cDisplayListBase& operator=(const pum_cDisplayListBase&) = delete;

  virtual void ClearQueue();
  // Buckets 0 to 2 with pass 0; then, when the bright bucket has nodes, a
  // second BeginFrame and bucket 3 with pass 3.
  virtual void DrawQueue();
  // Every batch of the list into bucket 1 (the 3D list's Draw does it).
  virtual void QueueBatches();
  // Destroys every node the list made (their resources released) and the
  // cameras, gives the root chain back to the pool.
  virtual void Release();
  // A batch of the name drawing up to `capacity` records with the texture of
  // that name, linked in front of the list's batches (the list owns it).
  virtual pum_cEventRecordTable* CreateBatch(const char* name, int capacity, const core_cParamList* params);
  // The graphic resource of a registered type (its load is the caller's);
  // null for a type no factory answers.
  virtual pum_cRefResource* CreateResource(const char* name, const char* typeName, const core_cParamList* params);
  // Drops the node's resource, unlinks it from the list and deletes it.
  virtual void DestroyNode(pum_cTransformNode* node);
  virtual void Update() = 0;
  virtual void Draw(pum_cCamera* camera, pum_cView* view) = 0;
  virtual void DrawNode(pum_cEventNode* node) = 0;

  // Stores the view and has the display system refresh its viewport.
  void SetView(pum_cView* view);
  pum_cView* GetCurrentView() const { return currentView_; }
  pum_cBoundedNode* GetDefaultRoot() const { return defaultRoot_; }
  pum_cDisplaySystem* GetDisplaySystem() const { return display_; }
  pum_cPoolNode* GetRoots() const { return static_cast<pum_cPoolNode*>(roots_); }
  pum_cEventTable* GetQueue() const { return queue_; }
  pum_cEventRecordTable* GetBatches() const;
  pum_sRenderRecord& GetRecord() { return record_; }
  int GetNodeCount() const { return nodeCount_; }
  uint32_t GetFrameCounter() const { return frameCounter_; }

 protected:
  // Links a node the list made at the front of its node list.
  void AdoptNode(pum_cTransformNode* node);
  // Appends a pool node carrying the root to the root list.
  void AddRoot(pum_cTransformNode* root);

  pum_cEventTable* queue_;
  pum_cTransformNode* nodes_ = nullptr;  // chained by next / previous in the list
  pum_cBoundedNode* defaultRoot_ = nullptr;
  pum_cListNode* roots_ = nullptr;
  pum_cDisplaySystem* display_;
  pum_cListNode* owned_ = nullptr;  // cameras
  pum_cTransformNode* cameraNode_ = nullptr;
  pum_cView* currentView_ = nullptr;
  pum_cListNode* batches_ = nullptr;
  const float* lastMatrix_ = nullptr;
  uint32_t frameCounter_ = 1;
  int nodeCount_ = 0;
  pum_sRenderRecord record_;
};

class pum_cDisplayList2D : public pum_cDisplayListBase {
 public:
  // The default root at (0, 0), first of the roots.
  pum_cDisplayList2D();
  ~pum_cDisplayList2D() override {}

  // Update(false) of every root.
  void Update() override;
  // Nothing when the camera has no root; else one bracket: the queue rebuilt
  // from the camera's root and drawn.
  void Draw(pum_cCamera* camera, pum_cView* view) override;
  // The node fills the record; when it has something to draw, the camera
  // matrix (when it changed), the node's matrix and the record go to the
  // display system.
  void DrawNode(pum_cEventNode* node) override;

  // The camera's root runs its draw pass into the queue.
  virtual void Collect(pum_c2DCamera* camera);
  // New nodes of this list, not attached to a parent.
  virtual pum_cBoundedNode* CreateNode(float x, float y, int angle, float scaleX, float scaleY);
  virtual pum_cBoundedNode* CreateCoefNode(float x, float y, int angle, float scaleX, float scaleY, float coefX,
                                           float coefY);
  // "FrameSet": shared finds an existing one of the name; a new one is loaded
  // with (params, arg). Null when the type has no factory.
  virtual pum_cFrameSet* GetFrameSet(const char* name, const core_cParamList* params, int arg, bool shared);
  // "2DWorld" loaded with params. Null when the type has no factory.
  virtual pum_c2DWorld* Create2DWorld(const char* name, const core_cParamList* params);
  virtual pum_c2DMovable* Create2DMovable(const char* name, const core_cParamList* params);
  // "FrameSetEx": shared finds an existing one of the name; a new one is loaded
  // with params. Null when the type has no factory.
  virtual pum_cFrameSetEx* CreateFrameSetEx(const char* name, const core_cParamList* params, bool shared);
  // The shapes of their types, each set up as its type wants (null when the
  // type has no factory).
  virtual pum_cFrameSetDisplayList* CreateFrameSetDisplayList(const char* name, const core_cParamList* params);
  virtual pum_cLine* CreateLine(const char* name, const core_cParamList* params);
  virtual pum_cTriangle* CreateTriangle(const char* name, const core_cParamList* params);
  virtual pum_c2DOnde* Create2DOnde(const char* name, const core_cParamList* params);
  virtual pum_cGrid* CreateGrid(const char* name, const core_cParamList* params);
  virtual pum_c2DCircle* Create2DCircle(const char* name, const core_cParamList* params);
  // A 2D camera of this list on the default root, or (ownRoot) on a new root
  // at (0, 0) added at the end of the roots; the list owns it.
  pum_c2DCamera* CreateCamera(bool ownRoot);

 private:
  uint32_t words_[3] = {0, 0, 0};
};

// The default root of a 2D list (null for null): the scene's answer to
// pum_GetDisplayRoot.
pum_cTransformNode* pum_GetDisplayListRoot(pum_cDisplayList2D* list);
