// texture_tool: looks into, decodes and writes the compressed textures the picture
// library reads.
//   texture_tool info FILE                         format F width W height H
//   texture_tool decode FILE OUT.tga               as the GL texture resource loads it,
//                                                  then 32-bit, as a top-down TGA
//   texture_tool encode --dxt1|--etc1 [--quality 0|1|2] IN OUT
//                                                  a DDS (DXT1) or a KTX (ETC1) of one level
// The file type comes from the name's extension. Refusals exit 1 with the reason.
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/picture/picture.h"
#include "tools/lib/tool_lib.h"

namespace {

// Pictures up to 4096 x 4096 at 4 bytes a pixel.
constexpr int kMaxSide = 4096;

int fail(const std::string& reason) {
  std::fprintf(stderr, "texture_tool: %s\n", reason.c_str());
  return 1;
}

const char* formatName(int format) {
  static const char* const names[] = {"none",   "PAL4",   "PAL8", "GREY8", "RGB555", "RGB565", "RGB24",
                                      "ARGB32", "PVRTC2", "PVRTC4", "DXT1", "DXT3", "DXT5", "ETC1"};
  return format >= 0 && format <= picFormatEtc1 ? names[format] : "unknown";
}

bool startLibrary(std::unique_ptr<uint8_t[]>* memory) {
  static picConfig config;
  config = picConfig{kMaxSide, kMaxSide, 4, 0, nullptr};
  if (!picMemSize(&config)) return false;
  memory->reset(new uint8_t[config.memSize]);
  config.memBase = memory->get();
  return picInit(&config) == 1;
}

// Loads the file as the GL texture resource does: opened by the file layer, read by
// the reader of its extension, kept in its own format.
bool load(const char* path, picPicture* picture, std::string* reason) {
  kwFileHandle file = kwFileOpen(path);
  if (!file) {
    *reason = std::string("cannot open ") + path;
    return false;
  }
  const int size = (int)kwFileSize(path);
  const int loaded = picLoadFromHandle(path, file, size, picture, picTargetKeep, 0);
  kwFileClose(file);
  if (!loaded) *reason = std::string("cannot read ") + path + " (unknown type or refused data)";
  return loaded == 1;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back((uint8_t)(v >> (8 * k)));
}

// A 32-bit TGA, top row first (descriptor: 8 alpha bits, top-left origin).
std::vector<uint8_t> tgaOf(const picPicture& p) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = (uint8_t)p.width, out[13] = (uint8_t)(p.width >> 8);
  out[14] = (uint8_t)p.height, out[15] = (uint8_t)(p.height >> 8);
  out[16] = 32;
  out[17] = 0x28;
  out.insert(out.end(), p.pixels, p.pixels + (size_t)p.width * p.height * 4);
  return out;
}

std::vector<uint8_t> ddsOf(const picPicture& p, size_t bytes) {
  std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
  put32(out, 124);
  put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
  put32(out, (uint32_t)p.height);
  put32(out, (uint32_t)p.width);
  put32(out, (uint32_t)bytes);
  put32(out, 0);
  put32(out, 1);  // one mipmap level
  out.resize(76, 0);
  put32(out, 32);
  put32(out, 0x4);  // FourCC
  out.insert(out.end(), {'D', 'X', 'T', '1'});
  out.resize(108, 0);
  put32(out, 0x1000);  // texture
  out.resize(128, 0);
  out.insert(out.end(), p.pixels, p.pixels + bytes);
  return out;
}

std::vector<uint8_t> ktxOf(const picPicture& p, size_t bytes) {
  std::vector<uint8_t> out = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
  const uint32_t words[] = {0x04030201, 0, 1, 0, 0x8D64, 0x1907, (uint32_t)p.width, (uint32_t)p.height, 0, 0, 1, 1, 0};
  for (uint32_t w : words) put32(out, w);
  put32(out, (uint32_t)bytes);
  out.insert(out.end(), p.pixels, p.pixels + bytes);
  return out;
}

int info(const char* path) {
  picPicture p{};
  std::string reason;
  if (!load(path, &p, &reason)) return fail(reason);
  std::printf("format %s width %d height %d\n", formatName(p.format), p.width, p.height);
  return 0;
}

int decode(const char* path, const char* outPath) {
  picPicture p{};
  std::string reason;
  if (!load(path, &p, &reason)) return fail(reason);
  if (!picConvert(&p, picTargetArgb32)) return fail(std::string(formatName(p.format)) + " pictures cannot be decoded");
  if (p.width > 65535 || p.height > 65535) return fail("too large for a TGA");
  if (!tools::WriteFileAtomic(outPath, tgaOf(p), reason)) return fail(reason);
  return 0;
}

int encode(int argc, char** argv) {
  bool etc1 = false, chosen = false;
  int quality = 0, i = 2;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    if (!std::strcmp(argv[i], "--dxt1") || !std::strcmp(argv[i], "--etc1")) {
      etc1 = argv[i][2] == 'e';
      chosen = true;
    } else if (!std::strcmp(argv[i], "--quality") && i + 1 < argc) {
      const std::string q = argv[++i];
      if (q != "0" && q != "1" && q != "2") return fail("quality must be 0, 1 or 2");
      quality = q[0] - '0';
    } else {
      return fail(std::string("unknown option ") + argv[i]);
    }
  }
  if (!chosen || argc - i != 2) return fail("usage: texture_tool encode --dxt1|--etc1 [--quality 0|1|2] IN OUT");
  picPicture p{};
  std::string reason;
  if (!load(argv[i], &p, &reason)) return fail(reason);
  p.etc1Quality = quality;
  if (!picConvert(&p, etc1 ? picTargetEtc1 : picTargetDxt1)) {
    return fail(etc1 && ((p.width & (p.width - 1)) || (p.height & (p.height - 1)))
                    ? "ETC1 needs sides that are powers of two"
                    : std::string("cannot encode a ") + formatName(p.format) + " picture");
  }
  const size_t bytes = (size_t)picBlockBytes(p.width, p.height, 8);
  if (!tools::WriteFileAtomic(argv[i + 1], etc1 ? ktxOf(p, bytes) : ddsOf(p, bytes), reason)) return fail(reason);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The engine computes under truncation; the codecs' results depend on it.
  std::fesetround(FE_TOWARDZERO);
  std::unique_ptr<uint8_t[]> memory;
  if (!startLibrary(&memory)) return fail("cannot start the picture library");
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "info" && argc == 3) return info(argv[2]);
  if (command == "decode" && argc == 4) return decode(argv[2], argv[3]);
  if (command == "encode") return encode(argc, argv);
  return fail("usage: texture_tool info FILE | decode FILE OUT.tga | encode --dxt1|--etc1 [--quality 0|1|2] IN OUT");
}
