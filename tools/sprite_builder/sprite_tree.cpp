// The ".mdl" and ".dol" modes: parameter-file trees in param_writer's source form
// (tools/lib/tool_lib.h, ParseParamSource), with the counts the readers need
// filled in where the source leaves them out:
//   ".mdl": the root's "NbMembers" := the number of "Sprite" nodes;
//   ".dol": the root's "NbAnimatedParts" := the "MemberName" nodes, "NbAnimation" :=
//   the "Anim" nodes, each "Anim"'s "NbFrame" := its "Frame" nodes, each "Frame"'s
//   "NbMember" := its part records.
// A count given in the source is written as given (files that test readers).
// In a ".dol", a "Frame" node is a data node of 18-byte part records, one per line:
//   @part PART [frame = F] [x = X] [y = Y] [angle = A] [depth = D] [alpha = P]
//         [flip_x = 0|1] [flip_y = 0|1] [scale_x = P] [scale_y = P]
// little-endian i16 part, i16 frame (negative: hidden), i16 x, i16 y, u16 angle
// (4096ths of a turn), i8 depth, u8 alpha (percent, default 100), u8 flip x, u8
// flip y, u16 scale x, u16 scale y (percent, default 100).
#include "tools/sprite_builder/sprite_builder.h"

namespace spritebuilder {

namespace {

using Source = tools::SourcePosition;
using tools::ParamNode;

constexpr size_t kPartRecordBytes = 18;

bool Has(const ParamNode& node, const char* key) {
  for (const auto& p : node.params)
    if (p.first == key) return true;
  return false;
}

void SetDefault(ParamNode& node, const char* key, long long value) {
  if (!Has(node, key)) node.Set(key, value);
}

int Count(const ParamNode& node, const std::string& name) {
  int n = node.name == name ? 1 : 0;
  for (const auto& c : node.children) n += Count(*c, name);
  return n;
}

template <typename Visit>
void ForEach(ParamNode& node, const Visit& visit) {
  visit(node);
  for (auto& c : node.children) ForEach(*c, visit);
}

void Put16(std::vector<uint8_t>& out, long long v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

bool PartRecord(Source& src, ParamNode& node, const std::string& line) {
  if (node.name != "Frame") return src.Fail("@part belongs in a \"Frame\" node");
  if (!node.children.empty()) return src.Fail("a \"Frame\" node with part records has no child nodes");
  std::vector<std::string> words;
  if (!src.Words(line, words)) return false;
  long long part = 0;
  if (words.size() < 2 || !Number(src, words[1], "part", -32768, 32767, part)) return false;
  struct Field {
    const char* key;
    long long min, max, value;
  } fields[] = {{"frame", -32768, 32767, 0}, {"x", -32768, 32767, 0},  {"y", -32768, 32767, 0},
                {"angle", 0, 65535, 0},      {"depth", -128, 127, 0},  {"alpha", 0, 255, 100},
                {"flip_x", 0, 255, 0},       {"flip_y", 0, 255, 0},    {"scale_x", 0, 65535, 100},
                {"scale_y", 0, 65535, 100}};
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!Pairs(src, words, 2, pairs)) return false;
  for (const auto& [key, value] : pairs) {
    Field* field = nullptr;
    for (Field& f : fields)
      if (key == f.key) field = &f;
    if (!field) return src.Fail("unknown key " + key);
    if (!Number(src, value, field->key, field->min, field->max, field->value)) return false;
  }
  std::vector<uint8_t>& out = node.data;
  Put16(out, part);
  for (int i = 0; i < 4; ++i) Put16(out, fields[i].value);  // frame, x, y, angle
  for (int i = 4; i < 8; ++i) out.push_back(static_cast<uint8_t>(fields[i].value));  // depth, alpha, flips
  Put16(out, fields[8].value);
  Put16(out, fields[9].value);
  node.isData = true;
  return true;
}

int Build(const std::string& source, const std::string& output, bool animationSet) {
  Source src(source);
  std::unique_ptr<ParamNode> root;
  const tools::ParamLineHook hook = [](Source& s, ParamNode& node, const std::string& line) {
    if (line.compare(0, 6, "@part ") != 0 && line != "@part") return s.Fail("unknown directive in " + line);
    return PartRecord(s, node, line);
  };
  if (!tools::ParseParamSource(src, root, animationSet ? &hook : nullptr)) return Fail(src.error);
  if (animationSet) {
    SetDefault(*root, "NbAnimatedParts", Count(*root, "MemberName"));
    SetDefault(*root, "NbAnimation", Count(*root, "Anim"));
    ForEach(*root, [](ParamNode& node) {
      if (node.name == "Anim") SetDefault(node, "NbFrame", Count(node, "Frame"));
      if (node.name == "Frame" && node.children.empty()) {
        node.isData = true;
        SetDefault(node, "NbMember", static_cast<long long>(node.data.size() / kPartRecordBytes));
      }
    });
  } else {
    SetDefault(*root, "NbMembers", Count(*root, "Sprite"));
  }
  std::vector<uint8_t> out;
  std::string error;
  if (!tools::WriteParamTree(*root, 4, out, error)) return Fail(source + ": " + error);
  return WriteOutput(output, out);
}

}  // namespace

int BuildSpriteList(const std::string& source, const std::string& output) { return Build(source, output, false); }

int BuildAnimationSet(const std::string& source, const std::string& output) { return Build(source, output, true); }

}  // namespace spritebuilder
