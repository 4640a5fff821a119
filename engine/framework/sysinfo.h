// System information: the machine in one fixed record (processor, operating
// system, memory, user, interface language, network address, date). Worked out
// at the first kwSysInfoGet; the date and the network address are taken again
// at every call. On Linux: cpuid, /proc/cpuinfo, /etc/os-release,
// /proc/meminfo, the password database, the locale settings and the network
// interfaces stand in for the Windows services.
//
// Environment: FENZO_PLAYER_ID, when set, replaces the network-address text
// (and so the player identifier kwSysPlatformName builds from it): 1 to 32
// letters, digits, ':', '-' or '.' that with "WIN32" before them hold no seat
// marker of a table descriptor ("1P" to "4P", "ID"); any other value is
// reported and ignored.
//
// The player's identity, once chosen, is kept in KW_IDENTITY_FILE beside the
// save (kwMemCardFolder) and names the player from then on, whatever network
// devices the machine has later; FENZO_PLAYER_ID goes before it.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/platform.h"

// Feature bits.
enum {
  kwCpuFpu = 0x1,
  kwCpuMmx = 0x2,
  kwCpuSse = 0x4,
  kwCpu3DNow = 0x8,
  kwCpuTsc = 0x10,
  kwCpuLeaf1Bit30 = 0x20,
  kwCpuSse2 = 0x200
};

// Interface languages.
enum {
  kwLangEnglish = 0,
  kwLangFrench = 1,
  kwLangGerman = 2,
  kwLangItalian = 3,
  kwLangSpanish = 4,
  kwLangDutch = 5,
  kwLangJapanese = 6,
  kwLangChinese = 7,
  kwLangKorean = 9,
  kwLangOther = 10
};

// Rows of the name tables that the detection uses by number.
constexpr int kwSYS_CLASS_ROWS = 23;
constexpr int kwSYS_FAMILY_ROWS = 10;
constexpr int kwSYS_MODEL_ROWS = 211;
constexpr int kwSYS_OS_ROWS = 80;
constexpr int kwSYS_OS_LINUX = 16;
constexpr int kwSYS_OS_UNIX = 32;
constexpr int kwSYS_MODEL_UNKNOWN = 210;

struct kwSysInfo {
  uint32_t processorClass;   // row of the class names
  uint32_t processorModel;   // row of the model names
  uint32_t processorFamily;  // row of the family names (the maker)
  uint32_t reserved;         // always 0
  uint32_t osCode;           // row of the operating-system names
  uint32_t features;         // kwCpu* bits
  uint32_t clockMhz;         // 0 when unknown
  uint32_t processorCount;
  uint32_t totalMemoryKb;
  uint32_t availableMemoryKb;
  char className[31];
  char familyName[31];
  char modelName[95];
  char osName[31];
  char userName[31];    // empty when the login name does not fit
  char macAddress[33];  // "%02x:%02x:%02x:%02x:%02x:%02x", or FENZO_PLAYER_ID
  int32_t language;     // kwLang*
  int32_t platformWord;   // always 2
  int32_t platformWord2;  // always 0
  uint8_t day;    // 1-31 (0 when the local time cannot be had)
  uint8_t month;  // 1-12
  uint16_t year;  // four digits
};

// Copies the record into *out; nothing for null.
void kwSysInfoGet(kwSysInfo* out);
// Forgets the record: the next kwSysInfoGet works everything out again, and
// reports a refused FENZO_PLAYER_ID again (tests).
void kwSysInfoReset();

