// script_builder: compiles a scene script's text into the byte code the
// "Script" task runs ("<name>.bin").
//
//   script_builder SOURCE OUTPUT
//   script_builder --random SEED [--entities N] [--commands M] SOURCE_OUT
//
// Source, one item a line ("#" starts a comment; quoted words may hold blanks):
//   entity NAME [NAME2 [NAME3]] [PARAMS]   an entity: names, then its parameter text
//                                           ("key=value ..."); "" for an empty word
//   COMMAND OPERANDS... [{]                 a command; "{" opens its block, "}" closes it
// Entities come first, then the outermost block (its operands are never read, so
// it takes none). Commands by name, with their operands:
//   block program(u16) halt stop wait finish mark(e) skip place(e text x y)
//   move(e|target dx dy) play(e text) flip(e flag) show(e flag) quarter(text x y)
//   say(text) break scene dialog(e text...) ask(e text) choice choose(e key)
//   case(label) newtask(ini name) notify(text) set(e key value)
// or "op N" followed by typed operands u8:V u16:V s16:V text:WORD e:ENTITY. An
// entity is a name of the table or "@N" for index N (unchecked, for tests).
// The random mode writes a source of place, move, play, flip, show and set
// commands over entities "Item0".. inside one program block, for property tests.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/tool_lib.h"

namespace {

using Source = tools::SourcePosition;

struct Command {
  const char* name;
  int number;
  const char* operands;  // e entity, E entity or target, t text, T texts to the end, w u16, s s16, b u8
};

const Command kCommands[] = {
    {"block", 0, ""},    {"halt", 1, ""},      {"stop", 2, ""},     {"program", 3, "w"}, {"wait", 4, ""},
    {"finish", 5, ""},   {"mark", 6, "e"},     {"skip", 7, ""},     {"place", 8, "etww"}, {"move", 9, "Ess"},
    {"play", 10, "et"},  {"flip", 11, "eb"},   {"show", 12, "eb"},  {"quarter", 13, "tww"}, {"say", 14, "t"},
    {"break", 15, ""},   {"scene", 16, ""},    {"dialog", 17, "eT"}, {"ask", 18, "et"},  {"choice", 19, ""},
    {"choose", 20, "et"}, {"case", 21, "t"},   {"newtask", 25, "t"}, {"notify", 28, "t"}, {"set", 29, "ett"},
};

struct Compiler {
  explicit Compiler(const std::string& path) : src(path) {}
  Source src;
  std::vector<std::string> entities;
  std::vector<uint8_t> table;
  std::vector<uint8_t> code;
  std::vector<size_t> open;  // start of each open block
  bool outerDone = false;

  void Put8(int v) { code.push_back((uint8_t)v); }
  void Put16(int v) {
    Put8(v & 0xFF);
    Put8((v >> 8) & 0xFF);
  }
  void PutText(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }

  bool Entity(const std::string& word, bool targetAllowed) {
    if (targetAllowed && word == "target") return Put16(0xFFFF), true;
    if (word.size() > 1 && word[0] == '@') {
      int n;
      if (!src.Number(word.substr(1), "entity index", 0, 0xFFFF, n)) return false;
      return Put16(n), true;
    }
    for (size_t i = 0; i < entities.size(); ++i)
      if (entities[i] == word) return Put16((int)i), true;
    return src.Fail("no entity " + word);
  }

  bool Operand(char type, const std::string& word) {
    int n;
    switch (type) {
      case 'e':
      case 'E':
        return Entity(word, type == 'E');
      case 't':
      case 'T':
        return PutText(code, word), true;
      case 'w':
        if (!src.Number(word, "u16 operand", 0, 0xFFFF, n)) return false;
        return Put16(n), true;
      case 's':
        if (!src.Number(word, "s16 operand", -32768, 32767, n)) return false;
        return Put16(n & 0xFFFF), true;
      case 'b':
        if (!src.Number(word, "u8 operand", 0, 255, n)) return false;
        return Put8(n), true;
    }
    return src.Fail("bad operand type");
  }

  bool Typed(const std::string& word) {
    size_t colon = word.find(':');
    if (colon == std::string::npos) return src.Fail("typed operand without type: " + word);
    const std::string type = word.substr(0, colon), value = word.substr(colon + 1);
    if (type == "u8") return Operand('b', value);
    if (type == "u16") return Operand('w', value);
    if (type == "s16") return Operand('s', value);
    if (type == "text") return Operand('t', value);
    if (type == "e") return Operand('e', value);
    return src.Fail("unknown operand type " + type);
  }

  bool Close() {
    if (open.empty()) return src.Fail("\"}\" without a block");
    size_t start = open.back();
    open.pop_back();
    size_t length = code.size() - start;
    if (open.empty()) {
      if (length > 0xFFFFFFFFu) return src.Fail("script too long");
      for (int i = 0; i < 4; ++i) code[start + 1 + i] = (uint8_t)(length >> (8 * i));
      outerDone = true;
    } else {
      if (length > 0xFFFF) return src.Fail("block longer than 65535 bytes");
      code[start + 1] = (uint8_t)length;
      code[start + 2] = (uint8_t)(length >> 8);
    }
    return true;
  }

