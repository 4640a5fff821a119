// Fonts, the font table and the text item.
#include "engine/scene/text_item.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/framework/framework.h"
#include "engine/scene/bounded_node.h"
#include "engine/scene/display_list.h"
#include "engine/scene/frame_set.h"

namespace {

// Under this many glyphs a font has no glyph 8 to lend glyph 0 its metrics.
constexpr int kMetricsGlyph = 8;

// Half of n rounded down (toward minus infinity).
int FloorHalf(int n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); }

// Gives up the font's hold on a glyph. One still attached to a node lives on until that node drops
// it; one with no references is destroyed here, through its factory if it has one, since no later
// release would do it.
void DestroyGlyph(pum_cFrameSetEx* glyph) {
  glyph->SetResident(false);
  if (glyph->GetRefCount() > 0) return;  // the last node to drop it destroys it
  if (pum_cResourceMgr* factory = glyph->GetFactory()) {
    factory->DestroyResource(glyph);
  } else {
    glyph->Unload();
    delete glyph;
  }
}

}  // namespace

// Every glyph is a frame set of its own over the same atlas, fixed on one frame. They are made
// unshared because SelectFrame changes the whole frame set, and one shared by all would show the
// same character everywhere.
void pum_cFontSet::Load(const char* name, const core_cParamList* params, const uint8_t* map, uint32_t mapSize) {
  Unload();
  // The map is copied, so the caller's bytes need not outlive the call. A null map gives an empty
  // one whatever mapSize says, and then every character shows glyph 0.
  mapBytes_.assign(map, map + (map ? mapSize : 0));
  pum_cDisplayList2D* list = kwGetDisplay();
  if (!list) return;
  // The value 1, also the default of a list without the key, sets the horizontal hot spot to 0.
  // Any other value, or no list at all, keeps the one of the atlas.
  const bool noOffsetX = params && params->GetInt("UseOffsetX", 1) == 1;
  // The first frame set tells how many frames the atlas has, then serves as glyph 0.
  pum_cFrameSetEx* first = list->CreateFrameSetEx(name, params, false);
  if (!first) return;
  const int count = first->GetFrameCount();
  for (int i = 0; i < count; ++i) {
    pum_cFrameSetEx* glyph = i == 0 ? first : list->CreateFrameSetEx(name, params, false);
    if (!glyph) break;
    // Resident keeps a glyph alive while no text shows it; DestroyGlyph takes the mark off again.
    glyph->SetResident(true);
    glyph->SelectFrame(i);
    if (i > 0 && noOffsetX) glyph->SetMetrics(glyph->GetFrameWidth(), glyph->GetFrameHeight(), 0, glyph->GetHotSpotY());
    glyphs_.push_back(glyph);
  }
  // With no frames the first set never entered glyphs_, so Unload would not reach it and it has to
  // be destroyed here.
  if (glyphs_.empty()) {
    DestroyGlyph(first);
    return;
  }
  // The widths are measured before glyph 0 takes over glyph 8's metrics, so they count glyph 0 at
  // its own size.
  int64_t sum = 0;
  maxWidth_ = height_ = 0;
  minWidth_ = glyphs_[0]->GetFrameWidth();
  for (pum_cFrameSetEx* g : glyphs_) {
    maxWidth_ = std::max(maxWidth_, g->GetFrameWidth());
    minWidth_ = std::min(minWidth_, g->GetFrameWidth());
    height_ = std::max(height_, g->GetFrameHeight());
    sum += g->GetFrameWidth();
  }
  averageWidth_ = static_cast<int32_t>(sum / static_cast<int64_t>(glyphs_.size()));
  // Glyph 0 stands in for characters the map lacks, so the metrics it borrows decide the room they
  // take.
  if (static_cast<int>(glyphs_.size()) > kMetricsGlyph) {
    const pum_cFrameSetEx* m = glyphs_[kMetricsGlyph];
    glyphs_[0]->SetMetrics(m->GetFrameWidth(), m->GetFrameHeight(), m->GetHotSpotX(), m->GetHotSpotY());
  }
  // Backwards, so that the first match is the one kept; past 255 frames the
  // index does not fit and GetFontFor scans.
  const size_t n = std::min(mapBytes_.size(), glyphs_.size());
  // For the map "ABA", A is first set to 2, then B to 1, then A to 0. Entries not in the map keep
  // the 0 that Unload wrote.
  for (size_t i = std::min<size_t>(n, 256); i-- > 0;) glyphOf_[mapBytes_[i]] = static_cast<uint8_t>(i);
}

