// sound_synth: draws one of the game's sound effects and writes it as a mono
// 16-bit WAV at 22050 Hz, for tix_encoder.
//   sound_synth NAME OUTPUT.wav        (sound_synth --list prints the names)
// Every effect is computed from fixed numbers (noise from a seeded generator), so
// the same bytes come out on every run. Each one is scaled to a peak of -4 dBFS,
// leaving room for the ADPCM coder's overshoot, after a 5 ms fade at each end so
// it never clicks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/tool_lib.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPeak = 0.631;  // -4 dBFS
constexpr int kRamp = kRate * 5 / 1000;

using Wave = std::vector<double>;

int Samples(double seconds) { return static_cast<int>(seconds * kRate + 0.5); }

// Noise in -1..1 from a fixed-seed linear congruential generator.
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed) {}
  double Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// Adds a sine of frequency f (Hz, may glide to f2), amplitude a, starting at t0
// seconds, lasting d seconds, with an exponential decay of `decay` per second.
void AddTone(Wave& w, double t0, double d, double f, double f2, double a, double decay) {
  const int start = Samples(t0), n = Samples(d);
  if (w.size() < static_cast<size_t>(start + n)) w.resize(start + n, 0.0);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double freq = f + (f2 - f) * i / n;
    phase += 2 * kPi * freq / kRate;
    w[start + i] += a * std::exp(-decay * t) * std::sin(phase);
  }
}

// Adds a band-limited sawtooth (harmonics up to 5 kHz) with the same shape.
void AddBuzz(Wave& w, double t0, double d, double f, double a, double vibrato) {
  const int start = Samples(t0), n = Samples(d);
  if (w.size() < static_cast<size_t>(start + n)) w.resize(start + n, 0.0);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += 2 * kPi * f * (1 + vibrato * std::sin(2 * kPi * 7 * t)) / kRate;
    double v = 0;
    for (int h = 1; h * f < 5000; ++h) v += std::sin(h * phase) / h;
    w[start + i] += a * v;
  }
}

// Adds a noise burst through a one-pole low-pass (cut 0..1) with a decay.
void AddNoise(Wave& w, Noise& noise, double t0, double d, double a, double decay, double cut) {
  const int start = Samples(t0), n = Samples(d);
  if (w.size() < static_cast<size_t>(start + n)) w.resize(start + n, 0.0);
  double low = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    low += cut * (noise.Next() - low);
    w[start + i] += a * std::exp(-decay * t) * low;
  }
}

// Drum roll: snare strokes speeding up and swelling, closed by an accented
// stroke over a low tom.
Wave Bataille() {
  Wave w;
  Noise noise(0xBA7A111Eu);
  double t = 0, gap = 0.075;
  for (int k = 0; k < 18; ++k) {
    const double level = 0.35 + 0.5 * k / 17.0;
    AddNoise(w, noise, t, 0.09, level, 38, 0.55);
    AddTone(w, t, 0.06, 210, 180, 0.25 * level, 45);
    t += gap;
    gap = gap > 0.05 ? gap - 0.0025 : gap;
  }
  AddNoise(w, noise, t + 0.02, 0.4, 1.0, 9, 0.6);
  AddTone(w, t + 0.02, 0.5, 110, 80, 0.8, 7);
  return w;
}

// Beep: a short bright sine.
Wave Bip() {
  Wave w;
  AddTone(w, 0, 0.12, 1320, 1320, 1.0, 4);
  AddTone(w, 0, 0.12, 2640, 2640, 0.15, 8);
  return w;
}

// Chime: two bell strokes with the inharmonic partials of a struck bar.
Wave Lobby() {
  Wave w;
  const double notes[2] = {1318.5, 1046.5};  // E6, C6
  for (int k = 0; k < 2; ++k) {
    const double t0 = 0.22 * k;
    AddTone(w, t0, 0.9, notes[k], notes[k], 0.8, 5);
    AddTone(w, t0, 0.5, notes[k] * 2.76, notes[k] * 2.76, 0.25, 11);
    AddTone(w, t0, 0.25, notes[k] * 5.4, notes[k] * 5.4, 0.1, 24);
  }
  return w;
}

