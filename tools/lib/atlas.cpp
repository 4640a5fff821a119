// Texture-atlas packing and writing: frames go onto pages by a skyline bottom-left
// packer, tallest first; the last page is the smallest power-of-two size that holds
// what is left, so small atlases stay small.
#include <algorithm>
#include <climits>

#include "tools/lib/tool_lib.h"

namespace tools {

namespace {

// Packs frames onto atlas pages, draws the pages and writes them as PNG files beside a parameter
// file that describes them. WriteAtlas drives it: PackAtlas gives the frames a page and corner in
// the layout, DrawAtlasPages copies the texels there, and AtlasTree turns the same layout into
// records. The layout's places are indexed like the frames vector, whatever order the packer took
// them in, so these steps must get the same frames and settings.
constexpr size_t kSpriteRecord = 24;

// Free space of a page seen from above: segments of the lowest free row per column run.
class Skyline {
 public:
  // The segments run from left to right without gaps and together span the full width; Place
  // relies on this to walk them without a bounds check.
  Skyline(int width, int height) : width_(width), height_(height) { segments_.push_back({0, 0, width}); }

  // Bottom-left place for a w x h cell: lowest top, then leftmost. False when none.
  bool Place(int w, int h, int& x, int& y) {
    int bestTop = INT_MAX, bestX = 0, bestY = 0;
    size_t best = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
      int at = segments_[i].x;
      if (at + w > width_) break;
      int top = 0;
      int left = w;
      for (size_t j = i; left > 0; ++j) {
        // The cell spans segments until its width is used up and starts at the largest row among
        // them: over segments at rows 5 and 2 it starts at row 5.
        top = std::max(top, segments_[j].y);
        left -= segments_[j].width;
      }
      if (top + h > height_) continue;
      // Strictly less, so of two equally low places the one found first, the leftmost, stays.
      if (top + h < bestTop) {
        bestTop = top + h;
        bestX = at;
        bestY = top;
        best = i;
      }
    }
    if (bestTop == INT_MAX) return false;
    Add(best, bestX, bestY + h, w);
    x = bestX;
    y = bestY;
    return true;
  }

 private:
  struct Segment {
    int x, y, width;
  };

  void Add(size_t at, int x, int top, int w) {
    // The new segment goes in front of those it hides, which are then cut from the left: a 4 wide,
    // 3 high cell on a fresh 10 wide page leaves row 3 for columns 0-3 and row 0 for columns 4-9.
    segments_.insert(segments_.begin() + at, Segment{x, top, w});
    for (size_t j = at + 1; j < segments_.size();) {
      int covered = x + w - segments_[j].x;
      if (covered <= 0) break;
      segments_[j].x += covered;
      segments_[j].width -= covered;
      if (segments_[j].width > 0) break;
      segments_.erase(segments_.begin() + j);
    }
    // Neighbours at the same row become one segment; j stays after a merge because the grown
    // segment may match its new neighbour too.
    for (size_t j = 0; j + 1 < segments_.size();) {
      if (segments_[j].y == segments_[j + 1].y) {
        segments_[j].width += segments_[j + 1].width;
        segments_.erase(segments_.begin() + j + 1);
      } else {
        ++j;
      }
    }
  }

