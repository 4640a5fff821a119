// Whole-file input and output of the data tools, and reading their source lines.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/platform.h"
#include "tools/lib/tool_lib.h"

namespace tools {

// Reads whole files, replaces files through a temporary one, and splits the tools' source lines
// into words and numbers. WriteFileList and WriteDepFile build their text in memory and hand it to
// WriteFileAtomic, so the writers here share the failure messages made by WriteFailure. ReadFile
// gives false both when the file does not open and when reading breaks off, and in the latter case
// bytes may hold a part of it.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

namespace {
// Why a replacing write failed, for "cannot write PATH: ...".
std::string WriteFailure(int step, int why, const char* used) {
  const std::string reason = std::string(" (") + std::strerror(why) + ")";
  switch (step) {
    case kwDiskWriteCreate:
      if (why == EEXIST)
        return std::string("every temporary name beside it is taken (the last, ") + used + ", by " +
               kwDiskEntryName(kwDiskEntryAt(used)) + ")";
      return std::string("its temporary file ") + used + " cannot be made" + reason;
    case kwDiskWriteData: return "the bytes cannot be written" + reason;
    case kwDiskWriteFlush: return "the bytes cannot be flushed to the disk" + reason;
    case kwDiskWriteClose: return "its temporary file cannot be closed" + reason;
    default: return std::string("its temporary file ") + used + " cannot take its name" + reason;
  }
}
}  // namespace

bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  const std::string temp = path + ".tmp";
  // Zero-filled, so it reads as an empty text if the call leaves no name in it.
  std::vector<char> used(temp.size() + 48, 0);
  int why = 0;
  const int step = kwDiskWriteReplacing(path.c_str(), temp.c_str(), bytes.data(), bytes.size(), nullptr, &why,
                                        used.data(), used.size());
  if (step == kwDiskWriteDone) return true;
  error = "cannot write " + path + ": " + WriteFailure(step, why, used.data());
  return false;
}

// The slash stays on, so directory and file name join without adding one; a bare name gives an
// empty directory.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string FileName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// dir must be empty or end in a slash, as DirectoryOf returns it.
std::string Relative(const std::string& dir, const std::string& path) {
  return (!path.empty() && path[0] == '/') ? path : dir + path;
}

bool WriteFileList(const std::string& path, const std::vector<std::string>& files, std::string& error) {
  const std::string dir = DirectoryOf(path);
  std::string text;
  // A file below the list's own directory is named from there: in "out/a.lst", "out/hud_0.png"
  // becomes "hud_0.png".
  for (const std::string& f : files)
    text += (!dir.empty() && f.compare(0, dir.size(), dir) == 0 ? f.substr(dir.size()) : f) + "\n";
  return WriteFileAtomic(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

namespace {
// Make's escapes for a path in a rule.
std::string MakePath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}
}  // namespace

bool WriteDepFile(const std::string& path, const std::string& target, const std::vector<std::string>& inputs,
                  std::string& error) {
  std::string text = MakePath(target) + ":";
  for (const std::string& in : inputs) text += " \\\n  " + MakePath(in);
  text += "\n";
  return WriteFileAtomic(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

// Blanks, "=" and quotes end a bare word, so the line size=3 "a b" # x gives the words size, =, 3
// and a b.
bool SourcePosition::Words(const std::string& text, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '=') {
      words.push_back("=");
      ++i;
    } else if (c == '"') {
      size_t end = text.find('"', i + 1);
      if (end == std::string::npos) return Fail("unterminated quoted text");
      words.push_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      // "#" is not among the stops: it opens a comment at the start of a word but stays part of
      // one such as a#b.
      size_t end = text.find_first_of(" \t\r=\"", i);
      if (end == std::string::npos) end = text.size();
      words.push_back(text.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

bool SourcePosition::Number(const std::string& word, const char* what, long min, long max, int& out) {
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so 12x fails on *end, while an empty word
  // would pass as 0 and needs its own test. min and max must lie within int, as the cast below
  // does not check.
  if (word.empty() || *end != '\0' || v < min || v > max)
    return Fail(std::string(what) + " \"" + word + "\" is not a whole number from " + std::to_string(min) + " to " +
                std::to_string(max));
  out = (int)v;
  return true;
}

}  // namespace tools
