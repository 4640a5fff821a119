// Behaviour modules that a scene description or a script places under a scene
// item: a clock raising an event at a fixed rate ("ModClock"), a respawner
// keeping hidden copies of its parent and releasing them one by one
// ("ModRespawn"), an effect module ("ModFX") and a mover driving its parent
// with speed, acceleration and gravity on the ground of its layer's path
// curves ("ModMove"). Each works on its parent task.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"
#include "engine/scene/batch.h"

class pum_c2DItemEx;

// The modules broadcast from the root (nothing in the engine answers them):
// 61 (composed x truncated, moved task, deactivation distance truncated), 62
// (moved task), 67 (screen box of 4 floats, moved task) and 82 (task, 1 or 2
// on registration, -1 or -2 when gone; a respawner: itself, 2 and 3).
constexpr int kwMsgModuleSet = 89;  // a = key text, b = value text

// What a mover needs of the layer it walks on.
class pum_cGround {
 public:
  virtual ~pum_cGround() {}
  // The ground under (x, y): its height, angle and curve type; -1 (height -1,
  // angle 0, type 0) when no curve lies under x.
  virtual int Follow(float x, float y, int* type, int* height, int* angle) = 0;
  // The layer's parallax coefficient in x.
  virtual float GetGroundCoefX() = 0;
};

class pum_cModClock : public pum_cTask {
 public:
  pum_cModClock(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cTask(factory, name, params) {}
  // While the state word is 1: every "Freq" time-scaled frames, "Event" to the parent.
  void Update() override;
  bool Init(bool force) override;
  void Exit() override;
  // 81: time scale = a / 4096.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;

  int32_t event = -1;
  float period = 60.0f;
  float accumulator = 0.0f;

 private:
  core_cPtrArray* timeFactors_ = nullptr;
};

class pum_cModRespawn : public pum_cTask {
 public:
  pum_cModRespawn(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cTask(factory, name, params), copies_(512, 512) {}
  ~pum_cModRespawn() override;
  // First frame: "Number" hidden copies of the parent; once armed, one shown
  // every "Delay" frames.
  void Update() override;
  bool Init(bool force) override;
  void Exit() override;
  // 84 with "Action" "Activate" arms it. kwMsgTaskRemoved (it listens to the
  // tree once it makes copies): a copy, or the template, that leaves the tree
  // is forgotten; the copies after it move up and are released in their turn.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;

  int GetCopyCount() const { return copies_.GetCount(); }
  pum_cTask* GetCopy(int i) const { return static_cast<pum_cTask*>(copies_.Get(i)); }

  pum_cTask* templateTask = nullptr;
  int32_t delay = 1;
  int32_t number = 0;
  int32_t armed = 0;
  float accumulator = 0.0f;
  int32_t released = 0;

 private:
  void MakeCopy();
  // Registers it as a task listener; false (reported) without room.
  bool Listen();
  void StopListening();
  core_cPtrArray copies_;
  uint8_t listening_ = 0;
};

// Its effects act on fields nothing sets: it changes nothing.
class pum_cModFX : public pum_cTask {
 public:
  pum_cModFX(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cTask(factory, name, params) {}
  void Update() override;
  bool Init(bool force) override;
  int HandleMessage(int, intptr_t, intptr_t, intptr_t) override { return 1; }

  int32_t startDelay = 1;
  float oscillation = 0, oscillationSpeed = 0, scaleSpeed = 0, scaleAcceleration = 0, scaleLimit = 0;
  int32_t endMode = 0;
  float rotationSpeed = 0;
  float startX = 0, startY = 0;
};

class pum_cModMove : public pum_cTask {
 public:
  pum_cModMove(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_cTask(factory, name, params) {}
  void Update() override;
  bool Init(bool force) override;
  void Exit() override;
  // 84: actions; 89: settings (key, value texts); everything is taken.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;

  pum_cTask* moved = nullptr;
  pum_cTask* curveTask = nullptr;
  uint8_t needActivate = 0;
  float deactivateDistance = -300.0f;
  float velocityX = 0, velocityY = 0;
  float lowerX = 0, upperX = 0;
  float lowerY = -1000.0f, upperY = 1000.0f;
  float accelerationX = 0, accelerationY = 0;
  uint8_t stopped = 1;
  uint8_t collide = 0;
  float box[4] = {0, 0, 0, 0};
  uint8_t attackPending = 0;
  core_cString rememberedAnimation;
  uint8_t useGround = 0;
  uint8_t onGround = 0;
  int32_t soundId = -1;
  int32_t voice = -1;

 private:
  void Act(const core_cParamList* action, intptr_t flag);
  void Set(const char* key, const char* value);
  void Play(const char* animation);
  // The ground height under the moved task; false when no curve is there.
  bool GroundUnder(int* height, int* angle);
  pum_c2DItemEx* item_ = nullptr;  // the parent when it is a sprite item
  pum_cGround* ground_ = nullptr;  // the grandparent when it is a layer with curves
};

using pum_cModClockFactory = pum_cTaskFactoryOf<pum_cModClock>;
using pum_cModRespawnFactory = pum_cTaskFactoryOf<pum_cModRespawn>;
using pum_cModFXFactory = pum_cTaskFactoryOf<pum_cModFX>;
using pum_cModMoveFactory = pum_cTaskFactoryOf<pum_cModMove>;
