// A node header of a parameter file: a damaged block is refused, never read
// past its end; lists laid over it can be read, copied and written.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/framework/debug.h"
#include "engine/framework/param_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kwSetErrorHandler(core_Nop);
  bool binary = (data[0] & 1) != 0;
  uint32_t pad = (data[0] & 2) ? 32 : 4;
  std::vector<uint32_t> words((size + 3) / 4 + 1);  // 4-byte aligned copy
  uint8_t* blob = reinterpret_cast<uint8_t*>(words.data());
  memcpy(blob, data + 1, size - 1);
  {
    core_cParamList list;
    uint32_t headerSize = 0;
    if (list.FromBlob(blob, blob + size - 1, &headerSize, pad, (data[0] & 4) != 0, binary)) {
      if (headerSize > size - 1) __builtin_trap();
      core_cString name, value;
      list.BeginIteration();
      while (list.Next(name, value)) {
      }
      list.EndIteration();
      core_cParamList copy(list);
      copy.Set("_Name", "fuzz");
      copy.GetInt("_Size", 0);
      list.GetFloat("_Type", 0);
    }
  }
  kwSetErrorHandler(nullptr);
  return 0;
}
