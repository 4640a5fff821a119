// Target profile: the machine the engine runs on and how to divide it (display, texture
// limits, memory banks and the modules each hosts, sound sizes, renderer and file-system
// limits, logical screen), read once at start-up from "_Profile.bin" into core_gProfile.
// Also the two framework paths: the profile name and the data directory.
#pragma once

#include <cstdint>

#include "engine/framework/engine_string.h"
#include "engine/framework/param_file.h"

// Container flags of a RAM record: the modules that take their memory in that bank.
constexpr uint8_t kwCONTAINER_PICTURELIB = 1;
constexpr uint8_t kwCONTAINER_RASTERISER = 2;
constexpr uint8_t kwCONTAINER_MIKWIN = 4;

// RAM record types.
constexpr uint32_t kwRAM_CACHE = 0;
constexpr uint32_t kwRAM_FAST = 1;
constexpr uint32_t kwRAM_NORMAL = 2;
constexpr uint32_t kwRAM_SLOW = 3;
constexpr uint32_t kwRAM_VRAM = 4;

constexpr int kwPROFILE_MAX_RAM = 3;
constexpr int kwPROFILE_PATH_SIZE = 256;

// One RAM record (40 bytes).
struct kwRamBank {
  char name[31];       // NUL-terminated, at most 30 characters
  uint8_t containers;  // kwCONTAINER_* bits
  uint32_t type;       // kwRAM_*
  uint32_t size;       // bytes
};
static_assert(sizeof(kwRamBank) == 40, "RAM record is 40 bytes");

class core_cProfile {
 public:
  // Display 640 x 480, no tree, empty strings; everything else as the object was zeroed.
  core_cProfile();
  virtual ~core_cProfile();
  core_cProfile(const core_cProfile&) = delete;
  core_cProfile& operator=(const core_cProfile&) = delete;

  // Loads the parameter file and reads its tree; false for a null or empty name, a
  // missing or damaged file, or a root not named "Profile".
  bool Load(const char* fileName);
  // Reads the keys from a tree whose root "_Name" is "Profile" (keeps a deep copy of it);
  // false otherwise, changing nothing.
  bool Read(core_cParamNode* root);

  // Children of the tree copy; null when absent or when no tree was read.
  core_cParamNode* GetGameNode() const;
  core_cParamNode* GetCapsNode() const;       // Target/Caps
  core_cParamNode* GetLibrariesNode() const;  // Target/Libraries

  core_cString name;
  core_cString soundFormat;
  int32_t displayWidth;
  int32_t displayHeight;
  int32_t bytesPerPixel;
  int32_t landscape;
  uint8_t rotatable;
  int32_t logicalWidth;
  int32_t logicalHeight;
  float scaleX;
  float scaleY;
  int32_t maxTextureSize;
  int32_t maxTextureBpp;
  int32_t extraTextureMemory;
  int32_t soundMemorySize;
  int32_t musicMemorySize;
  uint32_t ramCount;
  kwRamBank ram[kwPROFILE_MAX_RAM];
  int32_t maxTextureHandles;
  int32_t maxUvChannels;
  int32_t maxCacheVertexSize;
  int32_t maxDisplayLists;
  int32_t maxDisplayLists2D;
  int32_t maxFiles;
  int32_t maxStringLength;
  core_cParamNode* tree;
  uint8_t staticArchiveAvailable;

 private:
  void ReadDisplay(core_cParamNode* display, core_cParamNode* game);
  void ReadMemory(core_cParamNode* memory);
};

extern core_cProfile core_gProfile;

// The desktop height the display clamp compares with; the default asks the window
// layer (glfwGetDesktopMode). A result of 0 or less means unknown: no clamp. Null
// restores the default.
typedef int (*kwDesktopHeightQuery)();
void kwProfileSetDesktopQuery(kwDesktopHeightQuery query);

// Framework paths ----------------------------------------------------------------------
// Copy the text into the profile-name or data-directory buffer; null changes nothing;
// 255 characters or more are cut to 254.
void kwSetProfileName(const char* text);
void kwSetDataDir(const char* text);
// The profile name ("" when none was set).
const char* core_ProfileGetName();
// Fills the data-directory buffer with the program's directory (ending with "/") and
// returns it: the data directory always reads back as the program's directory.
const char* kwGetDataDir();
