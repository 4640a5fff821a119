// Any bytes as "Fontes.bin" over fake atlases under the names the game's table
// uses: "fira.tex" and "firaBold.tex" with 12 glyphs, "firaBlack.tex" with 8 (too
// few to lend glyph 0 glyph 8's metrics), "street.tex" whose page does not load,
// "one.tex" with a single glyph. The table keeps an entry per font node it reads;
// each entry's font set is shared by its label and counted, maps every byte to
// one of its glyphs and keeps its widths in order (a font labelled "NULL", the
// name no registry finds, gets a set per call); a text item lays every byte
// out in the first font; all of it goes with the table. Seeds include
// font_builder's table of the game's fonts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "tests/scene/atlas_files.h"
#include "tests/scene/headless_scene.h"

namespace {

struct FontSetup : headless::Setup {
  FontSetup() : Setup("/tmp/fenzo_fuzz_fonts_XXXXXX") {
    kwSetDisplay(list);
    kwRegisterBuiltinTaskClasses();
    kwRegisterSceneTaskClasses();
    WritePicture("glyphs.tga", 64, 64);
    Atlas("fira.tex", "glyphs.tga", 12);
    Atlas("firaBold.tex", "glyphs.tga", 12);
    Atlas("firaBlack.tex", "glyphs.tga", 8);
    Atlas("street.tex", "missing.tga", 12);
    Atlas("one.tex", "glyphs.tga", 1);
  }

  // Glyphs of widths 1 to 7 and heights 9 to 13 on one picture.
  void Atlas(const char* name, const char* picture, int glyphs) {
    std::vector<scenetest::Sprite> sprites;
    for (int i = 0; i < glyphs; ++i)
      sprites.push_back({0, 4 * i, 0, static_cast<uint16_t>(1 + i % 7), static_cast<uint16_t>(9 + i % 5), 0, 0});
    const std::vector<uint8_t> bytes = paramtest::File(scenetest::AtlasTree(
        {{"NbGfxFile", "1"}, {"NbSprites", std::to_string(glyphs)}}, {picture}, scenetest::SpriteBytes(sprites)));
    Write(name, bytes.data(), bytes.size());
  }
};

// The font set of the label, used as the text item uses it, then released.
void UseFont(pum_cFontTable* table, const char* label) {
  pum_cFontSet* set = table->GetFontSet(label, nullptr);
  if (!set) return;
  // "NULL" is a name no registry finds: each call makes a set of its own.
  const bool unnamed = std::string(label) == "NULL";
  pum_cFontSet* again = table->GetFontSet(label, nullptr);
  if (!again || (unnamed ? again == set || set->GetRefCount() != 1 : again != set || set->GetRefCount() < 2))
    std::abort();
  const int glyphs = set->GetGlyphCount();
  for (int c = 0; c < 256; ++c)
    if ((set->GetFontFor(static_cast<uint8_t>(c)) != nullptr) != (glyphs > 0)) std::abort();
  if (glyphs > 0 && !(set->GetMinWidth() <= set->GetAverageWidth() && set->GetAverageWidth() <= set->GetMaxWidth()))
    std::abort();
  set->Release();
  again->Release();
}

// Every byte from 1 to 255, escapes followed, laid out in the font of the label.
void LayOut(const char* label) {
  core_cParamList none;
  pum_cTask* root = kwCreateTask("Root", "2DNode", &none);
  kwSetRootTask(root);
  root->Init(false);
  core_cParamList params("TextZoneWidth=40 TextZoneHeight=200 JustifyX=2 JustifyY=2");
  params.Set("Fnt", label);
  auto* text = static_cast<pum_c2DText*>(root->CreateChild("t", "2DText", 1, &params, true, 0));
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  text->Rebuild(all.c_str(), true, false);
  if (text->GetGlyphCount() > text->GetGlyphCapacity() || text->GetGlyphCapacity() > 255) std::abort();
  text->Rebuild("\\2\\n\\\\_x", true, false);
  kwSetRootTask(nullptr);
  root->Destroy();
  delete root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FontSetup setup;
  setup.Write("Fontes.bin", data, size);
  auto* table = new pum_cFontTable("Fontes.bin");
  kwSetFontTable(table);
  for (int i = 0; i < table->GetFontCount() && i < 8; ++i) {
    const pum_cFontTable::Entry* e = table->GetEntry(i);
    if (!e || (e->mapSize > 0 && !e->map)) std::abort();
    UseFont(table, e->label.GetText());
  }
  if (table->GetFontCount() > 0) LayOut(table->GetEntry(0)->label.GetText());
  kwSetFontTable(nullptr);
  delete table;
  if (!headless::Setup::NothingLeft()) std::abort();
  return 0;
}
