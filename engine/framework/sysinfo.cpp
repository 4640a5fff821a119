// System information. The processor detection follows the Windows engine's
// tables over cpuid; what the machine answers comes from the platform's probe
// (platform/probe.h).
#include "engine/framework/sysinfo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/framework/debug.h"
#include "engine/framework/engine_string.h"
#include "engine/framework/memory_card.h"
#include "engine/framework/platform_glue.h"
#include "platform/platform.h"

namespace {

// ---------------------------------------------------------------------------
// Name tables

const char* const kClassNames[kwSYS_CLASS_ROWS] = {
    "8086", "80186", "80286", "80386", "80486", "80586", "80686", "Intel embedded", "MIPS32", "MIPS64", "68K", "PPC",
    "ALPHA", "ARM", "STRONGARM", "", "SH1", "SH2", "SHDSP", "SH3DSP", "SH3", "SH4", "Unknown processor class"};

// A row's position is its code: kwSysInfoCPUVendor and kwSysInfoCloneModel store 1 for Intel, 2
// for AMD and 3 for an Intel clone.
const char* const kFamilyNames[kwSYS_FAMILY_ROWS] = {
    "DEC ALPHA", "Intel", "AMD", "Intel clone", "Motorola", "IBM PowerPC", "Acorn", "MIPS", "Hitachi",
    "Unknown processor family"};

// x86 rows 0-105. Rows 106-209 name processors of other architectures that the
// x86 detection never selects; only their first and last are known here.
const char* const kX86Models[106] = {
    "8086", "80186", "80286", "80386", "Unknown i486", "i486 DX", "i486 DX-50", "i486 SX",
    "i486 DX2 with i487 numeric coprocessor", "i486 SL", "i486 SX2", "i486 write-back enhanced DX2", "i486 DX4",
    "i486 write-back enhanced DX4", "Unknown Pentium", "Pentium (P5 A-Step core)", "Pentium 60/66 (P5)",
    "Pentium 75-200 (P54C)", "Pentium for 486 system (P24T Overdrive)", "Pentium MMX (P55C)", "Pentium (P54C)",
    "Pentium MMX (P55C), 0.25  m", "Unknown PentiumIII", "Pentium Pro (P6 A-Step)", "Pentium Pro (P6)",
    "Pentium II Model 3, 0.28  m", "Pentium II Model 5/Xeon/Celeron, 0.25  m", "Pentium II - internal L2 cache",
    "Pentium III/Pentium III Xeon - external L2 cache, 0.25  m", "Celeron (0.18  m process) with internal L2 cache",
    "Pentium III (0.18  m process) with internal L2 cache",
    "Pentium III Xeon (0.18  m process) with internal L2 cache",
    "Celeron (Tualatin core, 0.13  m process) with internal L2 cache",
    "Pentium III (Tualatin core, 0.13  m process) with internal L2 cache",
    "Celeron mobile (Tualatin core, 0.13  m process) with internal L2 cache", "", "Pentium 4 Willamette (A-Step)",
    "Pentium 4 Willamette Xeon (A-Step)", "Pentium 4 Willamette", "Pentium 4 Willamette Xeon", "Pentium 4 Northwood",
    "", "Pentium 4 SmithField", "Pentium 4 Presler", "Pentium 4 Prescott", "Pentium M", "Core Duo", "Core2 Duo",
    "Core2 Duo Conroe", "Core2 Merom", "Core2 Penryn", "Core2 Yorkfield", "Core2 Wolfdale", "Core2 Nehalem",
    "Unknown Core2", "Core5", "Unknown Core5", "Core7", "Core7 Bloomfield", "Core7 Gulftown", "Unknown Core7",
    "Sandy Bridge", "Unknown Sandy Bridge", "Merced (IA-64)", "McKinley (IA-64)", "Atom", "80486 DX2",
    "80486 write-back enhanced DX2", "80486 DX4", "80486 write-back enhanced DX4", "5x86", "5x86 write-back enhanced",
    "K5 SSA5 (PR75, PR90, PR100)", "K5 5k86 (PR120, PR133)", "K5 5k86 (PR166)", "K5 5k86 (PR200)", "K6 (0.30  m)",
    "K6 (0.25  m)", "K6-2", "K6-III", "K6-2+ or K6-III+ (0.18  m)", "Unknown K5 or K6 model", "Athlon (0.25  m)",
    "Athlon (0.18  m)", "Duron (Spitfire core)", "Athlon (Thunderbird core)",
    "Athlon MP/Mobile Athlon (Palomino core)", "Duron (Morgan core)", "Athlon (Thoroughbred core)", "AthlonXP",
    "Unknown K7 model", "Athlon64", "Turion64", "Athlon64X2", "Athlon64Fx", "Athlon2X2", "Athlon2X4", "Opteron",
    "Sempron", "Unknown K8 model", "PhenomX2", "PhenomX3", "PhenomX4", "PhenomX6", "Unknown K10 model",
    "Unknown model"};

// kwSysInfoOSFromRelease returns the positions 25 (Ubuntu) to 31 (Debian) as plain numbers, so a
// row inserted before them would give those systems the wrong names.
const char* const kOSNames[kwSYS_OS_ROWS] = {
    "Unknown Windows version", "DOS", "Windows95", "Windows95 OSR2", "Windows98", "Windows98 SE", "WindowsNT3.x",
    "WindowsNT4", "Windows Millenium", "", "Windows 2000", "WindowsNT 2000 pro", "WindowsXP", "Windows Vista",
    "Windows 7even", "Windows 8", "Linux", "FreeBSD", "OpenBSD", "NetBSD", "Irix", "HPUX", "SunOS", "AIX", "OSF",
    "Ubuntu", "Knoppix", "Gentoo", "Mandriva", "Suse", "Redhat", "Debian", "Unknown UNIX environment", "OS2 WARP",
    "MacOS X", "BeOS", "VMS", "Acorn RISC", "Sony PLAYSTATION2", "Sony PSP", "Nintendo GameCube", "Nintendo WII",
    "Nintendo DS", "Nintendo DSi", "Nintendo64", "Sega Dreamcast", "Unknown Ipod", "Ipod1g", "Ipod2g", "Ipod3g",
    "Ipod4g", "Ipod5g", "Unknown Iphone", "Iphone Simulator", "Iphone1g", "Iphone3g", "Iphone3gs", "Iphone4g",
    "Iphone4gs", "Iphone5g", "Iphone5gc", "Iphone5gs", "Iphone6g", "Iphone6gPlus", "Unknown Ipad", "Ipad Simulator",
    "Ipad1", "Ipad2", "Ipad3", "Ipad4", "Ipad Mini", "IpadAir", "IpadMini(2)", "Bada", "Xbox", "Android",
    "BlackBerry", "Javascript", "Windows Phone 8", "Unknown environment"};

// The four tables as kwSysInfoFillNames leaves them: fixed-width entries.
struct NameTables {
  // The widths 31 and 95 include the NUL and are repeated as numbers in kwSysInfoFillNames; change
  // them in both places.
  char classes[kwSYS_CLASS_ROWS][31];
  char families[kwSYS_FAMILY_ROWS][31];
  char models[kwSYS_MODEL_ROWS][95];
  char systems[kwSYS_OS_ROWS][95];
};
NameTables g_names;
bool g_namesFilled = false;

// ---------------------------------------------------------------------------
// State

std::recursive_mutex g_lock;
// The cached record, filled and copied out under g_lock by kwSysInfoGet; g_done tells whether the
// part that is detected once is in it.
kwSysInfo g_info;
bool g_done = false;
bool g_nonIntel = false;  // only ever set, as the engine's flag
// EAX and EBX of cpuid leaf 1, stored by kwSysInfoCPUDetect for kwSysInfoCPUModel, which takes
// family, model, stepping and brand from them.
uint32_t g_leaf1Eax = 0, g_leaf1Ebx = 0;

struct Cpuid {
  uint32_t a = 0, b = 0, c = 0, d = 0;
};

// The probe fills the four registers in the order EAX, EBX, ECX, EDX.
Cpuid ReadCpuid(uint32_t leaf) {
  uint32_t regs[4];
  kwProbeCpuid(leaf, regs);
  Cpuid r;
  r.a = regs[0], r.b = regs[1], r.c = regs[2], r.d = regs[3];
  return r;
}

bool HasCpuid() { return kwProbeHasCpuid() != 0; }

void CheckVendor() {
  if (!HasCpuid()) return;
  Cpuid v = ReadCpuid(0);
  char vendor[13];
  // Leaf 0 gives the vendor text in the order EBX, EDX, ECX: "Genu", "ineI", "ntel". Copying B, C,
  // D in turn would scramble it and mark each Intel processor as foreign.
  std::memcpy(vendor, &v.b, 4);
  std::memcpy(vendor + 4, &v.d, 4);
  std::memcpy(vendor + 8, &v.c, 4);
  vendor[12] = 0;
  if (std::strcmp(vendor, "GenuineIntel") != 0) g_nonIntel = true;
}

bool InSet(int value, std::initializer_list<int> set) {
  for (int v : set)
    if (v == value) return true;
  return false;
}

// Amounts from 4 TB up do not fit the 32-bit kilobyte fields and stay at the largest value instead
// of wrapping to a small one.
uint32_t ClampKb(unsigned long long kb) { return kb > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)kb; }

