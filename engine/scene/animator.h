// Item animators: the child tasks that play a sprite item's animation. The
// standard animator ("2DAnimatorStd") steps through the named frame sequences
// of an ".ani" file over one atlas; the doll animator ("2DAnimatorEx") plays
// the animations of a jointed doll. Each update while playing shows the entry
// at the clock's whole part when it changed, then advances the clock by the
// speed times the task's time scale; reaching the end stops (state 2) or
// starts again at entry 0.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/framework/framework.h"

class pum_c2DDoll;
class pum_c2DMovable;
class pum_cFileBlob;
class pum_cFrameSetEx;

// The standard animator's ".ani" layout.
constexpr uint32_t kwANI_HEADER_SIZE = 44;       // 40-byte frame-set name, u32 animation count
constexpr uint32_t kwANI_RECORD_HEADER_SIZE = 80;  // 64-byte name, rate, stop, size, entry count
constexpr uint32_t kwANI_NAME_SIZE = 64;

// States kept in the task's work word.
enum { kwAnimatorPlaying = 0, kwAnimatorStopped = 2 };

class pum_c2DAnimator : public pum_cTask {
 public:
  pum_c2DAnimator(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cTask(factory, name, params) {}
  ~pum_c2DAnimator() override {}

  // Step while playing.
  void Update() override;
  bool Init(bool reload) override { return Load(reload); }
  // The task's default init; the notify byte cleared on the first load.
  virtual bool Load(bool reload);

  // What the item shows: a frame set or a doll.
  virtual pum_c2DMovable* GetGraphic() const = 0;
  // The frame set shown, when the graphic is one.
  virtual pum_cFrameSetEx* GetFrameSet() const { return nullptr; }
  // Starts the named animation; false (nothing changed) when there is none.
  virtual bool Play(const char* animation) = 0;
  virtual void Step() = 0;
  // The clock at a random entry of the current animation.
  virtual void RandomStart() = 0;

  int GetState() const { return workWord; }
  bool IsStopped() const { return workWord == kwAnimatorStopped; }
  float GetClock() const { return clock_; }
  float GetSpeed() const { return speed_; }
  int GetFrameIndex() const { return frameIndex_; }
  int GetFrameNumber() const { return frameNumber_; }
  int GetAnimationIndex() const { return animIndex_; }
  bool GetStopAtEnd() const { return stopAtEnd_ != 0; }
  void SetFrameOffset(int offset) { frameOffset_ = offset; }

 protected:
  // The entry to show this update, or -1 for none; the clock advanced. With
  // `count` entries: at the end (clock at or past the count) the animation
  // stops (stop-at-end, or no entries at all) or restarts at 0; the entry is
  // the clock's whole part when it differs from the last one shown.
  int Advance(uint32_t count);
  // Clock 0, entry index -1, playing.
  void Restart(float speed, bool stopAtEnd);
  // After a reload: with a "Play" in the parent, the own "Play" := it, it is
  // played and the graphic's SetFlag(1).
  void PlayParentsAnimation();

  int32_t stopAtEnd_ = 0;
  float clock_ = 0.0f;
  float speed_ = 0.0f;
  int32_t frameIndex_ = -1;
  int16_t frameNumber_ = 0;
  int32_t frameOffset_ = 0;
  int32_t animIndex_ = 0;
  uint8_t notify_ = 0;
};

class pum_c2DAnimatorStd : public pum_c2DAnimator {
 public:
  pum_c2DAnimatorStd(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_c2DAnimator(factory, name, params) {}
  ~pum_c2DAnimatorStd() override;

  // Stopped, no animation. On the first load the ".ani" of "Ani" (default
  // "Anim") and, without "ExtFS", a frame set over the file's atlas
  // (looked up by the task's name first). Then "Play". True.
  bool Load(bool reload) override;
  // Frame set cleared, animation file released, then Stop.
  void Exit() override;
  // 45 taken; 51 reloads and is not taken; the rest to the task base.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;
  pum_c2DMovable* GetGraphic() const override;
  pum_cFrameSetEx* GetFrameSet() const override { return frameSet_; }
  // The first record whose name matches over at most 64 characters, ignoring
  // case. None (or a file that is refused): false, nothing changed.
  bool Play(const char* animation) override;
  void Step() override;
  void RandomStart() override;
  // The frame set selects the frame, or without one the parent gets message
  // 45 with it; the parent's node is marked dirty.
  void ShowFrame(int frame);
  // When the parent's "Ani" names another file: the file and frame set are
  // made again (the frame set on the parent's node); then the parent's "Play".
  void Reload();

  // The file's records, in order; empty when the file is refused.
  int GetAnimationCount() const { return static_cast<int>(records_.size()); }
  // The name of record k (at most 64 characters); empty past the last.
  core_cString GetAnimationName(int k) const;
  bool IsExternal() const { return external_ != 0; }
  // Entries of the current animation; 0 without one.
  uint32_t GetEntryCount() const;

 private:
  struct Record {
    const uint8_t* at;  // the record's first byte in the file
    uint32_t count;     // entries, all inside the file
  };
  void OpenFile();
  void MakeFrameSet();
  void ReleaseFile();

  pum_cFrameSetEx* frameSet_ = nullptr;
  pum_cFileBlob* file_ = nullptr;
  std::vector<Record> records_;
  const Record* current_ = nullptr;
  int32_t sharedFrameSet_ = 1;
  uint8_t external_ = 0;
};

class pum_c2DAnimatorEx : public pum_c2DAnimator {
 public:
  pum_c2DAnimatorEx(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_c2DAnimator(factory, name, params) {}
  ~pum_c2DAnimatorEx() override {}

  // Stopped. On the first load the doll ("2DDoll" resource named by "Doll",
  // default "Anim") made by the current display list and loaded. Then "Play".
  bool Load(bool reload) override;
  // The doll stays with the node that carries it; then Stop.
  void Exit() override;
  // 51 reloads and is not taken; the rest to the task base.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;
  pum_c2DMovable* GetGraphic() const override;
  // The doll's animation of that label from its first frame, speed 0.5,
  // stop-at-end := its "Loop".
  bool Play(const char* animation) override;
  // The doll shows the frame the clock reached when it changed.
  void Step() override;
  void RandomStart() override;
  // When the parent's "Dol" names another set: a new doll on the parent's
  // node; then the parent's "Play".
  void Reload();
  pum_c2DDoll* GetDoll() const { return doll_; }

 private:
  void MakeDoll();

  pum_c2DDoll* doll_ = nullptr;
};