  int width_, height_;
  std::vector<Segment> segments_;
};

// A frame's cell: the frame and the padding after it (an empty frame still takes a texel).
int CellSide(int side, int padding) { return std::max(side, 1) + padding; }

// Places the frames (in order) on one page of w x h; those that do not fit go to rest.
void FillPage(const std::vector<AtlasFrame>& frames, const std::vector<int>& order, int w, int h, int padding,
              int page, AtlasLayout& layout, std::vector<int>& rest) {
  // The padding of a cell at the right or bottom edge may hang over the page, hence the larger
  // skyline: with padding 2 a 64 wide frame makes a 66 wide cell and still fits a 64 wide page.
  Skyline sky(w + padding, h + padding);
  rest.clear();
  for (int i : order) {
    int x, y;
    if (sky.Place(CellSide(frames[i].width, padding), CellSide(frames[i].height, padding), x, y))
      layout.places[i] = AtlasPlace{page, x, y};
    else
      rest.push_back(i);
  }
}

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

bool PackAtlas(const std::vector<AtlasFrame>& frames, const AtlasSettings& settings, AtlasLayout& layout,
               int& failedFrame, std::string& error) {
  failedFrame = -1;
  layout = AtlasLayout();
  if (!IsPowerOfTwo(settings.maxPage) || settings.maxPage > 16384) {
    error = "the largest page side is a power of two up to 16384";
    return false;
  }
  if (settings.padding < 0 || settings.padding > 64) {
    error = "the padding is 0 to 64 texels";
    return false;
  }
  if (frames.empty()) {
    error = "an atlas needs a frame";
    return false;
  }
  const int maxPage = settings.maxPage, padding = settings.padding;
  // A frame within these limits fits an empty page of the largest size, so each round of the
  // packing loop below places at least one frame and the loop ends.
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].width > maxPage || frames[i].height > maxPage) {
      failedFrame = (int)i;
      error = "frame " + std::to_string(i) + " (" + std::to_string(frames[i].width) + "x" +
              std::to_string(frames[i].height) + ") is larger than a page of " + std::to_string(maxPage);
      return false;
    }
  }
  layout.places.assign(frames.size(), AtlasPlace());
  std::vector<int> order(frames.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = (int)i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (frames[a].height != frames[b].height) return frames[a].height > frames[b].height;
    return frames[a].width > frames[b].width;
  });

  // Page sizes from the smallest, by area then width.
  std::vector<std::pair<int, int>> sizes;
  for (int w = 1; w <= maxPage; w *= 2)
    for (int h = 1; h <= maxPage; h *= 2) sizes.emplace_back(w, h);
  std::stable_sort(sizes.begin(), sizes.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
    long long areaA = (long long)a.first * a.second, areaB = (long long)b.first * b.second;
    return areaA != areaB ? areaA < areaB : a.first < b.first;
  });

  std::vector<int> rest;
  while (!order.empty()) {
    const int page = (int)layout.pageSizes.size();
    if (page == kAtlasMaxPages) {
      failedFrame = *std::min_element(order.begin(), order.end());
      error = "frame " + std::to_string(failedFrame) + " needs a page past the " +
              std::to_string(kAtlasMaxPages) + "th";
      return false;
    }
    // The area leaves the padding out, so it is a lower bound: a size below it cannot hold the
    // frames, while one above it may still fail in FillPage.
    long long area = 0;
    int widest = 1, tallest = 1;
    for (int i : order) {
      area += (long long)std::max(frames[i].width, 1) * std::max(frames[i].height, 1);
      widest = std::max(widest, frames[i].width);
      tallest = std::max(tallest, frames[i].height);
    }
    bool all = false;
    for (const auto& s : sizes) {
      if ((long long)s.first * s.second < area || s.first < widest || s.second < tallest) continue;
      // A trial that leaves frames over has already written places; the next trial, or the page
      // the frames finally go to, overwrites them.
      FillPage(frames, order, s.first, s.second, padding, page, layout, rest);
      if (rest.empty()) {
        layout.pageSizes.push_back(s);
        all = true;
        break;
      }
    }
    if (all) break;
    // The frames left do not fit on one page: fill one of the largest size, which the loop may
    // have skipped for its area, and go on with the rest.
    FillPage(frames, order, maxPage, maxPage, padding, page, layout, rest);
    layout.pageSizes.emplace_back(maxPage, maxPage);
    order.swap(rest);
  }
  return true;
}

std::vector<Image> DrawAtlasPages(const std::vector<AtlasFrame>& frames, const AtlasLayout& layout,
                                  const AtlasSettings& settings) {
  std::vector<Image> pages;
  for (const auto& size : layout.pageSizes) pages.emplace_back(size.first, size.second);
  // Neighbours lie at least the padding apart, so half of it around each frame does not overlap:
  // padding 5 gives 2 texels to each side and leaves 1 between.
  const int spread = settings.padding / 2;
  for (size_t i = 0; i < frames.size(); ++i) {
    const AtlasFrame& f = frames[i];
    if (f.width < 1 || f.height < 1) continue;
    const AtlasPlace& p = layout.places[i];
    Image& page = pages[p.page];
    const int x0 = std::max(p.x - spread, 0), x1 = std::min(p.x + f.width + spread, page.width);
    const int y0 = std::max(p.y - spread, 0), y1 = std::min(p.y + f.height + spread, page.height);
    for (int y = y0; y < y1; ++y) {
      // Texels outside the frame repeat its nearest edge: with p.y 10, height 8 and spread 2, page
      // row 8 reads frame row 0 and page row 19 reads frame row 7.
      const int sy = f.y + std::clamp(y - p.y, 0, f.height - 1);
      for (int x = x0; x < x1; ++x) {
        const int sx = f.x + std::clamp(x - p.x, 0, f.width - 1);
        page.At(x, y) = f.image->At(sx, sy);
      }
    }
  }
  return pages;
}

