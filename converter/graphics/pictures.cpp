// Picture groups: what a picture's header says about its size, checked against
// the rest of the file, and the file itself written as hexadecimal text.

#include "graphics/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/globals.h"
#include "base/output.h"

namespace {

// The most significant byte comes first, so 0x01 0x02 gives 258. The casts through unsigned char
// keep bytes from 0x80 up from being extended as negative numbers. Nothing here checks the range:
// the caller must know that at + 1 lies inside b.
uint32_t Be16(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 8) | static_cast<unsigned char>(b[at + 1]);
}
uint32_t Be32(const std::string& b, size_t at) { return (Be16(b, at) << 16) | Be16(b, at + 2); }
uint32_t Le16(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) | static_cast<unsigned char>(b[at]);
}
uint32_t Le32(const std::string& b, size_t at) { return (Le16(b, at + 2) << 16) | Le16(b, at); }
// The same 32 bits read as two's complement, so four 0xFF bytes give -1; metafile bounds may lie
// left of or above the origin.
int32_t SignedLe32(const std::string& b, size_t at) { return static_cast<int32_t>(Le32(b, at)); }
int16_t SignedLe16(const std::string& b, size_t at) { return static_cast<int16_t>(Le16(b, at)); }
int16_t SignedBe16(const std::string& b, size_t at) { return static_cast<int16_t>(Be16(b, at)); }

// Bigger pictures than this (in either direction) are refused: no reader lays
// out a page that large, and every size computation stays far from overflow.
constexpr uint32_t kMaxPixels = 1u << 24;
// This comes to 345600 twips, the upper bound ClampTwips enforces.
constexpr long kMaxTwips = 20L * 1440 * 12;  // twenty feet