// Table descriptors end a seat's identifier at the next seat's marker ("1P"
// to "4P") and its name at "ID": the identifier, read back with the prefix
// before it, must form neither. (Address texts are lower-case hex.)
bool FormsSeatMarker(const char* id) {
  // The join with the prefix matters: "Player1" becomes "WIN32Player1", which holds "2P" and is
  // refused, while "player1" passes because the search is case-sensitive. "DAVID" is refused for
  // its "ID".
  const std::string text = std::string(KW_PLATFORM_NAME_PREFIX) + id;
  for (const char* marker : {"1P", "2P", "3P", "4P", "ID"})
    if (text.find(marker) != std::string::npos) return true;
  return false;
}

// Accepts 1 to 32 characters out of letters, digits, ':', '-' and '.', which covers the
// 17-character text of kwSysInfoFormatMac. The environment variable, the kept file and
// kwSysInfoKeepAddress all go through this one rule.
bool ValidPlayerId(const char* id) {
  size_t n = std::strlen(id);
  if (n == 0 || n > 32) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)id[i];
    if (!std::isalnum(c) && c != ':' && c != '-' && c != '.') return false;
  }
  return !FormsSeatMarker(id);
}

// Limits the message about a refused FENZO_PLAYER_ID to one, since kwSysInfoMacAddress runs at
// each kwSysInfoGet; kwSysInfoReset allows it again.
bool g_idRefusalTold = false;

// The player's kept identity for this run alone, when its file could not be written.
char g_keptForRun[sizeof(kwSysInfo::macAddress)] = "";
// The kept identity as this run first read it, or wrote it: read once a run, so
// a file removed or unreadable later on (no file handle left) never names the
// player otherwise before the next start.
char g_keptRead[sizeof(kwSysInfo::macAddress)] = "";
// Does the same for the kept identity's file; a successful write in kwSysInfoKeepAddress also
// clears it, so a later refusal is reported anew.
bool g_keptRefusalTold = false;

// The kept identity's file, beside the save; false when no save folder is known.
bool IdentityPath(char* out, size_t size) {
  char dir[kwPATH_MAX];
  if (!kwMemCardFolder(dir)) return false;
  const int written = std::snprintf(out, size, "%s%s", dir, KW_IDENTITY_FILE);
  // snprintf returns the length it wanted to write, so a result of size or more means a cut path,
  // which must not be used as a file name.
  return written > 0 && (size_t)written < size;
}

// Why a kept identity's file is not taken.
std::string Refusal(int read, int error, const std::string& text) {
  // The default case is a file that was read but whose text fails the identity rule; at most 40
  // characters of it are quoted.
  switch (read) {
    case kwPrivateFileOpenFailed: return std::string("cannot be opened (") + std::strerror(error) + ")";
    case kwPrivateFileNotPlain: return "not a file";
    case kwPrivateFileOtherOwner: return "another user's file";
    case kwPrivateFileShared: return "others may read or write it";
    case kwPrivateFileTooLarge: return "too large for an identity";
    case kwPrivateFileReadFailed: return std::string("cannot be read (") + std::strerror(error) + ")";
    default: return "\"" + text.substr(0, 40) + "\" is no player's identity";
  }
}

