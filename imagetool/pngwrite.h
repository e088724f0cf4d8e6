// Turning a crop window into PNG rows and writing them through libpng.
#pragma once

#include <cstdio>
#include <vector>

#include "pnm.h"
#include "scan.h"

namespace rastel {

// 8-bit rows, top row first: one channel (gray) or three (red, green, blue).
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 1;
  std::vector<unsigned char> bytes;
};

// Bitmap ink becomes 0 (black) and background 255 (white); gray and colour
// samples are copied. Pixels of the window that lie outside the image are
// background (white), so nothing outside the image is ever read.
Picture RenderCrop(const Image& img, const CropWindow& win);

// Writes the picture as an 8-bit gray or RGB PNG. Returns false when libpng
// or the output file reports an error (libpng prints its own message).
bool WritePng(std::FILE* out, const Picture& pic);

}  // namespace rastel
