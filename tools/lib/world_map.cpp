// World maps of the data tools: the text source of one or more packed maps,
// each map's block in the engine's layout, and the BigFile archive that holds
// them (stored or LZSS-packed) with its directory of 52-byte entries.
#include <algorithm>
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/scene/scene.h"
#include "tools/lib/tool_lib.h"

namespace tools {

namespace {

// Offsets in the archive have 24 bits.
const size_t kMaxArchive = kwBIGFILE_OFFSET_MASK;

// Stores the low 16 bits of v low byte first, whatever the host's byte order: 0x1234 becomes 34
// 12. It overwrites in place, so the caller must already have sized out to at least at + 2 bytes.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = (uint8_t)v;
  out[at + 1] = (uint8_t)(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Put16(out, at, v & 0xFFFF);
  Put16(out, at + 2, v >> 16);
}
// Grows the buffer before filling it, because Put16 writes only into bytes that exist.
void Append16(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 2);
  Put16(out, out.size() - 2, v);
}

// Numbers of a line from its second word on, each from min to max.
bool Numbers(SourcePosition& at, const std::vector<std::string>& words, const char* what, long min, long max,
             std::vector<long>& out) {
  // A line with nothing after its keyword succeeds with an empty list, so callers that need a
  // certain count must check it themselves.
  out.clear();
  for (size_t i = 1; i < words.size(); ++i) {
    int v = 0;
    if (!at.Number(words[i], what, min, max, v)) return false;
    out.push_back(v);
  }
  return true;
}

// Applies one source line to the map begun by the latest "map" line, which is why other keywords
// are refused before the first one. Needs at least one word, since w[0] is read at once.
bool ParseLine(SourcePosition& at, const std::vector<std::string>& w, std::vector<WorldMapSource>& maps) {
  const std::string& key = w[0];
  std::vector<long> n;
  if (key == "map") {
    if (w.size() < 2 || w.size() > 3) return at.Fail("map takes a name and \"packed\" or \"stored\"");
    // The limit is the entry's name field itself, with no room kept for a terminator: a
    // 40-character name fills it completely.
    if (w[1].empty() || w[1].size() > sizeof(kwBigFileEntry().name)) return at.Fail("map name of 1 to 40 characters");
    for (const WorldMapSource& m : maps)
      if (m.entryName == w[1]) return at.Fail("map \"" + w[1] + "\" named twice");
    if (w.size() == 3 && w[2] != "packed" && w[2] != "stored") return at.Fail("\"packed\" or \"stored\", not " + w[2]);
    maps.emplace_back();
    maps.back().entryName = w[1];
    maps.back().packed = w.size() < 3 || w[2] == "packed";
    return true;
  }
  if (maps.empty()) return at.Fail("\"" + key + "\" before the first map");
  WorldMapSource& map = maps.back();
  if (key == "mapdata") {
    // The name must be shorter than its header field, so that EncodeWorldMap can leave a zero byte
    // after it.
    if (w.size() != 2 || w[1].size() >= kwWORLDMAP_NAME_SIZE) return at.Fail("mapdata takes one name of at most 75 characters");
    map.mapData = w[1];
  } else if (key == "entry" || key == "gridvalue") {
    if (w.size() != 2) return at.Fail(key + " takes one number");
    // An entry size of 0 is refused because ParseWorldMaps and EncodeWorldMap both divide by it.
    if (!Numbers(at, w, key.c_str(), key == "entry" ? 1 : 0, 65535, n)) return false;
    (key == "entry" ? map.entrySize : map.gridValue) = (int)n[0];
  } else if (key == "table") {
    if (!Numbers(at, w, "table byte", 0, 255, n)) return false;
    for (long v : n) map.table.push_back((uint8_t)v);
  } else if (key == "layer") {
    if (map.layers.size() == kwWORLDMAP_MAX_LAYERS) return at.Fail("at most 4 layers");
    if (w.size() < 3 || w.size() > 4) return at.Fail("layer takes a width, a height and a fill tile");
    if (!Numbers(at, w, "layer size or fill", 0, 65535, n)) return false;
    WorldMapLayer layer;
    layer.width = (int)n[0], layer.height = (int)n[1];
    // Computed in 64 bits and before the tiles are allocated: 65535 x 65535 tiles of 2 bytes come
    // to 8589672450, which would overflow 32 bits.
    if ((uint64_t)layer.width * layer.height * 2 > kMaxArchive) return at.Fail("layer too large for an archive");
    // Rows the source leaves out keep the fill tile; a layer with fewer rows than its height is
    // accepted.
    layer.tiles.assign((size_t)layer.width * layer.height, (uint16_t)(n.size() > 2 ? n[2] : 0));
    map.layers.push_back(std::move(layer));
    map.rowsRead = 0;
  } else if (key == "row") {
    if (map.layers.empty()) return at.Fail("row before a layer");
    WorldMapLayer& layer = map.layers.back();
    if (!Numbers(at, w, "tile", 0, 65535, n)) return false;
    if ((int)n.size() != layer.width) return at.Fail("a row holds " + std::to_string(layer.width) + " tiles");
    if (map.rowsRead >= layer.height) return at.Fail("more rows than the layer's height");
    // Tiles lie row by row: in a layer 10 wide, x = 3 of the second row (rowsRead is 1) goes to
    // index 13.
    for (int x = 0; x < layer.width; ++x) layer.tiles[(size_t)map.rowsRead * layer.width + x] = (uint16_t)n[x];
    ++map.rowsRead;
  } else if (key == "attributes") {
    if (map.layers.empty()) return at.Fail("attributes before a layer");
    if (!Numbers(at, w, "attribute byte", 0, 255, n)) return false;
    // The length is not checked against the entry size here, since an "entry" line may still
    // follow; ParseWorldMaps does it once the whole source is read.
    for (long v : n) map.layers.back().attributes.push_back((uint8_t)v);
  } else if (key == "bitgrid") {
    if (map.hasGrid) return at.Fail("one bit grid a map");
    if (w.size() != 5) return at.Fail("bitgrid takes a width, a height, bits per cell and a cell size");
    if (!Numbers(at, w, "bit grid value", 0, 65535, n)) return false;
    if (n[2] < 1 || n[2] > 32) return at.Fail("bits per cell from 1 to 32");
    // EncodeWorldMap stores the cell size in a single byte, hence the limit of 255.
    if (n[3] < 1 || n[3] > 255) return at.Fail("cell size from 1 to 255");
    if ((uint64_t)n[0] * n[1] * n[2] / 8 > kMaxArchive) return at.Fail("bit grid too large for an archive");
    map.hasGrid = true;
    map.gridWidth = (int)n[0], map.gridHeight = (int)n[1], map.bitsPerCell = (int)n[2], map.cellSize = (int)n[3];
  } else if (key == "cells") {
    if (!map.hasGrid) return at.Fail("cells before the bitgrid");
    // The largest value the cell's bits can hold: 4 bits give 15. From 31 bits on, the limit is
    // the largest int, since Number delivers an int; this also keeps the shift from overflowing
    // where long has 32 bits.
    const long top = map.bitsPerCell >= 31 ? 0x7FFFFFFFL : (1L << map.bitsPerCell) - 1;
    if (!Numbers(at, w, "cell value", 0, top, n)) return false;
    // Cells may be spread over several lines, so those already read count too. Too few is no
    // error: EncodeWorldMap leaves the rest 0.
    if (map.cells.size() + n.size() > (size_t)map.gridWidth * map.gridHeight) return at.Fail("more cells than the grid holds");
    for (long v : n) map.cells.push_back((uint32_t)v);
  } else {
    return at.Fail("unknown keyword \"" + key + "\"");
  }
  return true;
}

}  // namespace

