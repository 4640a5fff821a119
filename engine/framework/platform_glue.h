// Thin operations between the engine and the window library / the system: the
// window library's start, title and parameters, the platform's name text,
// opening a web address in the browser, loading the database client, the
// platform-service calls (which only answer here) and the desktop-mode query.
//
// Environment: FENZO_PLAYER_ID (see sysinfo.h) sets the address text that
// kwSysPlatformName carries.
#pragma once

#include "platform/platform.h"

// Starts the window library, installs the desktop-mode query below and asks for
// 60 Hz for the window to come. 1, or 0 when the window library cannot start.
int kwSysInit();
// The window's title.
void kwSysSetTitle(const char* text);
// glfwGetWindowParam (GLFW 2 tokens); the engine asks for GLFW_OPENED, which is
// 0 without a window, so tests run it with the headless back end.
int kwSysGetWindowParam(int param);

// What the player identifier starts with, before the network-address text.
#define KW_PLATFORM_NAME_PREFIX "WIN32"
constexpr int kwSYS_PLATFORM_NAME_SIZE = 95;  // a platform name and its NUL
constexpr int kwSYS_FORMER_NAMES_MAX = 65;    // 32 interfaces' two addresses and the stand-in

// "WIN32" followed by the network-address text of the system information, cut
// to 94 characters, in one static buffer (the same at every call). The save
// record compares it: once kept (kwSysKeepPlatformName) it stays from run to
// run, whatever network devices the machine has.
const char* kwSysPlatformName();
// Keeps the name ("WIN32" and an address text FENZO_PLAYER_ID would take) as
// the player's for good (kwSysInfoKeepAddress): kwSysPlatformName gives it
// from now on. 1; 0 for another text, or while FENZO_PLAYER_ID names the player.
int kwSysKeepPlatformName(const char* name);
// 1 when kwSysKeepPlatformName would take the name.
int kwSysPlatformNameValid(const char* name);
// The platform names this machine may have carried before its name stopped
// following the interface that is up: "WIN32" and each address of
// kwSysInfoFormerMacs. A save under one of them is this player's. -> count (at
// most max); none while FENZO_PLAYER_ID names the player.
int kwSysPlatformFormerNames(char (*names)[kwSYS_PLATFORM_NAME_SIZE], int max);
// 0: this platform is no mobile one.
int kwSysIsMobile();
// The database loader's result (the hooks table's loadDatabase, which the
// online module fills: non-zero when the database client is loaded with all
// its entry points); 0 without a loader.
int DbLoadLibrary();

// Opens the address in the browser: "xdg-open" started with the address as its
// one argument (no shell), not waited for. Only http:// and https:// addresses
// of printable ASCII without blanks, quotes or the characters ` $ ; | < > \ { } ^
// are opened. 1 when started; 0 (reported on the debug output) when refused
// or when xdg-open cannot be started.
int kwSysOpenUrl(const char* address);
// Replaces xdg-open for the allowed addresses (tests); null puts it back.
// The opener's result is kwSysOpenUrl's.
typedef int (*kwUrlOpener)(const char* address);
void kwSysSetUrlOpener(kwUrlOpener opener);
// 1 when kwSysOpenUrl would pass the address to xdg-open.
int kwSysUrlAllowed(const char* address);

// Platform services: the arguments are accepted and have no effect here.
void kwSysServiceEnable(unsigned mask);
void kwSysServiceDisable(unsigned mask);
int kwSysServiceSetKeys(int id, const char* key, const char* secret);  // 1 for id 4, else 0
int kwSysServiceSetParamA(int id, int value);                          // 0 for id >= 0x100000, else 1
int kwSysServiceSetParamB(int id, int value);                          // 0 for id >= 0x100000, else 1
int kwSysServiceRequest(int id);                                       // 1 for 2, 4, 8, 16, 32, else 0
int kwSysAdBlocked();                                                  // 0

// A window rectangle, right and bottom exclusive.
struct kwSysRect {
  int left, top, right, bottom;
};

// The desktop mode for glfwGetDesktopMode: the primary display's width shared
// among the monitors (the whole width when their count is unknown or 0), the
// colour bits split as the display's depth gives them, then the size brought to
// the primary monitor's work area. Nothing for null.
void _glfwPlatformGetDesktopMode(GLFWvidmode* mode);
// Centres the rectangle on the primary monitor's work area (the only monitor
// the window library describes); unchanged when the work area is unknown.
void _glfwCenterOnMonitor(kwSysRect* rect);
// The arithmetic of both, from explicit values: desktop width, height and bits
// per pixel, monitor count (0 = unknown) and work area.
void kwSysDesktopModeFrom(int width, int height, int bitsPerPixel, int monitorCount, int workX, int workY,
                          int workWidth, int workHeight, GLFWvidmode* mode);
void kwSysCenterOnWorkArea(kwSysRect* rect, int workX, int workY, int workWidth, int workHeight);
