// font_builder: draws bitmap fonts with FreeType into texture atlases and writes the
// font table that names them.
//
//   font_builder [--list FILE] [--depfile FILE] -o OUT_DIR SOURCE
//
// Source, one font a line ("#" starts a comment):
//   font LABEL FACE LINE_HEIGHT [size N] [flip] [outline N] [fallback FACE]
// FACE is a font file FreeType reads (relative to the source unless absolute; quoted
// when it holds blanks). Each font
// gets OUT_DIR/LABEL.tex and its pages: frame 0 is the blank (32), then every CP1252 code
// the code page defines from 33 to 255 in code order (not 127). Glyphs are drawn
// anti-aliased in white with their coverage in alpha (over a dark border N texels wide
// with outline), at the size whose ascent + descent is LINE_HEIGHT (or N with size, the
// face's line then centred in the cell, for narrower glyphs on the same line); a cell is the glyph's
// advance wide and the line tall, hot spot (0, 0), ink outside the cell clipped; flip
// stores the cells upside down (for texts the game draws flipped in y). A character the
// face lacks is drawn from the fallback face, sized the same way on the same baseline.
// OUT_DIR/Fontes.bin lists the fonts: the root's "NbFonte", then per font a node with
// "Label", "TexFile" and "SpaceWidth" (the blank's width: texts space words by it) whose
// data child is the character map (byte i = the code of frame i). --list writes every path written, --depfile a make rule naming the source and
// the faces. The same inputs give the same bytes; an
// error stops with the source line and exit status 1, leaving nothing written.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "tools/lib/tool_lib.h"

