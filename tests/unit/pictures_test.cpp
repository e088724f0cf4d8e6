// The picture header readers and the picture groups they lead to, over the
// fixtures in tests/fixtures/graphics (made by make_fixtures.py there).

#include "graphics/pictures.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/graphics.h"
#include "run.h"
#include "test_env.h"

namespace {

const std::string kDir = std::string(FIXTURES_DIR) + "/graphics/";

std::string Fixture(const std::string& name) { return ReadFile(kDir + name); }

// Depth of the groups at the end, or -1 when a group closes that never opened.
int GroupDepth(const std::string& rtf) {
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); i++) {
    // The character after a backslash is stepped over, so "\{" and "\}" are text and leave the
    // depth alone.
    if (rtf[i] == '\\') {
      i++;
    } else if (rtf[i] == '{') {
      depth++;
    } else if (rtf[i] == '}' && --depth < 0) {
      return -1;
    }
  }
  return depth;
}

// The picture group a call writes, and what it said on standard error.
template <typename F>
std::string Written(F write, std::string* err = nullptr) {
  // The order matters: the environment comes first, so that what the callback sets is set after
  // it, and the text is taken last. The callback must not capture standard error itself, because
  // googletest allows one such capture at a time.
  RtfCapture env;
  g_verbosity_level = 1;
  testing::internal::CaptureStderr();
  write();
  std::string e = testing::internal::GetCapturedStderr();
  // Replaces what an earlier call left there, even when nothing was said, so one string can serve
  // several calls.
  if (err) *err = e;
  return env.Text();
}

TEST(PngGroup, NaturalSizeWithoutAResolutionIsSeventyTwoDotsAnInch) {
  std::string rtf = Written([] { PutPngFile(kDir + "plain.png", 1.0, true); });
  // 100 pixels at 72 an inch are 100 / 72 * 1440 = 2000 twips, and 50 are 1000. Searching
  // backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(rtf.rfind("\n{\\pict\\pngblip\\picw100\\pich50\\picwgoal2000\\pichgoal1000\n", 0), 0u) << rtf;
  EXPECT_EQ(rtf.substr(rtf.size() - 2), "}\n");
  // Hexadecimal lines of 254 digits hold the whole file.
  std::string hex = rtf.substr(rtf.find("1000\n") + 5);
  // Cuts off the closing brace and the newline after it, leaving only the digits.
  hex.resize(hex.size() - 2);
  std::string bytes = Fixture("plain.png");
  std::string expected;
  for (size_t i = 0; i < bytes.size(); i++) {
    char two[3];
    // Where char is signed, a byte such as 0x89 would widen to ffffff89 without the cast, and the
    // three-character buffer would keep "ff" of it.
    snprintf(two, sizeof two, "%.2x", static_cast<unsigned char>(bytes[i]));
    expected += two;
    // Breaks after byte 127, 254 and so on, two digits to a byte.
    if (i % 127 == 126) expected += "\n";
  }
  EXPECT_EQ(hex, expected);
}

TEST(PngGroup, RecordedResolutionGivesTheSizeLatexUses) {
  // 100 x 50 pixels at 150 dots an inch: 2/3 by 1/3 inch.
  std::string rtf = Written([] { PutPngFile(kDir + "dpi150.png", 1.0, true); });
  // In twips: 100 / 150 * 1440 = 960 and 50 / 150 * 1440 = 480.
  EXPECT_NE(rtf.find("\\picw100\\pich50\\picwgoal960\\pichgoal480\n"), std::string::npos) << rtf;
}

