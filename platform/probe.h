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

// Up to `max` six-byte hardware addresses of the network interfaces other than
// loopback: those that are up first, then the others, each in the system's
// order. -> how many were written.
int kwProbeAdapterAddresses(uint8_t (*out)[6], int max);
// The same read from each device's "address" file, devices by name; -> count.
int kwProbeDeviceAddresses(uint8_t (*out)[6], int max);
// A text that names this machine and stays the same across runs: the machine
// identifier, else the host name; "" when neither is known.
std::string kwProbeMachineSeed();
