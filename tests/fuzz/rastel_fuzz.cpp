// libFuzzer entry for rastel: any bytes through the reader and, when they
// make an image, through the scan, the baseline mark, the crop and the PNG
// writer. Seeds: tests/fixtures/rastel/*.p?m.

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "pngwrite.h"
#include "pnm.h"
#include "scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "wb");
  rastel::PnmResult r = rastel::ReadPnm(std::string_view(reinterpret_cast<const char*>(data), size));
  if (r.status != rastel::PnmStatus::kOk) return 0;
  for (bool baseline : {false, true}) {
    rastel::InkScan scan = rastel::ScanInk(r.image);
    if (baseline) rastel::RemoveBaselineMarker(scan);
    rastel::Picture pic = rastel::RenderCrop(r.image, rastel::ChooseCrop(scan, r.image, baseline));
    if (sink != nullptr) rastel::WritePng(sink, pic);
  }
  return 0;
}
