// Any bytes as a ".tex" file, after four bytes that choose the sizes of the
// pictures "p_0.tga" and "p_1.tga" (the pages of an atlas "p.tex"; 0 gives a
// picture that does not load): the atlas keeps at most 16 files and no more
// frames than records, each frame's texture word names a file with a texture
// or none (UVs 0 then), and a frame set over it shows any frame safely. Seeds
// include atlas_builder's output with its pages read as TGA.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tests/scene/headless_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static headless::Setup setup("/tmp/fenzo_fuzz_atlas_XXXXXX");
  if (size < 4) return 0;
  setup.WritePicture("p_0.tga", data[0] % 65, data[1] % 65);
  setup.WritePicture("p_1.tga", data[2] % 65, data[3] % 65);
  setup.Write("a.tex", data + 4, size - 4);

  core_cParamList params("FrameSet=a.tex");
  pum_cFrameSetEx* frames = setup.list->CreateFrameSetEx("f", &params, false);
  const pum_cTextureAtlas* atlas = frames->GetAtlas();
  if (!atlas || atlas->GetFileCount() > kwATLAS_MAX_FILES) std::abort();
  for (int i = 0; i < atlas->GetFrameCount(); ++i) {
    const pum_sFrameRecord* f = atlas->GetFrame(i);
    if (!std::isfinite(f->uMin) || !std::isfinite(f->vMin) || !std::isfinite(f->uMax) || !std::isfinite(f->vMax))
      std::abort();
    if (f->textureCode == kwFRAME_NO_TEXTURE) {
      if (f->uMin != 0.0f || f->uMax != 0.0f) std::abort();
      continue;
    }
    const pum_sTexturePair* pair = atlas->GetTexturePair(static_cast<int>(f->textureCode >> 2));
    if (!pair || !pair->colour || pair->colour->GetWidth() <= 0) std::abort();
  }
  for (int n : {0, 1, 15, 65535, -1}) {
    frames->SelectFrame(n);
    if ((frames->GetFrameRecord() != nullptr) != (frames->GetFrameCount() > 0)) std::abort();
  }
  frames->AddRef(setup.list->GetDefaultRoot());
  frames->Release();
  // The last frame set took its atlas and the atlas its textures with it.
  if (!headless::Setup::NothingLeft()) std::abort();
  return 0;
}
