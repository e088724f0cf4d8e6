#include "scan.h"

#include <cstdio>

namespace rastel {

InkScan ScanInk(const Image& img) {
  InkScan s;
  if (img.kind != PixelKind::kBitmap) return s;
  s.runs.assign(static_cast<std::size_t>(img.height), RunEntry{});
  for (int r = 0; r < img.height; ++r) {
    RunEntry& e = s.runs[r];
    int* slots[3] = {&e.first, &e.end, &e.second};
    bool inside = false;
    int k = 0;
    const unsigned char* row = img.Row(r);
    for (int c = 0; c < img.width; ++c) {
      // A page is mostly background: a whole byte of it outside a run changes nothing.
      if (!inside && (c & 7) == 0 && row[c >> 3] == 0) {
        c += 7;
        continue;
      }
      if ((row[c >> 3] >> (7 - (c & 7))) & 1) {
        if (!inside) {
          if (k < 3) *slots[k++] = c;
          if (c < s.imin) {
            s.imin = c;
            s.rowx = r;
          }
        }
        if (c > s.imax) s.imax = c;
        inside = true;
      } else {
        if (inside && k < 3) *slots[k++] = c;
        inside = false;
      }
    }
    if (e.first >= 0) {
      if (r < s.minrow) s.minrow = r;
      if (r > s.maxrow) s.maxrow = r;
    }
  }
  return s;
}

int RemoveBaselineMarker(InkScan& s) {
  if (s.rowx < 0) return 0;
  const int height = static_cast<int>(s.runs.size());
  s.dy = 1;
  s.ybas = s.rowx;
  // Follow the marker down, then up: a row belongs to it while its first run
  // starts no further right than the marker's runs have reached so far.
  for (int step : {-1, +1}) {
    int limit = s.runs[s.rowx].end;
    int count = step < 0 ? s.rowx : height - s.rowx - 1;
    int r = s.rowx;
    for (int i = 0; i < count; ++i) {
      r += step;
      RunEntry& e = s.runs[r];
      if (e.first < 0 || e.first > limit) break;
      if (e.end > limit) limit = e.end;
      // The second run moves up; -1 marks a row that held only the marker.
      e.first = e.second;
      if (r < s.ybas) s.ybas = r;
      ++s.dy;
    }
  }
  s.runs[s.rowx].first = s.runs[s.rowx].second;
  // Marker rows 8 to 11 give dy 4 and ybas 8 - 1 = 7; with minrow 3 the offset is -4.
  s.ybas -= s.dy / 4;
  return s.minrow - s.ybas;
}

std::string FormatOffsetLine(int offset) {
  char line[64];
  std::snprintf(line, sizeof line, "%-10i # y-offset\n", offset);
  return line;
}

CropWindow ChooseCrop(const InkScan& s, const Image& img, bool baseline) {
  if (s.rowx < 0) return CropWindow{0, 0, img.width, img.height};
  int left = -1;
  for (const RunEntry& e : s.runs)
    if (e.first >= 0 && (left < 0 || e.first < left)) left = e.first;
  // Nothing but the marker: keep it rather than crop to nothing.
  if (left < 0) left = s.imin;
  int bottom = s.minrow, top = s.maxrow;
  if (!baseline) {
    bottom -= 8;
    top += 8;
  }
  return CropWindow{left, bottom, s.imax - left + 1, top - bottom + 1};
}

}  // namespace rastel
