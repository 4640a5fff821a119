// Target profile and the framework paths.
#include "engine/framework/profile.h"

#include <cstdio>
#include <cstring>

#include "engine/framework/data_file.h"
#include "engine/framework/debug.h"
#include "engine/framework/memory_bank.h"
#include "platform/platform.h"

// Turns a target profile's parameter tree into plain fields, and keeps the buffers for the profile
// name and the data directory. Load reads a file and hands its tree to Read, which keeps a deep
// copy, then walks it by child name and fills the fields section by section with a default for
// each missing key. ReadDisplay and ReadMemory take the two larger sections, the first asking the
// desktop query how tall a window may be. Once the RAM records are filled, kwMemoryBanksCheck can
// tell whether they give the modules a usable set of banks.
core_cProfile core_gProfile;

namespace {

char gProfileName[kwPROFILE_PATH_SIZE] = "";
// The data directory reads back as the program's directory, which may be longer than
// the profile name's buffer: it gets a path-sized one.
char gDataDir[kwPATH_MAX] = "";

// The mode starts zeroed, so a query that fills nothing gives height 0, which ReadDisplay takes as
// unknown and does not clamp to.
int DesktopHeightFromWindowLayer() {
  GLFWvidmode mode = {};
  glfwGetDesktopMode(&mode);
  return mode.Height;
}

kwDesktopHeightQuery gDesktopQuery = DesktopHeightFromWindowLayer;

// The child of node with that "_Name" (null for a null node or no such child).
core_cParamNode* Child(core_cParamNode* node, const char* name) {
  // Letting null through allows chains such as Child(Child(tree, "Target"), "Caps"), where only
  // the last result needs a test.
  if (!node || !node->GetChild()) return nullptr;
  return node->GetChild()->Find(name, false);
}

// A text of 300 characters is copied as its first 254, with the NUL at index 254.
void CopyPath(char* out, const char* text) {
  size_t n = std::strlen(text);
  if (n >= kwPROFILE_PATH_SIZE - 1) n = kwPROFILE_PATH_SIZE - 2;
  std::memcpy(out, text, n);
  out[n] = 0;
}

// The value is read as 64 bits and then brought into the unsigned 32-bit range: -1 gives 0,
// 3000000000 stays as it is and 5000000000 gives 4294967295.
uint32_t ReadSize(core_cParamNode* node, const char* key) {
  int64_t v = node->GetParams().GetInt64(key, 0);
  return v < 0 ? 0 : v > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)v;
}

}  // namespace

core_cProfile::core_cProfile()
    : displayWidth(640),
      displayHeight(480),
      bytesPerPixel(0),
      landscape(0),
      rotatable(0),
      logicalWidth(0),
      logicalHeight(0),
      scaleX(0),
      scaleY(0),
      maxTextureSize(0),
      maxTextureBpp(0),
      extraTextureMemory(0),
      soundMemorySize(0),
      musicMemorySize(0),
      ramCount(0),
      ram(),
      maxTextureHandles(0),
      maxUvChannels(0),
      maxCacheVertexSize(0),
      maxDisplayLists(0),
      maxDisplayLists2D(0),
      maxFiles(0),
      maxStringLength(0),
      tree(nullptr),
      staticArchiveAvailable(0) {}

core_cProfile::~core_cProfile() {
  delete tree;
  tree = nullptr;
}

bool core_cProfile::Load(const char* fileName) {
  if (!fileName || !fileName[0]) return false;
  core_cParamFile file;
  if (!file.Load(fileName, false)) return false;
  // Read makes its own copy of the tree, so nothing kept here depends on the local file object
  // after the return.
  return Read(file.GetTree());
}