// An address of six zero bytes means that the device has none; one non-zero byte is enough to
// accept it.
bool UsableMac(const uint8_t* mac) {
  for (int i = 0; i < 6; ++i)
    if (mac[i]) return true;
  return false;
}

// Bounds the arrays that the probes fill, and is passed to them as their maximum.
const int kInterfacesMax = 32;

// The machine's address among the interfaces a probe lists; 0 when none names it.
int ChooseFrom(uint8_t mac[6], int (*probe)(kwNetInterface* out, int max)) {
  kwNetInterface found[kInterfacesMax];
  const int count = probe(found, kInterfacesMax);
  return kwSysInfoChooseMac(found, count, mac);
}

// FENZO_PLAYER_ID set to an identifier that stands.
bool PlayerIdInForce() {
  // A value that breaks the identifier rule counts as not set, so kept identities and former
  // addresses stay in use despite a mistyped variable.
  const char* id = std::getenv("FENZO_PLAYER_ID");
  return id && id[0] && ValidPlayerId(id);
}

// Mixes the text one byte at a time into 64 bits. The result depends on the text alone, so an
// unchanged machine seed gives the same fallback address in each run.
uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names

void kwSysInfoFillNames() {
  for (int i = 0; i < kwSYS_CLASS_ROWS; ++i) core_StrCopy(g_names.classes[i], 31, kClassNames[i]);
  for (int i = 0; i < kwSYS_FAMILY_ROWS; ++i) core_StrCopy(g_names.families[i], 31, kFamilyNames[i]);
  // Rows 0 to 105 come from the table. The later ones start empty, and 106 and 209 get their names
  // just below.
  for (int i = 0; i < kwSYS_MODEL_ROWS; ++i) core_StrCopy(g_names.models[i], 95, i < 106 ? kX86Models[i] : "");
  core_StrCopy(g_names.models[106], 95, "SH7020 26MIPS 32-bit RISC");
  core_StrCopy(g_names.models[209], 95, "68060");
  core_StrCopy(g_names.models[kwSYS_MODEL_UNKNOWN], 95, "Unknown model");
  for (int i = 0; i < kwSYS_OS_ROWS; ++i) core_StrCopy(g_names.systems[i], 95, kOSNames[i]);
  g_namesFilled = true;
}

// Lets the name functions be called before kwSysInfoGet has filled the tables.
static void EnsureNames() {
  if (!g_namesFilled) kwSysInfoFillNames();
}

// The pointer leads into g_names and stays valid for the whole run. A row outside the table gives
// "" rather than null, as in the three functions that follow.
const char* kwSysInfoClassName(int row) {
  EnsureNames();
  return row >= 0 && row < kwSYS_CLASS_ROWS ? g_names.classes[row] : "";
}
const char* kwSysInfoFamilyName(int row) {
  EnsureNames();
  return row >= 0 && row < kwSYS_FAMILY_ROWS ? g_names.families[row] : "";
}
const char* kwSysInfoModelName(int row) {
  EnsureNames();
  return row >= 0 && row < kwSYS_MODEL_ROWS ? g_names.models[row] : "";
}
const char* kwSysInfoOSName(int row) {
  EnsureNames();
  return row >= 0 && row < kwSYS_OS_ROWS ? g_names.systems[row] : "";
}

// ---------------------------------------------------------------------------
// User, system, language

const char* kwSysInfoLocale() {
  // The order is the POSIX precedence for message language, where LC_ALL overrides LC_MESSAGES and
  // both override LANG. A variable set to nothing is passed over like one that is not set.
  static const char* const kVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* var : kVars) {
    const char* value = std::getenv(var);
    if (value && value[0]) return value;
  }
  return nullptr;
}

// Takes the part before the first '_', '.', '@' or '-' in lower case and looks it up:
// "fr_CA.UTF-8" gives "fr" and French, "C.UTF-8" gives "c" and English. No locale at all is
// English, while an unlisted code is kwLangOther.
int kwSysInfoLanguageFromLocale(const char* locale) {
  if (!locale || !locale[0]) return kwLangEnglish;
  char code[8] = "";
  size_t n = 0;
  // The test for the end of the text must come first, because strchr also finds the terminating
  // NUL. The buffer takes 7 characters, and a longer code stops the loop with text left over.
  while (locale[n] && n < sizeof code - 1 && std::strchr("_.@-", locale[n]) == nullptr) {
    code[n] = (char)std::tolower((unsigned char)locale[n]);
    ++n;
  }
  code[n] = 0;
  if (locale[n] && std::strchr("_.@-", locale[n]) == nullptr) return kwLangOther;  // longer than any code
  // The C locale speaks English.
  if (std::strcmp(code, "c") == 0 || std::strcmp(code, "posix") == 0) return kwLangEnglish;
  static const struct {
    const char* code;
    int language;
  } kTable[] = {{"en", kwLangEnglish}, {"fr", kwLangFrench}, {"de", kwLangGerman},  {"it", kwLangItalian},
                {"es", kwLangSpanish}, {"nl", kwLangDutch},  {"ja", kwLangJapanese}, {"zh", kwLangChinese},
                {"ko", kwLangKorean}};
  for (const auto& row : kTable)
    if (std::strcmp(code, row.code) == 0) return row.language;
  return kwLangOther;
}

