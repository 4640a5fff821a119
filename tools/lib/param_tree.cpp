// The binary parameter-file writer shared by the data tools.
#include <cstring>

#include "tools/lib/tool_lib.h"

namespace tools {

// Builds parameter trees and writes them as bytes: a text header, then the root node with its
// children nested in its content. WriteParamTree checks the pad and writes the header, and
// WriteNode calls itself for the children. A reference from AddChild or AddData stays good when
// siblings are added, since each node has its own allocation.
ParamNode& ParamNode::AddChild(const std::string& childName) {
  children.push_back(std::make_unique<ParamNode>());
  children.back()->name = childName;
  return *children.back();
}

ParamNode& ParamNode::AddData(const std::string& childName, std::vector<uint8_t> bytes) {
  ParamNode& node = AddChild(childName);
  node.isData = true;
  node.data = std::move(bytes);
  return node;
}

namespace {

// With pad 4, 13 becomes 16 and 12 stays 12.
size_t RoundUp(size_t n, size_t pad) { return (n + pad - 1) / pad * pad; }

int CountNodes(const ParamNode& n) {
  int count = 1;
  for (const auto& c : n.children) count += CountNodes(*c);
  return count;
}

void AppendRecord(std::vector<uint8_t>& out, const std::string& name, const std::string& value, size_t pad) {
  size_t start = out.size();
  // Four length bytes, then name and value with a NUL each: _Name with the value Sprite takes 4 +
  // 6 + 7 = 17 bytes, padded to 20. The zeros from resize serve as the NULs and the padding.
  size_t length = RoundUp(4 + name.size() + 1 + value.size() + 1, pad);
  out.resize(start + length, 0);
  uint32_t next = (uint32_t)length;
  for (int i = 0; i < 4; ++i) out[start + i] = (uint8_t)(next >> (8 * i));
  std::memcpy(&out[start + 4], name.data(), name.size());
  std::memcpy(&out[start + 4 + name.size() + 1], value.data(), value.size());
}

bool CheckRecord(const std::string& node, const std::string& key, const std::string& value, std::string& error) {
  if (key.size() + value.size() + 2 > kParamRecordText) {
    error = "node " + node + ": key " + key + " and its value pass " + std::to_string(kParamRecordText - 2) +
            " characters";
    return false;
  }
  if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
    error = "node " + node + ": key " + key + " holds a NUL";
    return false;
  }
  return true;
}

// Writes the node; its content size comes from its children or its data.
bool WriteNode(const ParamNode& n, size_t pad, std::vector<uint8_t>& out, std::string& error) {
  // The content is gathered in a buffer of its own first, since _Size stands ahead of it and needs
  // its length.
  std::vector<uint8_t> content;
  if (n.isData) {
    content = n.data;
  } else {
    for (const auto& c : n.children)
      if (!WriteNode(*c, pad, content, error)) return false;
  }
  if (content.size() > 0x7FFFFFFFu) {
    error = "node " + n.name + " holds more than 2 GB";
    return false;
  }
  // The checks come before the first append, so a refused node adds nothing of its own to out.
  if (!CheckRecord(n.name, "_Name", n.name, error)) return false;
  for (const auto& p : n.params)
    if (!CheckRecord(n.name, p.first, p.second, error)) return false;
  size_t start = out.size();
  AppendRecord(out, "_Size", std::to_string(content.size()), pad);
  AppendRecord(out, "_Type", n.isData ? "1" : "0", pad);
  AppendRecord(out, "_Name", n.name, pad);
  for (const auto& p : n.params) AppendRecord(out, p.first, p.second, pad);
  out.resize(out.size() + 4, 0);  // the end record
  // Counted from the node's own start; with pad 16 the end record therefore takes 16 bytes.
  out.resize(start + RoundUp(out.size() - start, pad), 0);
  out.insert(out.end(), content.begin(), content.end());
  return true;
}

}  // namespace

bool WriteParamTree(const ParamNode& root, size_t pad, std::vector<uint8_t>& out, std::string& error) {
  if (pad < 4 || pad > 256 || pad % 4 != 0) {
    error = "the pad is a multiple of 4 from 4 to 256";
    return false;
  }
  std::string header = "_Version_=2.0 _Pad=" + std::to_string(pad) + " _NbNode=" + std::to_string(CountNodes(root));
  out.assign(header.begin(), header.end());
  // Spaces fill the header so that it ends, NUL included, on a multiple of the pad: with pad 4 and
  // 3 nodes its 30 characters get one space, and the NUL makes 32.
  out.resize(RoundUp(out.size() + 1, pad) - 1, ' ');
  out.push_back(0);
  return WriteNode(root, pad, out, error);
}

}  // namespace tools
