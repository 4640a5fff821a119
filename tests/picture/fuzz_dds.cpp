// Fuzz target of the DDS reader through picLoad, then the conversions of what it read.
#include "tests/picture/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzTextureReader(data, size, ".dds"); }
