// Any bytes as a ".tex" file, after four bytes that choose the sizes of the
// pictures "p_0.tga" and "p_1.tga" (the pages of an atlas "p.tex"; 0 gives a
// picture that does not load): the atlas keeps at most 16 files and no more
// frames than records, each frame's texture word names a file with a texture
// or none (UVs 0 then), and a frame set over it shows any frame safely. Seeds
// include atlas_builder's output with its pages read as TGA.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/framework/data_file.h"
#include "engine/framework/debug.h"
#include "engine/framework/param_list.h"
#include "engine/picture/picture.h"
#include "engine/render/display_system.h"
#include "engine/render/gl_texture.h"
#include "engine/render/resource_cache.h"
#include "engine/scene/scene.h"

namespace {

// Textures from the pictures without a renderer: their sizes are what counts.
class Display : public pum_cDisplaySystem {
 public:
  Display() {
    caches_[kwCacheTextures] = new pum_cGLTextureMgr;
    CreateManagers("");
  }
  pum_cViewTarget* OpenWindow(const char*, int, int, int, int, bool) override { return nullptr; }
  int RemoveWindow(pum_cViewTarget*) override { return 0; }
  void SetModelView(const float*) override {}
  void SetTransform2D(const float*) override {}
  void GetProjection(float*) override {}
  void LoadProjection(const float*) override {}
  void DrawLayer(const pum_sRenderRecord*) override {}
  void RefreshViewport(pum_cView*) override {}
  void BeginFrame(int) override {}
  void EndFrame() override {}
};

void Quiet(const char*) {}

struct Setup {
  std::string dir;
  picConfig pictures{256, 256, 4, 0, nullptr};  // the library keeps its address
  std::vector<uint8_t> pictureMemory;
  pum_cDisplayList2D* list = nullptr;

  Setup() {
    char pattern[] = "/tmp/fenzo_fuzz_atlas_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dir = pattern;
    kwDataFileSetDir((dir + "/").c_str());
    kwSetErrorHandler(Quiet);
    core_ParamPoolInit(4000, true);
    if (!picMemSize(&pictures)) std::abort();
    pictureMemory.assign(pictures.memSize, 0);
    pictures.memBase = pictureMemory.data();
    if (!picInit(&pictures)) std::abort();
    g_pumDisplaySystem = new Display;
    new pum_cGLRasteriserMgr;  // lives for the run
    list = static_cast<pum_cDisplayList2D*>(pum_cRasteriser::CreateDisplayList(1));
  }

  ~Setup() {
    for (const char* name : {"p_0.tga", "p_1.tga", "a.tex"}) std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
  }

  void Write(const std::string& name, const uint8_t* bytes, size_t size) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(bytes, 1, size, f);
    std::fclose(f);
  }

  // A grey TGA of that size; 0 wide or high is a header the reader refuses.
  void WritePicture(const std::string& name, int width, int height) {
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 2, tga[12] = static_cast<uint8_t>(width), tga[14] = static_cast<uint8_t>(height), tga[16] = 32,
    tga[17] = 0x28;
    tga.resize(tga.size() + static_cast<size_t>(width) * height * 4, 0x80);
    Write(name, tga.data(), tga.size());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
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
  if (g_pumDisplaySystem->GetCache(kwCacheTextureAtlases)->Count() != 0 || g_pumDisplaySystem->GetTextureMgr()->Count() != 0)
    std::abort();
  return 0;
}
