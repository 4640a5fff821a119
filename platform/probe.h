// What the engine's system information asks of the machine: processor
// identification and counter, processor count, user name, system release,
// memory (the machine's and this process's), and the network interfaces'
// hardware addresses. Linux underneath (/proc, /sys, getifaddrs, cpuid); the
// engine interprets the answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// cpuid's leaf into regs (a, b, c, d); 0 with regs zero on a processor
// without the instruction.
int kwProbeCpuid(uint32_t leaf, uint32_t regs[4]);
// 1 when the processor has cpuid (and with it the cycle counter).
int kwProbeHasCpuid();
// The cycle counter; 0 without one.
uint64_t kwProbeCycles();
// Processors online; at least 1.
uint32_t kwProbeProcessorCount();
// The text of /proc/cpuinfo ("" when unreadable).
std::string kwProbeCpuInfo();

// The login name: the user's passwd entry, else USER, else LOGNAME; "" when none.
std::string kwProbeUserName();
// The system's release file (os-release); "" when none is readable.
std::string kwProbeOSRelease();

// The text of /proc/meminfo ("" when unreadable).
std::string kwProbeMemInfo();
// The kernel's total and free memory in kB; 0 when unknown.
int kwProbeMemoryKb(uint64_t* totalKb, uint64_t* freeKb);
// This process's resident memory in kB (/proc/self/statm); 0 when unknown.
long kwProbeResidentKb();

// Kinds of network interface, as the player's identity tells them apart.
enum kwNetKind {
  kwNetPhysical = 0,  // a device of its own: a "device" link under /sys/class/net
  kwNetVirtual = 1,   // made by software: bridge, veth, tun/tap, wireguard, ...
  kwNetLoopback = 2,
};

// One network interface with a six-byte hardware address.
struct kwNetInterface {
  char name[16];          // the kernel's name (at most 15 characters)
  int kind;               // kwNet*
  int up;                 // 1 when it is up (IFF_UP)
  uint8_t address[6];     // the address it has now
  int hasPermanent;       // 1 when the kernel gives its permanent address
  uint8_t permanent[6];   // ETHTOOL_GPERMADDR, else the address when addr_assign_type says it is the permanent one
};

// Up to `max` interfaces with a six-byte address, loopback included, as the
// system lists them (getifaddrs): those that are up first, then the others,
// each in the system's order; kind and permanent address from /sys. An entry
// of /sys/class/net describes an interface only when its index and address
// are those of this network namespace's interface of that name (under
// `unshare -n` the host's entries stay): one it does not counts as virtual.
// -> how many were written.
int kwProbeAdapterAddresses(kwNetInterface* out, int max);
// The same read from /sys/class/net alone, interfaces by name, only those of
// this network namespace; -> count.
int kwProbeDeviceAddresses(kwNetInterface* out, int max);
// Tests: both probes answer from this list in place of the system (the list's
// order stands for the system's); null puts the system back. The list is copied.
void kwProbeSetNetInterfaces(const kwNetInterface* list, int count);
// Tests: the folder read in place of /sys/class/net (null puts it back). The
// permanent address then comes from addr_assign_type alone.
void kwProbeSetNetDir(const char* dir);
// A text that names this machine and stays the same across runs: the machine
// identifier, else the host name; "" when neither is known.
std::string kwProbeMachineSeed();
