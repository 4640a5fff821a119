// The behaviour modules.
#include "engine/scene/behaviour.h"

#include <algorithm>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/scene/sprite_item.h"
#include "engine/sound/sound.h"

namespace {

// Runs tasks that act on their parent: a clock sends it a periodic event, a respawner clones it
// into hidden siblings and shows them one by one, an effects module notes its start position, and
// a mover drives it by speed, ground and actions. Init reads the parameters, Update counts or
// moves in steps scaled by a task's time scale, and messages change the state between updates.
// Events for the rest of the tree go through the root task and are dropped when there is none.
void Broadcast(int message, intptr_t a, intptr_t b, intptr_t c) {
  if (pum_cTask* root = kwGetRootTask()) root->SendEvent(message, a, b, c, true);
}

// Null for a missing task and for a node of another type, so callers test the result before using
// it.
pum_c2DTransform* TransformOf(pum_cTask* task) {
  return task ? dynamic_cast<pum_c2DTransform*>(task->transformNode) : nullptr;
}

bool Equals(const char* a, const char* b) { return std::strcmp(a ? a : "", b) == 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Clock

bool pum_cModClock::Init(bool force) {
  // A second Init changes nothing and only reports whether the task is active, so the clock joins
  // the list once.
  if (initialised) return active != 0;
  InitDefault(force);
  event = params.GetInt("Event", -1);
  // This is a period, not a rate: at time scale 1 the default of 60 fires on every 60th running
  // update, and a larger value fires less often.
  period = params.GetFloat("Freq", 60.0f);
  accumulator = 0.0f;
  timeFactors_ = static_cast<core_cPtrArray*>(params.GetPointer("TimeFactorList"));
  if (timeFactors_) timeFactors_->Add(this);
  return true;
}

void pum_cModClock::Update() {
  if (workWord != 1) return;
  accumulator += timeScale;
  if (accumulator >= period) {
    SendToParent(event, 0, 0, 0);
    // The excess is dropped, not carried over: at period 60 and time scale 0.7 the event comes
    // every 86 updates.
    accumulator = 0.0f;
  }
}

void pum_cModClock::Exit() {
  // The list holds a plain pointer to this task, so it must be taken out before the task goes.
  if (timeFactors_) timeFactors_->Remove(this);
  timeFactors_ = nullptr;
  pum_cTask::Exit();
}

int pum_cModClock::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == kwMsgTimeScale) {
    // The scale arrives as fixed point with 4096 for 1.0, so 2048 gives half speed.
    timeScale = (float)(uint32_t)a / 4096.0f;
    return 1;
  }
  return pum_cTask::HandleMessage(message, a, b, c);
}

// ---------------------------------------------------------------------------
// Respawner

bool pum_cModRespawn::Init(bool force) {
  if (!initialised) {
    InitDefault(force);
    templateTask = parent;
    delay = params.GetInt("Delay", 1);
    number = params.GetInt("Number", 0);
    // 99 marks the copies as still to be made; the first Update makes them and clears it.
    workWord = 99;
    Broadcast(kwMsgModuleEvent82, (intptr_t)this, 2, 0);
    Broadcast(kwMsgModuleEvent82, (intptr_t)this, 3, 0);
  } else {
    // A repeated Init makes no new copies; it sets up the existing ones again and the release
    // count starts over.
    for (int i = 0; i < copies_.GetCount(); ++i) GetCopy(i)->InitTree();
  }
  accumulator = 0.0f;
  released = 0;
  armed = 0;
  return active != 0;
}

// Exit may have done this already; the listening_ flag keeps the removal from running twice.
pum_cModRespawn::~pum_cModRespawn() { StopListening(); }

void pum_cModRespawn::Exit() {
  StopListening();
  pum_cTask::Exit();
}

bool pum_cModRespawn::Listen() {
  if (!listening_) listening_ = kwAddTaskListener(this) ? 1 : 0;
  if (!listening_) core_DebugPrint("\nModRespawn %s: no room among the task listeners, it makes no copies", name.GetText());
  return listening_ != 0;
}

