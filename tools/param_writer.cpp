// param_writer: turns a readable tree source into a binary parameter file.
//
//   param_writer [--pad N] SOURCE OUTPUT
//
// Source, one item a line ("#" starts a comment line):
//   Name {            a node (its "_Name"); a name with blanks is written in quotes
//     Key = value     a parameter: the rest of the line, or a quoted text ("\"" and "\\")
//     @data "file"    makes the node a data node holding the file's bytes (path relative
//                     to the source); a data node has no child nodes
//   }
// There is one root node. Each node is written with the records "_Size", "_Type" and
// "_Name" first, then its parameters in source order. The output goes to a temporary file
// renamed into place.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kRecordText = 128;  // name, NUL, value, NUL must fit a parameter entry

struct Node {
  std::string name;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::unique_ptr<Node>> children;
  bool isData = false;
  std::vector<uint8_t> data;
  int line = 0;
};

struct Source {
  std::string path;
  std::string dir;
  int line = 0;
  std::string error;

  bool Fail(const std::string& what) {
    error = path + ":" + std::to_string(line) + ": " + what;
    return false;
  }
};

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// A quoted text at the start of s; the rest of the line after it goes to rest.
bool Unquote(Source& src, const std::string& s, std::string& out, std::string& rest) {
  out.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (c == '"') {
      rest = Trim(s.substr(i + 1));
      return true;
    } else {
      out += c;
    }
  }
  return src.Fail("unterminated quoted text");
}

