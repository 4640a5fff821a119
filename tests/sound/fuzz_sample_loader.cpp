// Fuzz target of the sample loader: the bytes become an effect file on disk,
// are loaded through the file layer on a started no-sound layer, and a sample
// that loads is played and mixed past its end and through its loop, so the
// lengths, loops and kept-ADPCM checkpoints a file gives reach the mixer.
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/sound/drivers.h"
#include "engine/sound/mixer.h"
#include "engine/sound/ring_output.h"
#include "engine/sound/sample_loader.h"
#include "tests/sound/sound_test_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No OpenAL and no ring file: the no-sound driver starts at once.
  static const bool files = (Mikwin_SetOpenALLibrary(""), Mikwin_RingSetOutputFile(""), soundtest::StartFileSys());
  static const std::string path = "/tmp/fenzo_fuzz_" + std::to_string(getpid()) + ".wav";
  if (!files || !soundtest::StartPools() || Mikwin_Init(22050, 0, 1, 0, 0, 4, 16) != 1) return 0;
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (kwFileHandle handle = kwFileOpen(path.c_str())) {
      SAMPLE* sample = Mikwin_LoadWav(handle);
      kwFileClose(handle);
      if (sample) {
        // The last byte picks the playback flags (kept, loop, ping-pong, reverse) and rate.
        const uint8_t pick = data[size - 1];
        const int32_t flags[] = {-1, SF_LOOP, SF_LOOP | SF_BIDI, SF_REVERSE};
        Mikwin_PlaySample(sample, flags[pick & 3], 128, 255, static_cast<uint16_t>((pick >> 2) * 1000));
        std::vector<SBYTE> out(4096 * Mikwin_MixerFrameBytes());
        for (int i = 0; i < 8; ++i) VC1_WriteBytes(out.data(), static_cast<ULONG>(out.size()));
      }
    }
  }
  Mikwin_Exit();
  std::remove(path.c_str());
  return 0;
}
