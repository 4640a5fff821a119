// What the data tools share: whole-file input and output, the parameter-file tree
// writer, pictures as 32-bit texels with their PNG writer, and the texture-atlas packer
// and writer. Errors come back as text for the tool to print; nothing here exits.
// Depends on libpng, the platform's replacing write and the engine's file layer and
// picture library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// --- Files (files.cpp) ---
// The whole file; false when it cannot be opened or read.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);
// Every output of the tools is written here: through the platform's replacing write
// (kwDiskWriteReplacing), into a temporary file of this write's own beside PATH
// ("PATH.tmp.<pid>.<random>", never through a link) renamed over PATH, so a link at
// any of these names is not followed, two writers of PATH never share a file, and a
// failed write leaves PATH as it was. False with "cannot write PATH: why".
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
// "dir/" of "dir/name" ("" without a slash); FileName gives "name".
std::string DirectoryOf(const std::string& path);
std::string FileName(const std::string& path);
// A path given in a source: kept when absolute, else taken relative to dir.
std::string Relative(const std::string& dir, const std::string& path);
// Writes the paths one a line (the list a build rule hands to pack_builder as "@LIST"),
// those under the list's own folder relative to it, so that the list reads the same
// wherever the build is.
bool WriteFileList(const std::string& path, const std::vector<std::string>& files, std::string& error);
// Writes a make-style dependency file: target depends on every input.
bool WriteDepFile(const std::string& path, const std::string& target, const std::vector<std::string>& inputs,
                  std::string& error);

// A tool's place in its source file, for messages "path:line: what".
struct SourcePosition {
  std::string path;
  std::string dir;  // DirectoryOf(path): what the source's own paths are relative to
  int line = 0;
  std::string error;

  explicit SourcePosition(const std::string& sourcePath) : path(sourcePath), dir(DirectoryOf(sourcePath)) {}
  // Records "path:line: what"; false, for returning at once.
  bool Fail(const std::string& what) {
    error = path + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  // Words of a source line: blanks separate, "=" stands alone, a quoted word may hold
  // blanks, a word starting with "#" ends the line. False for an unterminated quote.
  bool Words(const std::string& text, std::vector<std::string>& words);
  // A whole number from min to max, else false naming what it is.
  bool Number(const std::string& word, const char* what, long min, long max, int& out);
};

// --- Parameter-file trees (param_tree.cpp) ---
// A node of a parameter file: parameters in order, then either child nodes or data.
struct ParamNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::unique_ptr<ParamNode>> children;
  bool isData = false;
  std::vector<uint8_t> data;
  int line = 0;  // source line, for messages

  void Set(const std::string& key, const std::string& value) { params.emplace_back(key, value); }
  void Set(const std::string& key, long long value) { Set(key, std::to_string(value)); }
  ParamNode& AddChild(const std::string& childName);
  ParamNode& AddData(const std::string& childName, std::vector<uint8_t> bytes);
};
// Name, NUL, value and NUL of a record fit in this many bytes.
constexpr size_t kParamRecordText = 128;
// The binary parameter file of the tree: the header "_Version_=2.0 _Pad=P _NbNode=N"
// filled to whole pads, then every node with "_Size", "_Type", "_Name" first, then its
// parameters in order. pad is a multiple of 4 from 4 to 256. False with a reason when a
// record or a node does not fit the format.
bool WriteParamTree(const ParamNode& root, size_t pad, std::vector<uint8_t>& out, std::string& error);

// --- Parameter-tree sources (param_source.cpp) ---
// A source line starting with "@" (other than "@data") inside a node, for a tool's own
// directives; false after src.Fail.
using ParamLineHook = std::function<bool(SourcePosition& src, ParamNode& node, const std::string& line)>;
// Reads a tree source, one item a line ("#" starts a comment line):
//   Name {            a node (its "_Name"); a name with blanks is written in quotes;
//                     "Name {}" is a node without content
//     Key = value     a parameter: the rest of the line, or a quoted text ("\"" and "\\")
//     @data "file"    makes the node a data node holding the file's bytes (path relative
//                     to the source); a data node has no child nodes
//   }
// with exactly one root node. With a hook, its directives too. False after src.Fail.
bool ParseParamSource(SourcePosition& src, std::unique_ptr<ParamNode>& root, const ParamLineHook* hook);

// --- Pictures (image.cpp) ---
// Texels as the engine's 32-bit words A<<24|R<<16|G<<8|B, rows top down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> texels;

  Image() = default;
  Image(int w, int h) : width(w), height(h), texels((size_t)w * h, 0) {}
  uint32_t& At(int x, int y) { return texels[(size_t)y * width + x]; }
  uint32_t At(int x, int y) const { return texels[(size_t)y * width + x]; }
};
// 8-bit RGBA PNG without time or text chunks: the same image always gives the same
// bytes. False with a reason when libpng fails.
bool EncodePng(const Image& image, std::vector<uint8_t>& out, std::string& error);
// Reads a picture through the engine's picture library (started on first use, over the
// disk only), whatever format that library reads, as 32-bit texels. False with a reason
// when the file is missing or the library refuses it.
bool LoadPicture(const std::string& path, Image& image, std::string& error);

// --- Texture atlases (atlas.cpp) ---
// Most picture files one atlas holds.
constexpr int kAtlasMaxPages = 16;