TEST(PngGroup, ScaleAndBaselineShift) {
  std::string dir = MakeTempDir("papyrine-png-");
  WriteFile(dir + "/pyr-1.png", Fixture("plain.png"));
  struct Case {
    const char* offset;
    double scale;
    bool align;
    const char* start;
    const char* scaling;
  };
  // A negative offset lowers the picture, a positive one raises it, and zero writes neither, as
  // does any offset with alignment off. The percentage is cut and not rounded: 0.2928 gives 29,
  // and 0.29 gives 28. The offset is read with or without the words after the number.
  const Case cases[] = {
      {"-12 # y-offset\n", 0.2928, true, "\n{\\dn6\\pict\\pngblip", "\\picscalex29\\picscaley29"},
      {"12 # y-offset\n", 0.2928, true, "\n{\\up6\\pict\\pngblip", "\\picscalex29\\picscaley29"},
      {"0 # y-offset\n", 0.2928, true, "\n{\\pict\\pngblip", "\\picscalex29"},
      {"-12 # y-offset\n", 0.2928, false, "\n{\\pict\\pngblip", "\\picscalex29"},
      // 0.29 * 100 lies just below 29 in double precision.
      {"0\n", 0.29, true, "\n{\\pict\\pngblip", "\\picscalex28\\picscaley28"},
  };
  for (const Case& c : cases) {
    // The offset is found beside the picture, under the same name with .off as its extension, so
    // rewriting that file is enough to change the case.
    WriteFile(dir + "/pyr-1.off", c.offset);
    std::string rtf = Written([&] {
      // Set inside the callback because Written builds its environment before it makes the call.
      g_inline_eq_align = c.align;
      PutPngFile(dir + "/pyr-1.png", c.scale, true);
    });
    EXPECT_EQ(rtf.rfind(c.start, 0), 0u) << c.offset << rtf.substr(0, 80);
    EXPECT_NE(rtf.find(c.scaling), std::string::npos) << c.scale;
  }
  std::string rtf = Written([&] { PutPngFile(dir + "/pyr-1.png", 1.0, true); });
  EXPECT_EQ(rtf.find("\\picscalex"), std::string::npos) << "a scale of 1 writes none";
  RemoveTree(dir);
}

// Files that a reader would refuse, or that lie, give a warning and nothing.
TEST(PngGroup, BadFilesAreRefusedWithAWarning) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"zero.png", "Cannot read graphics file <"},          {"notpng.png", "is not a PNG file!"},
      {"header-only.png", "it ends before its last chunk"}, {"truncated.png", "it ends before its last chunk"},
      {"badcrc.png", "a chunk's checksum is wrong"},        {"liar.png", "claims 100000 x 100000 pixels"},
      {"no-such.png", "Cannot open graphics file <"},
  };
  for (const Case& c : cases) {
    std::string err;
    std::string rtf = Written([&] { PutPngFile(kDir + c.file, 1.0, true); }, &err);
    EXPECT_EQ(rtf, "") << c.file;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.file << ": " << err;
    EXPECT_NE(err.find(c.file), std::string::npos) << "the warning names the file: " << err;
    // The sizes start at 7, so the zeros below prove that a refused file has them cleared and not
    // merely left alone.
    uint32_t w = 7, h = 7;
    // This call is made outside Written, so its warning is caught and dropped here to keep it out
    // of the test's output.
    testing::internal::CaptureStderr();
    GetPngSize(kDir + c.file, &w, &h);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w, 0u) << c.file;
    EXPECT_EQ(h, 0u) << c.file;
  }
}

TEST(JpegGroup, SizeFromTheFrameHeaderFoundBySegmentLengths) {
  // Both are 40 x 20 at 144 dots an inch; trap.jpg carries a frame header's bytes
  // inside an earlier segment.
  for (const char* file : {"photo.jpg", "trap.jpg"}) {
    std::string rtf = Written([&] { PutJpegFile(kDir + file); });
    // 40 pixels at 144 an inch are 40 / 144 * 1440 = 400 twips, and 20 are 200.
    EXPECT_EQ(rtf.rfind("\n{\\pict\\jpegblip\\picw40\\pich20\\picwgoal400\\pichgoal200\n", 0), 0u) << file << rtf;
  }
}

