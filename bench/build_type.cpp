// Linked into every benchmark: the first line of its output names the build type
// its figures were measured under (a RelWithDebInfo figure is not a Release one).
#include <cstdio>

namespace {

const bool g_printed = std::printf("build type: %s\n", FENZO_BUILD_TYPE) > 0;

}  // namespace
