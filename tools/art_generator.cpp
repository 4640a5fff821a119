// art_generator: draws every sprite of the game with cairo and writes, for each,
// its pictures (PNG) and an atlas_builder source "<name>.atlas" naming them.
//   art_generator OUTDIR SANS_BOLD.ttf CONDENSED_BOLD.ttf
// Pictures go to OUTDIR/pictures. A sprite of several frames gets one picture per
// frame, "<name>_<nn>.png", listed in frame order. Labels use the two DejaVu faces
// given, through FreeType. Noise comes from a seeded generator: the same bytes on
// every run.
//
// Sprites are seen at about one screen pixel for five texels (more for the ones
// drawn scaled up), with nearest sampling: lines are 8 texels or more and nothing
// that matters is smaller than 6. Buttons that the game stretches are drawn with
// corners squeezed by the inverse of their stretch, so they look round on screen.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/lib/tool_lib.h"

namespace {

// Draws the game's sprites with cairo and writes their pictures and atlas sources. main sets the
// output directory and loads the two fonts, then calls the drawing groups; a group draws on
// Picture objects and passes them to Emit, which encodes them and hands the bytes to WriteOutput.
// The place of a picture in Emit's list is its frame number. The fonts must be loaded before Label
// or FitSize runs. A failed write or encoding sets g_failed and the run goes on, so that main can
// return 1 at the end.
constexpr double kPi = 3.14159265358979323846;

// Components run from 0 to 1, as cairo takes them; opacity is passed separately.
struct Rgb {
  double r, g, b;
};

// Takes 0xRRGGBB: 0xC98F12 gives 201/255, 143/255 and 18/255, about 0.79, 0.56 and 0.07.
Rgb Hex(uint32_t v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }
// t = 0 gives a and t = 1 gives b; t is not clamped, so callers keep it in that range. Lighter and
// Darker mix towards white and black: Darker by 0.25 keeps three quarters of each component.
Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Lighter(Rgb c, double t) { return Mix(c, {1, 1, 1}, t); }
Rgb Darker(Rgb c, double t) { return Mix(c, {0, 0, 0}, t); }
// Sets the source colour alone; nothing shows until a fill, stroke or paint follows.
void Paint(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

const Rgb kCream = Hex(0xF8F1DC);
const Rgb kInk = Hex(0x2B2118);
const Rgb kWhite = {1, 1, 1};
// Suit colours: coins gold, cups red, swords steel, clubs green-brown.
const Rgb kSuit[4] = {Hex(0xC98F12), Hex(0xB8202A), Hex(0x3F6284), Hex(0x5A6A22)};

// A linear congruential generator: the state wraps at 32 bits, and the same seed gives the same
// series. Each picture that needs noise gets its own generator, so drawing one does not shift the
// numbers of another.
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed) {}
  double Next() {  // 0..1
    state = state * 1664525u + 1013904223u;
    // The low 8 bits are dropped because they repeat soonest in such a generator. The other 24 are
    // divided by 2 to the 24th, so the result can be 0 but stays below 1: seed 1 first gives about
    // 0.236.
    return (state >> 8) / 16777216.0;
  }
};

cairo_font_face_t* g_sans = nullptr;       // DejaVu Sans Bold
cairo_font_face_t* g_condensed = nullptr;  // DejaVu Sans Condensed Bold

// Rounded rectangle with elliptic corners rx by ry.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  // Starts a part of its own without clearing the path, so several shapes can be gathered for one
  // fill. It also keeps the first arc from being joined by a line to an earlier point.
  cairo_new_sub_path(cr);
  // Corner centres clockwise from the top right. Corner k sweeps from (k - 1) * 90 to k * 90
  // degrees, with y pointing down: corner 0 goes from straight up to the right.
  const double cx[4] = {x + w - rx, x + w - rx, x + rx, x + rx};
  const double cy[4] = {y + ry, y + h - ry, y + h - ry, y + ry};
  for (int k = 0; k < 4; ++k) {
    cairo_save(cr);
    cairo_translate(cr, cx[k], cy[k]);
    // The scale turns the unit circle into the corner's ellipse and is undone before the caller
    // strokes, so the pen keeps an even width. Both radii must be above 0, as cairo refuses a
    // scale of 0. The straight sides come from cairo_arc, which draws a line from the previous
    // corner's end.
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, (k - 1) * kPi / 2, k * kPi / 2);
    cairo_restore(cr);
  }
  cairo_close_path(cr);
}

// A closed path through the points (x, y pairs).
void Polygon(cairo_t* cr, std::initializer_list<double> xy) {
  // Unlike the round shapes, this throws away any path already begun. The first line_to then acts
  // as a move_to, and an odd value left at the end is ignored.
  cairo_new_path(cr);
  for (auto p = xy.begin(); p + 1 < xy.end(); p += 2) cairo_line_to(cr, p[0], p[1]);
  cairo_close_path(cr);
}

// Adds to the path without a connecting line, so circles drawn in a loop can share one fill.
void Circle(cairo_t* cr, double x, double y, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
}

void Ellipse(cairo_t* cr, double x, double y, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // As in RoundRect, the scale shapes just the path and not a later stroke; neither radius may be
  // 0.
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_restore(cr);
}

// A vertical gradient from top to bottom colour over y0..y1, as the source.
void Gradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1) {
  // The heights are in the units in force at the call, so any scaling must be set up before it.
  // Above y0 and below y1 the end colours simply go on.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
  cairo_set_source(cr, p);
  // cairo_set_source took its own reference, so the pattern lives on in the context.
  cairo_pattern_destroy(p);
}

// Text centred on (cx, cy), the middle of its ink box; xscale squeezes it.
void Label(cairo_t* cr, cairo_font_face_t* face, const std::string& text, double size, double cx, double cy, Rgb c,
           double xscale = 1, double alpha = 1) {
  // Expects an empty path: anything still pending would be filled together with the text. The font
  // and size are put back at the end.
  cairo_save(cr);
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, xscale, 1);
  // Shifts the origin so that the ink, not the advance width, is centred. Ink starting 3 right of
  // the origin and 40 wide puts the origin at -23, and the ink runs from -20 to 20. As the squeeze
  // is applied after the move to (cx, cy), it leaves the centre in place.
  cairo_move_to(cr, -e.x_bearing - e.width / 2, -e.y_bearing - e.height / 2);
  cairo_text_path(cr, text.c_str());
  Paint(cr, c, alpha);
  cairo_fill(cr);
  cairo_restore(cr);
}

// Largest size (up to `size`) at which the text's ink fits maxWidth.
double FitSize(cairo_t* cr, cairo_font_face_t* face, const std::string& text, double size, double maxWidth) {
  cairo_save(cr);
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_restore(cr);
  // Takes the width to grow in proportion to the size: ink 200 wide at size 72 with 168 allowed
  // gives 72 * 168 / 200 = 60.48. Text that fits already is not enlarged.
  return e.width > maxWidth ? size * maxWidth / e.width : size;
}

// One picture being drawn.
class Picture {
 public:
  Picture(int w, int h) : w_(w), h_(h) {
    // A new image surface is fully transparent, so whatever a sprite leaves undrawn stays
    // see-through.
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr_ = cairo_create(surface_);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  }
  ~Picture() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  // The object owns its surface and context; a copy would release both a second time. Lists of
  // frames therefore hold pointers.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  cairo_t* cr() const { return cr_; }
  cairo_surface_t* surface() const { return surface_; }
  int w() const { return w_; }
  int h() const { return h_; }

 private:
  int w_, h_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Where the pictures and sources go, and what went wrong.
std::string g_out;
// Set on a failure and not cleared again; main turns it into the exit code.
bool g_failed = false;

// What cairo hands its PNG writer, gathered for the one write of the tools.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  // cairo delivers the PNG in pieces over several calls, so each piece is added at the end. The
  // closure is the vector that Emit passed in.
  auto* bytes = static_cast<std::vector<uint8_t>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Writes the file, or says why not.
void WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  // A failure does not stop the run, so one run reports all the outputs that could not be written.
  if (tools::WriteFileAtomic(path, bytes, error)) return;
  std::fprintf(stderr, "art_generator: %s\n", error.c_str());
  g_failed = true;
}

// Writes the frames' pictures and the sprite's atlas source.
void Emit(const std::string& name, const std::vector<Picture*>& frames) {
  std::string source = "# " + name + ": drawn by art_generator\nFilter = 1\n";
  for (size_t i = 0; i < frames.size(); ++i) {
    char file[160];
    // A lone picture has no number in its name; otherwise the index gets at least two digits, so
    // frame 3 of "ruvona" becomes pictures/ruvona_03.png.
    if (frames.size() == 1)
      std::snprintf(file, sizeof file, "pictures/%s.png", name.c_str());
    else
      std::snprintf(file, sizeof file, "pictures/%s_%02zu.png", name.c_str(), i);
    // Lets cairo finish pending drawing before the pixels are read.
    cairo_surface_flush(frames[i]->surface());
    std::vector<uint8_t> png;
    if (cairo_surface_write_to_png_stream(frames[i]->surface(), AppendBytes, &png) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "art_generator: cannot encode %s\n", file);
      g_failed = true;
    } else {
      WriteOutput(g_out + "/" + file, png);
    }
    // The frame is listed even if its picture failed, which keeps the later frames at their
    // numbers; g_failed already marks the run as bad.
    source += std::string("frame ") + file + "\n";
  }
  WriteOutput(g_out + "/" + name + ".atlas", std::vector<uint8_t>(source.begin(), source.end()));
}

void Emit(const std::string& name, Picture& picture) { Emit(name, std::vector<Picture*>{&picture}); }

// ---- suit pips ----------------------------------------------------------------
// Each pip is drawn centred on (x, y) and s texels tall.

