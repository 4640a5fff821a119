// System probing on Linux: cpuid and the time-stamp counter on x86, sysconf,
// the passwd database, /etc/os-release, /proc/meminfo and sysinfo, getifaddrs,
// /sys/class/net and the drivers' permanent addresses (SIOCETHTOOL).
#include "platform/probe.h"

#include <dirent.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Defined as 0 or 1 rather than left undefined, because the value is used both in `#if` and as the
// result of kwProbeHasCpuid.
#define KW_HAS_CPUID 1
#else
#define KW_HAS_CPUID 0
#endif

namespace {

// Reads to end of file in 4096-byte chunks instead of asking for the size first, since files under
// /proc report a size of 0. `limit` is tested before each chunk and does not cut the text: 65536
// stops after 16 full chunks, while 64 still lets one whole chunk in. A file that cannot be opened
// gives the same "" as an empty one.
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
  // sysconf answers -1 when it cannot tell, which the test below turns into 1.
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (uint32_t)n : 1;
}

std::string kwProbeCpuInfo() { return ReadText("/proc/cpuinfo", 1 << 16); }

std::string kwProbeUserName() {
  const char* name = nullptr;
  struct passwd entry, *found = nullptr;
  char buffer[4096];
  // found->pw_name points into `buffer`, so the name has to be copied into the returned string
  // before this function ends. An empty name is treated like a missing one and falls through to
  // the environment.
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
  // The counts are in units of mem_unit bytes. The wide type makes the products below 64-bit even
  // where unsigned long is 32: 4194304 units of 4096 bytes come to 16777216 kB.
  unsigned long long unit = s.mem_unit ? s.mem_unit : 1;
  if (totalKb) *totalKb = s.totalram * unit / 1024;
  if (freeKb) *freeKb = s.freeram * unit / 1024;
  return 1;
}

