// Display lists and the render queue.
#include "engine/scene/display_list.h"

#include <algorithm>

#include "engine/render/render.h"
#include "engine/scene/batch.h"
#include "engine/scene/bounded_node.h"
#include "engine/scene/camera_2d.h"
#include "engine/scene/frame_set.h"
#include "engine/scene/rasteriser.h"
#include "engine/scene/tile_layer.h"
#include "engine/scene/vector_shapes.h"
#include "engine/scene/viewport.h"

namespace {
// Render switch set while a motion-blur camera draws.
const int kSwitchMotionBlur = 8;
}  // namespace

pum_cTransformNode* pum_GetDisplayListRoot(pum_cDisplayList2D* list) {
  return list ? list->GetDefaultRoot() : nullptr;
}

// ---------------------------------------------------------------------------
// Render queue

void pum_cEventTable::Dispatch(pum_cEventNode* node, int bucket) {
  if (!node || bucket < 0 || bucket >= kBucketCount) return;
  // Composing comes first because the sort key is read from the node just below. The key is fixed
  // at this moment: a later depth change does not move the entry.
  node->ComposeIfDirty();
  const int32_t key = bucket == 2 ? node->GetSortFieldSum() : node->GetComposedDepthBits();
  // The order counter runs across all buckets, so no two entries of a frame share a number and
  // ties can be settled.
  buckets_[bucket].push_back({node, key, order_++});
}

void pum_cEventTable::Clear() {
  for (std::vector<Entry>& bucket : buckets_) bucket.clear();
  order_ = 0;
}

void pum_cEventTable::Sort(int bucket) {
  if (bucket < 0 || bucket >= kBucketCount) return;
  std::vector<Entry>& entries = buckets_[bucket];
  if (bucket == 2) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      // Bucket 2 runs from the highest key down, and equal keys run from the latest dispatch to
      // the earliest. Keys 5, 9, 5 dispatched in that order are drawn as the 9, the second 5, then
      // the first 5.
      return a.key != b.key ? a.key > b.key : a.order > b.order;
    });
    return;
  }
  // Negative keys come first, in reverse dispatch order whatever their values; the rest ascend,
  // with the later dispatch first on a tie. Keys 3, -1, 3, -7, 0 come out as -7, -1, 0, the second
  // 3, the first 3. The order number is needed because std::sort does not keep equal entries in
  // place.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const bool aBelow = a.key < 0, bBelow = b.key < 0;
    if (aBelow != bBelow) return aBelow;
    if (aBelow || a.key == b.key) return a.order > b.order;
    return a.key < b.key;
  });
}

// ---------------------------------------------------------------------------
// Base

pum_cDisplayListBase::pum_cDisplayListBase()
    : pum_cListNode(nullptr), queue_(new pum_cEventTable), display_(pum_cRasteriser::GetDisplaySystem()) {}

pum_cDisplayListBase::~pum_cDisplayListBase() { Release(); }

void pum_cDisplayListBase::AdoptNode(pum_cTransformNode* node) {
  // New nodes go in at the head. The back link lets DestroyNode unlink a node without walking the
  // list.
  node->next = nodes_;
  node->listPrevious = nullptr;
  if (nodes_) nodes_->listPrevious = node;
  nodes_ = node;
  ++nodeCount_;
}

void pum_cDisplayListBase::AddRoot(pum_cTransformNode* root) {
  // The root is wrapped in a pool node because its own next link already serves the list of all
  // nodes. If the pool has none to give, the root is not added.
  if (pum_cPoolNode* node = pum_cRasteriser::TakeNode(root, nullptr)) node->Link(&roots_, true);
}

void pum_cDisplayListBase::ClearQueue() {
  if (queue_) queue_->Clear();
}