bool ParseWorldMaps(const std::string& path, std::vector<WorldMapSource>& maps, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    error = path + ": cannot read";
    return false;
  }
  maps.clear();
  SourcePosition at(path);
  std::string text(bytes.begin(), bytes.end());
  size_t start = 0;
  std::vector<std::string> words;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text; start then moves past the size
    // and the loop stops.
    if (end == std::string::npos) end = text.size();
    ++at.line;
    // Lines that yield no words are skipped, because ParseLine reads the first word unchecked. On
    // failure maps keeps what was parsed so far.
    if (!at.Words(text.substr(start, end - start), words) || (!words.empty() && !ParseLine(at, words, maps))) {
      error = at.error;
      return false;
    }
    start = end + 1;
  }
  // Each layer's entry count is written as 16 bits, so it must be whole and at most 65535. With
  // entries of 4 bytes, 10 attribute bytes leave a remainder of 2 and are refused.
  for (const WorldMapSource& map : maps)
    for (const WorldMapLayer& layer : map.layers)
      if (layer.attributes.size() % map.entrySize != 0 || layer.attributes.size() / map.entrySize > 65535) {
        error = path + ": map " + map.entryName + ": a layer's attributes are not a whole number of entries up to 65535";
        return false;
      }
  if (maps.empty()) {
    error = path + ": no map";
    return false;
  }
  return true;
}