TEST(JpegGroup, BadFilesAreRefused) {
  struct Case {
    const char* file;
    const char* message;
  };
  // plain.png is read without trouble as a PNG in the tests above; here it is turned down for its
  // content.
  const Case cases[] = {
      {"plain.png", "is not really a JPEG file --- skipping"},
      {"nosof.jpg", "it has no frame header with the picture size"},
      {"cut.jpg", "it ends before its end-of-image marker"},
      {"zero.png", "is not really a JPEG file"},
  };
  for (const Case& c : cases) {
    std::string err;
    std::string rtf = Written([&] { PutJpegFile(kDir + c.file); }, &err);
    EXPECT_EQ(rtf, "") << c.file;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.file << ": " << err;
  }
}

TEST(MetafileGroups, SizesAndRefusals) {
  struct Case {
    const char* file;
    bool emf;
    const char* fragment;  // empty: nothing may be written
    const char* message;
  };
  // A frame of 50 mm is 50 / 25.4 * 1440 = 2834.6, so 2835 twips, and 25 mm gives 1417. For
  // box.wmf, 1440 units are one inch: 2540 hundredths of a millimetre and 1440 twips. Without a
  // placeable header there is no scale, so plain.wmf gets its plain extents and no goal size.
  const Case cases[] = {
      // Bounds 200 x 100 pixels; frame 50 x 25 mm.
      {"box.emf", true, "\n{\\pict\\emfblip\\picw352\\pich176\\picwgoal2835\\pichgoal1417\n0100000058", ""},
      {"short.emf", true, "", "Problem with file"},
      {"plain.png", true, "", "Problem with file"},
      // 1440 x 720 units at 1440 an inch; the placeable header is not part of the data.
      {"box.wmf", false, "\n{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720\n01000900", ""},
      {"plain.wmf", false, "\n{\\pict\\wmetafile8\\picw200\\pich200\n01000900", ""},
      {"badsum.wmf", false, "", "the checksum of its placeable header is wrong"},
      {"plain.png", false, "", "Problem with file"},
  };
  for (const Case& c : cases) {
    std::string err;
    std::string rtf = Written(
        [&] {
          if (c.emf)
            PutEmfFile(kDir + c.file, true);
          else
            PutWmfFile(kDir + c.file);
        },
        &err);
    // An expected fragment is compared as a prefix, and the messages are then not looked at. With
    // an empty one, nothing may be written and the warning must match.
    if (*c.fragment) {
      EXPECT_EQ(rtf.rfind(c.fragment, 0), 0u) << c.file << "\n" << rtf.substr(0, 120);
    } else {
      EXPECT_EQ(rtf, "") << c.file;
      EXPECT_NE(err.find(c.message), std::string::npos) << c.file << ": " << err;
    }
  }
}

