// PNM reader of rastel: P1 to P6 into one of three pixel kinds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rastel {

enum class PixelKind { kBitmap, kGray, kColor };

// Rows are kept in file order (top row first), but every caller counts rows
// from the bottom, so the accessors take bottom-up row numbers.
struct Image {
  int width = 0;
  int height = 0;
  PixelKind kind = PixelKind::kBitmap;
  std::size_t row_bytes = 0;          // packed bits, 1 or 3 bytes per pixel
  std::vector<unsigned char> pixels;  // height * row_bytes

  const unsigned char* Row(int r) const { return pixels.data() + static_cast<std::size_t>(height - 1 - r) * row_bytes; }
  // Bitmap only: 1 = ink, most significant bit is the leftmost pixel.
  bool Ink(int c, int r) const { return (Row(r)[c >> 3] >> (7 - (c & 7))) & 1; }
};

// Sides above this are refused; the scan's starting values (1000000 for a
// column, 100000 for a row) stay out of reach of any real pixel this way.
inline constexpr int kMaxSide = 100000;

enum class PnmStatus {
  kOk,
  kNotPnm,     // empty file, wrong magic, bad header line, no rows or columns
  kTooLarge,   // a side above kMaxSide
  kTruncated,  // the header or the raster ends early
  kBadSample,  // a raster value that is not a number or is above maxval
};

struct PnmResult {
  PnmStatus status = PnmStatus::kNotPnm;
  std::string message;  // for the user when status is not kOk
  Image image;          // complete when status is kOk, empty otherwise
};

// Reads a whole PNM file held in memory. Anything after the last row is ignored.
PnmResult ReadPnm(std::string_view data);

}  // namespace rastel