// Builds the block front to back: the header is reserved as zeros, and each section's offset from
// the block's start is patched into it just before that section is appended. The entry size must
// not be 0.
bool EncodeWorldMap(const WorldMapSource& map, std::vector<uint8_t>& block, std::string& error) {
  block.assign(kwWORLDMAP_HEADER_SIZE, 0);
  std::memcpy(block.data(), map.mapData.data(), std::min<size_t>(map.mapData.size(), kwWORLDMAP_NAME_SIZE - 1));
  Put16(block, kwWORLDMAP_LAYER_COUNT, (uint32_t)map.layers.size());
  Put32(block, kwWORLDMAP_ENTRY_SIZE, (uint32_t)map.entrySize);
  Put16(block, kwWORLDMAP_GRID_VALUE, (uint32_t)map.gridValue);
  Put32(block, kwWORLDMAP_GRID_TABLE, (uint32_t)block.size());
  block.insert(block.end(), map.table.begin(), map.table.end());
  // Keeps the 16-bit tile stream at an even offset: after the 116-byte header a table of 3 bytes
  // ends at 119, so the tiles start at 120.
  if (block.size() & 1) block.push_back(0);
  Put32(block, kwWORLDMAP_TILES, (uint32_t)block.size());
  for (const WorldMapLayer& layer : map.layers) {
    Append16(block, (uint32_t)layer.width);
    Append16(block, (uint32_t)layer.height);
    for (uint16_t tile : layer.tiles) Append16(block, tile);
  }
  Put32(block, kwWORLDMAP_ATTRIBUTES, (uint32_t)block.size());
  for (const WorldMapLayer& layer : map.layers) {
    // The count is written even when it is 0, so every layer has its place in the stream, in layer
    // order.
    Append16(block, (uint32_t)(layer.attributes.size() / map.entrySize));
    block.insert(block.end(), layer.attributes.begin(), layer.attributes.end());
    // Keeps the next layer's count even-aligned. The padding byte is not part of the entry count.
    if (layer.attributes.size() & 1) block.push_back(0);
  }
  // Without a grid its header offset stays 0 from the initial fill.
  if (map.hasGrid) {
    Put32(block, kwWORLDMAP_BIT_GRID, (uint32_t)block.size());
    const size_t grid = block.size();
    const uint64_t cellBits = (uint64_t)map.gridWidth * map.gridHeight * map.bitsPerCell;
    // Rounds up to whole bytes: 5 x 3 cells of 3 bits are 45 bits and take 6 bytes. The zero fill
    // matters, since the loop below only sets bits.
    block.resize(grid + kwBITGRID_HEADER_SIZE + (cellBits + 7) / 8, 0);
    Put16(block, grid, (uint32_t)map.gridWidth);
    Put16(block, grid + 2, (uint32_t)map.gridHeight);
    block[grid + 4] = (uint8_t)map.bitsPerCell;
    block[grid + 5] = (uint8_t)map.cellSize;
    for (size_t c = 0; c < map.cells.size(); ++c)
      for (int i = 0; i < map.bitsPerCell; ++i)
        if ((map.cells[c] >> i) & 1u) {
          // Cells are packed without gaps, lowest bit first, and may straddle bytes. With 3 bits
          // per cell, bit 1 of cell 3 is bit 10 of the stream: byte 1, mask 4.
          const uint64_t bit = c * map.bitsPerCell + i;
          block[grid + kwBITGRID_HEADER_SIZE + bit / 8] |= (uint8_t)(1u << (bit % 8));
        }
  }
  // ParseLine limits each layer and the grid separately; only here is their sum known, with
  // headers and padding.
  if (block.size() > kMaxArchive) {
    error = "map " + map.entryName + ": " + std::to_string(block.size()) + " bytes do not fit an archive";
    return false;
  }
  return true;
}