// Pop: a quick downward glide.
Wave Message() {
  Wave w;
  AddTone(w, 0, 0.09, 950, 260, 1.0, 30);
  return w;
}

// Arpeggio: C5 E5 G5 C6 in a soft square, the last note held.
Wave Start() {
  Wave w;
  const double notes[4] = {523.25, 659.25, 783.99, 1046.5};
  for (int k = 0; k < 4; ++k) {
    const double d = k == 3 ? 0.45 : 0.16;
    for (int h = 1; h <= 7; h += 2) AddTone(w, 0.09 * k, d, notes[k] * h, notes[k] * h, 0.6 / h, k == 3 ? 5 : 10);
  }
  return w;
}

// Click: 25 ms of a tick and a tiny resonance.
Wave Touch() {
  Wave w;
  Noise noise(0x70C4u);
  AddNoise(w, noise, 0, 0.025, 1.0, 260, 0.9);
  AddTone(w, 0, 0.025, 2200, 1800, 0.6, 180);
  w.resize(Samples(0.025), 0.0);
  return w;
}

// Blip: two rising notes.
Wave Valid() {
  Wave w;
  AddTone(w, 0, 0.06, 880, 880, 1.0, 8);
  AddTone(w, 0.055, 0.09, 1318.5, 1318.5, 1.0, 14);
  return w;
}

// Low buzz: two short sawtooth pulses with a little vibrato.
Wave Wrong() {
  Wave w;
  AddBuzz(w, 0, 0.16, 110, 1.0, 0.02);
  AddBuzz(w, 0.2, 0.22, 98, 1.0, 0.02);
  return w;
}

struct Effect {
  const char* name;
  Wave (*draw)();
};
const Effect kEffects[] = {{"SFX_Bataille", Bataille}, {"SFX_Bip", Bip},     {"SFX_Lobby", Lobby},
                           {"SFX_Message", Message},   {"SFX_Start", Start}, {"SFX_Touch", Touch},
                           {"SFX_Valid", Valid},       {"SFX_Wrong", Wrong}};

// Fades both ends, then scales to the peak; 16-bit samples.
std::vector<int16_t> Finish(Wave w) {
  const int n = static_cast<int>(w.size());
  double peak = 0;
  for (int i = 0; i < n; ++i) {
    const int edge = std::min(i, n - 1 - i);
    if (edge < kRamp) w[i] *= static_cast<double>(edge) / kRamp;
    peak = std::fmax(peak, std::fabs(w[i]));
  }
  const double gain = peak > 0 ? kPeak / peak : 0;
  std::vector<int16_t> out(n);
  for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::lround(w[i] * gain * 32767));
  return out;
}

void Put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> WavFile(const std::vector<int16_t>& pcm) {
  const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
  std::vector<uint8_t> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put(b, 36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put(b, 16, 4);
  Put(b, 1, 2);  // PCM
  Put(b, 1, 2);  // mono
  Put(b, kRate, 4);
  Put(b, kRate * 2, 4);
  Put(b, 2, 2);
  Put(b, 16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put(b, data, 4);
  for (int16_t s : pcm) Put(b, static_cast<uint16_t>(s), 2);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const Effect& e : kEffects) std::printf("%s\n", e.name);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: sound_synth NAME OUTPUT.wav | sound_synth --list\n");
    return 2;
  }
  for (const Effect& e : kEffects) {
    if (std::strcmp(e.name, argv[1]) != 0) continue;
    std::string error;
    if (!tools::WriteFileAtomic(argv[2], WavFile(Finish(e.draw())), error)) {
      std::fprintf(stderr, "sound_synth: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "sound_synth: no effect named %s\n", argv[1]);
  return 2;
}
