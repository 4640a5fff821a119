// Small tile worlds written for the tests and fuzz targets: a ".boo" with
// one layer and its block map, the "lcf" clusters (raw, or packed by the
// tools' packer) and the "gcf" graphics with their pixel file. Tiles are 16 x 16; a graphics cluster
// is 32 x 16 (two tiles). Graphics tile t (1-based) lies in graphics cluster
// (t - 1) / 2 and is filled with Colour(t). Also packed world maps in a BigFile
// archive, for the tile world.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "tests/framework/test_param_file_helpers.h"
#include "tools/lib/tool_lib.h"

namespace tiletest {

using paramtest::Data;
using paramtest::N;
using paramtest::Node;

inline uint32_t Colour(int tile) { return 0xFF000000u | (uint32_t)(tile * 37 % 256) << 16 | (uint32_t)(tile * 91 % 256) << 8 | 0x40; }

inline void Put16(std::string& out, uint32_t v) {
  out.push_back((char)(v & 0xFF));
  out.push_back((char)((v >> 8) & 0xFF));
}
inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

struct World {
  int clusterSize = 4;
  std::vector<std::vector<uint16_t>> clusters;  // tile words, clusterSize² each
  std::vector<std::vector<uint16_t>> gfxLists;  // graphics clusters of each cluster
  std::vector<bool> packed;                     // per cluster: LZSS instead of raw
  int widthTiles = 0, heightTiles = 0;
  std::vector<uint16_t> cells;  // cluster + 1 per cluster cell
  int graphicsClusters = 4;
  int nbVram = 4;
  int nbLayerClusters = 4;

  // Every cluster cell gets cluster (index % clusters) + 1; each cluster a
  // pattern of tiles from its number, using the graphics clusters it lists.
  void Grid(int cellsWide, int cellsHigh, int clusterCount) {
    widthTiles = cellsWide * clusterSize, heightTiles = cellsHigh * clusterSize;
    cells.clear();
    for (int i = 0; i < cellsWide * cellsHigh; ++i) cells.push_back((uint16_t)(i % clusterCount + 1));
    clusters.clear(), gfxLists.clear(), packed.clear();
    for (int c = 0; c < clusterCount; ++c) {
      std::vector<uint16_t> words;
      const int tile = 1 + 2 * (c % graphicsClusters);
      for (int i = 0; i < clusterSize * clusterSize; ++i) words.push_back((uint16_t)((tile + i % 2) << 2));
      clusters.push_back(words);
      gfxLists.push_back({(uint16_t)(c % graphicsClusters)});
      packed.push_back(c % 2 == 1);
    }
  }

  std::string ClusterBytes(size_t c) const {
    std::string raw;
    for (uint16_t w : clusters[c]) Put16(raw, w);
    if (c >= packed.size() || !packed[c]) return raw;
    const std::vector<uint8_t> out = tools::LzssPack(std::vector<uint8_t>(raw.begin(), raw.end()));
    return std::string(out.begin(), out.end());
  }

  Node Lcf() const {
    std::string data, offsets, ids;
    for (size_t c = 0; c <= clusters.size(); ++c) {
      Put32(offsets, (uint32_t)data.size());
      Put32(offsets, (uint32_t)(ids.size() / 2));
      Put32(offsets, 0);
      if (c == clusters.size()) break;
      data += ClusterBytes(c);
      for (uint16_t g : gfxLists[c]) Put16(ids, g);
    }
    return N("Root", {{"SzCluster", std::to_string(clusterSize)}, {"NbLayerClusters", std::to_string(nbLayerClusters)}},
             {Data("Clusters", data), Data("ClusterOffsets", offsets), Data("VRamClusterID", ids)});
  }

  std::string Pixels() const {
    std::string out;
    for (int g = 0; g < graphicsClusters; ++g)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) Put32(out, Colour(2 * g + 1 + x / 16));
    return out;
  }

  Node Gcf(const std::string& pixelFile) const {
    std::string blk, index;
    for (int t = 0; t < 2 * graphicsClusters; ++t) Put32(blk, (uint32_t)((t / 2) << 1 | (t % 2)));
    for (int g = 0; g < graphicsClusters; ++g) {
      Put32(index, (uint32_t)(g * 32 * 16 * 4));
      Put32(index, 0);
      Put32(index, 0xFFFFFFFFu);
      Put32(index, 0);
    }
    return N("Root",
             {{"ClusterWidth", "32"}, {"ClusterHeight", "16"}, {"BufferFormat", "8"}, {"UVOffset", "0"},
              {"NbVramClusters", std::to_string(nbVram)}},
             {Data("BlkIndex", blk), N("Gfx", {{"GfxFile", pixelFile}}), Data("ClustIndex", index)});
  }

  Node Boo(const std::string& base) const {
    std::string blk;
    for (uint16_t c : cells) Put16(blk, c);
    return N("Root", {{"GfxFile", base + ".gcf"}, {"ClusterFile", base + ".lcf"}},
             {N("Layer", {{"Id", "0"}, {"Width", std::to_string(widthTiles)}, {"Height", std::to_string(heightTiles)}},
                {Data("BlkClust", blk)})});
  }
};

// Rows of tile numbers, one vector of rows per layer.
using MapLayers = std::vector<std::vector<std::vector<uint16_t>>>;

// Writes a BigFile archive at `path` holding one world map, entry `entry`, of
// those layers, and makes it the BigFile the engine reads, with `entries` as
// its directory (the engine keeps both: they must outlive its use). False when
// the tools refuse the map.
inline bool UseWorldArchive(const std::string& path, const std::string& entry, const MapLayers& layers,
                            std::vector<kwBigFileEntry>& entries) {
  tools::WorldMapSource map;
  map.entryName = entry;
  for (const auto& rows : layers) {
    tools::WorldMapLayer layer;
    layer.height = static_cast<int>(rows.size());
    layer.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const auto& row : rows) layer.tiles.insert(layer.tiles.end(), row.begin(), row.end());
    map.layers.push_back(layer);
  }
  std::vector<uint8_t> block, archive, directory;
  std::string error;
  if (!tools::EncodeWorldMap(map, block, error) || !tools::BuildBigFile({{entry, block, true}}, archive, directory, error))
    return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(archive.data(), 1, archive.size(), f) == archive.size();
  if (std::fclose(f) != 0 || !written) return false;
  entries.resize(directory.size() / sizeof(kwBigFileEntry));
  std::memcpy(entries.data(), directory.data(), entries.size() * sizeof(kwBigFileEntry));
  kwBigFileSetDirectory(path.c_str(), entries.data(), static_cast<int>(entries.size()));
  return true;
}

}  // namespace tiletest
