#include "pnm.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace rastel {
namespace {

struct Cursor {
  std::string_view data;
  std::size_t pos = 0;
  bool AtEnd() const { return pos >= data.size(); }
  std::size_t Remaining() const { return data.size() - pos; }
};

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A header line is the bytes up to its newline; a line that the file ends in
// before its newline counts as missing, because the raster would have to follow it.
bool ReadHeaderLine(Cursor& in, std::string& line) {
  std::size_t nl = in.data.find('\n', in.pos);
  if (nl == std::string_view::npos) return false;
  line.assign(in.data.substr(in.pos, nl - in.pos));
  in.pos = nl + 1;
  return true;
}

// Up to the end of the line, so that a NUL byte is not taken for its end.
bool OnlyBlanks(const char* p, const std::string& line) {
  for (const char* end = line.data() + line.size(); p < end; ++p)
    if (!IsBlank(static_cast<unsigned char>(*p))) return false;
  return true;
}

// Reads one integer the way "%i" does (sign, 0x for hex, leading 0 for octal),
// except that an overflow saturates instead of wrapping, so it is refused
// as too large (or as not positive) rather than read as some other size.
bool ParseHeaderInt(const char*& p, long long& value) {
  char* end = nullptr;
  value = std::strtoll(p, &end, 0);
  if (end == p) return false;
  p = end;
  return true;
}

PnmResult Fail(PnmStatus status, std::string message) {
  PnmResult r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

std::string RowsMessage(int rows_done, int height) {
  return "the raster ends after " + std::to_string(rows_done) + " of " + std::to_string(height) + " rows";
}

// One plain-format bitmap pixel is a single digit, as the format defines it:
// "0101" is four pixels. Zero is background, any other digit ink.
enum class Sample { kOk, kEnd, kBad, kAboveMax };

Sample ReadPlainBit(Cursor& in, bool& ink) {
  while (!in.AtEnd() && IsBlank(static_cast<unsigned char>(in.data[in.pos]))) ++in.pos;
  if (in.AtEnd()) return Sample::kEnd;
  unsigned char c = static_cast<unsigned char>(in.data[in.pos]);
  if (!IsDigit(c)) return Sample::kBad;
  ++in.pos;
  ink = c != '0';
  return Sample::kOk;
}

// A plain-format sample: blanks, a decimal number, and the blank that ends it.
Sample ReadPlainSample(Cursor& in, int maxval, int& value) {
  while (!in.AtEnd() && IsBlank(static_cast<unsigned char>(in.data[in.pos]))) ++in.pos;
  if (in.AtEnd()) return Sample::kEnd;
  if (!IsDigit(static_cast<unsigned char>(in.data[in.pos]))) return Sample::kBad;
  long v = 0;
  bool above = false;
  while (!in.AtEnd() && IsDigit(static_cast<unsigned char>(in.data[in.pos]))) {
    if (!above) {
      v = v * 10 + (in.data[in.pos] - '0');
      if (v > maxval) above = true;
    }
    ++in.pos;
  }
  if (!in.AtEnd() && IsBlank(static_cast<unsigned char>(in.data[in.pos]))) ++in.pos;
  if (above) return Sample::kAboveMax;
  value = static_cast<int>(v);
  return Sample::kOk;
}

std::string SampleMessage(Sample s, int row) {
  if (s == Sample::kAboveMax) return "a sample in row " + std::to_string(row + 1) + " is above the maximum value";
  return "row " + std::to_string(row + 1) + " holds something that is not a sample";
}

PnmResult ReadPlainRaster(Cursor& in, int kind, int maxval, Image& img) {
  for (int row = 0; row < img.height; ++row) {
    std::size_t at = img.pixels.size();
    img.pixels.resize(at + img.row_bytes, 0);
    unsigned char* out = img.pixels.data() + at;
    if (kind == 1) {
      for (int c = 0; c < img.width; ++c) {
        bool ink = false;
        Sample s = ReadPlainBit(in, ink);
        if (s == Sample::kEnd) return Fail(PnmStatus::kTruncated, RowsMessage(row, img.height));
        if (s != Sample::kOk) return Fail(PnmStatus::kBadSample, SampleMessage(s, row));
        if (ink) out[c >> 3] |= static_cast<unsigned char>(0x80 >> (c & 7));
      }
    } else {
      for (std::size_t i = 0; i < img.row_bytes; ++i) {
        int v = 0;
        Sample s = ReadPlainSample(in, maxval, v);
        if (s == Sample::kEnd) return Fail(PnmStatus::kTruncated, RowsMessage(row, img.height));
        if (s != Sample::kOk) return Fail(PnmStatus::kBadSample, SampleMessage(s, row));
        out[i] = static_cast<unsigned char>(v * 255 / maxval);
      }
    }
  }
  return PnmResult{PnmStatus::kOk, {}, {}};
}

PnmResult ReadRawRaster(Cursor& in, int kind, int maxval, Image& img) {
  // Above 255 the format stores every sample in two bytes, most significant first.
  const std::size_t sample_bytes = (kind != 4 && maxval > 255) ? 2 : 1;
  const std::size_t row_in = kind == 4 ? img.row_bytes : img.row_bytes * sample_bytes;
  const std::size_t rows_there = in.Remaining() / row_in;
  if (rows_there < static_cast<std::size_t>(img.height))
    return Fail(PnmStatus::kTruncated, RowsMessage(static_cast<int>(rows_there), img.height));

  // Checked against the data first, so a lying header cannot make us allocate.
  img.pixels.resize(img.row_bytes * static_cast<std::size_t>(img.height));
  const unsigned char* src = reinterpret_cast<const unsigned char*>(in.data.data()) + in.pos;
  in.pos += row_in * static_cast<std::size_t>(img.height);

  if (kind == 4) {
    std::copy(src, src + img.pixels.size(), img.pixels.begin());
    // Bits beyond the last column are padding; clear them so that equal
    // pictures are equal in memory whatever the writer put there.
    if (img.width % 8 != 0) {
      unsigned char keep = static_cast<unsigned char>(0xFF << (8 - img.width % 8));
      for (int row = 0; row < img.height; ++row) img.pixels[(row + 1) * img.row_bytes - 1] &= keep;
    }
    return PnmResult{PnmStatus::kOk, {}, {}};
  }
  for (int row = 0; row < img.height; ++row) {
    unsigned char* out = img.pixels.data() + row * img.row_bytes;
    const unsigned char* s = src + row * row_in;
    for (std::size_t i = 0; i < img.row_bytes; ++i) {
      int v = sample_bytes == 2 ? (s[2 * i] << 8) | s[2 * i + 1] : s[i];
      if (v > maxval) return Fail(PnmStatus::kBadSample, SampleMessage(Sample::kAboveMax, row));
      out[i] = static_cast<unsigned char>(maxval == 255 ? v : v * 255 / maxval);
    }
  }
  return PnmResult{PnmStatus::kOk, {}, {}};
}

}  // namespace

PnmResult ReadPnm(std::string_view data) {
  if (data.empty()) return Fail(PnmStatus::kNotPnm, "the file is empty");
  Cursor in{data};
  std::string line;

  if (!ReadHeaderLine(in, line)) {
    if (data[0] != 'P') return Fail(PnmStatus::kNotPnm, "not a PNM image");
    return Fail(PnmStatus::kTruncated, "the file ends inside the header");
  }
  if (line.size() < 2 || line[0] != 'P' || line[1] < '1' || line[1] > '6')
    return Fail(PnmStatus::kNotPnm, "not a PNM image");
  const int kind = line[1] - '0';
  if (!OnlyBlanks(line.c_str() + 2, line))
    return Fail(PnmStatus::kNotPnm, "the size must stand on its own line after the magic number");

  do {
    if (!ReadHeaderLine(in, line)) return Fail(PnmStatus::kTruncated, "the file ends inside the header");
  } while (!line.empty() && line[0] == '#');

  long long width = 0, height = 0;
  const char* p = line.c_str();
  if (!ParseHeaderInt(p, width) || !ParseHeaderInt(p, height) || !OnlyBlanks(p, line))
    return Fail(PnmStatus::kNotPnm, "bad size line");
  if (width <= 0 || height <= 0) return Fail(PnmStatus::kNotPnm, "the image has no columns or no rows");
  if (width > kMaxSide || height > kMaxSide)
    return Fail(PnmStatus::kTooLarge, "the image is larger than " + std::to_string(kMaxSide) + " pixels on a side");

  int maxval = 1;
  if (kind != 1 && kind != 4) {
    if (!ReadHeaderLine(in, line)) return Fail(PnmStatus::kTruncated, "the file ends inside the header");
    long long m = 0;
    p = line.c_str();
    if (!ParseHeaderInt(p, m) || !OnlyBlanks(p, line) || m <= 0 || m > 65535)
      return Fail(PnmStatus::kNotPnm, "bad maximum sample value");
    maxval = static_cast<int>(m);
  }

  Image img;
  img.width = static_cast<int>(width);
  img.height = static_cast<int>(height);
  switch (kind) {
    case 1:
    case 4:
      img.kind = PixelKind::kBitmap;
      img.row_bytes = static_cast<std::size_t>(img.width - 1) / 8 + 1;
      break;
    case 2:
    case 5:
      img.kind = PixelKind::kGray;
      img.row_bytes = static_cast<std::size_t>(img.width);
      break;
    default:
      img.kind = PixelKind::kColor;
      img.row_bytes = static_cast<std::size_t>(img.width) * 3;
      break;
  }

  PnmResult r = kind <= 3 ? ReadPlainRaster(in, kind, maxval, img) : ReadRawRaster(in, kind, maxval, img);
  if (r.status == PnmStatus::kOk) r.image = std::move(img);
  return r;
}

}  // namespace rastel