// A placeable header whose units are not twips tells the units apart: 1152 x 288 units
// at 576 an inch are 2 x 0.5 inches, 5080 x 1270 hundredths of a millimetre and
// 2880 x 720 twips.
TEST(MetafileGroups, PlaceableHeaderInchGivesHundredthsOfAMillimetreAndTwips) {
  // Appends a 16-bit value with its low byte first, the byte order of metafiles.
  auto le16 = [](std::string* b, unsigned v) {
    b->push_back(static_cast<char>(v & 0xFF));
    b->push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  std::string wmf;
  // The zeros just before 1152 place the left and top edges at 0, so 1152 and 288 are the width
  // and height themselves, followed by the 576 units an inch.
  const unsigned header[] = {0xCDD7, 0x9AC6, 0, 0, 0, 1152, 288, 576, 0, 0};
  unsigned sum = 0;
  for (unsigned v : header) {
    le16(&wmf, v);
    // The checksum is the exclusive or of the ten words before it. It has to be right, since a
    // file with a wrong one is refused, as badsum.wmf shows.
    sum ^= v;
  }
  le16(&wmf, sum);
  // The metafile's own header: type 1, 9 words long, version 3, 9 words in all.
  for (unsigned v : {1u, 9u, 0x300u, 9u, 0u, 0u, 0u, 0u, 0u}) le16(&wmf, v);
  std::string dir = MakeTempDir("papyrine-wmf");
  WriteFile(dir + "/inch.wmf", wmf);
  std::string rtf = Written([&] { PutWmfFile(dir + "/inch.wmf"); });
  EXPECT_EQ(rtf.rfind("\n{\\pict\\wmetafile8\\picw5080\\pich1270\\picwgoal2880\\pichgoal720\n01000900", 0), 0u) << rtf;
  std::filesystem::remove_all(dir);
}

TEST(PictGroup, DataAfterTheFileHeaderAndAPngBesideIt) {
  std::string rtf = Written([] { PutPictFile(kDir + "plain.pict", true); });
  ASSERT_EQ(rtf.rfind("\n{\\pict\\macpict\\picw100\\pich50\\picwgoal2000\\pichgoal1000\n", 0), 0u)
      << rtf.substr(0, 100);
  // The 512-byte file header is left out.
  std::string bytes = Fixture("plain.pict");
  char first[5];
  // Bytes 512 and 513 are the first two after the file header, so they must be the first four
  // hexadecimal digits of the group.
  snprintf(first, sizeof first, "%.2x%.2x", static_cast<unsigned char>(bytes[512]),
           static_cast<unsigned char>(bytes[513]));
  EXPECT_EQ(rtf.substr(rtf.find("1000\n") + 5, 4), first);

  rtf = Written([] { PutPictWithPng(kDir + "plain.pict", kDir + "plain.png", nullptr); });
  // An RTF reader that knows \shppict takes the PNG. An older one skips that group because of its
  // \* and takes the PICT from \nonshppict, so both groups must be there, in this order.
  size_t shp = rtf.find("{\\*\\shppict\n{\\pict\\pngblip");
  size_t non = rtf.find("}{\\nonshppict\n{\\pict\\macpict");
  EXPECT_EQ(shp, 0u) << rtf.substr(0, 80);
  EXPECT_NE(non, std::string::npos);
  // The two pictures sit inside further groups; a missing or extra brace would spoil the rest of
  // the document.
  EXPECT_EQ(GroupDepth(rtf), 0);

  std::string err;
  rtf = Written([] { PutPictFile(kDir + "plain.png", true); }, &err);
  EXPECT_EQ(rtf, "");
  EXPECT_NE(err.find("Cannot read graphics file"), std::string::npos) << err;
  std::string dir = MakeTempDir("papyrine-pict-");
  // 600 bytes leave 88 after the file header, so this file is not too short but is refused for
  // what it holds.
  WriteFile(dir + "/junk.pict", std::string(600, 'x'));
  rtf = Written([&] { PutPictFile(dir + "/junk.pict", true); }, &err);
  EXPECT_EQ(rtf, "");
  EXPECT_NE(err.find("not a PICT file"), std::string::npos) << err;
  RemoveTree(dir);
}

TEST(GoalSize, OptionsOfIncludegraphics) {
  struct Case {
    long width, height;
    double scale;
    bool keep;
    long expect_w, expect_h;
  };
  // Natural size 2000 x 1000 twips.
  const Case cases[] = {
      {0, 0, 0, false, 2000, 1000},       {4000, 0, 0, false, 4000, 2000},   {0, 500, 0, false, 1000, 500},
      {3000, 3000, 0, false, 3000, 3000}, {3000, 3000, 0, true, 3000, 1500}, {0, 0, 0.5, false, 1000, 500},
      {1000, 0, 2, false, 1000, 500},
  };
  for (const Case& c : cases) {
    PictureSize size;
    size.width = c.width;
    size.height = c.height;
    size.scale = c.scale;
    size.keepaspectratio = c.keep;
    long w = 2000, h = 1000;
    ApplyPictureSize(size, &w, &h);
    EXPECT_EQ(w, c.expect_w) << c.width << "x" << c.height << " scale " << c.scale;
    EXPECT_EQ(h, c.expect_h) << c.width << "x" << c.height << " scale " << c.scale;
  }
}

TEST(GoalSize, LengthsOfTheOptions) {
  RtfCapture env;
  struct Case {
    const char* text;
    long twips;  // 0: refused
  };
  // 6pc is 72pt, or 72 / 72.27 * 1440 = 1434.6 twips, and 10px at 72 an inch is 200. A length name
  // without a factor counts once. Zero, negative and very large lengths are refused, where
  // getDimension would accept a negative one and hold a large one to its limit.
  const Case cases[] = {
      {"1in", 1440},
      {"2.54cm", 1440},
      {"72bp", 1440},
      {"72.27pt", 1440},
      {"25.4mm", 1440},
      {"6pc", 1435},
      // An em is the font size (10 pt here), an ex 0.43 em as in Computer Modern.
      {"1em", 200},
      {"2ex", 172},
      {"10px", 200},
      {"0.5\\textwidth", 3450},
      {"\\linewidth", 6900},
      {".8\\columnwidth", 5520},
      {" 3 cm ", 1701},
      {"0,5in", 720},
      {"-2cm", 0},
      {"0pt", 0},
      {"5furlongs", 0},
      {"cm", 0},
      {"\\nosuchlength", 0},
      {"", 0},
      {"1e9in", 0},
      {"99999in", 0},
  };
  for (const Case& c : cases) {
    std::optional<long> got = ParseGraphicsLength(c.text);
    if (c.twips)
      EXPECT_EQ(got.value_or(-1), c.twips) << c.text;
    else
      EXPECT_FALSE(got.has_value()) << c.text << " gave " << got.value_or(0);
  }
}

TEST(GoalSize, OptionList) {
  RtfCapture env;
  testing::internal::CaptureStderr();
  // The spaces around the equals sign and the braces around 2cm do not count: 2 / 2.54 * 1440 =
  // 1133.9, so 1134. The unusable scale stays 0, the same as not given, and the options after it
  // are still read.
  PictureSize s = ParseGraphicsOptions("width=0.5\\textwidth, height = {2cm},keepaspectratio,scale=abc,angle=90");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.width, 3450);
  EXPECT_EQ(s.height, 1134);
  EXPECT_TRUE(s.keepaspectratio);
  EXPECT_EQ(s.scale, 0);
  EXPECT_NE(err.find("Cannot use scale=abc"), std::string::npos) << err;
  // A right angle is honoured, and the sizes before it go with the upright picture.
  EXPECT_EQ(s.angle, 90);
  EXPECT_TRUE(s.sized_before_angle);
  EXPECT_EQ(err.find("angle=90"), std::string::npos) << err;
}

