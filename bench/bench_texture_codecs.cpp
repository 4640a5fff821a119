// Texture codecs against their usual libraries on one 1024 x 1024 picture. After a
// warm-up run of each side, the two sides are timed in turn (thread CPU time) for
// FENZO_BENCH_ROUNDS rounds (default 5), so that both see the same load; R is the median of
// the rounds' ratios:
//   ratio CASE OURS/REFERENCE = R   (below 1: ours is faster)
// DXT1 compression against libsquish's range fit and stb_dxt's normal mode, ETC1
// encoding at each quality against android-libetc1 (high quality takes about a minute),
// and both decoders. Each encode's output
// is hashed (`hash CASE = H`, q2 over the top-left 256 x 256), so that a speed-up can be
// checked to leave the blocks as they were.
// With FENZO_PSNR_DIR set (bench/make_psnr_pictures.sh fills it), it then prints the
// PSNR of every picture there: ETC1 at each quality, libetc1 and PVRTexToolCLI's etcslow
// (NAME.etcslow.ktx, when the script could make it), DXT1 and squish's range and cluster
// fits, all decoded by one decoder per format (ETC1 ours, equal to Mesa's; DXT1
// squish's).
#include <dirent.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <squish.h>
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

#include "android/ETC1/etc1.h"
#include "engine/picture/picture.h"

namespace {

using Bytes = std::vector<uint8_t>;
const int kSide = 1024;

// Card-like art: gradients, discs with sharp edges, some grain; bytes R, G, B, A.
Bytes makeRgba(int side) {
  Bytes p((size_t)side * side * 4);
  uint32_t seed = 12345;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = (int)(seed >> 29);
      const int cx = x % 128 - 64, cy = y % 160 - 80;
      const bool shape = cx * cx + cy * cy < 40 * 40;
      uint8_t* q = &p[((size_t)y * side + x) * 4];
      q[0] = (uint8_t)(shape ? 200 + grain : (x * 255 / side) ^ (grain & 1));
      q[1] = (uint8_t)(shape ? 30 : (y * 200 / side) + grain);
      q[2] = (uint8_t)(((x + y) / 8) & 1 ? 90 : 140 + grain);
      q[3] = 255;
    }
  return p;
}