// The display node must not be null; game may be, and the logical size is then the display size.
void core_cProfile::ReadDisplay(core_cParamNode* display, core_cParamNode* game) {
  displayWidth = display->GetInt("Width", 640);
  displayHeight = display->GetInt("Height", 480);
  bytesPerPixel = display->GetInt("Bpp", 4);
  // Only the exact text "Portrait", or no Format key, gives 0; another spelling such as "portrait"
  // counts as landscape.
  landscape = std::strcmp(display->GetString("Format", "Portrait"), "Portrait") != 0 ? 1 : 0;
  // A window taller than the desktop is cut to it, the width following in proportion.
  int desktop = gDesktopQuery ? gDesktopQuery() : 0;
  // The margin is 64 pixels: with a desktop of 1080 the limit is 1016, and a 768 x 1024 display
  // becomes 762 x 1016. Asking for more than 64 keeps the limit above zero and skips the clamp
  // when the height is unknown.
  if (desktop > 64 && displayHeight > desktop - 64) {
    int limit = desktop - 64;
    displayWidth = (int)((float)displayWidth * ((float)limit / (float)displayHeight));
    displayHeight = limit;
  }
  rotatable = display->GetInt("Rotable", 0) != 0 ? 1 : 0;
  // The logical size defaults to the display size, so this has to come after the clamp: the 768 x
  // 1024 display above would default to 762 x 1016.
  logicalWidth = game ? game->GetInt("LogicalWidth", displayWidth) : displayWidth;
  logicalHeight = game ? game->GetInt("LogicalHeight", displayHeight) : displayHeight;
  scaleX = 1.0f;
  scaleY = 1.0f;
}

void core_cProfile::ReadMemory(core_cParamNode* memory) {
  // Counting restarts so that a second Read replaces the records instead of adding to them.
  ramCount = 0;
  for (core_cParamNode* node = Child(memory, "Ram"); node; node = node->GetNext()) {
    // Tested before the slot is taken, because ram has exactly kwPROFILE_MAX_RAM entries and one
    // more record would be written past its end.
    if (ramCount == (uint32_t)kwPROFILE_MAX_RAM) {
      core_Assert(false, "profile %s: more than %d RAM records, the rest are left out\n", name.GetText(),
                  kwPROFILE_MAX_RAM);
      break;
    }
    kwRamBank& r = ram[ramCount++];
    r.size = ReadSize(node, "Size");
    std::snprintf(r.name, sizeof r.name, "%s", node->GetString("Name", ""));
    const char* type = node->GetString("Type", "Normal");
    // The position in this list is the stored type, so the order must match the kwRAM_* constants:
    // "Cache" is 0 and "VRam" is 4.
    static const char* const kTypes[] = {"Cache", "Fast", "Normal", "Slow", "VRam"};
    for (uint32_t t = 0; t < 5; ++t)
      if (std::strcmp(type, kTypes[t]) == 0) r.type = t;
    // Cleared first because the flags are only added below. One record may host several modules,
    // as PictureLib and Mikwin together give 1 | 4 = 5; other module names add nothing.
    r.containers = 0;
    for (core_cParamNode* c = Child(node, "Container"); c; c = c->GetNext()) {
      const char* module = c->GetString("Name", "");
      if (std::strcmp(module, "PictureLib") == 0) r.containers |= kwCONTAINER_PICTURELIB;
      if (std::strcmp(module, "Rasteriser") == 0) r.containers |= kwCONTAINER_RASTERISER;
      if (std::strcmp(module, "Mikwin") == 0) r.containers |= kwCONTAINER_MIKWIN;
    }
  }
}

