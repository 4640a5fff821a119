// dico_builder: writes dictionary files of the engine's format from a UTF-8
// text source.
//
//   dico_builder -o OUTPUT.bin SOURCE            one file holding every language
//   dico_builder --split -o PREFIX SOURCE        PREFIX<CODE>.bin per language
//
// Source: "#" starts a comment line; blank lines are skipped. One line
//   @languages FR EN IT SP GE NL
// names the languages (codes FR EN IT SP PO GE DA NO SW NL) in the order of the
// columns; then one line per key, in the order the file keeps:
//   TR001 | Jouer | Play | ...
// Keys have 1 to 7 letters, digits or "_". Texts are trimmed; a text in double
// quotes keeps its blanks. Escapes: \\ \| \" \n \t. Texts are stored in CP1252:
// a character the code page lacks is an error.
//
// The one-file form stores the languages in the engine's order (FR first) up to
// the last one the source has, since the engine selects a language by its
// index there; a language missing in between gets the first column's text.
// Outputs are written to a temporary file and renamed into place.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "tools/lib/tool_lib.h"

namespace {

struct Row {
  std::string key;
  std::vector<std::string> texts;  // CP1252, one per source column
};

struct Source {
  std::vector<int> languages;  // engine index of each column
  std::vector<Row> rows;
};

bool g_failed = false;

void Error(const std::string& where, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", where.c_str(), line, what.c_str());
  g_failed = true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// UTF-8 to CP1252; false (with the reason) for bad UTF-8 or a missing character.
bool ToCp1252(const std::string& in, std::string& out, std::string& why) {
  out.clear();
  for (size_t i = 0; i < in.size();) {
    unsigned char c = (unsigned char)in[i];
    uint32_t cp;
    int more;
    if (c < 0x80) {
      cp = c, more = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, more = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, more = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, more = 3;
    } else {
      why = "bad UTF-8";
      return false;
    }
    if (more > 0 && i + more >= in.size()) {
      why = "UTF-8 sequence cut off";
      return false;
    }
    for (int k = 1; k <= more; ++k) {
      unsigned char d = (unsigned char)in[i + k];
      if ((d & 0xC0) != 0x80) {
        why = "bad UTF-8";
        return false;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      why = "bad UTF-8";
      return false;
    }
    int byte = kwCp1252FromUnicode(cp);
    if (byte < 0) {
      char text[64];
      std::snprintf(text, sizeof text, "U+%04X has no CP1252 code", (unsigned)cp);
      why = text;
      return false;
    }
    out.push_back((char)byte);
    i += more + 1;
  }
  return true;
}

// Splits a line at unescaped "|" into trimmed, unescaped fields.
bool SplitFields(const std::string& line, std::vector<std::string>& fields, std::string& why) {
  fields.clear();
  size_t i = 0;
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::string field;
    bool quoted = i < line.size() && line[i] == '"';
    if (quoted) ++i;
    size_t keep = 0;  // length of the field up to its last kept character
    bool closed = false;
    while (i < line.size()) {
      char c = line[i];
      if (c == '\\') {
        if (i + 1 >= line.size()) {
          why = "backslash at the end of the line";
          return false;
        }
        char e = line[i + 1];
        switch (e) {
          case '\\': case '|': case '"': field.push_back(e); break;
          case 'n': field.push_back('\n'); break;
          case 't': field.push_back('\t'); break;
          default: why = std::string("unknown escape \\") + e; return false;
        }
        keep = field.size();
        i += 2;
        continue;
      }
      if (quoted && c == '"') {
        closed = true;
        keep = field.size();
        ++i;
        break;
      }
      if (!quoted && c == '|') break;
      field.push_back(c);
      if (quoted || !IsBlank(c)) keep = field.size();
      ++i;
    }
    if (quoted) {
      if (!closed) {
        why = "unterminated quote";
        return false;
      }
      while (i < line.size() && IsBlank(line[i])) ++i;
      if (i < line.size() && line[i] != '|') {
        why = "text after a closing quote";
        return false;
      }
    }
    field.resize(keep);
    fields.push_back(field);
    if (i >= line.size()) return true;
    ++i;  // the "|"
  }
}

bool ValidKey(const std::string& key) {
  if (key.empty() || key.size() >= (size_t)kwDICO_KEY_SIZE) return false;
  for (char c : key)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool ReadSource(const std::string& path, Source& source) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "dico_builder: cannot open %s\n", path.c_str());
    return false;
  }
  std::string line;
  int number = 0;
  std::vector<std::string> fields;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start == line.size() || line[start] == '#') continue;
    if (line.compare(start, 10, "@languages") == 0) {
      if (!source.languages.empty()) Error(path, number, "second @languages line");
      size_t at = start + 10;
      while (at < line.size()) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        size_t end = at;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        if (end == at) break;
        std::string code = line.substr(at, end - at);
        int index = kwDicoLanguageIndex(code.c_str());
        if (index < 0) Error(path, number, "unknown language " + code);
        for (int known : source.languages)
          if (known == index && index >= 0) Error(path, number, "language " + code + " twice");
        source.languages.push_back(index);
        at = end;
      }
      if (source.languages.empty()) Error(path, number, "@languages names no language");
      continue;
    }
    if (source.languages.empty()) {
      Error(path, number, "a key before the @languages line");
      return false;
    }
    std::string why;
    if (!SplitFields(line, fields, why)) {
      Error(path, number, why);
      continue;
    }
    Row row;
    row.key = fields[0];
    if (!ValidKey(row.key)) {
      Error(path, number, "bad key \"" + row.key + "\"");
      continue;
    }
    for (const Row& other : source.rows)
      if (other.key == row.key) Error(path, number, "key " + row.key + " twice");
    if (fields.size() != source.languages.size() + 1) {
      Error(path, number, "key " + row.key + ": " + std::to_string(fields.size() - 1) + " texts for " +
                              std::to_string(source.languages.size()) + " languages");
      continue;
    }
    for (size_t k = 1; k < fields.size(); ++k) {
      std::string text;
      if (!ToCp1252(fields[k], text, why)) Error(path, number, "key " + row.key + ": " + why);
      row.texts.push_back(text);
    }
    source.rows.push_back(row);
  }
  if (source.languages.empty()) Error(path, number, "no @languages line");
  return !g_failed;
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = (uint8_t)(v >> (8 * i));
}