void Coin(cairo_t* cr, double x, double y, double s, Rgb gold) {
  const double r = s / 2;
  Circle(cr, x, y, r);
  Paint(cr, gold);
  cairo_fill_preserve(cr);
  Paint(cr, Darker(gold, 0.45));
  // The floor of 4 keeps the rim visible on small coins: at 46 tall, 0.08 would give 3.68, while
  // at 64 it gives 5.12. The other pips have similar floors.
  cairo_set_line_width(cr, std::fmax(4, s * 0.08));
  cairo_stroke(cr);
  Circle(cr, x, y, r * 0.62);
  Paint(cr, Lighter(gold, 0.35));
  cairo_fill_preserve(cr);
  Paint(cr, Darker(gold, 0.35));
  cairo_set_line_width(cr, std::fmax(3, s * 0.06));
  cairo_stroke(cr);
  Circle(cr, x, y, r * 0.22);
  Paint(cr, Darker(gold, 0.3));
  cairo_fill(cr);
}

void Cup(cairo_t* cr, double x, double y, double s, Rgb red) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // The outline is written for a cup one unit tall around the origin and scaled to s.
  cairo_scale(cr, s, s);
  cairo_new_path(cr);
  cairo_move_to(cr, -0.40, -0.46);
  cairo_line_to(cr, 0.40, -0.46);
  cairo_curve_to(cr, 0.40, -0.12, 0.22, 0.04, 0.07, 0.08);
  cairo_line_to(cr, 0.07, 0.30);
  cairo_curve_to(cr, 0.10, 0.36, 0.30, 0.38, 0.32, 0.46);
  cairo_line_to(cr, -0.32, 0.46);
  cairo_curve_to(cr, -0.30, 0.38, -0.10, 0.36, -0.07, 0.30);
  cairo_line_to(cr, -0.07, 0.08);
  cairo_curve_to(cr, -0.22, 0.04, -0.40, -0.12, -0.40, -0.46);
  cairo_close_path(cr);
  Paint(cr, red);
  cairo_fill_preserve(cr);
  // The path survives the restore but the scale does not. Inside it, a line width of 4 would come
  // out 4 * s texels thick.
  cairo_restore(cr);
  Paint(cr, Darker(red, 0.45));
  cairo_set_line_width(cr, std::fmax(4, s * 0.07));
  cairo_stroke(cr);
  // Rim and knot in gold.
  Ellipse(cr, x, y - 0.46 * s, 0.40 * s, 0.07 * s);
  Paint(cr, Hex(0xE2B448));
  cairo_fill_preserve(cr);
  Paint(cr, Darker(red, 0.45));
  cairo_set_line_width(cr, std::fmax(3, s * 0.05));
  cairo_stroke(cr);
  Circle(cr, x, y + 0.19 * s, 0.09 * s);
  Paint(cr, Hex(0xE2B448));
  cairo_fill(cr);
}

void Sword(cairo_t* cr, double x, double y, double s, Rgb steel) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, s, s);
  cairo_new_path(cr);  // blade
  cairo_move_to(cr, 0, -0.50);
  cairo_line_to(cr, 0.13, -0.34);
  cairo_line_to(cr, 0.13, 0.20);
  cairo_line_to(cr, -0.13, 0.20);
  cairo_line_to(cr, -0.13, -0.34);
  cairo_close_path(cr);
  cairo_restore(cr);
  Paint(cr, Lighter(steel, 0.35));
  cairo_fill_preserve(cr);
  Paint(cr, Darker(steel, 0.35));
  cairo_set_line_width(cr, std::fmax(3, s * 0.05));
  cairo_stroke(cr);
  RoundRect(cr, x - 0.34 * s, y + 0.17 * s, 0.68 * s, 0.12 * s, 0.05 * s, 0.05 * s);  // guard
  Paint(cr, Hex(0xD9A93A));
  cairo_fill_preserve(cr);
  Paint(cr, Darker(steel, 0.4));
  // Strokes the guard with the width still set from the blade.
  cairo_stroke(cr);
  cairo_rectangle(cr, x - 0.07 * s, y + 0.28 * s, 0.14 * s, 0.14 * s);  // grip
  Paint(cr, Darker(steel, 0.3));
  cairo_fill(cr);
  Circle(cr, x, y + 0.45 * s, 0.08 * s);  // pommel
  Paint(cr, Hex(0xD9A93A));
  cairo_fill(cr);
}

void Club(cairo_t* cr, double x, double y, double s, Rgb wood) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // About 20 degrees anticlockwise on screen, so the thick end leans to the left.
  cairo_rotate(cr, -0.35);
  cairo_scale(cr, s, s);
  cairo_new_path(cr);
  cairo_move_to(cr, -0.10, 0.48);
  cairo_curve_to(cr, -0.13, 0.20, -0.22, -0.10, -0.22, -0.32);
  cairo_curve_to(cr, -0.22, -0.58, 0.22, -0.58, 0.22, -0.32);
  cairo_curve_to(cr, 0.22, -0.10, 0.13, 0.20, 0.10, 0.48);
  cairo_close_path(cr);
  // Knots where branches were cut.
  Circle(cr, -0.19, -0.10, 0.08);
  // The knots stay in the same path as the body and run the same way round, so under cairo's
  // default winding rule their overlaps are filled rather than cut out. The stroke outlines them
  // too.
  Circle(cr, 0.19, -0.26, 0.08);
  Circle(cr, 0.14, 0.10, 0.07);
  cairo_restore(cr);
  Paint(cr, wood);
  cairo_fill_preserve(cr);
  Paint(cr, Darker(wood, 0.45));
  cairo_set_line_width(cr, std::fmax(4, s * 0.06));
  cairo_stroke(cr);
  cairo_save(cr);  // a green leaf
  cairo_translate(cr, x, y);
  cairo_rotate(cr, -0.35);
  // Only the turn is in force here, not the scale, so the measures are multiplied by s. Repeating
  // the club's angle keeps the leaf on its axis.
  Ellipse(cr, 0.0, -0.34 * s, 0.08 * s, 0.12 * s);
  cairo_restore(cr);
  Paint(cr, Hex(0x6E9A2E));
  cairo_fill(cr);
}

// Swords and clubs are narrow for their height, so they are drawn a little larger to match the
// other two. Any suit other than 0 to 2 is drawn as a club.
void Pip(cairo_t* cr, int suit, double x, double y, double s) {
  switch (suit) {
    case 0: Coin(cr, x, y, s, kSuit[0]); break;
    case 1: Cup(cr, x, y, s, kSuit[1]); break;
    case 2: Sword(cr, x, y, s * 1.2, kSuit[2]); break;
    default: Club(cr, x, y, s * 1.1, kSuit[3]); break;
  }
}

// Width is 0.72 of the height, and there is no outline, unlike the suit pips.
void Diamond(cairo_t* cr, double x, double y, double s, Rgb red) {
  cairo_new_path(cr);
  cairo_move_to(cr, x, y - s / 2);
  cairo_line_to(cr, x + s * 0.36, y);
  cairo_line_to(cr, x, y + s / 2);
  cairo_line_to(cr, x - s * 0.36, y);
  cairo_close_path(cr);
  Paint(cr, red);
  cairo_fill(cr);
}

// ---- cards (320 x 480; larger pictures scale the same drawing) ------------------

struct PipPlace {
  // Centre and height of a pip, in units of the 320 x 480 card.
  double x, y, s;
};

// Pips of ranks 1 to 7 in the middle band of the face.
std::vector<PipPlace> PipLayout(int rank) {
  // The columns lie 56 to each side of the card's middle, 160, and the rows lie around 240. Three
  // rows of pips 64 tall would touch at 176, 240 and 304, so ranks 3 and 6 spread them to 168, 240
  // and 312, leaving 8 between them.
  const double l = 104, c = 160, r = 216, top = 176, mid = 240, bottom = 304, s = 64;
  switch (rank) {
    case 1: return {{c, mid, 150}};
    case 2: return {{c, top, s}, {c, bottom, s}};
    case 3: return {{c, top - 8, s}, {c, mid, s}, {c, bottom + 8, s}};
    case 4: return {{l, top, s}, {r, top, s}, {l, bottom, s}, {r, bottom, s}};
    case 5: return {{l, top, s}, {r, top, s}, {c, mid, s}, {l, bottom, s}, {r, bottom, s}};
    case 6: return {{l, top - 8, s}, {r, top - 8, s}, {l, mid, s}, {r, mid, s}, {l, bottom + 8, s}, {r, bottom + 8, s}};
    default:
      // The outer rows are moved to 160, 248 and 328 to make room for the smaller seventh pip at
      // 208, between the first two. Other ranks would land here as well, so CardFace sends 8 and
      // above to Figure.
      return {{l, top - 16, s}, {r, top - 16, s}, {c, 208, 56}, {l, mid + 8, s}, {r, mid + 8, s},
              {l, bottom + 24, s}, {r, bottom + 24, s}};
  }
}

// The blank card: cream, rounded, a soft edge line.
void CardBlank(cairo_t* cr, Rgb face = kCream) {
  // The edge line is 8 wide and centred on this outline, so it reaches from 0 to 320 across and 0
  // to 480 down, exactly the picture.
  RoundRect(cr, 4, 4, 312, 472, 30, 30);
  Paint(cr, face);
  cairo_fill_preserve(cr);
  Paint(cr, Darker(face, 0.38));
  cairo_set_line_width(cr, 8);
  cairo_stroke(cr);
}

// Rank numeral and a small pip in the top-left corner and, turned, bottom-right.
void CardIndex(cairo_t* cr, int rank, Rgb colour, void (*pip)(cairo_t*, double, double, double, Rgb)) {
  const std::string text = std::to_string(rank);
  for (int turn = 0; turn < 2; ++turn) {
    cairo_save(cr);
    // Moving to the far corner and turning by half a circle sends (x, y) to (320 - x, 480 - y):
    // the numeral at (56, 78) appears again at (264, 402), upside down.
    if (turn) {
      cairo_translate(cr, 320, 480);
      cairo_rotate(cr, kPi);
    }
    // The two digits of 10 are squeezed to 0.56 of their width to stay clear of the pip beside
    // them.
    Label(cr, g_condensed, text, 128, rank == 10 ? 58 : 56, 78, colour, rank == 10 ? 0.56 : 1);
    pip(cr, 138, 78, 46, colour);
    cairo_restore(cr);
  }
}

