// Decode times of our inflate, PNG and JPEG decoders against the usual libraries, on
// the same data in one run. After the table it prints one line per case and reference:
//   ratio CASE OURS/REFERENCE = R   (below 1: ours is faster)
// libjpeg-turbo without SIMD (JSIMD_FORCENONE=1, read once per process) is measured in
// a child run of this program. On a busy machine use --benchmark_repetitions=5: the
// ratios then compare medians.
#include <benchmark/benchmark.h>

#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

#include "engine/picture/inflate.h"
#include "engine/picture/jpeg.h"
#include "engine/picture/png.h"

namespace {

// Builds test pictures and text in memory, encodes them with zlib, libpng and libjpeg, then times
// several decoders on the identical bytes. data() makes the inputs once and keeps them in maps
// keyed by case. registerAll walks those maps and gives each benchmark a name of the form
// kind/case/decoder, and the decoder functions look their input up again by case. RatioReporter
// gathers the times by name, measureNosimd adds those of a child process to the same map, and main
// pairs the names that share kind and case. Registration must therefore come before the run, and
// the child's times before the ratios.
typedef std::vector<unsigned char> Bytes;

// ---- Test pictures ------------------------------------------------------------------------

const int kSide = 1024;

// Card-like art: gradients, a pattern of shapes with sharp edges, some grain.
Bytes makeRgba() {
  Bytes p(size_t(kSide) * kSide * 4);
  // The fixed seed gives the same picture in each process, so the child run decodes the same JPEG
  // data as its parent and their times can be compared.
  uint32_t seed = 12345;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top three bits give 0 to 7; the low bits of such a generator repeat after short
      // periods and would show as a pattern.
      int grain = int(seed >> 29);
      // Tiles of 128 x 160 pixels with the origin at their middle, so each holds a disc of radius
      // 40: pixel (64, 80) gives cx = cy = 0, the centre of the first.
      int cx = x % 128 - 64, cy = y % 160 - 80;
      bool shape = cx * cx + cy * cy < 40 * 40;
      unsigned char* q = &p[(size_t(y) * kSide + x) * 4];
      // The channels stay within a byte without clamping: red reaches 254 ^ 1 = 255 at x = 1023,
      // green 199 + 7 = 206 at y = 1023.
      q[0] = static_cast<unsigned char>(shape ? 200 + grain : (x * 255 / kSide) ^ (grain & 1));
      q[1] = static_cast<unsigned char>(shape ? 30 : (y * 200 / kSide) + grain);
      q[2] = static_cast<unsigned char>(((x + y) / 8) & 1 ? 90 : 140 + grain);
      // The first 16 columns and rows are fully transparent. No disc reaches them, since the
      // nearest begins about 24 pixels from the left edge.
      q[3] = static_cast<unsigned char>(shape ? 255 : (x < 16 || y < 16 ? 0 : 255));
    }
  return p;
}

// Returns a complete PNG file of the picture. The pixels are first converted to the layout of the
// colour type, because the write below applies no transform. Any type other than palette and RGB
// is taken as RGBA.
Bytes encodePng(const Bytes& rgba, int colourType, int interlace) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Bytes out;
  // The lambda captures nothing, so it converts to the plain function pointer libpng wants; the
  // output vector reaches it through the io pointer.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        Bytes* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, kSide, kSide, 8, colourType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  Bytes pixels;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[256];
    // A fixed palette with 3 bits of red, 3 of green and 2 of blue. The steps of 36 and 85 spread
    // the levels to 7 * 36 = 252 and 3 * 85 = 255.
    for (int i = 0; i < 256; ++i)
      palette[i] = png_color{static_cast<png_byte>((i >> 5) * 36), static_cast<png_byte>(((i >> 2) & 7) * 36),
                             static_cast<png_byte>((i & 3) * 85)};
    png_set_PLTE(png, info, palette, 256);
    // Packs the top bits into an index that matches the palette's layout. A disc pixel (200, 30,
    // 90) gives 6 << 5 | 0 << 2 | 1 = 193, whose entry is (216, 0, 85). Alpha is dropped.
    for (size_t i = 0; i < rgba.size(); i += 4)
      pixels.push_back(static_cast<unsigned char>((rgba[i] >> 5) << 5 | (rgba[i + 1] >> 5) << 2 | rgba[i + 2] >> 6));
  } else if (colourType == PNG_COLOR_TYPE_RGB) {
    for (size_t i = 0; i < rgba.size(); i += 4) pixels.insert(pixels.end(), &rgba[i], &rgba[i] + 3);
  } else {
    pixels = rgba;
  }
  // Comes to 1024, 3072 or 4096 bytes for palette, RGB and RGBA.
  size_t rowBytes = pixels.size() / kSide;
  std::vector<png_bytep> rows(kSide);
  // The rows point into pixels, which must not grow or go away until png_write_png has returned.
  for (int y = 0; y < kSide; ++y) rows[y] = &pixels[size_t(y) * rowBytes];
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Returns a baseline JPEG of the picture without its alpha. With subsample the colour is stored at
// half size both ways (4:2:0), otherwise at full size (4:4:4).
Bytes encodeJpeg(const Bytes& rgba, int quality, bool subsample) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // Starting from null, libjpeg allocates the buffer itself, and the caller has to free it.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = kSide;
  c.image_height = kSide;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Reads in_color_space, so that is set before; it also resets the sampling factors and quality,
  // so those are set after.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // Component 0 is luma. The two chroma components keep a factor of 1, so 2 x 2 here means one
  // chroma sample for four pixels.
  c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = subsample ? 2 : 1;
  jpeg_start_compress(&c, TRUE);
  Bytes row(kSide * 3);
  while (c.next_scanline < c.image_height) {
    const unsigned char* s = &rgba[size_t(c.next_scanline) * kSide * 4];
    for (int x = 0; x < kSide; ++x) std::memcpy(&row[3 * x], s + 4 * x, 3);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The pointer and size are final only after jpeg_finish_compress, as the buffer may be replaced
  // while it grows.
  Bytes out(mem, mem + size);
  std::free(mem);
  jpeg_destroy_compress(&c);
  return out;
}