namespace {
// Low byte first; a negative value keeps its two's complement, so -5 in 2 bytes is FB FF.
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}
}  // namespace

ParamNode AtlasTree(const std::vector<AtlasFrame>& frames, const AtlasLayout& layout,
                    const AtlasSettings& settings, const std::vector<std::string>& pageNames) {
  ParamNode root;
  root.name = "TextureAtlas";
  root.Set("NbGfxFile", (long long)pageNames.size());
  root.Set("NbSprites", (long long)frames.size());
  root.Set("Filter", settings.filter);
  root.Set("Intensity", settings.intensity);
  for (const std::string& name : pageNames) root.AddChild("GfxFile").Set("GfxFile", name);
  std::vector<uint8_t> records;
  records.reserve(frames.size() * kSpriteRecord);
  for (size_t i = 0; i < frames.size(); ++i) {
    const AtlasFrame& f = frames[i];
    const AtlasPlace& p = layout.places[i];
    // A record is 4 + 4 + 4 + 2 + 2 + 2 + 2 + 4 = 24 bytes, which is kSpriteRecord; the page
    // number counts the GfxFile children from 0 in the order added above.
    Put(records, (uint32_t)p.page, 4);
    Put(records, (uint32_t)p.x, 4);
    Put(records, (uint32_t)p.y, 4);
    Put(records, (uint32_t)f.width, 2);
    Put(records, (uint32_t)f.height, 2);
    Put(records, (uint32_t)f.hotX, 2);
    Put(records, (uint32_t)f.hotY, 2);
    Put(records, 0, 4);
  }
  root.AddData("Sprite", std::move(records));
  return root;
}

bool WriteAtlas(const std::string& texPath, const std::vector<AtlasFrame>& frames, const AtlasSettings& settings,
                std::vector<std::string>& written, int& failedFrame, std::string& error) {
  written.clear();
  // Checked before packing, so a hot spot that AtlasTree would cut to 16 bits stops the run before
  // a file is written.
  for (size_t i = 0; i < frames.size(); ++i) {
    const AtlasFrame& f = frames[i];
    if (f.hotX < -32768 || f.hotX > 32767 || f.hotY < -32768 || f.hotY > 32767) {
      failedFrame = (int)i;
      error = "frame " + std::to_string(i) + ": the hot spot passes 16 bits";
      return false;
    }
  }
  AtlasLayout layout;
  if (!PackAtlas(frames, settings, layout, failedFrame, error)) return false;
  std::vector<Image> pages = DrawAtlasPages(frames, layout, settings);

  std::string stem = texPath;
  const std::string file = FileName(texPath);
  size_t dot = file.find_last_of('.');
  // The dot is looked for in the file name alone, so "out.d/hud.tex" gives "out.d/hud", and a
  // leading dot does not start an extension.
  if (dot != std::string::npos && dot > 0) stem.resize(texPath.size() - (file.size() - dot));
  std::vector<std::string> pageNames;
  for (size_t n = 0; n < pages.size(); ++n) {
    const std::string path = stem + "_" + std::to_string(n) + ".png";
    std::vector<uint8_t> png;
    if (!EncodePng(pages[n], png, error)) return false;
    if (!WriteFileAtomic(path, png, error)) return false;
    written.push_back(path);
    pageNames.push_back(FileName(path));
  }
  std::vector<uint8_t> tex;
  if (!WriteParamTree(AtlasTree(frames, layout, settings, pageNames), 4, tex, error)) return false;
  // The parameter file goes last, once the pages it names have been written.
  if (!WriteFileAtomic(texPath, tex, error)) return false;
  written.push_back(texPath);
  return true;
}

}  // namespace tools
