// A recording stand-in for the renderer's GL table: every call is logged with
// its arguments, queries answer from a scripted driver. Install() puts it in
// kwGL; Uninstall() (or the fixture's TearDown) gives the driver table back.
#pragma once

#include <cstring>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/framework.h"
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

namespace fake {

// Fakes the renderer's GL table for unit tests. A call made through kwGL reaches either a
// generated Rec function or one of the hand-written answers below it. Most of these append a Call
// to the log, while queries take their results from the scripted driver. The log and the driver
// are function-local statics shared by all tests in the program, so what one test leaves there
// lasts until Reset(). RenderTest resets both, installs the table, starts the renderer in its own
// memory block and then clears the log, so a test body sees only the calls it caused.
struct Call {
  std::string name;
  std::vector<double> args;
  // Numbers print with the stream's default six significant digits: {3553, 7} after the name "Foo"
  // gives "Foo(3553,7)", but 1234567 prints as 1.23457e+06. Expected strings must use that form.
  std::string Text() const {
    std::ostringstream out;
    out << name << "(";
    for (size_t i = 0; i < args.size(); ++i) out << (i ? "," : "") << args[i];
    out << ")";
    return out.str();
  }
};

// What the scripted driver answers.
struct Driver {
  std::string vendor = "Mesa";
  std::string renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
  bool hasStrings = true;
  std::string extensions =
      "GL_ARB_multitexture GL_EXT_compiled_vertex_array GL_ARB_vertex_buffer_object "
      "GL_ARB_texture_compression GL_EXT_texture_edge_clamp";
  std::set<std::string> missingProcs;  // names GetProcAddress answers null for
  int glMajor = 4, glMinor = 5;
  int desktopWidth = 1280, desktopHeight = 1024;
  int openResult = 1;
  int refreshParam = 0;
  std::map<GLenum, GLint> integers = {{GL_MAX_TEXTURE_SIZE, 16384}, {GL_MAX_3D_TEXTURE_SIZE, 2048},
                                      {GL_DEPTH_BITS, 24},          {GL_MAX_LIGHTS, 8},
                                      {GL_MAX_TEXTURE_UNITS_ARB, 8}};
  double time = 0.0;
  std::vector<double> times;  // GetTime answers these first, then counts up
};

inline std::vector<Call>& Log() {
  static std::vector<Call> log;
  return log;
}

inline Driver& D() {
  static Driver driver;
  return driver;
}

inline double ToNumber(double v) { return v; }
template <typename T>
double ToNumber(T v) {
  // A pointer is logged as 1 or 0, so expected text does not depend on addresses. The test must be
  // if constexpr, because the static_cast branch does not compile for a pointer.
  if constexpr (std::is_pointer_v<T>)
    return v ? 1.0 : 0.0;
  else
    return static_cast<double>(v);
}

template <typename Tuple, size_t... I>
std::vector<double> Numbers(const Tuple& t, std::index_sequence<I...>) {
  // Braces evaluate the elements left to right and build a vector of those values, so a single
  // argument 5 gives one element holding 5. No arguments give an empty vector.
  return {ToNumber(std::get<I>(t))...};
}

template <typename R, typename... A>
R Record(const char* name, A... args) {
  auto t = std::make_tuple(args...);
  Log().push_back({name, Numbers(t, std::index_sequence_for<A...>{})});
  // A call with a result answers zero or null unless a hand-written fake replaces it.
  if constexpr (!std::is_void_v<R>) return R{};
}

// Calls whose name is in `names` (all calls when empty), as text.
inline std::vector<std::string> Texts(const std::set<std::string>& names = {}) {
  std::vector<std::string> out;
  for (const Call& c : Log()) {
    if (names.empty() || names.count(c.name)) out.push_back(c.Text());
  }
  return out;
}

// Compares the full rendered text, arguments included, so two values that round to the same six
// digits count as equal.
inline int Count(const std::string& text) {
  int n = 0;
  for (const Call& c : Log()) n += c.Text() == text;
  return n;
}

inline int CountName(const std::string& name) {
  int n = 0;
  for (const Call& c : Log()) n += c.name == name;
  return n;
}

// Generic recorders, one per table entry.
#define FAKE_GL_RECORDER(result, name, params, args)                                    \
  inline result Rec##name params {                                                     \
    return std::apply([](auto... a) { return Record<result>(#name, a...); }, std::make_tuple args); \
  }
// Each table entry expands to one Rec function. The args parameter carries its own parentheses,
// which is why "std::make_tuple args" forms a call. These recorders never write through pointer
// arguments, so an output array passed to RecGenBuffersARB keeps its old contents.
KW_GL_CORE_FUNCTIONS(FAKE_GL_RECORDER)
KW_GL_EXT_FUNCTIONS(FAKE_GL_RECORDER)
KW_GL_WINDOW_FUNCTIONS(FAKE_GL_RECORDER)
#undef FAKE_GL_RECORDER

// Matrices are logged with their 16 elements.
inline void LogMatrix(const char* name, const GLfloat* m) {
  // Builds the Call by hand, because Record() would reduce the matrix pointer to a single 1.
  Call c{name, {}};
  for (int i = 0; i < 16; ++i) c.args.push_back(m[i]);
  Log().push_back(c);
}

inline const GLubyte* GetString(GLenum name) {
  Record<void>("GetString", name);
  // The request is already logged here, so a null answer still shows in the log.
  if (!D().hasStrings) return nullptr;
  if (name == GL_VENDOR) return reinterpret_cast<const GLubyte*>(D().vendor.c_str());
  if (name == GL_RENDERER) return reinterpret_cast<const GLubyte*>(D().renderer.c_str());
  if (name == GL_EXTENSIONS) return reinterpret_cast<const GLubyte*>(D().extensions.c_str());
  return nullptr;
}

inline void GetIntegerv(GLenum pname, GLint* out) {
  Record<void>("GetIntegerv", pname);
  auto it = D().integers.find(pname);
  // A name the map lacks leaves *out untouched, so the caller keeps whatever value it had before.
  if (it != D().integers.end()) *out = it->second;
}

inline int ExtensionSupported(const char* name) {
  // The extension becomes part of the call's name, since Record() would log the string only as 1.
  // CountName() therefore needs the whole "ExtensionSupported:..." text.
  Log().push_back({std::string("ExtensionSupported:") + name, {}});
  return kwGLExtensionListed(D().extensions.c_str(), name);
}

// Gives unlisted entry points a non-null address. It suits only a check for null, as calling it
// through another signature is undefined.
inline void Dummy() {}

inline void* GetProcAddress(const char* name) {
  // Checked first, so a name listed here answers null even when a recorder exists for it.
  if (D().missingProcs.count(name)) return nullptr;
  // The entries the renderer calls must be callable: answer the recorders.
  static const std::map<std::string, void*> kCalled = {
      {"glLockArraysEXT", reinterpret_cast<void*>(&RecLockArraysEXT)},
      {"glUnlockArraysEXT", reinterpret_cast<void*>(&RecUnlockArraysEXT)},
      {"glActiveTextureARB", reinterpret_cast<void*>(&RecActiveTextureARB)},
      {"glClientActiveTextureARB", reinterpret_cast<void*>(&RecClientActiveTextureARB)},
      {"glMultiTexCoord2fARB", reinterpret_cast<void*>(&RecMultiTexCoord2fARB)},
      {"glColorTableEXT", reinterpret_cast<void*>(&RecColorTableEXT)},
      {"glTexImage3D", reinterpret_cast<void*>(&RecTexImage3D)},
      {"glCompressedTexImage2DARB", reinterpret_cast<void*>(&RecCompressedTexImage2DARB)},
      {"glCompressedTexSubImage2DARB", reinterpret_cast<void*>(&RecCompressedTexSubImage2DARB)},
      {"glBindBufferARB", reinterpret_cast<void*>(&RecBindBufferARB)},
      {"glGenBuffersARB", reinterpret_cast<void*>(&RecGenBuffersARB)},
      {"glBufferDataARB", reinterpret_cast<void*>(&RecBufferDataARB)},
      {"glDeleteBuffersARB", reinterpret_cast<void*>(&RecDeleteBuffersARB)},
  };
  auto it = kCalled.find(name);
  return it != kCalled.end() ? it->second : reinterpret_cast<void*>(&Dummy);
}

inline void GetGLVersion(int* major, int* minor, int* rev) {
  *major = D().glMajor;
  *minor = D().glMinor;
  *rev = 0;
}

inline void GetDesktopMode(GLFWvidmode* mode) {
  mode->Width = D().desktopWidth;
  mode->Height = D().desktopHeight;
  mode->RedBits = mode->GreenBits = mode->BlueBits = 8;
}

inline int OpenWindow(int w, int h, int red, int green, int blue, int alpha, int depth, int stencil, int mode) {
  Record<void>("OpenWindow", w, h, red, green, blue, alpha, depth, stencil, mode);
  return D().openResult;
}

inline int GetWindowParam(int param) {
  Record<void>("GetWindowParam", param);
  return param == GLFW_REFRESH_RATE ? D().refreshParam : 0;
}

inline double GetTime() {
  // Scripted times do not advance D().time. With the defaults, a list of {5.0} answers 5.0, then
  // 0.001, then 0.002, so the clock steps back once the list runs out.
  if (!D().times.empty()) {
    const double t = D().times.front();
    D().times.erase(D().times.begin());
    return t;
  }
  return D().time += 0.001;
}

// Extension entries start null, so they stay unset until something such as InstallMultitexture()
// fills them; that call must come after this one. The specific fakes are assigned after the macro
// passes, which would otherwise overwrite them with plain recorders.
inline void Install() {
#define FAKE_GL_SET(result, name, params, args) kwGL.name = &Rec##name;
  KW_GL_CORE_FUNCTIONS(FAKE_GL_SET)
  KW_GL_WINDOW_FUNCTIONS(FAKE_GL_SET)
#undef FAKE_GL_SET
#define FAKE_GL_CLEAR(result, name, params, args) kwGL.name = nullptr;
  KW_GL_EXT_FUNCTIONS(FAKE_GL_CLEAR)
#undef FAKE_GL_CLEAR
  kwGL.LoadMatrixf = [](const GLfloat* m) { LogMatrix("LoadMatrixf", m); };
  kwGL.MultMatrixf = [](const GLfloat* m) { LogMatrix("MultMatrixf", m); };
  kwGL.GetString = &GetString;
  kwGL.GetIntegerv = &GetIntegerv;
  kwGL.ExtensionSupported = &ExtensionSupported;
  kwGL.GetProcAddress = &GetProcAddress;
  kwGL.GetGLVersion = &GetGLVersion;
  kwGL.GetDesktopMode = &GetDesktopMode;
  kwGL.OpenWindow = &OpenWindow;
  kwGL.GetWindowParam = &GetWindowParam;
  kwGL.GetTime = &GetTime;
}

// Sets the multitexture entries as a GL 1.2 driver's loader would.
inline void InstallMultitexture() {
  kwGL.ActiveTextureARB = &RecActiveTextureARB;
  kwGL.ClientActiveTextureARB = &RecClientActiveTextureARB;
  kwGL.MultiTexCoord2fARB = &RecMultiTexCoord2fARB;
}

// Restores the log and the driver's defaults but leaves kwGL as it is, so the installed table
// stays in place.
inline void Reset() {
  Log().clear();
  D() = Driver();
}

}  // namespace fake

// A renderer set up over a small block, talking to the recording fake.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    fake::Install();
    kwMathInit();
    config = kwRenderConfig();
    config.MaxTextureHandles = 4;
    config.MaxUvChannels = 2;
    config.MaxDisplayList = 2;
    config.MaxDisplayList2D = 2;
    ASSERT_EQ(1, kwRenderMemSize(&config));
    // The size is read only after kwRenderMemSize() has succeeded, and Base is taken after the
    // assign, because resizing the vector can move its storage.
    block.assign(config.MemSize, 0);
    config.Base = block.data();
    fake::D().hasStrings = false;  // as at start-up: no context yet
    ASSERT_EQ(1, kwRenderInit(&config));
    fake::D().hasStrings = true;
    // Drops the calls made during initialisation.
    fake::Log().clear();
  }
  void TearDown() override { kwGLUseDriver(); }

  // Opens a window on the fake and forgets the calls it made.
  void Open(int w = 640, int h = 960, int bits = 24, int refresh = 0, int full = 0) {
    // A failed ASSERT returns from Open() alone: the test body carries on, with the log not
    // cleared.
    ASSERT_EQ(1, kwRenderOpen(w, h, bits, refresh, full));
    fake::Log().clear();
  }

  kwRenderConfig config{};
  // Backs config.Base, so it must not be resized while the renderer is using it.
  std::vector<uint8_t> block;
};