// The inputs by case name. zlib and zlibSize share their keys: a zlib stream does not store its
// decompressed length, and the decoders need it to size their output.
struct Data {
  std::map<std::string, Bytes> zlib;      // case -> stream
  std::map<std::string, size_t> zlibSize;  // case -> decompressed size
  std::map<std::string, Bytes> png, jpeg;
};

// Built on the first call, which registerAll makes before any timing starts, and kept until the
// process ends, so references into the maps stay valid throughout.
Data& data() {
  static Data* d = [] {
    Data* d = new Data;
    Bytes rgba = makeRgba();
    d->png["rgba"] = encodePng(rgba, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE);
    d->png["rgb"] = encodePng(rgba, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE);
    d->png["palette"] = encodePng(rgba, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE);
    d->png["adam7"] = encodePng(rgba, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7);
    d->jpeg["q75_420"] = encodeJpeg(rgba, 75, true);
    d->jpeg["q95_420"] = encodeJpeg(rgba, 95, true);
    d->jpeg["q75_444"] = encodeJpeg(rgba, 75, false);
    d->jpeg["q95_444"] = encodeJpeg(rgba, 95, false);
    Bytes text;
    const char* words[] = {"fish ", "card ", "table ", "sweep ", "coins ", "seven ", "\n", "the "};
    uint32_t seed = 7;
    // Stops just past 4 MiB, close to the 1024 * 1024 * 4 bytes of the pixels, so both kinds of
    // stream unpack to about the same size.
    while (text.size() < (size_t(4) << 20)) {
      seed = seed * 1664525u + 1013904223u;
      const char* w = words[seed >> 29];
      text.insert(text.end(), w, w + std::strlen(w));
    }
    for (int level : {1, 6, 9}) {
      for (int kind = 0; kind < 2; ++kind) {
        const Bytes& src = kind ? rgba : text;
        // n goes in as the buffer's capacity and comes back as the stream's length, to which z is
        // then cut.
        uLongf n = compressBound(uLong(src.size()));
        Bytes z(n);
        compress2(z.data(), &n, src.data(), uLong(src.size()), level);
        z.resize(n);
        std::string name = std::string(kind ? "pixels" : "text") + "_l" + std::to_string(level);
        d->zlib[name] = z;
        d->zlibSize[name] = src.size();
      }
    }
    return d;
  }();
  return *d;
}

// ---- Decoders -------------------------------------------------------------------------------

void ourInflate(benchmark::State& st, std::string name) {
  const Bytes& z = data().zlib[name];
  size_t size = data().zlibSize[name];
  picPngByteArray out;
  picByteArrayInit(&out);
  picByteArrayReserve(&out, size);
  picZlibSettings s = picZlibDefaultSettings();
  s.maxOutput = size;
  for (auto _ : st) {
    // Each iteration starts from an empty array; the reserve and the free stay outside the timed
    // loop.
    out.size = 0;
    if (picZlibDecompress(&out, z.data(), z.size(), &s) != 0) st.SkipWithError("decode failed");
  }
  picByteArrayFree(&out);
}