TEST(GoalSize, AnglesInRightAnglesOnly) {
  RtfCapture env;
  struct Case {
    const char* options;
    int angle;
    bool sized_before;
    bool warned;
  };
  // Angles are brought into one turn: -90 becomes 270, and 450 becomes 90. Whether a size stands
  // before or after the angle is recorded, because it decides which sides the size applies to. A
  // refused angle stays 0.
  const Case cases[] = {
      {"angle=90", 90, false, false},
      {"angle=-90", 270, false, false},
      {"angle=450,width=1in", 90, false, false},
      {"height=1in,angle=180", 180, true, false},
      {"angle=45", 0, false, true},
      {"angle=90.5", 0, false, true},
      {"angle=x", 0, false, true},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    PictureSize s = ParseGraphicsOptions(c.options);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.angle, c.angle) << c.options;
    EXPECT_EQ(s.sized_before_angle, c.sized_before) << c.options;
    // Compared both ways, so a needless warning fails the case just as a missing one does.
    EXPECT_EQ(err.find("multiples of 90 degrees") != std::string::npos, c.warned) << c.options << ": " << err;
  }
}

TEST(GraphicsFiles, ExtensionsInGraphicxOrderAndTheGraphicsPath) {
  RtfCapture env;
  // The search path and the extension list outlive a single call, so the test starts from the
  // defaults.
  ResetGraphics();
  std::string dir = MakeTempDir("papyrine-find-");
  for (const char* f : {"a.png", "a.eps", "b.jpg", "sub/c.pdf", "sub/c.png", "other/d.gif", "e.png.gif", "f.png",
                        "sub/f.pdf", "g.v2.jpg"}) {
    std::string path = dir + "/" + f;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, "x");
  }
  // Ends in a slash; the names found below are relative to this directory.
  g_home_dir = dir + "/";
  struct Case {
    const char* name;
    const char* found;  // empty: none
  };
  // "a" finds the PNG before the EPS. A name that already has a known extension is taken as it is,
  // so "a.jpg" does not fall back to a.png, but ".v2" is not such an extension and still gets
  // ".jpg" added.
  const Case cases[] = {
      {"a", "a.png"},
      {"b", "b.jpg"},
      {"a.eps", "a.eps"},
      {"c", "sub/c.pdf"},
      {"sub/c", "sub/c.pdf"},
      {"d", "other/d.gif"},
      {"e.png.gif", "e.png.gif"},
      {"nothing", ""},
      {"a.jpg", ""},
      // An earlier extension wins over an earlier directory, as in graphicx.
      {"f", "sub/f.pdf"},
      {"g.v2", "g.v2.jpg"},
  };
  // The second directory is given without its slash, and "d" must be found in it all the same.
  PushSource(std::nullopt, std::string_view("{{sub/}{other}}"));
  CmdGraphicsPath(0);
  PopSource();
  for (const Case& c : cases) {
    std::optional<std::string> got = FindGraphicsFile(c.name);
    EXPECT_EQ(got.value_or(""), c.found) << c.name;
  }
  // Declared extensions come first; one we cannot convert is passed over.
  PushSource(std::nullopt, std::string_view("{.xyz, .png,.pdf}"));
  CmdGraphicsExtensions(0);
  PopSource();
  // The same name gave sub/f.pdf before: .png now stands ahead of .pdf, so the file in the home
  // directory wins.
  EXPECT_EQ(FindGraphicsFile("f").value_or(""), "f.png");
  EXPECT_EQ(FindGraphicsFile("c").value_or(""), "sub/c.png");
  ResetGraphics();
  // The reset drops the path, so the copies under sub/ are no longer found, while "a" still is.
  EXPECT_FALSE(FindGraphicsFile("c").has_value()) << "no path after a reset";
  EXPECT_EQ(FindGraphicsFile("a").value_or(""), "a.png");
  RemoveTree(dir);
}

}  // namespace

