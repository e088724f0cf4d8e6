// Drawings only TeX can draw, typeset by the real inkcast, and the pictures of the
// Office Math zones as the readers without Office Math see them:
// - each drawing is one picture of the size of the box TeX gives it, shown at that
//   size, an inline one on its baseline;
// - a drawing that loops costs one time limit and the others are still drawn; one
//   TeX cannot typeset is a placeholder with its own warning;
// - a thousand drawings are rendered once each in one LaTeX run and leave nothing behind;
// - with -M96, pandoc and AbiWord find a picture for every formula and LibreOffice
//   still makes a formula object of each.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) n++;
  return n;
}

bool HaveTex() { return !FindProgram("latex").empty() && !FindProgram("dvips").empty() && !FindProgram("gs").empty(); }

const char* kPreamble =
    "\\documentclass{article}\n"
    "\\usepackage{tikz,tikz-cd,pgfplots,pstricks}\n"
    "\\pgfplotsset{compat=1.9}\n";

struct Case {
  const char* name;
  const char* drawing;   // as it stands in the document
  const char* measured;  // the same in a box of its own, as LaTeX measures it
  bool inline_;          // on the baseline of the text (cropped to the ink, no margin)
  double slack_pt;       // how much less ink than box there may be (tick labels' padding)
};

const Case kCases[] = {
    {"tikzpicture", "\\begin{tikzpicture}\\draw (0,0) rectangle (2,1);\\end{tikzpicture}",
     "\\begin{tikzpicture}\\draw (0,0) rectangle (2,1);\\end{tikzpicture}", false, 0.5},
    {"tikzcd in a display", "\\[ \\begin{tikzcd}[cells={nodes={draw}}] A \\arrow[r] & B \\\\ C & D \\end{tikzcd} \\]",
     "$\\begin{tikzcd}[cells={nodes={draw}}] A \\arrow[r] & B \\\\ C & D \\end{tikzcd}$", false, 0.5},
    {"inline tikz", "Text \\tikz[baseline=(current bounding box.center)] \\draw (0,0) rectangle (1,1); text.",
     "\\tikz[baseline=(current bounding box.center)] \\draw (0,0) rectangle (1,1);", true, 0.5},
    {"pgfplots",
     "\\begin{tikzpicture}\\begin{axis}[width=6cm,height=4cm]\\addplot[domain=0:1]{x^2};\\end{axis}"
     "\\end{tikzpicture}",
     "\\begin{tikzpicture}\\begin{axis}[width=6cm,height=4cm]\\addplot[domain=0:1]{x^2};\\end{axis}"
     "\\end{tikzpicture}",
     false, 5},
    {"pspicture", "\\begin{pspicture}(0,0)(3,2)\\psframe(0,0)(3,2)\\end{pspicture}",
     "\\begin{pspicture}(0,0)(3,2)\\psframe(0,0)(3,2)\\end{pspicture}", false, 0.5},
};

struct Box {
  double wd = 0, ht = 0, dp = 0;  // TeX points
};

// The boxes LaTeX gives the drawings, from a run of its own.
std::vector<Box> MeasureWithLatex(const std::string& dir) {
  std::string tex = std::string(kPreamble) + "\\begin{document}\n";
  for (const Case& c : kCases)
    tex += std::string("\\begin{lrbox}{0}") + c.measured +
           "\\end{lrbox}\\typeout{PYRBOX \\the\\wd0\\space\\the\\ht0\\space\\the\\dp0}\n";
  tex += "\\end{document}\n";
  WriteFile(dir + "/measure.tex", tex);
  RunProgram({FindProgram("latex"), "-interaction=batchmode", "measure.tex"}, "", 120, dir);
  std::vector<Box> boxes;
  std::string log = ReadFile(dir + "/measure.log");
  std::regex line(R"(PYRBOX ([0-9.]+)pt ?([0-9.]+)pt ?([0-9.]+)pt)");
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    boxes.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
  return boxes;
}

struct Picture {
  long down = 0;  // \dn in half points (negative: \up)
  long w = 0, h = 0;
  long goal_w = 0, goal_h = 0;
  int scale = 100;
};

