// Item animators.
#include "engine/scene/animator.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/framework/framework.h"
#include "engine/render/render.h"
#include "engine/scene/bounded_node.h"
#include "engine/scene/display_list.h"
#include "engine/scene/doll.h"
#include "engine/scene/file_blob.h"
#include "engine/scene/frame_set.h"
#include "engine/scene/graphic_resource.h"

namespace {

// Plays frame animations for the task's parent, either from the records of an animation file or
// through a doll. Play picks an animation and restarts the clock; each Update while playing calls
// Step, which asks Advance for a new index and shows that frame. Both kinds share the clock, the
// last index and the playing state in workWord. A query message makes them compare the parent's
// parameters with their own, swap the graphic if its source changed, and play what the parent
// names. File records point straight into the loaded blob, so they must never outlive it.
uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// The record's name against the asked one, ignoring case, over at most 64
// characters (the record's name is padded with NULs, not always ended).
bool NameMatches(const uint8_t* record, const char* name) {
  for (uint32_t i = 0; i < kwANI_NAME_SIZE; ++i) {
    // The asked name is not read past its NUL: there the bytes either differ or both end. A name
    // longer than 64 characters matches on its first 64.
    const int a = std::tolower(record[i]);
    const int b = std::tolower(static_cast<unsigned char>(name[i]));
    if (a != b) return false;
    if (a == 0) return true;
  }
  return true;
}

pum_cBoundedNode* ParentNode(const pum_cTask* task) {
  return task->parent ? static_cast<pum_cBoundedNode*>(task->parent->transformNode) : nullptr;
}

// Takes a graphic off the parent's node, or destroys it when no node carries it.
void DropGraphic(pum_cTask* task, pum_c2DMovable* graphic) {
  if (!graphic) return;
  pum_cBoundedNode* node = ParentNode(task);
  // A graphic the node carries is given up through the node. Otherwise it is destroyed here only
  // if nothing holds a reference and it has a factory.
  if (node && node->GetAttachment() == graphic)
    node->DropAttachment();
  else if (graphic->GetRefCount() <= 0 && graphic->GetFactory())
    graphic->GetFactory()->DestroyResource(graphic);
}

}  // namespace

void pum_c2DAnimator::Update() {
  if (workWord == kwAnimatorPlaying) Step();
}

bool pum_c2DAnimator::Load(bool reload) {
  InitDefault(reload);
  if (!reload) notify_ = 0;
  return true;
}

void pum_c2DAnimator::Restart(float speed, bool stopAtEnd) {
  clock_ = 0.0f;
  // No real index equals -1, so the first Advance after a restart reports its entry even if the
  // same one was showing.
  frameIndex_ = -1;
  speed_ = speed;
  stopAtEnd_ = stopAtEnd ? 1 : 0;
  workWord = kwAnimatorPlaying;
}

int pum_c2DAnimator::Advance(uint32_t count) {
  // The end test comes first, on the clock itself: a huge clock never reaches
  // an integer conversion.
  if (count == 0) {
    workWord = kwAnimatorStopped;
    return -1;
  }
  // Written as a negated range so that a NaN clock also counts as ended. A looping clock goes back
  // to 0, dropping any overshoot: at 3.5 of 3 entries it restarts at 0, not 0.5.
  if (!(clock_ >= 0.0f && static_cast<double>(clock_) < static_cast<double>(count))) {
    if (stopAtEnd_) {
      workWord = kwAnimatorStopped;
      return -1;
    }
    clock_ = 0.0f;
  }
  // The index is taken before the clock moves, so entry 0 is not skipped. With a step of 0.5 the
  // calls see 0, 0.5, 1 and return 0, -1, 1; -1 means nothing new to show.
  const int i = static_cast<int>(clock_);
  clock_ += speed_ * timeScale;
  if (i == frameIndex_) return -1;
  frameIndex_ = i;
  return i;
}

void pum_c2DAnimator::PlayParentsAnimation() {
  const core_cString play = parent ? parent->GetParam("Play", "") : core_cString();
  if (play.IsEmpty()) return;
  params.Set("Play", play.GetText());
  Play(play.GetText());
  if (pum_c2DMovable* graphic = GetGraphic()) graphic->SetFlag(1);
}

// --- The standard animator ---

pum_c2DAnimatorStd::~pum_c2DAnimatorStd() { ReleaseFile(); }

bool pum_c2DAnimatorStd::Load(bool reload) {
  pum_c2DAnimator::Load(reload);
  frameOffset_ = 0;
  current_ = nullptr;
  workWord = kwAnimatorStopped;
  if (!reload) {
    // The stored name includes the extension because Reload compares it with the parent's name
    // plus ".ani".
    params.Set("Ani", (GetParam("Ani", "Anim") + ".ani").GetText());
    OpenFile();
    external_ = params.GetInt("ExtFS", 0) != 0 ? 1 : 0;
    if (!external_) MakeFrameSet();
  }
  const core_cString play = GetParam("Play", "");
  if (!play.IsEmpty()) Play(play.GetText());
  return true;
}