void pum_cDisplayListBase::DrawQueue() {
  if (!queue_ || !display_) return;
  // DrawNode compares matrix pointers, not contents. Clearing the last one forces the first node
  // to load its matrix, even when an array from the previous frame was refilled at the same
  // address.
  lastMatrix_ = nullptr;
  // Every walk of a frame fills its nodes for the same frame: what a drawable
  // does once a frame is done once, however often the frame is walked.
  record_.frame = display_->GetFrameNumber();
  for (int bucket = 0; bucket < pum_cEventTable::kBrightBucket; ++bucket) {
    queue_->Sort(bucket);
    record_.pass = 0;
    for (int i = 0; i < queue_->GetCount(bucket); ++i) DrawNode(queue_->GetNode(bucket, i));
  }
  const int bright = pum_cEventTable::kBrightBucket;
  if (queue_->GetCount(bright) == 0) return;
  // The bright pass grabs the screen and starts again from identity matrices.
  display_->BeginFrame(0);
  // The matrix loaded before is gone, so the remembered pointer must go too, or a bright node
  // sharing it would skip its load.
  lastMatrix_ = nullptr;
  queue_->Sort(bright);
  record_.pass = 3;
  for (int i = 0; i < queue_->GetCount(bright); ++i) DrawNode(queue_->GetNode(bright, i));
}

void pum_cDisplayListBase::QueueBatches() {
  if (!queue_) return;
  // Batches enter bucket 1 through the usual Dispatch, so they are sorted by composed depth among
  // the nodes there.
  for (pum_cListNode* n = batches_; n; n = n->next) queue_->Dispatch(static_cast<pum_cEventRecordTable*>(n), 1);
}

pum_cEventRecordTable* pum_cDisplayListBase::CreateBatch(const char* name, int capacity, const core_cParamList* params) {
  pum_cEventRecordTable* batch = new pum_cEventRecordTable(name, capacity, params);
  // The list now owns the batch, and Release deletes it.
  batch->Link(&batches_, false);
  return batch;
}

pum_cEventRecordTable* pum_cDisplayListBase::GetBatches() const {
  return static_cast<pum_cEventRecordTable*>(batches_);
}

void pum_cDisplayListBase::Release() {
  // Batches go first, then owned objects, then nodes. Cameras made by CreateCamera are among the
  // owned objects, so they are deleted before the roots they point to. In each loop the head moves
  // on before the delete, because the link cannot be read afterwards.
  while (batches_) {
    pum_cListNode* batch = batches_;
    batches_ = batch->next;
    batch->next = nullptr;
    delete batch;
  }
  while (owned_) {
    pum_cListNode* object = owned_;
    owned_ = object->next;
    object->next = nullptr;
    delete object;
  }
  while (nodes_) {
    pum_cTransformNode* node = nodes_;
    nodes_ = static_cast<pum_cTransformNode*>(node->next);
    // The whole tree goes: no node is detached from another.
    node->next = nullptr;
    node->parent = node->firstChild = node->nextSibling = nullptr;
    node->owner = nullptr;
    delete node;
  }
  nodeCount_ = 0;
  defaultRoot_ = nullptr;
  // Root wrappers belong to the rasteriser's pool, so they are given back, not deleted. The tree
  // nodes they carried were deleted in the loop above.
  if (roots_) pum_cRasteriser::GiveNode(static_cast<pum_cPoolNode*>(roots_));
  roots_ = nullptr;
  delete queue_;
  // With the pointers cleared, a second Release finds nothing to free, and ClearQueue and
  // DrawQueue return early.
  queue_ = nullptr;
}

pum_cRefResource* pum_cDisplayListBase::CreateResource(const char* name, const char* typeName,
                                                       const core_cParamList* params) {
  // The factory is looked up by its type text. An unknown type gives null, which is why the
  // creators below test the result before loading or sizing it.
  pum_cResourceMgr* factory = pum_cRasteriser::FindFactory(typeName);
  return factory ? factory->CreateResource(name, this, params) : nullptr;
}

void pum_cDisplayListBase::DestroyNode(pum_cTransformNode* node) {
  if (!node) return;
  // A node without a back link is unlinked only if it really is the head, so the head pointer is
  // not changed for a node outside the list.
  if (node->listPrevious)
    node->listPrevious->next = node->next;
  else if (nodes_ == node)
    nodes_ = static_cast<pum_cTransformNode*>(node->next);
  if (node->next) static_cast<pum_cTransformNode*>(node->next)->listPrevious = node->listPrevious;
  node->next = nullptr;
  node->listPrevious = nullptr;
  --nodeCount_;
  // GetDefaultRoot must not return a deleted node. Cameras made later with the shared root would
  // receive null, and Draw returns at once for those.
  if (node == defaultRoot_) defaultRoot_ = nullptr;
  delete node;
}