std::vector<Picture> Pictures(const std::string& rtf) {
  std::vector<Picture> out;
  std::regex pict(
      R"(\{(?:\\(up|dn)([0-9]+))?\\pict\\pngblip\\picw([0-9]+)\\pich([0-9]+)\\picwgoal([0-9]+)\\pichgoal([0-9]+)(?:\\picscalex([0-9]+))?)");
  for (std::sregex_iterator it(rtf.begin(), rtf.end(), pict), end; it != end; ++it) {
    Picture p;
    if ((*it)[1].matched) p.down = std::stol((*it)[2]) * ((*it)[1] == "dn" ? 1 : -1);
    p.w = std::stol((*it)[3]);
    p.h = std::stol((*it)[4]);
    p.goal_w = std::stol((*it)[5]);
    p.goal_h = std::stol((*it)[6]);
    if ((*it)[7].matched) p.scale = std::stoi((*it)[7]);
    out.push_back(p);
  }
  return out;
}

constexpr double kDpi = 300;
double PointsToPixels(double pt) { return pt / 72.27 * kDpi; }

TEST(Drawings, EachIsOnePictureOfItsTypesetSizeAndInlineOnesSitOnTheBaseline) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-drawings-");
  std::string doc = std::string(kPreamble) + "\\begin{document}\n";
  for (const Case& c : kCases) doc += std::string(c.drawing) + "\n\n";
  doc += "\\end{document}\n";
  WriteFile(dir + "/doc.tex", doc);
  std::vector<Box> boxes = MeasureWithLatex(dir);
  ASSERT_EQ(boxes.size(), std::size(kCases)) << ReadFile(dir + "/measure.log");
  // The scales of formula and figure bitmaps do not magnify a drawing.
  RunResult run =
      RunProgram({PAPYRINE_BIN, "-s", "e2", "-s", "f2", "doc.tex"}, "", 300, dir, {"PAPYRINE_CACHE=" + dir + "/cache"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_EQ(Count(rtf, "[drawing]"), 0u) << run.err;
  std::vector<Picture> pictures = Pictures(rtf);
  ASSERT_EQ(pictures.size(), std::size(kCases)) << run.err;
  for (size_t k = 0; k < std::size(kCases); k++) {
    const Case& c = kCases[k];
    const Picture& p = pictures[k];
    const Box& b = boxes[k];
    SCOPED_TRACE(c.name);
    // Shown at the size it was typeset at: its pixels at 300 dpi.
    EXPECT_EQ(p.scale, 24);
    EXPECT_EQ(p.goal_w, p.w * 20);
    // Cropped to the ink, which fills its box; a picture of its own paragraph keeps 8
    // rows of margin above and below.
    double ink_h = static_cast<double>(p.h - (c.inline_ ? 0 : 16));
    double box_w = PointsToPixels(b.wd), box_h = PointsToPixels(b.ht + b.dp);
    double slack = PointsToPixels(c.slack_pt);
    EXPECT_LE(p.w, box_w + 2);
    EXPECT_GE(p.w, box_w - slack - 2);
    EXPECT_LE(ink_h, box_h + 2);
    EXPECT_GE(ink_h, box_h - slack - 2);
    if (c.inline_) {
      // Lowered by its depth: the baseline of the text runs through its middle.
      double down_px = p.down * 56693.0 / (100000.0 * 0.24);
      // \\dn counts half points, 2.4 pixels each at 300 dpi.
      EXPECT_NEAR(down_px, PointsToPixels(b.dp), 4);
    } else {
      EXPECT_EQ(p.down, 0);
    }
  }
  // A second run takes every drawing from the cache: LaTeX is not started.
  run = RunProgram({PAPYRINE_BIN, "-d2", "doc.tex"}, "", 300, dir, {"PAPYRINE_CACHE=" + dir + "/cache"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.err, "inkcast -P"), 0u) << run.err;
  EXPECT_EQ(Pictures(ReadFile(dir + "/doc.rtf")).size(), std::size(kCases));
  RemoveTree(dir);
}

// Only what the document holds runs TeX: no drawing and no Office Math, no LaTeX.
TEST(Drawings, ADocumentWithoutDrawingsRunsNoTex) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-drawings-");
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n\\usepackage{tikz}\n\\begin{document}\nWords $x^2$ and "
            "\\[ a+b \\]\n\\end{document}\n");
  RunResult run = RunProgram({PAPYRINE_BIN, "-d2", "doc.tex"}, "", 300, dir, {"PAPYRINE_CACHE=" + dir + "/cache"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.err, "cmd = <"), 0u) << run.err;
  EXPECT_EQ(Count(run.err, "latex"), 0u) << run.err;
  RemoveTree(dir);
}