void pum_c2DAnimatorStd::OpenFile() {
  // Must come before the new blob is taken: it drops the records and current_, which point into
  // the old one.
  ReleaseFile();
  if (!g_pumDisplaySystem) return;
  file_ = static_cast<pum_cFileBlob*>(g_pumDisplaySystem->CreateFileBlob(params.GetString("Ani", ""), &params));
  const uint8_t* data = file_ ? file_->GetData() : nullptr;
  const uint64_t size = file_ ? file_->GetSize() : 0;
  if (!data || size < kwANI_HEADER_SIZE) return;
  // Every record must lie inside the file, its entries inside the record;
  // one that does not refuses the whole file. The count stops at what fits.
  const uint32_t declared = ReadU32(data + 40);
  // 64-bit offsets keep the sums from wrapping on large 32-bit sizes. Since at never passes size,
  // size - at cannot go below zero.
  uint64_t at = kwANI_HEADER_SIZE;
  for (uint32_t k = 0; k < declared && at + kwANI_RECORD_HEADER_SIZE <= size; ++k) {
    const uint64_t recordSize = ReadU32(data + at + 72);
    const uint32_t entries = ReadU32(data + at + 76);
    // With 3 entries a record needs its header plus 6 bytes. The minimum also guarantees that at
    // moves forward on each pass.
    if (recordSize < kwANI_RECORD_HEADER_SIZE + 2ull * entries || recordSize > size - at) {
      records_.clear();
      return;
    }
    records_.push_back({data + at, entries});
    at += recordSize;
  }
}

void pum_c2DAnimatorStd::MakeFrameSet() {
  pum_cDisplayList2D* list = kwGetDisplay();
  if (!list) return;
  // The atlas is the file's frame-set name, cut at 40 bytes.
  core_cString base;
  if (const uint8_t* data = file_ ? file_->GetData() : nullptr) {
    const char* text = reinterpret_cast<const char*>(data);
    base.Set(std::string(text, strnlen(text, std::min<size_t>(40, file_->GetSize()))).c_str());
  }
  params.Set("FrameSet", (base + ".tex").GetText());
  frameSet_ = list->CreateFrameSetEx(name.GetText(), &params, sharedFrameSet_ != 0);
}

void pum_c2DAnimatorStd::ReleaseFile() {
  // Records go before the blob whose bytes they point at, and current_ is cleared because it
  // points into records_.
  records_.clear();
  current_ = nullptr;
  if (file_) file_->Release();
  file_ = nullptr;
}

void pum_c2DAnimatorStd::Exit() {
  frameSet_ = nullptr;
  ReleaseFile();
  external_ = 0;
  Stop();
}

int pum_c2DAnimatorStd::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == kwMsgAnimationEnded) return 1;
  if (message == kwMsgAnimatorQuery) {
    Reload();
    return 0;
  }
  return pum_cTask::HandleMessage(message, a, b, c);
}

pum_c2DMovable* pum_c2DAnimatorStd::GetGraphic() const { return frameSet_; }

core_cString pum_c2DAnimatorStd::GetAnimationName(int k) const {
  if (k < 0 || static_cast<size_t>(k) >= records_.size()) return core_cString();
  const char* text = reinterpret_cast<const char*>(records_[static_cast<size_t>(k)].at);
  // A name may fill all 64 bytes with no NUL, so the length is bounded before the string is built.
  return core_cString(std::string(text, strnlen(text, kwANI_NAME_SIZE)).c_str());
}

uint32_t pum_c2DAnimatorStd::GetEntryCount() const { return current_ ? current_->count : 0; }

bool pum_c2DAnimatorStd::Play(const char* animation) {
  if (!animation) return false;
  for (size_t k = 0; k < records_.size(); ++k) {
    const uint8_t* at = records_[k].at;
    // The first record with a matching name wins. If none matches, the animation already playing
    // carries on.
    if (!NameMatches(at, animation)) continue;
    current_ = &records_[k];
    animIndex_ = static_cast<int32_t>(k);
    // One division: a rate that divides 60 steps exactly (rate x (1/60) falls
    // short of 1 at rate 60 when rounding goes toward zero).
    Restart(static_cast<float>(ReadU32(at + 64)) / 60.0f, ReadU32(at + 68) != 0);
    return true;
  }
  return false;
}

