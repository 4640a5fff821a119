// The display's gamma ramp: a linear working ramp written at start-up, and
// the desktop's own ramp kept from before the first change so that it can be
// put back when the program ends.
#include <cstdlib>

#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

namespace {

constexpr int kEntries = 256;

unsigned short gWorking[3 * kEntries];
unsigned short gDesktop[3 * kEntries];
bool gDesktopSaved = false;
bool gRestoreRegistered = false;
float gLastGamma = 1.0f;

void RestoreAtExit() { kwGammaRestore(); }

}  // namespace

void kwGammaGet(float* ramp) {
  if (!ramp) return;
  unsigned short words[3 * kEntries];
  if (!kwGL.GetDesktopGamma(words)) return;
  for (int i = 0; i < 3 * kEntries; ++i) ramp[i] = static_cast<float>(words[i]);
}

void kwGammaSet(float gamma) {
  gLastGamma = gamma;
  for (int i = 0; i < kEntries; ++i) {
    // i x 257 is the identity: 255 reaches 65535.
    const float v = static_cast<float>(i) * gamma * 257.0f;
    const unsigned short word = !(v > 0.0f) ? 0 : v >= 65535.0f ? 65535 : static_cast<unsigned short>(v);
    gWorking[i] = gWorking[kEntries + i] = gWorking[2 * kEntries + i] = word;
  }
  if (!gDesktopSaved) {
    // No ramp to read means no display to write to.
    if (!kwGL.GetDesktopGamma(gDesktop)) return;
    gDesktopSaved = true;
    if (!gRestoreRegistered) gRestoreRegistered = std::atexit(RestoreAtExit) == 0;
  }
  kwGL.SetDesktopGamma(gWorking);
}

void kwGammaRestore() {
  if (!gDesktopSaved) return;
  kwGL.SetDesktopGamma(gDesktop);
  gDesktopSaved = false;
}