// A drawing that loops is stopped by the time limit and one TeX cannot typeset fails
// alone: each is a placeholder with one warning naming its line; the others are drawn.
TEST(Drawings, ALoopingAndABrokenDrawingArePlaceholdersAndTheOthersAreDrawn) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-drawings-");
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n"
            "\\usepackage{tikz}\n"
            "\\begin{document}\n"
            "One \\tikz \\draw (0,0) circle (2pt); one.\n"
            "\\begin{tikzpicture}\\loop\\iftrue\\repeat\\end{tikzpicture}\n"
            "\n"
            "\\begin{tikzpicture}\\draw (0,0) -- (1,1) \\nosuchcommand;\\end{tikzpicture}\n"
            "\n"
            "\\begin{tikzpicture}\\draw (0,0) -- (1,1);\\end{tikzpicture}\n"
            "\\end{document}\n");
  RunResult run = RunProgram({PAPYRINE_BIN, "doc.tex"}, "", 300, dir,
                             {"PAPYRINE_CACHE=" + dir + "/cache", "PAPYRINE_TIME_LIMIT=5"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_EQ(Pictures(rtf).size(), 2u) << run.err;
  EXPECT_EQ(Count(rtf, "[drawing]"), 2u);
  EXPECT_EQ(Count(run.err, "could not be typeset by LaTeX"), 2u) << run.err;
  EXPECT_NE(run.err.find("The drawing on line 5 could not be typeset by LaTeX"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("The drawing on line 7 could not be typeset by LaTeX"), std::string::npos) << run.err;
  RemoveTree(dir);
}

// A TikZ library that does not exist stops LaTeX in the preamble: every drawing is a
// placeholder, LaTeX is not tried again for each, and the RTF is whole.
TEST(Drawings, AnUndefinedTikzLibraryMakesPlaceholders) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-drawings-");
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n"
            "\\usepackage{tikz}\n"
            "\\usetikzlibrary{nosuchlibraryatall}\n"
            "\\begin{document}\n"
            "A \\tikz \\draw (0,0) circle (2pt); B.\n"
            "\\begin{tikzpicture}\\draw (0,0) -- (1,1);\\end{tikzpicture}\n"
            "\\end{document}\n");
  RunResult run = RunProgram({PAPYRINE_BIN, "-d2", "doc.tex"}, "", 300, dir, {"PAPYRINE_CACHE=" + dir + "/cache"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_EQ(Count(rtf, "[drawing]"), 2u);
  EXPECT_NE(run.err.find("LaTeX cannot get through the preamble of the document"), std::string::npos) << run.err;
  EXPECT_EQ(Count(run.err, "cmd = <"), 1u) << run.err;
  RemoveTree(dir);
}

// The names in a folder.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Whether a process still runs whose command line names the folder.
bool ProcessNaming(const std::string& dir) {
  for (const std::string& pid : Entries("/proc")) {
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f("/proc/" + pid + "/cmdline", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    if (s.str().find(dir) != std::string::npos) return true;
  }
  return false;
}

// A thousand distinct drawings (each twice) are rendered once each, in one LaTeX run,
// and leave no file in the temporary folder and no process running.
TEST(Drawings, AThousandDrawingsAreEachRenderedOnceAndLeaveNothingBehind) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-drawings-");
  std::string tmp = dir + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  std::string doc = "\\documentclass{article}\n\\usepackage{tikz}\n\\begin{document}\n";
  for (int i = 1; i <= 1000; i++)
    doc += "D\\tikz \\draw (0,0) -- (" + std::to_string(i % 50 + 1) + "pt," + std::to_string(i / 50 + 1) +
           "pt); and \\tikz \\draw (0,0) -- (" + std::to_string(i % 50 + 1) + "pt," + std::to_string(i / 50 + 1) +
           "pt);\n";
  doc += "\\end{document}\n";
  WriteFile(dir + "/doc.tex", doc);
  RunResult run = RunProgram({PAPYRINE_BIN, "-d2", "doc.tex"}, "", 600, dir,
                             {"PAPYRINE_CACHE=off", "TMPDIR=" + tmp, "PAPYRINE_JOBS=4"});
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 4000);
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_EQ(Count(rtf, "\\pict\\pngblip"), 2000u);
  EXPECT_EQ(Count(rtf, "[drawing]"), 0u);
  EXPECT_EQ(Count(run.err, "inkcast -P"), 1u);
  EXPECT_EQ(Entries(tmp), std::vector<std::string>{});
  EXPECT_FALSE(ProcessNaming(tmp));
  RemoveTree(dir);
}

// With -M96 each zone carries its picture: pandoc's and AbiWord's reading of the paper
// shows a picture for every formula, and LibreOffice still makes a formula of each.
TEST(Drawings, EveryOfficeMathZoneCarriesAPictureForOtherReaders) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-drawings-");
  for (const char* ext : {".tex", ".aux"})
    WriteFile(dir + "/paper" + ext, ReadFile(std::string(FIXTURES_DIR) + "/math/paper" + ext));
  RunResult run = RunProgram({PAPYRINE_BIN, "-M96", "paper.tex"}, "", 600, dir, {"PAPYRINE_CACHE=" + dir + "/cache"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string rtf = ReadFile(dir + "/paper.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  size_t zones = Count(rtf, "{\\mmath{");
  ASSERT_GT(zones, 20u);
  EXPECT_EQ(Count(rtf, "{\\mmathPict{\\shppict "), zones) << run.err;

  std::string pandoc = FindProgram("pandoc");
  SKIP_OR_FAIL_WITHOUT(!pandoc.empty(), "pandoc");
  RunResult p = RunProgram({pandoc, "-f", "rtf", "-t", "native", dir + "/paper.rtf"}, "", 120, dir);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(Count(p.out, "Image"), zones);

  std::string abiword = FindProgram("abiword");
  SKIP_OR_FAIL_WITHOUT(!abiword.empty(), "AbiWord");
  RunResult a =
      RunProgram({abiword, "--to=abw", "-o", dir + "/paper.abw", dir + "/paper.rtf"}, "", 120, dir, {"HOME=" + dir});
  ASSERT_EQ(a.status, 0) << a.err;
  // AbiWord loses its place in a zone that holds an escaped brace (the delimiter of
  // cases), and with it that zone's picture; every other zone shows its picture.
  size_t braced = 0;
  for (size_t at = rtf.find("{\\mmath{"); at != std::string::npos; at = rtf.find("{\\mmath{", at + 1)) {
    size_t end = rtf.find("{\\mmathPict", at);
    std::string zone = rtf.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (zone.find("\\{") != std::string::npos || zone.find("\\}") != std::string::npos) braced++;
  }
  EXPECT_LE(braced, 2u);
  EXPECT_EQ(Count(ReadFile(dir + "/paper.abw"), "<image "), zones - braced);

  std::optional<std::string> odt = RtfToFlatOdtWithLibreOffice(dir + "/paper.rtf");
  SKIP_OR_FAIL_WITHOUT(odt.has_value(), "LibreOffice");
  EXPECT_EQ(Count(*odt, "<math "), zones);
  // The pictures are for the other readers: LibreOffice shows the formulas alone.
  EXPECT_EQ(Count(*odt, "<draw:image"), Count(*odt, "<math "));
  RemoveTree(dir);
}

// Without TeX the zones carry no picture, and one warning says so for the run.
TEST(Drawings, WithoutTexTheZonesHaveNoPictureAndOneWarning) {
  std::string dir = MakeTempDir("papyrine-drawings-");
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n\\begin{document}\n$a$ $b$ \\[c\\] \\tikz \\draw (0,0) circle (1pt); "
            "\\tikz \\draw (0,0) circle (2pt);\n\\end{document}\n");
  RunResult run = RunProgram({PAPYRINE_BIN, "-M96", "doc.tex"}, "", 60, dir, {"PATH=/nonexistent"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_EQ(Count(rtf, "{\\mmath{"), 3u);
  EXPECT_EQ(Count(rtf, "mmathPict"), 0u);
  EXPECT_EQ(Count(rtf, "[drawing]"), 2u);
  EXPECT_EQ(Count(run.err, "the Office Math formulas carry no picture"), 1u) << run.err;
  EXPECT_EQ(Count(run.err, "each drawing is written as \"[drawing]\""), 1u) << run.err;
  RemoveTree(dir);
}

}  // namespace