namespace {

using Source = tools::SourcePosition;

constexpr int kFirstCode = 32;  // the blank, frame 0

struct FontLine {
  std::string label;
  std::string face;
  std::string fallback;
  int lineHeight = 0;
  int size = 0;  // ascent + descent of the face; 0: the line height
  bool flip = false;
  int outline = 0;
  int line = 0;
};

// Unicode of each CP1252 code, from the engine's own mapping (0: the code page has none).
uint32_t UnicodeOf(int code) {
  static std::vector<uint32_t> table;
  if (table.empty()) {
    table.assign(256, 0);
    for (uint32_t u = 1; u < 0x2200; ++u) {
      const int c = kwCp1252FromUnicode(u);
      if (c >= 0 && c < 256) table[c] = u;
    }
  }
  return table[code & 255];
}

// The codes drawn, in frame order.
std::vector<int> DrawnCodes() {
  std::vector<int> codes{kFirstCode};
  for (int c = kFirstCode + 1; c <= 255; ++c)
    if (c != 127 && UnicodeOf(c) != 0) codes.push_back(c);
  return codes;
}

bool IsLabelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool ParseFont(Source& src, const std::vector<std::string>& words, FontLine& font) {
  if (words.size() < 4)
    return src.Fail("expected \"font LABEL FACE LINE_HEIGHT [size N] [flip] [outline N] [fallback FACE]\"");
  font.label = words[1];
  font.line = src.line;
  if (font.label.empty() || font.label.size() > 64)
    return src.Fail("a label has 1 to 64 characters");
  for (char c : font.label)
    if (!IsLabelChar(c)) return src.Fail("label " + font.label + " is not a file name of letters, digits, _ and -");
  font.face = tools::Relative(src.dir, words[2]);
  if (!src.Number(words[3], "line height", 4, 1024, font.lineHeight)) return false;
  for (size_t i = 4; i < words.size(); ++i) {
    if (words[i] == "size" && font.size == 0 && i + 1 < words.size()) {
      if (!src.Number(words[++i], "size", 4, font.lineHeight, font.size)) return false;
    } else if (words[i] == "flip" && !font.flip) {
      font.flip = true;
    } else if (words[i] == "outline" && font.outline == 0 && i + 1 < words.size()) {
      if (!src.Number(words[++i], "outline", 1, 64, font.outline)) return false;
    } else if (words[i] == "fallback" && font.fallback.empty() && i + 1 < words.size()) {
      font.fallback = tools::Relative(src.dir, words[++i]);
    } else {
      return src.Fail("unexpected \"" + words[i] + "\" (size N, flip, outline N and fallback FACE, once each)");
    }
  }
  return true;
}

bool Parse(Source& src, std::vector<FontLine>& fonts) {
  std::ifstream in(src.path);
  if (!in) return src.Fail("cannot be read");
  std::string raw;
  while (std::getline(in, raw)) {
    ++src.line;
    std::vector<std::string> words;
    if (!src.Words(raw, words)) return false;
    if (words.empty()) continue;
    if (words[0] != "font") return src.Fail("expected \"font\", not \"" + words[0] + "\"");
    FontLine font;
    if (!ParseFont(src, words, font)) return false;
    for (const FontLine& other : fonts)
      if (other.label == font.label) return src.Fail("label " + font.label + " given twice");
    fonts.push_back(font);
  }
  if (fonts.empty()) return src.Fail("the source lists no font");
  return true;
}

// The face's ascent and descent (font units, descent negative): the horizontal header's,
// which spans accented capitals (some faces' own line metrics, from their typographic
// values, would clip them), else FreeType's.
void Extent(FT_Face f, long& ascent, long& descent) {
  const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  ascent = hhea && hhea->Ascender > hhea->Descender ? hhea->Ascender : f->ascender;
  descent = hhea && hhea->Ascender > hhea->Descender ? hhea->Descender : f->descender;
}

// A face sized so that its ascent + descent is the line height.
struct Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

bool OpenFace(FT_Library library, const std::string& path, int lineHeight, Face& out, std::string& error) {
  if (FT_New_Face(library, path.c_str(), 0, &out.face) != 0) {
    out.face = nullptr;
    error = "FreeType cannot read the face " + path;
    return false;
  }
  FT_Face f = out.face;
  long ascent, descent;
  Extent(f, ascent, descent);
  const long span = ascent - descent;
  if (!FT_IS_SCALABLE(f) || span <= 0 || !f->charmap) {
    error = "face " + path + " is not a scalable face with a Unicode map";
    return false;
  }
  const FT_F26Dot6 size = (FT_F26Dot6)((long long)lineHeight * 64 * f->units_per_EM / span);
  if (FT_Set_Char_Size(f, 0, size, 72, 72) != 0) {
    error = "face " + path + " cannot be sized";
    return false;
  }
  return true;
}

// Where the baseline lies in a cell: the face's share of ascent in the line, rounded.
int Baseline(FT_Face f, int lineHeight) {
  long ascent, descent;
  Extent(f, ascent, descent);
  const long long span = ascent - descent;
  return (int)((2LL * lineHeight * ascent + span) / (2 * span));
}

// 8-bit coverage of a bitmap placed in a cell of w x h with its top-left at (left, top).
void Cover(const FT_Bitmap& bitmap, int left, int top, int w, int h, std::vector<uint8_t>& cell) {
  for (unsigned by = 0; by < bitmap.rows; ++by) {
    const int y = top + (int)by;
    if (y < 0 || y >= h) continue;
    const uint8_t* row = bitmap.buffer + (long)by * bitmap.pitch;
    for (unsigned bx = 0; bx < bitmap.width; ++bx) {
      const int x = left + (int)bx;
      if (x >= 0 && x < w) cell[(size_t)y * w + x] = row[bx];
    }
  }
}

struct Glyph {
  int advance = 0;
  std::vector<uint8_t> fill;    // coverage of the glyph, w x h
  std::vector<uint8_t> border;  // coverage of the glyph widened by the outline
};

bool DrawGlyph(FT_Library library, FT_Face face, FT_UInt index, int baseline, int lineHeight, int outline,
               Glyph& glyph, std::string& error) {
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    error = "FreeType cannot draw glyph " + std::to_string(index);
    return false;
  }
  FT_GlyphSlot slot = face->glyph;
  glyph.advance = (int)((slot->advance.x + 32) >> 6);
  const int w = glyph.advance, h = lineHeight;
  glyph.fill.assign((size_t)w * h, 0);
  Cover(slot->bitmap, slot->bitmap_left, baseline - slot->bitmap_top, w, h, glyph.fill);
  glyph.border.clear();
  if (outline == 0) return true;

