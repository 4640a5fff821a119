// world_builder: writes a tile world for the "2DLayerEx" task from a text
// description and a tile picture: "<out>.boo" (the layers and their block
// maps), "<out>.lcf" (the clusters, packed when that is shorter), "<out>.gcf"
// (the graphics clusters and tile index) and "<out>.pix" (their pixels).
//
//   world_builder SOURCE OUT
//
// Source, one item a line ("#" starts a comment):
//   tiles PICTURE           the tile pictures, read row by row: tile n is the n-th cell
//   tile W H                tile size in pixels (16 16)
//   cluster N               cluster side in tiles (4)
//   graphics W H            graphics-cluster size in pixels (64 16)
//   pool N                  clusters pooled ("NbLayerClusters", 64)
//   vram N                  page slots ("NbVramClusters", 8)
//   layer ID [KEY=VALUE...] {   a layer ("Label", "X", "Y", "CoefX", "CoefY", "Alpha" ...);
//     T T T ...             one row of tile words: a tile number, "h" / "v" / "hv" for its
//   }                       flips, 0 for none; every row of a layer as long as the first
// Layers follow one another at the top level. Clusters of the same words are
// stored once; the pictures are 32-bit (format 8).
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/tool_lib.h"

namespace {

using tools::ParamNode;
using Source = tools::SourcePosition;

struct Layer {
  int id = 0;
  std::vector<std::pair<std::string, std::string>> keys;
  std::vector<std::vector<uint16_t>> rows;
  int line = 0;
};

struct Settings {
  std::string picture;
  int tileW = 16, tileH = 16, cluster = 4, graphicsW = 64, graphicsH = 16, pool = 64, vram = 8;
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool TileWord(Source& src, const std::string& word, int tiles, uint16_t& out) {
  size_t digits = 0;
  while (digits < word.size() && isdigit((unsigned char)word[digits])) ++digits;
  int n;
  if (!src.Number(word.substr(0, digits), "tile number", 0, tiles, n)) return false;
  const std::string flips = word.substr(digits);
  if (flips != "" && flips != "h" && flips != "v" && flips != "hv") return src.Fail("flips are h, v or hv: " + word);
  out = n == 0 ? 0 : (uint16_t)(n << 2 | (flips.find('h') != std::string::npos ? 1 : 0) |
                                (flips.find('v') != std::string::npos ? 2 : 0));
  return true;
}

bool Parse(Source& src, const std::string& text, Settings& s, std::vector<Layer>& layers, int tiles) {
  std::istringstream in(text);
  std::string line;
  Layer* open = nullptr;
  while (std::getline(in, line)) {
    ++src.line;
    std::vector<std::string> w;
    if (!src.Words(line, w)) return false;
    if (w.empty()) continue;
    if (open) {
      if (w[0] == "}") {
        if (open->rows.empty()) return src.Fail("a layer without rows");
        open = nullptr;
        continue;
      }
      std::vector<uint16_t> row;
      for (const std::string& word : w) {
        uint16_t t;
        if (!TileWord(src, word, tiles, t)) return false;
        row.push_back(t);
      }
      if (!open->rows.empty() && row.size() != open->rows[0].size()) return src.Fail("rows of one layer differ in length");
      open->rows.push_back(row);
      continue;
    }
    auto two = [&](const char* what, int& a, int& b, int min, int max) {
      return w.size() == 3 && src.Number(w[1], what, min, max, a) && src.Number(w[2], what, min, max, b);
    };
    if (w[0] == "tiles" && w.size() == 2) {
      s.picture = tools::Relative(src.dir, w[1]);
    } else if (w[0] == "tile") {
      if (!two("tile size", s.tileW, s.tileH, 1, 256)) return src.Fail("tile W H");
    } else if (w[0] == "graphics") {
      if (!two("graphics-cluster size", s.graphicsW, s.graphicsH, 1, 2048)) return src.Fail("graphics W H");
    } else if (w[0] == "cluster" && w.size() == 2) {
      if (!src.Number(w[1], "cluster side", 1, 104, s.cluster)) return false;
    } else if (w[0] == "pool" && w.size() == 2) {
      if (!src.Number(w[1], "pool", 1, 4096, s.pool)) return false;
    } else if (w[0] == "vram" && w.size() == 2) {
      if (!src.Number(w[1], "page slots", 1, 4096, s.vram)) return false;
    } else if (w[0] == "layer" && w.size() >= 3 && w.back() == "{") {
      Layer l;
      l.line = src.line;
      if (!src.Number(w[1], "layer id", 0, 1 << 20, l.id)) return false;
      for (size_t i = 2; i + 1 < w.size(); i += 3) {
        if (i + 2 >= w.size() || w[i + 1] != "=") return src.Fail("layer keys are KEY=VALUE");
        l.keys.emplace_back(w[i], w[i + 2]);
      }
      layers.push_back(l);
      open = &layers.back();
    } else {
      return src.Fail("unknown line: " + w[0]);
    }
  }
  if (open) return src.Fail("layer not closed");
  if (layers.empty()) return src.Fail("no layer");
  if (s.graphicsW < s.tileW || s.graphicsH < s.tileH) return src.Fail("a graphics cluster holds no tile");
  return true;
}

struct Built {
  std::vector<std::vector<uint16_t>> clusters;
  std::map<std::vector<uint16_t>, int> index;
};

// The clusters of a layer, row by row; its block-map cells (cluster + 1, 0 for an empty one).
std::string BlockMap(const Layer& l, const Settings& s, Built& b) {
  const int width = (int)l.rows[0].size(), height = (int)l.rows.size();
  const int cw = (width + s.cluster - 1) / s.cluster, ch = (height + s.cluster - 1) / s.cluster;
  std::vector<uint8_t> cells;
  for (int cy = 0; cy < ch; ++cy)
    for (int cx = 0; cx < cw; ++cx) {
      std::vector<uint16_t> words;
      bool any = false;
      for (int y = 0; y < s.cluster; ++y)
        for (int x = 0; x < s.cluster; ++x) {
          const int tx = cx * s.cluster + x, ty = cy * s.cluster + y;
          const uint16_t w = tx < width && ty < height ? l.rows[ty][tx] : 0;
          any |= w != 0;
          words.push_back(w);
        }
      int n = 0;
      if (any) {
        auto found = b.index.find(words);
        if (found == b.index.end()) {
          b.clusters.push_back(words);
          found = b.index.emplace(words, (int)b.clusters.size()).first;
        }
        n = found->second;
      }
      Put16(cells, (uint32_t)n);
    }
  return std::string(cells.begin(), cells.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: world_builder SOURCE OUT\n");
    return 2;
  }
  const std::string out = argv[2];
  Source src(argv[1]);
  std::vector<uint8_t> text;
  if (!tools::ReadFile(argv[1], text)) {
    std::fprintf(stderr, "world_builder: cannot read %s\n", argv[1]);
    return 1;
  }
  Settings s;
  std::vector<Layer> layers;
  if (!Parse(src, std::string(text.begin(), text.end()), s, layers, 16382)) {
    std::fprintf(stderr, "world_builder: %s\n", src.error.c_str());
    return 1;
  }
  tools::Image picture;
  std::string error;
  if (s.picture.empty() || !tools::LoadPicture(s.picture, picture, error)) {
    std::fprintf(stderr, "world_builder: no tile picture: %s\n", error.c_str());
    return 1;
  }
  const int across = picture.width / s.tileW, down = picture.height / s.tileH;
  const int tiles = across * down > 16382 ? 16382 : across * down;
  for (const Layer& l : layers)
    for (const auto& row : l.rows)
      for (uint16_t w : row)
        if ((w >> 2) > tiles) {
          std::fprintf(stderr, "world_builder: %s:%d: tile %d past the %d of the picture\n", argv[1], l.line, w >> 2,
                       tiles);
          return 1;
        }

  // Graphics clusters: tiles in order, so many to a cluster.
  const int perRow = s.graphicsW / s.tileW, perCluster = perRow * (s.graphicsH / s.tileH);
  int tilesPerCluster = 1, shift = 0;
  while (tilesPerCluster < perCluster) tilesPerCluster <<= 1, ++shift;
  const int graphics = (tiles + perCluster - 1) / perCluster;
  std::vector<uint8_t> pixels, blk, clustIndex;
  for (int g = 0; g < graphics; ++g) {
    Put32(clustIndex, (uint32_t)pixels.size());
    Put32(clustIndex, 0);
    Put32(clustIndex, 0xFFFFFFFFu);
    Put32(clustIndex, 0);
    for (int y = 0; y < s.graphicsH; ++y)
      for (int x = 0; x < s.graphicsW; ++x) {
        const int place = (y / s.tileH) * perRow + x / s.tileW, tile = g * perCluster + place;
        uint32_t texel = 0;
        if (x / s.tileW < perRow && tile < tiles)
          texel = picture.At((tile % across) * s.tileW + x % s.tileW, (tile / across) * s.tileH + y % s.tileH);
        Put32(pixels, texel);  // bytes B, G, R, A
      }
  }
  for (int t = 0; t < tiles; ++t) Put32(blk, (uint32_t)((t / perCluster) << shift | (t % perCluster)));

  Built built;
  ParamNode boo;
  boo.name = "World";
  boo.Set("GfxFile", tools::FileName(out) + ".gcf");
  boo.Set("ClusterFile", tools::FileName(out) + ".lcf");
  boo.Set("TileWidth", s.tileW);
  boo.Set("TileHeight", s.tileH);
  for (const Layer& l : layers) {
    ParamNode& node = boo.AddChild("Layer");
    node.Set("Id", l.id);
    node.Set("Width", (long long)l.rows[0].size());
    node.Set("Height", (long long)l.rows.size());
    for (const auto& k : l.keys) node.Set(k.first, k.second);
    const std::string cells = BlockMap(l, s, built);
    node.AddData("BlkClust", std::vector<uint8_t>(cells.begin(), cells.end()));
  }

  ParamNode lcf;
  lcf.name = "LayerClusters";  // not a chunk name: chunks are found depth-first from the root
  lcf.Set("SzCluster", s.cluster);
  lcf.Set("NbLayerClusters", s.pool);
  std::vector<uint8_t> data, offsets, ids;
  for (size_t c = 0; c <= built.clusters.size(); ++c) {
    Put32(offsets, (uint32_t)data.size());
    Put32(offsets, (uint32_t)(ids.size() / 2));
    Put32(offsets, 0);
    if (c == built.clusters.size()) break;
    std::vector<uint8_t> raw;
    std::vector<bool> used(graphics, false);
    for (uint16_t w : built.clusters[c]) {
      Put16(raw, w);
      if (w >> 2) used[((w >> 2) - 1) / perCluster] = true;
    }
    // Packed only when shorter: a cluster of the raw size or more is read raw.
    const std::vector<uint8_t> packed = tools::LzssPack(raw);
    const std::vector<uint8_t>& stored = packed.size() < raw.size() ? packed : raw;
    data.insert(data.end(), stored.begin(), stored.end());
    for (int g = 0; g < graphics; ++g)
      if (used[g]) Put16(ids, (uint32_t)g);
  }
  lcf.AddData("Clusters", data);
  lcf.AddData("ClusterOffsets", offsets);
  lcf.AddData("VRamClusterID", ids);

  ParamNode gcf;
  gcf.name = "LayerGraphics";
  gcf.Set("ClusterWidth", s.graphicsW);
  gcf.Set("ClusterHeight", s.graphicsH);
  gcf.Set("BufferFormat", 8);
  gcf.Set("NbVramClusters", s.vram);
  gcf.AddData("BlkIndex", blk);
  gcf.AddChild("Gfx").Set("GfxFile", tools::FileName(out) + ".pix");
  gcf.AddData("ClustIndex", clustIndex);

  for (const auto& [suffix, tree] : {std::pair<const char*, ParamNode*>{".boo", &boo}, {".lcf", &lcf}, {".gcf", &gcf}}) {
    std::vector<uint8_t> bytes;
    if (!tools::WriteParamTree(*tree, 4, bytes, error)) {
      std::fprintf(stderr, "world_builder: cannot write %s%s %s\n", out.c_str(), suffix, error.c_str());
      return 1;
    }
    if (!tools::WriteFileAtomic(out + suffix, bytes, error)) {
      std::fprintf(stderr, "world_builder: %s\n", error.c_str());
      return 1;
    }
  }
  if (!tools::WriteFileAtomic(out + ".pix", pixels, error)) {
    std::fprintf(stderr, "world_builder: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