bool BuildBigFile(const std::vector<BigFileItem>& items, std::vector<uint8_t>& archive,
                  std::vector<uint8_t>& directory, std::string& error) {
  archive.clear();
  directory.clear();
  for (const BigFileItem& item : items) {
    kwBigFileEntry entry;
    // Zeroes the name field too, so names shorter than 40 characters are zero-padded.
    std::memset(&entry, 0, sizeof entry);
    if (item.name.empty() || item.name.size() > sizeof entry.name) {
      error = "entry name \"" + item.name + "\" is not 1 to 40 characters";
      return false;
    }
    std::memcpy(entry.name, item.name.data(), item.name.size());
    const std::vector<uint8_t> packed = item.packed ? LzssPack(item.data) : std::vector<uint8_t>();
    // Refers to whichever bytes go into the archive, so an unpacked item's data is not copied an
    // extra time.
    const std::vector<uint8_t>& stored = item.packed ? packed : item.data;
    if (archive.size() + stored.size() > kMaxArchive || item.data.size() > INT32_MAX) {
      error = "entry " + item.name + ": the archive passes 16 MB";
      return false;
    }
    // The offset is where this item's data will begin, taken before the append. The check above
    // keeps it within 24 bits, leaving the top byte free for the packing flag.
    entry.offsetAndFlag = (uint32_t)archive.size() | (item.packed ? kwBIGFILE_LZSS << 24 : 0);
    entry.size = (uint32_t)item.data.size();
    // For a stored item this equals size.
    entry.packedSize = (uint32_t)stored.size();
    archive.insert(archive.end(), stored.begin(), stored.end());
    // Little-endian whatever the host: the fields one by one.
    std::vector<uint8_t> bytes(sizeof entry, 0);
    Put32(bytes, 0, entry.offsetAndFlag);
    Put32(bytes, 4, entry.size);
    Put32(bytes, 8, entry.packedSize);
    std::memcpy(&bytes[12], entry.name, sizeof entry.name);
    directory.insert(directory.end(), bytes.begin(), bytes.end());
  }
  return true;
}

bool WriteWorldMapArchive(const std::string& sourcePath, const std::string& archivePath,
                          const std::string& directoryPath, std::string& error) {
  std::vector<WorldMapSource> maps;
  if (!ParseWorldMaps(sourcePath, maps, error)) return false;
  std::vector<BigFileItem> items;
  for (const WorldMapSource& map : maps) {
    BigFileItem item;
    item.name = map.entryName;
    item.packed = map.packed;
    if (!EncodeWorldMap(map, item.data, error)) return false;
    items.push_back(std::move(item));
  }
  std::vector<uint8_t> archive, directory;
  // Both buffers are complete before the first write, so an error in parsing, encoding or packing
  // leaves both output files untouched. The directory is written only once the archive has been.
  if (!BuildBigFile(items, archive, directory, error)) return false;
  return WriteFileAtomic(archivePath, archive, error) && WriteFileAtomic(directoryPath, directory, error);
}

}  // namespace tools
