// Fuzz target of the XPR reader through picLoad (which takes ".xbx" names for it), then
// the conversions of what it read.
#include "tests/picture/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzTextureReader(data, size, ".xbx"); }
