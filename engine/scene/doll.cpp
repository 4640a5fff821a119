// The doll.
#include "engine/scene/doll.h"

#include <algorithm>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/bounded_node.h"
#include "engine/scene/display_list.h"
#include "engine/scene/frame_set.h"

namespace {

// Bytes are joined low first, so the data needs no alignment; FF FF reads as -1 here and as 65535
// from ReadU16.
int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool pum_c2DDoll::Load(const core_cParamList* params) {
  Unload();
  frameCount_ = 0;
  if (!g_pumDisplaySystem) return false;
  const core_cString dol = core_cString(params ? params->GetString("Dol", "NONE") : "NONE") + ".dol";
  animSet_ = static_cast<pum_cAnimSet*>(g_pumDisplaySystem->CreateAnimSet(dol.GetText(), params));
  if (!animSet_) return false;
  // The anim set is loaded first because it names the model when the parameters give none.
  const char* model = params ? params->GetString("Model", "") : "";
  const core_cString mdl = core_cString(*model ? model : animSet_->GetModel()) + ".mdl";
  spriteList_ = static_cast<pum_cSpriteList*>(g_pumDisplaySystem->CreateSpriteList(mdl.GetText(), params));
  if (!spriteList_) return false;
  built_ = spriteList_->BuildFrameSets(dynamic_cast<pum_cDisplayList2D*>(owner_));
  // Every part counts, however many there are; one whose member is missing moves nothing.
  parts_.assign(static_cast<size_t>(animSet_->GetAnimatedPartCount()), -1);
  // parts_ maps a part number of the animation to an index in built_, matched by member name; -1
  // stays where no member fits.
  for (size_t i = 0; i < parts_.size(); ++i) {
    const int member = spriteList_->FindMember(animSet_->GetMemberName(static_cast<int>(i)));
    if (member >= 0 && static_cast<size_t>(member) < built_.size()) parts_[i] = member;
  }
  return true;
}

void pum_c2DDoll::Unload() {
  if (spriteList_) spriteList_->Release();
  if (animSet_) animSet_->Release();
  spriteList_ = nullptr;
  animSet_ = nullptr;
  // Swapping with an empty vector frees the storage. DestroyNodes walks built_, so it has to run
  // before this if it is to find the nodes.
  std::vector<pum_sBuiltMember>().swap(built_);
  std::vector<int>().swap(parts_);
  anim_ = frame_ = nullptr;
}

void pum_c2DDoll::AddRef(pum_cTransformNode* node) {
  pum_c2DMovable::AddRef(node);
  if (!node) return;
  // Every top-level member, in order: the others would never be drawn.
  for (auto m = built_.rbegin(); m != built_.rend(); ++m) {
    if (m->member->parent >= 0) continue;
    if (m->node->GetParent()) m->node->GetParent()->Detach(m->node);
    node->LinkChild(m->node);
  }
  if (!built_.empty()) attachedNode_ = built_.front().node;
}

void pum_c2DDoll::DestroyNodes() {
  // Children go with their top-level member, so destroying them here as well would hit them twice.
  for (const pum_sBuiltMember& m : built_)
    if (m.member->parent < 0) m.node->DestroySubtree();
  std::vector<pum_sBuiltMember>().swap(built_);
  // ForEachPart indexes built_ through parts_, so with built_ emptied each entry must be -1.
  std::fill(parts_.begin(), parts_.end(), -1);
  attachedNode_ = nullptr;
}

int pum_c2DDoll::GetPartMember(int i) const {
  return i >= 0 && static_cast<size_t>(i) < parts_.size() ? parts_[static_cast<size_t>(i)] : -1;
}

// Visits the records of the current frame that are both declared and wholly present: NbMember 5
// over data for 3 records visits 3, and a negative count visits none. Parts without a member are
// skipped, and with no frame nothing runs.
template <typename Visit>
void pum_c2DDoll::ForEachPart(const Visit& visit) const {
  if (!frame_ || !frame_->GetData()) return;
  const uint32_t whole = frame_->GetDataSize() / kwDOLL_PART_RECORD_SIZE;
  const int declared = frame_->GetInt("NbMember", 0);
  const uint32_t count = declared <= 0 ? 0 : std::min(static_cast<uint32_t>(declared), whole);
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* record = frame_->GetData() + k * kwDOLL_PART_RECORD_SIZE;
    const int member = GetPartMember(ReadI16(record));
    if (member >= 0) visit(record, built_[static_cast<size_t>(member)]);
  }
}

void pum_c2DDoll::ApplyFrame() {
  ForEachPart([](const uint8_t* r, const pum_sBuiltMember& m) {
    pum_cBoundedNode* node = m.node;
    node->SetPos(ReadI16(r + 4), ReadI16(r + 6));
    node->SetAngle(ReadU16(r + 8));
    // Percent in one division: 100 is exactly 1 (x 0.01 falls short when rounding goes toward zero).
    node->SetScale(ReadU16(r + 14) / 100.0f, ReadU16(r + 16) / 100.0f);
    // Depth is a signed byte: FF is -1.
    node->SetDepth(static_cast<int8_t>(r[10]));
    const int16_t frame = ReadI16(r + 2);
    // A part hidden in one frame shows again in the next that gives it a frame.
    if (frame >= 0 && m.frames) m.frames->SelectFrame(frame);
    // A negative frame number hides the part, though its position, angle and scale are still
    // stored.
    node->visible = frame >= 0 ? 1 : 0;
    node->SetFlipX(r[12] != 0);
    node->SetFlipY(r[13] != 0);
    if (m.frames) m.frames->SetAlphaFactor(r[11] / 100.0f);
  });
}

bool pum_c2DDoll::PlayAnim(const char* label) {
  const core_cParamNode* anim = animSet_ ? animSet_->FindAnim(label) : nullptr;
  // An unknown label leaves the current animation and pose as they were.
  if (!anim) return false;
  anim_ = anim;
  frameCount_ = std::max(0, anim->GetInt("NbFrame", 0));
  loop_ = anim->GetInt("Loop", 0);
  frame_ = pum_cAnimSet::GetFrame(anim_, 0);
  ApplyFrame();
  return true;
}

void pum_c2DDoll::SetFrame(int n) {
  // When this gives null, ApplyFrame does nothing and the last pose stays.
  frame_ = pum_cAnimSet::GetFrame(anim_, n);
  ApplyFrame();
}

void pum_c2DDoll::SetFlag(int v) {
  pum_c2DMovable::SetFlag(v);
  // Parts come from the current frame, so before an animation plays just the base call takes
  // effect.
  ForEachPart([v](const uint8_t*, const pum_sBuiltMember& m) {
    if (m.frames) m.frames->SetFlag(v);
  });
}

void pum_c2DDoll::SetTripleAll(float a, float b, float c) {
  // Reaches the frame sets of parts in the current frame, as SetFlag does; the others are not
  // touched.
  ForEachPart([a, b, c](const uint8_t*, const pum_sBuiltMember& m) {
    if (m.frames) m.frames->SetTriple(a, b, c, 0);
  });
}
