// Any bytes as an ".ani" file: an item plays every animation the file holds
// and steps it at time scales from the input's tail; the file's records are
// refused or played within the file, the frame set shows any frame safely,
// and the file is given back when the item goes. Seeds come from sprite_builder.
#include "tests/scene/fuzz_scene_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzscene::Setup setup;
  setup.Write("f.ani", data, size);
  core_cParamList params("Ani=f Sync=1 Play=a");
  pum_c2DItemEx* item = static_cast<pum_c2DItemEx*>(setup.root->CreateChild("item", "2DItemEx", 1, &params, true, 0));
  pum_c2DAnimatorStd* animator = item ? static_cast<pum_c2DAnimatorStd*>(item->GetAnimator()) : nullptr;
  if (!animator || !item->GetGraphic()) std::abort();
  const uint8_t* scales = data + (size > 32 ? size - 32 : 0);
  const size_t scaleCount = size > 32 ? 32 : size;
  const int count = animator->GetAnimationCount();
  if (static_cast<uint64_t>(count) * kwANI_RECORD_HEADER_SIZE > size) std::abort();
  for (int k = 0; k < count && k < 64; ++k) {
    const core_cString animation = animator->GetAnimationName(k);
    if (!animator->Play(animation.GetText())) std::abort();
    if (animator->GetEntryCount() > (size - kwANI_HEADER_SIZE) / 2) std::abort();
    animator->RandomStart();
    setup.Steps(animator, scales, scaleCount);
  }
  item->Destroy();
  if (g_pumDisplaySystem->GetCache(kwCacheFileBlobs)->Count() != 0) std::abort();
  return 0;
}