bool core_cProfile::Read(core_cParamNode* root) {
  if (!root) return false;
  delete tree;
  tree = nullptr;
  if (std::strcmp(root->GetName(), "Profile") != 0) return false;
  tree = new core_cParamNode(*root, true);
  name.Set(tree->GetString("Name", "None"));

  core_cParamNode* target = Child(tree, "Target");
  core_cParamNode* game = Child(tree, "Game");
  if (target) staticArchiveAvailable = target->GetInt("StaticArchiveAvailable", 0) != 0 ? 1 : 0;

  if (core_cParamNode* caps = Child(target, "Caps")) {
    // Without its node, the Display, Texture or Memory section leaves its fields as they were.
    if (core_cParamNode* display = Child(caps, "Display")) ReadDisplay(display, game);
    core_cParamNode* sound = Child(caps, "Sound");
    // Sound differs from its neighbours: once Caps exists, a missing Sound node still sets the
    // defaults "wav", 0 and 0.
    soundFormat.Set(sound ? sound->GetString("Format", "wav") : "wav");
    soundMemorySize = sound ? sound->GetInt("Size", 0) : 0;
    musicMemorySize = sound ? sound->GetInt("MusicSize", 0) : 0;
    if (core_cParamNode* texture = Child(caps, "Texture")) {
      maxTextureSize = texture->GetInt("MaxTextureSize", 1024);
      maxTextureBpp = texture->GetInt("MaxTextureBpp", 4);
      extraTextureMemory = texture->GetInt("ExtraTextureMemorySize", 0);
    }
    if (core_cParamNode* memory = Child(caps, "Memory")) ReadMemory(memory);
  }

  core_cParamNode* libraries = Child(target, "Libraries");
  if (core_cParamNode* rasteriser = Child(libraries, "Rasteriser")) {
    maxTextureHandles = rasteriser->GetInt("MaxTextureHandles", 256);
    maxUvChannels = rasteriser->GetInt("MaxUvChannels", 2);
    maxCacheVertexSize = rasteriser->GetInt("MaxCacheVerticeSize", 0);
    maxDisplayLists = rasteriser->GetInt("MaxDisplayList", 0);
    maxDisplayLists2D = rasteriser->GetInt("MaxDisplayList2D", 0);
  }
  if (core_cParamNode* fileSystem = Child(libraries, "FileSystem")) {
    maxFiles = fileSystem->GetInt("MaxFiles", 2048);
    maxStringLength = fileSystem->GetInt("MaxStringLength", 40);
  }
  return true;
}

// The node belongs to the tree copy, so the pointers from this and the next two getters end with
// the next Read that gets a root, or with the profile.
core_cParamNode* core_cProfile::GetGameNode() const { return Child(tree, "Game"); }

core_cParamNode* core_cProfile::GetCapsNode() const { return Child(Child(tree, "Target"), "Caps"); }

core_cParamNode* core_cProfile::GetLibrariesNode() const { return Child(Child(tree, "Target"), "Libraries"); }

void kwProfileSetDesktopQuery(kwDesktopHeightQuery query) {
  gDesktopQuery = query ? query : DesktopHeightFromWindowLayer;
}

// Framework paths ----------------------------------------------------------------------

void kwSetProfileName(const char* text) {
  if (text) CopyPath(gProfileName, text);
}

void kwSetDataDir(const char* text) {
  if (text) CopyPath(gDataDir, text);
}

const char* core_ProfileGetName() { return gProfileName; }

const char* kwGetDataDir() {
  // Emptied on failure, so a text set earlier is not returned in place of the program's directory.
  if (!kwGetAppDir(gDataDir)) gDataDir[0] = 0;
  return gDataDir;
}

// Memory banks against the profile ---------------------------------------------------------

int kwMemoryBanksCheck(const core_cProfile& profile) {
  const char* name = profile.name.GetText();
  // Limits the loop to the array's size even if the count field holds more.
  uint32_t records = profile.ramCount > (uint32_t)kwPROFILE_MAX_RAM ? kwPROFILE_MAX_RAM : profile.ramCount;
  int banks = 0;
  uint8_t hosted = 0;
  for (uint32_t r = 0; r < records; ++r) {
    // Video memory neither counts as a bank nor hosts a module here: a module named only in a
    // "VRam" record is reported below as having no bank.
    if (profile.ram[r].type == kwRAM_VRAM) continue;
    ++banks;
    hosted |= profile.ram[r].containers;
  }
  if (banks == 0) {
    std::fprintf(stderr, "fatal error: profile %s has no RAM record outside video memory\n", name);
    return 0;
  }
  if (banks > kwBANK_MAX) {
    std::fprintf(stderr, "fatal error: profile %s has %d RAM records outside video memory, at most %d are usable\n",
                 name, banks, kwBANK_MAX);
    return 0;
  }
  const struct {
    uint8_t flag;
    const char* module;
  } modules[] = {{kwCONTAINER_PICTURELIB, "PictureLib"}, {kwCONTAINER_RASTERISER, "Rasteriser"},
                 {kwCONTAINER_MIKWIN, "Mikwin"}};
  for (const auto& m : modules) {
    if (!(hosted & m.flag)) {
      std::fprintf(stderr, "fatal error: profile %s gives %s no memory bank (no RAM record names it as a Container)\n",
                   name, m.module);
      return 0;
    }
  }
  return 1;
}