void pum_cDisplayListBase::SetView(pum_cView* view) {
  currentView_ = view;
  if (display_) display_->RefreshViewport(view);
}

// ---------------------------------------------------------------------------
// 2D list

pum_cDisplayList2D::pum_cDisplayList2D() {
  // The default root is an ordinary node of the list, so Release deletes it with the others.
  defaultRoot_ = CreateNode(0.0f, 0.0f, 0, 1.0f, 1.0f);
  AddRoot(defaultRoot_);
}

void pum_cDisplayList2D::Update() {
  // The walk covers the registered roots, including those made for single cameras. A node under no
  // root is not reached from here.
  for (pum_cListNode* n = roots_; n; n = n->next)
    static_cast<pum_cTransformNode*>(static_cast<pum_cPoolNode*>(n)->payload)->Update(false);
}

void pum_cDisplayList2D::Draw(pum_cCamera* camera, pum_cView* view) {
  pum_c2DCamera* camera2D = static_cast<pum_c2DCamera*>(camera);
  if (!camera2D || !camera2D->GetRoot() || !display_ || !queue_) return;
  SetView(view);
  record_.targetNumber = view ? view->GetValue() : 0;
  display_->BeginFrame(0);
  // Emptying the queue before collecting keeps the nodes of an earlier draw from being drawn
  // again.
  ClearQueue();
  Collect(camera2D);
  // The setting is read once, so the enable and the disable below stay paired. The switch is
  // turned off only after EndFrame, so it covers the whole frame.
  const bool blur = camera2D->GetMotionBlur();
  if (blur) kwRenderEnable(kSwitchMotionBlur);
  DrawQueue();
  display_->EndFrame();
  if (blur) kwRenderDisable(kSwitchMotionBlur);
}

void pum_cDisplayList2D::DrawNode(pum_cEventNode* node) {
  // One record serves all nodes, so the drawables of the previous node are removed before this one
  // fills it.
  record_.ClearDrawables();
  if (!node->FillRenderRecord(&record_)) return;
  // Neighbours in the queue often share a camera matrix, and the load is then skipped. Each
  // coefficient node has its own array, so moving between such layers loads again.
  if (node->cameraMatrix != lastMatrix_) {
    display_->SetModelView(node->cameraMatrix);
    lastMatrix_ = node->cameraMatrix;
  }
  display_->SetTransform2D(node->GetMatrix());
  display_->DrawLayer(&record_);
}

void pum_cDisplayList2D::Collect(pum_c2DCamera* camera) {
  // The matrix may still be out of date here, but it is passed by pointer. The first visibility
  // test rebuilds it in place, and a coefficient node calls GetViewRect before copying it.
  camera->GetRoot()->DrawPass(camera, queue_, camera->GetMatrix());
}

pum_cBoundedNode* pum_cDisplayList2D::CreateNode(float x, float y, int angle, float scaleX, float scaleY) {
  pum_cBoundedNode* node = new pum_cBoundedNode(this, x, y, angle, scaleX, scaleY);
  // The list owns the node from here on. It has no parent yet: it must be placed under another
  // node or added as a root to be updated and drawn.
  AdoptNode(node);
  return node;
}

pum_cBoundedNode* pum_cDisplayList2D::CreateCoefNode(float x, float y, int angle, float scaleX, float scaleY,
                                                     float coefX, float coefY) {
  pum_cCoefNode* node = new pum_cCoefNode(this, x, y, angle, scaleX, scaleY, coefX, coefY);
  AdoptNode(node);
  return node;
}

pum_cFrameSet* pum_cDisplayList2D::GetFrameSet(const char* name, const core_cParamList* params, int arg,
                                               bool shared) {
  // A shared set is looked up by name first. One that is found is returned as it stands, without
  // Load, so params and arg have no effect on it. Without sharing, a creation is requested even if
  // the name is already in use.
  if (shared) {
    pum_cResourceMgr* factory = pum_cRasteriser::FindFactory("FrameSet");
    if (pum_cRefResource* found = factory ? factory->Find(name) : nullptr) return static_cast<pum_cFrameSet*>(found);
  }
  pum_cFrameSet* frameSet = static_cast<pum_cFrameSet*>(CreateResource(name, "FrameSet", params));
  if (frameSet) frameSet->Load(params, arg);
  return frameSet;
}

