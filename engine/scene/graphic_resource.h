// Graphic resources: the drawable objects scene nodes carry. Each is created by
// its registered type name through a factory the rasteriser keeps; the display
// list that asks becomes its owner, every node carrying it holds a reference,
// and the last release destroys it unless it is resident. Also the common 2D
// base every 2D drawable derives from and the camera base.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"
#include "engine/render/render.h"

class core_cParamList;
class pum_cDisplayListBase;
class pum_cResourceMgr;
class pum_cTransformNode;

class pum_cRefResource : public pum_cListNode {
 public:
  // Named, owned by the display list; count 0, not resident.
  pum_cRefResource(const char* name, pum_cDisplayListBase* owner);
  ~pum_cRefResource() override;
  pum_cRefResource(const pum_cRefResource&) = delete;
  pum_cRefResource& operator=(const pum_cRefResource&) = delete;

  // Frees what the resource holds.
  virtual void Unload() {}
  // Owner := the list; attached node null; changed, resident and count 0.
  virtual void Init(pum_cDisplayListBase* newOwner);
  // A node that takes the resource: count + 1; null: count - 1 (nothing destroyed).
  virtual void AddRef(pum_cTransformNode* node);
  virtual void SetFactory(pum_cResourceMgr* f) { factory_ = f; }
  virtual pum_cResourceMgr* GetFactory() const { return factory_; }
  virtual void SetOwner(pum_cDisplayListBase* list) { owner_ = list; }
  virtual pum_cDisplayListBase* GetOwner() const { return owner_; }
  // Fills the render record of the node carrying it; true when there is
  // something to draw. The base draws nothing.
  virtual bool FillRenderRecord(pum_sRenderRecord* record) { return false; }
  // The bounds the carrying node projects; null for resources without.
  virtual const pum_sRect* GetBoundsRect() const { return nullptr; }

  // resident := ("Resident" as integer, default 0) != 0.
  void LoadResident(const core_cParamList* params);
  // count - 1; when it went from 1 to 0 and the resource is not resident it is
  // unlinked from its factory, unloaded and destroyed (deleted without one).
  void Release();

  const core_cString& GetName() const { return name_; }
  int32_t GetRefCount() const { return refCount_; }
  bool IsResident() const { return resident_ != 0; }
  void SetResident(bool on) { resident_ = on ? 1 : 0; }
  bool IsChanged() const { return changed_ != 0; }
  void SetChanged(bool on) { changed_ = on ? 1 : 0; }
  pum_cTransformNode* GetAttachedNode() const { return attachedNode_; }

 protected:
  core_cString name_;
  pum_cDisplayListBase* owner_ = nullptr;
  pum_cTransformNode* attachedNode_ = nullptr;
  uint8_t changed_ = 0;
  uint8_t resident_ = 0;
  pum_cResourceMgr* factory_ = nullptr;
  int32_t refCount_ = 0;
};

// The factory of one graphic-resource type; it keeps the resources it made.
class pum_cResourceMgr : public pum_cListNode {
 public:
  pum_cResourceMgr() : pum_cListNode(nullptr) {}
  // Destroys the resources still in its list.
  ~pum_cResourceMgr() override;

  // A new object of the type (its load is the caller's); null only when there
  // is none to make (an abstract type).
  virtual pum_cRefResource* Create(const char* name, pum_cDisplayListBase* owner, const core_cParamList* params) = 0;
  // Deletes it; nothing for null.
  virtual void Destroy(pum_cRefResource* resource) { delete resource; }
  // The registered type name; a static text.
  virtual const char* GetTypeName() const = 0;

  // Create, then the factory is set and the resource linked in front of the
  // list. Null when Create gives null.
  pum_cRefResource* CreateResource(const char* name, pum_cDisplayListBase* owner, const core_cParamList* params);
  // Unlinks, unloads and destroys it.
  void DestroyResource(pum_cRefResource* resource);
  // The first resource of that name (no exception for "NULL"); null when none.
  pum_cRefResource* Find(const char* name) const;
  // Takes the resource out of the list; true when it was there.
  bool Forget(pum_cRefResource* resource) { return resource && resource->Unlink(&resources_) == 1; }
  pum_cRefResource* GetResources() const { return static_cast<pum_cRefResource*>(resources_); }