void CoinPip(cairo_t* cr, double x, double y, double s, Rgb c) { Coin(cr, x, y, s, c); }
void CupPip(cairo_t* cr, double x, double y, double s, Rgb c) { Cup(cr, x, y, s, c); }
void SwordPip(cairo_t* cr, double x, double y, double s, Rgb c) { Sword(cr, x, y, s * 1.2, c); }
void ClubPip(cairo_t* cr, double x, double y, double s, Rgb c) { Club(cr, x, y, s, c); }
void DiamondPip(cairo_t* cr, double x, double y, double s, Rgb c) { Diamond(cr, x, y, s, c); }
// Indexed by suit in the order of kSuit. The wrappers share one signature, so CardIndex can take a
// suit's pip or the diamond. They set their own enlargement: the sword keeps the 1.2 of Pip, the
// club has none.
void (*const kPipOf[4])(cairo_t*, double, double, double, Rgb) = {CoinPip, CupPip, SwordPip, ClubPip};

// Figures: a framed silhouette, 8 the knave (plumed cap), 9 the knight (horse
// head), 10 the king (crown).
void Figure(cairo_t* cr, int suit, int rank) {
  const Rgb colour = kSuit[suit];
  const Rgb dark = Darker(colour, 0.25);
  RoundRect(cr, 34, 132, 252, 216, 18, 18);
  Paint(cr, Mix(kCream, colour, 0.16));
  cairo_fill_preserve(cr);
  Paint(cr, colour);
  cairo_set_line_width(cr, 8);
  cairo_stroke(cr);
  cairo_save(cr);
  // The frame's line is 8 wide around y = 348, so its inner edge is at 344, where this clip ends.
  // The silhouettes run down to 350 and are cut there, leaving the frame whole.
  RoundRect(cr, 38, 136, 244, 208, 14, 14);
  cairo_clip(cr);
  Paint(cr, dark);
  if (rank == 9) {
    // Horse head facing left, neck to the bottom of the frame.
    cairo_new_path(cr);
    cairo_move_to(cr, 214, 350);
    cairo_curve_to(cr, 214, 280, 204, 226, 176, 190);
    cairo_line_to(cr, 188, 152);  // ear
    cairo_line_to(cr, 160, 178);
    cairo_curve_to(cr, 130, 176, 104, 196, 84, 236);
    cairo_curve_to(cr, 76, 252, 84, 270, 102, 268);
    cairo_curve_to(cr, 120, 266, 134, 254, 148, 250);
    cairo_curve_to(cr, 140, 290, 120, 320, 108, 350);
    cairo_close_path(cr);
    cairo_fill(cr);
    Circle(cr, 146, 210, 8);  // eye
    // The frame's background colour, so the eye looks like a hole in the silhouette.
    Paint(cr, Mix(kCream, colour, 0.16));
    cairo_fill(cr);
    cairo_set_line_width(cr, 10);  // mane
    Paint(cr, Lighter(dark, 0.3));
    cairo_move_to(cr, 190, 196);
    cairo_curve_to(cr, 214, 230, 226, 280, 228, 340);
    cairo_stroke(cr);
  } else {
    // Shoulders and head.
    cairo_new_path(cr);
    cairo_move_to(cr, 60, 350);
    cairo_curve_to(cr, 64, 290, 100, 276, 160, 276);
    cairo_curve_to(cr, 220, 276, 256, 290, 260, 350);
    cairo_close_path(cr);
    cairo_fill(cr);
    Circle(cr, 160, 234, 38);
    cairo_fill(cr);
    if (rank == 8) {
      // Cap with a plume.
      Ellipse(cr, 160, 200, 50, 16);
      cairo_fill(cr);
      cairo_new_path(cr);
      cairo_move_to(cr, 176, 194);
      cairo_curve_to(cr, 196, 160, 232, 150, 250, 156);
      cairo_curve_to(cr, 228, 164, 206, 182, 196, 200);
      cairo_close_path(cr);
      Paint(cr, Lighter(colour, 0.25));
      cairo_fill(cr);
    } else {
      // Crown of three points with pearls.
      Polygon(cr, {118, 206, 114, 154, 138, 180, 160, 146, 182, 180, 206, 154, 202, 206});
      Paint(cr, Hex(0xE0AE2E));
      cairo_fill_preserve(cr);
      Paint(cr, Darker(Hex(0xE0AE2E), 0.45));
      cairo_set_line_width(cr, 6);
      cairo_stroke(cr);
      for (double px : {114.0, 160.0, 206.0}) {
        // The pearls sit on the crown's three tips, of which the middle one is higher, at 146
        // against 154.
        Circle(cr, px, px == 160 ? 146 : 154, 9);
        Paint(cr, kCream);
        cairo_fill(cr);
      }
    }
  }
  // A clip can be widened again only by restoring the state saved before it.
  cairo_restore(cr);
  // The horse's mane comes down to x = 228 on the right, where a pip centred at 250 and 54 wide
  // would cover 223 to 277; the knight's pip therefore goes to the left.
  Pip(cr, suit, rank == 9 ? 80 : 250, 306, 54);
}

// Face of suit 0-3, rank 1-10.
void CardFace(cairo_t* cr, int suit, int rank) {
  CardBlank(cr);
  CardIndex(cr, rank, kSuit[suit], kPipOf[suit]);
  // Figures replace the pip layout, which ends at rank 7.
  if (rank >= 8) {
    Figure(cr, suit, rank);
    return;
  }
  for (const PipPlace& p : PipLayout(rank)) Pip(cr, suit, p.x, p.y, p.s);
}

void CardBack(cairo_t* cr) {
  CardBlank(cr);
  RoundRect(cr, 22, 22, 276, 436, 18, 18);
  Paint(cr, Hex(0x8E1B24));
  cairo_fill_preserve(cr);
  cairo_save(cr);
  // Uses up the path that the fill preserved, so the lattice stays inside the red panel. The
  // border below has to build the same rectangle again.
  cairo_clip(cr);
  Paint(cr, Hex(0xC9474E));
  cairo_set_line_width(cr, 8);
  // Two sets of diagonals, 44 apart. Starting 480 to the left is needed because a line beginning
  // at (-480, 0) arrives at the bottom left corner.
  for (int k = -480; k < 800; k += 44) {
    cairo_move_to(cr, k, 0);
    cairo_line_to(cr, k + 480, 480);
    cairo_move_to(cr, k + 480, 0);
    cairo_line_to(cr, k, 480);
  }
  cairo_stroke(cr);
  // Dots where the lattice crosses.
  Paint(cr, Hex(0xF0C9A0));
  // Odd rows start at 22 instead of 0, half a step along, which staggers the dots.
  for (int yy = 0; yy <= 480; yy += 44)
    for (int xx = (yy / 44) % 2 ? 22 : 0; xx <= 320; xx += 44) Circle(cr, xx + 8, yy + 8, 5);
  cairo_fill(cr);
  cairo_restore(cr);
  // Drawn after the clip is lifted, so that the full width of the line shows and covers the cut
  // ends of the lattice.
  RoundRect(cr, 22, 22, 276, 436, 18, 18);
  Paint(cr, kCream);
  cairo_set_line_width(cr, 8);
  cairo_stroke(cr);
  // Medallion.
  Ellipse(cr, 160, 240, 62, 84);
  Paint(cr, kCream);
  cairo_fill_preserve(cr);
  Paint(cr, Hex(0x8E1B24));
  cairo_set_line_width(cr, 8);
  cairo_stroke(cr);
  Label(cr, g_sans, "F", 110, 160, 240, Hex(0x8E1B24));
}

void EmptySlot(cairo_t* cr) {
  RoundRect(cr, 8, 8, 304, 464, 28, 28);
  // Nearly transparent, so the table shows through the slot.
  Paint(cr, kWhite, 0.07);
  cairo_fill_preserve(cr);
  Paint(cr, kWhite, 0.38);
  cairo_set_line_width(cr, 10);
  // A dash count of 0 switches dashing off: the outline is solid.
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_stroke(cr);
}

void Cards() {
  std::vector<Picture*> frames;
  // Frames 0 to 39 are the faces, ten to a suit; 40 is the back and 41 the empty slot.
  for (int n = 0; n < 42; ++n) {
    Picture* p = new Picture(320, 480);
    if (n < 40) {
      const int offset = n % 10;
      // Within a suit the knight comes before the knave: frame 17 is suit 1 with rank 9, and frame
      // 18 is rank 8. The atlas order depends on this table.
      static const int kRank[10] = {1, 2, 3, 4, 5, 6, 7, 9, 8, 10};
      CardFace(p->cr(), n / 10, kRank[offset]);
    } else if (n == 40) {
      CardBack(p->cr());
    } else {
      EmptySlot(p->cr());
    }
    frames.push_back(p);
  }
  Emit("ruvona", frames);
  // The pictures must live until Emit has encoded them.
  for (Picture* p : frames) delete p;
}