void pum_cModRespawn::StopListening() {
  if (listening_) kwRemoveTaskListener(this);
  listening_ = 0;
}

void pum_cModRespawn::MakeCopy() {
  pum_cTask* place = templateTask ? templateTask->parent : nullptr;
  if (!place) return;
  pum_cTask* copy =
      place->CreateChild(templateTask->name.GetText(), templateTask->GetTypeName(), 1, &templateTask->params, true, 0);
  if (!copy) return;
  // Of the template's children only triggers are carried over, and not those whose action is
  // "Activate". The respawner itself is therefore not cloned, and a copy does not start copying in
  // turn.
  for (pum_cTask* child = templateTask->firstChild; child; child = child->nextSibling)
    if (Equals(child->GetTypeName(), "Trigger") && !Equals(child->params.GetString("Action", ""), "Activate"))
      copy->CreateChild(child->name.GetText(), child->GetTypeName(), 1, &child->params, true, 0);
  copy->SetVisible(false);
  copies_.Add(copy);
}

void pum_cModRespawn::Update() {
  if (workWord == 99) {
    // Other code may destroy a copy: the respawner must hear it go.
    if (number > 0 && Listen())
      for (int i = 0; i < number; ++i) MakeCopy();
    workWord = 0;
  }
  // Only copies that were made are released.
  if (armed && released < number && released < copies_.GetCount()) {
    // Each copy waits the full delay, the first one included: with Delay 30 and time scale 1 they
    // appear after 30, 60 and 90 armed updates.
    accumulator += timeScale;
    if (accumulator >= (float)delay) {
      GetCopy(released)->SetVisible(true);
      ++released;
      accumulator = 0.0f;
    }
  }
}

int pum_cModRespawn::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == kwMsgTaskRemoved) {
    // A task that only moves (b: its new parent) lives on.
    if (b) return 1;
    pum_cTask* gone = reinterpret_cast<pum_cTask*>(a);
    const int at = copies_.Find(gone);
    if (at >= 0) {
      copies_.Remove(gone);
      // Entries below released are the ones already shown. With 3 released and entry 1 gone, the
      // next hidden copy slides from index 3 to 2, so the count must follow or that copy would be
      // skipped.
      if (at < released) --released;
    }
    // Once the template is gone MakeCopy does nothing, instead of reading a dead task.
    if (gone == templateTask) templateTask = nullptr;
    return 1;
  }
  if (message == kwMsgAction) {
    const core_cParamList* action = reinterpret_cast<const core_cParamList*>(a);
    if (action && Equals(action->GetString("Action", ""), "Activate")) armed = 1;
    return 1;
  }
  return pum_cTask::HandleMessage(message, a, b, c);
}

// ---------------------------------------------------------------------------
// Effects

bool pum_cModFX::Init(bool force) {
  InitDefault(force);
  startDelay = 1;
  oscillation = oscillationSpeed = scaleSpeed = scaleAcceleration = scaleLimit = rotationSpeed = 0;
  endMode = 0;
  return true;
}

void pum_cModFX::Update() {
  // The start position is taken once, on the first Update after an Init.
  if (!startDelay) return;
  startDelay = 0;
  if (pum_c2DTransform* t = TransformOf(parent)) startX = t->x, startY = t->y;
}

// ---------------------------------------------------------------------------
// Mover

