// System probing on Linux: cpuid and the time-stamp counter on x86, sysconf,
// the passwd database, /etc/os-release, /proc/meminfo and sysinfo, getifaddrs
// and /sys/class/net.
#include "platform/probe.h"

#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KW_HAS_CPUID 1
#else
#define KW_HAS_CPUID 0
#endif

namespace {

std::string ReadText(const char* path, size_t limit) {
  std::string text;
  FILE* f = std::fopen(path, "rb");
  if (!f) return text;
  char chunk[4096];
  size_t n;
  while (text.size() < limit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  return text;
}

}  // namespace

int kwProbeCpuid(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if KW_HAS_CPUID
  __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
  return 1;
#else
  (void)leaf;
  return 0;
#endif
}

int kwProbeHasCpuid() { return KW_HAS_CPUID; }

uint64_t kwProbeCycles() {
#if KW_HAS_CPUID
  return __rdtsc();
#else
  return 0;
#endif
}

uint32_t kwProbeProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (uint32_t)n : 1;
}

std::string kwProbeCpuInfo() { return ReadText("/proc/cpuinfo", 1 << 16); }

std::string kwProbeUserName() {
  const char* name = nullptr;
  struct passwd entry, *found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) name = found->pw_name;
  if (!name || !name[0]) name = std::getenv("USER");
  if (!name || !name[0]) name = std::getenv("LOGNAME");
  return name ? name : "";
}

std::string kwProbeOSRelease() {
  std::string text = ReadText("/etc/os-release", 65536);
  if (text.empty()) text = ReadText("/usr/lib/os-release", 65536);
  return text;
}

std::string kwProbeMemInfo() { return ReadText("/proc/meminfo", 65536); }

int kwProbeMemoryKb(uint64_t* totalKb, uint64_t* freeKb) {
  struct sysinfo s;
  if (sysinfo(&s) != 0) return 0;
  unsigned long long unit = s.mem_unit ? s.mem_unit : 1;
  if (totalKb) *totalKb = s.totalram * unit / 1024;
  if (freeKb) *freeKb = s.freeram * unit / 1024;
  return 1;
}

long kwProbeResidentKb() {
  long pages = 0, resident = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(statm);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int kwProbeAdapterAddresses(uint8_t (*out)[6], int max) {
  struct ifaddrs* list = nullptr;
  if (max <= 0 || getifaddrs(&list) != 0) return 0;
  int count = 0;
  for (int wantUp = 1; wantUp >= 0; --wantUp) {
    for (struct ifaddrs* a = list; a && count < max; a = a->ifa_next) {
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
      if (((a->ifa_flags & IFF_UP) != 0) != (wantUp == 1)) continue;
      const struct sockaddr_ll* link = reinterpret_cast<const struct sockaddr_ll*>(a->ifa_addr);
      if (link->sll_halen != 6) continue;
      std::memcpy(out[count++], link->sll_addr, 6);
    }
  }
  freeifaddrs(list);
  return count;
}

int kwProbeDeviceAddresses(uint8_t (*out)[6], int max) {
  DIR* dir = opendir("/sys/class/net");
  if (!dir) return 0;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(dir))
    if (e->d_name[0] != '.' && std::strcmp(e->d_name, "lo") != 0) names.push_back(e->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  int count = 0;
  for (const std::string& name : names) {
    if (count >= max) break;
    std::string text = ReadText(("/sys/class/net/" + name + "/address").c_str(), 64);
    unsigned v[6];
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) continue;
    for (int i = 0; i < 6; ++i) out[count][i] = (uint8_t)v[i];
    ++count;
  }
  return count;
}

std::string kwProbeMachineSeed() {
  std::string seed = ReadText("/etc/machine-id", 256);
  if (seed.empty()) seed = ReadText("/var/lib/dbus/machine-id", 256);
  if (seed.empty()) {
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    seed = host;
  }
  return seed;
}