  glyph.border.assign((size_t)w * h, 0);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) {
    error = "FreeType cannot load glyph " + std::to_string(index);
    return false;
  }
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return true;  // nothing to widen
  FT_Glyph shape = nullptr;
  FT_Stroker stroker = nullptr;
  bool ok = FT_Get_Glyph(face->glyph, &shape) == 0 && FT_Stroker_New(library, &stroker) == 0;
  if (ok) {
    FT_Stroker_Set(stroker, (FT_Fixed)outline * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    ok = FT_Glyph_StrokeBorder(&shape, stroker, false, true) == 0 &&
         FT_Glyph_To_Bitmap(&shape, FT_RENDER_MODE_NORMAL, nullptr, true) == 0;
  }
  if (ok) {
    FT_BitmapGlyph drawn = reinterpret_cast<FT_BitmapGlyph>(shape);
    Cover(drawn->bitmap, drawn->left, baseline - drawn->top, w, h, glyph.border);
  }
  if (stroker) FT_Stroker_Done(stroker);
  if (shape) FT_Done_Glyph(shape);
  if (!ok) error = "FreeType cannot widen glyph " + std::to_string(index);
  return ok;
}

// The cell's texels: white glyph over the black border, alpha the coverage of both.
tools::Image Compose(const Glyph& glyph, int lineHeight, bool flip) {
  tools::Image cell(glyph.advance, lineHeight);
  for (int y = 0; y < lineHeight; ++y) {
    const int to = flip ? lineHeight - 1 - y : y;
    for (int x = 0; x < glyph.advance; ++x) {
      const uint32_t g = glyph.fill[(size_t)y * glyph.advance + x];
      uint32_t texel;
      if (glyph.border.empty()) {
        texel = g << 24 | 0xFFFFFFu;
      } else {
        const uint32_t b = glyph.border[(size_t)y * glyph.advance + x];
        const uint32_t alpha = g + (b * (255 - g) + 127) / 255;
        const uint32_t grey = alpha ? (255 * g + alpha / 2) / alpha : 0;
        texel = alpha << 24 | grey << 16 | grey << 8 | grey;
      }
      cell.At(x, to) = texel;
    }
  }
  return cell;
}

// Draws every code of one font into cells; false with a reason.
bool DrawFont(FT_Library library, const FontLine& font, std::vector<tools::Image>& cells, std::string& error) {
  Face primary, fallback;
  const int size = font.size ? font.size : font.lineHeight;
  if (!OpenFace(library, font.face, size, primary, error)) return false;
  if (!font.fallback.empty() && !OpenFace(library, font.fallback, size, fallback, error)) return false;
  const int baseline = (font.lineHeight - size) / 2 + Baseline(primary.face, size);
  cells.clear();
  for (int code : DrawnCodes()) {
    const uint32_t unicode = UnicodeOf(code);
    FT_Face face = primary.face;
    FT_UInt index = FT_Get_Char_Index(face, unicode);
    if (index == 0 && fallback.face) {
      face = fallback.face;
      index = FT_Get_Char_Index(face, unicode);
    }
    if (index == 0) {
      char name[48];
      std::snprintf(name, sizeof name, "U+%04X (code 0x%02X)", unicode, code);
      error = "font " + font.label + ": " + name + " is in no face" + (font.fallback.empty() ? " (no fallback)" : "");
      return false;
    }
    Glyph glyph;
    if (!DrawGlyph(library, face, index, baseline, font.lineHeight, font.outline, glyph, error)) return false;
    cells.push_back(Compose(glyph, font.lineHeight, font.flip));
  }
  return true;
}