// The three card sets the card-set screen offers, each shown by its seven.
void CardSets() {
  {
    Picture p(640, 960);
    // Doubles the units, so the 320 x 480 drawing fills the 640 x 960 picture.
    cairo_scale(p.cr(), 2, 2);
    CardFace(p.cr(), 0, 7);
    Emit("7denier", p);
  }
  {
    Picture p(640, 960);
    cairo_t* cr = p.cr();
    cairo_scale(cr, 2, 2);
    CardBlank(cr, Hex(0xFFFDF6));
    const Rgb red = Hex(0xD0202E);
    CardIndex(cr, 7, red, DiamondPip);
    // Uses the seven's layout with diamonds in place of a suit pip, which is why CardFace is not
    // called here.
    for (const PipPlace& q : PipLayout(7)) Diamond(cr, q.x, q.y, q.s * 1.05, red);
    Emit("7carreau", p);
  }
  {
    Picture p(640, 960);
    cairo_t* cr = p.cr();
    cairo_scale(cr, 2, 2);
    CardBlank(cr, Hex(0xF3EBD3));
    // A double border with a running dot pattern, no corner numerals.
    RoundRect(cr, 20, 20, 280, 440, 16, 16);
    Paint(cr, Hex(0x2F5E8C));
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    // The last dot lies at 36 + 27 * 9.3, about 287; dots 7 wide at steps of 9.3 leave a gap of
    // 2.3.
    for (int k = 0; k < 28; ++k) {
      Circle(cr, 36 + k * 9.3, 36, 3.5);
      Circle(cr, 36 + k * 9.3, 444, 3.5);
    }
    Paint(cr, Hex(0xB8202A));
    cairo_fill(cr);
    const Rgb gold = Hex(0xD8A21C);
    for (const PipPlace& q : PipLayout(7)) {
      // Raised by 6 to make room for the numeral: the lowest coins, at 328, then end near 357,
      // above the numeral centred at 412.
      Coin(cr, q.x, q.y - 6, q.s * 1.08, gold);
      Circle(cr, q.x, q.y - 6, q.s * 0.14);
      Paint(cr, Hex(0x2F5E8C));
      cairo_fill(cr);
    }
    Label(cr, g_condensed, "7", 70, 160, 412, Hex(0x2F5E8C));
    Emit("7piacentine", p);
  }
}

// ---- buttons and keys -------------------------------------------------------------

// A glossy pill w x h texels that the game shows stretched by (sx, sy): drawn in
// stretched units so its ends come out round. Frame 0 pressed, 1 idle.
void Pill(cairo_t* cr, int w, int h, double sx, double sy, Rgb base, bool pressed) {
  cairo_save(cr);
  // From here on, lengths are in screen proportions. A 368 x 133 picture shown at 5 by 3 is drawn
  // as 1840 x 399 with end radius 169.5, which makes corners 33.9 texels wide and 56.5 tall; the
  // stretch rounds them again.
  cairo_scale(cr, 1 / sx, 1 / sy);
  const double W = w * sx, H = h * sy, m = 10 * sy, r = H / 2 - m;
  const Rgb body = pressed ? Darker(base, 0.18) : base;
  RoundRect(cr, m, m + 6 * sy, W - 2 * m, H - 2 * m, r, r);  // light shadow
  Paint(cr, kInk, 0.16);
  cairo_fill(cr);
  // The pressed body moves down 4 texels. Its height below is 4 texels short of the space between
  // the margins, so it still ends at H - m.
  const double dy = pressed ? 4 * sy : 0;
  RoundRect(cr, m, m + dy, W - 2 * m, H - 2 * m - 4 * sy, r, r);
  Gradient(cr, m, H - m, Lighter(body, 0.25), Darker(body, 0.25));
  cairo_fill_preserve(cr);
  Paint(cr, Darker(body, 0.5));
  // 24 units at a stretch of 3: that is 8 texels thick vertically but 24 / 5 = 4.8 horizontally,
  // and even once stretched.
  cairo_set_line_width(cr, 8 * sy);
  cairo_stroke(cr);
  // Gloss on the upper half.
  const double g = 16 * sy;
  // The vertical radius is half the gloss's height, 0.21 of 0.42, so its ends are full curves with
  // no straight part.
  RoundRect(cr, m + g, m + dy + g * 0.6, W - 2 * m - 2 * g, (H - 2 * m) * 0.42, r * 0.8, (H - 2 * m) * 0.21);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, m + dy, 0, m + dy + (H - 2 * m) * 0.5);
  // A pressed button gets a weaker shine.
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, pressed ? 0.28 : 0.5);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.04);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_fill(cr);
  cairo_restore(cr);
}

void PillSprite(const char* name, int w, int h, double sx, double sy, Rgb base) {
  Picture pressed(w, h), idle(w, h);
  Pill(pressed.cr(), w, h, sx, sy, base, true);
  Pill(idle.cr(), w, h, sx, sy, base, false);
  // Pressed comes first here, the opposite of KeySprite.
  Emit(name, {&pressed, &idle});
}

// A key cap; frame 1 pressed (lit). Dark, so that the fonts' white letters
// read on it. `glyph` draws its symbol, centred, if any.
void KeySprite(const char* name, int w, int h, void (*glyph)(cairo_t*, double, double, Rgb)) {
  // The glyph may be null, for keys whose letters the game writes itself.
  Picture idle(w, h), pressed(w, h);
  for (int k = 0; k < 2; ++k) {
    cairo_t* cr = k ? pressed.cr() : idle.cr();
    const Rgb face = k ? Hex(0x6F8199) : Hex(0x414C5B);
    RoundRect(cr, 3, 5, w - 6, h - 8, 12, 12);
    Paint(cr, kInk, 0.5);
    cairo_fill(cr);
    // The idle cap sits 3 texels above its shadow; the pressed one takes the shadow's own place
    // and looks pushed in.
    RoundRect(cr, 3, k ? 5 : 2, w - 6, h - 8, 12, 12);
    Gradient(cr, 2, h - 4, Lighter(face, 0.25), face);
    cairo_fill_preserve(cr);
    Paint(cr, Hex(0x95A3B5));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    // The symbol moves with the cap: 2 texels above the middle when idle, in the middle when
    // pressed.
    if (glyph) glyph(cr, w / 2.0, h / 2.0 - (k ? 0 : 2), Hex(0xF2F4F7));
  }
  Emit(name, {&idle, &pressed});
}

void ShiftGlyph(cairo_t* cr, double x, double y, Rgb c) {
  Polygon(cr, {x, y - 22, x + 22, y + 2, x + 10, y + 2, x + 10, y + 22, x - 10, y + 22, x - 10, y + 2, x - 22, y + 2});
  Paint(cr, c);
  cairo_fill(cr);
}

void DelGlyph(cairo_t* cr, double x, double y, Rgb c) {
  Polygon(cr, {x - 34, y, x - 14, y - 20, x + 32, y - 20, x + 32, y + 20, x - 14, y + 20});
  Paint(cr, c);
  cairo_fill(cr);
  // The colour of an idle key's face, so the cross looks cut out of the shape. It stays the same
  // on the lit key.
  Paint(cr, Hex(0x414C5B));
  cairo_set_line_width(cr, 7);
  cairo_move_to(cr, x - 2, y - 9);
  cairo_line_to(cr, x + 18, y + 9);
  cairo_move_to(cr, x + 18, y - 9);
  cairo_line_to(cr, x - 2, y + 9);
  cairo_stroke(cr);
}

// The colour parameter is left unnamed because the mark is green in both frames; it is there to
// match the function pointer that KeySprite takes.
void OkGlyph(cairo_t* cr, double x, double y, Rgb) {
  Paint(cr, Hex(0x5BD16A));
  cairo_set_line_width(cr, 10);
  cairo_move_to(cr, x - 22, y);
  cairo_line_to(cr, x - 6, y + 16);
  cairo_line_to(cr, x + 24, y - 16);
  cairo_stroke(cr);
}

void Keys() {
  KeySprite("key", 104, 64, nullptr);
  KeySprite("large", 130, 64, nullptr);
  KeySprite("shift", 130, 64, ShiftGlyph);
  KeySprite("del", 130, 64, DelGlyph);
  KeySprite("ok", 130, 64, OkGlyph);
  KeySprite("space", 580, 64, nullptr);
  // The keyboard's backing, shown scaled (10, 6).
  Picture black(308, 150);
  cairo_t* cr = black.cr();
  // The drawing space becomes 3080 x 900, so the rectangle leaves a margin of 10 on all sides. Its
  // corners of 90 become 9 texels wide and 15 tall, and look round after the stretch.
  cairo_scale(cr, 0.1, 1 / 6.0);
  RoundRect(cr, 10, 10, 3060, 880, 90, 90);
  Paint(cr, Hex(0x141A22), 0.78);
  cairo_fill(cr);
  Emit("black", black);
}

// Check boxes, 128 square: frame 0 off (a red dot), 1 on (a check mark). The
// platform ones carry a small mark of their own in the corner.
void TickSprite(const char* name, Rgb accent) {
  Picture off(128, 128), on(128, 128);
  for (int k = 0; k < 2; ++k) {
    cairo_t* cr = k ? on.cr() : off.cr();
    RoundRect(cr, 8, 10, 112, 112, 24, 24);
    Paint(cr, kInk, 0.2);
    cairo_fill(cr);
    RoundRect(cr, 8, 6, 112, 112, 24, 24);
    Gradient(cr, 6, 118, kWhite, Hex(0xDCE2E8));
    cairo_fill_preserve(cr);
    Paint(cr, Hex(0x56606C));
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    if (k) {
      Paint(cr, Hex(0x23913A));
      cairo_set_line_width(cr, 16);
      // Left open and stroked with the round caps that Picture sets.
      cairo_move_to(cr, 34, 62);
      cairo_line_to(cr, 56, 86);
      cairo_line_to(cr, 96, 38);
      cairo_stroke(cr);
    } else {
      Circle(cr, 64, 62, 26);
      Gradient(cr, 36, 88, Hex(0xF0504C), Hex(0xB3161B));
      cairo_fill(cr);
      Circle(cr, 58, 54, 8);
      Paint(cr, kWhite, 0.6);
      cairo_fill(cr);
    }
    // The sum serves as the switch: black, {0, 0, 0}, means no corner mark, so black itself cannot
    // be used as an accent.
    if (accent.r + accent.g + accent.b > 0) {
      RoundRect(cr, 84, 84, 36, 36, 10, 10);
      Paint(cr, accent);
      cairo_fill(cr);
    }
  }
  Emit(name, {&off, &on});
}

// ---- icons --------------------------------------------------------------------------