void pum_cFontSet::Unload() {
  for (pum_cFrameSetEx* g : glyphs_) DestroyGlyph(g);
  glyphs_.clear();
  std::fill(std::begin(glyphOf_), std::end(glyphOf_), uint8_t{0});
}

pum_cFrameSetEx* pum_cFontSet::GetFontFor(uint8_t c) const {
  if (glyphs_.empty()) return nullptr;
  const size_t n = std::min(mapBytes_.size(), glyphs_.size());
  // Up to 256 glyphs every index fits the one-byte table, 255 being the highest.
  if (n <= 256) return glyphs_[glyphOf_[c]];
  for (size_t i = 0; i < n; ++i)
    if (mapBytes_[i] == c) return glyphs_[i];
  return glyphs_[0];
}

// The file object is kept for the table's life because the font entries point at map bytes inside
// its tree. Every child of the root counts as a font, up to "NbFonte".
pum_cFontTable::pum_cFontTable(const char* fileName) {
  file_ = new core_cParamFile;
  if (!file_->Load(fileName, false) || !file_->GetTree()) return;
  const core_cParamNode* root = file_->GetTree();
  const int declared = root->GetInt("NbFonte", 0);
  int i = 0;
  for (const core_cParamNode* font = root->GetChild(); font && i < declared; font = font->GetNext(), ++i) {
    const core_cParamNode* map = font->GetChild();
    fonts_.push_back({core_cString(font->GetString("Label", "NULL")), core_cString(font->GetString("TexFile", "NULL")),
                        map ? map->GetData() : nullptr, map ? map->GetDataSize() : 0, font->GetInt("SpaceWidth", 0)});
  }
}

pum_cFontTable::~pum_cFontTable() {
  // Unlink has to come before the delete, as it moves entries_ on to the next set. Reference
  // counts are not consulted, so texts must have released their fonts by now.
  while (entries_) {
    pum_cResource* set = static_cast<pum_cResource*>(entries_);
    set->Unlink(&entries_);
    set->Unload();
    delete set;
  }
  delete file_;
}

// Each successful call adds a reference that the caller must release. The parameters count only
// when the set is first made: a later call for the same label gets the existing set, whatever its
// "UseOffsetX".
pum_cFontSet* pum_cFontTable::GetFontSet(const char* label, const core_cParamList* params) {
  if (!label) return nullptr;
  if (pum_cResource* made = Find(label)) {
    made->AddRef();
    return static_cast<pum_cFontSet*>(made);
  }
  for (const Entry& e : fonts_) {
    if (std::strcmp(e.label.GetText(), label) != 0) continue;
    core_cParamList list;
    list.Set("FrameSet", e.atlas.GetText());
    list.Set("UseOffsetX", core_cString(params ? params->GetInt("UseOffsetX", 1) : 1).GetText());
    pum_cFontSet* set = new pum_cFontSet(this, label);
    set->Load(label, &list, e.map, e.mapSize);
    set->SetSpaceWidth(e.spaceWidth);
    Add(set);
    set->AddRef();
    return set;
  }
  return nullptr;
}

pum_cFontSet* kwGetFont(const char* label, const core_cParamList* argument) {
  pum_cFontTable* table = kwGetFontTable();
  return table ? table->GetFontSet(label, argument) : nullptr;
}