// Reads KEY=value lines in the os-release format and returns a row of kOSNames. ID is tried first,
// then the words of ID_LIKE from left to right: an unlisted ID with ID_LIKE="ubuntu debian" gives
// 25, Ubuntu. Null or no match gives plain Linux.
int kwSysInfoOSFromRelease(const char* text) {
  if (!text) return kwSYS_OS_LINUX;
  std::string id, like;
  const char* line = text;
  while (*line) {
    const char* end = std::strchr(line, '\n');
    std::string row(line, end ? (size_t)(end - line) : std::strlen(line));
    size_t eq = row.find('=');
    if (eq != std::string::npos) {
      std::string key = row.substr(0, eq), value = row.substr(eq + 1);
      // Quotes are taken off only as a matching pair. The size test keeps a value of one single
      // quote character from being treated as both ends.
      if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
      for (char& c : value) c = (char)std::tolower((unsigned char)c);
      // Key names are compared exactly, and when a key is repeated its last line counts.
      if (key == "ID") id = value;
      if (key == "ID_LIKE") like = value;
    }
    if (!end) break;
    line = end + 1;
  }
  auto code = [](const std::string& name) -> int {
    if (name == "debian") return 31;
    if (name == "ubuntu") return 25;
    if (name == "knoppix") return 26;
    if (name == "gentoo") return 27;
    if (name == "mandriva") return 28;
    // Compares the beginning only, so names such as "opensuse-leap" and "opensuse-tumbleweed"
    // match too.
    if (name.compare(0, 4, "suse") == 0 || name.compare(0, 8, "opensuse") == 0 || name == "sles") return 29;
    if (name == "rhel" || name == "redhat" || name == "centos" || name == "fedora") return 30;
    return -1;
  };
  int found = code(id);
  if (found >= 0) return found;
  size_t at = 0;
  while (at < like.size()) {
    size_t end = like.find(' ', at);
    // The last word has no blank after it and runs to the end; at then becomes size + 1 and the
    // loop stops. Two blanks in a row give an empty word, which matches nothing.
    if (end == std::string::npos) end = like.size();
    found = code(like.substr(at, end - at));
    if (found >= 0) return found;
    at = end + 1;
  }
  return kwSYS_OS_LINUX;
}

int kwSysInfoOSVersion() {
#if defined(__linux__)
  std::string text = kwProbeOSRelease();
  return kwSysInfoOSFromRelease(text.empty() ? nullptr : text.c_str());
#else
  return kwSYS_OS_UNIX;
#endif
}

void kwSysInfoUser(kwSysInfo* info) {
  info->osCode = (uint32_t)kwSysInfoOSVersion();
  info->userName[0] = 0;
  const std::string name = kwProbeUserName();
  // A name that does not fit is left out altogether, leaving the field empty, because a shortened
  // one could be another user's.
  if (name.size() < sizeof info->userName) core_StrCopy(info->userName, sizeof info->userName, name.c_str());
  info->language = kwSysInfoLanguageFromLocale(kwSysInfoLocale());
  info->platformWord = 2;
  info->platformWord2 = 0;
}

// Scans text in the /proc/meminfo format for its MemTotal and MemAvailable lines. It returns 1
// only when both were found, but stores each as soon as it is read, so a result of 0 may leave one
// of the outputs filled. Either output pointer may be null.
int kwSysInfoParseMemInfo(const char* text, uint32_t* totalKb, uint32_t* availableKb) {
  if (!text) return 0;
  bool haveTotal = false, haveAvailable = false;
  const char* line = text;
  while (*line) {
    unsigned long long value = 0;
    // The blank in the pattern matches a run of blanks of whatever length, so the column alignment
    // of the text does not matter.
    if (std::sscanf(line, "MemTotal: %llu", &value) == 1) {
      if (totalKb) *totalKb = ClampKb(value);
      haveTotal = true;
    } else if (std::sscanf(line, "MemAvailable: %llu", &value) == 1) {
      if (availableKb) *availableKb = ClampKb(value);
      haveAvailable = true;
    }
    const char* end = std::strchr(line, '\n');
    if (!end) break;
    line = end + 1;
  }
  return haveTotal && haveAvailable;
}

// The system's memory text comes first. Only when it lacks one of the two values does the second
// probe replace both, so total and available come from the same source; if that probe fails too,
// the fields stay as they are.
void kwSysInfoMemory(kwSysInfo* info) {
  std::string text = kwProbeMemInfo();
  if (kwSysInfoParseMemInfo(text.c_str(), &info->totalMemoryKb, &info->availableMemoryKb)) return;
  uint64_t totalKb = 0, freeKb = 0;
  if (!kwProbeMemoryKb(&totalKb, &freeKb)) return;
  info->totalMemoryKb = ClampKb(totalKb);
  info->availableMemoryKb = ClampKb(freeKb);
}

// ---------------------------------------------------------------------------
// Processor

int kwSysInfoClassFromFamily(uint32_t eax) {
  // Bits 8 to 11 of leaf 1's EAX are the base family: 0x000206A7 gives 6. A family outside the
  // listed ones gives class 0.
  int family = (int)((eax >> 8) & 0xF);
  return InSet(family, {4, 5, 6, 7, 15}) ? family : 0;
}

// Runs before kwSysInfoCPUVendor and kwSysInfoCPUModel, which use the vendor flag and the leaf 1
// registers stored here. Without cpuid the class is 22, the row "Unknown processor class".
void kwSysInfoCPUDetect(kwSysInfo* info) {
  if (!HasCpuid()) {
    info->processorClass = 22;
    return;
  }
  CheckVendor();
  Cpuid one = ReadCpuid(1);
  g_leaf1Eax = one.a;
  g_leaf1Ebx = one.b;
  info->processorClass = (uint32_t)kwSysInfoClassFromFamily(one.a);
}

void kwSysInfoCPUFeatures(kwSysInfo* info) {
  // Cleared before the early return, since the bits below are only added and later steps test this
  // field even without cpuid.
  info->features = 0;
  if (!HasCpuid()) return;
  uint32_t d = ReadCpuid(1).d;
  if (d & (1u << 0)) info->features |= kwCpuFpu;
  if (d & (1u << 23)) info->features |= kwCpuMmx;
  if (d & (1u << 25)) info->features |= kwCpuSse;
  if (d & (1u << 4)) info->features |= kwCpuTsc;
  if (d & (1u << 26)) info->features |= kwCpuSse2;
  if (d & (1u << 30)) info->features |= kwCpuLeaf1Bit30;
  // The 3DNow! bit lives in the extended leaf 0x80000001, not in leaf 1; kwSysInfoCPUVendor tells
  // AMD from other makers by it.
  if (ReadCpuid(0x80000001u).d & (1u << 31)) info->features |= kwCpu3DNow;
  CheckVendor();
}