Bytes rgbOf(const Bytes& rgba) {
  Bytes out;
  for (size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return out;
}

// The thread's CPU time: on a shared machine, waiting for a core is not the codec's time.
double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double seconds(const std::function<void()>& f) {
  const double start = cpuSeconds();
  f();
  return cpuSeconds() - start;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int rounds() {
  const char* text = std::getenv("FENZO_BENCH_ROUNDS");
  const int n = text ? std::atoi(text) : 5;
  return n < 1 ? 1 : n;
}

// Both sides warmed up (first touches), then timed in turn; the median ratio of the
// rounds with the median times.
void ratio(const char* name, const char* reference, const std::function<void()>& ours,
           const std::function<void()>& theirs) {
  ours();
  theirs();
  std::vector<double> ourTimes, theirTimes, ratios;
  for (int round = 0; round < rounds(); ++round) {
    ourTimes.push_back(seconds(ours));
    theirTimes.push_back(seconds(theirs));
    ratios.push_back(ourTimes.back() / theirTimes.back());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("ratio %s OURS/%s = %.2f   (median %.1f ms / %.1f ms; rounds %.2f to %.2f)\n", name, reference,
              median(ratios), median(ourTimes) * 1e3, median(theirTimes) * 1e3, ratios.front(), ratios.back());
}

// The picture library over a buffer for one side, and a 32-bit picture of R, G, B, A.
struct Library {
  explicit Library(int side) {
    config = picConfig{side, side, 4, 0, nullptr};
    picMemSize(&config);
    memory.reset(new uint8_t[config.memSize]);
    config.memBase = memory.get();
    picInit(&config);
  }
  picConfig config;
  std::unique_ptr<uint8_t[]> memory;
};

picPicture argbPicture(const Bytes& rgba, int w, int h) {
  picPicture p{};
  p.format = picFormatArgb32, p.width = w, p.height = h, p.depth = 1, p.bytesPerPixel = 4;
  p.pixels = picSharedBuffer;
  for (int i = 0; i < w * h; ++i) {
    const uint8_t* q = &rgba[(size_t)i * 4];
    uint8_t* o = p.pixels + (size_t)i * 4;
    o[0] = q[2], o[1] = q[1], o[2] = q[0], o[3] = q[3];
  }
  return p;
}

Bytes ourEtc1(const Bytes& rgba, int w, int h, int quality) {
  picPicture p = argbPicture(rgba, w, h);
  p.etc1Quality = quality;
  picConvert(&p, picTargetEtc1);
  return Bytes(p.pixels, p.pixels + (size_t)w * h / 2);
}

Bytes libEtc1(const Bytes& rgba, int w, int h) {
  const Bytes rgb = rgbOf(rgba);
  Bytes out((size_t)w * h / 2);
  etc1_encode_image(rgb.data(), w, h, 3, w * 3, out.data());
  return out;
}

// ETC1 blocks decoded by ours (R, G, B).
Bytes decodeEtc1(const Bytes& blocks, int w, int h) {
  Bytes out((size_t)w * h * 3);
  for (int by = 0; by < h / 4; ++by)
    for (int bx = 0; bx < w / 4; ++bx) {
      uint8_t rgba[64];
      picEtc1DecodeBlock(&blocks[((size_t)by * (w / 4) + bx) * 8], rgba);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) std::memcpy(&out[(((size_t)by * 4 + y) * w + bx * 4 + x) * 3], rgba + (y * 4 + x) * 4, 3);
    }
  return out;
}

Bytes ourDxt1(const Bytes& rgba, int w, int h) {
  Bytes out((size_t)w * h / 2);
  picDxt1Compress(4, w, h, rgba.data(), 1, out.data());
  return out;
}

// Block by block: squish's CompressImage runs on every core (OpenMP), ours on one.
Bytes squishDxt1(const Bytes& rgba, int w, int h, int fit) {
  Bytes out((size_t)w * h / 2);
  uint8_t block[64];
  for (int by = 0; by < h / 4; ++by)
    for (int bx = 0; bx < w / 4; ++bx) {
      for (int y = 0; y < 4; ++y) std::memcpy(block + y * 16, &rgba[(((size_t)by * 4 + y) * w + bx * 4) * 4], 16);
      squish::Compress(block, &out[((size_t)by * (w / 4) + bx) * 8], squish::kDxt1 | fit);
    }
  return out;
}

Bytes decodeDxt1(const Bytes& blocks, int w, int h) {
  Bytes rgba((size_t)w * h * 4);
  squish::DecompressImage(rgba.data(), w, h, blocks.data(), squish::kDxt1);
  return rgbOf(rgba);
}

double psnr(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double)(a[i] - b[i]) * (a[i] - b[i]);
  const double mse = sum / (double)a.size();
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

uint64_t fnv1a(const Bytes& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (const uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

void hashes(const Bytes& rgba) {
  std::printf("hash dxt1 = %016llx\n", (unsigned long long)fnv1a(ourDxt1(rgba, kSide, kSide)));
  for (int quality = 0; quality < 2; ++quality)
    std::printf("hash etc1-q%d = %016llx\n", quality, (unsigned long long)fnv1a(ourEtc1(rgba, kSide, kSide, quality)));
  const int side = 256;
  Bytes corner((size_t)side * side * 4);
  for (int y = 0; y < side; ++y) std::memcpy(&corner[(size_t)y * side * 4], &rgba[(size_t)y * kSide * 4], (size_t)side * 4);
  std::printf("hash etc1-q2-256 = %016llx\n", (unsigned long long)fnv1a(ourEtc1(corner, side, side, 2)));
}

void speed() {
  Library library(kSide);
  const Bytes rgba = makeRgba(kSide);
  const auto dxtOurs = [&] { ourDxt1(rgba, kSide, kSide); };
  ratio("dxt1-compress", "squish-rangefit", dxtOurs, [&] { squishDxt1(rgba, kSide, kSide, squish::kColourRangeFit); });
  ratio("dxt1-compress", "stb_dxt", dxtOurs, [&] {
    Bytes out((size_t)kSide * kSide / 2);
    uint8_t block[64];
    for (int by = 0; by < kSide / 4; ++by)
      for (int bx = 0; bx < kSide / 4; ++bx) {
        for (int y = 0; y < 4; ++y) std::memcpy(block + y * 16, &rgba[(((size_t)by * 4 + y) * kSide + bx * 4) * 4], 16);
        stb_compress_dxt_block(&out[((size_t)by * (kSide / 4) + bx) * 8], block, 0, STB_DXT_NORMAL);
      }
  });
  for (int quality = 0; quality < 3; ++quality) {
    const std::string name = "etc1-encode-q" + std::to_string(quality);
    ratio(name.c_str(), "libetc1", [&] { ourEtc1(rgba, kSide, kSide, quality); }, [&] { libEtc1(rgba, kSide, kSide); });
  }
  const Bytes etc1 = libEtc1(rgba, kSide, kSide);
  ratio("etc1-decode", "libetc1",
        [&] {
          picPicture p{};
          p.format = picFormatEtc1, p.width = kSide, p.height = kSide, p.depth = 1, p.bytesPerPixel = 1;
          p.pixels = picSharedBuffer;
          std::memcpy(p.pixels, etc1.data(), etc1.size());
          picEtc1Decode(&p);
        },
        [&] {
          Bytes out((size_t)kSide * kSide * 3);
          etc1_decode_image(etc1.data(), out.data(), kSide, kSide, 3, kSide * 3);
        });
  const Bytes dxt = squishDxt1(rgba, kSide, kSide, squish::kColourRangeFit);
  ratio("dxt1-decode", "squish",
        [&] {
          std::vector<uint32_t> out((size_t)kSide * kSide);
          picDxt1DecodeBlocks(dxt.data(), kSide, kSide, out.data());
        },
        // Block by block, as for compression: DecompressImage runs on every core (OpenMP).
        [&] {
          Bytes out((size_t)kSide * kSide * 4);
          uint8_t block[64];
          for (int by = 0; by < kSide / 4; ++by)
            for (int bx = 0; bx < kSide / 4; ++bx) {
              squish::Decompress(block, &dxt[((size_t)by * (kSide / 4) + bx) * 8], squish::kDxt1);
              for (int y = 0; y < 4; ++y) std::memcpy(&out[(((size_t)by * 4 + y) * kSide + bx * 4) * 4], block + y * 16, 16);
            }
        });
  hashes(rgba);
}

void quality(const char* dir) {
  Library library(1024);
  std::vector<std::string> names;
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d)) {
      if (std::strstr(e->d_name, ".png")) names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::printf("\n%-14s %7s %7s %7s %7s %7s | %7s %7s %7s\n", "picture", "etc1-q0", "etc1-q1", "etc1-q2", "libetc1",
              "etcslow", "dxt1", "sq-rng", "sq-clu");
  for (const std::string& name : names) {
    picPicture p{};
    if (name.find(".etcslow") != std::string::npos) continue;
    if (!picLoad((std::string(dir) + "/" + name).c_str(), &p, picTargetArgb32, 0)) continue;
    const int w = p.width, h = p.height;
    Bytes rgba((size_t)w * h * 4);
    for (int i = 0; i < w * h; ++i) {
      const uint8_t* q = p.pixels + (size_t)i * 4;
      rgba[i * 4] = q[2], rgba[i * 4 + 1] = q[1], rgba[i * 4 + 2] = q[0], rgba[i * 4 + 3] = 255;
    }
    const Bytes rgb = rgbOf(rgba);
    std::printf("%-14s", name.c_str());
    for (int q = 0; q < 3; ++q) std::printf(" %7.2f", psnr(rgb, decodeEtc1(ourEtc1(rgba, w, h, q), w, h)));
    std::printf(" %7.2f", psnr(rgb, decodeEtc1(libEtc1(rgba, w, h), w, h)));
    picPicture slow{};
    const std::string slowName = std::string(dir) + "/" + name.substr(0, name.size() - 4) + ".etcslow.ktx";
    if (picLoad(slowName.c_str(), &slow, picTargetKeep, 0) && slow.width == w && slow.height == h) {
      std::printf(" %7.2f |", psnr(rgb, decodeEtc1(Bytes(slow.pixels, slow.pixels + (size_t)w * h / 2), w, h)));
    } else {
      std::printf(" %7s |", "-");
    }
    std::printf(" %7.2f", psnr(rgb, decodeDxt1(ourDxt1(rgba, w, h), w, h)));
    std::printf(" %7.2f", psnr(rgb, decodeDxt1(squishDxt1(rgba, w, h, squish::kColourRangeFit), w, h)));
    std::printf(" %7.2f\n", psnr(rgb, decodeDxt1(squishDxt1(rgba, w, h, squish::kColourClusterFit), w, h)));
  }
}

}  // namespace

int main() {
  std::fesetround(FE_TOWARDZERO);
  speed();
  if (const char* dir = std::getenv("FENZO_PSNR_DIR")) quality(dir);
  return 0;
}