void pum_c2DAnimatorStd::Step() {
  const int i = Advance(GetEntryCount());
  if (i < 0) return;
  // current_ is set here, since without it the entry count is 0 and Advance returns -1.
  const int16_t entry = ReadI16(current_->at + kwANI_RECORD_HEADER_SIZE + 2 * static_cast<size_t>(i));
  // A negative entry names no frame: the one shown stays.
  if (entry < 0) return;
  ShowFrame(entry + frameOffset_);
  // Kept without frameOffset_, unlike the number passed to ShowFrame.
  frameNumber_ = entry;
}

void pum_c2DAnimatorStd::RandomStart() {
  const uint32_t n = GetEntryCount();
  // Call this after Play, because Restart sets the clock back to 0.
  if (n > 0) clock_ = static_cast<float>(core_Random(n));
}

void pum_c2DAnimatorStd::ShowFrame(int frame) {
  if (frameSet_)
    frameSet_->SelectFrame(frame);
  else
    SendToParent(kwMsgAnimationEnded, frame, 0, 0);
  if (parent && parent->transformNode) parent->transformNode->MarkDirty(false);
}

void pum_c2DAnimatorStd::Reload() {
  if (!frameSet_) return;
  const core_cString ani = (parent ? parent->GetParam("Ani", "NONE") : core_cString("NONE")) + ".ani";
  if (ani != params.GetString("Ani", "")) {
    // OpenFile reads the name from params, so it must be stored first.
    params.Set("Ani", ani.GetText());
    DropGraphic(this, frameSet_);
    frameSet_ = nullptr;
    OpenFile();
    external_ = params.GetInt("ExtFS", 0) != 0 ? 1 : 0;
    if (!external_) {
      MakeFrameSet();
      if (pum_cBoundedNode* node = ParentNode(this)) node->SetAttachment(frameSet_);
    }
  }
  // Runs even when the file is unchanged, so a query also restarts the parent's animation. After a
  // change it is needed, as OpenFile cleared current_.
  PlayParentsAnimation();
}

// --- The doll animator ---

bool pum_c2DAnimatorEx::Load(bool reload) {
  pum_c2DAnimator::Load(reload);
  frameOffset_ = 0;
  workWord = kwAnimatorStopped;
  if (!reload) MakeDoll();
  const core_cString play = GetParam("Play", "");
  if (!play.IsEmpty()) Play(play.GetText());
  return true;
}

void pum_c2DAnimatorEx::MakeDoll() {
  pum_cDisplayList2D* list = kwGetDisplay();
  if (!list) return;
  doll_ = static_cast<pum_c2DDoll*>(list->CreateResource(GetParam("Doll", "Anim").GetText(), "2DDoll", &params));
  if (doll_) doll_->Load(&params);
}

void pum_c2DAnimatorEx::Exit() {
  // A doll no node took would stay with its factory until the list goes.
  if (doll_ && doll_->GetRefCount() <= 0 && doll_->GetFactory()) doll_->GetFactory()->DestroyResource(doll_);
  doll_ = nullptr;
  Stop();
}

int pum_c2DAnimatorEx::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == kwMsgAnimatorQuery) {
    Reload();
    return 0;
  }
  return pum_cTask::HandleMessage(message, a, b, c);
}

pum_c2DMovable* pum_c2DAnimatorEx::GetGraphic() const { return doll_; }

bool pum_c2DAnimatorEx::Play(const char* animation) {
  if (!doll_ || !animation || !doll_->PlayAnim(animation)) return false;
  // Dolls run at a fixed 0.5, two steps a frame at time scale 1.
  Restart(0.5f, doll_->GetLoop() != 0);
  return true;
}

void pum_c2DAnimatorEx::Step() {
  const int i = Advance(doll_ ? static_cast<uint32_t>(doll_->GetFrameCount()) : 0);
  // Without a doll the count is 0 and Advance gives -1, so doll_ is not null here.
  if (i >= 0) doll_->SetFrame(i);
}

void pum_c2DAnimatorEx::RandomStart() {
  const int n = doll_ ? doll_->GetFrameCount() : 0;
  if (n > 0) clock_ = static_cast<float>(core_Random(static_cast<unsigned>(n)));
}

void pum_c2DAnimatorEx::Reload() {
  if (!doll_) return;
  const core_cString dol = parent ? parent->GetParam("Dol", "NONE") : core_cString("NONE");
  if (dol != GetParam("Dol", "Anim").GetText()) {
    params.Set("Dol", dol.GetText());
    // Has to precede DropGraphic, which may destroy the doll.
    doll_->DestroyNodes();
    DropGraphic(this, doll_);
    doll_ = nullptr;
    MakeDoll();
    if (pum_cBoundedNode* node = ParentNode(this)) node->SetAttachment(doll_);
  }
  PlayParentsAnimation();
}