bool pum_c2DText::Load(bool reload) {
  // The effect is undone before anything is reloaded, while placed_ still describes the glyph
  // nodes.
  if (workWord != kEffectNone) RestoreLayout();
  pum_c2DNode::Load(reload);
  workWord = kEffectNone;
  effectRefresh_ = false;
  // A reload keeps the glyph nodes for the next layout, hidden until then.
  for (pum_cBoundedNode* g : glyphs_) g->visible = 0;
  glyphCount_ = 0;
  zoneWidth_ = zoneHeight_ = interChar_ = interLine_ = 0;
  const char* fnt = params.GetString("Fnt", "");
  if (*fnt) {
    SetFont(false, fnt);
  } else if (userValue) {
    // Here userValue is the address of a parameter node. Its "Fonte" siblings are added in order,
    // and that order gives the numbers by which the text switches fonts.
    for (const core_cParamNode* n = reinterpret_cast<const core_cParamNode*>(userValue); n; n = n->GetNext())
      if (std::strcmp(n->GetName(), "Fonte") == 0) SetFont(true, n->GetString("Fnt", ""));
  }
  zoneWidth_ = static_cast<int16_t>(params.GetInt("TextZoneWidth", 0));
  zoneHeight_ = static_cast<int16_t>(params.GetInt("TextZoneHeight", 0));
  interChar_ = static_cast<int16_t>(params.GetInt("InterChar", 0));
  interLine_ = static_cast<int16_t>(params.GetInt("InterLine", 0));
  justifyX_ = static_cast<int16_t>(params.GetInt("JustifyX", 0));
  justifyY_ = static_cast<int16_t>(params.GetInt("JustifyY", 3));
  const char* dico = params.GetString("DicoText", "");
  if (*dico) {
    SetText(dico, true);
  } else {
    const char* text = params.GetString("Text", "");
    if (*text) Rebuild(text, true, true);
  }
  return true;
}

void pum_c2DText::Exit() {
  pum_c2DNode::Exit();
  glyphs_.clear();  // they went with the node
  placed_.clear();
  glyphCount_ = 0;
  workWord = kEffectNone;
  // The fonts go last, after the nodes that showed their glyphs.
  ReleaseFonts();
}

void pum_c2DText::ReleaseFonts() {
  for (pum_cFontSet*& f : fonts_) {
    if (f) f->Release();
    f = nullptr;
  }
  // font_ only points at one of the fonts just released and holds no reference of its own, so it
  // is cleared without a Release.
  font_ = nullptr;
  fontCount_ = 0;
}

void pum_c2DText::SelectFont(pum_cFontSet* font) {
  font_ = font;
  glyphWidth_ = font ? font->GetMaxWidth() : 0;
  glyphHeight_ = font ? font->GetHeight() : 0;
  // Half the widest glyph suits fonts of even widths; a proportional face's
  // widest (a per mille sign) is far wider than its own space.
  const int space = font && font->GetSpaceWidth() > 0 ? font->GetSpaceWidth() : glyphWidth_ / 2;
  // interChar_ is read at this moment, so a new value reaches the spaces only with the next
  // SelectFont; Rebuild starts with one.
  spaceAdvance_ = interChar_ + space;
}

void pum_c2DText::SetFont(bool append, const char* label, const core_cParamList* fontParams) {
  // The new font is fetched before the old one is released, so setting the same label again does
  // not let its count drop in between. An unknown label leaves fonts and layout as they were.
  pum_cFontSet* font = kwGetFont(label, fontParams);
  if (!font) return;
  int slot = 0;
  if (append) {
    while (slot < kMaxFonts && fonts_[slot]) ++slot;
    // With every slot taken, the reference just obtained is given back.
    if (slot == kMaxFonts) {
      font->Release();
      return;
    }
  }
  if (fonts_[slot]) fonts_[slot]->Release();
  fonts_[slot] = font;
  SendToParent(kwMsgFontChosen, reinterpret_cast<intptr_t>(font), 0, 0);
  fontCount_ = 0;
  for (pum_cFontSet* f : fonts_) fontCount_ += f ? 1 : 0;
  SelectFont(fonts_[0]);
  // Rebuild assigns its argument to text_, so it gets a copy and not text_'s own buffer.
  const core_cString again(text_);
  Rebuild(again.GetText(), true, true);
}

