// The desktop gamma ramp of the primary monitor through GLFW 3, the stand-in
// for the display device context's ramp. Its own file because GLFW 3's header
// must not meet the GLFW 2 layer's (platform/glfw2.h declares these two).
#include <GLFW/glfw3.h>

#include <cstdint>
#include <vector>

#include "platform/glfw2_backend.h"

// Declared in platform/glfw2.h, which cannot be included here.
int glfwGetDesktopGamma(unsigned short* ramp);
int glfwSetDesktopGamma(const unsigned short* ramp);

namespace {

constexpr int kEntries = 256;

// The window library answers null before it is started and after it ended
// (headless runs too); that is no error worth a report. A lost X server has
// no monitor left to ask.
GLFWmonitor* Monitor() {
  if (kwX11ConnectionLost()) return nullptr;
  const GLFWerrorfun previous = glfwSetErrorCallback(nullptr);
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  GLFWmonitor* monitor = monitors && count > 0 ? glfwGetPrimaryMonitor() : nullptr;
  glfwSetErrorCallback(previous);
  return monitor;
}

}  // namespace

int glfwGetDesktopGamma(unsigned short* ramp) {
  if (!ramp) return 0;
  GLFWmonitor* monitor = Monitor();
  const GLFWgammaramp* current = monitor ? glfwGetGammaRamp(monitor) : nullptr;
  if (!current || current->size < 2 || !current->red || !current->green || !current->blue) return 0;
  // A monitor with another ramp size is sampled at 256 evenly spaced points.
  const uint64_t last = current->size - 1;
  for (int i = 0; i < kEntries; ++i) {
    const uint64_t k = static_cast<uint64_t>(i) * last / (kEntries - 1);
    ramp[i] = current->red[k];
    ramp[kEntries + i] = current->green[k];
    ramp[2 * kEntries + i] = current->blue[k];
  }
  return 1;
}

int glfwSetDesktopGamma(const unsigned short* ramp) {
  if (!ramp) return 0;
  GLFWmonitor* monitor = Monitor();
  const GLFWgammaramp* current = monitor ? glfwGetGammaRamp(monitor) : nullptr;
  if (!current || current->size < 2) return 0;
  // The monitor takes only a ramp of its own size.
  const unsigned int size = current->size;
  std::vector<unsigned short> red(size), green(size), blue(size);
  for (unsigned int k = 0; k < size; ++k) {
    const uint64_t i = static_cast<uint64_t>(k) * (kEntries - 1) / (size - 1);
    red[k] = ramp[i];
    green[k] = ramp[kEntries + i];
    blue[k] = ramp[2 * kEntries + i];
  }
  GLFWgammaramp out = {red.data(), green.data(), blue.data(), size};
  glfwSetGammaRamp(monitor, &out);
  return 1;
}