// The reflected CRC-32 that PNG chunks carry, taken over n bytes from `from`; the caller must have
// checked that they all lie in b. The table is filled on the first call and kept for later ones.
uint32_t Crc32(const std::string& b, size_t from, size_t n) {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      // Eight shifts, one for each bit of the index; the polynomial is mixed in whenever the bit
      // shifted out is 1.
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    made = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < from + n; i++) c = table[(c ^ static_cast<unsigned char>(b[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// RTF's picture size: pixels in hundredths of a millimetre at the resolution the
// format has always been written with.
long PicSize(uint32_t pixels) { return static_cast<long>(static_cast<int64_t>(pixels) * 100000 / 56693); }

// Rounds to whole twips and keeps the result between 1 and kMaxTwips, so a goal size is never
// zero. The bounds are tested before the conversion to long, which therefore cannot overflow.
long ClampTwips(long double t) {
  // Written as a negation so that a NaN, for which every comparison is false, also ends up as 1.
  if (!(t >= 1)) return 1;
  if (t > kMaxTwips) return kMaxTwips;
  return static_cast<long>(std::lround(static_cast<double>(t)));
}

// An inch is 1440 twips: 300 pixels at 72 dots per inch give 6000, and 1000 pixels at 300 give
// 4800.
long TwipsAt(uint32_t pixels, double dots_per_inch) {
  return ClampTwips(static_cast<long double>(pixels) * 1440 / dots_per_inch);
}

// This just prints the warning; the caller still has to return without writing the picture.
void Damaged(const std::string& name, const char* why) {
  diagnostics(1, "Graphics file <%s> is damaged (%s) --- not included", name.c_str(), why);
}

std::string Resolve(const std::string& name, bool full_path) {
  // A relative name is joined to the home directory as it stands, with no slash put between, so
  // g_home_dir has to end with its own.
  if (full_path || !g_home_dir || (!name.empty() && name[0] == '/')) return name;
  return *g_home_dir + name;
}

// The file, or none after a warning.
std::optional<std::string> Load(const std::string& path) {
  std::optional<std::string> bytes = ReadPictureFile(path);
  if (!bytes) diagnostics(1, "Cannot open graphics file <%s> --- not included", path.c_str());
  return bytes;
}

// The hexadecimal lines of bytes from `from` on, 127 bytes a line, as PutHexFile writes them.
void AppendHex(std::string* out, const std::string& bytes, size_t from) {
  static const char digits[] = "0123456789abcdef";
  // Two digits for each byte and a line feed for every 127. The min keeps the subtraction from
  // wrapping round when `from` lies past the end.
  out->reserve(out->size() + 2 * (bytes.size() - std::min(from, bytes.size())) + bytes.size() / 127 + 1);
  size_t count = 0;
  for (size_t i = from; i < bytes.size(); i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    out->push_back(digits[c >> 4]);
    out->push_back(digits[c & 15]);
    // A line feed follows full lines alone: 300 bytes make two lines of 254 digits and a last one
    // of 92 digits that the caller's closing brace follows directly.
    if (++count == 127) {
      out->push_back('\n');
      count = 0;
    }
  }
}

// Builds the whole group as text instead of writing it, so that PictWithPngGroups can nest it
// inside another group. The scale goes out beside the goal size and is not multiplied into it.
std::string PngGroup(const std::string& bytes, const PictureInfo& info, long goal_w, long goal_h, double scale,
                     long offset) {
  // A bitmap's \picw and \pich are its pixels; the goal size carries its size on the page.
  long w = static_cast<long>(info.width), h = static_cast<long>(info.height);
  long o = static_cast<long>(static_cast<int64_t>(std::labs(offset) * 100000.0 * scale) / 56693);
  std::string out;
  if (g_inline_eq_align && o != 0)
    out = FormatString("\n{\\%s%ld\\pict\\pngblip\\picw%ld\\pich%ld", offset > 0 ? "up" : "dn", o, w, h);
  else
    out = FormatString("\n{\\pict\\pngblip\\picw%ld\\pich%ld", w, h);
  out += FormatString("\\picwgoal%ld\\pichgoal%ld", goal_w, goal_h);
  if (scale != 1.0) {
    // RTF takes the scale as a whole percentage, so 0.5 becomes 50.
    int s = static_cast<int>(scale * 100);
    out += FormatString("\\picscalex%d\\picscaley%d", s, s);
  }
  out += "\n";
  AppendHex(&out, bytes, 0);
  out += "}\n";
  return out;
}

struct PictInfo {
  int width = 0, height = 0;
};

// Reads the frame and the version of a PICT file, whose picture starts after a 512-byte file
// header. With trace off the size messages are left out, but the warnings still come.
bool ReadPictInfo(const std::string& bytes, const std::string& name, PictInfo* info, bool trace = true) {
  // 512 bytes of file header, 2 of picture size, 8 of frame and 2 of version opcode make 524,
  // which covers every read below except the second word of version 2.
  if (bytes.size() < 524) {
    diagnostics(1, "Cannot read graphics file <%s>", name.c_str());
    return false;
  }
  // The frame is stored as top, left, bottom, right, each a signed 16-bit number.
  int top = SignedBe16(bytes, 514), left = SignedBe16(bytes, 516);
  int bottom = SignedBe16(bytes, 518), right = SignedBe16(bytes, 520);
  if (trace) {
    diagnostics(2, "top = %d, bottom = %d", top, bottom);
    diagnostics(2, "left = %d, right = %d", left, right);
  }
  bool v1 = Be16(bytes, 522) == 0x1101;
  // Version 2 is recognised by two words, so it needs four bytes from 524 back to 522 inside the
  // file; the size test stands first to guard the read at 524.
  bool v2 = bytes.size() >= 528 && Be16(bytes, 522) == 0x0011 && Be16(bytes, 524) == 0x02FF;
  if (!v1 && !v2) {
    diagnostics(1, "Graphics file <%s> is not a PICT file --- not included", name.c_str());
    return false;
  }
  info->width = right - left;
  info->height = bottom - top;
  if (trace) diagnostics(2, "width = %d, height = %d", info->width, info->height);
  // The frame may be stored with its corners swapped, or with no area at all; both give a
  // difference of zero or less and are refused here, before any goal size is worked out.
  if (info->width <= 0 || info->height <= 0) {
    Damaged(name, "its picture frame is empty");
    return false;
  }
  return true;
}

std::string PictGroupText(const std::string& bytes, const PictInfo& info, long goal_w, long goal_h) {
  std::string out = FormatString("\n{\\pict\\macpict\\picw%d\\pich%d", info.width, info.height);
  out += FormatString("\\picwgoal%ld\\pichgoal%ld\n", goal_w, goal_h);
  // The 512-byte file header is not part of the picture and is left out. ReadPictInfo must have
  // accepted the bytes first, which guarantees that something follows it.
  AppendHex(&out, bytes, 512);
  out += "}\n";
  return out;
}

void PictGroup(const std::string& bytes, const PictInfo& info, long goal_w, long goal_h) {
  std::string text = PictGroupText(bytes, info, goal_w, goal_h);
  WriteRtfText(text.data(), text.size());
}

}  // namespace

// Gives no warning itself, so that a caller can fall back quietly when a file is missing. An empty
// file is not an error: it gives an empty string, which the header readers then refuse for its
// length.
std::optional<std::string> ReadPictureFile(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  // Has to be asked before fclose; a read that broke off midway gives none instead of a shortened
  // picture.
  bool failed = ferror(f) != 0;
  fclose(f);
  if (failed) return std::nullopt;
  return bytes;
}

namespace {

// The sizes of the boxes open around the current place, innermost last. ApplyPictureSize applies
// them to each picture it sizes until they are closed or reset.
std::vector<PictureSize> picture_boxes;

// Applies one request to a goal size: the scale first, then the width and height, which therefore
// decide the result when they are given. Zero or less means not given.
void ApplyOneSize(const PictureSize& size, long* goal_width, long* goal_height) {
  // Worked in long double and rounded once at the end. Both sides are raised to at least 1 because
  // they serve as divisors below.
  long double w = *goal_width, h = *goal_height;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (size.scale > 0) {
    w *= size.scale;
    h *= size.scale;
  }
  if (size.width > 0 && size.height > 0) {
    if (size.keepaspectratio) {
      // The smaller factor makes both sides fit: 2000 by 1000 into 1000 by 1000 takes 0.5, not 1,
      // and gives 1000 by 500.
      long double f = std::min(size.width / w, size.height / h);
      w *= f;
      h *= f;
    } else {
      w = size.width;
      h = size.height;
    }
  } else if (size.width > 0) {
    // The height must be worked out while w still holds the old width: 2000 by 1000 asked to be
    // 500 wide gives a height of 250.
    h = h * size.width / w;
    w = size.width;
  } else if (size.height > 0) {
    w = w * size.height / h;
    h = size.height;
  }
  *goal_width = ClampTwips(w);
  *goal_height = ClampTwips(h);
}

}  // namespace

// Turns the goal size passed in into the final one. A natural size, when both its sides are given,
// replaces the incoming one; then come the picture's own request and the open boxes from the
// innermost outwards, each working on the result of the one before. A picture 1440 wide, scaled by
// 0.5 inside a box that scales by 2, goes to 720 and back to 1440.
void ApplyPictureSize(const PictureSize& size, long* goal_width, long* goal_height) {
  if (size.natural_width > 0 && size.natural_height > 0) {
    *goal_width = size.natural_width;
    *goal_height = size.natural_height;
  }
  ApplyOneSize(size, goal_width, goal_height);
  for (auto box = picture_boxes.rbegin(); box != picture_boxes.rend(); ++box)
    ApplyOneSize(*box, goal_width, goal_height);
}

void OpenPictureBox(const PictureSize& box) { picture_boxes.push_back(box); }

void ClosePictureBox() {
  // A close without a matching open does nothing; pop_back on an empty vector would be undefined.
  if (!picture_boxes.empty()) picture_boxes.pop_back();
}

void ResetPictureBoxes() { picture_boxes.clear(); }

// Returns a copy, so boxes opened or closed afterwards do not change it, and SetPictureBoxes can
// put the same state back later.
std::vector<PictureSize> CurrentPictureBoxes() { return picture_boxes; }

void SetPictureBoxes(const std::vector<PictureSize>& boxes) { picture_boxes = boxes; }

// Checks a whole PNG in memory and fills *info at the very end, so a false return leaves it
// untouched and a warning has been printed. StepMade uses it too, to judge what an outside program
// wrote.
bool ReadPngInfo(const std::string& b, const std::string& name, PictureInfo* info) {
  static const unsigned char signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // Sixteen bytes hold the signature, the first chunk's length and its type; the width and height
  // that follow need 24, tested further down.
  if (b.size() < 16) {
    diagnostics(1, "Cannot read graphics file <%s>", name.c_str());
    return false;
  }
  if (memcmp(b.data(), signature, 8) != 0 || b.compare(12, 4, "IHDR") != 0) {
    diagnostics(1, "Graphics file <%s> is not a PNG file!", name.c_str());
    return false;
  }
  if (b.size() < 24) {
    diagnostics(1, "Cannot read graphics file <%s>", name.c_str());
    return false;
  }
  uint32_t width = Be32(b, 16), height = Be32(b, 20);
  // Every chunk must lie whole in the file with its checksum right, up to IEND:
  // a reader refuses a picture that is cut short or damaged.
  size_t pos = 8;
  uint64_t image_bytes = 0;
  // A file that does not state its resolution is taken as 72 dots per inch, which makes a pixel 20
  // twips.
  double dpi_x = 72, dpi_y = 72;
  bool ended = false, first = true;
  unsigned depth = 0, colour = 0, interlace = 0;
  while (!ended) {
    // Besides its data a chunk takes 12 bytes: length, type and checksum, four each. With this
    // known, the subtraction in the next length test cannot wrap round.
    if (pos + 12 > b.size()) {
      Damaged(name, "it ends before its last chunk");
      return false;
    }
    uint32_t len = Be32(b, pos);
    if (len > 0x7FFFFFFFu || len > b.size() - pos - 12) {
      Damaged(name, "it ends before its last chunk");
      return false;
    }
    std::string type = b.substr(pos + 4, 4);
    // The checksum covers the type and the data but not the length, and stands right after the
    // data.
    if (Crc32(b, pos + 4, len + 4) != Be32(b, pos + 8 + len)) {
      Damaged(name, "a chunk's checksum is wrong");
      return false;
    }
    // Refuses both a first chunk that is not IHDR and an IHDR that comes again later.
    if (first != (type == "IHDR")) {
      Damaged(name, "its header chunk is not first");
      return false;
    }
    if (type == "IHDR") {
      if (len != 13) {
        Damaged(name, "its header chunk has the wrong length");
        return false;
      }
      // Chunk data starts at pos + 8. The header's first eight bytes are the width and height, so
      // the depth is at pos + 16, the colour type at pos + 17 and the interlace method at pos +
      // 20.
      depth = static_cast<unsigned char>(b[pos + 16]);
      colour = static_cast<unsigned char>(b[pos + 17]);
      interlace = static_cast<unsigned char>(b[pos + 20]);
    } else if (type == "IDAT") {
      // The image data may be split over several IDAT chunks; their sum is what the claimed size
      // is measured against below.
      image_bytes += len;
    } else if (type == "pHYs" && len == 9 && b[pos + 16] == 1) {
      uint32_t px = Be32(b, pos + 8), py = Be32(b, pos + 12);
      // Pixels per metre to dots per inch; a silly value is ignored.
      if (px >= 40 && py >= 40 && px <= 4000000 && py <= 4000000) {
        // A metre is 1 / 0.0254 inches: 2835 pixels per metre come to about 72 dots per inch.
        dpi_x = px * 0.0254;
        dpi_y = py * 0.0254;
      }
    } else if (type == "IEND") {
      ended = true;
    }
    first = false;
    // On to the next length field. Once IEND has been seen the loop stops, so bytes after it are
    // not looked at.
    pos += 12 + static_cast<size_t>(len);
  }
  // Samples for each pixel; a palette picture has one, its index. A colour type not listed leaves
  // 0 and is refused below.
  unsigned channels = 0;
  switch (colour) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: break;
  }
  // Depths under 8 exist for grey and palette pictures alone; a palette index of 16 bits is ruled
  // out in the next test.
  bool depth_ok = depth == 8 || depth == 16 ||
                  (depth < 8 && (colour == 0 || colour == 3) && (depth == 1 || depth == 2 || depth == 4));
  if (channels == 0 || !depth_ok || (colour == 3 && depth == 16) || interlace > 1 || width == 0 || height == 0 ||
      width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
    Damaged(name, "its header is not valid");
    return false;
  }
  if (image_bytes == 0) {
    Damaged(name, "it holds no image data");
    return false;
  }
  // Deflate cannot shrink data more than about 1032 times: a header that claims
  // more pixels than its compressed data could hold lies about the size.
  long double raw = static_cast<long double>(width) * height * channels * depth / 8;
  // The extra 64 bytes and the factor 1100 leave room above the true limit. For 1000 by 1000
  // pixels in 8-bit RGB, raw is 3000000 bytes, so image data of fewer than 2664 bytes is refused.
  if (raw > (static_cast<long double>(image_bytes) + 64) * 1100) {
    diagnostics(1, "Graphics file <%s> claims %u x %u pixels, more than its data holds --- not included", name.c_str(),
                width, height);
    return false;
  }
  if (width > kMaxPixels || height > kMaxPixels) {
    diagnostics(1, "Graphics file <%s> is too large (%u x %u pixels) --- not included", name.c_str(), width, height);
    return false;
  }
  info->width = width;
  info->height = height;
  info->goal_width = TwipsAt(width, dpi_x);
  info->goal_height = TwipsAt(height, dpi_y);
  return true;
}

// Leaves both sizes at 0 when there is no usable picture. An unreadable file passes without a
// message, while a damaged one gets the warning from ReadPngInfo.
void GetPngSize(const std::string& name, uint32_t* width, uint32_t* height) {
  *width = *height = 0;
  std::optional<std::string> bytes = ReadPictureFile(name);
  if (!bytes) return;
  PictureInfo info;
  if (!ReadPngInfo(*bytes, name, &info)) return;
  *width = info.width;
  *height = info.height;
}

// The offset is a number in a text file beside the picture: for eq.png it is read from eq.off. No
// such file, no number in it or a number out of range all leave 0.
void GetPngOffset(const std::string& name, long* offset) {
  *offset = 0;
  size_t at = name.find(".png");
  if (at == std::string::npos) return;
  std::string off = name.substr(0, at) + ".off";
  FILE* f = fopen(off.c_str(), "r");
  if (!f) return;
  long v = 0;
  if (fscanf(f, "%ld", &v) == 1 && v > -1000000 && v < 1000000) *offset = v;
  fclose(f);
}

// Reads from the file's current position to its end and leaves closing it to the caller.
void PutHexFile(FILE* f) {
  std::string rest;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) rest.append(buf, n);
  PutHexFile(rest, 0);
}

// Writes the layout AppendHex builds, but a line at a time, so that a big picture is not held a
// second time as text. A change to one of the two must be made in the other.
void PutHexFile(const std::string& bytes, size_t from) {
  static const char digits[] = "0123456789abcdef";
  std::string line;
  // A full line is 254 digits and a line feed, 255 characters, so the string does not have to
  // grow.
  line.reserve(256);
  size_t count = 0;
  for (size_t i = from; i < bytes.size(); i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    line.push_back(digits[c >> 4]);
    line.push_back(digits[c & 15]);
    if (++count == 127) {
      line.push_back('\n');
      WritePlainRtf(line.data(), line.size());
      line.clear();
      count = 0;
    }
  }
  if (!line.empty()) WritePlainRtf(line.data(), line.size());
}

// The picture group as text, or an empty string once a warning has been printed; PutPngFile then
// writes nothing.
std::string PngPictureText(const std::string& path, double scale, const PictureSize* size) {
  diagnostics(2, "PutPngFile <%s>", path.c_str());
  std::optional<std::string> bytes = Load(path);
  if (!bytes) return "";
  PictureInfo info;
  if (!ReadPngInfo(*bytes, path, &info)) return "";
  long offset = 0;
  GetPngOffset(path, &offset);
  diagnostics(2, "offset = %ld", offset);
  diagnostics(2, "width = %ld, height = %ld", static_cast<long>(info.width), static_cast<long>(info.height));
  long gw = info.goal_width, gh = info.goal_height;
  // A resolution given by the caller overrides the file's own. It must be applied before
  // ApplyPictureSize, whose scaling starts from this size.
  if (size && size->natural_dpi > 0) {
    gw = TwipsAt(info.width, size->natural_dpi);
    gh = TwipsAt(info.height, size->natural_dpi);
  }
  if (size) ApplyPictureSize(*size, &gw, &gh);
  // Zero, negative, NaN and very large scales all fall back to 1, which also keeps the percentage
  // in PngGroup within an int.
  if (!(scale > 0) || scale > 1000) scale = 1.0;
  return PngGroup(*bytes, info, gw, gh, scale, offset);
}

void PutPngFile(const std::string& name, double scale, bool full_path, const PictureSize* size) {
  std::string text = PngPictureText(Resolve(name, full_path), scale, size);
  WriteRtfText(text.data(), text.size());
}

// Walks the segments up to the first frame header, which holds the size; a resolution counts when
// its JFIF segment comes before that. *info is filled just before the successful return.
bool ReadJpegInfo(const std::string& b, const std::string& name, PictureInfo* info) {
  if (b.size() < 2 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8) {
    diagnostics(1, "<%s> is not really a JPEG file --- skipping", name.c_str());
    return false;
  }
  double dpi_x = 72, dpi_y = 72;
  size_t pos = 2;
  // Segments are walked by their lengths: bytes inside a segment (a thumbnail,
  // Exif data) are never taken for markers.
  for (;;) {
    while (pos < b.size() && static_cast<unsigned char>(b[pos]) != 0xFF) pos++;
    while (pos < b.size() && static_cast<unsigned char>(b[pos]) == 0xFF) pos++;
    if (pos >= b.size()) {
      Damaged(name, "it ends before its frame header");
      return false;
    }
    unsigned marker = static_cast<unsigned char>(b[pos++]);
    // These markers stand alone, with no length after them, so there is nothing to jump over.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    // The end of the image or the start of its scan data has come without a frame header before
    // it.
    if (marker == 0xD9 || marker == 0xDA) {
      Damaged(name, "it has no frame header with the picture size");
      return false;
    }
    if (pos + 2 > b.size()) {
      Damaged(name, "it ends before its frame header");
      return false;
    }
    // The length counts its own two bytes but not the marker, so pos + len is where the next
    // marker should be.
    uint32_t len = Be16(b, pos);
    if (len < 2 || pos + len > b.size()) {
      Damaged(name, "it ends inside a segment");
      return false;
    }
    // The name is compared with its closing zero byte; the explicit length of 5 keeps std::string
    // from stopping before it.
    if (marker == 0xE0 && len >= 16 && b.compare(pos + 2, 5, std::string("JFIF\0", 5)) == 0) {
      unsigned units = static_cast<unsigned char>(b[pos + 9]);
      uint32_t dx = Be16(b, pos + 10), dy = Be16(b, pos + 12);
      if ((units == 1 || units == 2) && dx > 0 && dy > 0) {
        // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per centimetre come to
        // 299.72 per inch.
        double per_inch = units == 1 ? 1.0 : 2.54;
        dpi_x = dx * per_inch;
        dpi_y = dy * per_inch;
      }
    }
    // The frame headers lie in 0xC0 to 0xCF, apart from the Huffman tables (0xC4), a reserved code
    // (0xC8) and the arithmetic coding settings (0xCC).
    bool frame = (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC);
    if (frame) {
      if (len < 8) {
        Damaged(name, "its frame header is too short");
        return false;
      }
      // After the length come one byte of sample precision, then the height before the width.
      uint32_t height = Be16(b, pos + 3), width = Be16(b, pos + 5);
      if (width == 0 || height == 0) {
        Damaged(name, "its frame header gives no size");
        return false;
      }
      // The picture data must be there up to the end-of-image marker.
      size_t end = b.rfind("\xFF\xD9");
      // The search runs from the back, so bytes after the end marker do no harm, and a marker
      // inside an earlier segment, such as a thumbnail's, does not count.
      if (end == std::string::npos || end < pos + len) {
        Damaged(name, "it ends before its end-of-image marker");
        return false;
      }
      info->width = width;
      info->height = height;
      info->goal_width = TwipsAt(width, dpi_x);
      info->goal_height = TwipsAt(height, dpi_y);
      return true;
    }
    pos += len;
  }
}

// Everything that can refuse the picture happens before the first fprintRTF, so no half-open group
// is left in the output; the EMF and WMF functions keep the same order.
void PutJpegFile(const std::string& name, const PictureSize* size) {
  std::string path = Resolve(name, false);
  std::optional<std::string> bytes = Load(path);
  if (!bytes) return;
  PictureInfo info;
  if (!ReadJpegInfo(*bytes, path, &info)) return;
  diagnostics(2, "width = %d, height = %d", static_cast<int>(info.width), static_cast<int>(info.height));
  long gw = info.goal_width, gh = info.goal_height;
  if (size) ApplyPictureSize(*size, &gw, &gh);
  fprintRTF("\n{\\pict\\jpegblip\\picw%ld\\pich%ld", static_cast<long>(info.width), static_cast<long>(info.height));
  fprintRTF("\\picwgoal%ld\\pichgoal%ld\n", gw, gh);
  PutHexFile(*bytes, 0);
  fprintRTF("}\n");
}

void PutEmfFile(const std::string& name, bool full_path, const PictureSize* size) {
  std::string path = Resolve(name, full_path);
  diagnostics(2, "PutEmfFile <%s>", path.c_str());
  std::optional<std::string> bytes = Load(path);
  if (!bytes) return;
  const std::string& b = *bytes;
  // The shortest header is 88 bytes; it starts with record type 1 and has the EMF signature at
  // offset 40.
  if (b.size() < 88 || Le32(b, 0) != 1 || Le32(b, 40) != 0x464D4520) {
    diagnostics(1, "Problem with file %s --- not included", path.c_str());
    return;
  }
  // Offset 4 holds the length of the header and offset 48 that of the whole metafile; neither may
  // exceed what was read.
  if (Le32(b, 4) < 88 || Le32(b, 4) > b.size() || Le32(b, 48) > b.size()) {
    Damaged(path, "it is shorter than its header says");
    return;
  }
  // The bounds are left, top, right and bottom from offset 8. They are subtracted in 64 bits
  // because two 32-bit extremes would overflow an int.
  int64_t width = static_cast<int64_t>(SignedLe32(b, 16)) - SignedLe32(b, 8);
  int64_t height = static_cast<int64_t>(SignedLe32(b, 20)) - SignedLe32(b, 12);
  if (width <= 0 || height <= 0 || width > kMaxPixels || height > kMaxPixels) {
    Damaged(path, "its bounds give no sensible size");
    return;
  }
  diagnostics(2, "width = %ld, height = %ld", static_cast<long>(width), static_cast<long>(height));
  // The fallback when the frame below gives no usable size: 20 twips for each unit, as at 72 dots
  // per inch.
  long gw = static_cast<long>(width) * 20, gh = static_cast<long>(height) * 20;
  // The frame is the picture's real size, in hundredths of a millimetre.
  int64_t fw = static_cast<int64_t>(SignedLe32(b, 32)) - SignedLe32(b, 24);
  int64_t fh = static_cast<int64_t>(SignedLe32(b, 36)) - SignedLe32(b, 28);
  if (fw > 0 && fh > 0 && fw < 10000000 && fh < 10000000) {
    // An inch is 2540 hundredths of a millimetre: a frame 5080 wide gives 2880 twips.
    gw = ClampTwips(fw * 1440.0L / 2540);
    gh = ClampTwips(fh * 1440.0L / 2540);
  }
  if (size) ApplyPictureSize(*size, &gw, &gh);
  fprintRTF("\n{\\pict\\emfblip\\picw%ld\\pich%ld", PicSize(static_cast<uint32_t>(width)),
            PicSize(static_cast<uint32_t>(height)));
  fprintRTF("\\picwgoal%ld\\pichgoal%ld\n", gw, gh);
  PutHexFile(b, 0);
  fprintRTF("}\n");
}

// Takes a metafile with or without the 22-byte placeable header. With it the size comes from its
// box and units per inch; without it no goal size is written and the size request has no effect.
void PutWmfFile(const std::string& name, const PictureSize* size) {
  std::string path = Resolve(name, false);
  diagnostics(2, "PutWmfFile <%s>", path.c_str());
  std::optional<std::string> bytes = Load(path);
  if (!bytes) return;
  const std::string& b = *bytes;
  int width = 0, height = 0;
  long mw = 0, mh = 0;  // the picture's size in hundredths of a millimetre
  long gw = 0, gh = 0;
  size_t start = 0;
  if (b.size() >= 22 && Le32(b, 0) == 0x9AC6CDD7) {
    uint32_t sum = 0;
    // The checksum is the exclusive or of the ten 16-bit words before it.
    for (size_t i = 0; i < 20; i += 2) sum ^= Le16(b, i);
    if (sum != Le16(b, 20)) {
      Damaged(path, "the checksum of its placeable header is wrong");
      return;
    }
    // The box may be stored mirrored, so the differences are taken without their sign.
    width = std::abs(SignedLe16(b, 10) - SignedLe16(b, 6));
    height = std::abs(SignedLe16(b, 8) - SignedLe16(b, 12));
    uint32_t inch = Le16(b, 14);
    // With 500 units to the inch, a width of 1000 gives mw 5080 and gw 2880. When inch is 0 all
    // four stay 0, and the plain width and height are written without a goal size.
    if (inch > 0) {
      mw = ClampTwips(width * 2540.0L / inch);
      mh = ClampTwips(height * 2540.0L / inch);
      gw = ClampTwips(width * 1440.0L / inch);
      gh = ClampTwips(height * 1440.0L / inch);
    }
    // RTF carries the metafile itself; the placeable header's size goes into the
    // goal size instead.
    start = 22;
  } else if (b.size() >= 4 && Le16(b, 0) <= 2 && Le16(b, 2) == 9) {
    // The standard header holds no size, so a nominal one stands in to get past the test below.
    width = height = 200;
  }
  // The standard 18-byte header, nine words long, must follow the placeable one or open the file.
  // A file that matched neither branch above fails here too.
  bool header = b.size() >= start + 18 && Le16(b, start) <= 2 && Le16(b, start + 2) == 9;
  if (width <= 0 || height <= 0 || !header) {
    diagnostics(1, "Problem with file %s --- not included", path.c_str());
    return;
  }
  // The header gives the length in 16-bit words; it is doubled in 64 bits so that a huge value
  // cannot wrap round to a small one.
  if (static_cast<uint64_t>(Le32(b, start + 6)) * 2 > b.size() - start) {
    Damaged(path, "it is shorter than its header says");
    return;
  }
  diagnostics(2, "width = %d, height = %d", width, height);
  // A metafile in the anisotropic mapping mode, as word processors write one; its
  // \picw and \pich are its size in hundredths of a millimetre.
  if (mw > 0)
    fprintRTF("\n{\\pict\\wmetafile8\\picw%ld\\pich%ld", mw, mh);
  else
    fprintRTF("\n{\\pict\\wmetafile8\\picw%d\\pich%d", width, height);
  if (gw > 0) {
    if (size) ApplyPictureSize(*size, &gw, &gh);
    fprintRTF("\\picwgoal%ld\\pichgoal%ld", gw, gh);
  }
  fprintRTF("\n");
  PutHexFile(b, start);
  fprintRTF("}\n");
}

void PutPictFile(const std::string& name, bool full_path, const PictureSize* size) {
  std::string path = Resolve(name, full_path);
  diagnostics(2, "PutPictFile <%s>", path.c_str());
  std::optional<std::string> bytes = Load(path);
  if (!bytes) return;
  PictInfo info;
  if (!ReadPictInfo(*bytes, path, &info)) return;
  // A PICT unit is taken as 1/72 inch, which is 20 twips.
  long gw = info.width * 20L, gh = info.height * 20L;
  if (size) ApplyPictureSize(*size, &gw, &gh);
  PictGroup(*bytes, info, gw, gh);
}

namespace {

std::string PictWithPngGroups(const std::string& pict, const std::string& pict_name,
                              const std::optional<std::string>& png_path, const PictureSize* size, bool trace) {
  PictInfo pinfo;
  // The PICT must be good even when there is a PNG, because it is written in both cases.
  if (!ReadPictInfo(pict, pict_name, &pinfo, trace)) return "";
  long gw = pinfo.width * 20L, gh = pinfo.height * 20L;
  std::optional<std::string> png = png_path ? ReadPictureFile(*png_path) : std::nullopt;
  PictureInfo info;
  // Without a PNG that can be read and passes its checks, the PICT goes out alone, sized from its
  // own frame.
  if (!png || !ReadPngInfo(*png, *png_path, &info)) {
    if (size) ApplyPictureSize(*size, &gw, &gh);
    return PictGroupText(pict, pinfo, gw, gh);
  }
  // The rendition records the resolution it was made at, so it knows the real size.
  gw = info.goal_width;
  // From here both forms share the PNG's goal size, so the picture takes the same room whichever
  // one a reader picks.
  gh = info.goal_height;
  if (size) ApplyPictureSize(*size, &gw, &gh);
  // Readers that know the newer picture form take the PNG; the others the PICT.
  return "{\\*\\shppict" + PngGroup(*png, info, gw, gh, 1.0, 0) + "}{\\nonshppict" +
         PictGroupText(pict, pinfo, gw, gh) + "}";
}

}  // namespace

std::string PictWithPngText(const std::string& pict, const std::string& pict_name,
                            const std::optional<std::string>& png_path, const PictureSize* size, bool trace) {
  if (trace) diagnostics(2, "PutPictFile <%s>", pict_name.c_str());
  return PictWithPngGroups(pict, pict_name, png_path, size, trace);
}

// Gives the messages and the verdict without making any text. A caller that has run this can pass
// trace as false to PictWithPngText, so that the size messages are not said twice.
bool CheckPictFile(const std::string& pict, const std::string& name) {
  diagnostics(2, "PutPictFile <%s>", name.c_str());
  PictInfo info;
  return ReadPictInfo(pict, name, &info);
}

void PutPictWithPng(const std::string& pict_path, const std::optional<std::string>& png_path, const PictureSize* size) {
  diagnostics(2, "PutPictFile <%s>", pict_path.c_str());
  std::optional<std::string> pict = Load(pict_path);
  if (!pict) return;
  std::string text = PictWithPngGroups(*pict, pict_path, png_path, size, true);
  WriteRtfText(text.data(), text.size());
}
