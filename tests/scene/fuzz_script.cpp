// Any bytes as a compiled script, run 1000 frames over sprite items carrying
// movers, a script key and a ".ini" task description, with a target that
// answers "ok": it loads or is refused, runs or stops where it breaks a rule,
// and never reads or writes outside its code. Seeds are script_builder's.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/scene/fuzz_scene.h"

namespace {

class Target : public pum_cTask {
 public:
  Target(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_cTask(f, n, p) {}
  void Update() override {
    if (script && script->GetReply().IsEmpty()) script->SetReply(++frames % 3 ? "ok" : "quartier");
  }
  bool Init(bool force) override { return InitDefault(force); }
  int HandleMessage(int, intptr_t, intptr_t, intptr_t) override { return 1; }
  pum_cScript* script = nullptr;
  int frames = 0;
};

struct Setup : fuzzscene::Scene {
  Setup() : Scene("script") {
    kwRegisterTaskClass(new pum_cTaskFactoryOf<Target>("Target"));
    const char ini[] = "[Task]\nName=Spawned\nType=2DNode\nParams=\"x=3 ScpPtr=1\"\n";
    Write("t.ini", reinterpret_cast<const uint8_t*>(ini), sizeof ini - 1);
    for (const char* name : {"Hero", "Item0", "Item1", "Item2"}) {
      pum_cTask* item = Child(root, name, "2DItemEx", "Answer=b");
      Child(item, "Move", "ModMove", "Gravity=36 UseGround=1 Collide=1");
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size > (1u << 16)) return 0;
  Target* target = static_cast<Target*>(setup.Child(setup.root, "Target", "Target", ""));
  pum_cScript* script = static_cast<pum_cScript*>(setup.Child(setup.root, "Script", "Script", ""));
  target->script = script;
  script->SetTarget(target);
  if (script->LoadBytes(data, (uint32_t)size, setup.root)) {
    if (!script->HasCode() || script->GetDepth() != 1) std::abort();
    for (int frame = 0; frame < 1000 && !script->IsBroken() && !script->IsDone(); ++frame) {
      setup.root->UpdateTree();
      if (script->GetDepth() > pum_cScript::kMaxDepth) std::abort();
    }
  } else if (script->HasCode()) {
    std::abort();
  }
  script->Destroy();
  target->Destroy();
  // Whatever the script started goes with it; the items stay for the next run.
  for (pum_cTask* t = setup.root->firstChild; t;) {
    pum_cTask* next = t->nextSibling;
    if (std::strncmp(t->name.GetText(), "Item", 4) != 0 && std::strcmp(t->name.GetText(), "Hero") != 0)
      t->Destroy();
    else
      t->SetVisible(true);
    t = next;
  }
  return 0;
}