// Gives rows of kFamilyNames: 1 Intel, 2 AMD for a foreign processor with 3DNow!, 3 clone for one
// without. It needs the vendor flag and the feature bits, so it must follow kwSysInfoCPUFeatures.
void kwSysInfoCPUVendor(kwSysInfo* info) {
  if (!g_nonIntel)
    info->processorFamily = 1;
  else
    info->processorFamily = (info->features & kwCpu3DNow) ? 2 : 3;
}

// Returns a row of kX86Models from the class and the leaf 1 registers. For example EAX 0x0001067A
// has family 6, model 7, stepping 10 and extended model 1, which gives row 51, "Core2 Yorkfield".
// The numbers are table positions, so the rows must not be moved.
int kwSysInfoIntelModel(int cls, uint32_t eax, uint32_t ebx, bool hasCpuid) {
  // Classes 0 to 3 have the same positions in both tables, so 3 is "80386" as a class and as a
  // model.
  if (cls >= 0 && cls <= 3) return cls;
  if (!hasCpuid && InSet(cls, {4, 5, 6, 15})) return 4;
  const int model = (int)((eax >> 4) & 0xF), stepping = (int)(eax & 0xF);
  // Only three bits of the extended model are kept, so the comparisons below see 0 to 7. The brand
  // is the low four bits of EBX.
  const int extModel = (int)((eax >> 16) & 0x7), brand = (int)(ebx & 0xF);
  switch (cls) {
    case 4: {
      // Indexed by the model number: model 3 gives row 8, and model 6 gives row 4, "Unknown i486",
      // like the numbers past the table.
      static const int kRows[10] = {5, 6, 7, 8, 9, 10, 4, 11, 12, 13};
      return model <= 9 ? kRows[model] : 4;
    }
    case 5: {
      static const int kRows[9] = {15, 16, 17, 18, 19, 14, 14, 20, 21};
      return model <= 8 ? kRows[model] : 14;
    }
    case 6:
      switch (model) {
        case 0: return 23;
        case 1: return 24;
        case 3: return 25;
        case 13: return 45;
        case 2: case 4: return 63;
        // A second number decides within one model: with extended model 2, steppings 2 and 5 are
        // "Core5" and the others "Unknown Core5"; with another extended model the row is the
        // Pentium II one.
        case 5: return extModel == 2 ? ((stepping == 2 || stepping == 5) ? 55 : 56) : 26;
        case 6: return (brand == 0 || brand == 3) ? 29 : 27;
        case 7:
          if (extModel != 1) return 28;
          return stepping == 6 ? 52 : (stepping == 7 || stepping == 10) ? 51 : 54;
        case 8: case 9: case 10:
          if (extModel == 0) return brand == 1 ? 29 : brand == 2 ? 28 : brand == 3 ? 31 : 22;
          if (extModel == 1) return (stepping >= 1 && stepping <= 2) ? 53 : (stepping >= 4 && stepping <= 7) ? 58 : 54;
          if (extModel == 2) return stepping == 5 ? 61 : 62;
          return 22;
        case 11: return brand == 3 ? 32 : brand == 4 ? 33 : brand == 7 ? 34 : 22;
        case 12: return extModel == 0 ? 65 : 59;
        case 14: return extModel == 0 ? 56 : InSet(stepping, {0, 1, 2, 5}) ? 55 : 56;
        case 15: return extModel == 0 ? 39 : 48;
      }
      return kwSYS_MODEL_UNKNOWN;
    case 7: return 63;
    case 15: {
      // Takes the extended model and the low four bits of the extended family as one byte. Only
      // when it is 0 do the model numbers below apply: EAX 0x00000F29 with brand 9 has model 2 and
      // gives row 40, "Pentium 4 Northwood".
      const int high = (int)((eax >> 16) & 0xFF);
      if (high == 1) return 64;
      if (high != 0) return 14;
      switch (model) {
        case 0: return brand == 8 ? 36 : 37;
        case 1: return brand == 8 ? 38 : 39;
        case 2: return (brand == 8 || brand == 9) ? 40 : 41;
        case 3: return (stepping == 3 || stepping == 4) ? 44 : 29;
        case 4: return 44;
        case 6: return 42;
      }
      return 35;
    }
  }
  return kwSYS_MODEL_UNKNOWN;
}

// The AMD counterpart of kwSysInfoIntelModel, giving rows 66 to 105 of the same table, or row 4
// without cpuid and for an unlisted family 4 model. EAX 0x00100F42 has family 15, model 4,
// stepping 2 and extended family 1, which gives row 102, "PhenomX4".
int kwSysInfoAmdModel(uint32_t eax, bool hasCpuid) {
  if (!hasCpuid) return 4;
  const int family = (int)((eax >> 8) & 0xF), model = (int)((eax >> 4) & 0xF), stepping = (int)(eax & 0xF);
  const int extModel = (int)((eax >> 16) & 0x7), extFamily = (int)((eax >> 20) & 0xF);
  switch (family) {
    case 4:
      switch (model) {
        case 3: return 66;
        case 7: return 67;
        case 8: return 68;
        case 9: return 69;
        case 14: return 70;
        case 15: return 71;
      }
      return 4;
    case 5: {
      // The place in this list is added to 72, the first K5 row: model 8 stands at place 6 and
      // gives row 78, "K6-2". The list must keep the order of the names.
      static const int kModels[9] = {0, 1, 2, 3, 6, 7, 8, 9, 13};
      for (int i = 0; i < 9; ++i)
        if (kModels[i] == model) return 72 + i;
      return 81;
    }
    case 6: {
      // Works in the same way from row 82: model 6 stands at place 4 and gives row 86, the
      // Palomino core.
      static const int kModels[8] = {1, 2, 3, 4, 6, 7, 8, 10};
      for (int i = 0; i < 8; ++i)
        if (kModels[i] == model) return 82 + i;
      return 90;
    }
    case 15: {
      // Shared by model 3 and by model 2 with extended family 0: extended model 2 is an Opteron
      // (97), 4 an Athlon64Fx (94), the rest Athlon64X2 (93).
      auto model3 = [&]() { return extFamily == 0 ? (extModel == 2 ? 97 : extModel == 4 ? 94 : 93) : 99; };
      switch (model) {
        case 0: case 1: case 13: case 14: return 99;
        case 2:
          if (extFamily == 0) return model3();
          if (extFamily == 1) return stepping == 0 ? 102 : stepping == 3 ? 101 : 99;
          return 99;
        case 3: return model3();
        case 4: return extFamily == 1 ? (stepping == 3 ? 100 : 102) : 104;
        case 5:
          if (extFamily == 0) return stepping == 10 ? 97 : 104;
          if (extFamily == 1) return stepping == 2 ? 102 : 96;
          return 104;
        case 6: return extFamily == 1 ? 95 : 99;
        case 7: return extModel == 2 ? 97 : 94;
        case 8: case 9: return 91;
        case 10: return 103;
        case 11: return (extModel == 2 || extModel == 6) ? 93 : 92;
        case 12: return extFamily == 0 ? 98 : 99;
        case 15:
          if (extModel <= 2) return 91;
          if (extModel == 4) return extFamily == 1 ? 97 : 98;
          return 99;
      }
      return 105;
    }
  }
  return 105;
}

