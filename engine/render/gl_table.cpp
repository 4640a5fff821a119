// The renderer's GL table, pointing at the driver until a test replaces it.
#include "engine/render/gl_table.h"

namespace {

// Expands the three function lists into one constant, by position, in the struct's order: driver
// functions, nulls for extensions, window functions.
constexpr kwGLTable kDriverTable = {
#define KW_GL_CORE_ENTRY(result, name, params, args) gl##name,
#define KW_GL_EXT_ENTRY(result, name, params, args) nullptr,
#define KW_GL_WINDOW_ENTRY(result, name, params, args) glfw##name,
    KW_GL_CORE_FUNCTIONS(KW_GL_CORE_ENTRY) KW_GL_EXT_FUNCTIONS(KW_GL_EXT_ENTRY)
        KW_GL_WINDOW_FUNCTIONS(KW_GL_WINDOW_ENTRY)
#undef KW_GL_CORE_ENTRY
#undef KW_GL_EXT_ENTRY
#undef KW_GL_WINDOW_ENTRY
};

}  // namespace

kwGLTable kwGL = kDriverTable;

// Copies the whole table, so bound extension entries are lost until a loader runs again.
void kwGLUseDriver() { kwGL = kDriverTable; }

// Skips extension entries, where null is a valid state.
int kwGLTableComplete() {
#define KW_GL_CHECK(result, name, params, args) \
  if (kwGL.name == nullptr) return 0;
  KW_GL_CORE_FUNCTIONS(KW_GL_CHECK)
  KW_GL_WINDOW_FUNCTIONS(KW_GL_CHECK)
#undef KW_GL_CHECK
  return 1;
}