// spaceWidth: the blank's cell, the face's own advance of a space.
bool BuildFont(FT_Library library, const FontLine& font, const std::string& outDir, std::vector<std::string>& written,
               int& spaceWidth, std::string& error) {
  std::vector<tools::Image> cells;
  if (!DrawFont(library, font, cells, error)) return false;
  spaceWidth = cells.empty() ? 0 : cells[0].width;
  std::vector<tools::AtlasFrame> frames;
  for (const tools::Image& cell : cells) {
    tools::AtlasFrame f;
    f.image = &cell;
    f.width = cell.width;
    f.height = cell.height;
    frames.push_back(f);
  }
  tools::AtlasSettings settings;
  settings.filter = 1;
  std::vector<std::string> files;
  int failed = -1;
  const bool ok = tools::WriteAtlas(outDir + font.label + ".tex", frames, settings, files, failed, error);
  written.insert(written.end(), files.begin(), files.end());
  if (!ok) error = "font " + font.label + ": " + error;
  return ok;
}

tools::ParamNode FontTable(const std::vector<FontLine>& fonts, const std::vector<int>& spaceWidths) {
  tools::ParamNode root;
  root.name = "Fontes";
  root.Set("NbFonte", (long long)fonts.size());
  std::vector<uint8_t> map;
  for (int code : DrawnCodes()) map.push_back((uint8_t)code);
  for (size_t i = 0; i < fonts.size(); ++i) {
    const FontLine& font = fonts[i];
    tools::ParamNode& node = root.AddChild("Fonte");
    node.Set("Label", font.label);
    node.Set("TexFile", font.label + ".tex");
    node.Set("SpaceWidth", (long long)spaceWidths[i]);
    node.AddData("CharMap", map);
  }
  return root;
}

int Usage() {
  std::fprintf(stderr, "usage: font_builder [--list FILE] [--depfile FILE] -o OUT_DIR SOURCE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string outDir, source, list, depfile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-o" || arg == "--list" || arg == "--depfile") {
      if (++i >= argc) return Usage();
      (arg == "-o" ? outDir : arg == "--list" ? list : depfile) = argv[i];
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (source.empty()) {
      source = arg;
    } else {
      return Usage();
    }
  }
  if (outDir.empty() || source.empty()) return Usage();
  if (outDir.back() != '/') outDir += '/';

  Source src(source);
  std::vector<FontLine> fonts;
  if (!Parse(src, fonts)) {
    std::fprintf(stderr, "font_builder: %s\n", src.error.c_str());
    return 1;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    std::fprintf(stderr, "font_builder: FreeType does not start\n");
    return 1;
  }
  std::vector<std::string> written;
  std::string error;
  bool ok = true;
  std::vector<int> spaceWidths;
  for (const FontLine& font : fonts) {
    spaceWidths.push_back(0);
    if (!BuildFont(library, font, outDir, written, spaceWidths.back(), error)) {
      src.line = font.line;
      src.Fail(error);
      error = src.error;
      ok = false;
      break;
    }
  }
  FT_Done_FreeType(library);
  if (ok) {
    std::vector<uint8_t> table;
    const std::string path = outDir + "Fontes.bin";
    ok = tools::WriteParamTree(FontTable(fonts, spaceWidths), 4, table, error);
    ok = ok && tools::WriteFileAtomic(path, table, error);
    if (ok) written.push_back(path);
  }
  if (ok && !list.empty()) ok = tools::WriteFileList(list, written, error);
  if (ok && !depfile.empty()) {
    std::vector<std::string> inputs{source};
    for (const FontLine& font : fonts) {
      inputs.push_back(font.face);
      if (!font.fallback.empty()) inputs.push_back(font.fallback);
    }
    ok = tools::WriteDepFile(depfile, outDir + "Fontes.bin", inputs, error);
  }
  if (!ok) {
    for (const std::string& path : written) std::remove(path.c_str());
    std::fprintf(stderr, "font_builder: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
