// The readable source of parameter trees that param_writer and sprite_builder read.
#include <fstream>

#include "tools/lib/tool_lib.h"

namespace tools {

namespace {

using Source = SourcePosition;

// Reads a text of nested nodes, parameters and data files into a ParamNode tree. ParseParamSource
// takes it line by line and keeps the open nodes on a stack, so a parameter or child goes to the
// innermost one; Word and Unquote take names and values apart after Trim has cut the blanks around
// them. The first error ends the reading through src.Fail, with src.line at the line concerned.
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
    // A backslash takes the next character as it is: \" gives a quote and \n gives the letter n.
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

}  // namespace

bool ParseParamSource(Source& src, std::unique_ptr<ParamNode>& root, const ParamLineHook* hook) {
  std::ifstream in(src.path);
  if (!in) return src.Fail("cannot be read");
  // Plain pointers stay good while the lists of children grow, since each node is held by its own
  // unique_ptr.
  std::vector<ParamNode*> open;
  std::string raw;
  while (std::getline(in, raw)) {
    ++src.line;
    std::string s = Trim(raw);
    // "#" opens a comment only as the first character of a line; after a value it is part of the
    // value.
    if (s.empty() || s[0] == '#') continue;
    ParamNode* current = open.empty() ? nullptr : open.back();
    if (s == "}") {
      if (!current) return src.Fail("\"}\" without a node");
      open.pop_back();
      continue;
    }
    size_t eq = s.find('=');
    size_t quote = s.find('"');
    // An "=" before the first quote marks a parameter, even if the line ends in a brace: Text = {
    // is a parameter, while "a=b" { opens a node.
    bool isParam = eq != std::string::npos && (quote == std::string::npos || eq < quote);
    bool closed = s.size() >= 2 && s.compare(s.size() - 2, 2, "{}") == 0;
    if (!isParam && (s.back() == '{' || closed)) {
      std::string name;
      if (!Word(src, Trim(s.substr(0, s.size() - (closed ? 2 : 1))), name)) return false;
      auto node = std::make_unique<ParamNode>();
      node->name = name;
      node->line = src.line;
      ParamNode* raw_node = node.get();
      if (current) {
        if (current->isData) return src.Fail("a data node has no child nodes");
        current->children.push_back(std::move(node));
      } else {
        // root must be null on entry, or the first node is refused as a second root.
        if (root) return src.Fail("a second root node");
        root = std::move(node);
      }
      if (!closed) open.push_back(raw_node);
      continue;
    }
    if (!current) return src.Fail("a parameter outside any node");
    // The hook gets its line before the key checks below, so a directive may hold an "=".
    if (hook && *hook && s[0] == '@' && s.compare(0, 5, "@data") != 0) {
      if (!(*hook)(src, *current, s)) return false;
      continue;
    }
    if (s.compare(0, 5, "@data") == 0) {
      std::string file;
      if (!Word(src, Trim(s.substr(5)), file)) return false;
      // The counterpart of the check for child nodes above: a node holds children or data,
      // whichever comes first.
      if (!current->children.empty()) return src.Fail("a data node has no child nodes");
      const std::string full = Relative(src.dir, file);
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
    // The 2 stands for the NULs that end key and value in the written record.
    if (key.size() + value.size() + 2 > kParamRecordText)
      return src.Fail("key and value pass " + std::to_string(kParamRecordText - 2) + " characters");
    if (value.find('\0') != std::string::npos) return src.Fail("a value holds no NUL");
    for (const auto& p : current->params)
      if (p.first == key) return src.Fail("key " + key + " given twice");
    current->params.emplace_back(key, value);
  }
  if (!open.empty()) {
    // Points to the line that opened the innermost unclosed node instead of the end of the file.
    src.line = open.back()->line;
    return src.Fail("node " + open.back()->name + " is not closed");
  }
  if (!root) return src.Fail("no root node");
  return true;
}


}  // namespace tools