// A rounded tile of the given colour for a 320-square icon; the symbol is then
// drawn in white in a 0..320 box.
void IconTile(cairo_t* cr, Rgb colour) {
  // The shadow is the tile's own shape, 12 lower.
  RoundRect(cr, 16, 24, 288, 288, 56, 56);
  Paint(cr, kInk, 0.18);
  cairo_fill(cr);
  RoundRect(cr, 16, 12, 288, 288, 56, 56);
  Gradient(cr, 12, 300, Lighter(colour, 0.22), Darker(colour, 0.18));
  cairo_fill_preserve(cr);
  Paint(cr, Darker(colour, 0.45));
  cairo_set_line_width(cr, 8);
  cairo_stroke(cr);
  RoundRect(cr, 36, 24, 248, 110, 44, 44);
  Paint(cr, kWhite, 0.14);
  cairo_fill(cr);
}

// Stroking uses up the path, as Fill does. To fill and outline one shape, call cairo_fill_preserve
// first or build the shape again.
void Stroke(cairo_t* cr, double width, Rgb c = kWhite) {
  Paint(cr, c);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void Fill(cairo_t* cr, Rgb c = kWhite, double alpha = 1) {
  Paint(cr, c, alpha);
  cairo_fill(cr);
}

// Measures are fractions of s around (cx, cy), which lets icons and buttons of different sizes
// share the drawing. The open roof line is stroked before the walls are added to the path.
void HouseSymbol(cairo_t* cr, double cx, double cy, double s) {
  cairo_new_path(cr);
  cairo_move_to(cr, cx - 0.5 * s, cy - 0.02 * s);
  cairo_line_to(cr, cx, cy - 0.46 * s);
  cairo_line_to(cr, cx + 0.5 * s, cy - 0.02 * s);
  Stroke(cr, 0.1 * s);
  cairo_rectangle(cr, cx - 0.34 * s, cy - 0.06 * s, 0.68 * s, 0.5 * s);
  Fill(cr);
  cairo_rectangle(cr, cx - 0.08 * s, cy + 0.14 * s, 0.16 * s, 0.3 * s);
  // The blue of the tile and buttons this symbol is drawn on, so the door looks cut out. If one of
  // those colours changes, this one has to follow.
  Fill(cr, Hex(0x3B6FB6));
}

void PhoneSymbol(cairo_t* cr, double w, double h, bool button) {
  RoundRect(cr, 160 - w / 2, 166 - h / 2, w, h, 24, 24);
  Stroke(cr, 14);
  // The screen starts 30 below the top and ends 40 above the bottom, which leaves a strip for the
  // round button, centred 20 above the edge.
  cairo_rectangle(cr, 160 - w / 2 + 18, 166 - h / 2 + 30, w - 36, h - 70);
  Fill(cr, kWhite, 0.8);
  if (button) {
    Circle(cr, 160, 166 + h / 2 - 20, 9);
    Fill(cr);
  }
}

void ScreenSymbol(cairo_t* cr, bool laptop) {
  if (laptop) {
    RoundRect(cr, 86, 86, 148, 104, 10, 10);
    Stroke(cr, 14);
    cairo_new_path(cr);
    cairo_move_to(cr, 62, 214);
    cairo_line_to(cr, 258, 214);
    cairo_line_to(cr, 240, 236);
    cairo_line_to(cr, 80, 236);
    cairo_close_path(cr);
    Fill(cr);
  } else {
    RoundRect(cr, 70, 76, 180, 124, 10, 10);
    Stroke(cr, 14);
    cairo_rectangle(cr, 146, 206, 28, 24);
    Fill(cr);
    RoundRect(cr, 110, 228, 100, 16, 8, 8);
    Fill(cr);
  }
}

void Icons() {
  struct IconCase {
    const char* name;
    uint32_t colour;
    // 0 to 10 choose a symbol of their own in the switch below; 11 to 15 share the default case.
    int symbol;
  };
  const IconCase icons[] = {
      {"home", 0x3B6FB6, 0},      {"Button_forum", 0xE08A1E, 1}, {"paypal", 0xD84A6B, 2}, {"android", 0x4C9A3A, 3},
      {"ios", 0x6B7480, 4},       {"windows", 0x2F7FCF, 5},      {"linux", 0x2E3440, 6},  {"osx", 0x9AA3AE, 7},
      {"thumbup", 0x2E8FD0, 8},   {"wikipedia", 0x7B6A58, 9},    {"new", 0xE2462F, 10},   {"iconDornik", 0x8E1B24, 11},
      {"iconMinvo", 0x1F7A5A, 12}, {"iconVaresk", 0x3C3C8C, 13}, {"iconTolmiro", 0xC98F12, 14},
      {"iconPradornik", 0x6A2C7A, 15},
  };
  for (const IconCase& icon : icons) {
    Picture p(320, 320);
    cairo_t* cr = p.cr();
    IconTile(cr, Hex(icon.colour));
    switch (icon.symbol) {
      case 0: HouseSymbol(cr, 160, 176, 200); break;
      case 1:  // two speech bubbles
        RoundRect(cr, 62, 74, 140, 96, 30, 30);
        Fill(cr);
        // The speech bubble's tail is an open path; filling closes it.
        cairo_move_to(cr, 92, 166);
        cairo_line_to(cr, 80, 200);
        cairo_line_to(cr, 120, 166);
        Fill(cr);
        RoundRect(cr, 130, 138, 130, 88, 28, 28);
        Fill(cr, Hex(0xFFE3B8));
        cairo_move_to(cr, 226, 222);
        cairo_line_to(cr, 238, 252);
        cairo_line_to(cr, 204, 222);
        Fill(cr, Hex(0xFFE3B8));
        break;
      case 2:  // a heart over a coin: giving
        Circle(cr, 160, 166, 96);
        Fill(cr, Hex(0xF6C445));
        cairo_new_path(cr);
        cairo_move_to(cr, 160, 226);
        cairo_curve_to(cr, 80, 170, 96, 96, 140, 104);
        cairo_curve_to(cr, 152, 106, 158, 116, 160, 124);
        cairo_curve_to(cr, 162, 116, 168, 106, 180, 104);
        cairo_curve_to(cr, 224, 96, 240, 170, 160, 226);
        Fill(cr, Hex(0xD84A6B));
        break;
      case 3: PhoneSymbol(cr, 130, 210, false); break;
      case 4: PhoneSymbol(cr, 120, 200, true); break;
      case 5: ScreenSymbol(cr, false); break;
      case 6:  // a terminal prompt
        RoundRect(cr, 60, 76, 200, 170, 16, 16);
        Stroke(cr, 12);
        cairo_move_to(cr, 92, 128);
        cairo_line_to(cr, 128, 160);
        cairo_line_to(cr, 92, 192);
        Stroke(cr, 16);
        cairo_move_to(cr, 146, 196);
        cairo_line_to(cr, 210, 196);
        Stroke(cr, 16);
        break;
      case 7: ScreenSymbol(cr, true); break;
      case 8:  // thumb up
        RoundRect(cr, 70, 150, 50, 100, 10, 10);
        Fill(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, 132, 250);
        cairo_line_to(cr, 132, 150);
        cairo_curve_to(cr, 160, 124, 170, 100, 168, 70);
        cairo_curve_to(cr, 190, 64, 206, 96, 194, 140);
        cairo_line_to(cr, 238, 140);
        cairo_curve_to(cr, 262, 142, 262, 170, 248, 176);
        cairo_curve_to(cr, 262, 186, 256, 206, 240, 210);
        cairo_curve_to(cr, 252, 222, 242, 244, 226, 250);
        cairo_close_path(cr);
        Fill(cr);
        break;
      case 9:  // open book
        cairo_new_path(cr);
        cairo_move_to(cr, 160, 100);
        cairo_curve_to(cr, 130, 82, 90, 82, 60, 94);
        cairo_line_to(cr, 60, 236);
        cairo_curve_to(cr, 90, 224, 130, 224, 160, 242);
        cairo_curve_to(cr, 190, 224, 230, 224, 260, 236);
        cairo_line_to(cr, 260, 94);
        cairo_curve_to(cr, 230, 82, 190, 82, 160, 100);
        cairo_close_path(cr);
        Fill(cr);
        cairo_move_to(cr, 160, 104);
        cairo_line_to(cr, 160, 236);
        Stroke(cr, 8, Hex(0x7B6A58));
        for (int k = 0; k < 3; ++k) {
          cairo_move_to(cr, 84, 126 + 32 * k);
          cairo_line_to(cr, 140, 130 + 32 * k);
          cairo_move_to(cr, 180, 130 + 32 * k);
          cairo_line_to(cr, 236, 126 + 32 * k);
        }
        Stroke(cr, 8, Hex(0xB5A894));
        break;
      case 10: {  // a star burst with the word
        cairo_new_path(cr);
        for (int k = 0; k < 24; ++k) {
          // 24 corners at steps of 15 degrees, alternately 124 and 96 from the centre, give twelve
          // points.
          const double a = k * kPi / 12, r = k % 2 ? 96 : 124;
          cairo_line_to(cr, 160 + r * std::cos(a), 160 + r * std::sin(a));
        }
        cairo_close_path(cr);
        Fill(cr, Hex(0xFFD23F));
        // Limited to 168, so that the word stays within the inner circle of the burst, which is
        // 192 across.
        Label(cr, g_sans, "NEW", FitSize(cr, g_sans, "NEW", 72, 168), 160, 160, Hex(0xB3261E));
        break;
      }
      default: {  // the other games: a card motif and their initial
        // Turns symbols 11 to 15 into 0 to 4. The table below has five letters, so a further game
        // needs one added there.
        const int game = icon.symbol - 11;
        const char* initial[5] = {"D", "M", "V", "T", "P"};
        for (int k = 0; k < 3; ++k) {
          cairo_save(cr);
          cairo_translate(cr, 160, 250);
          // The cards fan out by 0.32 radians around a pivot below them. Game 1 has no turn; its
          // cards are stacked instead, each shifted 10 right and 10 up from the one before.
          cairo_rotate(cr, (k - 1) * (game == 1 ? 0.0 : 0.32));
          RoundRect(cr, -48 + (game == 1 ? k * 10 - 10 : 0), -170 - (game == 1 ? k * 10 : 0), 96, 140, 14, 14);
          Paint(cr, kCream);
          cairo_fill_preserve(cr);
          Stroke(cr, 6, Darker(Hex(icon.colour), 0.3));
          cairo_restore(cr);
        }
        Label(cr, g_sans, initial[game], 84, 160, 160, Hex(icon.colour));
        break;
      }
    }
    Emit(icon.name, p);
  }
}

// Round buttons: plus and minus (192), home and save (256).
void RoundButton(const char* name, int size, Rgb colour, int symbol) {
  Picture p(size, size);
  cairo_t* cr = p.cr();
  // The margin of 10 leaves room for the shadow, which is 6 lower and ends 4 texels above the
  // picture's edge.
  const double c = size / 2.0, r = size / 2.0 - 10;
  Circle(cr, c, c + 6, r);
  Fill(cr, kInk, 0.2);
  Circle(cr, c, c, r);
  Gradient(cr, c - r, c + r, Lighter(colour, 0.25), Darker(colour, 0.25));
  cairo_fill_preserve(cr);
  Stroke(cr, 8, Darker(colour, 0.5));
  Ellipse(cr, c, c - r * 0.5, r * 0.7, r * 0.38);
  Fill(cr, kWhite, 0.2);
  // Symbols are sized from the button, so the 192 and 256 pictures share the same proportions.
  const double s = size * 0.5;
  switch (symbol) {
    case 0:
      cairo_move_to(cr, c - s / 2, c);
      cairo_line_to(cr, c + s / 2, c);
      cairo_move_to(cr, c, c - s / 2);
      cairo_line_to(cr, c, c + s / 2);
      Stroke(cr, size * 0.13);
      break;
    case 1:
      cairo_move_to(cr, c - s / 2, c);
      cairo_line_to(cr, c + s / 2, c);
      Stroke(cr, size * 0.13);
      break;
    case 2: HouseSymbol(cr, c, c + 6, s * 1.1); break;
    default:  // a disk
      RoundRect(cr, c - s / 2, c - s / 2, s, s, 10, 10);
      Fill(cr);
      cairo_rectangle(cr, c - s * 0.28, c - s / 2, s * 0.56, s * 0.3);
      // The label at the top of the disk is painted in the button's colour, as if it were an
      // opening.
      Fill(cr, colour);
      cairo_rectangle(cr, c - s * 0.32, c + s * 0.08, s * 0.64, s * 0.34);
      Fill(cr, Hex(0xD6DEE8));
      break;
  }
  Emit(name, p);
}

// Arrow pointing along +x, filling a w x h box (drawn in a 240 x 160 frame).
void ArrowRight(cairo_t* cr, double w, double h, Rgb colour) {
  // For 240 x 160 the shaft runs from y = 51.2 to 108.8, the head starts at x = 124.8 and the tip
  // is at (230, 80). The margins of 10 and 12 keep the 8-wide outline inside the picture.
  Polygon(cr, {12, h * 0.32, w * 0.52, h * 0.32, w * 0.52, 10, w - 10, h / 2, w * 0.52, h - 10, w * 0.52, h * 0.68, 12, h * 0.68});
  Gradient(cr, 0, h, Lighter(colour, 0.3), colour);
  cairo_fill_preserve(cr);
  Stroke(cr, 8, Darker(colour, 0.5));
}

void Arrows() {
  {
    Picture p(240, 160);
    ArrowRight(p.cr(), 240, 160, Hex(0xFFC93C));
    Emit("fleche", p);
  }
  {
    Picture p(320, 160);  // a chevron pointing up
    cairo_t* cr = p.cr();
    Polygon(cr, {40, 140, 160, 24, 280, 140, 220, 140, 160, 82, 100, 140});
    Gradient(cr, 20, 140, Hex(0xFFFFFF), Hex(0xC8D4E0));
    cairo_fill_preserve(cr);
    Stroke(cr, 8, Hex(0x3A4656));
    Emit("up", p);
  }
}

// ---- screen themes (backgrounds 768 x 1024, tiles 384 square) --------------------
// Each background averages close to its theme's fade colour, so the fade over it
// reads as one colour.

void Wood(cairo_t* cr, double w, double h, Noise& noise) {
  const Rgb base = Hex(0xC38753);
  const int planks = 4;
  // The measures come from w and h, since the themes draw the full background and the small tile
  // with the same function.
  const double pw = w / planks;
  for (int k = 0; k < planks; ++k) {
    cairo_rectangle(cr, k * pw, 0, pw, h);
    Fill(cr, Mix(base, k % 2 ? Hex(0xB07440) : Hex(0xD29A66), 0.35));
    cairo_save(cr);
    cairo_rectangle(cr, k * pw, 0, pw, h);
    // Keeps the grain on its own plank. On a tile a plank is 96 wide with lines under 11 apart,
    // while a line can swing up to 14 to each side.
    cairo_clip(cr);
    for (int g = 0; g < 9; ++g) {  // grain
      // The two values are taken in this order, amp first; exchanging them would change the
      // picture.
      const double x0 = k * pw + pw * (g + 0.5) / 9, amp = 4 + 10 * noise.Next(), phase = 6 * noise.Next();
      // From the line's own first point: a start at x0 left a stub along the top edge.
      cairo_move_to(cr, x0 + amp * std::sin(phase), 0);
      // Both heights in use, 1024 and 384, are multiples of 16, so the last point falls on the
      // bottom edge.
      for (double y = 16; y <= h; y += 16) cairo_line_to(cr, x0 + amp * std::sin(y / 90 + phase), y);
      Stroke(cr, 3 + 4 * noise.Next(), Darker(base, 0.3));
    }
    cairo_restore(cr);
    // The seam is drawn after the clip is lifted, as half of it lies on the previous plank, which
    // is already finished.
    cairo_move_to(cr, k * pw, 0);
    cairo_line_to(cr, k * pw, h);
    Stroke(cr, 8, Darker(base, 0.45));
  }
}

void BlueNight(cairo_t* cr, double w, double h, Noise& noise) {
  cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h * 0.4, 0, w / 2, h * 0.4, h * 0.75);
  cairo_pattern_add_color_stop_rgb(p, 0, 44 / 255.0, 60 / 255.0, 160 / 255.0);
  cairo_pattern_add_color_stop_rgb(p, 1, 18 / 255.0, 28 / 255.0, 98 / 255.0);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  // Covers the current clip, so for a tile this fills the rounded shape alone.
  cairo_paint(cr);
  // A soft diamond lattice.
  const double step = w / 6;
  // Starts h to the left of the picture, so that the diagonals also reach its lower left part.
  for (double k = -h; k < w + h; k += step) {
    cairo_move_to(cr, k, 0);
    cairo_line_to(cr, k + h, h);
    cairo_move_to(cr, k + h, 0);
    cairo_line_to(cr, k, h);
  }
  Stroke(cr, 8, Hex(0x5A70D0));
  for (int k = 0; k < 40; ++k) {
    Circle(cr, w * noise.Next(), h * noise.Next(), 3 + 5 * noise.Next());
    Fill(cr, Hex(0xC8D2FF), 0.5);
  }
}

