// Extension loading. On GLX an entry point's address comes back for any name,
// so a group is fetched only when its extension is in the driver's list (the
// GL 1.2 functions by the context's version); WGL-only entries are left out.
#include <cstring>

#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"
#include "platform/platform.h"

// Fetches GL extension addresses at run time in two passes and copies the ones the renderer calls
// into the typed kwGL table. Each group pairs a list of names with an equally long list of slots;
// a loader clears its slots, fetches group by group, and then BindCalledEntries looks the called
// names up again and writes kwGL. The slots are the lasting store, so either loader can rebind
// every typed entry without losing what the other fetched. kwGLVersion does not report the
// driver's version: it stays 0x101 until the first loader gets through all its groups, then
// becomes 0x102.
uint32_t kwGLVersion = 0x101;
// Null until a load succeeds. Once set, later calls keep this handle even when they pass a
// different file name; after a null result the next call tries again.
void* kwGLLibraryHandle = nullptr;

namespace {

// Decides what a gap means to FetchGroup. A required group fails when it is unlisted or when one
// address comes back null; an optional group never fails and just leaves null slots behind.
enum Need { kRequired, kOptional };

// One row of a loader's table. The row itself is const, but slots points at writable arrays, so
// the loaders can fill and clear them through a const Group.
struct Group {
  const char* extension;       // null: gated by the GL version instead
  const char* otherExtension;  // a second extension that also provides it, or null
  Need need;
  // Parallel to slots: the address for names[i] is kept in slots[i], so the order within a group
  // may change but the two arrays may not drift apart.
  const char* const* names;
  void** slots;
  // Length of both arrays, taken from the name list by KW_G.
  int count;
};

// Sizes the slot array from the name list, so adding a name grows both together: kLock has two
// names and gets kLockSlots[2]. The slots have static storage and therefore start out null.
#define KW_GROUP(name, ...)                                \
  const char* const name##Names[] = {__VA_ARGS__};         \
  void* name##Slots[sizeof(name##Names) / sizeof(char*)];

// Names are looked up by exact text and the first match wins, so a name should appear in one group
// only. A typed entry in kwGL can only be bound if its full GL name, suffix included, stands in
// one of these lists.
KW_GROUP(kLock, "glLockArraysEXT", "glUnlockArraysEXT")
KW_GROUP(kMultiDraw, "glMultiDrawArraysEXT")
KW_GROUP(kFogCoord, "glFogCoorddEXT", "glFogCoorddvEXT", "glFogCoordfEXT", "glFogCoordfvEXT",
         "glFogCoordPointerEXT")
KW_GROUP(kSecondary, "glSecondaryColor3bEXT", "glSecondaryColor3bvEXT", "glSecondaryColor3dEXT",
         "glSecondaryColor3dvEXT", "glSecondaryColor3fEXT", "glSecondaryColor3fvEXT",
         "glSecondaryColor3iEXT", "glSecondaryColor3ivEXT", "glSecondaryColor3sEXT",
         "glSecondaryColor3svEXT", "glSecondaryColor3ubEXT", "glSecondaryColor3ubvEXT",
         "glSecondaryColor3uiEXT", "glSecondaryColor3uivEXT", "glSecondaryColor3usEXT",
         "glSecondaryColor3usvEXT", "glSecondaryColorPointerEXT")
KW_GROUP(kPointParam, "glPointParameterfEXT", "glPointParameterfvEXT")
KW_GROUP(kVertexWeight, "glVertexWeightfEXT", "glVertexWeightfvEXT", "glVertexWeightPointerEXT")
KW_GROUP(kColorTable, "glColorTableEXT", "glGetColorTableEXT", "glGetColorTableParameterivEXT",
         "glGetColorTableParameterfvEXT")
KW_GROUP(kMultitexture, "glActiveTextureARB", "glClientActiveTextureARB",
         "glMultiTexCoord1dARB", "glMultiTexCoord1dvARB", "glMultiTexCoord1fARB", "glMultiTexCoord1fvARB",
         "glMultiTexCoord1iARB", "glMultiTexCoord1ivARB", "glMultiTexCoord1sARB", "glMultiTexCoord1svARB",
         "glMultiTexCoord2dARB", "glMultiTexCoord2dvARB", "glMultiTexCoord2fARB", "glMultiTexCoord2fvARB",
         "glMultiTexCoord2iARB", "glMultiTexCoord2ivARB", "glMultiTexCoord2sARB", "glMultiTexCoord2svARB",
         "glMultiTexCoord3dARB", "glMultiTexCoord3dvARB", "glMultiTexCoord3fARB", "glMultiTexCoord3fvARB",
         "glMultiTexCoord3iARB", "glMultiTexCoord3ivARB", "glMultiTexCoord3sARB", "glMultiTexCoord3svARB",
         "glMultiTexCoord4dARB", "glMultiTexCoord4dvARB", "glMultiTexCoord4fARB", "glMultiTexCoord4fvARB",
         "glMultiTexCoord4iARB", "glMultiTexCoord4ivARB", "glMultiTexCoord4sARB", "glMultiTexCoord4svARB")
KW_GROUP(kGL12, "glBlendColor", "glBlendEquation", "glTexImage3D")
KW_GROUP(kVertexAttrib, "glVertexAttrib1sARB", "glVertexAttrib1fARB", "glVertexAttrib1dARB",
         "glVertexAttrib2sARB", "glVertexAttrib2fARB", "glVertexAttrib2dARB", "glVertexAttrib3sARB",
         "glVertexAttrib3fARB", "glVertexAttrib3dARB", "glVertexAttrib4sARB", "glVertexAttrib4fARB",
         "glVertexAttrib4dARB", "glVertexAttrib4NubARB", "glVertexAttrib1svARB", "glVertexAttrib1fvARB",
         "glVertexAttrib1dvARB", "glVertexAttrib2svARB", "glVertexAttrib2fvARB", "glVertexAttrib2dvARB",
         "glVertexAttrib3svARB", "glVertexAttrib3fvARB", "glVertexAttrib3dvARB", "glVertexAttrib4bvARB",
         "glVertexAttrib4svARB", "glVertexAttrib4ivARB", "glVertexAttrib4ubvARB", "glVertexAttrib4usvARB",
         "glVertexAttrib4uivARB", "glVertexAttrib4fvARB", "glVertexAttrib4dvARB", "glVertexAttrib4NbvARB",
         "glVertexAttrib4NsvARB", "glVertexAttrib4NivARB", "glVertexAttrib4NubvARB",
         "glVertexAttrib4NusvARB", "glVertexAttrib4NuivARB", "glVertexAttribPointerARB",
         "glEnableVertexAttribArrayARB", "glDisableVertexAttribArrayARB")
KW_GROUP(kProgram, "glProgramStringARB", "glBindProgramARB", "glDeleteProgramsARB", "glGenProgramsARB",
         "glProgramEnvParameter4dARB", "glProgramEnvParameter4dvARB", "glProgramEnvParameter4fARB",
         "glProgramEnvParameter4fvARB", "glProgramLocalParameter4dARB", "glProgramLocalParameter4dvARB",
         "glProgramLocalParameter4fARB", "glProgramLocalParameter4fvARB", "glGetProgramEnvParameterdvARB",
         "glGetProgramEnvParameterfvARB", "glGetProgramLocalParameterdvARB",
         "glGetProgramLocalParameterfvARB", "glGetProgramivARB", "glGetProgramStringARB")
KW_GROUP(kGetVertexAttrib, "glGetVertexAttribdvARB", "glGetVertexAttribfvARB", "glGetVertexAttribivARB",
         "glGetVertexAttribPointervARB")
KW_GROUP(kCompression, "glCompressedTexImage3DARB", "glCompressedTexImage2DARB",
         "glCompressedTexImage1DARB", "glCompressedTexSubImage3DARB", "glCompressedTexSubImage2DARB",
         "glCompressedTexSubImage1DARB", "glGetCompressedTexImageARB")
KW_GROUP(kBuffer, "glBindBufferARB", "glDeleteBuffersARB", "glGenBuffersARB", "glIsBufferARB",
         "glBufferDataARB", "glBufferSubDataARB", "glMapBufferARB", "glUnmapBufferARB",
         "glGetBufferParameterivARB", "glGetBufferPointervARB")

#undef KW_GROUP

#define KW_G(name, ext, other, need) {ext, other, need, name##Names, name##Slots, sizeof(name##Names) / sizeof(char*)}

// First loader, in fetch order.
const Group kFirst[] = {
    KW_G(kLock, "GL_EXT_compiled_vertex_array", nullptr, kRequired),
    KW_G(kMultiDraw, "GL_EXT_multi_draw_arrays", nullptr, kOptional),
    KW_G(kFogCoord, "GL_EXT_fog_coord", nullptr, kOptional),
    KW_G(kSecondary, "GL_EXT_secondary_color", nullptr, kOptional),
    KW_G(kPointParam, "GL_EXT_point_parameters", nullptr, kOptional),
    KW_G(kVertexWeight, "GL_EXT_vertex_weighting", nullptr, kOptional),
    KW_G(kColorTable, "GL_EXT_paletted_texture", nullptr, kOptional),
    KW_G(kMultitexture, "GL_ARB_multitexture", nullptr, kRequired),
    KW_G(kGL12, nullptr, nullptr, kOptional),
};

// Second loader: optional groups, then the buffer objects.
const Group kSecond[] = {
    KW_G(kVertexAttrib, "GL_ARB_vertex_program", nullptr, kOptional),
    KW_G(kProgram, "GL_ARB_vertex_program", "GL_ARB_fragment_program", kOptional),
    KW_G(kGetVertexAttrib, "GL_ARB_vertex_program", nullptr, kOptional),
    KW_G(kCompression, "GL_ARB_texture_compression", nullptr, kOptional),
};
// Kept apart from kSecond because its outcome alone decides what kwGLLoadProgramExtensions
// returns, and because a partial fetch of it is wiped.
const Group kBufferGroup = KW_G(kBuffer, "GL_ARB_vertex_buffer_object", nullptr, kRequired);

#undef KW_G

// Empties the slots only. The typed entries in kwGL keep their old addresses until
// BindCalledEntries runs, which is why both loaders end with that call.
void ClearSlots(const Group& g) {
  for (int i = 0; i < g.count; ++i) g.slots[i] = nullptr;
}

bool GL12Available() {
  // Zeros make a version query that writes nothing read as 0.0, which fails the test below.
  int major = 0, minor = 0, rev = 0;
  kwGL.GetGLVersion(&major, &minor, &rev);
  // The minor number counts only under major 1: 1.1 fails, 1.2 passes, and 2.0 passes on its major
  // number although its minor is 0.
  return major > 1 || (major == 1 && minor >= 2);
}

bool GroupListed(const Group& g) {
  // Must come before the name test, since kwGLIsExtensionSupported answers 0 for a null name and
  // the GL 1.2 group would never be fetched.
  if (!g.extension) return GL12Available();
  // Either extension is enough: the program group is fetched for a driver that lists only
  // GL_ARB_fragment_program, while the vertex attribute groups are not.
  return kwGLIsExtensionSupported(g.extension) ||
         (g.otherExtension && kwGLIsExtensionSupported(g.otherExtension));
}

// Fetches a group's entry points; false when a required one is missing (the
// slots fetched so far stay).
bool FetchGroup(const Group& g) {
  // An unlisted optional group counts as success with its slots untouched, thus still null from
  // the loader's clearing. An unlisted required group fails before anything is fetched.
  if (!GroupListed(g)) return g.need == kOptional;
  for (int i = 0; i < g.count; ++i) {
    g.slots[i] = kwGL.GetProcAddress(g.names[i]);
    // A required group stops at its first null address, leaving the later slots null. An optional
    // group carries on, so it can end up partly filled.
    if (!g.slots[i] && g.need == kRequired) return false;
  }
  // For an optional group true does not mean that its functions exist; callers have to test the
  // entry they want to use.
  return true;
}

// F is deduced as the entry's own function pointer type, so one template serves every signature. A
// name found in no group, or a slot that is still null, sets the entry to null.
template <typename F>
void Bind(F& entry, const char* name) {
  void** slot = kwGLExtensionSlot(name);
  void* address = slot ? *slot : nullptr;
  static_assert(sizeof(F) == sizeof(void*), "function and data pointers differ in size");
  // Copies the bytes because standard C++ does not guarantee a cast from a data pointer to a
  // function pointer; the assertion above makes sure that the sizes agree.
  std::memcpy(&entry, &address, sizeof entry);
}

// Points the typed table entries at the slots the loaders filled.
void BindCalledEntries() {
  // Every entry is rewritten on each call, nulls included, so an address from an earlier load
  // cannot outlive its cleared slot.
  Bind(kwGL.LockArraysEXT, "glLockArraysEXT");
  Bind(kwGL.UnlockArraysEXT, "glUnlockArraysEXT");
  Bind(kwGL.ActiveTextureARB, "glActiveTextureARB");
  Bind(kwGL.ClientActiveTextureARB, "glClientActiveTextureARB");
  Bind(kwGL.MultiTexCoord2fARB, "glMultiTexCoord2fARB");
  Bind(kwGL.ColorTableEXT, "glColorTableEXT");
  // Comes from the version-gated group, so it stays null below GL 1.2 and also when a required
  // group before it stops the first loader.
  Bind(kwGL.TexImage3D, "glTexImage3D");
  Bind(kwGL.CompressedTexImage2DARB, "glCompressedTexImage2DARB");
  Bind(kwGL.CompressedTexSubImage2DARB, "glCompressedTexSubImage2DARB");
  // These last four belong to the buffer group and are set together or null together, because the
  // second loader clears that group unless all ten of its names were found.
  Bind(kwGL.BindBufferARB, "glBindBufferARB");
  Bind(kwGL.GenBuffersARB, "glGenBuffersARB");
  Bind(kwGL.BufferDataARB, "glBufferDataARB");
  Bind(kwGL.DeleteBuffersARB, "glDeleteBuffersARB");
}

}  // namespace

