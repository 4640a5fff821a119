// A renderer with a texture table, a backup area and mesh slots over the
// recording fake, as after a window open on a GL 1.2 driver with two texture
// units, and the picture library beside it. Names handed out by the fake's
// Gen* calls count up, and every upload's texels are kept for inspection.
#pragma once

#include <cfenv>
#include <cstring>
#include <vector>

#include "engine/picture/picture.h"
#include "tests/render/recording_gl.h"

namespace fake {

// One texel upload as the driver received it.
struct Upload {
  std::string call;  // TexImage2D, TexSubImage2D, TexImage3D, CompressedTexImage2DARB ...
  GLenum target = 0;
  GLint internal = 0;  // internal format (TexImage*) or format (sub-images)
  int x = 0, y = 0, w = 0, h = 0, d = 1;
  GLenum format = 0;
  // Empty when the call passed a null pointer; for compressed calls these are the data bytes
  // exactly as given.
  std::vector<uint8_t> bytes;  // the rows GL read, packed
};

// A function-local static in an inline function gives one list to every source file that includes
// this header. It outlives a single test, so InstallCapture empties it.
inline std::vector<Upload>& Uploads() {
  static std::vector<Upload> uploads;
  return uploads;
}

// Mirrors the last GL_UNPACK_ROW_LENGTH so that Rows can find the stride. Zero means the rows are
// as wide as the image.
inline GLint& RowLength() {
  static GLint rowLength = 0;
  return rowLength;
}

// Textures, buffers and display lists draw from this one counter, so a name identifies an object
// across all three kinds: two textures and then a buffer get 100, 101 and 102.
inline GLuint& NextName() {
  static GLuint next = 100;
  return next;
}

// Counts one byte per component; the component type of the upload is not consulted.
inline int BytesPerTexel(GLenum format) {
  switch (format) {
    case GL_BGRA:
    case GL_RGBA: return 4;
    case GL_RGB: return 3;
    default: return 1;
  }
}

// Copies w texels from each row and drops the rest of the stride. With a row length of 8, a 2 x 2
// GL_RGBA image takes bytes 0-7 and 32-39, giving 16 bytes. The slices of a 3D image follow one
// another directly, h rows each.
inline std::vector<uint8_t> Rows(const void* data, int w, int h, int d, GLenum format) {
  std::vector<uint8_t> out;
  if (!data || w <= 0 || h <= 0) return out;
  const int bpt = BytesPerTexel(format);
  const size_t row = static_cast<size_t>(RowLength() > 0 ? RowLength() : w) * bpt;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (int k = 0; k < d * h; ++k) out.insert(out.end(), p + k * row, p + k * row + static_cast<size_t>(w) * bpt);
  return out;
}

// Puts capturing entries over the recorders (each still logs its call).
inline void InstallCapture() {
  Uploads().clear();
  RowLength() = 0;
  NextName() = 100;
  // The lambdas capture nothing, which lets them convert to the plain function pointers of the
  // table; what they share therefore lives in the static accessors above.
  kwGL.GenTextures = [](GLsizei n, GLuint* names) {
    Record<void>("GenTextures", n, names);
    for (GLsizei i = 0; i < n; ++i) names[i] = NextName()++;
  };
  kwGL.BindTexture = [](GLenum target, GLuint name) { Log().push_back({"BindTexture", {double(target), double(name)}}); };
  kwGL.DeleteTextures = [](GLsizei n, const GLuint* names) {
    // Logs one entry per name instead of one per call, so a test can look for a single name; a
    // count of zero logs nothing.
    for (GLsizei i = 0; i < n; ++i) Log().push_back({"DeleteTextures", {double(names[i])}});
  };
  kwGL.PixelStorei = [](GLenum pname, GLint v) {
    Record<void>("PixelStorei", pname, v);
    if (pname == GL_UNPACK_ROW_LENGTH) RowLength() = v;
  };
  kwGL.TexImage2D = [](GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,
                       GLenum type, const GLvoid* pixels) {
    Record<void>("TexImage2D", target, level, internal, w, h, border, format, type, pixels);
    // The mip level is not stored in the record. Levels appear in call order, and the level itself
    // is found only in the log.
    Uploads().push_back({"TexImage2D", target, internal, 0, 0, w, h, 1, format, Rows(pixels, w, h, 1, format)});
  };
  kwGL.TexSubImage2D = [](GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                          GLenum type, const GLvoid* pixels) {
    Record<void>("TexSubImage2D", target, level, x, y, w, h, format, type, pixels);
    Uploads().push_back({"TexSubImage2D", target, GLint(format), x, y, w, h, 1, format, Rows(pixels, w, h, 1, format)});
  };
  kwGL.TexImage3D = [](GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLsizei d, GLint border,
                       GLenum format, GLenum type, const GLvoid* pixels) {
    Record<void>("TexImage3D", target, level, internal, w, h, d, border, format, type, pixels);
    Uploads().push_back({"TexImage3D", target, internal, 0, 0, w, h, d, format, Rows(pixels, w, h, d, format)});
  };
  kwGL.CompressedTexImage2DARB = [](GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border,
                                    GLsizei size, const GLvoid* data) {
    Record<void>("CompressedTexImage2DARB", target, level, internal, w, h, border, size, data);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Compressed data is copied by its byte size, since it has no texel rows to which the row
    // length could apply.
    Uploads().push_back({"CompressedTexImage2DARB", target, GLint(internal), 0, 0, w, h, 1, 0,
                         p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>()});
  };
  kwGL.CompressedTexSubImage2DARB = [](GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
                                       GLenum format, GLsizei size, const GLvoid* data) {
    Record<void>("CompressedTexSubImage2DARB", target, level, x, y, w, h, format, size, data);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Uploads().push_back({"CompressedTexSubImage2DARB", target, GLint(format), x, y, w, h, 1, 0,
                         std::vector<uint8_t>(p, p + size)});
  };
  kwGL.GenBuffersARB = [](GLsizei n, GLuint* names) {
    Record<void>("GenBuffersARB", n, names);
    for (GLsizei i = 0; i < n; ++i) names[i] = NextName()++;
  };
  kwGL.BindBufferARB = [](GLenum target, GLuint name) {
    Log().push_back({"BindBufferARB", {double(target), double(name)}});
  };
  kwGL.DeleteBuffersARB = [](GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) Log().push_back({"DeleteBuffersARB", {double(names[i])}});
  };
  kwGL.BufferDataARB = &RecBufferDataARB;
  kwGL.GenLists = [](GLsizei range) -> GLuint {
    Record<void>("GenLists", range);
    // Reserves a run of consecutive names and returns the first: a range of 2 at 100 returns 100
    // and moves the counter to 102.
    const GLuint first = NextName();
    NextName() += range;
    return first;
  };
}

}  // namespace fake

class TextureTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kBackupBytes = 1u << 20;

  void SetUp() override {
    // The rounding mode belongs to the thread, not to the test, so TearDown must put it back or
    // later tests would round differently.
    std::fesetround(FE_TOWARDZERO);
    fake::Reset();
    fake::Install();
    // Must follow Install, whose plain recorders these entries replace.
    fake::InstallCapture();
    kwMathInit();
    pictures = picConfig{512, 512, 4, 0, nullptr};
    // The size query comes first because it fills in memSize, from which the block is allocated
    // before picInit runs. The fixture owns that block, and it must stay in place while the
    // library is in use.
    ASSERT_EQ(1, picMemSize(&pictures));
    pictureBlock.assign(pictures.memSize, 0);
    pictures.memBase = pictureBlock.data();
    ASSERT_EQ(1, picInit(&pictures));
    InitRenderer(kBackupBytes);
  }
  void TearDown() override {
    kwGLUseDriver();
    std::fesetround(FE_TONEAREST);
  }

  // A renderer over tables plus `extra` bytes, in the state a GL 1.2 driver
  // with two units leaves after an open.
  void InitRenderer(uint32_t extra) {
    // Starting from a fresh config lets a test call this again with another size or textureSlots
    // value. The second call refills block, so pointers into the earlier contents must not be
    // kept.
    config = kwRenderConfig();
    config.MaxTextureHandles = textureSlots;
    config.MaxUvChannels = 2;
    config.MaxDisplayList = 2;
    config.MaxDisplayList2D = 8;
    ASSERT_EQ(1, kwRenderMemSize(&config));
    // Added after the size query and before the allocation, so that both the block and the MemSize
    // seen by kwRenderInit include the extra bytes.
    config.MemSize += extra;
    block.assign(config.MemSize, 0);
    config.Base = block.data();
    fake::D().hasStrings = false;
    ASSERT_EQ(1, kwRenderInit(&config));
    fake::D().hasStrings = true;
    UseDriver(kwPathGL12, 2);
    kwGLProbed = 1;
    // Cleared last, so a test sees only the calls it causes itself.
    fake::Log().clear();
    fake::Uploads().clear();
  }

  // Render path and unit count as a probe of such a driver would leave them.
  static void UseDriver(int32_t path, uint32_t units) {
    kwRenderStateGlobal.renderPath = path;
    // Replaces just the unit-count field and keeps the other capability bits; units must fit
    // within the mask.
    kwGLInfoGlobal.caps1 = (kwGLInfoGlobal.caps1 & ~kwCaps1UnitsMask) | (units << kwCaps1UnitsShift);
    if (path > kwPathGL11) {
      fake::InstallMultitexture();
      kwGL.LockArraysEXT = &fake::RecLockArraysEXT;
      kwGL.UnlockArraysEXT = &fake::RecUnlockArraysEXT;
    } else {
      kwGL.ActiveTextureARB = nullptr;
      kwGL.ClientActiveTextureARB = nullptr;
      kwGL.MultiTexCoord2fARB = nullptr;
    }
    // Runs last so that the choice is made with the path, unit count and entry points already in
    // place.
    kwRenderSelectDrawPaths();
  }

  // Changes this one capability bit only and does not select the draw paths again.
  static void SetDxt(bool on) {
    if (on)
      kwGLInfoGlobal.caps2 |= 1u << 17;
    else
      kwGLInfoGlobal.caps2 &= ~(1u << 17);
  }

  // 32-bit texels (bytes B, G, R, A) of a w x h picture.
  static std::vector<uint8_t> Texels32(int w, int h, uint32_t argb) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    // Copies the value in host byte order, which on a little-endian machine stores 0x11223344 as
    // 44 33 22 11, that is B, G, R, A.
    for (size_t i = 0; i < out.size(); i += 4) std::memcpy(&out[i], &argb, 4);
    return out;
  }

  // Searches from the newest upload back and returns null if the call never occurred. The pointer
  // refers into the list, so the next upload or clear can invalidate it.
  static const fake::Upload* LastUpload(const std::string& call) {
    for (auto it = fake::Uploads().rbegin(); it != fake::Uploads().rend(); ++it)
      if (it->call == call) return &*it;
    return nullptr;
  }

  // Read by InitRenderer, so a change takes effect only when made before that call.
  uint32_t textureSlots = 16;
  picConfig pictures{};
  std::vector<uint8_t> pictureBlock;
  kwRenderConfig config{};
  std::vector<uint8_t> block;
};
