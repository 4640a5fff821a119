// sprite_builder's world-map mode: every map of the source into one BigFile
// archive (OUTPUT) and its directory of 52-byte entries beside it (OUTPUT with
// ".dir" in place of its extension). The source's form is told with
// tools::WorldMapSource (tools/lib/tool_lib.h).
#include "tools/sprite_builder/sprite_builder.h"

namespace spritebuilder {

std::string DirectoryFileOf(const std::string& archive) {
  const size_t slash = archive.find_last_of('/');
  const size_t dot = archive.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? archive.substr(0, dot) : archive) + ".dir";
}

int BuildWorldMaps(const std::string& source, const std::string& output) {
  std::string error;
  if (!tools::WriteWorldMapArchive(source, output, DirectoryFileOf(output), error)) return Fail(error);
  return 0;
}

}  // namespace spritebuilder
