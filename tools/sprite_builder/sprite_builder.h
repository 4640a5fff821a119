// sprite_builder's modes: each reads one text source and writes one data file of
// the scene. A mode answers 0 on success and 1 after printing what was wrong
// ("sprite_builder: path:line: what"); nothing is written then.
#pragma once

#include <string>

#include "tools/lib/tool_lib.h"

namespace spritebuilder {

// ".ani": named frame-number sequences over one atlas.
int BuildAnimationFile(const std::string& source, const std::string& output);
// ".mdl": a sprite list tree (member counts filled in).
int BuildSpriteList(const std::string& source, const std::string& output);
// ".dol": an animation set tree with part records as data nodes (counts filled in).
int BuildAnimationSet(const std::string& source, const std::string& output);

// World maps: an archive (output) of every map of the source, stored or LZSS-packed,
// and its directory of 52-byte entries (DirectoryFileOf(output)).
int BuildWorldMaps(const std::string& source, const std::string& output);
// The archive's path with ".dir" in place of its extension (added when it has none).
std::string DirectoryFileOf(const std::string& archive);

// Shared by the modes: prints the failure and answers 1.
int Fail(const std::string& what);
// Writes the bytes atomically; 0, else 1 with a message.
int WriteOutput(const std::string& output, const std::vector<uint8_t>& bytes);
// A whole number from min to max (64-bit range), else src.Fail naming what it is.
bool Number(tools::SourcePosition& src, const std::string& word, const char* what, long long min, long long max,
            long long& out);

// "key = value" pairs after the first `skip` words; a key whose "=" is followed by
// the next key (or nothing) has the empty value. False after src.Fail.
bool Pairs(tools::SourcePosition& src, const std::vector<std::string>& words, size_t skip,
           std::vector<std::pair<std::string, std::string>>& out);

}  // namespace spritebuilder