// Text without a translation is laid out as it stands, so both dictionary keys and plain text may
// be passed. Null empties the item.
void pum_c2DText::SetText(const char* text, bool escapes) {
  const char* translated = text ? kwTranslate(text) : nullptr;
  Rebuild(translated ? translated : text, escapes, true);
}

// Returns the next character to show and moves pos past it, or 0 at the end. Font codes on the way
// are carried out by SelectFont, so reading the text changes the current font. forced is only ever
// set here; the caller clears it before each use.
uint8_t pum_c2DText::NextChar(size_t& pos, bool escapes, bool& forced) {
  const char* s = text_.GetText();
  const size_t length = static_cast<size_t>(text_.GetLength());
  while (pos < length) {
    const uint8_t c = static_cast<uint8_t>(s[pos++]);
    if (escapes && c == '\\' && pos < length) {
      const uint8_t e = static_cast<uint8_t>(s[pos++]);
      if (e == 'n') {
        forced = true;
        return ' ';
      }
      // With two fonts, "\2" selects fonts_[1], while "\3" has no font to select and shows the
      // character 3.
      if (e >= '1' && e <= '4' && e - '0' <= fontCount_ && fonts_[e - '1']) {
        SelectFont(fonts_[e - '1']);
        continue;
      }
      return e;  // "\\" and any other escaped character show that character
    }
    if (escapes && c >= 1 && c <= fontCount_ && fonts_[c - 1]) {
      SelectFont(fonts_[c - 1]);
      continue;
    }
    if (escapes && c == 10) {
      forced = true;
      return ' ';
    }
    return c;
  }
  return 0;
}

int pum_c2DText::Advance(uint8_t c) const {
  // An underscore is as wide as a space and draws nothing, but it does not end a word, so words
  // joined by it stay on one line.
  if (c == ' ' || c == '_') return spaceAdvance_;
  const pum_cFrameSetEx* glyph = font_ ? font_->GetFontFor(c) : nullptr;
  return (glyph ? glyph->GetFrameWidth() : 0) + interChar_;
}

void pum_c2DText::DestroyGlyphs() {
  for (pum_cBoundedNode* g : glyphs_) g->DestroySubtree();
  glyphs_.clear();
}

// Nodes are only added, so a shorter text reuses those it has. The byte length is enough, since no
// byte gives more than one glyph and spaces and codes give none. Without a display list glyphs_
// stays empty and Rebuild places nothing.
void pum_c2DText::MakeGlyphs(size_t length) {
  if (length <= glyphs_.size()) return;
  DestroyGlyphs();
  pum_cBoundedNode* node = GetNode();
  pum_cDisplayList2D* list = node ? static_cast<pum_cDisplayList2D*>(node->GetOwner()) : nullptr;
  if (!list) return;
  for (size_t i = 0; i < length; ++i) {
    pum_cBoundedNode* g = list->CreateNode(0.0f, 0.0f, 0, 1.0f, 1.0f);
    node->LinkChild(g);
    g->visible = 0;
    glyphs_.push_back(g);
  }
}