void Droplets(cairo_t* cr, double w, double h, Noise& noise) {
  Gradient(cr, 0, h, Hex(0x7CB846), Hex(0x649E34));
  cairo_paint(cr);
  for (int k = 0; k < 46; ++k) {
    // The radius follows the width: 10 to 36 on the background, 5 to 18 on a tile. The number of
    // drops stays the same.
    const double x = w * noise.Next(), y = h * noise.Next(), r = (10 + 26 * noise.Next()) * w / 768;
    // Back to front: a dark ellipse slightly lower as the shadow, the drop itself, then a
    // highlight up and to the left.
    Ellipse(cr, x, y + r * 0.2, r, r * 1.1);
    Fill(cr, Hex(0x4C7F24), 0.45);
    Ellipse(cr, x, y, r, r * 1.1);
    Fill(cr, Hex(0xA9DA7C), 0.55);
    Circle(cr, x - r * 0.35, y - r * 0.4, r * 0.28);
    Fill(cr, kWhite, 0.7);
  }
}

void Metal(cairo_t* cr, double w, double h, Noise& noise) {
  cairo_rectangle(cr, 0, 0, w, h);
  Fill(cr, Hex(0x414141));
  // Strips 4 high, each lighter or darker than the base with even chance; the 0.6 lets some of the
  // base through.
  for (double y = 0; y < h; y += 4) {  // brushed streaks
    cairo_rectangle(cr, 0, y, w, 4);
    Fill(cr, noise.Next() < 0.5 ? Hex(0x4C4C4C) : Hex(0x363636), 0.6);
  }
  // A sheen across the diagonal, from a little white at the top left through nothing to a little
  // black at the bottom right.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.10);
  cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.0);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.10);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_paint(cr);
  const double m = 36 * w / 768;
  for (double x : {m, w - m})
    for (double y : {m, h - m}) {
      Circle(cr, x, y, 14 * w / 768);
      Gradient(cr, y - 14, y + 14, Hex(0x9A9A9A), Hex(0x2A2A2A));
      cairo_fill(cr);
    }
}

void Felt(cairo_t* cr, double w, double h, Noise& noise) {
  cairo_rectangle(cr, 0, 0, w, h);
  Fill(cr, Hex(0x0A7A3D));
  // Squares of 6 keep to the smallest size that still shows on screen.
  for (int k = 0; k < 3000; ++k) {  // fibres
    cairo_rectangle(cr, w * noise.Next(), h * noise.Next(), 6, 6);
    Fill(cr, noise.Next() < 0.5 ? Hex(0x149048) : Hex(0x05602E), 0.5);
  }
  // Darkens the edges: clear up to 0.3 of the width from the middle, then up to 0.3 black at 0.75
  // of the height.
  cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h / 2, w * 0.3, w / 2, h / 2, h * 0.75);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.3);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
  cairo_paint(cr);
}

