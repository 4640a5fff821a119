// PNG output of the data tools through libpng.
#include <png.h>

#include <csetjmp>

#include "tools/lib/tool_lib.h"

namespace tools {

namespace {

// Turns an Image into PNG bytes in memory. EncodePng checks the size, reorders the texels into
// RGBA bytes and sets up a pointer to each row, then EncodeRows has libpng write them; libpng
// hands its output back piece by piece through AppendBytes, which adds it to the caller's vector.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Given to libpng because a null flush function makes it use its own, which takes the io pointer
// for a FILE.
void NoFlush(png_structp) {}

// The libpng calls; libpng reports a failure by a jump back here, so nothing with a
// destructor lives in this frame.
bool EncodeRows(int width, int height, png_bytep* rows, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // A libpng error below returns here with a nonzero value; both structs exist by now and are
  // freed together.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EncodePng(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  if (image.width < 1 || image.height < 1 || image.texels.size() != (size_t)image.width * image.height) {
    error = "an empty picture cannot be written as PNG";
    return false;
  }
  std::vector<uint8_t> bytes((size_t)image.width * image.height * 4);
  for (size_t i = 0; i < image.texels.size(); ++i) {
    uint32_t t = image.texels[i];
    // A texel holds alpha in its top byte: 0x80FF4020 becomes FF 40 20 80.
    bytes[4 * i] = (uint8_t)(t >> 16);
    bytes[4 * i + 1] = (uint8_t)(t >> 8);
    bytes[4 * i + 2] = (uint8_t)t;
    bytes[4 * i + 3] = (uint8_t)(t >> 24);
  }
  std::vector<png_bytep> rows((size_t)image.height);
  // The rows point into bytes, which must not be resized until EncodeRows is done.
  for (int y = 0; y < image.height; ++y) rows[y] = &bytes[(size_t)y * image.width * 4];
  out.clear();
  if (!EncodeRows(image.width, image.height, rows.data(), &out)) {
    error = "libpng could not encode the picture";
    return false;
  }
  return true;
}

}  // namespace tools
