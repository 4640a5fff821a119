// Network interface sets of a few machines, as the probes would list them (in
// the system's order), for the player's identity: one laptop seen with its
// cable and Wi-Fi up or down, a container's bridge and veth up, addresses set
// by hand or randomised; machines of virtual interfaces only, and one with
// none. Each set names the identity it must give and the one the earlier rule
// (the first interface up) gave, under which an old save was made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace identity_test {

struct Mac {
  uint8_t b[6];
};

inline kwNetInterface Interface(const char* name, int kind, int up, Mac address, int hasPermanent = 0,
                                Mac permanent = {}) {
  kwNetInterface n = {};
  std::strncpy(n.name, name, sizeof n.name - 1);
  n.kind = kind;
  n.up = up;
  std::memcpy(n.address, address.b, 6);
  n.hasPermanent = hasPermanent;
  std::memcpy(n.permanent, permanent.b, 6);
  return n;
}

const Mac kEth0 = {{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x01}};
const Mac kWlan0 = {{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x02}};
const Mac kWlanRandom = {{0x3a, 0x9f, 0x10, 0x44, 0x21, 0x07}};  // a Wi-Fi address randomised per network
const Mac kEthSet = {{0x02, 0x00, 0x00, 0xaa, 0xbb, 0xcc}};      // a cable address set by hand
const Mac kDocker = {{0x02, 0x42, 0xac, 0x11, 0x00, 0x01}};
const Mac kVeth = {{0x7e, 0x11, 0x22, 0x33, 0x44, 0x55}};
const Mac kVirbr = {{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}};
const Mac kZero = {};

inline kwNetInterface Lo() { return Interface("lo", kwNetLoopback, 1, kZero); }
inline kwNetInterface Eth0(int up) { return Interface("eth0", kwNetPhysical, up, kEth0, 1, kEth0); }
inline kwNetInterface Wlan0(int up) { return Interface("wlan0", kwNetPhysical, up, kWlan0, 1, kWlan0); }
inline kwNetInterface Docker0(int up) { return Interface("docker0", kwNetVirtual, up, kDocker); }
inline kwNetInterface Veth(int up) { return Interface("veth1a2b3c", kwNetVirtual, up, kVeth); }
inline kwNetInterface Virbr0(int up) { return Interface("virbr0", kwNetVirtual, up, kVirbr); }

inline std::string Text(const Mac& m) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m.b[0], m.b[1], m.b[2], m.b[3], m.b[4], m.b[5]);
  return text;
}

struct InterfaceSet {
  const char* what;
  std::vector<kwNetInterface> interfaces;
  std::string identity;  // the address text it must give; "" for the stand-in
  std::string earlier;   // the address text of the earlier rule; "" for the stand-in
};

// The laptop: cable and Wi-Fi of its own, a docker and a libvirt bridge made
// once and kept, a container's veth now and then.
inline InterfaceSet CableUp() {
  return {"cable up", {Lo(), Eth0(1), Wlan0(0), Docker0(0), Virbr0(0)}, Text(kEth0), Text(kEth0)};
}
inline InterfaceSet WifiUp() {
  return {"Wi-Fi up, cable down", {Lo(), Eth0(0), Wlan0(1), Docker0(0)}, Text(kEth0), Text(kWlan0)};
}
inline InterfaceSet BothUpWifiFirst() {
  return {"both up, Wi-Fi listed first", {Lo(), Wlan0(1), Eth0(1), Docker0(0)}, Text(kEth0), Text(kWlan0)};
}
inline InterfaceSet BridgeUp() {
  return {"the docker bridge up, both down", {Lo(), Eth0(0), Wlan0(0), Docker0(1)}, Text(kEth0), Text(kDocker)};
}
inline InterfaceSet VethUpFirst() {
  return {"a container's veth up before the cable", {Veth(1), Lo(), Eth0(1), Wlan0(1), Docker0(1)}, Text(kEth0),
          Text(kVeth)};
}
inline InterfaceSet LibvirtUp() {
  return {"the libvirt bridge up, the others down", {Lo(), Virbr0(1), Wlan0(0), Eth0(0), Docker0(0)}, Text(kEth0),
          Text(kVirbr)};
}
inline InterfaceSet AllDown() {
  return {"everything down", {Lo(), Wlan0(0), Eth0(0), Docker0(0), Veth(0)}, Text(kEth0), Text(kWlan0)};
}
inline InterfaceSet WifiRandom() {
  return {"Wi-Fi up with a random address",
          {Lo(), Eth0(0), Interface("wlan0", kwNetPhysical, 1, kWlanRandom, 1, kWlan0), Docker0(0)}, Text(kEth0),
          Text(kWlanRandom)};
}
inline InterfaceSet CableSetByHand() {
  return {"cable up with an address set by hand",
          {Lo(), Interface("eth0", kwNetPhysical, 1, kEthSet, 1, kEth0), Wlan0(1), Docker0(0)}, Text(kEth0),
          Text(kEthSet)};
}
// A cable whose permanent address the kernel does not give: the Wi-Fi names the machine.
inline InterfaceSet CableNoPermanent() {
  return {"cable without its permanent address known",
          {Lo(), Interface("eth0", kwNetPhysical, 1, kEthSet), Wlan0(0), Docker0(0)}, Text(kWlan0), Text(kEthSet)};
}

inline std::vector<InterfaceSet> LaptopSets() {
  return {CableUp(), WifiUp(), BothUpWifiFirst(), BridgeUp(), VethUpFirst(),
          LibvirtUp(), AllDown(), WifiRandom(), CableSetByHand(), CableNoPermanent()};
}

// Machines of their own.
inline std::vector<InterfaceSet> OtherMachineSets() {
  return {
      {"virtual interfaces only", {Lo(), Veth(1), Docker0(1)}, "", Text(kVeth)},
      {"virtual interfaces only, all down", {Lo(), Veth(0), Docker0(0)}, "", Text(kDocker)},
      {"Wi-Fi with a random address and none known", {Lo(), Interface("wlan0", kwNetPhysical, 1, kWlanRandom)},
       "", Text(kWlanRandom)},
      {"loopback alone", {Lo()}, "", ""},
      {"no interface", {}, "", ""},
  };
}

}  // namespace identity_test
