// Extension catalogue, the extension test and both loaders against a scripted
// driver whose GetProcAddress answers for any name, as GLX does.
#include <map>

#include "tests/render/recording_gl.h"

namespace {

// Returns what the named entry point's slot holds. A name without any slot fails the test here,
// which keeps it apart from a known slot that is merely empty; names expected to have no slot must
// go to kwGLExtensionSlot directly.
void* Slot(const char* name) {
  void** slot = kwGLExtensionSlot(name);
  EXPECT_NE(nullptr, slot) << name;
  return slot ? *slot : nullptr;
}

class GLExtensions : public RenderTest {};

TEST_F(GLExtensions, Catalogue) {
  kwGLInitExtensionNames();
  std::set<std::string> seen;
  std::map<std::string, int> prefixes;
  size_t longest = 0;
  for (int i = 0; i < kwGLExtensionCount; ++i) {
    const char* name = kwGLExtensionNames[i];
    // Looks for the terminator inside the fixed-size entry first, because the string functions
    // below would run on into the next name without one.
    ASSERT_NE(nullptr, std::memchr(name, 0, kwGLExtensionNameSize)) << i;
    longest = std::max(longest, std::strlen(name));
    seen.insert(name);
    // Counts by the part before the first underscore, so every name must contain one. The four
    // groups add up to 319 + 36 + 35 + 3 = 393, the same as the number of distinct names, so no
    // name occurs twice.
    ++prefixes[std::string(name, std::strchr(name, '_') - name)];
  }
  EXPECT_EQ(393u, seen.size());
  EXPECT_EQ(38u, longest);
  EXPECT_EQ((std::map<std::string, int>{{"GL", 319}, {"GLX", 36}, {"WGL", 35}, {"GLU", 3}}), prefixes);
  EXPECT_STREQ("GL_ARB_multitexture", kwGLExtensionNames[0]);
  EXPECT_STREQ("GLX_ARB_create_context", kwGLExtensionNames[57]);
  EXPECT_STREQ("GL_EXT_abgr", kwGLExtensionNames[58]);
  EXPECT_STREQ("GL_NV_texture_barrier", kwGLExtensionNames[392]);
}

TEST_F(GLExtensions, WholeWordsOnly) {
  const char* list = "GL_ARB_multitexture GL_EXT_bgra GL_EXT_texture3D";
  const struct {
    const char* name;
    int listed;
  } cases[] = {{"GL_ARB_multitexture", 1}, {"GL_EXT_texture3D", 1}, {"GL_EXT_bgra", 1},
               {"GL_ARB_multi", 0},        {"GL_EXT_texture", 0},   {"EXT_bgra", 0},
               {"", 0},                    {"GL_EXT_bgra GL_EXT_texture3D", 0}};
  for (const auto& c : cases) EXPECT_EQ(c.listed, kwGLExtensionListed(list, c.name)) << c.name;
  EXPECT_EQ(0, kwGLExtensionListed(nullptr, "GL_EXT_bgra"));
  EXPECT_EQ(0, kwGLExtensionListed(list, nullptr));

  // Empty names and names with a blank never reach the driver.
  EXPECT_EQ(0, kwGLIsExtensionSupported(""));
  EXPECT_EQ(0, kwGLIsExtensionSupported("GL_ARB_multitexture GL_EXT_bgra"));
  EXPECT_EQ(0, kwGLIsExtensionSupported(nullptr));
  EXPECT_TRUE(fake::Log().empty());
  EXPECT_EQ(1, kwGLIsExtensionSupported("GL_ARB_multitexture"));
}

TEST_F(GLExtensions, FlagsCoverTheWholeCatalogueAndNoMore) {
  // Eight extra bytes behind the flags hold 0xEE. They must still hold it afterwards, which shows
  // that the call writes one byte per catalogue name and stops there.
  std::vector<uint8_t> flags(kwGLExtensionCount + 8, 0xEE);
  kwGLGetExtensionFlags(flags.data());
  EXPECT_EQ(1, flags[0]);  // GL_ARB_multitexture
  int listed = 0;
  for (int i = 0; i < kwGLExtensionCount; ++i) {
    ASSERT_LE(flags[i], 1) << i;
    listed += flags[i];
  }
  EXPECT_EQ(4, listed);  // all the fake lists but GL_EXT_texture_edge_clamp, no registry name
  for (int i = kwGLExtensionCount; i < kwGLExtensionCount + 8; ++i) EXPECT_EQ(0xEE, flags[i]);
  kwGLGetExtensionFlags(nullptr);
}

TEST_F(GLExtensions, FullDriverReachesGL12) {
  kwGLLoadExtensions();
  EXPECT_EQ(0x102u, kwGLVersion);
  EXPECT_NE(nullptr, Slot("glLockArraysEXT"));
  EXPECT_NE(nullptr, Slot("glMultiTexCoord4svARB"));
  EXPECT_NE(nullptr, Slot("glTexImage3D"));
  // The loader fills two places, the slot looked up by name and the kwGL table the renderer calls
  // through; both have to carry the driver's pointer.
  EXPECT_EQ(&fake::RecActiveTextureARB, kwGL.ActiveTextureARB);
  EXPECT_EQ(&fake::RecLockArraysEXT, kwGL.LockArraysEXT);
  // Groups whose extension is not listed stay empty though GLX answers for any name.
  EXPECT_EQ(nullptr, Slot("glFogCoordfEXT"));
  EXPECT_EQ(nullptr, Slot("glColorTableEXT"));
  EXPECT_EQ(nullptr, kwGL.ColorTableEXT);
  EXPECT_EQ(nullptr, kwGLExtensionSlot("wglSwapIntervalEXT"));
}

TEST_F(GLExtensions, MissingPiecesOfTheFirstSet) {
  // Without glTexImage3D: still GL 1.2.
  fake::D().missingProcs = {"glTexImage3D"};
  kwGLLoadExtensions();
  EXPECT_EQ(0x102u, kwGLVersion);
  EXPECT_EQ(nullptr, Slot("glTexImage3D"));
  EXPECT_EQ(nullptr, kwGL.TexImage3D);

  // Lacking only the last multitexture entry keeps GL 1.1, the others filled.
  fake::D().missingProcs = {"glMultiTexCoord4svARB"};
  kwGLLoadExtensions();
  EXPECT_EQ(0x101u, kwGLVersion);
  EXPECT_NE(nullptr, Slot("glActiveTextureARB"));
  EXPECT_NE(nullptr, Slot("glMultiTexCoord4sARB"));
  EXPECT_EQ(nullptr, Slot("glMultiTexCoord4svARB"));

  // A GL 1.1 context gets no GL 1.2 entries but the extensions still count.
  fake::D().missingProcs.clear();
  fake::D().glMajor = 1;
  fake::D().glMinor = 1;
  kwGLLoadExtensions();
  // The version word is not the context's own version: complete extension groups raise it to 0x102
  // even on a GL 1.1 context. Code that wants a GL 1.2 entry must therefore test the pointer, as
  // glBlendColor is empty here.
  EXPECT_EQ(0x102u, kwGLVersion);
  EXPECT_EQ(nullptr, Slot("glBlendColor"));
}

// The required extensions are taken in order, compiled vertex arrays before multitexture. If the
// first is not listed, multitexture stays empty although the driver lists it. If only the second
// is missing, the lock entries loaded before it remain. Either way the version stays at 0x101.
TEST_F(GLExtensions, AnUnlistedRequiredExtensionStopsTheLoad) {
  kwGLLoadExtensions();
  ASSERT_NE(nullptr, Slot("glActiveTextureARB"));
  // A new context without compiled vertex arrays: nothing stale survives.
  fake::D().extensions = "GL_ARB_multitexture";
  kwGLLoadExtensions();
  EXPECT_EQ(0x101u, kwGLVersion);
  EXPECT_EQ(nullptr, Slot("glLockArraysEXT"));
  EXPECT_EQ(nullptr, Slot("glActiveTextureARB"));
  EXPECT_EQ(nullptr, kwGL.ActiveTextureARB);

  fake::D().extensions = "GL_EXT_compiled_vertex_array";
  kwGLLoadExtensions();
  EXPECT_EQ(0x101u, kwGLVersion);
  EXPECT_NE(nullptr, Slot("glLockArraysEXT"));
  EXPECT_EQ(nullptr, Slot("glActiveTextureARB"));
}

TEST_F(GLExtensions, BufferObjectLoader) {
  EXPECT_EQ(1, kwGLLoadProgramExtensions());
  EXPECT_NE(nullptr, Slot("glGetBufferPointervARB"));
  EXPECT_EQ(&fake::RecBindBufferARB, kwGL.BindBufferARB);
  EXPECT_NE(nullptr, Slot("glCompressedTexImage2DARB"));
  EXPECT_EQ(nullptr, Slot("glProgramStringARB"));  // no program extension listed

  // One missing entry point makes the loader return 0 and leaves the whole buffer group out of
  // kwGL, so BindBufferARB is empty although the driver could supply it.
  fake::D().missingProcs = {"glMapBufferARB"};
  EXPECT_EQ(0, kwGLLoadProgramExtensions());
  EXPECT_EQ(nullptr, kwGL.BindBufferARB);

  fake::D().missingProcs.clear();
  fake::D().extensions = "GL_ARB_fragment_program";
  // The result speaks for buffer objects only. It is 0 here, yet the fragment program entries are
  // loaded, because each group depends on its own extension.
  EXPECT_EQ(0, kwGLLoadProgramExtensions());
  EXPECT_EQ(nullptr, Slot("glBindBufferARB"));
  EXPECT_EQ(nullptr, Slot("glCompressedTexImage2DARB"));
  EXPECT_NE(nullptr, Slot("glProgramStringARB"));
  EXPECT_EQ(nullptr, Slot("glVertexAttrib1sARB"));
}

TEST_F(GLExtensions, LoadLibraryResetsTheVersionWord) {
  kwGLLoadExtensions();
  ASSERT_EQ(0x102u, kwGLVersion);
  // Loading the library puts the version word back to its 0x101 start, so the extensions have to
  // be loaded again before 0x102 can be relied on.
  kwGLLoadLibrary(kwGLLibraryName);
  EXPECT_EQ(0x101u, kwGLVersion);
  EXPECT_NE(nullptr, kwGLLibraryHandle);
  kwGLLoadLibrary("no-such-library.so");  // the loaded one stays
  EXPECT_NE(nullptr, kwGLLibraryHandle);
}

}  // namespace