// Lays the text out line by line in two passes: one measures how many words fit, the other places
// their glyphs once the width, and so the starting x, is known. Both read through NextChar, so
// font switches inside a line happen twice, and the font has to be put back between the passes.
void pum_c2DText::Rebuild(const char* text, bool escapes, bool notify) {
  if (!text) text = "";
  if (glyphs_.empty() && !*text) {
    text_.Set(text);
    return;
  }
  text_.Set(text);
  glyphCount_ = 0;
  int widest = 0, y = 0;
  if (fonts_[0]) {
    const size_t length = static_cast<size_t>(text_.GetLength());
    MakeGlyphs(length);
    SelectFont(fonts_[0]);
    const int wrap = zoneWidth_;
    int lastX = 0;
    size_t pos = 0;
    while (pos < length) {
      // Measure: whole words while they fit.
      const size_t lineStart = pos;
      pum_cFontSet* lineFont = font_;
      int lineWidth = 0;
      size_t lineEnd = pos;
      while (pos < length) {
        const size_t wordStart = pos;
        pum_cFontSet* wordFont = font_;
        int wordWidth = 0;
        bool forced = false;
        uint8_t c = 0;
        while ((c = NextChar(pos, escapes, forced)) != 0 && c != ' ') {
          wordWidth += Advance(c);
          if (forced) break;
        }
        // With a zone of 100 and 80 used, a word of 30 goes to the next line. A word wider than
        // the zone stays where it is, as no line would hold it; so a zone of 0 wraps no word that
        // has a width. The first word of a line always stays, which guarantees that each line
        // moves pos forward.
        if (lineWidth + wordWidth > wrap && wordWidth <= wrap) {
          pos = wordStart;
          // The word put back may have switched fonts, so its starting font returns along with its
          // position.
          SelectFont(wordFont);
          break;
        }
        lineWidth += wordWidth;
        lineEnd = pos;
        if (forced) break;
        if (pos < length) lineWidth += spaceAdvance_;
      }
      widest = std::max(widest, lineWidth);
      int x = lastX;  // another justification goes on where the last line ended
      if (justifyX_ == 0) x = 0;
      if (justifyX_ == 1) x = -lineWidth;
      // Rounding goes down for odd widths too: a line of 75 starts at -38, where plain division
      // would give -37.
      if (justifyX_ == 2) x = FloorHalf(-lineWidth);
      // Place the line's glyphs.
      const pum_cFontSet* after = font_;
      SelectFont(lineFont);
      bool forced = false;
      for (size_t p = lineStart; p < lineEnd;) {
        const uint8_t c = NextChar(p, escapes, forced);
        if (c == 0) break;
        // Spaces and underscores use up no node, so the first glyphCount_ nodes are exactly the
        // visible characters.
        if (c != ' ' && c != '_' && glyphCount_ < static_cast<int>(glyphs_.size())) {
          pum_cBoundedNode* g = glyphs_[static_cast<size_t>(glyphCount_++)];
          g->SetAttachment(font_->GetFontFor(c));
          g->visible = 1;
          g->SetPos(static_cast<float>(x), static_cast<float>(y));
        }
        x += Advance(c);
      }
      SelectFont(const_cast<pum_cFontSet*>(after));
      lastX = x;
      // The step down uses the height of the font in force at the end of the line.
      y += interLine_ + glyphHeight_;
      // The test follows the placing, so the line that crosses the limit is still shown. With a
      // zone of 50 and lines of 20, y goes 20, 40, 60 and three lines appear; a zone of 0 gives
      // one line.
      if (zoneHeight_ < y) break;
    }
  }
  wrapWidth_ = static_cast<int16_t>(widest);
  textHeight_ = static_cast<int16_t>(fonts_[0] ? y - glyphHeight_ : 0);
  int lift = 0;
  // The value 2 raises the text by half its height, 0 and 1 by all of it. Others, the default 3
  // among them, leave the first line at y 0.
  if (justifyY_ == 2) lift = textHeight_ / 2;
  if (justifyY_ == 0 || justifyY_ == 1) lift = textHeight_;
  if (lift)
    for (int i = 0; i < glyphCount_; ++i) glyphs_[static_cast<size_t>(i)]->SetY(glyphs_[static_cast<size_t>(i)]->y - lift);
  for (size_t i = static_cast<size_t>(glyphCount_); i < glyphs_.size(); ++i) glyphs_[i]->visible = 0;
  // A running effect still holds the positions of the former layout; the flag makes the next
  // Update start it afresh on the new one.
  effectRefresh_ = workWord != kEffectNone;
  SendToParent(kwMsgTextEvent, reinterpret_cast<intptr_t>(this), notify ? 1 : 0, 0);
}