// Searches a space-separated list passed in by the caller for a whole word, without asking the
// driver. Null or empty arguments give 0.
int kwGLExtensionListed(const char* list, const char* name) {
  // A name with a space in it could match across two neighbouring list entries, so it is refused
  // outright.
  if (!list || !name || !*name || std::strchr(name, ' ')) return 0;
  const size_t length = std::strlen(name);
  // After a partial hit the search can skip the full length: the name holds no space, so no new
  // word can begin inside the text just matched.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    // The first test also keeps p[-1] from reading before the start of the list.
    const bool startsWord = p == list || p[-1] == ' ';
    // Rejects prefixes: looking for GL_EXT_texture in a list holding GL_EXT_texture3D hits, but
    // the next character is 3, so the search goes on.
    const bool endsWord = p[length] == ' ' || p[length] == '\0';
    if (startsWord && endsWord) return 1;
  }
  return 0;
}

// Returns where the address is kept, not the address itself. A known name gives a non-null result
// even while its slot holds null, so callers must check both levels as Bind does. The location
// stays valid for the whole run, but its content changes whenever a loader runs again.
void** kwGLExtensionSlot(const char* name) {
  if (!name) return nullptr;
  auto search = [name](const Group& g) -> void** {
    for (int i = 0; i < g.count; ++i) {
      if (std::strcmp(g.names[i], name) == 0) return &g.slots[i];
    }
    return nullptr;
  };
  for (const Group& g : kFirst) {
    if (void** slot = search(g)) return slot;
  }
  for (const Group& g : kSecond) {
    if (void** slot = search(g)) return slot;
  }
  // The buffer group is in neither table and needs its own search; an unknown name ends here with
  // null.
  return search(kBufferGroup);
}