// Settles what a foreign processor without 3DNow! is called, trying the Intel table and then the
// AMD one. With EAX 0x560 and level 5 the model starts at 14; the Intel table gives 14 again for
// model 6, so the AMD table is asked, and its row 76 makes the family 2.
void kwSysInfoCloneModel(kwSysInfo* info, int level, uint32_t eax, uint32_t ebx) {
  switch (level) {
    case 3: info->processorClass = 3, info->processorModel = 3; break;
    case 4: info->processorClass = 4, info->processorModel = 4; break;
    case 5: info->processorClass = 5, info->processorModel = 14; break;
    case 6: info->processorClass = 6, info->processorModel = 14; break;
    default: break;
  }
  // Rows 4 and 14 are "Unknown i486" and "Unknown Pentium", the two results that mean the table
  // did not know the model.
  auto generic = [&] { return info->processorModel == 4 || info->processorModel == 14; };
  if (generic()) info->processorModel = (uint32_t)kwSysInfoIntelModel((int)info->processorClass, eax, ebx, HasCpuid());
  // The Intel table named a model, so the processor is listed under Intel despite its vendor text.
  if (!generic()) {
    info->processorFamily = 1;
    return;
  }
  info->processorModel = (uint32_t)kwSysInfoAmdModel(eax, HasCpuid());
  info->processorFamily = generic() ? 3 : 2;
}

// Chooses the table by the family found before, and so must run after kwSysInfoCPUDetect and
// kwSysInfoCPUVendor. For a clone the family itself may still change to 1 or 2, which is why
// kwSysInfoGet looks up the family name only afterwards.
void kwSysInfoCPUModel(kwSysInfo* info) {
  switch (info->processorFamily) {
    case 1:
      info->processorModel = (uint32_t)kwSysInfoIntelModel((int)info->processorClass, g_leaf1Eax, g_leaf1Ebx, HasCpuid());
      break;
    case 2: info->processorModel = (uint32_t)kwSysInfoAmdModel(g_leaf1Eax, HasCpuid()); break;
    case 3:
      // The operating system's processor level is the cpuid family here.
      kwSysInfoCPUCount(info);
      kwSysInfoCloneModel(info, (int)((g_leaf1Eax >> 8) & 0xF), g_leaf1Eax, g_leaf1Ebx);
      break;
    default: info->processorModel = kwSYS_MODEL_UNKNOWN; break;
  }
}

uint32_t kwSysInfoCPUSpeedRegistry() {
  // Leaf 0 gives the highest basic leaf in EAX. Leaf 0x16 may be read only when it is within that
  // range; its low 16 bits are the base frequency in MHz, and 0 there means not reported.
  if (HasCpuid() && ReadCpuid(0).a >= 0x16) {
    uint32_t base = ReadCpuid(0x16).a & 0xFFFF;
    if (base > 0) return base;
  }
  std::string text = kwProbeCpuInfo();
  // Takes the first processor's "cpu MHz" line, which shows the clock of the moment: 2893.4 gives
  // 2893. Values that are not above 0 or reach 1000000 are refused.
  const char* at = std::strstr(text.c_str(), "cpu MHz");
  double mhz = 0;
  if (at && (at = std::strchr(at, ':')) && std::sscanf(at + 1, "%lf", &mhz) == 1 && mhz > 0 && mhz < 1e6)
    return (uint32_t)std::lround(mhz);
  return 0;
}

