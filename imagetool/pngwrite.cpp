#include "pngwrite.h"

#include <png.h>

#include <csetjmp>

namespace rastel {

Picture RenderCrop(const Image& img, const CropWindow& win) {
  Picture pic;
  pic.width = win.w;
  pic.height = win.h;
  pic.channels = img.kind == PixelKind::kColor ? 3 : 1;
  const std::size_t stride = static_cast<std::size_t>(win.w) * pic.channels;
  pic.bytes.assign(stride * static_cast<std::size_t>(win.h), 255);
  for (int i = 0; i < win.h; ++i) {
    const int r = win.y + win.h - 1 - i;  // top row first
    if (r < 0 || r >= img.height) continue;
    unsigned char* out = pic.bytes.data() + i * stride;
    for (int j = 0; j < win.w; ++j) {
      const int c = win.x + j;
      if (c < 0 || c >= img.width) continue;
      switch (img.kind) {
        case PixelKind::kBitmap: out[j] = img.Ink(c, r) ? 0 : 255; break;
        case PixelKind::kGray: out[j] = img.Row(r)[c]; break;
        case PixelKind::kColor:
          for (int k = 0; k < 3; ++k) out[3 * j + k] = img.Row(r)[3 * c + k];
          break;
      }
    }
  }
  return pic;
}

namespace {

void WriteToFile(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::FILE*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, out) != length) png_error(png, "cannot write the PNG file");
}

void FlushNothing(png_structp) {}

}  // namespace

bool WritePng(std::FILE* out, const Picture& pic) {
  // Everything with a destructor is made before setjmp: a libpng error
  // longjmps back here and must not skip one.
  const std::size_t stride = static_cast<std::size_t>(pic.width) * pic.channels;
  std::vector<png_bytep> rows(static_cast<std::size_t>(pic.height));
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = const_cast<png_bytep>(pic.bytes.data() + i * stride);

  // libpng 1.6 refuses to run for a caller that names an older release, so
  // the version given is that of the headers we were compiled with.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, WriteToFile, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(pic.width), static_cast<png_uint_32>(pic.height), 8,
               pic.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace rastel