void kwGLLoadLibrary(const char* fileName) {
  // Done on every call, even when the library is already loaded or fileName is null.
  kwGLInitExtensionNames();
  // Kept loaded until the process ends.
  if (!kwGLLibraryHandle && fileName) kwGLLibraryHandle = kwPlatformLoadLibrary(fileName, true);
  // Drops back to the base level until kwGLLoadExtensions completes again.
  kwGLVersion = 0x101;
}

// Turns the window layer's answer into exactly 0 or 1, and gives 0 for a null, empty or spaced
// name without asking it.
int kwGLIsExtensionSupported(const char* name) {
  if (!name || !*name || std::strchr(name, ' ')) return 0;
  return kwGL.ExtensionSupported(name) ? 1 : 0;
}

// The caller's array must hold at least kwGLExtensionCount bytes; flags[i] answers for
// kwGLExtensionNames[i]. A null array is ignored.
void kwGLGetExtensionFlags(uint8_t* flags) {
  if (!flags) return;
  for (int i = 0; i < kwGLExtensionCount; ++i) flags[i] = kwGLIsExtensionSupported(kwGLExtensionNames[i]) ? 1 : 0;
}

void kwGLLoadExtensions() {
  kwGLVersion = 0x101;
  // All groups are cleared before the first fetch, so that stopping early leaves the later ones
  // null instead of holding addresses from a previous load.
  for (const Group& g : kFirst) ClearSlots(g);
  bool complete = true;
  for (const Group& g : kFirst) {
    // Only the compiled vertex array and multitexture groups can fail here. Without the first
    // nothing is fetched at all; without the second the groups before it stay filled and the GL
    // 1.2 group is skipped.
    if (!FetchGroup(g)) {
      complete = false;
      break;
    }
  }
  if (complete) kwGLVersion = 0x102;
  // Runs after a failure too, so that kwGL matches the slots however far the loop got.
  BindCalledEntries();
}

// Independent of the first loader and of kwGLVersion. The result speaks for buffer objects alone:
// 0 says nothing about the program or compression functions, which have to be tested entry by
// entry.
int kwGLLoadProgramExtensions() {
  for (const Group& g : kSecond) ClearSlots(g);
  ClearSlots(kBufferGroup);
  // The result can be dropped because every group in kSecond is optional and FetchGroup then
  // returns true.
  for (const Group& g : kSecond) FetchGroup(g);
  bool buffers = kwGLIsExtensionSupported(kBufferGroup.extension) && FetchGroup(kBufferGroup);
  // A missing name would otherwise leave the earlier buffer slots filled, and callers could bind a
  // buffer they cannot fill or delete.
  if (!buffers) ClearSlots(kBufferGroup);
  BindCalledEntries();
  return buffers ? 1 : 0;
}