// Counts processor cycles against the monotonic clock in passes of about one millisecond. Cycles
// per microsecond are MHz, so 3000000 cycles in 1000 microseconds give 3000. It stops when three
// estimates in a row agree, or after 20 passes, and busy-waits throughout.
uint32_t kwSysInfoCPUSpeedMeasure() {
  if (!HasCpuid()) return 0;
  // The counter is the monotonic clock in microseconds: its frequency is 10^6.
  using Clock = std::chrono::steady_clock;
  const uint64_t frequency = 1000000;
  auto counter = [] {
    return (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
  };
  uint64_t totalCycles = 0, totalMicros = 0;
  uint32_t estimates[3] = {0, 0, 0};
  for (int pass = 0; pass < 20; ++pass) {
    uint64_t start = counter(), c1, c2;
    uint64_t t1, t2;
    // Spins for at least 50 microseconds; the last pair of readings, taken right after one
    // another, becomes the start of the interval.
    do {
      c1 = counter();
      t1 = kwProbeCycles();
    } while (c1 - start < 50);
    do {
      c2 = counter();
      t2 = kwProbeCycles();
    } while (c2 - c1 < 1000);
    uint32_t cycles = (uint32_t)(t2 - t1);
    // With a frequency of 1000000 both factors are 100000, so this is just c2 - c1 in
    // microseconds.
    uint32_t micros = (uint32_t)((c2 - c1) * 100000 / (frequency / 10));
    totalCycles += cycles;
    totalMicros += micros;
    uint32_t adjusted = micros + ((micros % frequency) > frequency / 2 ? 1 : 0);
    if (adjusted == 0) continue;  // a pass too short to measure
    uint32_t estimate = cycles / adjusted, rest = cycles % adjusted;
    // Rounds to the nearest whole MHz: 2999600 cycles in 1000 microseconds leave a rest of 600 and
    // give 3000.
    if (rest * 2 > adjusted) ++estimate;
    estimates[0] = estimates[1];
    estimates[1] = estimates[2];
    estimates[2] = estimate;
    // The three slots hold real estimates only from the third pass on.
    if (pass >= 2) {
      long sum = (long)estimates[0] + estimates[1] + estimates[2];
      bool steady = true;
      for (uint32_t e : estimates)
        if (std::labs(3 * (long)e - sum) > 3) steady = false;
      if (steady) break;
    }
  }
  // The result is the average over all the passes made, not the last estimate, and it is cut to
  // whole MHz.
  return totalMicros ? (uint32_t)(totalCycles / totalMicros) : 0;
}

void kwSysInfoCPUSpeed(kwSysInfo* info) {
  info->clockMhz = kwSysInfoCPUSpeedRegistry();
  // Measuring takes time and needs the cycle counter, so it is only the second choice;
  // kwSysInfoCPUFeatures must have set the bit tested here. Without either source the clock stays
  // 0.
  if (info->clockMhz == 0 && (info->features & kwCpuTsc)) info->clockMhz = kwSysInfoCPUSpeedMeasure();
}

void kwSysInfoCPUCount(kwSysInfo* info) {
  info->processorCount = kwProbeProcessorCount();
}

// ---------------------------------------------------------------------------
// Date and network address

void kwSysInfoDateFromTime(kwSysInfo* info, time_t when) {
  struct tm local;
  // A time that cannot be converted gives the date 0.0.0 instead of fields read from an unfilled
  // structure.
  if (!localtime_r(&when, &local)) {
    info->day = info->month = 0;
    info->year = 0;
    return;
  }
  info->day = (uint8_t)local.tm_mday;
  // The C library counts months from 0 and years from 1900, so month 0 of year 100 is stored as 1
  // and 2000.
  info->month = (uint8_t)(local.tm_mon + 1);
  info->year = (uint16_t)(local.tm_year + 1900);
}

void kwSysInfoDate(kwSysInfo* info) { kwSysInfoDateFromTime(info, std::time(nullptr)); }

// The text is 17 characters and a NUL, so out must have room for 18. Hex digits are lower-case,
// which keeps the text clear of the upper-case seat markers.
void kwSysInfoFormatMac(const uint8_t mac[6], char* out) {
  std::snprintf(out, 18, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

// Picks the physical interface with a permanent address whose name sorts first, so neither the
// order of the list nor which interface is up changes the choice: "enp3s0" wins over "wlp2s0". The
// names compare as text, so "eth10" comes before "eth2". Without a candidate mac is left
// untouched.
int kwSysInfoChooseMac(const kwNetInterface* list, int count, uint8_t mac[6]) {
  const kwNetInterface* chosen = nullptr;
  for (int i = 0; i < count; ++i) {
    const kwNetInterface& n = list[i];
    if (n.kind != kwNetPhysical || !n.hasPermanent || !UsableMac(n.permanent)) continue;
    if (!chosen || std::strncmp(n.name, chosen->name, sizeof n.name) < 0) chosen = &n;
  }
  if (!chosen) return 0;
  // The permanent address is taken rather than the current one, which software can change.
  std::memcpy(mac, chosen->permanent, 6);
  return 1;
}

// This and the next function apply the same choice to two different probes; kwSysInfoMacAddress
// asks the second only when the first names nothing.
int kwSysInfoMacFromAdapters(uint8_t mac[6]) { return ChooseFrom(mac, kwProbeAdapterAddresses); }

int kwSysInfoMacFromNetBios(uint8_t mac[6]) { return ChooseFrom(mac, kwProbeDeviceAddresses); }

// Collects addresses without repeats, in the order found, up to max: each interface's current
// address, then its permanent one, from both probes, and the fallback address last. Unlike
// kwSysInfoChooseMac it takes every kind but loopback, since an earlier name may have come from
// one of them.
int kwSysInfoFormerMacs(uint8_t (*out)[6], int max) {
  if (PlayerIdInForce()) return 0;
  int count = 0;
  auto add = [&](const uint8_t* mac) {
    // Applies the limit before writing; once the list is full, later addresses, the fallback
    // included, are dropped.
    if (!UsableMac(mac) || count >= max) return;
    for (int i = 0; i < count; ++i)
      if (std::memcmp(out[i], mac, 6) == 0) return;
    std::memcpy(out[count++], mac, 6);
  };
  for (auto probe : {kwProbeAdapterAddresses, kwProbeDeviceAddresses}) {
    kwNetInterface found[kInterfacesMax];
    const int n = probe(found, kInterfacesMax);
    for (int i = 0; i < n; ++i) {
      if (found[i].kind == kwNetLoopback) continue;
      add(found[i].address);
      if (found[i].hasPermanent) add(found[i].permanent);
    }
  }
  uint8_t fallback[6];
  kwSysInfoMacFallback(fallback);
  add(fallback);
  return count;
}

// Looks in memory first and reads the file only when neither text is there. out must hold as many
// bytes as kwSysInfo::macAddress. An absent file is the normal case before an identity is kept,
// and gives 0 without a message.
int kwSysInfoKeptAddress(char* out) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  // The identity for this run comes first, because it is the newer one: it is set when a later
  // choice could not be written over the file.
  for (const char* kept : {g_keptForRun, g_keptRead}) {
    if (!kept[0]) continue;
    core_StrCopy(out, sizeof g_keptForRun, kept);
    return 1;
  }
  char path[kwPATH_MAX + 16];
  if (!IdentityPath(path, sizeof path)) return 0;
  std::string text;
  int error = 0;
  const int read = kwDiskReadPrivate(path, 64, &text, &error);
  if (read == kwPrivateFileAbsent) return 0;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // The search for a NUL is needed because the rule sees a C string: a file with "abc", a NUL and
  // more bytes would otherwise pass as "abc".
  if (read == kwPrivateFileDone && text.find('\0') == std::string::npos && ValidPlayerId(text.c_str())) {
    core_StrCopy(g_keptRead, sizeof g_keptRead, text.c_str());
    core_StrCopy(out, sizeof g_keptForRun, text.c_str());
    return 1;
  }
  if (!g_keptRefusalTold)
    core_DebugPrint("Identity %s: %s; not taken\n", path, Refusal(read, error, text).c_str());
  g_keptRefusalTold = true;
  return 0;
}

// Makes the text the player's identity and writes it to the file through a temporary one. A failed
// write still returns 1: the identity then holds for this run only, and the debug output says so.
// 0 means that the text breaks the rule or that FENZO_PLAYER_ID is in force.
int kwSysInfoKeepAddress(const char* text) {
  if (!text || !ValidPlayerId(text) || PlayerIdInForce()) return 0;
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  char kept[sizeof g_keptForRun];
  // The same identity need not be written again, unless it is held for this run only; in that case
  // the write is tried once more. The lock is recursive, so this nested call can take it again.
  if (kwSysInfoKeptAddress(kept) && std::strcmp(kept, text) == 0 && !g_keptForRun[0]) return 1;
  char path[kwPATH_MAX + 16], temp[kwPATH_MAX + 24];
  // This is the reason reported when no save folder is known and no write was tried.
  int error = ENOENT;
  if (IdentityPath(path, sizeof path)) {
    std::snprintf(temp, sizeof temp, "%s.tmp", path);
    const std::string line = std::string(text) + "\n";
    if (kwDiskWriteReplacing(path, temp, line.data(), line.size(), nullptr, &error) == kwDiskWriteDone) {
      // Must be emptied after a successful write, because kwSysInfoKeptAddress prefers it and
      // would go on returning the older text.
      g_keptForRun[0] = 0;
      core_StrCopy(g_keptRead, sizeof g_keptRead, text);
      g_keptRefusalTold = false;
      return 1;
    }
  } else {
    std::snprintf(path, sizeof path, "%s", KW_IDENTITY_FILE);
  }
  core_DebugPrint("Identity %s: cannot be written (%s); \"%s\" names the player in this run only\n", path,
                  std::strerror(error), text);
  core_StrCopy(g_keptForRun, sizeof g_keptForRun, text);
  return 1;
}

int kwSysInfoPlayerIdSet() { return PlayerIdInForce() ? 1 : 0; }

int kwSysInfoAddressValid(const char* text) { return text && ValidPlayerId(text) ? 1 : 0; }

// Makes an address from the machine seed for use when no interface gives one. Byte i is taken from
// bits 8*i up of the hash, and the bit set in the first byte means the result is never all zeros.
int kwSysInfoMacFallback(uint8_t mac[6]) {
  uint64_t h = Fnv1a(kwProbeMachineSeed());
  for (int i = 0; i < 6; ++i) mac[i] = (uint8_t)(h >> (8 * i));
  // Clears the two lowest bits and sets the second: 0x35 becomes 0x34 and then 0x36.
  mac[0] = (uint8_t)((mac[0] & 0xFC) | 0x02);  // unicast, locally administered
  return 1;
}

// Goes through the sources by priority: a valid FENZO_PLAYER_ID, the kept identity, a permanent
// address from either probe, and last the address made from the machine seed. The first two are
// copied as text; the others are formatted as an address.
void kwSysInfoMacAddress(kwSysInfo* info) {
  const char* id = std::getenv("FENZO_PLAYER_ID");
  if (id && id[0]) {
    if (ValidPlayerId(id)) {
      core_StrCopy(info->macAddress, sizeof info->macAddress, id);
      return;
    }
    if (!g_idRefusalTold)
      std::fprintf(stderr,
                   "FENZO_PLAYER_ID ignored: 1 to 32 letters, digits, ':', '-' or '.', holding no \"1P\" to \"4P\""
                   " or \"ID\" and starting with no \"P\" (it follows \"%s\")\n",
                   KW_PLATFORM_NAME_PREFIX);
    g_idRefusalTold = true;
  }
  if (kwSysInfoKeptAddress(info->macAddress)) return;
  uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
  if (!kwSysInfoMacFromAdapters(mac) && !kwSysInfoMacFromNetBios(mac)) kwSysInfoMacFallback(mac);
  kwSysInfoFormatMac(mac, info->macAddress);
}

// ---------------------------------------------------------------------------
// The record

void kwSysInfoGet(kwSysInfo* out) {
  if (!out) return;
  // Held for the whole call; kwSysInfoMacAddress leads to kwSysInfoKeptAddress, which locks again,
  // so the mutex has to be recursive.
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  if (!g_done) {
    kwSysInfoFillNames();
    g_done = true;
    g_info = kwSysInfo();
    kwSysInfoUser(&g_info);
    kwSysInfoMemory(&g_info);
    // The order of the processor steps is fixed: detection stores the leaf 1 registers, the vendor
    // step reads the feature bits, the model step needs class and family, and the speed step tests
    // the cycle counter bit.
    kwSysInfoCPUDetect(&g_info);
    kwSysInfoCPUFeatures(&g_info);
    kwSysInfoCPUVendor(&g_info);
    kwSysInfoCPUModel(&g_info);
    g_info.reserved = 0;
    kwSysInfoCPUSpeed(&g_info);
    kwSysInfoCPUCount(&g_info);
    // Names are looked up last, because the model step may still change class and family.
    core_StrCopy(g_info.className, sizeof g_info.className, kwSysInfoClassName((int)g_info.processorClass));
    core_StrCopy(g_info.modelName, sizeof g_info.modelName, kwSysInfoModelName((int)g_info.processorModel));
    core_StrCopy(g_info.familyName, sizeof g_info.familyName, kwSysInfoFamilyName((int)g_info.processorFamily));
    core_StrCopy(g_info.osName, sizeof g_info.osName, kwSysInfoOSName((int)g_info.osCode));
  }
  // Date and address are renewed at each call, outside the part done once: midnight may pass, and
  // kwSysInfoKeepAddress may have changed the identity.
  kwSysInfoDate(&g_info);
  kwSysInfoMacAddress(&g_info);
  *out = g_info;
}

// Forgets the cached record, the identity texts held in memory and the marks of messages already
// given, so the next kwSysInfoGet detects again and reads the identity file anew. The file itself
// is not touched.
void kwSysInfoReset() {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  g_done = false;
  g_info = kwSysInfo();
  g_idRefusalTold = false;
  g_keptForRun[0] = 0;
  g_keptRead[0] = 0;
  g_keptRefusalTold = false;
}
