// atlas_builder: packs the frames a source lists into a texture atlas, a ".tex"
// parameter file and its pages.
//
//   atlas_builder [--max-page N] [--padding N] [--list FILE] [--depfile FILE] -o OUT.tex SOURCE
//
// Source, one item a line ("#" starts a comment):
//   Filter = N                                 the atlas's texture filter (default 0)
//   Intensity = TEXT                           its intensity mode (default COLORMAP)
//   frame PICTURE [X Y W H] [hot HX HY]        one frame: the rectangle, else the whole
//                                              picture; hot spot default (W/2, H/2)
//   grid PICTURE COLUMNS ROWS [hot HX HY]      the picture cut into equal cells, one frame
//                                              each in row order; hot spot per cell
// Frame numbers follow the source; picture paths (quoted when they hold blanks) are
// relative to the source. Pictures are read by the engine's picture library. Pages are
// PNG files "<OUT stem>_<n>.png" beside OUT, power-of-two sides up to --max-page
// (default 1024, the target's largest texture, so uploads are never resampled), frames
// --padding texels apart (default 2). --list writes the paths of every file written (for
// pack_builder's "@FILE"), --depfile a make rule naming the source and its pictures.
// The same inputs always give the same bytes. Any error stops with the source line and
// exit status 1, writing nothing.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/lib/tool_lib.h"

namespace {

using Source = tools::SourcePosition;

struct Parsed {
  tools::AtlasSettings settings;
  std::vector<tools::AtlasFrame> frames;
  std::vector<int> frameLines;
  std::map<std::string, std::unique_ptr<tools::Image>> pictures;  // by path, read once
  std::vector<std::string> inputs;
};

const tools::Image* Picture(Source& src, Parsed& parsed, const std::string& name) {
  const std::string path = tools::Relative(src.dir, name);
  auto found = parsed.pictures.find(path);
  if (found != parsed.pictures.end()) return found->second.get();
  auto image = std::make_unique<tools::Image>();
  std::string error;
  if (!tools::LoadPicture(path, *image, error)) {
    src.Fail(error);
    return nullptr;
  }
  parsed.inputs.push_back(path);
  return (parsed.pictures[path] = std::move(image)).get();
}

// "hot HX HY" at words[at], or nothing there.
bool HotSpot(Source& src, const std::vector<std::string>& words, size_t at, bool& given, int& hx, int& hy) {
  given = false;
  if (at == words.size()) return true;
  if (words[at] != "hot" || words.size() != at + 3) return src.Fail("expected \"hot HX HY\" at the end");
  given = true;
  return src.Number(words[at + 1], "hot spot x", -32768, 32767, hx) &&
         src.Number(words[at + 2], "hot spot y", -32768, 32767, hy);
}

void AddFrame(Source& src, Parsed& parsed, const tools::Image* image, int x, int y, int w, int h, bool hot, int hx,
              int hy) {
  tools::AtlasFrame f;
  f.image = image;
  f.x = x;
  f.y = y;
  f.width = w;
  f.height = h;
  f.hotX = hot ? hx : w / 2;
  f.hotY = hot ? hy : h / 2;
  parsed.frames.push_back(f);
  parsed.frameLines.push_back(src.line);
}

bool ParseFrame(Source& src, Parsed& parsed, const std::vector<std::string>& words) {
  if (words.size() < 2) return src.Fail("expected \"frame PICTURE [X Y W H] [hot HX HY]\"");
  size_t at = 2;
  int rect[4] = {0, 0, 0, 0};
  bool whole = words.size() == 2 || words[2] == "hot";
  if (!whole) {
    if (words.size() < 6) return src.Fail("a rectangle is X Y W H");
    const char* names[4] = {"x", "y", "width", "height"};
    for (int k = 0; k < 4; ++k)
      if (!src.Number(words[2 + k], names[k], k < 2 ? 0 : 1, 65535, rect[k])) return false;
    at = 6;
  }
  bool hot;
  int hx = 0, hy = 0;
  if (!HotSpot(src, words, at, hot, hx, hy)) return false;
  const tools::Image* image = Picture(src, parsed, words[1]);
  if (!image) return false;
  if (whole) {
    rect[2] = image->width;
    rect[3] = image->height;
  } else if ((long)rect[0] + rect[2] > image->width || (long)rect[1] + rect[3] > image->height) {
    return src.Fail("rectangle " + std::to_string(rect[0]) + " " + std::to_string(rect[1]) + " " +
                    std::to_string(rect[2]) + " " + std::to_string(rect[3]) + " is outside the picture (" +
                    std::to_string(image->width) + "x" + std::to_string(image->height) + ")");
  }
  AddFrame(src, parsed, image, rect[0], rect[1], rect[2], rect[3], hot, hx, hy);
  return true;
}

bool ParseGrid(Source& src, Parsed& parsed, const std::vector<std::string>& words) {
  if (words.size() < 4) return src.Fail("expected \"grid PICTURE COLUMNS ROWS [hot HX HY]\"");
  int columns, rows, hx = 0, hy = 0;
  bool hot;
  if (!src.Number(words[2], "columns", 1, 65535, columns) || !src.Number(words[3], "rows", 1, 65535, rows) ||
      !HotSpot(src, words, 4, hot, hx, hy))
    return false;
  const tools::Image* image = Picture(src, parsed, words[1]);
  if (!image) return false;
  if (image->width % columns != 0 || image->height % rows != 0)
    return src.Fail("the picture (" + std::to_string(image->width) + "x" + std::to_string(image->height) +
                    ") does not cut into " + std::to_string(columns) + "x" + std::to_string(rows) + " equal cells");
  const int w = image->width / columns, h = image->height / rows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) AddFrame(src, parsed, image, c * w, r * h, w, h, hot, hx, hy);
  return true;
}