void Themes() {
  struct ThemeCase {
    const char* background;
    const char* tile;
    void (*draw)(cairo_t*, double, double, Noise&);
  };
  const ThemeCase themes[] = {{"background", "woodtile", Wood},
                              {"blue", "bluetile", BlueNight},
                              {"droplet", "droptile", Droplets},
                              {"metal", "metaltile", Metal},
                              {"tapis", "tapistile", Felt}};
  // Counts up through the table, one seed per picture: the first theme has 1 and 2, the next 3 and
  // 4. A theme inserted in the middle would change the noise of those after it, so add new ones at
  // the end.
  uint32_t seed = 1;
  for (const ThemeCase& t : themes) {
    {
      Noise noise(seed++);
      Picture p(768, 1024);
      t.draw(p.cr(), 768, 1024, noise);
      Emit(t.background, p);
    }
    Noise noise(seed++);
    Picture p(384, 384);
    cairo_t* cr = p.cr();
    RoundRect(cr, 12, 12, 360, 360, 48, 48);
    // Saving does not touch the path, so the rectangle built just before is still there for the
    // clip. The clip uses it up, which is why it is built again for the frame.
    cairo_save(cr);
    cairo_clip(cr);
    t.draw(cr, 384, 384, noise);
    cairo_restore(cr);
    RoundRect(cr, 12, 12, 360, 360, 48, 48);
    // 16 wide and centred on the clip's edge, so it hides the cut. The dark line after it covers 0
    // to 8 and with that the outer part of the white.
    Stroke(cr, 16, kWhite);
    RoundRect(cr, 4, 4, 376, 376, 56, 56);
    Stroke(cr, 8, Hex(0x2B2B2B));
    Emit(t.tile, p);
  }
}

// ---- the rest ---------------------------------------------------------------------

// The word mark and a fan of three cards, shown scaled 8 times. The main menu
// puts the sprite's middle 20 texels left of the screen's, so the drawing's
// middle lies 20 texels right of the picture's.
void Logo() {
  Picture p(400, 96);
  cairo_t* cr = p.cr();
  const double size = FitSize(cr, g_sans, "Fenzo", 84, 222);
  // The same word, 2 right and 3 lower in a dark colour, goes first as a shadow.
  Label(cr, g_sans, "Fenzo", size, 175, 51, Hex(0x5A1218));
  Label(cr, g_sans, "Fenzo", size, 173, 48, Hex(0xF6C445));
  // Drawn left to right, with later cards on top: the king of swords, the ace of cups and the
  // seven of coins.
  const struct {
    double turn;
    int suit, rank;
  } fan[] = {{-0.34, 2, 10}, {0.0, 1, 1}, {0.34, 0, 7}};
  for (const auto& card : fan) {
    cairo_save(cr);
    cairo_translate(cr, 338, 92);  // the fan's pivot, near the cards' feet
    cairo_rotate(cr, card.turn);
    // The card becomes 44 wide and 66 tall, so this centres it over the pivot, with its foot 4
    // above it.
    cairo_translate(cr, -22, -70);
    cairo_scale(cr, 44.0 / 320, 44.0 / 320);
    CardFace(cr, card.suit, card.rank);
    cairo_restore(cr);
  }
  Emit("logotu", p);
}

// Ornament shown at twice its size above and (turned) below a text: a ribbon with
// the four suits.
void Ornament() {
  Picture p(640, 240);
  cairo_t* cr = p.cr();
  cairo_new_path(cr);
  cairo_move_to(cr, 20, 120);
  cairo_curve_to(cr, 120, 40, 220, 200, 320, 120);
  cairo_curve_to(cr, 420, 40, 520, 200, 620, 120);
  Stroke(cr, 14, Hex(0xE0AE2E));
  for (int suit = 0; suit < 4; ++suit) {
    // The discs stand at 110, 250, 390 and 530, evenly around the middle at 320, so the turned
    // ornament has them in the same places.
    const double x = 110 + 140 * suit;
    Circle(cr, x, 120, 50);
    Fill(cr, kCream);
    // Fill used up the circle, so it is added again for the outline.
    Circle(cr, x, 120, 50);
    Stroke(cr, 8, Hex(0xE0AE2E));
    Pip(cr, suit, x, 120, 64);
  }
  Emit("recycle", p);
}

// A text field, shown stretched 8.8 times in width.
void TextBox() {
  Picture p(340, 140);
  cairo_t* cr = p.cr();
  // Widths are given as seen on screen: the field is 2992 wide, and its corners of 40 take about
  // 4.5 texels across but 40 down, which the stretch makes round.
  cairo_scale(cr, 1 / 8.8, 1);
  RoundRect(cr, 40, 14, 340 * 8.8 - 80, 112, 40, 40);
  Paint(cr, kWhite, 0.92);
  cairo_fill_preserve(cr);
  Stroke(cr, 10, Hex(0x56606C));
  Emit("textbox", p);
}

void Avatars() {
  const uint32_t skin[10] = {0xF2C7A5, 0xE0AC84, 0xC68A5E, 0x8D5A3B, 0xF5D2B8,
                             0xD9A27A, 0xB37450, 0xF0BE98, 0x7A4A2E, 0xE8B894};
  const uint32_t hair[10] = {0x3B2A1E, 0xE3C16F, 0x1E1E1E, 0x8A3B1C, 0x6B4A2E,
                             0xB0B0B0, 0x1E1E1E, 0xC05A28, 0x2A1A12, 0x5A3A8A};
  const uint32_t back[10] = {0x3B6FB6, 0xE08A1E, 0x4C9A3A, 0xB8202A, 0x6A2C7A,
                             0x1F7A5A, 0xC98F12, 0x2E8FD0, 0xD84A6B, 0x556070};
  // Width, hair, eyes, brows and extras follow n with different divisors, which makes ten
  // different faces from a few parts.
  for (int n = 0; n < 10; ++n) {
    Picture p(400, 400);
    cairo_t* cr = p.cr();
    Circle(cr, 200, 200, 190);
    Gradient(cr, 10, 390, Lighter(Hex(back[n]), 0.25), Darker(Hex(back[n]), 0.2));
    cairo_fill(cr);
    cairo_save(cr);
    Circle(cr, 200, 200, 186);
    cairo_clip(cr);
    Ellipse(cr, 200, 420, 150, 110);  // shoulders
    // Borrows the background colour of the avatar three further on, so the clothes stand out from
    // the face's own background.
    Fill(cr, Darker(Hex(back[(n + 3) % 10]), 0.1));
    const Rgb face = Hex(skin[n]);
    const double hw = 84 + 8 * (n % 3), hh = 104;
    Ellipse(cr, 200, 206, hw, hh);
    Fill(cr, face);
    // Hair: each face its own cut.
    const Rgb h = Hex(hair[n]);
    switch (n % 5) {
      case 0: Ellipse(cr, 200, 132, hw + 6, 50); Fill(cr, h); break;
      case 1:
        Ellipse(cr, 200, 140, hw + 16, 56);
        Fill(cr, h);
        // The side hair mirrors: the left strip starts 16 outside the face, and the right one ends
        // 16 outside it.
        cairo_rectangle(cr, 200 - hw - 16, 140, 34, 150);
        cairo_rectangle(cr, 200 + hw - 18, 140, 34, 150);
        Fill(cr, h);
        break;
      case 2:
        for (int k = -3; k <= 3; ++k) Circle(cr, 200 + k * 26, 118 + std::abs(k) * 6, 30);
        Fill(cr, h);
        break;
      case 3:
        cairo_new_path(cr);
        cairo_move_to(cr, 200 - hw - 4, 170);
        cairo_curve_to(cr, 200 - hw, 80, 200 + hw, 80, 200 + hw + 4, 170);
        cairo_line_to(cr, 200 + 30, 130);
        cairo_close_path(cr);
        Fill(cr, h);
        break;
      default:  // a cap
        Ellipse(cr, 200, 128, hw + 4, 44);
        Fill(cr, Hex(back[(n + 5) % 10]));
        // 60 wider than the face on one side, so the peak sticks out 52 past the cap to the right.
        cairo_rectangle(cr, 200 - hw - 4, 128, 2 * hw + 60, 18);
        Fill(cr, Darker(Hex(back[(n + 5) % 10]), 0.3));
        break;
    }
    // Eyes, brows, smile; every second face with cheeks or glasses.
    const double ey = 200, ex = 36 + 2 * (n % 4);
    // s mirrors the left and right halves of the face.
    for (int s = -1; s <= 1; s += 2) {
      Ellipse(cr, 200 + s * ex, ey, 14, 18);
      Fill(cr, kWhite);
      // The shift of 2 is not multiplied by s, so both pupils move the same way and the eyes look
      // in one direction.
      Circle(cr, 200 + s * ex + 2, ey + 2, 9);
      Fill(cr, kInk);
      // For odd n both ends of the brow are at the same height; for even n the inner end is 4
      // lower.
      cairo_move_to(cr, 200 + s * (ex - 18), ey - 30 - (n % 2) * 4);
      cairo_line_to(cr, 200 + s * (ex + 16), ey - 34);
      Stroke(cr, 8, Darker(h, 0.1));
      // Glasses go to faces 1, 4 and 7, and cheeks to 2, 5 and 8; the rest have neither.
      if (n % 3 == 1) {
        Circle(cr, 200 + s * ex, ey, 28);
        Stroke(cr, 7, Hex(0x2B2B2B));
      }
      if (n % 3 == 2) {
        Circle(cr, 200 + s * (ex + 22), 250, 16);
        Fill(cr, Hex(0xE86A6A), 0.45);
      }
    }
    cairo_new_path(cr);
    // With y pointing down, these angles are the lower part of the circle, which makes a smile.
    cairo_arc(cr, 200, 232, 40 + 4 * (n % 2), 0.2 * kPi, 0.8 * kPi);
    Stroke(cr, 9, Darker(face, 0.55));
    cairo_restore(cr);
    // Covers radii 183 to 193, hiding both the clip's edge at 186 and the disc's at 190.
    Circle(cr, 200, 200, 188);
    Stroke(cr, 10, kWhite);
    char name[24];
    std::snprintf(name, sizeof name, "avatar%d", n);
    Emit(name, p);
  }
}

