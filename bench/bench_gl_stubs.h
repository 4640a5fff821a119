// GL calls that do nothing, for benchmarks that time the processor's share of
// a frame: UseStubs(true) puts them in the GL table in place of every entry
// the driver filled (kept in gDriver at the window's open), UseStubs(false)
// puts the driver back. Include in one source of a benchmark.
#pragma once

#include "engine/render/gl_table.h"

namespace {

// GL calls that do nothing: what is left is the scene's and the renderer's own work.
template <typename T>
T Zero() {
  return T();
}
template <>
void Zero<void>() {}
#define BENCH_STUB(result, name, params, args) \
  result Stub##name params { return Zero<result>(); }
KW_GL_CORE_FUNCTIONS(BENCH_STUB)
KW_GL_EXT_FUNCTIONS(BENCH_STUB)
#undef BENCH_STUB

kwGLTable gDriver;

void UseStubs(bool on) {
  if (!on) {
    kwGL = gDriver;
    return;
  }
#define BENCH_INSTALL(result, name, params, args) \
  if (gDriver.name) kwGL.name = &Stub##name;
  KW_GL_CORE_FUNCTIONS(BENCH_INSTALL)
  KW_GL_EXT_FUNCTIONS(BENCH_INSTALL)
#undef BENCH_INSTALL
}

}  // namespace