  bool Line(const std::vector<std::string>& words) {
    if (words[0] == "}") return words.size() == 1 ? Close() : src.Fail("text after \"}\"");
    if (outerDone) return src.Fail("text after the outermost block");
    if (words[0] == "entity") {
      if (!code.empty()) return src.Fail("entities come before the commands");
      if (words.size() < 2 || words.size() > 5) return src.Fail("entity NAME [NAME2 [NAME3]] [PARAMS]");
      if (entities.size() == 0xFFFF) return src.Fail("too many entities");
      entities.push_back(words[1]);
      for (size_t i = 1; i < 5; ++i) PutText(table, i < words.size() ? words[i] : "");
      return true;
    }
    bool block = words.back() == "{";
    size_t last = block ? words.size() - 1 : words.size();
    int number = -1;
    const char* operands = nullptr;
    size_t first = 1;
    if (words[0] == "op") {
      if (last < 2 || !src.Number(words[1], "command number", 0, 255, number)) return src.Fail("op N [OPERANDS]");
      first = 2;
    } else {
      for (const Command& c : kCommands)
        if (words[0] == c.name) number = c.number, operands = c.operands;
      if (number < 0) return src.Fail("unknown command " + words[0]);
    }
    const bool outer = open.empty();
    if (outer && !code.empty()) return src.Fail("one outermost block");
    size_t start = code.size();
    Put8(number);
    Put16(0);
    if (outer) Put16(0);  // the outermost length is 32-bit
    open.push_back(start);
    if (!outer) {
      std::string ops = operands ? operands : "";
      size_t k = first;
      for (size_t i = 0; operands && i < ops.size(); ++i) {
        if (ops[i] == 'T') {
          for (; k < last; ++k)
            if (!Operand('T', words[k])) return false;
          break;
        }
        if (k >= last) return src.Fail(std::string(words[0]) + ": missing operand");
        if (!Operand(ops[i], words[k++])) return false;
      }
      if (!operands)
        for (; k < last; ++k)
          if (!Typed(words[k])) return false;
      if (k < last) return src.Fail(std::string(words[0]) + ": too many operands");
    } else if (last > first) {
      return src.Fail("the outermost block takes no operands");
    }
    if (outer && !block) return src.Fail("the outermost command must open a block");
    return block ? true : Close();
  }

  bool Compile(const std::string& text, std::vector<uint8_t>& out) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      ++src.line;
      std::vector<std::string> words;
      if (!src.Words(line, words)) return false;
      if (words.empty()) continue;
      if (!Line(words)) return false;
    }
    if (!open.empty()) return src.Fail("block not closed");
    if (!outerDone) return src.Fail("no outermost block");
    out.clear();
    out.push_back((uint8_t)entities.size());
    out.push_back((uint8_t)(entities.size() >> 8));
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), code.begin(), code.end());
    return true;
  }
};

std::string RandomSource(unsigned seed, int entityCount, int commands) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
  std::ostringstream out;
  out << "# random script, seed " << seed << "\n";
  for (int i = 0; i < entityCount; ++i) out << "entity Item" << i << "\n";
  out << "block {\n";
  const char* keys[] = {"SpeedMax", "FlipX", "HeightHestal", "DeactivateDistance"};
  for (int c = 0; c < commands; ++c) {
    const std::string e = "Item" + std::to_string(pick(entityCount));
    switch (pick(6)) {
      case 0:
        out << "place " << e << " Village " << pick(1000) << " " << pick(1000) << "\n";
        break;
      case 1:
        out << "move " << (pick(5) ? e : std::string("target")) << " " << pick(201) - 100 << " " << pick(201) - 100
            << "\n";
        break;
      case 2:
        out << "play " << e << " Walk" << pick(3) << "\n";
        break;
      case 3:
        out << "flip " << e << " " << pick(2) << "\n";
        break;
      case 4:
        out << "show " << e << " " << pick(2) << "\n";
        break;
      default: {
        const char* key = keys[pick(4)];
        int value = std::string(key) == "FlipX" ? pick(2) : pick(401) - 200;
        out << "set " << e << " " << key << " " << value << "\n";
      }
    }
  }
  out << "}\n";
  return out.str();
}

int Usage() {
  std::fprintf(stderr,
               "usage: script_builder SOURCE OUTPUT\n"
               "       script_builder --random SEED [--entities N] [--commands M] SOURCE_OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--random") {
    if (args.size() < 3) return Usage();
    unsigned seed = (unsigned)std::strtoul(args[1].c_str(), nullptr, 10);
    int entities = 4, commands = 40;
    size_t i = 2;
    for (; i + 1 < args.size(); i += 2) {
      if (args[i] == "--entities")
        entities = std::atoi(args[i + 1].c_str());
      else if (args[i] == "--commands")
        commands = std::atoi(args[i + 1].c_str());
      else
        return Usage();
    }
    if (i + 1 != args.size() || entities < 1 || entities > 1000 || commands < 0 || commands > 100000) return Usage();
    const std::string text = RandomSource(seed, entities, commands);
    std::string error;
    if (!tools::WriteFileAtomic(args[i], std::vector<uint8_t>(text.begin(), text.end()), error)) {
      std::fprintf(stderr, "script_builder: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (args.size() != 2) return Usage();
  std::vector<uint8_t> bytes;
  if (!tools::ReadFile(args[0], bytes)) {
    std::fprintf(stderr, "script_builder: cannot read %s\n", args[0].c_str());
    return 1;
  }
  Compiler compiler(args[0]);
  std::vector<uint8_t> out;
  if (!compiler.Compile(std::string(bytes.begin(), bytes.end()), out)) {
    std::fprintf(stderr, "script_builder: %s\n", compiler.src.error.c_str());
    return 1;
  }
  std::string error;
  if (!tools::WriteFileAtomic(args[1], out, error)) {
    std::fprintf(stderr, "script_builder: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