// Ranking medals: a ribbon, a disc in the level's metal, stars for the level.
void Medals() {
  struct MedalCase {
    const char* name;
    uint32_t metal;
    int stars;
  };
  const MedalCase medals[] = {{"novice", 0xB07A4A, 1},
                              {"amateur", 0xB8C0C8, 2},
                              {"confirme", 0xE0B23A, 3},
                              {"maitre", 0x7FD0E0, 4},
                              {"dieu", 0xC04AE0, 5}};
  for (const MedalCase& m : medals) {
    Picture p(256, 256);
    cairo_t* cr = p.cr();
    const Rgb metal = Hex(m.metal);
    // The two bands cross at the bottom, with the red one on top. They end at y = 120, and the
    // disc, whose top is at 74, covers the ends.
    for (int s = -1; s <= 1; s += 2) {
      cairo_new_path(cr);
      cairo_move_to(cr, 128 + s * 12, 8);
      cairo_line_to(cr, 128 + s * 64, 8);
      cairo_line_to(cr, 128 + s * 30, 120);
      cairo_line_to(cr, 128 - s * 6, 120);
      cairo_close_path(cr);
      Fill(cr, s < 0 ? Hex(0x2F5E8C) : Hex(0xB8202A));
    }
    Circle(cr, 128, 160, 86);
    Gradient(cr, 74, 246, Lighter(metal, 0.4), Darker(metal, 0.3));
    cairo_fill_preserve(cr);
    Stroke(cr, 8, Darker(metal, 0.5));
    Circle(cr, 128, 160, 64);
    Stroke(cr, 6, Lighter(metal, 0.5));
    for (int k = 0; k < m.stars; ++k) {
      // 1.5 pi is straight up, and the stars spread evenly around it: three of them lie at 1.14,
      // 1.5 and 1.86 pi.
      const double a = kPi * (1.5 + (k - (m.stars - 1) / 2.0) * 0.36);
      // A single star is twice as large and sits in the middle of the disc. Several stand on an
      // arc around (128, 176), slightly narrowed; the top one of three is at (128, 134).
      const double sx = m.stars == 1 ? 128 : 128 + 42 * std::cos(a) * 0.9;
      const double sy = m.stars == 1 ? 160 : 176 + 42 * std::sin(a);
      const double r = m.stars == 1 ? 44 : 22;
      cairo_new_path(cr);
      for (int q = 0; q < 10; ++q) {
        // Ten corners, starting at the top, alternate between the full radius and 0.45 of it,
        // which gives five points.
        const double b = -kPi / 2 + q * kPi / 5, rr = q % 2 ? r * 0.45 : r;
        cairo_line_to(cr, sx + rr * std::cos(b), sy + rr * std::sin(b));
      }
      cairo_close_path(cr);
      Fill(cr, kWhite);
    }
    Emit(m.name, p);
  }
}

// Icon buttons of the game screen, 192 square: play, pause, chat, options, home,
// save, sound, information, yes, no, back, next.
void Interface() {
  // Indexed by frame number, like the cases of the switch below; the two have to stay in step.
  const Rgb colours[12] = {Hex(0x2E8B3A), Hex(0x3B6FB6), Hex(0xE08A1E), Hex(0x556070), Hex(0x3B6FB6), Hex(0x2F7FCF),
                           Hex(0x6A2C7A), Hex(0x2E8FD0), Hex(0x2E8B3A), Hex(0xB8202A), Hex(0x556070), Hex(0x556070)};
  std::vector<Picture*> frames;
  for (int n = 0; n < 12; ++n) {
    Picture* p = new Picture(192, 192);
    cairo_t* cr = p->cr();
    Circle(cr, 96, 100, 86);
    Fill(cr, kInk, 0.2);
    Circle(cr, 96, 94, 86);
    Gradient(cr, 8, 180, Lighter(colours[n], 0.25), Darker(colours[n], 0.2));
    cairo_fill_preserve(cr);
    Stroke(cr, 8, Darker(colours[n], 0.5));
    cairo_new_path(cr);
    switch (n) {
      case 0: cairo_move_to(cr, 74, 54); cairo_line_to(cr, 136, 94); cairo_line_to(cr, 74, 134); Fill(cr); break;
      case 1: cairo_rectangle(cr, 66, 58, 22, 72); cairo_rectangle(cr, 104, 58, 22, 72); Fill(cr); break;
      case 2:
        RoundRect(cr, 46, 54, 100, 66, 22, 22);
        Fill(cr);
        cairo_move_to(cr, 70, 116); cairo_line_to(cr, 60, 142); cairo_line_to(cr, 94, 116); Fill(cr);
        break;
      case 3:
        for (int k = 0; k < 8; ++k) {
          cairo_save(cr);
          cairo_translate(cr, 96, 94);
          cairo_rotate(cr, k * kPi / 4);
          // Each tooth enters the path already turned, so the one fill after the loop draws all
          // eight.
          cairo_rectangle(cr, -10, -52, 20, 24);
          cairo_restore(cr);
        }
        Fill(cr);
        Circle(cr, 96, 94, 34);
        // The ring covers radii 26 to 42 and the teeth start at 28, so they join without a gap.
        Stroke(cr, 16);
        break;
      case 4: HouseSymbol(cr, 96, 100, 110); break;
      case 5:
        RoundRect(cr, 56, 54, 80, 80, 8, 8);
        Fill(cr);
        cairo_rectangle(cr, 74, 54, 44, 24);
        Fill(cr, colours[n]);
        break;
      case 6:
        cairo_move_to(cr, 50, 78); cairo_line_to(cr, 72, 78); cairo_line_to(cr, 100, 52);
        cairo_line_to(cr, 100, 136); cairo_line_to(cr, 72, 110); cairo_line_to(cr, 50, 110);
        Fill(cr);
        cairo_arc(cr, 104, 94, 34, -0.8, 0.8);
        Stroke(cr, 10);
        break;
      case 7:
        Label(cr, g_sans, "i", 96, 96, 94, kWhite);
        break;
      case 8:
        cairo_move_to(cr, 58, 96); cairo_line_to(cr, 86, 124); cairo_line_to(cr, 136, 66);
        Stroke(cr, 18);
        break;
      case 9:
        cairo_move_to(cr, 64, 62); cairo_line_to(cr, 128, 126);
        cairo_move_to(cr, 128, 62); cairo_line_to(cr, 64, 126);
        Stroke(cr, 18);
        break;
      default: {
        // The sign mirrors the chevron: -1 points left for back, 1 right for next.
        const double d = n == 10 ? -1 : 1;
        cairo_move_to(cr, 96 - d * 18, 56); cairo_line_to(cr, 96 + d * 22, 94); cairo_line_to(cr, 96 - d * 18, 132);
        Stroke(cr, 18);
        break;
      }
    }
    frames.push_back(p);
  }
  // Emit numbers the frames by their place in the list, which is n.
  Emit("Interface", frames);
  for (Picture* p : frames) delete p;
}

// The cairo face keeps using the FreeType face, so the caller must hold on to *face until the
// cairo one is gone. On failure *out is left as it was.
bool LoadFace(const char* path, FT_Library lib, FT_Face* face, cairo_font_face_t** out) {
  if (FT_New_Face(lib, path, 0, face) != 0) {
    std::fprintf(stderr, "art_generator: cannot read the font %s\n", path);
    return false;
  }
  *out = cairo_ft_font_face_create_for_ft_face(*face, 0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: art_generator OUTDIR SANS_BOLD.ttf CONDENSED_BOLD.ttf\n");
    return 2;
  }
  g_out = argv[1];
  FT_Library lib;
  FT_Face sans, condensed;
  // The tests run from left to right and stop at the first failure, so a font is loaded only once
  // FreeType is ready.
  if (FT_Init_FreeType(&lib) != 0 || !LoadFace(argv[2], lib, &sans, &g_sans) ||
      !LoadFace(argv[3], lib, &condensed, &g_condensed))
    return 1;
  Cards();
  CardSets();
  Themes();
  // The stretch factors must match how the game shows the buttons, or their ends will not look
  // round: 368 x 133 at 5 by 3 covers 1840 x 399.
  PillSprite("bouton_rouge", 368, 133, 5, 3, Hex(0xD0333A));
  PillSprite("bouton_bleu", 368, 133, 5, 3, Hex(0x2F6FC0));
  PillSprite("bouton_vert", 182, 75, 4.4, 2.4, Hex(0x3C9A3E));
  TickSprite("bouton_tick", {0, 0, 0});
  TickSprite("linux_tick", Hex(0x2E3440));
  TickSprite("osx_tick", Hex(0x9AA3AE));
  TickSprite("ios_tick", Hex(0x6B7480));
  TickSprite("android_tick", Hex(0x4C9A3A));
  TickSprite("windows_tick", Hex(0x2F7FCF));
  Icons();
  RoundButton("Button_add", 192, Hex(0x2E8B3A), 0);
  RoundButton("Button_moins", 192, Hex(0xB8202A), 1);
  RoundButton("button_home", 256, Hex(0x3B6FB6), 2);
  RoundButton("button_save", 256, Hex(0x2F7FCF), 3);
  Arrows();
  Keys();
  Logo();
  Ornament();
  TextBox();
  Avatars();
  Medals();
  Interface();
  // Release runs from users to owners: the cairo faces, cairo's caches, the FreeType faces, then
  // the library. The library frees faces that are still open, so they must be released before it.
  cairo_font_face_destroy(g_sans);
  cairo_font_face_destroy(g_condensed);
  cairo_debug_reset_static_data();  // drops cairo's font caches before their faces go
  FT_Done_Face(sans);
  FT_Done_Face(condensed);
  FT_Done_FreeType(lib);
  return g_failed ? 1 : 0;
}
