// Bytes from a chat server, split into pieces at points the input chooses,
// through line assembly, splitting, parsing and dispatch: no fault, and no
// callback text holds a control byte or outgrows a protocol line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/online/irc_recorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // data[0] % 8 piece sizes (1 to 256) follow; the rest is the stream, fed in
  // pieces of those sizes in turn (all at once when there are none).
  size_t sizes = data[0] % 8;
  if (size < 1 + sizes) return 0;
  const uint8_t* stream = data + 1 + sizes;
  size_t left = size - 1 - sizes;
  IrcRecorder client;
  for (size_t i = 0; left > 0; ++i) {
    size_t piece = sizes ? data[1 + i % sizes] + 1u : left;
    if (piece > left) piece = left;
    client.Feed(std::string(reinterpret_cast<const char*>(stream), piece));
    stream += piece;
    left -= piece;
  }
  for (const std::string& call : client.calls) {
    if (call.size() > 2 * kIrcLineMax) abort();
    for (unsigned char c : call)
      if (c < 0x20 || c == 0x7F) abort();
  }
  return 0;
}