void zlibInflate(benchmark::State& st, std::string name) {
  const Bytes& z = data().zlib[name];
  Bytes out(data().zlibSize[name]);
  for (auto _ : st) {
    // Set anew each time, because uncompress takes the capacity in n and overwrites it with the
    // length written.
    uLongf n = uLongf(out.size());
    if (uncompress(out.data(), &n, z.data(), uLong(z.size())) != Z_OK) st.SkipWithError("decode failed");
  }
}

void libdeflateInflate(benchmark::State& st, std::string name) {
  const Bytes& z = data().zlib[name];
  Bytes out(data().zlibSize[name]);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : st) {
    // With null for the actual size, libdeflate reports success only when the output fills the
    // buffer exactly, so a short result counts as a failure too.
    if (libdeflate_zlib_decompress(d, z.data(), z.size(), out.data(), out.size(), nullptr) != LIBDEFLATE_SUCCESS)
      st.SkipWithError("decode failed");
  }
  libdeflate_free_decompressor(d);
}

void ourPng(benchmark::State& st, std::string name) {
  const Bytes& f = data().png[name];
  Bytes out(size_t(kSide) * kSide * 4);
  for (auto _ : st) {
    if (picPngDecodeArgb(out.data(), out.size(), nullptr, nullptr, f.data(), f.size()) != 0)
      st.SkipWithError("decode failed");
  }
}

void libpngPng(benchmark::State& st, std::string name) {
  const Bytes& f = data().png[name];
  for (auto _ : st) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, f.data(), f.size());
    // Set after the header is read, since that call fills in the file's own format; PNG_IMAGE_SIZE
    // below depends on it.
    image.format = PNG_FORMAT_RGBA;
    // Allocated inside the timed loop, but left uninitialised, so no time goes into clearing it.
    std::unique_ptr<unsigned char[]> out(new unsigned char[PNG_IMAGE_SIZE(image)]);
    if (!png_image_finish_read(&image, nullptr, out.get(), 0, nullptr)) st.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.get());
  }
}

void spngPng(benchmark::State& st, std::string name) {
  const Bytes& f = data().png[name];
  Bytes out(size_t(kSide) * kSide * 4);
  for (auto _ : st) {
    // A context decodes one image, so creating and freeing it is part of the measured time.
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, f.data(), f.size());
    if (spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
      st.SkipWithError("decode failed");
    spng_ctx_free(ctx);
  }
}

// Shared by the PNG and JPEG cases, as stb_image detects the format from the data. It allocates
// its result itself, so that is timed as well.
void stbImage(benchmark::State& st, const Bytes& f) {
  for (auto _ : st) {
    int w, h, n;
    unsigned char* p = stbi_load_from_memory(f.data(), int(f.size()), &w, &h, &n, 4);
    if (!p) st.SkipWithError("decode failed");
    stbi_image_free(p);
  }
}

void stbPng(benchmark::State& st, std::string name) { stbImage(st, data().png[name]); }
void stbJpeg(benchmark::State& st, std::string name) { stbImage(st, data().jpeg[name]); }

void ourJpeg(benchmark::State& st, std::string name) {
  const Bytes& f = data().jpeg[name];
  Bytes out(size_t(kSide) * kSide * 4);
  std::unique_ptr<picJpegDecoder> d(new picJpegDecoder);
  for (auto _ : st) {
    // The decoder is cleared before each picture, inside the timed loop; the header must be parsed
    // before the decode, which is skipped if parsing fails.
    std::memset(d.get(), 0, sizeof *d);
    if (picJpegParseHeader(d.get(), f.data(), uint32_t(f.size())) != 0 ||
        picJpegDecode(d.get(), 4, out.data(), out.size()) != 0)
      st.SkipWithError("decode failed");
  }
}

// libjpeg-turbo to RGB: its defaults, or the float DCT without smoothing.
void libjpeg(benchmark::State& st, std::string name, bool floatDct) {
  const Bytes& f = data().jpeg[name];
  Bytes out(size_t(kSide) * kSide * 3);
  for (auto _ : st) {
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, f.data(), static_cast<unsigned long>(f.size()));
    jpeg_read_header(&c, TRUE);
    // These choices belong between jpeg_read_header, which sets the defaults, and
    // jpeg_start_decompress, which acts on them.
    if (floatDct) {
      c.dct_method = JDCT_FLOAT;
      c.do_fancy_upsampling = FALSE;
    }
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = &out[size_t(c.output_scanline) * kSide * 3];
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
  }
}

// ---- Ratios ---------------------------------------------------------------------------------

