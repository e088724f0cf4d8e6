// The reader, the ink scan, the baseline mark, the crop and the PNG writer,
// run in-process on small rasters drawn as text ('#' ink, '.' background,
// top row first).

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "inkcast_support.h"
#include "pngwrite.h"
#include "pnm.h"
#include "scan.h"

namespace {

using rastel::ChooseCrop;
using rastel::CropWindow;
using rastel::Image;
using rastel::InkScan;
using rastel::PixelKind;
using rastel::PnmStatus;
using rastel::ReadPnm;
using rastel::RemoveBaselineMarker;
using rastel::RenderCrop;
using rastel::ScanInk;
using Drawing = std::vector<std::string>;
using namespace std::string_literals;

// The width comes from the first row alone, so the rows of a drawing must be equally long. A
// drawing without rows throws from at(0) instead of giving a size line.
std::string SizeLine(const Drawing& d) {
  return std::to_string(d.at(0).size()) + " " + std::to_string(d.size()) + "\n";
}

// Each cell becomes a digit and a blank, and each drawing row its own line. The comment line
// between magic and size puts comment skipping on the path of nearly every test that uses this
// helper.
std::string ToP1(const Drawing& d) {
  std::string s = "P1\n# drawn by the test\n" + SizeLine(d);
  for (const std::string& row : d) {
    for (char c : row) s += c == '#' ? "1 " : "0 ";
    s += "\n";
  }
  return s;
}

// The padding bits past the last column are set on purpose: readers must ignore them.
std::string ToP4(const Drawing& d) {
  std::string s = "P4\n" + SizeLine(d);
  for (const std::string& row : d) {
    // Rows are padded to whole bytes: 11 columns need (11 + 7) / 8 = 2 bytes.
    std::string bytes((row.size() + 7) / 8, '\0');
    // The loop runs over all bits of the row, padding included, with the leftmost pixel in the
    // highest bit. With 11 columns, c = 11 .. 15 are set because c >= row.size() holds, and that
    // test must come first since it also keeps row[c] inside the string.
    for (std::size_t c = 0; c < bytes.size() * 8; ++c)
      if (c >= row.size() || row[c] == '#') bytes[c / 8] = static_cast<char>(bytes[c / 8] | (0x80 >> (c % 8)));
    s += bytes;
  }
  return s;
}

// A blank drawing of w x h with filled rectangles; rows given from the bottom.
struct Box {
  // x and y are the lower left corner, with y counted upwards from the bottom row; w and h are the
  // extent in pixels.
  int x, y, w, h;
};
// Row r from the bottom is string h - 1 - r, so in a drawing 60 high, row 40 is d[19]. Boxes must
// lie inside w x h, as the indexes are not checked. Overlapping boxes simply merge.
Drawing Draw(int w, int h, const std::vector<Box>& boxes) {
  Drawing d(h, std::string(w, '.'));
  for (const Box& b : boxes)
    for (int r = b.y; r < b.y + b.h; ++r)
      for (int c = b.x; c < b.x + b.w; ++c) d[h - 1 - r][c] = '#';
  return d;
}

// An EXPECT is used because the fatal ASSERT macros need a function returning void. After a failed
// read the test therefore goes on with whatever image the result holds, and the reader's message
// is in the log.
Image MustRead(const std::string& bytes) {
  rastel::PnmResult r = ReadPnm(bytes);
  EXPECT_EQ(r.status, PnmStatus::kOk) << r.message;
  return r.image;
}

// The whole tool on one input: the PNG bytes it writes, and the y-offset in baseline mode.
struct Converted {
  std::string png;
  int offset = 0;
};
Converted Convert(const std::string& pnm, bool baseline) {
  Image img = MustRead(pnm);
  InkScan scan = ScanInk(img);
  Converted c;
  // This step changes the scan in place, so it has to come before ChooseCrop, which would
  // otherwise still count the marker as ink. Outside baseline mode the offset stays 0.
  if (baseline) c.offset = RemoveBaselineMarker(scan);
  rastel::Picture pic = RenderCrop(img, ChooseCrop(scan, img, baseline));
  std::FILE* f = std::tmpfile();
  EXPECT_TRUE(rastel::WritePng(f, pic));
  std::fflush(f);
  // The position after writing is the file's length, so it must be taken before the rewind. The
  // rewind is also what permits reading from a stream that was just written.
  long size = std::ftell(f);
  std::rewind(f);
  c.png.resize(static_cast<std::size_t>(size));
  EXPECT_EQ(std::fread(c.png.data(), 1, c.png.size(), f), c.png.size());
  std::fclose(f);
  return c;
}

inktest::DecodedPng Decode(const std::string& png) {
  auto d = inktest::DecodePng(png);
  EXPECT_TRUE(d.has_value());
  // A PNG that cannot be decoded yields an empty default picture, so the caller's comparisons fail
  // normally instead of touching an empty optional.
  return d.value_or(inktest::DecodedPng{});
}

// Expected bitmap PNG content: 0 where the drawing has ink, 255 elsewhere.
std::vector<unsigned char> Expected(const Drawing& d) {
  std::vector<unsigned char> px;
  for (const std::string& row : d)
    for (char c : row) px.push_back(c == '#' ? 0 : 255);
  return px;
}

// ---------------------------------------------------------------- reader

TEST(RastelReader, PlainAndRawBitmapsOfOnePictureAreTheSame) {
  // With 11 columns, each raw row ends in five padding bits, which ToP4 sets. The second box
  // touches column 10, right beside them, so a reader that let padding through would give
  // different pixels.
  const Drawing d = Draw(11, 6, {{1, 1, 3, 2}, {6, 3, 5, 3}, {0, 5, 1, 1}});
  Image p1 = MustRead(ToP1(d)), p4 = MustRead(ToP4(d));
  EXPECT_EQ(p1.kind, PixelKind::kBitmap);
  EXPECT_EQ(p1.width, 11);
  EXPECT_EQ(p1.height, 6);
  EXPECT_EQ(p1.pixels, p4.pixels);
  // Equal pixels should lead to equal files, so the PNGs are compared byte for byte, once per
  // mode.
  EXPECT_EQ(Convert(ToP1(d), false).png, Convert(ToP4(d), false).png);
  EXPECT_EQ(Convert(ToP1(d), true).png, Convert(ToP4(d), true).png);
}

TEST(RastelReader, RowsAreCountedFromTheBottom) {
  // The first text row is the top one, row 1. Ink takes column then row, so the last digit of the
  // second line is Ink(2, 0).
  Image img = MustRead("P1\n3 2\n1 0 0\n0 0 1\n");
  EXPECT_TRUE(img.Ink(2, 0));
  EXPECT_FALSE(img.Ink(0, 0));
  EXPECT_TRUE(img.Ink(0, 1));
  EXPECT_FALSE(img.Ink(2, 1));
}

TEST(RastelReader, PlainBitmapDigitsNeedNoBlanksBetweenThem) {
  EXPECT_EQ(MustRead("P1\n4 2\n0110\n1001\n").pixels, MustRead("P1\n4 2\n0 1 1 0\n1 0 0 1\n").pixels);
}

TEST(RastelReader, CommentLinesAndLongHeaderLinesAreRead) {
  const std::string raster = "1 0 1\n";
  const Image plain = MustRead("P1\n3 1\n" + raster);
  // The lengths of 5000 and 3000 characters are there to overrun a reader that takes header lines
  // in pieces of limited size. The bare "#" covers the shortest comment, and the last check covers
  // lines ending in CR LF.
  const std::string long_comment = "#" + std::string(5000, 'c') + "\n";
  EXPECT_EQ(MustRead("P1\n# one\n" + long_comment + "#\n3 1\n" + raster).pixels, plain.pixels);
  EXPECT_EQ(MustRead("P1\n" + std::string(3000, ' ') + "3 1\n" + raster).pixels, plain.pixels);
  EXPECT_EQ(MustRead("P1\r\n3 1\r\n1 0 1\r\n").pixels, plain.pixels);
}

// The samples fill two rows, top row first, so their number must be even. The name becomes part of
// the test's name and must be unique, made of letters, digits and underscores.
struct GrayCase {
  const char* name;
  int maxval;
  std::vector<int> samples;
};

class RastelGray : public ::testing::TestWithParam<GrayCase> {};

// Plain and raw gray give the same image, scaled to 0..255 by sample * 255 / maxval.
TEST_P(RastelGray, PlainAndRawAreScaledAlike) {
  const GrayCase& c = GetParam();
  const int w = static_cast<int>(c.samples.size()) / 2;
  std::string head = std::to_string(w) + " 2\n" + std::to_string(c.maxval) + "\n";
  std::string plain = "P2\n" + head, raw = "P5\n" + head;
  for (int v : c.samples) {
    plain += std::to_string(v) + " ";
    // Above 255 a raw sample takes two bytes, the high one first: 32768 is written as 0x80 0x00.
    // At 255 or below, only the low byte is written.
    if (c.maxval > 255) raw += static_cast<char>(v >> 8);
    raw += static_cast<char>(v & 0xFF);
  }
  Image a = MustRead(plain), b = MustRead(raw);
  ASSERT_EQ(a.kind, PixelKind::kGray);
  EXPECT_EQ(a.pixels, b.pixels);
  std::vector<unsigned char> want;
  // The division truncates. With maxval 15, sample 7 gives 1785 / 15 = 119; with 65535, sample 257
  // gives exactly 1 and 32768 gives 127, not 128. The largest product, 65535 * 255, still fits an
  // int.
  for (int v : c.samples) want.push_back(static_cast<unsigned char>(v * 255 / c.maxval));
  EXPECT_EQ(a.pixels, want);
}

INSTANTIATE_TEST_SUITE_P(Maxvals, RastelGray,
                         ::testing::Values(GrayCase{"full", 255, {0, 1, 128, 254, 255, 7}},
                                           GrayCase{"four_bits", 15, {0, 7, 8, 15, 1, 14}},
                                           GrayCase{"one_bit", 1, {0, 1, 1, 0}},
                                           GrayCase{"sixteen_bits", 65535, {0, 257, 32768, 65535}}),
                         [](const auto& info) { return info.param.name; });

TEST(RastelReader, PlainAndRawColourAreTheSame) {
  Image a = MustRead("P3\n2 1\n100\n100 0 50  25 75 100\n");
  std::string raw = "P6\n2 1\n100\n";
  for (int v : {100, 0, 50, 25, 75, 100}) raw += static_cast<char>(v);
  Image b = MustRead(raw);
  ASSERT_EQ(a.kind, PixelKind::kColor);
  EXPECT_EQ(a.pixels, b.pixels);
  // With a maximum of 100, the sample 50 becomes 12750 / 100 = 127 and 25 becomes 63, both rounded
  // down as for gray.
  EXPECT_EQ(a.pixels, (std::vector<unsigned char>{255, 0, 127, 63, 191, 255}));
}

TEST(RastelReader, TrailingBytesAreIgnored) {
  const Drawing d = Draw(9, 3, {{2, 1, 4, 1}});
  // Nine columns take two bytes a row, so the raster ends after six bytes and what follows must
  // not change the image.
  EXPECT_EQ(MustRead(ToP4(d) + "garbage\n\x01\x02").pixels, MustRead(ToP4(d)).pixels);
}

// The message is a fragment that must occur in the reader's reason, not its full text. The bytes
// are a std::string so that a case can hold NUL bytes.
struct BadCase {
  const char* name;
  std::string bytes;
  PnmStatus status;
  const char* message;
};

class RastelBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(RastelBadInput, IsRefusedWithAReason) {
  const BadCase& c = GetParam();
  rastel::PnmResult r = ReadPnm(c.bytes);
  EXPECT_EQ(r.status, c.status);
  EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
  // A refusal must not hand out a partly filled image, even when some rows were read before the
  // error.
  EXPECT_TRUE(r.image.pixels.empty());
}

// The s suffix keeps NUL bytes that a plain C string would end at. The numbers sit at the edges:
// 4294967297 would wrap to 1 in 32 bits, a side of 100000 passes the size check and fails only for
// lack of data, while 100001 is refused at once. Only complete rows are counted, so five bytes of
// a gray image four wide are "1 of 2 rows". The two-byte sample 0x03e9 is 1001, one above its
// maximum of 1000.
const BadCase kBadCases[] = {
    {"empty", ""s, PnmStatus::kNotPnm, "empty"},
    {"wrong_magic", "GIF89a\n"s, PnmStatus::kNotPnm, "not a PNM image"},
    {"magic_seven", "P7\n1 1\n"s, PnmStatus::kNotPnm, "not a PNM image"},
    {"size_on_magic_line", "P4 8 1\n\x80"s, PnmStatus::kNotPnm, "own line"},
    {"no_newline_in_header", "P4\n8 1"s, PnmStatus::kTruncated, "ends inside the header"},
    {"only_comments", "P4\n# a\n# b\n"s, PnmStatus::kTruncated, "ends inside the header"},
    {"no_maxval_line", "P5\n2 2\n"s, PnmStatus::kTruncated, "ends inside the header"},
    {"one_number", "P4\n8\n\x80"s, PnmStatus::kNotPnm, "bad size line"},
    {"letters_in_size", "P4\neight 1\n"s, PnmStatus::kNotPnm, "bad size line"},
    {"size_with_extra", "P4\n8 1 2\n\x80"s, PnmStatus::kNotPnm, "bad size line"},
    {"nul_in_size_line", "P4\n8 1\0 2\n\x80"s, PnmStatus::kNotPnm, "bad size line"},
    {"zero_width", "P4\n0 5\n"s, PnmStatus::kNotPnm, "no columns or no rows"},
    {"zero_height", "P1\n5 0\n"s, PnmStatus::kNotPnm, "no columns or no rows"},
    {"negative_width", "P4\n-8 1\n\x80"s, PnmStatus::kNotPnm, "no columns or no rows"},
    {"huge_height", "P4\n8 99999999999999999999999\n"s, PnmStatus::kTooLarge, "larger than"},
    {"height_past_int", "P4\n8 4294967297\n"s, PnmStatus::kTooLarge, "larger than"},
    {"wide_and_empty", "P4\n100000 100000\n"s, PnmStatus::kTruncated, "after 0 of 100000 rows"},
    {"side_above_limit", "P5\n100001 1\n255\n"s, PnmStatus::kTooLarge, "larger than"},
    {"zero_maxval", "P2\n1 1\n0\n0\n"s, PnmStatus::kNotPnm, "maximum sample value"},
    {"maxval_too_big", "P5\n1 1\n65536\n\0\0\0"s, PnmStatus::kNotPnm, "maximum sample value"},
    {"comment_before_maxval", "P5\n1 1\n# no\n255\n\x10"s, PnmStatus::kNotPnm, "maximum sample value"},
    {"raw_rows_missing", "P4\n8 3\n\xff\x00"s, PnmStatus::kTruncated, "after 2 of 3 rows"},
    {"raw_gray_short", "P5\n4 2\n255\n\x01\x02\x03\x04\x05"s, PnmStatus::kTruncated, "after 1 of 2 rows"},
    {"raw_colour_short", "P6\n1 1\n255\n\x01\x02"s, PnmStatus::kTruncated, "after 0 of 1 rows"},
    {"plain_rows_missing", "P1\n3 3\n1 0 1\n0 1"s, PnmStatus::kTruncated, "after 1 of 3 rows"},
    {"plain_gray_short", "P2\n2 2\n9\n1 2 3"s, PnmStatus::kTruncated, "after 1 of 2 rows"},
    {"plain_bitmap_letter", "P1\n2 1\n1 x\n"s, PnmStatus::kBadSample, "row 1"},
    {"plain_sample_above_max", "P2\n2 1\n9\n3 10\n"s, PnmStatus::kBadSample, "above the maximum"},
    {"plain_sample_negative", "P2\n2 1\n9\n3 -1\n"s, PnmStatus::kBadSample, "not a sample"},
    {"raw_sample_above_max", "P5\n2 1\n100\n\x10\xc8"s, PnmStatus::kBadSample, "above the maximum"},
    {"wide_sample_above_max", "P5\n1 1\n1000\n\x03\xe9"s, PnmStatus::kBadSample, "above the maximum"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RastelBadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return info.param.name; });

// Cutting a valid file anywhere, or changing any header byte, never reads past
// the data: the result is either a whole image or a refusal with a reason.
TEST(RastelReader, EveryPrefixAndByteFlipIsHandled) {
  const Drawing d = Draw(13, 5, {{1, 1, 3, 3}, {7, 0, 2, 5}});
  const std::vector<std::string> files = {ToP1(d), ToP4(d), "P2\n3 2\n300\n0 299 300 1 2 3\n",
                                          "P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06"};
  for (const std::string& file : files) {
    const Image whole = MustRead(file);
    for (std::size_t n = 0; n < file.size(); ++n) {
      rastel::PnmResult r = ReadPnm(std::string_view(file).substr(0, n));
      if (r.status == PnmStatus::kOk) {
        // A prefix can still be complete, for instance when only the final line feed of a plain
        // file is cut off. It must then give the very same pixels.
        EXPECT_EQ(r.image.pixels, whole.pixels) << "prefix " << n;
      } else {
        EXPECT_FALSE(r.message.empty());
      }
    }
    for (std::size_t i = 0; i < file.size(); ++i) {
      // These values turn a byte into a NUL, a line feed, a blank, another digit or something that
      // is not text. A changed digit in the size may describe another valid image, so the pixels
      // are not compared with the original here.
      for (unsigned char b : {0x00, 0x0a, 0x20, 0x30, 0x39, 0x7f, 0xff}) {
        std::string bad = file;
        bad[i] = static_cast<char>(b);
        rastel::PnmResult r = ReadPnm(bad);
        if (r.status != PnmStatus::kOk) {
          EXPECT_FALSE(r.message.empty());
          continue;
        }
        // Whatever was read goes through the rest of the tool.
        InkScan scan = ScanInk(r.image);
        RemoveBaselineMarker(scan);
        rastel::Picture pic = RenderCrop(r.image, ChooseCrop(scan, r.image, true));
        // The cast comes first so that the product is computed in std::size_t. The buffer must
        // match the stated dimensions exactly, whatever size the changed header gave.
        EXPECT_EQ(pic.bytes.size(), static_cast<std::size_t>(pic.width) * pic.height * pic.channels);
      }
    }
  }
}

// ---------------------------------------------------------------- scan

TEST(RastelScan, RunTableRecordsFirstRunEndAndSecondStart) {
  // The value end is one past the last ink column of the first run: in ".##..#.#" columns 1 and 2
  // are ink and end is 3. A value of -1 means that there is no such position.
  struct Row {
    const char* pixels;
    int first, end, second;
  };
  const Row rows[] = {
      {".##..#.#", 1, 3, 5},    // a third run is not recorded
      {"....####", 4, -1, -1},  // the run reaches the right edge
      {"........", -1, -1, -1}, {"#.#.#...", 0, 1, 2}, {"###.....", 0, 3, -1},
  };
  Drawing d;
  for (const Row& r : rows) d.push_back(r.pixels);
  InkScan s = ScanInk(MustRead(ToP1(d)));
  // This is fatal on a mismatch because the loop below indexes the run table by the number of
  // rows.
  ASSERT_EQ(s.runs.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const rastel::RunEntry& e = s.runs[std::size(rows) - 1 - i];  // drawing is top first
    EXPECT_EQ(e.first, rows[i].first) << rows[i].pixels;
    EXPECT_EQ(e.end, rows[i].end) << rows[i].pixels;
    EXPECT_EQ(e.second, rows[i].second) << rows[i].pixels;
  }
}

// Whole bytes of background are passed over: runs that start, end or lie just after
// and before a byte boundary, after many empty bytes, read as pixel by pixel.
TEST(RastelScan, RunsAfterEmptyBytesAndAtByteBoundaries) {
  struct Row {
    const char* pixels;
    int first, end, second;
  };
  const Row rows[] = {
      {"........................#...............", 24, 25, -1},
      {".......................#................", 23, 24, -1},
      {"................########........########", 16, 24, 32},
      {"...............##.......#...............", 15, 17, 24},
      {"........................................", -1, -1, -1},
      {".......................................#", 39, -1, -1},
      {"........########........................", 8, 16, -1},
  };
  Drawing d;
  for (const Row& r : rows) d.push_back(r.pixels);
  // The rows are 40 columns wide, exactly five bytes, so here the raw form has no padding and both
  // forms must give the same table.
  for (const std::string& file : {ToP1(d), ToP4(d)}) {
    InkScan s = ScanInk(MustRead(file));
    ASSERT_EQ(s.runs.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      const rastel::RunEntry& e = s.runs[std::size(rows) - 1 - i];
      EXPECT_EQ(e.first, rows[i].first) << rows[i].pixels;
      EXPECT_EQ(e.end, rows[i].end) << rows[i].pixels;
      EXPECT_EQ(e.second, rows[i].second) << rows[i].pixels;
    }
    EXPECT_EQ(s.imin, 8);
    // The rightmost column is not limited to what the run table holds: in the third row the second
    // run starts at 32 and goes on to 39, yet the table has no end for it.
    EXPECT_EQ(s.imax, 39);
    EXPECT_EQ(s.minrow, 0);
    EXPECT_EQ(s.maxrow, 6);
  }
}

TEST(RastelScan, ExtremesAndTheLowestLeftmostRow) {
  // Two rows start at column 2 (rows 1 and 4); the lower one wins rowx.
  InkScan s = ScanInk(MustRead(ToP1(Draw(12, 7, {{2, 1, 2, 1}, {2, 4, 1, 1}, {5, 0, 6, 1}, {3, 5, 1, 1}}))));
  // Column 2 is the leftmost ink, and the box from column 5 that is 6 wide makes column 10 the
  // rightmost. The top row, 6, is blank, so maxrow is 5.
  EXPECT_EQ(s.imin, 2);
  EXPECT_EQ(s.rowx, 1);
  EXPECT_EQ(s.imax, 10);
  EXPECT_EQ(s.minrow, 0);
  EXPECT_EQ(s.maxrow, 5);
}

TEST(RastelScan, GrayAndColourAreNotScanned) {
  for (const char* file : {"P2\n2 1\n255\n0 0\n", "P3\n1 1\n255\n0 0 0\n"}) {
    InkScan s = ScanInk(MustRead(file));
    // Although the samples are black, the fields keep their starting values. The minima start
    // above any column or row of an image within the size limit and the maxima at -1, so a first
    // ink pixel would replace them all.
    EXPECT_EQ(s.imin, 1000000);
    EXPECT_EQ(s.imax, -1);
    EXPECT_EQ(s.rowx, -1);
    EXPECT_EQ(s.minrow, 100000);
    EXPECT_EQ(s.maxrow, -1);
  }
}

// ---------------------------------------------------------------- baseline mark

// A one-pixel marker of 12 rows whose lowest row is 40, and a formula whose
// lowest ink is row 35.
const Drawing kMarked = Draw(30, 60, {{2, 40, 1, 12}, {10, 35, 11, 21}});

TEST(RastelBaseline, MarkerGivesTheOffset) {
  InkScan s = ScanInk(MustRead(ToP4(kMarked)));
  // The marker has 12 rows from row 40 up, and a quarter of its height lies below the baseline's
  // distance from it: 40 - 12 / 4 = 37. The offset is the formula's lowest ink row minus that, 35
  // - 37 = -2.
  EXPECT_EQ(RemoveBaselineMarker(s), -2);
  EXPECT_EQ(s.dy, 12);
  EXPECT_EQ(s.ybas, 37);
  // The number is filled up with blanks to ten characters, then one more blank precedes the
  // comment sign: "-2" gets eight, and "123456" gets four.
  EXPECT_EQ(rastel::FormatOffsetLine(-2), "-2" + std::string(8, ' ') + " # y-offset\n");
  EXPECT_EQ(rastel::FormatOffsetLine(123456), "123456     # y-offset\n");
}

TEST(RastelBaseline, PngHasNeitherMarkerNorMargins) {
  inktest::DecodedPng png = Decode(Convert(ToP4(kMarked), true).png);
  // The crop is exactly the formula's box. Baseline mode adds no rows above or below, since these
  // would shift the lowest ink away from the row the offset refers to.
  EXPECT_EQ(png.width, 11);
  EXPECT_EQ(png.height, 21);
  EXPECT_EQ(png.pixels, Expected(Draw(11, 21, {{0, 0, 11, 21}})));
}

TEST(RastelBaseline, WithoutBaselineModeTheMarkerStays) {
  inktest::DecodedPng png = Decode(Convert(ToP4(kMarked), false).png);
  // Columns 2 .. 20, rows 35 - 8 .. 55 + 8.
  EXPECT_EQ(png.width, 19);
  EXPECT_EQ(png.height, 21 + 16);
  // The crop starts at row 27, so the marker's row 40 becomes 13 and the formula's row 35 becomes
  // 8. Column 10 becomes 8 as the crop starts at column 2.
  EXPECT_EQ(png.pixels, Expected(Draw(19, 37, {{0, 13, 1, 12}, {8, 8, 11, 21}})));
}

TEST(RastelBaseline, MarkerRowsReachingBelowAndAboveAreFollowed) {
  // A marker that widens downwards (rows 10..13) and sits beside a formula
  // starting further right in the same rows.
  const Drawing d = Draw(40, 30, {{3, 10, 3, 2}, {2, 12, 5, 3}, {3, 15, 2, 1}, {20, 5, 10, 20}});
  InkScan s = ScanInk(MustRead(ToP1(d)));
  // The leftmost ink, column 2, first occurs in row 12, in the middle of the marker. From there
  // the marker has to be followed down to row 10 and up to row 15 to get its full height of 6.
  ASSERT_EQ(s.rowx, 12);
  const int offset = RemoveBaselineMarker(s);
  EXPECT_EQ(s.dy, 6);
  // The division truncates, 6 / 4 = 1, so the baseline is row 9 and the offset 5 - 9 = -4.
  EXPECT_EQ(s.ybas, 10 - 6 / 4);
  EXPECT_EQ(offset, 5 - (10 - 6 / 4));
  // Removing the marker moves each row's second run into first place. The crop below depends on
  // this, as its left edge must be the formula's column 20.
  for (int r = 10; r <= 15; ++r) EXPECT_EQ(s.runs[r].first, 20) << "row " << r;
  CropWindow w = ChooseCrop(s, MustRead(ToP1(d)), true);
  EXPECT_EQ(w.x, 20);
  EXPECT_EQ(w.w, 10);
  EXPECT_EQ(w.y, 5);
  EXPECT_EQ(w.h, 20);
}

// A slanted marker: each row starts where the one below ended, which is still
// within the reach that the rows below have raised the limit to.
TEST(RastelBaseline, SlantedMarkerIsFollowedAsTheLimitRises) {
  const Drawing d = Draw(30, 30, {{2, 20, 2, 1}, {4, 21, 2, 1}, {6, 22, 2, 1}, {15, 18, 5, 8}});
  InkScan s = ScanInk(MustRead(ToP1(d)));
  ASSERT_EQ(s.rowx, 20);
  // Row 20 ends at 4, where row 21 starts, and row 21 ends at 6, where row 22 starts. Row 23
  // starts at 15, far beyond, so the marker is 3 rows high. As 3 / 4 is 0, the baseline is row 20
  // and the offset -2.
  EXPECT_EQ(RemoveBaselineMarker(s), 18 - (20 - 3 / 4));
  EXPECT_EQ(s.dy, 3);
  for (int r = 20; r <= 22; ++r) EXPECT_EQ(s.runs[r].first, 15) << "row " << r;
}

TEST(RastelBaseline, NoInkMeansOffsetZero) {
  InkScan s = ScanInk(MustRead(ToP1(Draw(5, 4, {}))));
  // Without ink rowx is -1, which is no index into the run table, so this case has to be settled
  // before any row is looked at. The gray image below ends up in the same state because it is not
  // scanned.
  EXPECT_EQ(RemoveBaselineMarker(s), 0);
  InkScan g = ScanInk(MustRead("P2\n1 1\n255\n9\n"));
  EXPECT_EQ(RemoveBaselineMarker(g), 0);
}

TEST(RastelBaseline, MarkerAloneIsKept) {
  const Drawing d = Draw(10, 10, {{4, 3, 2, 2}});
  Converted c = Convert(ToP1(d), true);
  inktest::DecodedPng png = Decode(c.png);
  // A height of 2 gives 2 / 4 = 0, so the baseline is the marker's own lowest row, 3, and the
  // offset is 0. With no other ink to crop to, the marker itself is the picture.
  EXPECT_EQ(c.offset, 3 - (3 - 2 / 4));
  EXPECT_EQ(png.width, 2);
  EXPECT_EQ(png.height, 2);
  EXPECT_EQ(png.pixels, Expected(Draw(2, 2, {{0, 0, 2, 2}})));
}

// ---------------------------------------------------------------- crop and PNG

TEST(RastelCrop, SquareGetsEightWhiteRowsAboveAndBelow) {
  const Drawing d = Draw(40, 40, {{12, 10, 6, 5}});
  inktest::DecodedPng png = Decode(Convert(ToP4(d), false).png);
  EXPECT_FALSE(png.color);
  EXPECT_EQ(png.width, 6);
  // The margin is added to the height only: the width stays at the six ink columns.
  EXPECT_EQ(png.height, 5 + 16);
  EXPECT_EQ(png.pixels, Expected(Draw(6, 21, {{0, 8, 6, 5}})));
}

// Margins that fall outside the image are white: the PNG has the same shape
// as for ink far from the edges.
TEST(RastelCrop, MarginsBeyondTheEdgesAreWhite) {
  // The boxes touch the lower left corner, touch the upper right corner, and lie clear of all
  // edges. The drawing is only 10 rows high, so even the last box, rows 2 .. 7, needs margin rows
  // from -6 to 15.
  for (const Box& b : {Box{0, 0, 4, 3}, Box{3, 7, 4, 3}, Box{1, 2, 5, 6}}) {
    const Drawing d = Draw(7, 10, {b});
    inktest::DecodedPng png = Decode(Convert(ToP1(d), false).png);
    EXPECT_EQ(png.width, b.w);
    EXPECT_EQ(png.height, b.h + 16);
    EXPECT_EQ(png.pixels, Expected(Draw(b.w, b.h + 16, {{0, 8, b.w, b.h}})));
  }
}

TEST(RastelCrop, ImageWithoutInkIsKeptWhole) {
  const Drawing d = Draw(9, 4, {});
  // There is no ink to crop to in either mode, so no margin is added and the size stays 9 x 4.
  for (bool baseline : {false, true}) {
    inktest::DecodedPng png = Decode(Convert(ToP4(d), baseline).png);
    EXPECT_EQ(png.width, 9);
    EXPECT_EQ(png.height, 4);
    EXPECT_EQ(png.pixels, Expected(d));
  }
}

TEST(RastelCrop, GrayAndColourAreWrittenWholeAsRead) {
  struct Case {
    std::string pnm;
    bool color;
    std::vector<unsigned char> pixels;
  };
  // The maximum is 255 in both, so scaling leaves the samples as they are and the output can be
  // compared with the numbers in the input.
  const Case cases[] = {
      {"P2\n3 2\n255\n0 10 20\n30 40 255\n", false, {0, 10, 20, 30, 40, 255}},
      {"P3\n2 2\n255\n1 2 3 4 5 6\n7 8 9 10 11 12\n", true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    for (bool baseline : {false, true}) {
      Converted out = Convert(c.pnm, baseline);
      inktest::DecodedPng png = Decode(out.png);
      EXPECT_EQ(png.color, c.color);
      EXPECT_EQ(png.width * png.height * png.channels(), static_cast<int>(c.pixels.size()));
      EXPECT_EQ(png.pixels, c.pixels);
      // Even in baseline mode the offset is 0, because these kinds are not scanned and so have no
      // marker.
      EXPECT_EQ(out.offset, 0);
    }
  }
}

// libpng reports a write error through its jump buffer; the writer gives up cleanly.
TEST(RastelPng, WriteErrorIsReported) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With the reading end closed, each write to the pipe fails with EPIPE.
  close(fds[0]);
  // The default action of SIGPIPE would end the whole test process before the write could return
  // its error. The setting applies to the process and is not restored here.
  std::signal(SIGPIPE, SIG_IGN);
  std::FILE* f = fdopen(fds[1], "wb");
  ASSERT_NE(f, nullptr);
  // Without a buffer the failure shows up at the first write inside WritePng. A PNG this small
  // could otherwise wait in the stream's buffer and fail only at fclose. The call has to come
  // before any output on the stream.
  std::setvbuf(f, nullptr, _IONBF, 0);
  Image img = MustRead(ToP1(Draw(20, 20, {{3, 3, 5, 5}})));
  InkScan scan = ScanInk(img);
  EXPECT_FALSE(rastel::WritePng(f, RenderCrop(img, ChooseCrop(scan, img, false))));
  // The stream took over fds[1] in fdopen, so this closes the descriptor too.
  std::fclose(f);
}

}  // namespace
