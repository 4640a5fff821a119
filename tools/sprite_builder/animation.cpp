// The ".ani" mode. Source, one item a line ("#" starts a comment):
//   frameset NAME [animations = N]
//       the atlas base name (at most 39 characters; the atlas is NAME.tex); once,
//       first. "animations" overrides the written animation count.
//   anim NAME rate = R [stop = S] frames = F,F,... [size = N] [count = N] [pad = N]
//       one animation record: its name (at most 64 characters), rate in frames per
//       second, stop at end (non-zero: stop; default 0), the frame numbers (-32768 to
//       32767; none when the list is empty). "pad" adds N zero bytes after the
//       entries; "size" and "count" override the record's size and entry-count
//       fields (which otherwise describe what is written), for files that test
//       readers.
// Little-endian: 40-byte name, u32 count, then each record: 64-byte name, u32 rate,
// u32 stop, u32 size, u32 count, i16 entries.
#include <fstream>
#include <sstream>

#include "tools/sprite_builder/sprite_builder.h"

namespace spritebuilder {

namespace {

using Source = tools::SourcePosition;

constexpr size_t kFrameSetNameBytes = 40;
constexpr size_t kAnimationNameBytes = 64;
constexpr long long kU32Max = 0xFFFFFFFFll;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

bool Frames(Source& src, const std::string& list, std::vector<int16_t>& frames) {
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    long long v = 0;
    if (!Number(src, item, "frame", -32768, 32767, v)) return false;
    frames.push_back(static_cast<int16_t>(v));
  }
  return true;
}

bool Animation(Source& src, const std::vector<std::string>& words, std::vector<uint8_t>& out) {
  if (words.size() < 2) return src.Fail("expected \"anim NAME rate = R frames = ...\"");
  const std::string& name = words[1];
  if (name.empty() || name.size() > kAnimationNameBytes)
    return src.Fail("an animation name has 1 to " + std::to_string(kAnimationNameBytes) + " characters");
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!Pairs(src, words, 2, pairs)) return false;
  long long rate = -1, stop = 0, size = -1, count = -1, pad = 0;
  bool haveFrames = false;
  std::vector<int16_t> frames;
  for (const auto& [key, value] : pairs) {
    bool ok = true;
    if (key == "rate") ok = Number(src, value, "rate", 0, kU32Max, rate);
    else if (key == "stop") ok = Number(src, value, "stop", 0, kU32Max, stop);
    else if (key == "size") ok = Number(src, value, "size", 0, kU32Max, size);
    else if (key == "count") ok = Number(src, value, "count", 0, kU32Max, count);
    else if (key == "pad") ok = Number(src, value, "pad", 0, 65536, pad);
    else if (key == "frames") ok = (haveFrames = true) && (value.empty() || Frames(src, value, frames));
    else return src.Fail("unknown key " + key);
    if (!ok) return false;
  }
  if (rate < 0) return src.Fail("animation " + name + " has no rate");
  if (!haveFrames) return src.Fail("animation " + name + " has no frames");
  const size_t written = 80 + 2 * frames.size() + static_cast<size_t>(pad);
  PutText(out, name, kAnimationNameBytes);
  Put32(out, static_cast<uint32_t>(rate));
  Put32(out, static_cast<uint32_t>(stop));
  Put32(out, static_cast<uint32_t>(size >= 0 ? size : static_cast<long long>(written)));
  Put32(out, static_cast<uint32_t>(count >= 0 ? count : static_cast<long long>(frames.size())));
  for (int16_t f : frames) {
    out.push_back(static_cast<uint8_t>(f));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(f) >> 8));
  }
  out.insert(out.end(), static_cast<size_t>(pad), 0);
  return true;
}

bool Parse(Source& src, std::vector<uint8_t>& out) {
  std::ifstream in(src.path);
  if (!in) return src.Fail("cannot be read");
  std::string line;
  std::vector<std::string> words;
  bool haveFrameSet = false;
  long long declared = -1;
  uint32_t animations = 0;
  while (std::getline(in, line)) {
    ++src.line;
    if (!src.Words(line, words)) return false;
    if (words.empty()) continue;
    if (words[0] == "frameset") {
      if (haveFrameSet) return src.Fail("a second frameset line");
      if (words.size() < 2 || words[1].empty() || words[1].size() >= kFrameSetNameBytes)
        return src.Fail("a frame-set name has 1 to " + std::to_string(kFrameSetNameBytes - 1) + " characters");
      std::vector<std::pair<std::string, std::string>> pairs;
      if (!Pairs(src, words, 2, pairs)) return false;
      for (const auto& [key, value] : pairs) {
        if (key != "animations") return src.Fail("unknown key " + key);
        if (!Number(src, value, "animations", 0, kU32Max, declared)) return false;
      }
      PutText(out, words[1], kFrameSetNameBytes);
      Put32(out, 0);
      haveFrameSet = true;
    } else if (words[0] == "anim") {
      if (!haveFrameSet) return src.Fail("the frameset line comes first");
      if (!Animation(src, words, out)) return false;
      ++animations;
    } else {
      return src.Fail("expected \"frameset\" or \"anim\"");
    }
  }
  if (!haveFrameSet) return src.Fail("no frameset line");
  const uint32_t count = declared >= 0 ? static_cast<uint32_t>(declared) : animations;
  for (int i = 0; i < 4; ++i) out[kFrameSetNameBytes + i] = static_cast<uint8_t>(count >> (8 * i));
  return true;
}

}  // namespace

int BuildAnimationFile(const std::string& source, const std::string& output) {
  Source src(source);
  std::vector<uint8_t> out;
  if (!Parse(src, out)) return Fail(src.error);
  return WriteOutput(output, out);
}

}  // namespace spritebuilder