// The former effect is undone first, so that the new one records the glyphs where the layout put
// them. A mode outside the known range just ends the effect.
void pum_c2DText::SetEffect(int mode, const pum_sTextEffect& parameters) {
  if (workWord != kEffectNone) RestoreLayout();
  effect_ = parameters;
  // UpdateReveal takes a remainder by the interval, so it must not be 0.
  effect_.interval = std::max(1, effect_.interval);
  workWord = mode >= kEffectLens && mode <= kEffectReveal ? mode : kEffectNone;
  if (workWord != kEffectNone) StartEffect();
}

void pum_c2DText::StartEffect() {
  effectRefresh_ = false;
  effectFrame_ = revealed_ = 0;
  placed_.clear();
  // Only glyphs in use are recorded, and placed_[i] always belongs to glyphs_[i]. Scale, depth and
  // origin are reset here because Rebuild sets only position and visibility.
  for (int i = 0; i < glyphCount_; ++i) {
    pum_cBoundedNode* g = glyphs_[static_cast<size_t>(i)];
    const pum_cFrameSetEx* frame = static_cast<const pum_cFrameSetEx*>(g->GetAttachment());
    placed_.push_back({g->x, g->y, frame ? frame->GetFrameWidth() : 0, frame ? frame->GetFrameHeight() : 0});
    g->SetScale(1.0f, 1.0f);
    g->SetDepth(0);
    g->SetOrigin(0.0f, 0.0f, false);
    if (workWord == kEffectCircularLens) {
      // Scaled round their middle, so they grow in place.
      const Placed& p = placed_.back();
      g->SetOrigin(p.width / 2.0f, p.height / 2.0f, true);
      // The position now means the middle: a glyph 20 wide at x 100 is put at 110 and looks
      // unmoved.
      g->SetPos(p.x + p.width / 2.0f, p.y + p.height / 2.0f);
    }
    if (workWord == kEffectReveal) g->visible = 0;
  }
}

void pum_c2DText::RestoreLayout() {
  pum_cBoundedNode* node = GetNode();
  const bool relinked = workWord == kEffectCircularLens;
  // After a new layout the glyphs already stand where it put them.
  const size_t count = effectRefresh_ ? static_cast<size_t>(glyphCount_) : placed_.size();
  for (size_t i = 0; i < count && i < glyphs_.size(); ++i) {
    pum_cBoundedNode* g = glyphs_[i];
    g->SetScale(1.0f, 1.0f);
    g->SetDepth(0);
    g->SetOrigin(0.0f, 0.0f, false);
    if (!effectRefresh_) g->SetPos(placed_[i].x, placed_[i].y);
    // A ticker or a reveal may have hidden the glyph.
    g->visible = 1;
    // Back in the order the glyphs were made.
    if (relinked && node) {
      node->Detach(g);
      node->LinkChild(g);
    }
  }
  placed_.clear();
  effectRefresh_ = false;
  workWord = kEffectNone;
}

void pum_c2DText::Update() {
  if (workWord == kEffectNone) return;
  // This must precede the switch, as the effects index glyphs_ by placed_. A new layout thus
  // restarts the effect from its beginning, delay included.
  if (effectRefresh_) StartEffect();
  switch (workWord) {
    case kEffectLens: UpdateLens(false); break;
    case kEffectCircularLens: UpdateLens(true); break;
    case kEffectTicker: UpdateTicker(); break;
    case kEffectReveal: UpdateReveal(); break;
    default: break;
  }
}