namespace {

TEST(EpsPict, PostScriptRidesInPictureComments) {
  std::string bitmap(552, 'H');
  bitmap += "BITMAP";
  // The length is given because the literal starts with a zero byte, which would otherwise end the
  // string at once.
  bitmap += std::string("\x00\xFF", 2);
  struct Case {
    std::string eps;
    std::string length;  // the comment's 16-bit length
    std::string padding;
  };
  // The stored length counts the padding: 8 characters stay 8, 9 are filled up to 10 (0x0A), and
  // 20001 to 20002 (0x4E22).
  const Case cases[] = {
      {"%!PS odd", std::string("\x00\x08", 2), ""},
      {"%!PS-odd!", std::string("\x00\x0A", 2), " "},
      {std::string(20001, 'x'), std::string("\x4E\x22", 2), " "},
  };
  for (const Case& c : cases) {
    std::string pict = PostScriptPict(bitmap, c.eps);
    // The first 552 bytes stay in front, and the PostScript follows the bitmap inside the same
    // pair of comments. The bitmap's closing 00 FF moves to the very end, since a reader stops
    // there and would miss anything after it.
    std::string expected = std::string(552, 'H') + std::string("\x00\xA0\x00\xBE", 4) + "BITMAP" +
                           std::string("\x00\xA1\x00\xC0", 4) + c.length + c.eps + c.padding +
                           std::string("\x00\xA0\x00\xBF\x00\xFF", 6);
    EXPECT_EQ(pict, expected) << c.eps.size();
    // Codes in a version 2 PICT start at even offsets, which is what the padding is for.
    EXPECT_EQ(pict.size() % 2, 0u);
  }
}

}  // namespace
