// Fuzz target of the parameter-file reader: the input is a parameter file; its tree is
// walked, copied and read as a target profile.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "engine/framework/debug.h"
#include "engine/framework/param_file.h"
#include "engine/framework/profile.h"

namespace {

int NoDesktop() { return 0; }

int Walk(core_cParamNode* node, int depth) {
  int n = 0;
  for (; node; node = node->GetNext()) {
    n += 1 + node->GetInt("Size", 0) % 2 + (int)node->GetDataSize() % 2;
    if (depth < 80) n += Walk(node->GetChild(), depth + 1);
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (kwSetErrorHandler(core_Nop), kwProfileSetDesktopQuery(NoDesktop), true);
  (void)started;
  for (bool borrowed : {false, true}) {
    core_cParamFile file;
    if (!file.LoadFromMemory(data, size, borrowed)) continue;
    core_cParamNode* root = file.GetTree();
    Walk(root, 0);
    root->Find("Ram", true);
    root->Count("Container", true);
    core_cParamNode copy(*root, true);
    Walk(&copy, 0);
    core_cProfile profile;
    profile.Read(root);
  }
  return 0;
}