pum_c2DWorld* pum_cDisplayList2D::Create2DWorld(const char* name, const core_cParamList* params) {
  pum_c2DWorld* world = static_cast<pum_c2DWorld*>(CreateResource(name, "2DWorld", params));
  if (world) world->Load(params);
  return world;
}

pum_c2DMovable* pum_cDisplayList2D::Create2DMovable(const char* name, const core_cParamList* params) {
  // Unlike the frame sets and the world, a movable gets no Load call here.
  return static_cast<pum_c2DMovable*>(CreateResource(name, "2DMovable", params));
}

pum_cFrameSetEx* pum_cDisplayList2D::CreateFrameSetEx(const char* name, const core_cParamList* params, bool shared) {
  // The same lookup as in GetFrameSet, but in the factory of the extended sets: a match ignores
  // params.
  if (shared) {
    pum_cResourceMgr* factory = pum_cRasteriser::FindFactory("FrameSetEx");
    if (pum_cRefResource* found = factory ? factory->Find(name) : nullptr) return static_cast<pum_cFrameSetEx*>(found);
  }
  pum_cFrameSetEx* frameSet = static_cast<pum_cFrameSetEx*>(CreateResource(name, "FrameSetEx", params));
  if (frameSet) frameSet->Load(params);
  return frameSet;
}

pum_cFrameSetDisplayList* pum_cDisplayList2D::CreateFrameSetDisplayList(const char* name,
                                                                    const core_cParamList* params) {
  pum_cFrameSetDisplayList* frames =
      static_cast<pum_cFrameSetDisplayList*>(CreateResource(name, "FrameSetDisplayList", params));
  if (frames) frames->Load(params, 0);
  return frames;
}

pum_cLine* pum_cDisplayList2D::CreateLine(const char* name, const core_cParamList* params) {
  pum_cLine* line = static_cast<pum_cLine*>(CreateResource(name, "Line", params));
  // A new line has empty bounds until its user sets real ones.
  if (line) line->SetBounds(0, 0, 0, 0);
  return line;
}

pum_cTriangle* pum_cDisplayList2D::CreateTriangle(const char* name, const core_cParamList* params) {
  pum_cTriangle* triangle = static_cast<pum_cTriangle*>(CreateResource(name, "Triangle", params));
  if (triangle) triangle->Load(params);
  return triangle;
}

pum_c2DOnde* pum_cDisplayList2D::Create2DOnde(const char* name, const core_cParamList* params) {
  pum_c2DOnde* wave = static_cast<pum_c2DOnde*>(CreateResource(name, "2DOnde", params));
  // The points are reset before the bounds are emptied.
  if (wave) wave->ResetPoints(), wave->SetBounds(0, 0, 0, 0);
  return wave;
}

pum_cGrid* pum_cDisplayList2D::CreateGrid(const char* name, const core_cParamList* params) {
  pum_cGrid* grid = static_cast<pum_cGrid*>(CreateResource(name, "Grid", params));
  // A grid starts with an area of 640 x 480, while the line, wave and circle start empty.
  if (grid) grid->SetBounds(0, 0, 640, 480);
  return grid;
}

pum_c2DCircle* pum_cDisplayList2D::Create2DCircle(const char* name, const core_cParamList* params) {
  pum_c2DCircle* circle = static_cast<pum_c2DCircle*>(CreateResource(name, "2DCircle", params));
  if (circle) circle->SetBounds(0, 0, 0, 0);
  return circle;
}

pum_c2DCamera* pum_cDisplayList2D::CreateCamera(bool ownRoot) {
  // Cameras without their own root share the default tree and draw the same nodes. With ownRoot
  // the camera gets a separate tree, registered as a root so that Update reaches it.
  pum_cTransformNode* root = defaultRoot_;
  if (ownRoot) {
    root = CreateNode(0.0f, 0.0f, 0, 1.0f, 1.0f);
    AddRoot(root);
  }
  pum_c2DCamera* camera = new pum_c2DCamera(this, root);
  // The camera is deleted by Release. A root made for it belongs to the node list, not to the
  // camera.
  camera->Link(&owned_, false);
  return camera;
}