bool Parse(Source& src, Parsed& parsed) {
  std::ifstream in(src.path);
  if (!in) return src.Fail("cannot be read");
  parsed.inputs.push_back(src.path);
  bool filterSet = false, intensitySet = false;
  std::string raw;
  std::vector<std::string> words;
  while (std::getline(in, raw)) {
    ++src.line;
    if (!src.Words(raw, words)) return false;
    if (words.empty()) continue;
    const std::string& what = words[0];
    if (what == "Filter" || what == "Intensity") {
      if (words.size() != 3 || words[1] != "=") return src.Fail("expected \"" + what + " = VALUE\"");
      bool& set = what == "Filter" ? filterSet : intensitySet;
      if (set) return src.Fail(what + " given twice");
      set = true;
      if (what == "Filter") {
        if (!src.Number(words[2], "Filter", -2147483647L - 1, 2147483647L, parsed.settings.filter)) return false;
      } else {
        if (words[2].size() + 11 > tools::kParamRecordText) return src.Fail("Intensity is too long");
        parsed.settings.intensity = words[2];
      }
    } else if (what == "frame") {
      if (!ParseFrame(src, parsed, words)) return false;
    } else if (what == "grid") {
      if (!ParseGrid(src, parsed, words)) return false;
    } else {
      return src.Fail("expected \"Filter =\", \"Intensity =\", \"frame\" or \"grid\", not \"" + what + "\"");
    }
  }
  if (parsed.frames.empty()) return src.Fail("the source lists no frame");
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: atlas_builder [--max-page N] [--padding N] [--list FILE] [--depfile FILE] -o OUT.tex SOURCE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tools::AtlasSettings settings;
  std::string output, source, list, depfile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--max-page" || arg == "--padding" || arg == "-o" || arg == "--list" || arg == "--depfile") {
      if (++i >= argc) return Usage();
      std::string value = argv[i];
      if (arg == "-o") {
        output = value;
      } else if (arg == "--list") {
        list = value;
      } else if (arg == "--depfile") {
        depfile = value;
      } else {
        char* end = nullptr;
        long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || n < 0 || n > 1 << 16) return Usage();
        (arg == "--max-page" ? settings.maxPage : settings.padding) = (int)n;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (source.empty()) {
      source = arg;
    } else {
      return Usage();
    }
  }
  if (output.empty() || source.empty()) return Usage();
  const int maxPage = settings.maxPage;
  if (maxPage < 1 || maxPage > 16384 || (maxPage & (maxPage - 1)) != 0) {
    std::fprintf(stderr, "atlas_builder: --max-page takes a power of two up to 16384\n");
    return 2;
  }
  if (settings.padding > 64) {
    std::fprintf(stderr, "atlas_builder: --padding takes 0 to 64\n");
    return 2;
  }

  Source src(source);
  Parsed parsed;
  parsed.settings = settings;
  if (!Parse(src, parsed)) {
    std::fprintf(stderr, "atlas_builder: %s\n", src.error.c_str());
    return 1;
  }
  std::vector<std::string> written;
  int failed = -1;
  std::string error;
  if (!tools::WriteAtlas(output, parsed.frames, parsed.settings, written, failed, error)) {
    for (const std::string& path : written) std::remove(path.c_str());
    if (failed >= 0) {
      src.line = parsed.frameLines[failed];
      src.Fail(error);
      error = src.error;
    }
    std::fprintf(stderr, "atlas_builder: %s\n", error.c_str());
    return 1;
  }
  if ((!list.empty() && !tools::WriteFileList(list, written, error)) ||
      (!depfile.empty() && !tools::WriteDepFile(depfile, output, parsed.inputs, error))) {
    std::fprintf(stderr, "atlas_builder: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
