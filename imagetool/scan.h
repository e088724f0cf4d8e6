// Ink scan of a bitmap, baseline-marker removal and the crop window.
#pragma once

#include <string>
#include <vector>

#include "pnm.h"

namespace rastel {

// The first ink run of a row, where it ends, and where the second run starts;
// -1 for each that the row does not have.
struct RunEntry {
  int first = -1;
  int end = -1;
  int second = -1;
};

struct InkScan {
  int imin = 1000000;          // leftmost column where an ink run starts
  int imax = -1;               // rightmost ink column
  int rowx = -1;               // row of the leftmost run start (lowest such row)
  int minrow = 100000;         // lowest row with ink
  int maxrow = -1;             // highest row with ink
  int ybas = 0;                // baseline row, baseline mode only
  int dy = 0;                  // height of the baseline marker, baseline mode only
  std::vector<RunEntry> runs;  // one per row, row 0 at the bottom
};

// Only bitmaps are scanned; a gray or colour image gives an untouched scan
// with no rows, which ChooseCrop treats as an image without ink.
InkScan ScanInk(const Image& img);

// Takes the leftmost ink object (the full stop put in front of an inline
// formula) out of the run table and returns the y-offset of the baseline.
// Without any ink there is no marker and the offset is 0.
int RemoveBaselineMarker(InkScan& scan);

// The one line of the information file.
std::string FormatOffsetLine(int offset);

// Columns x .. x + w - 1 and rows y .. y + h - 1, rows counted from the bottom.
// The window may reach outside the image (the 8-row margins); those pixels are
// background when rendered.
struct CropWindow {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// Crops to the ink: in baseline mode exactly (after RemoveBaselineMarker, so
// the marker's columns fall away on the left), otherwise with 8 rows of margin
// above and below. An image without ink is kept whole.
CropWindow ChooseCrop(const InkScan& scan, const Image& img, bool baseline);

}  // namespace rastel