// One file of the engine's layout; texts[k] of every row in column order.
bool BuildFile(const Source& source, const std::vector<int>& columns, std::vector<uint8_t>& out) {
  const size_t table = kwDICO_HEADER + kwDICO_ENTRY * source.rows.size();
  out.assign(table, 0);
  Put32(out, 0, (uint32_t)source.rows.size());
  Put32(out, 4, (uint32_t)columns.size());
  for (size_t i = 0; i < source.rows.size(); ++i) {
    const Row& row = source.rows[i];
    size_t entry = kwDICO_HEADER + kwDICO_ENTRY * i;
    std::memcpy(&out[entry], row.key.data(), row.key.size());
    if (out.size() > UINT32_MAX) return false;
    Put32(out, entry + kwDICO_KEY_SIZE, (uint32_t)out.size());
    for (int column : columns) {
      const std::string& text = row.texts[column];
      out.insert(out.end(), text.begin(), text.end());
      out.push_back(0);
    }
  }
  return out.size() <= UINT32_MAX;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (tools::WriteFileAtomic(path, bytes, error)) return true;
  std::fprintf(stderr, "dico_builder: %s\n", error.c_str());
  return false;
}

int Usage() {
  std::fprintf(stderr, "usage: dico_builder [--split] -o OUTPUT SOURCE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool split = false;
  std::string output, input;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--split") {
      split = true;
    } else if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
      input = arg;
    } else {
      return Usage();
    }
  }
  if (output.empty() || input.empty()) return Usage();
  Source source;
  if (!ReadSource(input, source)) return 1;

  std::vector<uint8_t> bytes;
  if (split) {
    for (size_t column = 0; column < source.languages.size(); ++column) {
      if (!BuildFile(source, {(int)column}, bytes)) return 1;
      if (!WriteFile(output + kwDicoLanguageCode(source.languages[column]) + ".bin", bytes)) return 1;
    }
    return 0;
  }
  // Engine order: column of each language index up to the last present, the
  // first column standing in for a missing one.
  int last = 0;
  for (int index : source.languages)
    if (index > last) last = index;
  std::vector<int> columns;
  for (int index = 0; index <= last; ++index) {
    int column = 0;
    for (size_t k = 0; k < source.languages.size(); ++k)
      if (source.languages[k] == index) column = (int)k;
    columns.push_back(column);
  }
  if (!BuildFile(source, columns, bytes)) return 1;
  return WriteFile(output, bytes) ? 0 : 1;
}
