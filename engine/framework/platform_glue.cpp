// Thin operations between the engine and the window library / the system.
// Linux stand-ins: the browser through xdg-open, the desktop mode from the
// window layer's monitors and work area.
#include "engine/framework/platform_glue.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/framework/debug.h"
#include "engine/framework/framework.h"
#include "engine/framework/sysinfo.h"
#include "platform/platform.h"

namespace {

// Joins the engine to the window library and the system: start-up, platform names built from a
// hardware address, opening web addresses, and working out the desktop mode. A web address has to
// pass kwSysUrlAllowed before kwSysOpenUrl gives it to the installed opener or to xdg-open. For
// the desktop mode, kwSysInit registers a query that collects monitor values and leaves the
// arithmetic to kwSysDesktopModeFrom, which works on plain numbers. The service calls only return
// fixed answers.
const size_t kUrlMax = 2048;
kwUrlOpener g_urlOpener = nullptr;

bool HasPrefixNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// A shown copy of an address: printable characters only, cut to 200.
void Shown(const char* address, char* out, size_t size) {
  // Needs a size of at least 1 for the NUL. Bytes outside printable ASCII become '?', so control
  // characters do not reach the debug output.
  size_t n = 0;
  for (; address[n] && n + 1 < size && n < 200; ++n) {
    unsigned char c = (unsigned char)address[n];
    out[n] = (c >= 32 && c < 127) ? (char)c : '?';
  }
  out[n] = 0;
}

// The address text of a platform name; null for a name without the prefix.
const char* AddressOf(const char* name) {
  // The result points into name itself, past the prefix, and is valid as long as name is.
  const size_t n = std::strlen(KW_PLATFORM_NAME_PREFIX);
  return name && std::strncmp(name, KW_PLATFORM_NAME_PREFIX, n) == 0 ? name + n : nullptr;
}

}  // namespace

int kwSysInit() {
  // The query and the hint are set only once the library has started; if it fails, neither is
  // touched.
  if (!glfwInit()) return 0;
  glfwSetDesktopModeQuery(_glfwPlatformGetDesktopMode);
  glfwOpenWindowHint(GLFW_REFRESH_RATE, 60);
  return 1;
}

void kwSysSetTitle(const char* text) { glfwSetWindowTitle(text); }

int kwSysGetWindowParam(int param) { return glfwGetWindowParam(param); }

const char* kwSysPlatformName() {
  // One buffer serves every call, so a caller that keeps the name past the next call must copy it.
  static char buffer[kwSYS_PLATFORM_NAME_SIZE];
  kwSysInfo info;
  kwSysInfoGet(&info);
  std::snprintf(buffer, sizeof buffer, "%s%s", KW_PLATFORM_NAME_PREFIX, info.macAddress);
  return buffer;
}

int kwSysPlatformNameValid(const char* name) { return kwSysInfoAddressValid(AddressOf(name)); }

int kwSysKeepPlatformName(const char* name) {
  return kwSysPlatformNameValid(name) ? kwSysInfoKeepAddress(AddressOf(name)) : 0;
}

int kwSysPlatformFormerNames(char (*names)[kwSYS_PLATFORM_NAME_SIZE], int max) {
  uint8_t macs[kwSYS_FORMER_NAMES_MAX][6];
  // The count is capped at what macs can hold. The caller's array must have room for max names.
  const int count = kwSysInfoFormerMacs(macs, max < kwSYS_FORMER_NAMES_MAX ? max : kwSYS_FORMER_NAMES_MAX);
  for (int i = 0; i < count; ++i) {
    // Room for six two-digit bytes, five separators and a NUL.
    char text[18];
    kwSysInfoFormatMac(macs[i], text);
    std::snprintf(names[i], kwSYS_PLATFORM_NAME_SIZE, "%s%s", KW_PLATFORM_NAME_PREFIX, text);
  }
  return count;
}

int kwSysIsMobile() { return 0; }

int DbLoadLibrary() {
  // With no hook installed the result is 0, the same as when the hook itself returns 0.
  const auto load = kwFrameworkGetHooks()->loadDatabase;
  return load ? load() : 0;
}

int kwSysUrlAllowed(const char* address) {
  if (!address) return 0;
  const char* rest;
  if (HasPrefixNoCase(address, "https://"))
    rest = address + 8;
  else if (HasPrefixNoCase(address, "http://"))
    rest = address + 7;
  else
    return 0;
  if (rest[0] == 0 || rest[0] == '/' || std::strlen(address) > kUrlMax) return 0;  // no host
  for (const char* p = address; *p; ++p) {
    // Unsigned, so that bytes above 127 compare as large values and are refused instead of turning
    // negative. Spaces and control characters fall under the lower bound.
    unsigned char c = (unsigned char)*p;
    if (c <= 32 || c >= 127 || std::strchr("\"'`$;|<>\\{}^", c)) return 0;
  }
  return 1;
}