long kwProbeResidentKb() {
  long pages = 0, resident = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  // The second field is the resident set in pages; with 4096-byte pages, 2500 of them give 2500 *
  // 4 = 10000 kB.
  if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(statm);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

namespace {

const char* const kSysNetDir = "/sys/class/net";
const int kLoopbackType = 772;  // ARPHRD_LOOPBACK
const int kAddressRoom = 32;    // MAX_ADDR_LEN: the longest hardware address a driver may answer

// What the network probes read from, shared by them and the two test setters, each of which holds
// `lock` throughout. `fake` is separate from `list` so that an empty test list still stands in for
// the system.
struct NetSource {
  std::mutex lock;
  bool fake = false;
  std::vector<kwNetInterface> list;
  std::string dir = kSysNetDir;
};

NetSource& Net() {
  // Allocated once and not destroyed, so it remains usable while other static objects are being
  // torn down at exit.
  static NetSource* source = new NetSource;
  return *source;
}

bool Exists(const std::string& path) {
  // lstat looks at the entry itself, so a symbolic link such as "device" counts without its target
  // being resolved.
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A six-byte address text ("%02x:..." and a line end); false for any other,
// such as an InfiniBand address of twenty bytes.
bool ParseMac(const std::string& text, uint8_t mac[6]) {
  // Six two-digit groups and five colons make 17 characters. `used` must be exactly that, which
  // refuses one-digit groups, and only line ends may follow, which refuses a longer address whose
  // first six bytes would parse.
  unsigned v[6];
  int used = 0;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%n", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &used) != 6 ||
      used != 17 || text.find_first_not_of("\n", 17) != std::string::npos)
    return false;
  for (int i = 0; i < 6; ++i) mac[i] = (uint8_t)v[i];
  return true;
}

bool NonZero(const uint8_t mac[6]) {
  for (int i = 0; i < 6; ++i)
    if (mac[i]) return true;
  return false;
}

long ReadNumber(const std::string& path, long fallback) {
  const std::string text = ReadText(path.c_str(), 64);
  if (text.empty()) return fallback;
  char* end = nullptr;
  // Base 0 takes both notations found in these files: flags as "0x1003", type as "772". The line
  // end after the digits is ignored.
  const long value = std::strtol(text.c_str(), &end, 0);
  return end == text.c_str() ? fallback : value;
}

// The burnt-in address the driver reports; false when it has none.
bool EthtoolPermanent(const char* name, uint8_t mac[6]) {
  // The request is a header followed directly by the address bytes, so one aligned buffer holds
  // both. `size` goes in as the room available and comes back as the address length, hence the
  // test for 6 after the call.
  alignas(struct ethtool_perm_addr) uint8_t buffer[sizeof(struct ethtool_perm_addr) + kAddressRoom] = {};
  struct ethtool_perm_addr* request = reinterpret_cast<struct ethtool_perm_addr*>(buffer);
  request->cmd = ETHTOOL_GPERMADDR;
  request->size = kAddressRoom;
  struct ifreq ifr;
  std::memset(&ifr, 0, sizeof ifr);
  const size_t length = strnlen(name, IFNAMSIZ - 1);
  std::memcpy(ifr.ifr_name, name, length);
  ifr.ifr_data = reinterpret_cast<char*>(request);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ioctl(fd, SIOCETHTOOL, &ifr) == 0 && request->size == 6 && NonZero(request->data);
  close(fd);
  if (ok) std::memcpy(mac, request->data, 6);
  return ok;
}

// The index and hardware address of this network namespace's interface of
// that name; false when it has none.
bool OwnInterface(const char* name, int* index, uint8_t mac[6]) {
  struct ifreq ifr;
  std::memset(&ifr, 0, sizeof ifr);
  std::memcpy(ifr.ifr_name, name, strnlen(name, IFNAMSIZ - 1));
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ioctl(fd, SIOCGIFINDEX, &ifr) == 0;
  *index = ifr.ifr_ifindex;
  // This call overwrites the index, because ifr_ifindex and ifr_hwaddr share a union in ifreq; the
  // index has to be copied out first.
  ok = ok && ioctl(fd, SIOCGIFHWADDR, &ifr) == 0;
  close(fd);
  if (ok) std::memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
  return ok;
}

// Under `unshare -n` /sys/class/net still shows the host's interfaces, by the
// same names as the namespace's own: an entry describes this namespace's
// interface only when its index and its address are that interface's.
bool EntryIsOwn(const std::string& base, const char* name) {
  int index = -1;
  uint8_t own[6], entry[6];
  return OwnInterface(name, &index, own) && ReadNumber(base + "/ifindex", -1) == index &&
         ParseMac(ReadText((base + "/address").c_str(), 64), entry) && std::memcmp(own, entry, 6) == 0;
}

// Kind and permanent address of the named interface from its folder under
// dir; `real` when dir is the system's, so the driver can be asked too. False
// when the system's entry of that name is another namespace's interface: the
// interface then counts as virtual, with only the driver's permanent address.
bool DescribeFromSys(const std::string& dir, bool real, kwNetInterface* n) {
  const std::string base = dir + "/" + n->name;
  const bool described = !real || EntryIsOwn(base, n->name);
  const long flags = described ? ReadNumber(base + "/flags", 0) : 0;
  // Loopback is decided first. A "device" link then means physical, unless the entry also has
  // "bridge" or "tun_flags"; everything else, including an entry that is not ours, is virtual.
  if (described && (ReadNumber(base + "/type", 0) == kLoopbackType || (flags & IFF_LOOPBACK))) {
    n->kind = kwNetLoopback;
  } else if (described && Exists(base + "/device") && !Exists(base + "/bridge") && !Exists(base + "/tun_flags")) {
    n->kind = kwNetPhysical;
  } else {
    n->kind = kwNetVirtual;
  }
  n->hasPermanent = 0;
  // The driver's answer comes first. The -1 fallback below keeps a missing addr_assign_type from
  // being read as 0, which would declare the current address permanent.
  if (real && EthtoolPermanent(n->name, n->permanent)) {
    n->hasPermanent = 1;
  } else if (described && ReadNumber(base + "/addr_assign_type", -1) == 0 && NonZero(n->address)) {  // NET_ADDR_PERM
    std::memcpy(n->permanent, n->address, 6);
    n->hasPermanent = 1;
  }
  return described;
}

// Refuses a name that does not fit with its terminator instead of shortening it, since the name is
// later used to build paths and to query the driver.
bool SetName(kwNetInterface* n, const char* name) {
  if (std::strlen(name) >= sizeof n->name) return false;
  std::strcpy(n->name, name);
  return true;
}

int AdaptersFromList(const std::vector<kwNetInterface>& list, kwNetInterface* out, int max) {
  int count = 0;
  // Two passes keep the given order within each group: a (down), b (up), c (up) come out as b, c,
  // a. `max` spans both passes, so interfaces that are down are the first to be dropped.
  for (int wantUp = 1; wantUp >= 0; --wantUp)
    for (const kwNetInterface& n : list)
      if (count < max && (n.up != 0) == (wantUp == 1)) out[count++] = n;
  return count;
}

int DevicesFromList(std::vector<kwNetInterface> list, kwNetInterface* out, int max) {
  // Sorts its own copy, leaving a test list in its order for the adapter probe. The order is by
  // bytes: "eth10" comes before "eth2".
  std::sort(list.begin(), list.end(),
            [](const kwNetInterface& a, const kwNetInterface& b) { return std::strcmp(a.name, b.name) < 0; });
  int count = 0;
  for (const kwNetInterface& n : list)
    if (count < max) out[count++] = n;
  return count;
}

}  // namespace

int kwProbeAdapterAddresses(kwNetInterface* out, int max) {
  if (max <= 0) return 0;
  NetSource& net = Net();
  std::lock_guard<std::mutex> hold(net.lock);
  if (net.fake) return AdaptersFromList(net.list, out, max);
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  std::vector<kwNetInterface> found;
  for (struct ifaddrs* a = list; a; a = a->ifa_next) {
    // getifaddrs gives an entry per address, so an interface may appear several times; the
    // AF_PACKET entry is the one carrying the hardware address.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
    const struct sockaddr_ll* link = reinterpret_cast<const struct sockaddr_ll*>(a->ifa_addr);
    kwNetInterface n = {};
    if (link->sll_halen != 6 || !SetName(&n, a->ifa_name)) continue;
    std::memcpy(n.address, link->sll_addr, 6);
    n.up = (a->ifa_flags & IFF_UP) ? 1 : 0;
    // The result is ignored on purpose: an interface without a matching entry stays in the list as
    // virtual. The loopback flag from getifaddrs then overrides that kind.
    DescribeFromSys(net.dir, net.dir == kSysNetDir, &n);
    if (a->ifa_flags & IFF_LOOPBACK) n.kind = kwNetLoopback;
    found.push_back(n);
  }
  freeifaddrs(list);
  return AdaptersFromList(found, out, max);
}

int kwProbeDeviceAddresses(kwNetInterface* out, int max) {
  if (max <= 0) return 0;
  NetSource& net = Net();
  std::lock_guard<std::mutex> hold(net.lock);
  if (net.fake) return DevicesFromList(net.list, out, max);
  DIR* dir = opendir(net.dir.c_str());
  if (!dir) return 0;
  std::vector<kwNetInterface> found;
  while (struct dirent* e = readdir(dir)) {
    kwNetInterface n = {};
    if (e->d_name[0] == '.' || !SetName(&n, e->d_name)) continue;
    const std::string base = net.dir + "/" + n.name;
    // Names without a readable six-byte address are passed over here, before anything else is read
    // about them.
    if (!ParseMac(ReadText((base + "/address").c_str(), 64), n.address)) continue;
    n.up = (ReadNumber(base + "/flags", 0) & IFF_UP) ? 1 : 0;
    if (!DescribeFromSys(net.dir, net.dir == kSysNetDir, &n)) continue;  // not this namespace's
    found.push_back(n);
  }
  closedir(dir);
  return DevicesFromList(found, out, max);
}

void kwProbeSetNetInterfaces(const kwNetInterface* list, int count) {
  NetSource& net = Net();
  std::lock_guard<std::mutex> hold(net.lock);
  // The pointer alone switches the source: a non-null list with a count of 0 or less means a
  // machine with no interfaces.
  net.fake = list != nullptr;
  net.list.assign(list, list ? list + (count > 0 ? count : 0) : list);
}

void kwProbeSetNetDir(const char* dir) {
  NetSource& net = Net();
  std::lock_guard<std::mutex> hold(net.lock);
  // The probes compare this text with kSysNetDir to decide whether to ask the driver and check the
  // namespace. The folder has no effect while a test list is set.
  net.dir = dir ? dir : kSysNetDir;
}

std::string kwProbeMachineSeed() {
  std::string seed = ReadText("/etc/machine-id", 256);
  if (seed.empty()) seed = ReadText("/var/lib/dbus/machine-id", 256);
  if (seed.empty()) {
    char host[256] = "";
    // The last byte is left out of the size, so the zero-filled array stays terminated even if the
    // name is cut; on failure the seed is "". Text from the files above is returned with its line
    // end.
    gethostname(host, sizeof host - 1);
    seed = host;
  }
  return seed;
}