bool pum_cModMove::Init(bool force) {
  if (!initialised) {
    moved = parent;
    curveTask = parent ? parent->parent : nullptr;
    // The data comes from files: only a sprite item is animated and only a
    // layer with curves gives ground.
    item_ = dynamic_cast<pum_c2DItemEx*>(moved);
    ground_ = dynamic_cast<pum_cGround*>(curveTask);
    if (params.GetInt("Restart", 0)) Broadcast(kwMsgModuleEvent82, (intptr_t)moved, 1, 0);
    if (params.GetInt("TimeFactor", 0)) Broadcast(kwMsgModuleEvent82, (intptr_t)moved, 2, 0);
    const int w = params.GetInt("BoxWidth", 0), h = params.GetInt("BoxHeight", 0);
    const int x = params.GetInt("X", 0), y = params.GetInt("Y", 0);
    // The box is centred on the offset X, Y: BoxWidth 40 with X 10 spans -10 to 30.
    box[0] = (float)(-w / 2 + x), box[1] = (float)(-h / 2 + y);
    box[2] = (float)(w / 2 + x), box[3] = (float)(h / 2 + y);
  }
  InitDefault(force);
  velocityX = velocityY = 0;
  // Equal limits of 0 hold the horizontal speed at 0 until a "Move" action or a Set widens them.
  lowerX = upperX = 0;
  lowerY = -1000.0f, upperY = 1000.0f;
  accelerationX = 0;
  // Speeds are divided by 60 and accelerations by 60 squared, so a Gravity of 3600 adds 1 to the
  // speed per update at time scale 1.
  accelerationY = params.GetFloat("Gravity", 0.0f) / 3600.0f;
  needActivate = params.GetInt("NeedActivate", 0) ? 1 : 0;
  stopped = 1;
  collide = params.GetInt("Collide", 0) ? 1 : 0;
  useGround = params.GetInt("UseGround", 0) ? 1 : 0;
  onGround = 0;
  attackPending = 0;
  soundId = -1;
  deactivateDistance = -300.0f;
  if (needActivate && moved) moved->SetVisible(false);
  SetVisible(true);
  return true;
}

void pum_cModMove::Exit() {
  // The negative codes mirror the 1 and 2 sent by Init under the same parameters.
  if (params.GetInt("Restart", 0)) Broadcast(kwMsgModuleEvent82, (intptr_t)moved, -1, 0);
  if (params.GetInt("TimeFactor", 0)) Broadcast(kwMsgModuleEvent82, (intptr_t)moved, -2, 0);
  pum_cTask::Exit();
}

bool pum_cModMove::GroundUnder(int* height, int* angle) {
  pum_c2DTransform* t = TransformOf(moved);
  if (!ground_ || !t) return false;
  int type = 0;
  // A negative result from Follow means no curve lies under the position; height and angle are
  // then not to be used.
  return ground_->Follow(t->x, t->y, &type, height, angle) >= 0;
}

void pum_cModMove::Update() {
  pum_c2DTransform* t = TransformOf(moved);
  if (!t) return;
  // The moved task's time scale counts here, not the mover's own.
  const float s = moved->timeScale;
  // The step uses the speed from before this update's acceleration: at speed 2 and acceleration
  // 0.5 the task moves 2, then the speed becomes 2.5.
  moved->MoveBy(s * velocityX, s * velocityY);
  if (!stopped) {
    velocityX += s * accelerationX;
    velocityY += s * accelerationY;
    // The limits also push: with a range of -5 to -2 a resting task jumps to -2 at once. If the
    // limits cross, the lower one wins.
    velocityX = std::max(std::min(velocityX, upperX), lowerX);
    velocityY = std::max(std::min(velocityY, 1000.0f), -1000.0f);
  }
  if (useGround) {
    int g = -1, a = 0;
    bool landed = false;
    // Without a curve underneath there is no ground to land on.
    if (GroundUnder(&g, &a)) {
      const float y = t->y;
      // Y grows downwards. A task already on the ground and pulled down sticks to it within 8
      // units, so it follows a falling slope: with ground at 100, one at 95 is set down, while one
      // still in the air must reach 100.
      landed = y >= (float)g || (y >= (float)(g - 8) && onGround && accelerationY > 0);
      if (landed) {
        velocityY = 0;
        t->SetY((float)g);
        // Steeper angles are ignored and the previous angle stays.
        if (-512 < a && a < 512) t->SetAngle(a);
      }
    }
    onGround = landed ? 1 : 0;
  }
  if (collide) {
    const float wx = t->GetWorldX(), wy = t->GetWorldY();
    // The array lives only for this call, so a receiver must not keep the pointer.
    float screen[4] = {box[0] + wx, box[1] + wy, box[2] + wx, box[3] + wy};
    Broadcast(kwMsgModuleEvent67, (intptr_t)screen, (intptr_t)moved, 0);
  }
  if (attackPending && item_ && item_->IsAnimationDone()) Play(rememberedAnimation.GetText());
  float x = t->GetWorldX();
  if (ground_) {
    // The test for 0 guards the division; with a coefficient of 0.5 a world x of 300 is sent as
    // 600.
    const float coef = ground_->GetGroundCoefX();
    if (coef != 1.0f && coef != 0.0f) x /= coef;
  }
  Broadcast(kwMsgModuleEvent61, (intptr_t)x, (intptr_t)moved, (intptr_t)deactivateDistance);
  if (soundId >= 0 && !kwSoundPlaying((int16_t)voice)) voice = kwPlaySound((uint16_t)soundId, 0, 128, 255, 0);
}

