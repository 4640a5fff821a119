// MD2 reader over the whole file in memory: nothing is read past its end.
#include "engine/render/md2.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/framework/framework.h"

namespace {

// Turns the bytes of one model file into the arrays of the mesh base class. The constructor calls
// Read, which loads the file into a temporary buffer and hands it to Parse; Parse can also be
// called directly on bytes in memory. Parse works in two passes: it first checks the header, the
// sections it uses and the indices, then allocates and converts, so the copy loops carry no bounds
// checks of their own. A change to what the second pass reads therefore needs a matching check in
// the first.
const int kHeaderBytes = 68;
const int kSkinNameBytes = 64;
// Three scale floats, three move floats and 16 more bytes that the reader skips; the packed
// vertices of the frame follow.
const int kFrameHeadBytes = 40;
// Rows of g_pumMd2Normals. A normal index is a whole byte and could reach 255, so it is compared
// with this before the table is read.
const int kNormalCount = 162;
// Larger files are refused before they are read.
const long kMaxFileBytes = 64L << 20;

// Positions of the 32-bit header words in file order. kHeaderWords comes out as 17, and 17 x 4
// bytes is kHeaderBytes; a name inserted or moved shifts every later field.
enum {
  kIdent, kVersion, kSkinWidth, kSkinHeight, kFrameSize, kSkinCount, kVertexCount, kTexCoordCount,
  kTriangleCount, kGlCommandCount, kFrameCount, kSkinOffset, kTexCoordOffset, kTriangleOffset,
  kFrameOffset, kGlCommandOffset, kEndOffset, kHeaderWords
};

// Puts the value together byte by byte, lowest first, so neither the host's byte order nor the
// alignment of p matters: 08 00 00 00 gives 8. The bytes are widened to unsigned before shifting,
// which keeps a high top byte out of signed overflow.
int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadUint16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int16_t ReadInt16(const uint8_t* p) { return static_cast<int16_t>(ReadUint16(p)); }
// Copies the bit pattern through memcpy, since reading an integer through a float pointer would
// break the aliasing rules.
float ReadFloat(const uint8_t* p) {
  const uint32_t bits = static_cast<uint32_t>(ReadInt32(p));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// True when [offset, offset + count x recordBytes) lies inside the file.
bool SectionFits(int32_t offset, int64_t count, int64_t recordBytes, size_t size) {
  // Negative values must go before the sum, or a negative offset could still pass it. The
  // arithmetic is in 64 bits: with counts below 2^31 and records of at most 40 + 65536 x 4 bytes
  // it cannot overflow. Ten 12-byte records at offset 68 need a file of at least 188 bytes. An
  // empty section still needs an offset no greater than the file size.
  if (offset < 0 || count < 0) return false;
  return static_cast<int64_t>(offset) + count * recordBytes <= static_cast<int64_t>(size);
}

}  // namespace

pum_cMD2Mesh::pum_cMD2Mesh(pum_cNamedRegistry* cache, const char* name, const core_cParamList* params)
    : pum_cMeshData(cache, name, params) {
  // The result is dropped: after a failed read the object still exists, with counts 0 and null
  // arrays, so users have to look at the counts or pointers.
  Read(core_MakePath(this).GetText());
}

bool pum_cMD2Mesh::Read(const char* path) {
  // The old contents go before the file is even opened, so a failed reload does not keep the
  // previous model, and array pointers taken from the getters earlier are dangling from here on.
  MakeEmpty();
  skinName_.Set("");
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return false;
  std::vector<uint8_t> bytes;
  // The size comes from seeking to the end and asking for the position; each step runs only if the
  // one before it worked, and the second seek returns to the start for the read.
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size >= 0 && size <= kMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    // A short read counts as failure. An empty file passes here with 0 of 0 bytes and is refused
    // by Parse for lacking a header.
    ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  std::fclose(file);
  if (!ok) {
    core_DebugPrint("(pum_cMD2Mesh) %s: cannot be read\n", path);
    return false;
  }
  return Parse(bytes.data(), bytes.size());
}

bool pum_cMD2Mesh::Parse(const uint8_t* data, size_t size) {
  MakeEmpty();
  skinName_.Set("");
  // Common exit for all refusals: logs the reason under the resource's name, empties the mesh and
  // returns false. The skin name needs no clearing here, because it is set only after the last
  // check.
  auto refuse = [this](const char* why) {
    core_DebugPrint("(pum_cMD2Mesh) %s: %s\n", name_.GetText(), why);
    MakeEmpty();
    return false;
  };
  // Has to precede the header loop, which reads 68 bytes without further tests.
  if (!data || size < static_cast<size_t>(kHeaderBytes)) return refuse("shorter than its header");
  int32_t h[kHeaderWords];
  for (int i = 0; i < kHeaderWords; ++i) h[i] = ReadInt32(data + 4 * i);
  if (std::memcmp(data, "IDP2", 4) != 0 || h[kVersion] != 8) return refuse("not an MD2 file of version 8");
  // Both sizes become divisors for the texture coordinates, so zero must not get through.
  if (h[kSkinWidth] <= 0 || h[kSkinHeight] <= 0) return refuse("bad skin size");
  const int32_t frames = h[kFrameCount], vertices = h[kVertexCount];
  const int32_t triangles = h[kTriangleCount], texCoords = h[kTexCoordCount];
  if (frames < 0 || vertices < 0 || triangles < 0 || texCoords < 0 || h[kSkinCount] < 0) return refuse("bad count");
  // 65536 itself is allowed, because the highest index is then 65535. The limit also keeps
  // frameBytes small enough for the 64-bit products in SectionFits.
  if (vertices > 65536) return refuse("more vertices than 16-bit indices reach");
  // Only the first skin name is used, so only its 64 bytes have to lie in the file, whatever the
  // skin count says.
  if (h[kSkinCount] > 0 && !SectionFits(h[kSkinOffset], 1, kSkinNameBytes, size)) return refuse("skins past the end");
  if (!SectionFits(h[kTexCoordOffset], texCoords, 4, size)) return refuse("texture coordinates past the end");
  if (!SectionFits(h[kTriangleOffset], triangles, 12, size)) return refuse("triangles past the end");
  // The frame stride follows from the vertex count, not from the header's kFrameSize word: 3
  // vertices give 40 + 12 = 52 bytes. The check, the normal scan and the conversion all step by
  // this value.
  const int64_t frameBytes = kFrameHeadBytes + static_cast<int64_t>(vertices) * 4;
  if (!SectionFits(h[kFrameOffset], frames, frameBytes, size)) return refuse("frames past the end");

  // Indices and normal indices before anything is kept.
  const uint8_t* tri = data + h[kTriangleOffset];
  // Each 12-byte record holds three vertex indices, then three texture indices, hence the
  // different limit from k = 3 on. With a count of 0 any index is refused, so triangles need both
  // vertices and texture coordinates.
  for (int64_t t = 0; t < triangles; ++t)
    for (int k = 0; k < 6; ++k) {
      const uint16_t index = ReadUint16(tri + t * 12 + 2 * k);
      if (index >= (k < 3 ? vertices : texCoords)) return refuse("triangle index out of range");
    }
  for (int64_t f = 0; f < frames; ++f) {
    const uint8_t* verts = data + h[kFrameOffset] + f * frameBytes + kFrameHeadBytes;
    for (int64_t v = 0; v < vertices; ++v)
      if (verts[v * 4 + 3] >= kNormalCount) return refuse("normal index out of range");
  }

  // Sets the counts and the arrays together; the loops below write exactly the elements sized
  // here.
  if (!Alloc(frames, vertices, triangles, texCoords)) return refuse("too large");
  if (h[kSkinCount] > 0) {
    // One byte longer than the field, because a name that fills all 64 bytes has no terminator of
    // its own.
    char skin[kSkinNameBytes + 1];
    std::memcpy(skin, data + h[kSkinOffset], kSkinNameBytes);
    skin[kSkinNameBytes] = '\0';
    skinName_.Set(skin);
  }

  // Triangles with the winding reversed (the file's third index first).
  for (int64_t t = 0; t < triangles; ++t)
    for (int k = 0; k < 3; ++k) {
      // File indices 5, 6, 7 are stored as 7, 6, 5. The texture indices are reversed the same way
      // so each corner keeps its own pair. The axis change below is a pure rotation and does not
      // affect winding, so this step alone reverses it.
      triangles_[t * 6 + k] = ReadUint16(tri + t * 12 + 2 * (2 - k));
      triangles_[t * 6 + 3 + k] = ReadUint16(tri + t * 12 + 6 + 2 * (2 - k));
    }
  const float du = 1.0f / static_cast<float>(h[kSkinWidth]);
  const float dv = 1.0f / static_cast<float>(h[kSkinHeight]);
  const uint8_t* st = data + h[kTexCoordOffset];
  for (int64_t i = 0; i < texCoords; ++i) {
    // Texel positions become fractions of the skin, with v flipped: on a 256 x 256 skin, (64, 64)
    // gives u = 0.25 and v = 1 - 0.25 = 0.75. The values are signed and not clamped, so results
    // outside 0..1 are possible.
    texCoords_[i * 2] = static_cast<float>(ReadInt16(st + i * 4)) * du;
    texCoords_[i * 2 + 1] = 1.0f - static_cast<float>(ReadInt16(st + i * 4 + 2)) * dv;
  }
  for (int64_t f = 0; f < frames; ++f) {
    const uint8_t* head = data + h[kFrameOffset] + f * frameBytes;
    float scale[3], move[3];
    for (int k = 0; k < 3; ++k) {
      // Scale and move are kept in file axis order; the axes are swapped only when a vertex is
      // written.
      scale[k] = ReadFloat(head + 4 * k);
      move[k] = ReadFloat(head + 12 + 4 * k);
    }
    const uint8_t* verts = head + kFrameHeadBytes;
    for (int64_t v = 0; v < vertices; ++v) {
      const uint8_t* b = verts + v * 4;
      float* p = positions_ + (f * vertices + v) * 3;
      float* n = normals_ + (f * vertices + v) * 3;
      // A byte is unpacked as byte x scale + move: 40 with scale 0.5 and move -10 gives 10. Each
      // byte must use the scale and move of its own file axis, so index 2 feeds y and index 1,
      // negated, feeds z.
      p[0] = b[0] * scale[0] + move[0];
      p[1] = b[2] * scale[2] + move[2];
      p[2] = -(b[1] * scale[1] + move[1]);
      const float* normal = g_pumMd2Normals[b[3]];
      // Normals take the same axis swap as positions, or lighting would not match the shape. Row 5
      // of the table, (0, 0, 1), ends up pointing along +y.
      n[0] = normal[0];
      n[1] = normal[2];
      n[2] = -normal[1];
    }
  }
  return true;
}

// The format's table of normals.
const float g_pumMd2Normals[162][3] = {
    {-0.525731f, 0.000000f, 0.850651f},  {-0.442863f, 0.238856f, 0.864188f},  {-0.295242f, 0.000000f, 0.955423f},
    {-0.309017f, 0.500000f, 0.809017f},  {-0.162460f, 0.262866f, 0.951056f},  {0.000000f, 0.000000f, 1.000000f},
    {0.000000f, 0.850651f, 0.525731f},   {-0.147621f, 0.716567f, 0.681718f},  {0.147621f, 0.716567f, 0.681718f},
    {0.000000f, 0.525731f, 0.850651f},   {0.309017f, 0.500000f, 0.809017f},   {0.525731f, 0.000000f, 0.850651f},
    {0.295242f, 0.000000f, 0.955423f},   {0.442863f, 0.238856f, 0.864188f},   {0.162460f, 0.262866f, 0.951056f},
    {-0.681718f, 0.147621f, 0.716567f},  {-0.809017f, 0.309017f, 0.500000f},  {-0.587785f, 0.425325f, 0.688191f},
    {-0.850651f, 0.525731f, 0.000000f},  {-0.864188f, 0.442863f, 0.238856f},  {-0.716567f, 0.681718f, 0.147621f},
    {-0.688191f, 0.587785f, 0.425325f},  {-0.500000f, 0.809017f, 0.309017f},  {-0.238856f, 0.864188f, 0.442863f},
    {-0.425325f, 0.688191f, 0.587785f},  {-0.716567f, 0.681718f, -0.147621f}, {-0.500000f, 0.809017f, -0.309017f},
    {-0.525731f, 0.850651f, 0.000000f},  {0.000000f, 0.850651f, -0.525731f},  {-0.238856f, 0.864188f, -0.442863f},
    {0.000000f, 0.955423f, -0.295242f},  {-0.262866f, 0.951056f, -0.162460f}, {0.000000f, 1.000000f, 0.000000f},
    {0.000000f, 0.955423f, 0.295242f},   {-0.262866f, 0.951056f, 0.162460f},  {0.238856f, 0.864188f, 0.442863f},
    {0.262866f, 0.951056f, 0.162460f},   {0.500000f, 0.809017f, 0.309017f},   {0.238856f, 0.864188f, -0.442863f},
    {0.262866f, 0.951056f, -0.162460f},  {0.500000f, 0.809017f, -0.309017f},  {0.850651f, 0.525731f, 0.000000f},
    {0.716567f, 0.681718f, 0.147621f},   {0.716567f, 0.681718f, -0.147621f},  {0.525731f, 0.850651f, 0.000000f},
    {0.425325f, 0.688191f, 0.587785f},   {0.864188f, 0.442863f, 0.238856f},   {0.688191f, 0.587785f, 0.425325f},
    {0.809017f, 0.309017f, 0.500000f},   {0.681718f, 0.147621f, 0.716567f},   {0.587785f, 0.425325f, 0.688191f},
    {0.955423f, 0.295242f, 0.000000f},   {1.000000f, 0.000000f, 0.000000f},   {0.951056f, 0.162460f, 0.262866f},
    {0.850651f, -0.525731f, 0.000000f},  {0.955423f, -0.295242f, 0.000000f},  {0.864188f, -0.442863f, 0.238856f},
    {0.951056f, -0.162460f, 0.262866f},  {0.809017f, -0.309017f, 0.500000f},  {0.681718f, -0.147621f, 0.716567f},
    {0.850651f, 0.000000f, 0.525731f},   {0.864188f, 0.442863f, -0.238856f},  {0.809017f, 0.309017f, -0.500000f},
    {0.951056f, 0.162460f, -0.262866f},  {0.525731f, 0.000000f, -0.850651f},  {0.681718f, 0.147621f, -0.716567f},
    {0.681718f, -0.147621f, -0.716567f}, {0.850651f, 0.000000f, -0.525731f},  {0.809017f, -0.309017f, -0.500000f},
    {0.864188f, -0.442863f, -0.238856f}, {0.951056f, -0.162460f, -0.262866f}, {0.147621f, 0.716567f, -0.681718f},
    {0.309017f, 0.500000f, -0.809017f},  {0.425325f, 0.688191f, -0.587785f},  {0.442863f, 0.238856f, -0.864188f},
    {0.587785f, 0.425325f, -0.688191f},  {0.688191f, 0.587785f, -0.425325f},  {-0.147621f, 0.716567f, -0.681718f},
    {-0.309017f, 0.500000f, -0.809017f}, {0.000000f, 0.525731f, -0.850651f},  {-0.525731f, 0.000000f, -0.850651f},
    {-0.442863f, 0.238856f, -0.864188f}, {-0.295242f, 0.000000f, -0.955423f}, {-0.162460f, 0.262866f, -0.951056f},
    {0.000000f, 0.000000f, -1.000000f},  {0.295242f, 0.000000f, -0.955423f},  {0.162460f, 0.262866f, -0.951056f},
    {-0.442863f, -0.238856f, -0.864188f}, {-0.309017f, -0.500000f, -0.809017f}, {-0.162460f, -0.262866f, -0.951056f},
    {0.000000f, -0.850651f, -0.525731f}, {-0.147621f, -0.716567f, -0.681718f}, {0.147621f, -0.716567f, -0.681718f},
    {0.000000f, -0.525731f, -0.850651f}, {0.309017f, -0.500000f, -0.809017f}, {0.442863f, -0.238856f, -0.864188f},
    {0.162460f, -0.262866f, -0.951056f}, {0.238856f, -0.864188f, -0.442863f}, {0.500000f, -0.809017f, -0.309017f},
    {0.425325f, -0.688191f, -0.587785f}, {0.716567f, -0.681718f, -0.147621f}, {0.688191f, -0.587785f, -0.425325f},
    {0.587785f, -0.425325f, -0.688191f}, {0.000000f, -0.955423f, -0.295242f}, {0.000000f, -1.000000f, 0.000000f},
    {0.262866f, -0.951056f, -0.162460f}, {0.000000f, -0.850651f, 0.525731f},  {0.000000f, -0.955423f, 0.295242f},
    {0.238856f, -0.864188f, 0.442863f},  {0.262866f, -0.951056f, 0.162460f},  {0.500000f, -0.809017f, 0.309017f},
    {0.716567f, -0.681718f, 0.147621f},  {0.525731f, -0.850651f, 0.000000f},  {-0.238856f, -0.864188f, -0.442863f},
    {-0.500000f, -0.809017f, -0.309017f}, {-0.262866f, -0.951056f, -0.162460f}, {-0.850651f, -0.525731f, 0.000000f},
    {-0.716567f, -0.681718f, -0.147621f}, {-0.716567f, -0.681718f, 0.147621f}, {-0.525731f, -0.850651f, 0.000000f},
    {-0.500000f, -0.809017f, 0.309017f}, {-0.238856f, -0.864188f, 0.442863f}, {-0.262866f, -0.951056f, 0.162460f},
    {-0.864188f, -0.442863f, 0.238856f}, {-0.809017f, -0.309017f, 0.500000f}, {-0.688191f, -0.587785f, 0.425325f},
    {-0.681718f, -0.147621f, 0.716567f}, {-0.442863f, -0.238856f, 0.864188f}, {-0.587785f, -0.425325f, 0.688191f},
    {-0.309017f, -0.500000f, 0.809017f}, {-0.147621f, -0.716567f, 0.681718f}, {-0.425325f, -0.688191f, 0.587785f},
    {-0.162460f, -0.262866f, 0.951056f}, {0.442863f, -0.238856f, 0.864188f},  {0.162460f, -0.262866f, 0.951056f},
    {0.309017f, -0.500000f, 0.809017f},  {0.147621f, -0.716567f, 0.681718f},  {0.000000f, -0.525731f, 0.850651f},
    {0.425325f, -0.688191f, 0.587785f},  {0.587785f, -0.425325f, 0.688191f},  {0.688191f, -0.587785f, 0.425325f},
    {-0.955423f, 0.295242f, 0.000000f},  {-0.951056f, 0.162460f, 0.262866f},  {-1.000000f, 0.000000f, 0.000000f},
    {-0.850651f, 0.000000f, 0.525731f},  {-0.955423f, -0.295242f, 0.000000f}, {-0.951056f, -0.162460f, 0.262866f},
    {-0.864188f, 0.442863f, -0.238856f}, {-0.951056f, 0.162460f, -0.262866f}, {-0.809017f, 0.309017f, -0.500000f},
    {-0.864188f, -0.442863f, -0.238856f}, {-0.951056f, -0.162460f, -0.262866f}, {-0.809017f, -0.309017f, -0.500000f},
    {-0.681718f, 0.147621f, -0.716567f}, {-0.681718f, -0.147621f, -0.716567f}, {-0.850651f, 0.000000f, -0.525731f},
    {-0.688191f, 0.587785f, -0.425325f}, {-0.587785f, 0.425325f, -0.688191f}, {-0.425325f, 0.688191f, -0.587785f},
    {-0.425325f, -0.688191f, -0.587785f}, {-0.587785f, -0.425325f, -0.688191f}, {-0.688191f, -0.587785f, -0.425325f},
};
