// A small writer of parameter files for the tests: binary or text headers, any pad.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace paramtest {

// When isData is set, Encode writes data as the content and ignores children; otherwise the
// children, encoded in order, are the content.
struct Node {
  std::string name;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<Node> children;
  bool isData = false;
  std::vector<uint8_t> data;
};

inline Node N(const std::string& name, std::vector<std::pair<std::string, std::string>> params = {},
              std::vector<Node> children = {}) {
  Node n;
  n.name = name;
  n.params = std::move(params);
  n.children = std::move(children);
  return n;
}

inline Node Data(const std::string& name, const std::string& bytes) {
  Node n;
  n.name = name;
  n.isData = true;
  n.data.assign(bytes.begin(), bytes.end());
  return n;
}

// Next multiple of pad, with exact multiples kept: for pad 4, 13 gives 16 and 12 stays 12. pad
// must not be 0.
inline size_t RoundUp(size_t n, size_t pad) { return (n + pad - 1) / pad * pad; }

inline void Record(std::vector<uint8_t>& out, const std::string& name, const std::string& value, size_t pad) {
  size_t start = out.size();
  // Offset word, name, NUL, value, NUL: "_Size" with "8" takes 4+5+1+1+1 = 12 bytes, or 32 with
  // pad 32. The zeros from the resize below serve as both NULs and as padding.
  size_t length = RoundUp(4 + name.size() + 1 + value.size() + 1, pad);
  out.resize(start + length, 0);
  for (int i = 0; i < 4; ++i) out[start + i] = (uint8_t)(length >> (8 * i));
  std::memcpy(&out[start + 4], name.data(), name.size());
  std::memcpy(&out[start + 5 + name.size()], value.data(), value.size());
}

// One node: binary records, or (binary false) a text header.
inline void Encode(const Node& n, size_t pad, bool binary, std::vector<uint8_t>& out) {
  // The children are encoded first because _Size, which stands before them, holds their encoded
  // length in bytes.
  std::vector<uint8_t> content;
  if (n.isData)
    content = n.data;
  else
    for (const Node& c : n.children) Encode(c, pad, binary, content);
  size_t start = out.size();
  const std::string size = std::to_string(content.size()), type = n.isData ? "1" : "0";
  if (binary) {
    Record(out, "_Size", size, pad);
    Record(out, "_Type", type, pad);
    Record(out, "_Name", n.name, pad);
    for (const auto& p : n.params) Record(out, p.first, p.second, pad);
    out.resize(out.size() + 4, 0);
  } else {
    std::string text = "_Size=" + size + " _Type=" + type + " _Name=" + n.name;
    for (const auto& p : n.params) text += " " + p.first + "=" + p.second;
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  // Padding counts from this node's start, not the file's. Data content is not padded, so after
  // the 3 bytes "xyz" the next sibling starts off a 4-byte boundary.
  out.resize(start + RoundUp(out.size() - start, pad), 0);
  out.insert(out.end(), content.begin(), content.end());
}

inline int CountNodes(const Node& n) {
  int c = 1;
  for (const Node& k : n.children) c += CountNodes(k);
  return c;
}

// A whole file; header "" gives the usual binary header.
inline std::vector<uint8_t> File(const Node& root, size_t pad = 4, bool binary = true, std::string header = "") {
  if (header.empty())
    header = (binary ? "_Version_=2.0 _Pad=" : "_Version_=1.0 _Pad=") + std::to_string(pad) +
             " _NbNode=" + std::to_string(CountNodes(root));
  std::vector<uint8_t> out(header.begin(), header.end());
  // Fills with spaces up to the last byte, which takes the NUL: 17 characters with pad 4 get two
  // spaces, the NUL lands at 19 and the root starts at 20.
  out.resize(RoundUp(out.size() + 1, pad) - 1, ' ');
  out.push_back(0);
  Encode(root, pad, binary, out);
  return out;
}

}  // namespace paramtest
