// rastel as a program: its command line, the files it writes, its exit
// status and messages, and what it does with bad input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inkcast_support.h"

namespace {

using namespace std::string_literals;
using inktest::ChildOptions;
using inktest::ChildResult;
using inktest::Exists;
using inktest::ReadFile;
using inktest::RunChild;
using inktest::TempDir;
using inktest::WriteFile;

const std::string kRastel = RASTEL_BIN;
const std::string kUsage = "usage: rastel [-b] infile outfile [infofile]\n";
constexpr int kNoImage = 255;

ChildResult Rastel(const std::vector<std::string>& args, const ChildOptions& options = {}) {
  std::vector<std::string> argv = {kRastel};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildOptions o = options;
  // A caller that sets no input gets an empty one, so a run that reads the console meets its end
  // and does not wait.
  if (!o.input) o.input = std::string();
  // Set after the copy, so it overrides whatever limit the caller's options carry.
  o.watchdog_seconds = 60;
  return RunChild(argv, o);
}

const std::string kFixtures = RASTEL_FIXTURES;

// A 1-pixel marker of 12 rows at the left (lowest row 40, rows counted from
// the bottom) and a block of ink whose lowest row is 35: the offset is -2.
std::string MarkedBitmap() { return ReadFile(kFixtures + "/marked.pbm").value(); }
// The number is set to the left in ten columns: "-2" and eight spaces, then one more space before
// the mark.
const std::string kOffsetLine = "-2" + std::string(8, ' ') + " # y-offset\n";

TEST(RastelCommandLine, TooFewArgumentsPrintUsage) {
  TempDir dir;
  WriteFile(dir / "in.pbm", MarkedBitmap());
  // The input file exists, so it is the number of names alone that brings up the usage text. That
  // text goes to standard output and counts as success.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {dir / "in.pbm"}, {"-b"}, {"-b", dir / "in.pbm"}}) {
    ChildResult r = Rastel(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
  }
}

TEST(RastelCommandLine, BaselineModeWritesTheOffsetFile) {
  TempDir dir;
  WriteFile(dir / "in.pbm", MarkedBitmap());
  ChildResult r = Rastel({"-b", dir / "in.pbm", dir / "out.png", dir / "out.off"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(dir / "out.off"), kOffsetLine);
  auto png = inktest::DecodePng(ReadFile(dir / "out.png").value_or(""));
  ASSERT_TRUE(png);
  // Smaller than the 19 x 37 of the run without -b: the marker column is cut away and no rows are
  // added.
  EXPECT_EQ(png->width, 11);
  EXPECT_EQ(png->height, 21);
}

TEST(RastelCommandLine, BaselineModeWithoutInfoFilePrintsTheOffset) {
  TempDir dir;
  WriteFile(dir / "in.pbm", MarkedBitmap());
  ChildResult r = Rastel({"-b", dir / "in.pbm", dir / "out.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With no third name the offset line goes to standard output, and it must be the only thing
  // there.
  EXPECT_EQ(r.out, kOffsetLine);
  EXPECT_TRUE(inktest::DecodePng(ReadFile(dir / "out.png").value_or("")));
}

TEST(RastelCommandLine, InfoFileIsIgnoredWithoutBaselineMode) {
  TempDir dir;
  WriteFile(dir / "in.pbm", MarkedBitmap());
  ChildResult r = Rastel({dir / "in.pbm", dir / "out.png", dir / "out.off"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(Exists(dir / "out.off"));
  auto png = inktest::DecodePng(ReadFile(dir / "out.png").value_or(""));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 19);  // the marker column stays
  // Without -b the picture is 16 rows taller than the ink, here as in square.pbm below (5 + 16).
  EXPECT_EQ(png->height, 21 + 16);
}

TEST(RastelCommandLine, ConMeansTheConsole) {
  ChildOptions o;
  o.input = MarkedBitmap();
  // The first "con" reads the bitmap from standard input, the second writes the PNG to standard
  // output, so any message mixed into that stream would break the decoding.
  ChildResult r = Rastel({"con", "con"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  auto png = inktest::DecodePng(r.out);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 19);
}

TEST(RastelCommandLine, NamesEndAtACarriageReturn) {
  TempDir dir;
  WriteFile(dir / "in.pbm", MarkedBitmap());
  // Everything from the first carriage return on is dropped, "junk" included, so the files are
  // looked up below under their clean names.
  ChildResult r = Rastel({"-b", dir / "in.pbm\r", dir / "out.png\r\n", dir / "out.off\rjunk"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "out.off"), kOffsetLine);
  EXPECT_TRUE(inktest::DecodePng(ReadFile(dir / "out.png").value_or("")));
}

TEST(RastelCommandLine, TrailingGarbageChangesNothing) {
  TempDir dir;
  WriteFile(dir / "a.pbm", MarkedBitmap());
  // The extra bytes start like a second image, yet only the first may be read.
  WriteFile(dir / "b.pbm", MarkedBitmap() + "P4\n\xff\xfe garbage"s);
  // Both runs must succeed before the comparison, since two missing files would compare equal too.
  ASSERT_EQ(Rastel({dir / "a.pbm", dir / "a.png"}).status, 0);
  ASSERT_EQ(Rastel({dir / "b.pbm", dir / "b.png"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "a.png"), ReadFile(dir / "b.png"));
}

// The fixtures (also the fuzzing seeds), converted as inkcast would.
TEST(RastelCommandLine, FixturesConvert) {
  struct Case {
    const char* file;
    bool baseline;
    int width, height;
    bool color;
    const char* offset_line;
  };
  // A null offset line means the case runs without -b, so the third name is passed but its file is
  // not checked.
  const Case cases[] = {
      {"square.pbm", false, 6, 5 + 16, false, nullptr},
      {"marked.pbm", true, 11, 21, false, "-2         # y-offset\n"},
      {"ramp.pgm", true, 4, 2, false, "0          # y-offset\n"},
      {"colors.ppm", false, 2, 2, true, nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {kFixtures + "/" + c.file, dir / "out.png", dir / "out.off"};
    if (c.baseline) args.insert(args.begin(), "-b");
    ChildResult r = Rastel(args);
    EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
    auto png = inktest::DecodePng(ReadFile(dir / "out.png").value_or(""));
    ASSERT_TRUE(png) << c.file;
    EXPECT_EQ(png->width, c.width) << c.file;
    EXPECT_EQ(png->height, c.height) << c.file;
    EXPECT_EQ(png->color, c.color) << c.file;
    if (c.offset_line) {
      EXPECT_EQ(ReadFile(dir / "out.off"), c.offset_line) << c.file;
    }
  }
}

struct BadFile {
  const char* name;
  // A std::string and not a C string, because the bytes may contain zeros, which would cut a C
  // string short.
  std::string bytes;
  const char* message;
};

class RastelBadFile : public ::testing::TestWithParam<BadFile> {};

// No image: status 255 (the -1 of a process), a message naming the file, and
// neither output written.
TEST_P(RastelBadFile, EndsWithStatus255AndAMessage) {
  const BadFile& c = GetParam();
  TempDir dir;
  const std::string in = dir / "in.pnm";
  WriteFile(in, c.bytes);
  // Both rounds share the directory, so a file left by the first would also show in the second.
  for (bool baseline : {false, true}) {
    std::vector<std::string> args = {in, dir / "out.png", dir / "out.off"};
    if (baseline) args.insert(args.begin(), "-b");
    ChildResult r = Rastel(args);
    EXPECT_EQ(r.status, kNoImage) << r.err;
    // The message must begin with the program's name and the input's path, so that a caller
    // handling several files can tell which one failed.
    EXPECT_EQ(r.err.rfind("rastel: " + in + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(dir / "out.png"));
    EXPECT_FALSE(Exists(dir / "out.off"));
  }
}

// A size with 30 or 5000 digits must be reported as too large and not wrap round to a small
// number. 100000 x 100000 passes the size check and fails on its data: a row needs 300000 bytes
// and three are there, so no row is complete. The s suffix keeps the zero bytes inside a literal.
const BadFile kBadFiles[] = {
    {"empty", ""s, "empty"},
    {"wrong_magic", "\x89PNG\r\n\x1a\n"s, "not a PNM image"},
    {"zero_width", "P4\n0 10\n"s, "no columns or no rows"},
    {"zero_height", "P6\n10 0\n255\n"s, "no columns or no rows"},
    {"absurd_width", "P4\n123456789012345678901234567890 1\n"s, "larger than"},
    {"absurd_both", "P5\n2147483647 2147483647\n255\n\0\0\0\0"s, "larger than"},
    {"large_without_data", "P6\n100000 100000\n255\n\x01\x02\x03"s, "after 0 of 100000 rows"},
    {"missing_rows", "P1\n4 4\n1 0 1 0\n0 1 0 1\n"s, "after 2 of 4 rows"},
    {"long_garbage_header_line", "P4\n"s + std::string(5000, '7') + " 1\n", "larger than"},
    {"long_junk_size_line", "P4\n8 1 "s + std::string(5000, 'x') + "\n\x80", "bad size line"},
    {"file_ends_in_header", "P2\n3 3\n"s, "ends inside the header"},
};

// The first field becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RastelBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return info.param.name; });

// -m crops many images in one run, each as alone; one that fails leaves the others.
TEST(RastelCommandLine, ManyImagesInOneRunAreEachCroppedAsAlone) {
  TempDir dir;
  WriteFile(dir / "in.pbm", MarkedBitmap());
  // These two single runs, with and without -b, are what the combined run is measured against.
  ASSERT_EQ(Rastel({"-b", dir / "in.pbm", dir / "a.png", dir / "a.off"}).status, 0);
  ASSERT_EQ(Rastel({dir / "in.pbm", dir / "b.png"}).status, 0);
  // Each image takes an input, a PNG and an offset file. A "-" in the third place means no
  // baseline mode, so mb.png must equal the plain b.png. The missing file stands in the middle to
  // show that the image after it is still converted.
  ChildResult r = Rastel({"-m", dir / "in.pbm", dir / "ma.png", dir / "ma.off", dir / "missing.pbm", dir / "mx.png",
                          "-", dir / "in.pbm", dir / "mb.png", "-"});
  // One failed image sets the status of the whole run, even though the others were written.
  EXPECT_EQ(r.status, kNoImage);
  EXPECT_NE(r.err.find("missing.pbm"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "ma.png"), ReadFile(dir / "a.png"));
  EXPECT_EQ(ReadFile(dir / "ma.off"), kOffsetLine);
  EXPECT_EQ(ReadFile(dir / "mb.png"), ReadFile(dir / "b.png"));
  EXPECT_FALSE(Exists(dir / "mx.png"));
  // The images come in threes.
  EXPECT_NE(Rastel({"-m", dir / "in.pbm", dir / "c.png"}).status, 0);
}

TEST(RastelCommandLine, MissingInputIsNoImage) {
  TempDir dir;
  ChildResult r = Rastel({dir / "nothere.pbm", dir / "out.png"});
  EXPECT_EQ(r.status, kNoImage);
  EXPECT_NE(r.err.find("nothere.pbm"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(dir / "out.png"));
}

// A PNG or offset that cannot be written is a failure, never reported as success.
TEST(RastelCommandLine, OutputThatCannotBeWrittenFails) {
  TempDir dir;
  WriteFile(dir / "in.pbm", MarkedBitmap());
  struct Case {
    std::vector<std::string> args;
    bool stdout_read_only;
    std::string named;
  };
  // The targets fail in different ways: a directory that does not exist, a name that is itself a
  // directory, and a standard output that cannot be written, once for the PNG and once for the
  // offset line. The last field is what the message must mention.
  const Case cases[] = {
      {{dir / "in.pbm", dir / "no/such/dir/out.png"}, false, "out.png"},
      {{dir / "in.pbm", dir.path()}, false, dir.path()},
      {{dir / "in.pbm", "con"}, true, "con"},
      {{"-b", dir / "in.pbm", dir / "out.png", dir / "no/such/dir/out.off"}, false, "out.off"},
      {{"-b", dir / "in.pbm", dir / "out.png"}, true, "offset"},
  };
  for (const Case& c : cases) {
    ChildOptions o;
    o.stdout_read_only = c.stdout_read_only;
    ChildResult r = Rastel(c.args, o);
    // Status 1 is for output that failed, apart from the 255 for an input that gives no image.
    EXPECT_EQ(r.status, 1) << c.named;
    EXPECT_EQ(r.err.rfind("rastel: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

}  // namespace