struct AtlasSettings {
  int maxPage = 1024;  // largest page side, a power of two
  int padding = 2;     // texels between frames
  int filter = 0;      // the ".tex" "Filter"
  std::string intensity = "COLORMAP";  // the ".tex" "Intensity"
};

// A frame cut from a picture; the picture outlives the frame list.
struct AtlasFrame {
  const Image* image = nullptr;
  int x = 0, y = 0, width = 0, height = 0;  // rectangle in the picture
  int hotX = 0, hotY = 0;                   // relative to the rectangle's top left
};

struct AtlasPlace {
  int page = 0;
  int x = 0, y = 0;  // frame's top-left texel on its page
};

struct AtlasLayout {
  std::vector<AtlasPlace> places;  // one per frame, in frame order
  std::vector<std::pair<int, int>> pageSizes;  // width, height of each page
};

// Places every frame on pages of power-of-two sides up to maxPage, padding texels apart
// (a frame may touch a page's edge). The same frames always give the same layout. False
// with the index of the first frame that cannot be placed (larger than a page, or past
// the last page) and a reason.
bool PackAtlas(const std::vector<AtlasFrame>& frames, const AtlasSettings& settings, AtlasLayout& layout,
               int& failedFrame, std::string& error);
// The pages' texels: each frame copied to its place, its edge texels copied outward
// into half the padding around it.
std::vector<Image> DrawAtlasPages(const std::vector<AtlasFrame>& frames, const AtlasLayout& layout,
                                  const AtlasSettings& settings);
// The ".tex" tree: the root's "NbGfxFile", "NbSprites", "Filter", "Intensity", a
// "GfxFile" node per page naming its file, then the "Sprite" data node of 24-byte
// records (file index, x, y, width, height, hot spot, 4 bytes 0).
ParamNode AtlasTree(const std::vector<AtlasFrame>& frames, const AtlasLayout& layout,
                    const AtlasSettings& settings, const std::vector<std::string>& pageNames);
// Packs the frames and writes the pages as "<stem>_<n>.png" beside texPath, then the
// ".tex" itself; written gets every path written, the ".tex" last. False with a reason
// (and failedFrame >= 0 when a frame is the cause).
bool WriteAtlas(const std::string& texPath, const std::vector<AtlasFrame>& frames, const AtlasSettings& settings,
                std::vector<std::string>& written, int& failedFrame, std::string& error);

// --- LZSS (lzss.cpp) ---
// Packs bytes for the engine's kwLzssDecode. Matches refer only to bytes of the
// stream itself (never to the ring's blanks or to what an earlier call left).
std::vector<uint8_t> LzssPack(const std::vector<uint8_t>& data);

// --- BigFile archives and world maps (world_map.cpp) ---
struct BigFileItem {
  std::string name;  // 1 to 40 characters
  std::vector<uint8_t> data;
  bool packed = true;  // LZSS, else stored
};
// The archive (entries' data one after the other) and its directory of 52-byte
// entries in item order. False with a reason for a bad name or an archive past
// the 24-bit offsets.
bool BuildBigFile(const std::vector<BigFileItem>& items, std::vector<uint8_t>& archive,
                  std::vector<uint8_t>& directory, std::string& error);

struct WorldMapLayer {
  int width = 0, height = 0;
  std::vector<uint16_t> tiles;      // width x height, row by row
  std::vector<uint8_t> attributes;  // whole entries of the map's entry size
};

// One packed world map of a source. The source's lines (words as
// SourcePosition::Words; "#" starts a comment):
//   map NAME [packed|stored]     starts a map: its BigFile entry (packed by default)
//   mapdata TEXT                 the map-data object's name (at most 75 characters)
//   entry N                      bytes of one attribute entry (1 to 65535, default 1)
//   gridvalue N                  the world's second grid value (0 to 65535)
//   table B...                   bytes of the world's grid table (appended)
//   layer W H [FILL]             a tile layer (at most 4), every tile FILL (default 0)
//   row T...                     the next row of the last layer: W tile numbers
//   attributes B...              bytes of the last layer's attribute entries (appended)
//   bitgrid W H BITS CELL        the bit grid: cells, bits per cell (1 to 32), cell pixels
//   cells V...                   the next cells' values, row by row (the rest 0)
struct WorldMapSource {
  std::string entryName;
  bool packed = true;
  std::string mapData;
  int entrySize = 1;
  int gridValue = 0;
  std::vector<uint8_t> table;
  std::vector<WorldMapLayer> layers;
  bool hasGrid = false;
  int gridWidth = 0, gridHeight = 0, bitsPerCell = 0, cellSize = 0;
  std::vector<uint32_t> cells;
  int rowsRead = 0;  // of the last layer, while parsing
};
// Every map of the source file; false with "path:line: what" (or the map) on error.
bool ParseWorldMaps(const std::string& path, std::vector<WorldMapSource>& maps, std::string& error);
// The map's block as the engine's world map reads it: the 116-byte header, the
// grid table, the tile stream, the attribute stream, the bit grid.
bool EncodeWorldMap(const WorldMapSource& map, std::vector<uint8_t>& block, std::string& error);
// Every map of the source into one BigFile archive and its directory file.
bool WriteWorldMapArchive(const std::string& sourcePath, const std::string& archivePath,
                          const std::string& directoryPath, std::string& error);

}  // namespace tools
