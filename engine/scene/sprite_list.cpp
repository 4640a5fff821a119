// Sprite lists and animation sets.
#include "engine/scene/sprite_list.h"

#include <algorithm>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/scene/bounded_node.h"
#include "engine/scene/display_list.h"
#include "engine/scene/frame_set.h"

namespace {

// The first node of that name, pre-order from `from` (its subtree, then its
// following siblings' subtrees); null when none.
const core_cParamNode* FindFrom(const core_cParamNode* from, const char* name) {
  return from ? const_cast<core_cParamNode*>(from)->Find(name, true) : nullptr;
}

// The n-th node named like `first` among `first` and its following siblings
// (others are passed over); null when the run ends first.
const core_cParamNode* NthNamed(const core_cParamNode* first, int n) {
  if (!first || n < 0) return nullptr;
  // The name is tested before n is counted down, so other nodes use up no index: in Img, Other,
  // Img, n = 1 gives the second Img.
  for (const core_cParamNode* node = first; node; node = node->GetNext())
    if (std::strcmp(node->GetName(), first->GetName()) == 0 && n-- == 0) return node;
  return nullptr;
}

int CountNamed(const core_cParamNode* first) {
  int n = 0;
  for (const core_cParamNode* node = first; node; node = node->GetNext())
    if (std::strcmp(node->GetName(), first->GetName()) == 0) ++n;
  return n;
}

}  // namespace

// The constructor loads the file, so an unreadable one still yields an object, with no members.
pum_cResource* pum_MakeSpriteList(pum_cNamedRegistry* cache, const char* name, const core_cParamList*) {
  return new pum_cSpriteList(cache, name);
}

pum_cResource* pum_MakeAnimSet(pum_cNamedRegistry* cache, const char* name, const core_cParamList*) {
  return new pum_cAnimSet(cache, name);
}

// Load is virtual, but a call from the constructor runs this class's version, so an override in a
// derived class would not take part.
pum_cSpriteList::pum_cSpriteList(pum_cNamedRegistry* cache, const char* name) : pum_cResource(cache, name) {
  Load();
}

bool pum_cSpriteList::Load() {
  // The records hold pointers into the file's tree, so they are dropped before the file is read
  // again.
  members_.clear();
  if (!file_.Load(name_, false) || !file_.GetTree()) return false;
  const core_cParamNode* tree = file_.GetTree();
  const int count = tree->GetInt("NbMembers", 0);
  // A count of zero or less is an empty list and still a success. Leaving here also keeps a
  // negative count from turning into a huge limit in the cast.
  if (count <= 0) return true;
  // No more records than "NbMembers" says, and no more than there are nodes.
  const size_t limit = static_cast<size_t>(count);
  // The count comes from the file, so the advance reservation stops at 4096; the vector can still
  // grow beyond that up to the limit.
  members_.reserve(std::min<size_t>(limit, 4096));
  ReadRun(FindFrom(tree, "Sprite"), -1, limit);
  return true;
}

// Each member is stored before its sub-members are read, so a parent's index is always lower than
// its children's. A holding B, followed by C, gives A, B, C with parents -1, 0, -1. The run ends
// at the first sibling with another name.
void pum_cSpriteList::ReadRun(const core_cParamNode* node, int parent, size_t limit) {
  // Siblings in a loop; only sub-member runs recurse (the file bounds their depth).
  for (; node && std::strcmp(node->GetName(), "Sprite") == 0 && members_.size() < limit; node = node->GetNext()) {
    pum_sSpriteMember m;
    m.node = node;
    m.x = static_cast<float>(node->GetInt("pos_x", 0));
    m.y = static_cast<float>(node->GetInt("pos_y", 0));
    m.priority = static_cast<int16_t>(node->GetInt("priority", 0));
    m.rotation = static_cast<int16_t>(node->GetInt("rotation", 0));
    m.img = static_cast<int16_t>(node->GetInt("img", 0));
    m.id = static_cast<int16_t>(node->GetInt("id", -1));
    m.flipX = static_cast<int16_t>(node->GetInt("flip_x", 0));
    m.flipY = static_cast<int16_t>(node->GetInt("flip_y", 0));
    m.scaleX = static_cast<int16_t>(node->GetInt("scale_x", 0));
    m.scaleY = static_cast<int16_t>(node->GetInt("scale_y", 0));
    m.parent = parent;
    members_.push_back(m);
    const core_cParamNode* child = node->GetChild();
    if (child && std::strcmp(child->GetName(), "Sprite") == 0)
      ReadRun(child, static_cast<int>(members_.size()) - 1, limit);
  }
}

