// Texts on screen: bitmap fonts read from the font table "Fontes.bin" (each
// font an atlas whose frames are its glyphs, with a character map saying
// which character each frame shows) and the text item ("2DText"), which lays
// a text out into one child node per visible glyph: escapes for line breaks
// and font changes, word wrap inside a zone, justification, gaps.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/framework/framework.h"
#include "engine/scene/scene_node.h"

class core_cParamFile;
class pum_cBoundedNode;
class pum_cFrameSetEx;

// One font: a frame set per glyph (all of the font's atlas, frame i selected).
class pum_cFontSet : public pum_cResource {
 public:
  pum_cFontSet(pum_cNamedRegistry* table, const char* label) : pum_cResource(table, label) {}
  ~pum_cFontSet() override { Unload(); }

  // Glyph frame sets of the atlas "FrameSet" names, from the current display
  // list, resident; "UseOffsetX" 1: hot-spot x 0. With nine glyphs or more,
  // glyph 0 takes glyph 8's metrics. map: byte i is frame i's character.
  void Load(const char* name, const core_cParamList* params, const uint8_t* map, uint32_t mapSize);
  // Every glyph no longer resident and released; the array emptied.
  void Unload() override;
  // The glyph whose map byte is c (first match, over min(map size, glyph
  // count)); glyph 0 when none does; null without glyphs.
  pum_cFrameSetEx* GetFontFor(uint8_t c) const;
  int GetMaxWidth() const { return maxWidth_; }
  int GetMinWidth() const { return minWidth_; }
  int GetAverageWidth() const { return averageWidth_; }
  int GetHeight() const { return height_; }
  int GetGlyphCount() const { return static_cast<int>(glyphs_.size()); }
  // The face's own word space in texels, when the font table gives one; 0:
  // texts space words by half the widest glyph.
  int GetSpaceWidth() const { return spaceWidth_; }
  // Outside 1..4096 it is ignored (0).
  void SetSpaceWidth(int width) { spaceWidth_ = width > 0 && width <= 4096 ? width : 0; }

 private:
  core_cString map_;
  std::vector<uint8_t> mapBytes_;
  std::vector<pum_cFrameSetEx*> glyphs_;
  uint8_t glyphOf_[256] = {};  // the first glyph of each character (0: none); layouts look up every character
  int32_t maxWidth_ = 0, minWidth_ = 0, averageWidth_ = 0, height_ = 0;
  int32_t spaceWidth_ = 0;
};

// The fonts of the program, from "Fontes.bin"; font sets made on first use and
// shared by label.
class pum_cFontTable : public pum_cNamedRegistry {
 public:
  struct Entry {
    core_cString label;
    core_cString atlas;
    const uint8_t* map;
    uint32_t mapSize;
    int32_t spaceWidth;  // the font node's "SpaceWidth"; 0 without one
  };
  // Reads the file; an unreadable one leaves the table empty.
  explicit pum_cFontTable(const char* fileName);
  // Unloads and deletes the font sets still made.
  ~pum_cFontTable() override;

  // The label's font set with one more reference; null for a label the file
  // does not have.
  virtual pum_cFontSet* GetFontSet(const char* label, const core_cParamList* params);
  int GetFontCount() const { return static_cast<int>(fonts_.size()); }
  const Entry* GetEntry(int i) const { return i >= 0 && i < GetFontCount() ? &fonts_[static_cast<size_t>(i)] : nullptr; }

 private:
  core_cParamFile* file_ = nullptr;
  std::vector<Entry> fonts_;
};

// The parameters of a text effect; each mode reads its own. Positions are in
// the text's own coordinates, where its glyphs were laid out.
struct pum_sTextEffect {
  // Lenses: a glyph whose middle lies within the radius of the centre (in x for
  // the horizontal lens, in both axes for the circular one) is scaled by
  // 1 + amplitude * sin(closeness * pi / 2), closeness 1 at the centre and 0 at
  // the radius, and drawn at depth 100 * closeness.
  float centreX = 0.0f, centreY = 0.0f, radius = 0.0f, amplitude = 0.0f;
  // Ticker: after `delay` frames every glyph moves by the velocity each frame; one
  // leaving the left bound re-enters at the right; glyphs not wholly inside the
  // bounds are hidden (a pair with right <= left, or bottom <= top, bounds
  // nothing); it ends when the first glyph passes stopX, the glyphs staying put.
  float velocityX = 0.0f, velocityY = 0.0f;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f, stopX = 0.0f;
  int delay = 0;
  // Reveal: one more glyph shown every `interval` frames (at least 1), each
  // growing by scaleStep a frame up to 1 (at once for a step of 0 or less); it
  // ends when the last glyph reaches 1.
  int interval = 1;
  float scaleStep = 0.1f;
};