// Keeps each benchmark's CPU time per iteration (ns), less disturbed by other load than
// the wall clock: the median when it was repeated.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  std::map<std::string, bool> median;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // A failed benchmark leaves no time behind, so it gets no ratio, though the table still
      // shows it.
      if (r.error_occurred) continue;
      std::string name = r.run_name.str();
      // Single repetitions overwrite each other until the median arrives; from then on the flag
      // keeps later single runs from replacing it. Other aggregates, such as the mean, are passed
      // over.
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name != "median") continue;
        times[name] = r.GetAdjustedCPUTime();
        median[name] = true;
      } else if (!median[name]) {
        times[name] = r.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The last part of a name is the decoder, and main looks for "ours" there. The child registers
// just the float variant, under a name the parent does not use, so its times add to the parent's
// map without replacing any.
void registerAll(bool nosimdChild) {
  Data& d = data();
  if (nosimdChild) {
    for (auto& j : d.jpeg) benchmark::RegisterBenchmark(("jpeg/" + j.first + "/libjpeg-nosimd-float").c_str(), libjpeg, j.first, true);
    return;
  }
  for (auto& z : d.zlib) {
    benchmark::RegisterBenchmark(("inflate/" + z.first + "/ours").c_str(), ourInflate, z.first);
    benchmark::RegisterBenchmark(("inflate/" + z.first + "/zlib").c_str(), zlibInflate, z.first);
    benchmark::RegisterBenchmark(("inflate/" + z.first + "/libdeflate").c_str(), libdeflateInflate, z.first);
  }
  for (auto& p : d.png) {
    benchmark::RegisterBenchmark(("png/" + p.first + "/ours").c_str(), ourPng, p.first);
    benchmark::RegisterBenchmark(("png/" + p.first + "/libpng").c_str(), libpngPng, p.first);
    benchmark::RegisterBenchmark(("png/" + p.first + "/libspng").c_str(), spngPng, p.first);
    benchmark::RegisterBenchmark(("png/" + p.first + "/stb_image").c_str(), stbPng, p.first);
  }
  for (auto& j : d.jpeg) {
    benchmark::RegisterBenchmark(("jpeg/" + j.first + "/ours").c_str(), ourJpeg, j.first);
    benchmark::RegisterBenchmark(("jpeg/" + j.first + "/libjpeg-turbo").c_str(), libjpeg, j.first, false);
    benchmark::RegisterBenchmark(("jpeg/" + j.first + "/libjpeg-turbo-float").c_str(), libjpeg, j.first, true);
    benchmark::RegisterBenchmark(("jpeg/" + j.first + "/stb_image").c_str(), stbJpeg, j.first);
  }
}

// Runs this program again with SIMD off and reads back its times.
void measureNosimd(const char* self, const std::vector<std::string>& args, std::map<std::string, double>& times) {
  // The second variable sends main down its child branch, which does not call this function, so no
  // further process is started.
  std::string cmd = std::string("JSIMD_FORCENONE=1 FENZO_BENCH_NOSIMD_CHILD=1 '") + self + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  // Without a child the times stay as they are, and the ratios against the run without SIMD are
  // simply not printed.
  if (!p) return;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char name[400];
    double ns;
    const char* at = std::strstr(line, "childtime ");  // may follow the table's colour codes
    // A matching line looks like "childtime jpeg/q75_420/libjpeg-nosimd-float 5120.3". The width
    // 399 leaves room for the terminator in name.
    if (at && std::sscanf(at, "childtime %399s %lf", name, &ns) == 2) times[name] = ns;
  }
  pclose(p);
}

}  // namespace

int main(int argc, char** argv) {
  bool child = std::getenv("FENZO_BENCH_NOSIMD_CHILD") != nullptr;
  std::vector<std::string> args;  // the benchmark options, for the child run
  // Copied before Initialize, which removes the options it knows from argv. The filter is held
  // back because one written for the parent's names could exclude the child's.
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_filter", 18) != 0) args.push_back(argv[i]);
  benchmark::Initialize(&argc, argv);
  registerAll(child);
  RatioReporter reporter;
  if (child) {
    // Only the times go back to the parent.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto& t : reporter.times) std::printf("childtime %s %.1f\n", t.first.c_str(), t.second);
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  measureNosimd(argv[0], args, reporter.times);
  std::printf("\n");
  for (auto& t : reporter.times) {
    const std::string& name = t.first;
    size_t slash = name.rfind('/');
    if (name.compare(slash + 1, std::string::npos, "ours") != 0) continue;
    std::string base = name.substr(0, slash);
    for (auto& r : reporter.times) {
      // Comparing with the slash included keeps a case from matching another whose name merely
      // begins the same way. With ours at 2000 ns and zlib at 4000 ns the line ends in 0.50.
      if (r.first.compare(0, base.size() + 1, base + "/") != 0 || r.first == name) continue;
      std::printf("ratio %s OURS/%s = %.2f\n", base.c_str(), r.first.substr(slash + 1).c_str(), t.second / r.second);
    }
  }
  return 0;
}