// Swapping with an empty vector gives back the memory, which clear() would keep. The file stays
// loaded, so GetImageFile still works.
void pum_cSpriteList::Unload() { std::vector<pum_sSpriteMember>().swap(members_); }

core_cString pum_cSpriteList::GetImageFile(int index) const {
  const core_cParamNode* img = NthNamed(FindFrom(file_.GetTree(), "Img"), index);
  if (!img) return core_cString("NULL");
  // An "Img" node without a name gives "NULL.tex", whereas an index past the last node gives plain
  // "NULL".
  return core_cString(img->GetString("name", "NULL")) + ".tex";
}

int pum_cSpriteList::FindMember(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < members_.size(); ++i)
    if (std::strcmp(members_[i].node->GetString("node", "NONE"), name) == 0) return static_cast<int>(i);
  return -1;
}

// Entry i of the result belongs to member i. Its member pointer leads into members_, so it holds
// only until the next Load or Unload.
std::vector<pum_sBuiltMember> pum_cSpriteList::BuildFrameSets(pum_cDisplayList2D* list) const {
  std::vector<pum_sBuiltMember> built;
  if (!list) return built;
  built.reserve(members_.size());
  for (const pum_sSpriteMember& m : members_) {
    pum_cBoundedNode* node = list->CreateNode(0.0f, 0.0f, 0, 1.0f, 1.0f);
    // Parents come before their sub-members, so the parent's node exists.
    if (m.parent >= 0) built[static_cast<size_t>(m.parent)].node->LinkChild(node);
    core_cParamList params;
    params.Set("FrameSet", GetImageFile(m.img).GetText());
    pum_cFrameSetEx* frames = list->CreateFrameSetEx(m.node->GetString("node", "NONE"), &params, false);
    node->SetAttachment(frames);
    node->SetPos(m.x, m.y);
    node->SetAngle(m.rotation);
    node->SetDepth(m.priority);
    node->SetScale(m.scaleX / 100.0f, m.scaleY / 100.0f);  // 100 is exactly 1 whatever the rounding
    if (m.id >= 0 && frames)
      frames->SelectFrame(m.id);
    else
      node->visible = 0;
    // A member without a frame set or a frame is added too, because m.parent indexes this array by
    // member number.
    built.push_back({node, frames, &m});
  }
  return built;
}

pum_cAnimSet::pum_cAnimSet(pum_cNamedRegistry* cache, const char* name) : pum_cResource(cache, name) { Load(); }

bool pum_cAnimSet::Load() {
  // The count is cleared before the file is tried, so after a failed load GetAnim returns null for
  // every index.
  animationCount_ = 0;
  if (!file_.Load(name_, false) || !file_.GetTree()) return false;
  animationCount_ = file_.GetTree()->GetInt("NbAnimation", 0);
  return true;
}

const char* pum_cAnimSet::GetModel() const {
  return file_.GetTree() ? file_.GetTree()->GetString("Model", "NONE") : "NONE";
}

int pum_cAnimSet::GetAnimatedPartCount() const {
  const core_cParamNode* tree = file_.GetTree();
  if (!tree) return 0;
  const int declared = tree->GetInt("NbAnimatedParts", 0);
  // With 10 parts declared and 7 "MemberName" nodes the answer is 7; a negative declaration gives
  // 0.
  return std::max(0, std::min(declared, CountNamed(FindFrom(tree, "MemberName"))));
}

const core_cParamNode* pum_cAnimSet::Nth(const char* nodeName, int i) const {
  return NthNamed(FindFrom(file_.GetTree(), nodeName), i);
}

const char* pum_cAnimSet::GetMemberName(int i) const {
  const core_cParamNode* node = Nth("MemberName", i);
  return node ? node->GetString("Name", "NONE") : "NONE";
}

// A negative i passes the comparison and is turned away by NthNamed.
const core_cParamNode* pum_cAnimSet::GetAnim(int i) const { return i < animationCount_ ? Nth("Anim", i) : nullptr; }

// The search runs over the siblings themselves and does not look at "NbAnimation". An "Anim" node
// without a label matches "NONE".
const core_cParamNode* pum_cAnimSet::FindAnim(const char* label) const {
  if (!label) return nullptr;
  for (const core_cParamNode* a = Nth("Anim", 0); a; a = a->GetNext())
    if (std::strcmp(a->GetName(), "Anim") == 0 && std::strcmp(a->GetString("Label", "NONE"), label) == 0) return a;
  return nullptr;
}

const core_cParamNode* pum_cAnimSet::GetFrame(const core_cParamNode* anim, int n) {
  // The search starts at the first child, because one started at the animation itself would go on
  // into the animations after it. An animation without children gives null.
  return anim ? NthNamed(FindFrom(anim->GetChild(), "Frame"), n) : nullptr;
}