class pum_c2DText : public pum_c2DNode {
 public:
  enum { kMaxFonts = 4 };
  enum { kEffectNone = 0, kEffectLens = 1, kEffectCircularLens = 2, kEffectTicker = 3, kEffectReveal = 4 };
  pum_c2DText(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
      : pum_c2DNode(factory, name, params) {}
  ~pum_c2DText() override {}

  // Runs the current effect (the task's work word; 0 after every load).
  void Update() override;
  // The node load; counts reset; the fonts ("Fnt", else the "Fonte" nodes of
  // the user value's parameter node); zone, gaps, justification; then
  // "DicoText" or "Text". True.
  bool Load(bool reload) override;
  // Stops the task (its glyph nodes go with its node), then releases the fonts.
  void Exit() override;

  // append false: slot 0 (what it held released); true: the next free slot.
  // A null font set changes nothing. 44 to the parent; the text laid out again.
  void SetFont(bool append, const char* label, const core_cParamList* params = nullptr);
  // The dictionary's text for the key, else the text itself, laid out.
  void SetText(const char* text, bool escapes);
  // Lays the text out; 43 to the parent with (this, notify).
  void Rebuild(const char* text, bool escapes, bool notify);
  const char* GetText() const { return text_.GetText(); }
  void SetJustify(int x, int y) { justifyX_ = static_cast<int16_t>(x), justifyY_ = static_cast<int16_t>(y); }
  void SetTextZone(int width, int height) { zoneWidth_ = static_cast<int16_t>(width), zoneHeight_ = static_cast<int16_t>(height); }
  void SetInterChar(int n) { interChar_ = static_cast<int16_t>(n); }
  void SetInterLine(int n) { interLine_ = static_cast<int16_t>(n); }
  // Ends the current effect (the glyphs back where the layout put them), then
  // starts this one from the layout; a mode outside 0 to 4 is none. A new
  // layout starts the running effect again.
  void SetEffect(int mode, const pum_sTextEffect& parameters);
  int GetEffect() const { return workWord; }
  // The widest line of the last layout.
  int GetWrapWidth() const { return wrapWidth_; }
  int GetTextHeight() const { return textHeight_; }
  int GetFontCount() const { return fontCount_; }
  pum_cFontSet* GetFont(int slot) const { return slot >= 0 && slot < kMaxFonts ? fonts_[slot] : nullptr; }
  // Glyph nodes in use by the last layout, and all made.
  int GetGlyphCount() const { return glyphCount_; }
  int GetGlyphCapacity() const { return static_cast<int>(glyphs_.size()); }
  pum_cBoundedNode* GetGlyph(int i) const { return glyphs_[static_cast<size_t>(i)]; }

 private:
  void SelectFont(pum_cFontSet* font);
  // The next character at pos (escapes followed, font changes made); 0 at the end.
  uint8_t NextChar(size_t& pos, bool escapes, bool& forced);
  int Advance(uint8_t c) const;
  // New glyph nodes when the text does not fit those made.
  void MakeGlyphs(size_t length);
  void DestroyGlyphs();
  void ReleaseFonts();
  // The effect's start from the layout, and the glyphs given back to it.
  void StartEffect();
  void RestoreLayout();
  void UpdateLens(bool circular);
  void UpdateTicker();
  void UpdateReveal();

  pum_cFontSet* fonts_[kMaxFonts] = {nullptr, nullptr, nullptr, nullptr};
  pum_cFontSet* font_ = nullptr;
  core_cString text_;
  int glyphCount_ = 0;
  int16_t justifyX_ = 0, justifyY_ = 3;
  int16_t fontCount_ = 0;
  int32_t glyphWidth_ = 0, glyphHeight_ = 0, spaceAdvance_ = 0;
  int16_t wrapWidth_ = 0, textHeight_ = 0, interChar_ = 0, interLine_ = 0;
  int16_t zoneWidth_ = 0, zoneHeight_ = 0;
  std::vector<pum_cBoundedNode*> glyphs_;
  // The effect, and the layout it started from (glyph places and sizes).
  pum_sTextEffect effect_;
  struct Placed {
    float x, y;
    int width, height;
  };
  std::vector<Placed> placed_;
  int effectFrame_ = 0, revealed_ = 0;
  bool effectRefresh_ = false;
};

using pum_c2DTextFactory = pum_cTaskFactoryOf<pum_c2DText>;
