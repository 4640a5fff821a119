// Graphic-resource bases: reference counts, factories, the 2D base and the
// camera base.
#include "engine/scene/graphic_resource.h"

#include "engine/framework/framework.h"
#include "engine/scene/display_list.h"

// Keeps graphic resources alive by reference count and lets each factory track those it made.
// CreateResource makes an object with count 0 and links it; nodes then count it up through AddRef,
// and the Release that brings the count to 0 sends it back to its factory to be unlinked, unloaded
// and deleted. The 2D base adds bounds to this, and the camera base passes drawing on to the owner
// list.
pum_cRefResource::pum_cRefResource(const char* name, pum_cDisplayListBase* owner)
    : pum_cListNode(nullptr), name_(name ? name : "") {
  Init(owner);
}

pum_cRefResource::~pum_cRefResource() {}

void pum_cRefResource::Init(pum_cDisplayListBase* newOwner) {
  owner_ = newOwner;
  attachedNode_ = nullptr;
  changed_ = resident_ = 0;
  refCount_ = 0;
}

// Counting down with a null node destroys nothing, even at 0; only Release does that.
void pum_cRefResource::AddRef(pum_cTransformNode* node) { refCount_ += node ? 1 : -1; }

void pum_cRefResource::LoadResident(const core_cParamList* params) {
  resident_ = params && params->GetInt("Resident", 0) != 0 ? 1 : 0;
}

void pum_cRefResource::Release() {
  // Only a count of exactly 0 destroys: releasing a fresh resource takes it from 0 to -1 and
  // leaves it alive. A resident one stays in its factory's list at count 0, where Find can still
  // return it.
  if (--refCount_ != 0 || resident_) return;
  if (factory_) {
    factory_->DestroyResource(this);
  } else {
    Unload();
    delete this;
  }
}

// Destroys what is left whatever its count or resident flag. In a base destructor the virtual
// Destroy resolves to this class's version, so an override in a derived factory does not run here.
pum_cResourceMgr::~pum_cResourceMgr() {
  while (resources_) DestroyResource(static_cast<pum_cRefResource*>(resources_));
}

pum_cRefResource* pum_cResourceMgr::CreateResource(const char* name, pum_cDisplayListBase* owner,
                                                   const core_cParamList* params) {
  pum_cRefResource* resource = Create(name, owner, params);
  if (!resource) return nullptr;
  resource->SetFactory(this);
  resource->Link(&resources_, false);
  return resource;
}

void pum_cResourceMgr::DestroyResource(pum_cRefResource* resource) {
  if (!resource) return;
  resource->Unlink(&resources_);
  resource->next = nullptr;
  // Called while the object is still complete, so the derived class's Unload runs; a destructor
  // that calls Unload again must cope with finding nothing left.
  resource->Unload();
  Destroy(resource);
}

pum_cRefResource* pum_cResourceMgr::Find(const char* name) const {
  if (!name) return nullptr;
  for (pum_cListNode* n = resources_; n; n = n->next) {
    pum_cRefResource* resource = static_cast<pum_cRefResource*>(n);
    if (resource->GetName() == name) return resource;
  }
  return nullptr;
}

pum_c2DMovable::pum_c2DMovable(const char* name, pum_cDisplayListBase* owner) : pum_cRefResource(name, owner) {
  bounds_.Set(0.0f, 0.0f, 0.0f, 0.0f);
}

bool pum_c2DMovable::FillRenderRecord(pum_sRenderRecord* record) {
  record->kind = 7;
  pum_sRect& r = record->worldRect;
  // Makes the rectangle relative to the offset: (110, 60)-(150, 90) with offset (100, 50) becomes
  // (10, 10)-(50, 40).
  if (r.valid) r.Set(r.x0 - record->offset[0], r.y0 - record->offset[1], r.x1 - record->offset[0], r.y1 - record->offset[1]);
  return false;
}

void pum_cCamera::SetupCamera(pum_cDisplayListBase* list, intptr_t value) {
  // Init also sets the reference count to 0, so the setup has to come before any node takes the
  // camera.
  Init(list);
  value_ = value;
  targetFlag_ = 0;
  dirty_ = 1;
  aspect_ = 4.0f / 3.0f;
  bucket_ = 0;
  coef_[0] = kwDefaultCoef[0];
  coef_[1] = kwDefaultCoef[1];
}

void pum_cCamera::Draw(pum_cView* view) {
  if (owner_) owner_->Draw(this, view);
}