 protected:
  pum_cListNode* resources_ = nullptr;
};

// The factory of class T, whose constructor takes (name, owner).
template <class T>
class pum_cResourceMgrOf : public pum_cResourceMgr {
 public:
  explicit pum_cResourceMgrOf(const char* typeName) : typeName_(typeName) {}
  pum_cRefResource* Create(const char* name, pum_cDisplayListBase* owner, const core_cParamList*) override {
    return new T(name, owner);
  }
  const char* GetTypeName() const override { return typeName_; }

 private:
  const char* typeName_;
};

// The base of every 2D graphic resource: bounds round the hot spot, an alpha
// factor, and the look (corner colours and combine) the display system reads.
class pum_c2DMovable : public pum_cRefResource {
 public:
  // Bounds all 0 and valid, alpha factor 1, corner colours white, combine 0.
  pum_c2DMovable(const char* name, pum_cDisplayListBase* owner);
  ~pum_c2DMovable() override {}

  // Kind 7: shifts the record's world rectangle by minus its offset pair and
  // answers false (nothing drawn).
  bool FillRenderRecord(pum_sRenderRecord* record) override;
  const pum_sRect* GetBoundsRect() const override { return &bounds_; }
  // Corner `index` (0 to 3; others ignored) := (a, b, c).
  virtual void SetTriple(float a, float b, float c, int index) { look_.SetCornerColour(a, b, c, index); }
  // Combine := bit 0 of v.
  virtual void SetFlag(int v) { look_.SetCombine(v); }

  const pum_sRect& GetBounds() const { return bounds_; }
  // Bounds := (x0, y0)-(x1, y1), corners rebuilt, valid.
  void SetBounds(float x0, float y0, float x1, float y1) { bounds_.Set(x0, y0, x1, y1); }
  float GetAlphaFactor() const { return alphaFactor_; }
  void SetAlphaFactor(float f) { alphaFactor_ = f; }
  const pum_s2DLook& GetLookRecord() const { return look_; }

 protected:
  pum_sRect secondRect_;
  pum_sRect bounds_;
  float alphaFactor_ = 1.0f;
  pum_s2DLook look_;
};

// The camera resource base: the view face the display system calls, the
// owner display list it draws, and the root node value it draws from.
class pum_cCamera : public pum_cRefResource, public pum_cViewCamera {
 public:
  pum_cCamera(const char* name, pum_cDisplayListBase* owner) : pum_cRefResource(name, owner) {}
  ~pum_cCamera() override {}

  // Init(owner), value stored, target flag 0, dirty 1, aspect 4/3, bucket 0,
  // coefficient pair (1, 1).
  void SetupCamera(pum_cDisplayListBase* list, intptr_t value);
  virtual void MarkDirty() { dirty_ = 1; }
  // The owner display list draws this camera's root with the view.
  virtual void Draw(pum_cView* view);
  void SetAspect(float aspect) override { aspect_ = aspect; }
  virtual bool IsDirty() { return dirty_ != 0; }

  void DrawWithView(pum_cView* view) override { Draw(view); }
  bool GetAutoAspect() const override { return targetFlag_ != 0; }
  void SetTargetFlag(bool on) { targetFlag_ = on ? 1 : 0; }
  intptr_t GetCameraValue() const { return value_; }
  int32_t GetBucket() const { return bucket_; }
  float GetAspect() const { return aspect_; }
  const float* GetCoefPair() const { return coef_; }

 protected:
  int32_t bucket_ = 0;
  uint8_t targetFlag_ = 0;
  uint8_t dirty_ = 1;
  float aspect_ = 4.0f / 3.0f;
  intptr_t value_ = 0;
  float coef_[2] = {1.0f, 1.0f};
};
