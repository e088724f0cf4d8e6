// rastel: crops a PNM image to its ink and writes it as PNG; with -b it also
// finds the baseline mark of an inline formula and writes the y-offset; with -m it
// crops many images in one run.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "pngwrite.h"
#include "pnm.h"
#include "scan.h"

namespace {

// The input gave no image: status -1, which a process status carries as 255;
// written as 255 so that it does not rest on truncation.
constexpr int kStatusNoImage = 255;
// Anything else went wrong: out of memory, or an output could not be written.
constexpr int kStatusFailed = 1;

// Names come from scripts that may have been saved with CR LF line ends.
std::string UpToCarriageReturn(const char* name) {
  const char* cr = std::strchr(name, '\r');
  return cr ? std::string(name, cr) : std::string(name);
}

bool IsConsole(const std::string& name) { return name == "con"; }

void Complain(const std::string& name, const std::string& what) {
  std::fprintf(stderr, "rastel: %s: %s\n", name.c_str(), what.c_str());
}

bool ReadInput(const std::string& name, std::string& data) {
  std::FILE* f = IsConsole(name) ? stdin : std::fopen(name.c_str(), "rb");
  if (f == nullptr) {
    Complain(name, std::strerror(errno));
    return false;
  }
  char chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
  const bool ok = !std::ferror(f);
  if (!ok) Complain(name, "read error");
  if (f != stdin) std::fclose(f);
  return ok;
}

bool WriteOffset(const std::optional<std::string>& name, int offset) {
  const std::string line = rastel::FormatOffsetLine(offset);
  if (!name || IsConsole(*name)) {
    if (std::fputs(line.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return true;
    Complain("con", "cannot write the offset");
    return false;
  }
  std::FILE* f = std::fopen(name->c_str(), "w");
  if (f == nullptr) {
    Complain(*name, std::strerror(errno));
    return false;
  }
  const bool wrote = std::fputs(line.c_str(), f) >= 0;
  const bool closed = std::fclose(f) == 0;
  if (!wrote || !closed) Complain(*name, "cannot write the offset");
  return wrote && closed;
}

bool WriteOutput(const std::string& name, const rastel::Picture& pic) {
  const bool console = IsConsole(name);
  std::FILE* f = console ? stdout : std::fopen(name.c_str(), "wb");
  if (f == nullptr) {
    Complain(name, std::strerror(errno));
    return false;
  }
  bool ok = rastel::WritePng(f, pic);
  // Buffered bytes may only fail to reach the file when it is closed.
  ok = (console ? std::fflush(f) == 0 : std::fclose(f) == 0) && ok;
  if (!ok) {
    Complain(name, "cannot write the PNG file");
    // A partial PNG would look like a result to whoever comes next.
    if (!console) std::remove(name.c_str());
  }
  return ok;
}

// Crops one image; 0, or the status of the failure.
int CropOne(const std::string& in_name, const std::string& out_name, const std::optional<std::string>& info_name,
            bool baseline) {
  rastel::PnmResult pnm;
  {
    std::string data;
    if (!ReadInput(in_name, data)) return kStatusNoImage;
    pnm = rastel::ReadPnm(data);
  }
  if (pnm.status != rastel::PnmStatus::kOk) {
    Complain(in_name, pnm.message);
    return kStatusNoImage;
  }
  const rastel::Image& img = pnm.image;

  rastel::InkScan scan = rastel::ScanInk(img);
  if (baseline && !WriteOffset(info_name, rastel::RemoveBaselineMarker(scan))) return kStatusFailed;
  const rastel::Picture pic = rastel::RenderCrop(img, rastel::ChooseCrop(scan, img, baseline));
  return WriteOutput(out_name, pic) ? 0 : kStatusFailed;
}

int Run(int argc, char** argv) {
  // -m: many images, each as infile outfile infofile, the info file "-" for a crop
  // without a baseline; one program for all the pages of a batch spares a start each.
  if (argc > 1 && std::strcmp(argv[1], "-m") == 0) {
    if (argc < 5 || (argc - 2) % 3 != 0) {
      std::fputs("usage: rastel -m infile outfile infofile|- ...\n", stderr);
      return kStatusFailed;
    }
    int status = 0;
    for (int i = 2; i + 2 < argc; i += 3) {
      const std::string info = UpToCarriageReturn(argv[i + 2]);
      const bool marked = info != "-";
      const int one = CropOne(UpToCarriageReturn(argv[i]), UpToCarriageReturn(argv[i + 1]),
                              marked ? std::optional<std::string>(info) : std::nullopt, marked);
      if (status == 0) status = one;
    }
    return status;
  }
  const bool baseline = argc > 1 && std::strcmp(argv[1], "-b") == 0;
  const int first = baseline ? 2 : 1;
  if (argc - first < 2) {
    std::fputs("usage: rastel [-b] infile outfile [infofile]\n", stdout);
    return 0;
  }
  const std::string in_name = UpToCarriageReturn(argv[first]);
  const std::string out_name = UpToCarriageReturn(argv[first + 1]);
  std::optional<std::string> info_name;
  if (baseline && argc - first >= 3) info_name = UpToCarriageReturn(argv[first + 2]);
  return CropOne(in_name, out_name, info_name, baseline);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("rastel: not enough memory for this image\n", stderr);
    return kStatusFailed;
  }
}