void pum_cModMove::Play(const char* animation) {
  if (item_) item_->PlayAnimation(animation);
}

void pum_cModMove::Act(const core_cParamList* action, intptr_t flag) {
  const char* what = action->GetString("Action", "");
  if (Equals(what, "Activate")) {
    if (needActivate && moved) moved->SetVisible(flag != 0);
  } else if (Equals(what, "Annimate")) {
    soundId = -1;
  } else if (Equals(what, "Move")) {
    stopped = 0;
    lowerX = action->GetFloat("MinSpeed", 0.0f) / 60.0f;
    upperX = action->GetFloat("MaxSpeed", 0.0f) / 60.0f;
    accelerationX = action->GetFloat("Acceleration", 0.0f) / 3600.0f;
    Play(action->GetString("Anime", ""));
    // Even the highest speed points left, so the sprite is mirrored.
    if (upperX < 0)
      if (pum_c2DTransform* t = TransformOf(moved)) t->SetFlipX(true);
    soundId = -1;
  } else if (Equals(what, "Attack")) {
    attackPending = 1;
    // The name must be read before "Attack" is played, since it is what Update goes back to
    // afterwards.
    if (item_) rememberedAnimation.Set(item_->GetLastAnimation().GetText());
    Play("Attack");
  }
}

void pum_cModMove::Set(const char* key, const char* value) {
  // Any key, even an unknown one, lets acceleration start to act.
  stopped = 0;
  const float f = (float)core_TextToFloat(value);
  const int n = core_TextToInt(value);
  pum_c2DTransform* t = TransformOf(moved);
  if (Equals(key, "SpeedMin")) {
    lowerX = f / 60.0f;
  } else if (Equals(key, "SpeedMax")) {
    upperX = f / 60.0f;
  } else if (Equals(key, "Acceleration")) {
    accelerationX = f / 3600.0f;
  } else if (Equals(key, "Play")) {
    Play(value);
  } else if (Equals(key, "FlipX") || Equals(key, "FlipY")) {
    // Index 4 is the letter after "Flip", which tells the two keys apart.
    if (t && key[4] == 'X') t->SetFlipX(n != 0);
    if (t && key[4] == 'Y') t->SetFlipY(n != 0);
  } else if (Equals(key, "DistanceHestal")) {
    Broadcast(kwMsgModuleEvent62, (intptr_t)moved, 0, 0);
    // Raises the task by 50 while shifting it sideways; if a curve lies underneath it is then put
    // on it, otherwise it stays raised and falls under gravity.
    if (moved) moved->MoveBy((float)n, -50.0f);
    int g = -1, a = 0;
    if (t && GroundUnder(&g, &a)) {
      t->SetY((float)g);
      onGround = 1;
    }
  } else if (Equals(key, "HeightHestal")) {
    if (moved) moved->MoveBy(0.0f, (float)-n);
    // Without this a small lift, say 5 units, would fall within the 8-unit hold in Update and be
    // undone.
    onGround = 0;
  } else if (Equals(key, "DeactivateDistance")) {
    deactivateDistance = (float)n;
  }
}

int pum_cModMove::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  // Every message is reported as taken and none is passed to the task base, unlike in the clock
  // and the respawner.
  if (message == kwMsgAction && a) Act(reinterpret_cast<const core_cParamList*>(a), b);
  if (message == kwMsgModuleSet && a && b) Set(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
  return 1;
}
