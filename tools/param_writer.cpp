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
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/lib/tool_lib.h"

namespace {

using tools::ParamNode;

using Source = tools::SourcePosition;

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

  Source src(files[0]);
  std::unique_ptr<ParamNode> root;
  if (!tools::ParseParamSource(src, root, nullptr)) {
    std::fprintf(stderr, "param_writer: %s\n", src.error.c_str());
    return 1;
  }
  std::vector<uint8_t> out;
  std::string error;
  if (!tools::WriteParamTree(*root, pad, out, error)) {
    std::fprintf(stderr, "param_writer: %s\n", error.c_str());
    return 1;
  }
  if (!tools::WriteFileAtomic(files[1], out, error)) {
    std::fprintf(stderr, "param_writer: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
