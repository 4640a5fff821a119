// pack_builder: writes a pack of the engine's format from files on disk.
//
//   pack_builder [--plain] -o OUTPUT INPUT...
//
// Each input is stored under its file-name part (the part after the last "/"), named in
// the pack by the CRC-32 of that name in a 95-byte zero-padded field. By default files
// are cut into 32 KB chunks packed with LZO1X-1 (a chunk LZO does not shorten is stored
// as it is); --plain stores files whole (the uncompressed form). An input written
// NAME=PATH is stored under NAME; an input written @LIST stands for the inputs listed in
// that file, one a line, relative to its folder (the lists the atlas and font builders
// write). The output is
// written to a temporary file and renamed into place, so a failed run leaves no
// half-written pack.
#include <lzo/lzo1x.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/framework/framework.h"
#include "tools/lib/tool_lib.h"

namespace {

struct Input {
  std::string name;
  std::string path;
  uint32_t crc = 0;
  std::vector<uint8_t> bytes;
};

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}

void SetLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = (uint8_t)(v >> (8 * i));
}

Input InputOf(const std::string& arg) {
  Input in;
  size_t eq = arg.find('=');
  in.path = eq == std::string::npos ? arg : arg.substr(eq + 1);
  in.name = tools::FileName(eq == std::string::npos ? arg : arg.substr(0, eq));
  return in;
}

// The inputs a list file names, one a line (blank lines skipped; paths relative to the
// list's folder).
bool ReadList(const std::string& path, std::vector<Input>& inputs) {
  std::ifstream in(path);
  if (!in) return false;
  const std::string dir = tools::DirectoryOf(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    inputs.push_back(InputOf(line));
    inputs.back().path = tools::Relative(dir, inputs.back().path);
  }
  return !in.bad();
}

// Appends a file as LZO chunks of 32 KB (the last one holds the rest).
bool AppendChunks(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  static std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  std::vector<uint8_t> packed(kwFILE_CHUNK_SIZE + kwFILE_CHUNK_SIZE / 16 + 64 + 3);
  for (size_t at = 0; at < bytes.size(); at += kwFILE_CHUNK_SIZE) {
    size_t n = bytes.size() - at < kwFILE_CHUNK_SIZE ? bytes.size() - at : kwFILE_CHUNK_SIZE;
    lzo_uint packedLen = 0;
    if (lzo1x_1_compress(bytes.data() + at, n, packed.data(), &packedLen, work.data()) != LZO_E_OK)
      return false;
    if (packedLen < n) {
      PutLe32(out, (uint32_t)packedLen);
      PutLe32(out, (uint32_t)n);
      out.insert(out.end(), packed.begin(), packed.begin() + packedLen);
    } else {
      // Equal lengths tell the reader the chunk is stored as it is.
      PutLe32(out, (uint32_t)n);
      PutLe32(out, (uint32_t)n);
      out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + n);
    }
  }
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: pack_builder [--plain] -o OUTPUT INPUT|NAME=PATH|@LIST...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  bool plain = false;
  std::vector<Input> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--plain") {
      plain = true;
    } else if (arg == "-o") {
      if (++i >= argc) return Usage();
      output = argv[i];
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (arg[0] == '@') {
      if (!ReadList(arg.substr(1), inputs)) {
        std::fprintf(stderr, "pack_builder: cannot read the list %s\n", arg.c_str() + 1);
        return 1;
      }
    } else {
      inputs.push_back(InputOf(arg));
    }
  }
  if (output.empty()) return Usage();
  if (lzo_init() != LZO_E_OK) {
    std::fprintf(stderr, "pack_builder: LZO cannot start\n");
    return 1;
  }
  kwCrc32BuildTable();

  for (size_t i = 0; i < inputs.size(); ++i) {
    Input& in = inputs[i];
    if (in.name.empty() || in.name.size() > kwPACK_NAME_FIELD ||
        in.name.find('\\') != std::string::npos) {
      std::fprintf(stderr, "pack_builder: %s: a stored name needs 1 to %u characters and no separator\n",
                   in.path.c_str(), kwPACK_NAME_FIELD);
      return 1;
    }
    kwPackNameCrc(in.name.c_str(), &in.crc);
    for (size_t j = 0; j < i; ++j) {
      if (inputs[j].crc == in.crc) {
        std::fprintf(stderr, "pack_builder: %s and %s have the same pack name\n", inputs[j].name.c_str(),
                     in.name.c_str());
        return 1;
      }
    }
    if (!tools::ReadFile(in.path, in.bytes)) {
      std::fprintf(stderr, "pack_builder: cannot read %s\n", in.path.c_str());
      return 1;
    }
    if (in.bytes.size() > 0xFFFFFFFFu) {
      std::fprintf(stderr, "pack_builder: %s is larger than 4 GB\n", in.path.c_str());
      return 1;
    }
  }

  std::vector<uint8_t> out;
  PutLe32(out, kwPACK_MAGIC0);
  PutLe32(out, kwPACK_MAGIC1);
  PutLe32(out, plain ? kwPACK_VERSION_PLAIN : kwPACK_VERSION_LZO);
  PutLe32(out, (uint32_t)inputs.size());
  size_t table = out.size();
  out.resize(table + 12 * inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    if (out.size() > 0xFFFFFFFFu) {
      std::fprintf(stderr, "pack_builder: the pack would pass 4 GB\n");
      return 1;
    }
    SetLe32(out, table + 12 * i, in.crc);
    SetLe32(out, table + 12 * i + 4, (uint32_t)in.bytes.size());
    SetLe32(out, table + 12 * i + 8, (uint32_t)out.size());
    if (plain) {
      out.insert(out.end(), in.bytes.begin(), in.bytes.end());
    } else if (!AppendChunks(out, in.bytes)) {
      std::fprintf(stderr, "pack_builder: LZO failed on %s\n", in.path.c_str());
      return 1;
    }
  }

  std::string error;
  if (!tools::WriteFileAtomic(output, out, error)) {
    std::fprintf(stderr, "pack_builder: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
