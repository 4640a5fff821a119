// The doll ("2DDoll"): a jointed figure built from a sprite list and moved by
// the frames of an animation set. It draws nothing itself: its members are
// ordinary scene nodes carrying frame sets, hung under the node that takes
// the doll; applying a frame places, turns, scales, layers, flips, fades and
// shows or hides each animated part.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/graphic_resource.h"
#include "engine/scene/sprite_list.h"

class core_cParamNode;

// Bytes of one part record in a "Frame" data block.
constexpr uint32_t kwDOLL_PART_RECORD_SIZE = 18;

class pum_c2DDoll : public pum_c2DMovable {
 public:
  pum_c2DDoll(const char* name, pum_cDisplayListBase* owner) : pum_c2DMovable(name, owner) {}
  ~pum_c2DDoll() override { Unload(); }

  // The animation set "<Dol>.dol" (default "NONE"), the sprite list "<Model>.mdl"
  // (default: the set's "Model"), its members built into nodes of the owner
  // list, and each animated part bound to the member of its name (none when
  // the sprite list has no such member). False without either resource.
  bool Load(const core_cParamList* params);
  // Releases the sprite list and the animation set and forgets the members;
  // their nodes and frame sets stay in the scene.
  void Unload() override;
  // Fills nothing: the members draw themselves.
  bool FillRenderRecord(pum_sRenderRecord* record) override { return false; }
  // Count +1 with a node, which then carries every top-level member's node
  // (the first becomes the attached node); -1 without.
  void AddRef(pum_cTransformNode* node) override;
  // Each part of the current frame's records: its frame set's SetFlag(v).
  void SetFlag(int v) override;
  // Each part of the current frame's records: its frame set's SetTriple(a, b, c, 0).
  void SetTripleAll(float a, float b, float c);

  // The animation of that label, its first frame applied; false (nothing
  // changed) when the set has none.
  bool PlayAnim(const char* label);
  // Frame n of the current animation applied; nothing when there is no such
  // "Frame" node.
  void SetFrame(int n);
  // "NbFrame" (at least 0) and "Loop" of the current animation.
  int GetFrameCount() const { return frameCount_; }
  int GetLoop() const { return loop_; }
  // Destroys the members' node subtrees (and so their frame sets).
  void DestroyNodes();

  const std::vector<pum_sBuiltMember>& GetMembers() const { return built_; }
  // The member index of animated part i; -1 for a part without member.
  int GetPartMember(int i) const;
  int GetPartCount() const { return static_cast<int>(parts_.size()); }
  const core_cParamNode* GetCurrentFrame() const { return frame_; }

 private:
  // Calls visit(record, member) for each record of the current frame whose
  // part has a member: at most "NbMember", and only whole records.
  template <typename Visit>
  void ForEachPart(const Visit& visit) const;
  void ApplyFrame();

  pum_cAnimSet* animSet_ = nullptr;
  pum_cSpriteList* spriteList_ = nullptr;
  std::vector<pum_sBuiltMember> built_;
  std::vector<int> parts_;  // member index per animated part
  const core_cParamNode* anim_ = nullptr;
  const core_cParamNode* frame_ = nullptr;
  int32_t frameCount_ = 0;
  int32_t loop_ = 0;
};