void kwSysSetUrlOpener(kwUrlOpener opener) { g_urlOpener = opener; }

int kwSysOpenUrl(const char* address) {
  char shown[256];
  // Prepared before the check because the refusal message prints it too, and a null address must
  // be printable there.
  Shown(address ? address : "", shown, sizeof shown);
  if (!kwSysUrlAllowed(address)) {
    core_DebugPrint("Not opened (only plain http:// and https:// addresses are): \"%s\"\n", shown);
    return 0;
  }
  // An installed opener replaces xdg-open entirely, and its result is returned as it is.
  if (g_urlOpener) return g_urlOpener(address);
  int error = kwPlatformStartDetached("xdg-open", address);
  if (error != 0) {
    core_DebugPrint("Cannot start xdg-open for \"%s\": %s\n", shown, std::strerror(error));
    return 0;
  }
  return 1;
}

void kwSysServiceEnable(unsigned) {}
void kwSysServiceDisable(unsigned) {}
// The answer depends on the id alone; the two texts are ignored.
int kwSysServiceSetKeys(int id, const char*, const char*) { return id == 4 ? 1 : 0; }
int kwSysServiceSetParamA(int id, int) { return id >= 0x100000 ? 0 : 1; }
int kwSysServiceSetParamB(int id, int) { return id >= 0x100000 ? 0 : 1; }
int kwSysServiceRequest(int id) { return (id == 2 || id == 4 || id == 8 || id == 16 || id == 32) ? 1 : 0; }
int kwSysAdBlocked() { return 0; }

void kwSysCenterOnWorkArea(kwSysRect* rect, int workX, int workY, int workWidth, int workHeight) {
  if (!rect || workWidth <= 0 || workHeight <= 0) return;
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  // An 800x600 rectangle in a 1920x1040 area at (0, 40) gets left 560 and top 260. One larger than
  // the area gets a negative shift and sticks out on both sides.
  rect->left = workX + (workWidth - w) / 2;
  rect->top = workY + (workHeight - h) / 2;
  // Derived from the new left and top, so width and height survive the integer division.
  rect->right = rect->left + w;
  rect->bottom = rect->top + h;
}

void _glfwCenterOnMonitor(kwSysRect* rect) {
  // Starting from zeros means that, if no work area is filled in, the rectangle stays where it is.
  int workX = 0, workY = 0, workWidth = 0, workHeight = 0;
  glfwGetMonitorWorkArea(nullptr, &workX, &workY, &workWidth, &workHeight);
  kwSysCenterOnWorkArea(rect, workX, workY, workWidth, workHeight);
}

void kwSysDesktopModeFrom(int width, int height, int bitsPerPixel, int monitorCount, int workX, int workY,
                          int workWidth, int workHeight, GLFWvidmode* mode) {
  if (!mode) return;
  // An unknown count, or none at all, keeps the whole width.
  mode->Width = monitorCount > 0 ? width / monitorCount : width;
  mode->Height = height;
  // 32 bits are counted as 24 colour bits, giving 8/8/8. For 16 the share is 5 with 1 left over,
  // which goes to green: 5/6/5. With 2 left over, red and green get one each.
  const int bpp = bitsPerPixel == 32 ? 24 : bitsPerPixel;
  const int share = bpp / 3, extra = bpp - 3 * share;
  mode->RedBits = share + (extra == 2 ? 1 : 0);
  mode->GreenBits = share + (extra >= 1 ? 1 : 0);
  mode->BlueBits = share;
  // Without a work area the monitor's full size stands.
  if (workWidth <= 0 || workHeight <= 0) return;
  kwSysRect r = {0, 0, mode->Width, mode->Height};
  kwSysCenterOnWorkArea(&r, workX, workY, workWidth, workHeight);
  // The centred rectangle's edges add up to the work area's size once its
  // offset is taken out (a taskbar on the left or at the top).
  mode->Width = r.left + r.right - 2 * workX;
  // Across, a monitor 1920 wide with a work area of 1860 at x 60 gives edges 30 and 1950; their
  // sum 1980 less 120 is 1860. Height works the same way.
  mode->Height = r.top + r.bottom - 2 * workY;
}

void _glfwPlatformGetDesktopMode(GLFWvidmode* mode) {
  if (!mode) return;
  GLFWvidmode primary{};
  glfwGetPrimaryMonitorMode(&primary);
  int count = 0, workX = 0, workY = 0, workWidth = 0, workHeight = 0;
  glfwGetMonitorWorkArea(&count, &workX, &workY, &workWidth, &workHeight);
  // The three channel depths are summed because the callee takes one total and splits it again. A
  // count left at 0 keeps the primary width undivided.
  kwSysDesktopModeFrom(primary.Width, primary.Height, primary.RedBits + primary.GreenBits + primary.BlueBits, count,
                       workX, workY, workWidth, workHeight, mode);
}
