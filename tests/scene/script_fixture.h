// Scripts compiled by script_builder and run by a "Script" task under the root,
// with sprite items to act on and a target task that records what the script
// sends it and can answer through the script's reply.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "tests/scene/scene_fixture.h"
#include "tests/tools/test_tools_helpers.h"

namespace scenetest {

struct Sent {
  int message;
  intptr_t a, b, c;
  std::string text;  // a as text for the messages that carry one
};

// The script's serving target: records every message; each frame, while
// `answer` is set and the reply is empty, writes `answer` as the reply.
class ServingTarget : public pum_cTask {
 public:
  ServingTarget(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_cTask(f, n, p) {}
  void Update() override {
    if (script && !answer.empty() && script->GetReply().IsEmpty()) script->SetReply(answer.c_str());
  }
  bool Init(bool force) override { return InitDefault(force); }
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    Sent s{message, a, b, c, ""};
    if ((message == 87 || message == 89 || message == 90 || message == 91) && a) s.text = (const char*)a;
    sent.push_back(s);
    return 1;
  }
  std::vector<int> Messages() const {
    std::vector<int> out;
    for (const Sent& s : sent) out.push_back(s.message);
    return out;
  }
  pum_cScript* script = nullptr;
  std::string answer;
  std::vector<Sent> sent;
};

class ScriptTest : public SceneTreeTest {
 protected:
  void SetUp() override {
    SceneTreeTest::SetUp();
    kwRegisterTaskClass(new pum_cTaskFactoryOf<ServingTarget>("ServingTarget"));
  }

  // Compiles the source into "<name>.bin" in the test's directory.
  void Compile(const std::string& name, const std::string& source) {
    const std::string src = dir + "/" + name + ".txt";
    std::ofstream(src) << source;
    toolstest::Run run = toolstest::RunTool(FENZO_SCRIPT_BUILDER, {src, dir + "/" + name + ".bin"});
    ASSERT_EQ(0, run.status) << run.output;
  }
  // A target, then a script task over "<name>.bin" finding its entities under the root.
  pum_cScript* StartScript(const std::string& name, const std::string& source) {
    Compile(name, source);
    target = static_cast<ServingTarget*>(Child(root, "Target", "ServingTarget", ""));
    core_cParamList params;
    params.Set("Script", name.c_str());
    params.SetPointer("RootTask", root);
    pum_cScript* s = static_cast<pum_cScript*>(root->CreateChild("Script", "Script", 1, &params, true, 0));
    if (s) {
      s->SetTarget(target);
      target->script = s;
    }
    return s;
  }
  void Frame() { Frames(1); }
  static bool Shown(pum_cTask* t) { return t->active && t->transformNode && t->transformNode->visible; }

  ServingTarget* target = nullptr;
};

}  // namespace scenetest