// The steps of kwSysInfoGet, each filling its part of the record.
void kwSysInfoFillNames();
void kwSysInfoUser(kwSysInfo* info);  // OS code and name, user name, language, platform words
int kwSysInfoOSVersion();             // row of the operating-system names
void kwSysInfoMemory(kwSysInfo* info);
void kwSysInfoCPUDetect(kwSysInfo* info);
void kwSysInfoCPUFeatures(kwSysInfo* info);
void kwSysInfoCPUVendor(kwSysInfo* info);
void kwSysInfoCPUModel(kwSysInfo* info);
void kwSysInfoCPUSpeed(kwSysInfo* info);
uint32_t kwSysInfoCPUSpeedRegistry();  // the nominal MHz (cpuid leaf 0x16, else /proc/cpuinfo); 0 when unknown
uint32_t kwSysInfoCPUSpeedMeasure();   // MHz from the time-stamp counter; 0 when it cannot be measured
void kwSysInfoCPUCount(kwSysInfo* info);
void kwSysInfoDate(kwSysInfo* info);
// The network address: FENZO_PLAYER_ID, else the kept identity, else the
// adapters' choice, else the devices', else the stand-in. The same on one
// machine whatever is up.
void kwSysInfoMacAddress(kwSysInfo* info);
// The kept identity's address text (33 bytes with its NUL) into out: 1, or 0
// when none is kept. A file that is not the user's own and private, or holds
// no text FENZO_PLAYER_ID would take, is not taken (said once). Read once a
// run: after its first good read (or its write) the same text comes back
// until kwSysInfoReset, whatever becomes of the file.
int kwSysInfoKeptAddress(char* out);
// Keeps the address text (one FENZO_PLAYER_ID would take) as the player's for
// good: written whole or not at all beside the save, unless it is kept
// already; when it cannot be written it names the player in this run only
// (said). 1; 0 for a text refused or while FENZO_PLAYER_ID names the player.
int kwSysInfoKeepAddress(const char* text);
// 1 while FENZO_PLAYER_ID names the player (set to a text that stands).
int kwSysInfoPlayerIdSet();
// 1 when the text may stand for the network address (as FENZO_PLAYER_ID may).
int kwSysInfoAddressValid(const char* text);
// The choice among the interfaces the system lists (kwProbeAdapterAddresses);
// 1 and the six bytes, or 0 (kwSysInfoChooseMac).
int kwSysInfoMacFromAdapters(uint8_t mac[6]);
// The same among the devices of /sys/class/net (kwProbeDeviceAddresses); 1 or 0.
int kwSysInfoMacFromNetBios(uint8_t mac[6]);
// The address that names the machine: that of a device of its own, never a
// loopback, bridge, veth, tunnel or other virtual interface, whether it is up
// or not: among the physical interfaces whose permanent address is known, the
// first by name gives it. 1 with that permanent address in mac, or 0.
int kwSysInfoChooseMac(const kwNetInterface* list, int count, uint8_t mac[6]);
// Every address this machine's name may have been made of before, when it came
// from the first interface up: the current and permanent addresses of the
// interfaces other than loopback, and the stand-in; no address twice, at most
// max. None while FENZO_PLAYER_ID names the player. -> count.
int kwSysInfoFormerMacs(uint8_t (*out)[6], int max);
// Stable stand-in for a machine without an interface address: six bytes from the
// machine identifier (or the host name), marked locally administered. Always 1.
int kwSysInfoMacFallback(uint8_t mac[6]);

// Name-table rows; "" for a row out of range (and for rows without a name).
const char* kwSysInfoClassName(int row);
const char* kwSysInfoFamilyName(int row);
const char* kwSysInfoModelName(int row);
const char* kwSysInfoOSName(int row);

// Pure pieces of the detection, for the tables' cases.
// Interface language code of a locale text ("fr_FR.UTF-8"): C, POSIX, "" and
// null count as English.
int kwSysInfoLanguageFromLocale(const char* locale);
// The locale that names the interface language: LC_ALL, LC_MESSAGES, LANG, the
// first one set and not empty; null when none is.
const char* kwSysInfoLocale();
// Operating-system row of an os-release text (ID, then ID_LIKE): Debian, Ubuntu,
// Knoppix, Gentoo, Mandriva, Suse, Redhat; other texts and null give Linux.
int kwSysInfoOSFromRelease(const char* text);
// MemTotal and MemAvailable (KiB) of a /proc/meminfo text; 1 when both are found.
int kwSysInfoParseMemInfo(const char* text, uint32_t* totalKb, uint32_t* availableKb);
// Processor class of a cpuid leaf-1 EAX (family 4, 5, 6, 7, 15 -> the same; else 0).
int kwSysInfoClassFromFamily(uint32_t leaf1Eax);
// Intel and AMD model tables (leaf-1 EAX and EBX).
int kwSysInfoIntelModel(int processorClass, uint32_t leaf1Eax, uint32_t leaf1Ebx, bool hasCpuid);
int kwSysInfoAmdModel(uint32_t leaf1Eax, bool hasCpuid);
// Family detection for the "Intel clone" case: from the operating system's
// processor level, the class and the leaf values, sets class, model and family.
void kwSysInfoCloneModel(kwSysInfo* info, int processorLevel, uint32_t leaf1Eax, uint32_t leaf1Ebx);
// Day, month and year of the local date of a time.
void kwSysInfoDateFromTime(kwSysInfo* info, time_t when);
// "%02x:..." of six bytes into out (18 bytes at least).
void kwSysInfoFormatMac(const uint8_t mac[6], char* out);