void pum_c2DText::UpdateLens(bool circular) {
  const float kHalfPi = 1.57079632679f;
  std::vector<std::pair<float, size_t>> closeness;
  for (size_t i = 0; i < placed_.size(); ++i) {
    const Placed& p = placed_[i];
    // Distances use the recorded places, since the circular lens has shifted the nodes themselves
    // by half a glyph.
    const float dx = p.x + p.width / 2.0f - effect_.centreX, dy = p.y + p.height / 2.0f - effect_.centreY;
    const float distance = circular ? std::sqrt(dx * dx + dy * dy) : std::fabs(dx);
    const float near = effect_.radius > 0.0f && distance < effect_.radius ? 1.0f - distance / effect_.radius : 0.0f;
    // At half the radius near is 0.5, and an amplitude of 1 gives a scale of about 1.71 and a
    // depth of 50. At the centre the scale is 1 plus the amplitude; from the radius outward it is
    // 1.
    const float scale = 1.0f + effect_.amplitude * std::sin(near * kHalfPi);
    glyphs_[i]->SetScale(scale, scale);
    glyphs_[i]->SetDepth(static_cast<int32_t>(100.0f * near));
    closeness.push_back({near, i});
  }
  pum_cBoundedNode* node = GetNode();
  if (!circular || !node) return;
  // The nearest drawn last: linked first, each later one going before it.
  std::stable_sort(closeness.begin(), closeness.end(),
                   [](const std::pair<float, size_t>& a, const std::pair<float, size_t>& b) { return a.first > b.first; });
  // The stable sort keeps glyphs of equal closeness, such as all those outside the lens, in text
  // order from frame to frame.
  for (const auto& c : closeness) {
    node->Detach(glyphs_[c.second]);
    node->LinkChild(glyphs_[c.second]);
  }
}

void pum_c2DText::UpdateTicker() {
  // A delay of 3 lets three updates pass; the fourth moves the text.
  if (effectFrame_ < effect_.delay) {
    ++effectFrame_;
    return;
  }
  // A pair of edges limits the text only if the second is greater than the first; with both at 0
  // that direction is unbounded.
  const bool boundX = effect_.right > effect_.left, boundY = effect_.bottom > effect_.top;
  bool stop = placed_.empty();
  for (size_t i = 0; i < placed_.size(); ++i) {
    pum_cBoundedNode* g = glyphs_[i];
    float x = g->x + effect_.velocityX;
    const float y = g->y + effect_.velocityY;
    const int w = placed_[i].width, h = placed_[i].height;
    // The first glyph alone decides the end, tested before it may wrap round. Without horizontal
    // speed there is no end.
    if (i == 0)
      stop = effect_.velocityX < 0.0f ? x <= effect_.stopX : effect_.velocityX > 0.0f && x >= effect_.stopX;
    // A glyph fully past the left edge comes back at the right: with edges 0 and 200, width 10 and
    // x -12, it goes to 198 and stays hidden until it fits inside.
    if (boundX && x + w < effect_.left) x += w + effect_.right - effect_.left;
    g->SetPos(x, y);
    const bool inX = !boundX || (x >= effect_.left && x + w <= effect_.right);
    const bool inY = !boundY || (y >= effect_.top && y + h <= effect_.bottom);
    g->visible = inX && inY ? 1 : 0;
  }
  // The glyphs stay where they stopped: with no effect set, a later SetEffect does not call
  // RestoreLayout.
  if (stop) {
    placed_.clear();
    workWord = kEffectNone;
  }
}

void pum_c2DText::UpdateReveal() {
  const float step = effect_.scaleStep;
  auto grown = [step](float s) { return step > 0.0f ? std::min(1.0f, s + step) : 1.0f; };
  // Glyphs already shown grow before a new one is added, so the new one takes a single step in its
  // first update. A step of 0.25 gives 0.25, 0.5, 0.75 and 1; zero or less shows it at full size
  // at once.
  for (int i = 0; i < revealed_; ++i) {
    pum_cBoundedNode* g = glyphs_[static_cast<size_t>(i)];
    g->SetScale(grown(g->scaleX), grown(g->scaleY));
  }
  // With an interval of 3 glyphs appear at frames 0, 3 and 6.
  if (revealed_ < static_cast<int>(placed_.size()) && effectFrame_ % effect_.interval == 0) {
    pum_cBoundedNode* g = glyphs_[static_cast<size_t>(revealed_++)];
    g->SetScale(grown(0.0f), grown(0.0f));
    g->visible = 1;
  }
  ++effectFrame_;
  // The last glyph started last and all grow by the same step, so once it is at full size the
  // others are too.
  if (revealed_ == static_cast<int>(placed_.size()) &&
      (placed_.empty() || glyphs_[placed_.size() - 1]->scaleX >= 1.0f)) {
    placed_.clear();
    workWord = kEffectNone;
  }
}