// A name or value: a quoted text, else the whole trimmed text.
bool Word(Source& src, const std::string& s, std::string& out) {
  if (!s.empty() && s[0] == '"') {
    std::string rest;
    if (!Unquote(src, s, out, rest)) return false;
    if (!rest.empty()) return src.Fail("text after the closing quote");
    return true;
  }
  out = s;
  return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool Parse(Source& src, std::unique_ptr<Node>& root) {
  std::ifstream in(src.path);
  if (!in) return src.Fail("cannot be read");
  std::vector<Node*> open;
  std::string raw;
  while (std::getline(in, raw)) {
    ++src.line;
    std::string s = Trim(raw);
    if (s.empty() || s[0] == '#') continue;
    Node* current = open.empty() ? nullptr : open.back();
    if (s == "}") {
      if (!current) return src.Fail("\"}\" without a node");
      open.pop_back();
      continue;
    }
    size_t eq = s.find('=');
    size_t quote = s.find('"');
    bool isParam = eq != std::string::npos && (quote == std::string::npos || eq < quote);
    bool closed = s.size() >= 2 && s.compare(s.size() - 2, 2, "{}") == 0;
    if (!isParam && (s.back() == '{' || closed)) {
      std::string name;
      if (!Word(src, Trim(s.substr(0, s.size() - (closed ? 2 : 1))), name)) return false;
      auto node = std::make_unique<Node>();
      node->name = name;
      node->line = src.line;
      Node* raw_node = node.get();
      if (current) {
        if (current->isData) return src.Fail("a data node has no child nodes");
        current->children.push_back(std::move(node));
      } else {
        if (root) return src.Fail("a second root node");
        root = std::move(node);
      }
      if (!closed) open.push_back(raw_node);
      continue;
    }
    if (!current) return src.Fail("a parameter outside any node");
    if (s.compare(0, 5, "@data") == 0) {
      std::string file;
      if (!Word(src, Trim(s.substr(5)), file)) return false;
      if (!current->children.empty()) return src.Fail("a data node has no child nodes");
      std::string full = (!file.empty() && file[0] == '/') ? file : src.dir + file;
      if (!ReadFile(full, current->data)) return src.Fail("cannot read " + full);
      if (current->data.size() > 0xFFFFFFF0u) return src.Fail(full + " is too large");
      current->isData = true;
      continue;
    }
    if (!isParam) return src.Fail("expected \"Key = value\", \"Name {\" or \"}\"");
    std::string key = Trim(s.substr(0, eq));
    std::string value;
    if (!Word(src, Trim(s.substr(eq + 1)), value)) return false;
    if (key.empty() || key.find_first_of(" \t\"") != std::string::npos)
      return src.Fail("a key is one word");
    if (key == "_Size" || key == "_Type" || key == "_Name")
      return src.Fail(key + " is written by the tool");
    if (key.size() + value.size() + 2 > kRecordText)
      return src.Fail("key and value pass " + std::to_string(kRecordText - 2) + " characters");
    if (value.find('\0') != std::string::npos) return src.Fail("a value holds no NUL");
    for (const auto& p : current->params)
      if (p.first == key) return src.Fail("key " + key + " given twice");
    current->params.emplace_back(key, value);
  }
  if (!open.empty()) {
    src.line = open.back()->line;
    return src.Fail("node " + open.back()->name + " is not closed");
  }
  if (!root) return src.Fail("no root node");
  return true;
}

size_t RoundUp(size_t n, size_t pad) { return (n + pad - 1) / pad * pad; }

int CountNodes(const Node& n) {
  int count = 1;
  for (const auto& c : n.children) count += CountNodes(*c);
  return count;
}

void AppendRecord(std::vector<uint8_t>& out, const std::string& name, const std::string& value, size_t pad) {
  size_t start = out.size();
  size_t length = RoundUp(4 + name.size() + 1 + value.size() + 1, pad);
  out.resize(start + length, 0);
  uint32_t next = (uint32_t)length;
  for (int i = 0; i < 4; ++i) out[start + i] = (uint8_t)(next >> (8 * i));
  std::memcpy(&out[start + 4], name.data(), name.size());
  std::memcpy(&out[start + 4 + name.size() + 1], value.data(), value.size());
}

// Writes the node; its content size comes from its children or its data.
bool WriteNode(const Node& n, size_t pad, std::vector<uint8_t>& out, std::string& error) {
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
  if (n.name.size() + 7 > kRecordText) {
    error = "node name " + n.name + " is too long";
    return false;
  }
  size_t start = out.size();
  AppendRecord(out, "_Size", std::to_string(content.size()), pad);
  AppendRecord(out, "_Type", n.isData ? "1" : "0", pad);
  AppendRecord(out, "_Name", n.name, pad);
  for (const auto& p : n.params) AppendRecord(out, p.first, p.second, pad);
  out.resize(out.size() + 4, 0);  // the end record
  out.resize(start + RoundUp(out.size() - start, pad), 0);
  out.insert(out.end(), content.begin(), content.end());
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: param_writer [--pad N] SOURCE OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  size_t pad = 4;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--pad") {
      if (++i >= argc) return Usage();
      pad = (size_t)std::strtoul(argv[i], nullptr, 10);
      if (pad < 4 || pad > 256 || pad % 4 != 0) {
        std::fprintf(stderr, "param_writer: --pad takes a multiple of 4 from 4 to 256\n");
        return 2;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return Usage();

  Source src;
  src.path = files[0];
  size_t slash = src.path.find_last_of('/');
  src.dir = slash == std::string::npos ? "" : src.path.substr(0, slash + 1);
  std::unique_ptr<Node> root;
  if (!Parse(src, root)) {
    std::fprintf(stderr, "param_writer: %s\n", src.error.c_str());
    return 1;
  }

  std::string header = "_Version_=2.0 _Pad=" + std::to_string(pad) + " _NbNode=" + std::to_string(CountNodes(*root));
  std::vector<uint8_t> out(header.begin(), header.end());
  out.resize(RoundUp(out.size() + 1, pad) - 1, ' ');
  out.push_back(0);
  std::string error;
  if (!WriteNode(*root, pad, out, error)) {
    std::fprintf(stderr, "param_writer: %s\n", error.c_str());
    return 1;
  }

  std::string temp = files[1] + ".tmp";
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "param_writer: cannot write %s\n", temp.c_str());
    return 1;
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  ok = (std::fclose(file) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), files[1].c_str()) != 0) {
    std::remove(temp.c_str());
    std::fprintf(stderr, "param_writer: cannot write %s\n", files[1].c_str());
    return 1;
  }
  return 0;
}
