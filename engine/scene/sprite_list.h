// Sprite lists (".mdl") and animation sets (".dol"): parameter files that
// describe composed sprites. A sprite list is a tree of named members, each a
// frame of an atlas placed, turned, scaled and layered relative to its parent
// member, and builds that tree as scene nodes carrying one frame set each. An
// animation set names the sprite list of a jointed figure (a doll), which of
// its members are animated parts, and per animation the frames that place
// every part. Both are kept by name in the display system's caches and stay
// loaded, file included, until their last release.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/framework/framework.h"

class core_cParamList;
class pum_cBoundedNode;
class pum_cDisplayList2D;
class pum_cFrameSetEx;

// One "Sprite" node of a sprite list, in depth-first order (a node, its
// sub-members, then its following siblings).
struct pum_sSpriteMember {
  const core_cParamNode* node = nullptr;
  float x = 0, y = 0;
  int16_t img = 0, priority = 0, rotation = 0, id = -1, flipX = 0, flipY = 0, scaleX = 0, scaleY = 0;
  int parent = -1;  // index of the member it hangs under; -1 for a top-level member
};

// A member built into the scene: its node, the frame set the node carries, the
// member it was built from.
struct pum_sBuiltMember {
  pum_cBoundedNode* node = nullptr;
  pum_cFrameSetEx* frames = nullptr;
  const pum_sSpriteMember* member = nullptr;
};

class pum_cSpriteList : public pum_cResource {
 public:
  // Named by the ".mdl" path; loads at once.
  pum_cSpriteList(pum_cNamedRegistry* cache, const char* name);
  ~pum_cSpriteList() override { Unload(); }

  // Reads the file and its members: at most "NbMembers", and only "Sprite"
  // nodes that are there. False (no members) when the file cannot be read.
  bool Load() override;
  // Frees the member records.
  void Unload() override;
  // "<name>.tex" of the index-th "Img" node (the first found depth-first and
  // the "Img" nodes among its following siblings); "NULL" past the last one.
  core_cString GetImageFile(int index) const;
  // The index of the first member whose "node" is exactly the name; -1 when none.
  int FindMember(const char* name) const;
  // One node and one unshared frame set ("FrameSetEx" over the member's atlas)
  // per member, made by the list; sub-members' nodes hang under their parent
  // member's node, top-level ones under nothing. The caller owns the array.
  std::vector<pum_sBuiltMember> BuildFrameSets(pum_cDisplayList2D* list) const;

  int GetMemberCount() const { return static_cast<int>(members_.size()); }
  const pum_sSpriteMember& GetMember(int i) const { return members_[static_cast<size_t>(i)]; }

 private:
  void ReadRun(const core_cParamNode* first, int parent, size_t limit);

  core_cParamFile file_;
  std::vector<pum_sSpriteMember> members_;
};

class pum_cAnimSet : public pum_cResource {
 public:
  // Named by the ".dol" path; loads at once.
  pum_cAnimSet(pum_cNamedRegistry* cache, const char* name);
  ~pum_cAnimSet() override {}

  // Reads the file; false (every query at its default) when it cannot be read.
  bool Load() override;
  void Unload() override {}

  // "Model" of the root, "NONE" by default.
  const char* GetModel() const;
  // "NbAnimatedParts" in full width, no more than the "MemberName" nodes there are.
  int GetAnimatedPartCount() const;
  // "Name" of the i-th "MemberName" node; "NONE" past the last one.
  const char* GetMemberName(int i) const;
  // The i-th "Anim" node; null when i is not below "NbAnimation" or past the last one.
  const core_cParamNode* GetAnim(int i) const;
  // The first "Anim" node whose "Label" equals the label exactly; null when none.
  const core_cParamNode* FindAnim(const char* label) const;
  int GetAnimationCount() const { return animationCount_; }

  // The n-th "Frame" node of the animation, looked up inside it only; null
  // when n is negative or past its frames.
  static const core_cParamNode* GetFrame(const core_cParamNode* anim, int n);

 private:
  const core_cParamNode* Nth(const char* nodeName, int i) const;

  core_cParamFile file_;
  int32_t animationCount_ = 0;
};

// Builders for the display system's sprite-list and animation-set caches.
pum_cResource* pum_MakeSpriteList(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
pum_cResource* pum_MakeAnimSet(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params);
