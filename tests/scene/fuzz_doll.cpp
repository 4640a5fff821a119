// Any bytes as a sprite list and an animation set: after a 2-byte length the
// ".mdl" bytes, then the ".dol" bytes. Both go through the parameter-file
// reader; the doll is loaded, every animation played and every frame applied
// (flags and colours too), then stepped; the members stay inside their arrays
// and everything is given back when the item goes. Seeds come from sprite_builder.
#include "tests/scene/fuzz_scene_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzscene::Setup setup;
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(size - 2, static_cast<size_t>(data[0] | data[1] << 8));
  setup.Write("f.mdl", data + 2, split);
  setup.Write("d.dol", data + 2 + split, size - 2 - split);
  core_cParamList params("Dol=d Model=f Sync=1");
  pum_c2DItemEx* item = static_cast<pum_c2DItemEx*>(setup.root->CreateChild("item", "2DItemEx", 1, &params, true, 0));
  pum_c2DAnimatorEx* animator = item ? static_cast<pum_c2DAnimatorEx*>(item->GetAnimator()) : nullptr;
  pum_c2DDoll* doll = animator ? animator->GetDoll() : nullptr;
  if (!doll) std::abort();
  for (int i = 0; i < doll->GetPartCount(); ++i)
    if (doll->GetPartMember(i) >= static_cast<int>(doll->GetMembers().size())) std::abort();
  const uint8_t scales[8] = {64, 0, 255, 32, 64, 128, 1, 64};
  // Every animation the set lists, by its label.
  for (int a = 0; a < 16; ++a) {
    pum_cAnimSet* set = static_cast<pum_cAnimSet*>(g_pumDisplaySystem->CreateAnimSet("d.dol", nullptr));
    const core_cParamNode* anim = set->GetAnim(a);
    const core_cString label(anim ? anim->GetString("Label", "NONE") : "");
    set->Release();
    if (!anim) break;
    if (!animator->Play(label.GetText())) std::abort();
    for (int f = 0; f < doll->GetFrameCount() && f < 64; ++f) {
      doll->SetFrame(f);
      doll->SetFlag(f & 1);
      doll->SetTripleAll(0.5f, 0.25f, 1.0f);
    }
    setup.Steps(animator, scales, sizeof scales);
  }
  item->Destroy();
  if (g_pumDisplaySystem->GetCache(kwCacheAnimSets)->Count() != 0 ||
      g_pumDisplaySystem->GetCache(kwCacheSpriteLists)->Count() != 0)
    std::abort();
  return 0;
}
