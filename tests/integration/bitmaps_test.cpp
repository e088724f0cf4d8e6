// The bitmaps of a document rendered together: one LaTeX run for the fragments, the
// pages cropped by programs running at once, the cache between runs, and the progress
// line on a terminal.
// - a file's output (rendered at the end, in one batch) is byte for byte the output
//   written to standard output (each fragment rendered where it stands, alone);
// - a fragment TeX cannot typeset falls back alone, with its own warning;
// - a fragment that loops costs one time limit and the others still render;
// - a second run renders nothing from the cache, a damaged entry is made again, and
//   two conversions share one cache at once;
// - the number of programs at once changes nothing in the output.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) n++;
  return n;
}

bool HaveTex() { return !FindProgram("latex").empty() && !FindProgram("dvips").empty() && !FindProgram("gs").empty(); }

constexpr const char* kCouldNotRender = "could not be rendered as a picture; it is written as text";

// Inline formulas (on the baseline), a repeated one, numbered displays and an
// alignment, a picture environment: every kind of fragment the bitmap path takes.
const char* kDocument =
    "\\documentclass{article}\n"
    "\\usepackage{amsmath}\n"
    "\\begin{document}\n"
    "Inline $a^2+b^2=c^2$, $x_1$, $\\frac{p}{q}$ and again $a^2+b^2=c^2$.\n"
    "\\begin{equation}\n"
    "E = mc^2\n"
    "\\end{equation}\n"
    "\\begin{align}\n"
    "a &= b + \\sum_{i=1}^n i \\\\\n"
    "c &= \\int_0^1 f(x)\\,dx\n"
    "\\end{align}\n"
    "\\begin{picture}(40,20)\\put(0,0){\\line(2,1){40}}\\end{picture}\n"
    "Last $\\sqrt{y}$.\n"
    "\\end{document}\n";

struct Conversion {
  RunResult run;
  std::string rtf;
};

// Converts doc.tex in dir to doc.rtf (the rendering at the end).
Conversion ToFile(const std::string& dir, const std::vector<std::string>& env, const std::string& options = "-M12") {
  Conversion c;
  // At -d2 each outside run and each picture's size is traced, which the tests count.
  c.run = RunProgram({PAPYRINE_BIN, "-d2", options, "doc.tex"}, "", 300, dir, env);
  c.rtf = ReadFile(dir + "/doc.rtf");
  return c;
}

// Converts doc.tex from standard input to standard output (each fragment alone).
Conversion ToStandardOutput(const std::string& dir, const std::vector<std::string>& env) {
  Conversion c;
  c.run = RunProgram({PAPYRINE_BIN, "-d2", "-M12"}, ReadFile(dir + "/doc.tex"), 300, dir, env);
  c.rtf = c.run.out;
  // The line papyrine ends standard output with after the document.
  if (!c.rtf.empty() && c.rtf.back() == '\n') c.rtf.pop_back();
  return c;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Our temporary files and folders in a -T folder.
size_t Leftovers(const std::string& tmp) { return Names(tmp).size(); }

TEST(Bitmaps, TheBatchGivesTheSamePicturesSizesBaselinesAndNumbersAsOneByOne) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  WriteFile(dir + "/doc.tex", kDocument);
  Conversion batch = ToFile(dir, {});
  Conversion alone = ToStandardOutput(dir, {});
  ASSERT_EQ(batch.run.status, 0) << batch.run.err;
  ASSERT_EQ(alone.run.status, 0) << alone.run.err;
  EXPECT_EQ(CheckRtf(batch.rtf), "");
  // Eight distinct fragments (the align's rows are two) in nine places: one LaTeX
  // run in the batch, nine one by one.
  EXPECT_EQ(Count(batch.run.err, "cmd = <"), 1u) << batch.run.err;
  EXPECT_EQ(Count(alone.run.err, "cmd = <"), 9u) << alone.run.err;
  EXPECT_EQ(Count(batch.rtf, "\\pngblip"), 9u);
  // The baseline offsets of the inline formulas, the display numbers and the pixels.
  EXPECT_NE(batch.rtf.find("{\\dn"), std::string::npos);
  EXPECT_TRUE(batch.rtf == alone.rtf) << "the batch's RTF differs from one-by-one rendering";
  EXPECT_EQ(batch.run.err.find("\x1b[K"), std::string::npos) << "no progress line when standard error is a file";
  if (!HasFailure()) RemoveTree(dir);
}

TEST(Bitmaps, AFormulaTexCannotTypesetFallsBackAloneAmongGoodOnes) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n\\begin{document}\n"
            "Good $a+b$ and\n"
            "bad $\\nosuchcommand x$ and\n"
            "good $c^2$ and bad again $y^$ and good $\\frac{1}{2}$.\n"
            "\\end{document}\n");
  Conversion batch = ToFile(dir, {});
  Conversion alone = ToStandardOutput(dir, {});
  ASSERT_EQ(batch.run.status, 0) << batch.run.err;
  EXPECT_EQ(CheckRtf(batch.rtf), "");
  EXPECT_EQ(Count(batch.rtf, "\\pngblip"), 3u);
  EXPECT_EQ(Count(batch.run.err, kCouldNotRender), 2u) << batch.run.err;
  EXPECT_NE(batch.run.err.find("The formula on line 4 could not"), std::string::npos) << batch.run.err;
  EXPECT_NE(batch.run.err.find("The formula on line 5 could not"), std::string::npos) << batch.run.err;
  // The failing ones are written as text where they stood, as without the batch.
  EXPECT_TRUE(InOrder(batch.rtf, {"Good", "\\pngblip", "bad", "{\\i x}", "good", "\\pngblip", "again"}));
  EXPECT_TRUE(batch.rtf == alone.rtf) << "the fallbacks differ from one-by-one rendering";
  if (!HasFailure()) RemoveTree(dir);
}

TEST(Bitmaps, AFormulaThatLoopsInTheBatchCostsOneTimeLimitAndTheOthersRender) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  std::string tmp = MakeTempDir("papyrine-bitmaps-tmp-");
  std::string body;
  for (int i = 0; i < 30; i++) body += "$x_{" + std::to_string(i) + "}$ ";
  body += "$w \\loop\\iftrue\\repeat$ ";
  for (int i = 0; i < 30; i++) body += "$y_{" + std::to_string(i) + "}$ ";
  WriteFile(dir + "/doc.tex", "\\documentclass{article}\n\\begin{document}\n" + body + "\n\\end{document}\n");
  RunResult r =
      RunProgram({PAPYRINE_BIN, "-d2", "-M12", "-T", tmp, "doc.tex"}, "", 300, dir, {"PAPYRINE_TIME_LIMIT=4"});
  ASSERT_TRUE(r.exited && !r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_EQ(Count(rtf, "\\pngblip"), 60u);
  EXPECT_EQ(Count(r.err, "took longer than"), 1u) << r.err;
  EXPECT_EQ(Count(r.err, kCouldNotRender), 1u) << r.err;
  // Two batches: the one LaTeX was stopped in, and the one without the loop.
  EXPECT_EQ(Count(r.err, "cmd = <"), 2u) << r.err;
  EXPECT_EQ(Leftovers(tmp), 0u);
  if (!HasFailure()) {
    RemoveTree(dir);
    RemoveTree(tmp);
  }
}

TEST(Bitmaps, TenThousandCopiesOfOneFormulaAreRenderedOnce) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  std::string body;
  for (int i = 0; i < 10000; i++) body += "$x+y$ ";
  WriteFile(dir + "/doc.tex", "\\documentclass{article}\n\\begin{document}\n" + body + "\n\\end{document}\n");
  Conversion c = ToFile(dir, {});
  ASSERT_EQ(c.run.status, 0) << c.run.err.substr(0, 2000);
  EXPECT_EQ(Count(c.run.err, "cmd = <"), 1u);
  EXPECT_EQ(Count(c.rtf, "\\pngblip"), 10000u);
  EXPECT_EQ(CheckRtf(c.rtf), "");
  if (!HasFailure()) RemoveTree(dir);
}

TEST(Bitmaps, ASecondRunTakesEveryPictureFromTheCacheAndADamagedEntryIsMadeAgain) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  std::string cache = dir + "/cache";
  WriteFile(dir + "/doc.tex", kDocument);
  std::vector<std::string> env = {"PAPYRINE_CACHE=" + cache};
  Conversion first = ToFile(dir, env);
  ASSERT_EQ(first.run.status, 0) << first.run.err;
  EXPECT_EQ(Count(first.run.err, "cmd = <"), 1u);
  struct stat st;
  ASSERT_EQ(stat(cache.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::vector<std::string> entries = Names(cache);
  ASSERT_EQ(entries.size(), 8u);

  Conversion second = ToFile(dir, env);
  EXPECT_EQ(Count(second.run.err, "cmd = <"), 0u) << second.run.err;
  EXPECT_TRUE(second.rtf == first.rtf);

  // A damaged entry (its PNG cut short) and one that is not ours at all.
  std::string damaged = cache + "/" + entries[0];
  std::string bytes = ReadFile(damaged);
  WriteFile(damaged, bytes.substr(0, bytes.size() - 20));
  WriteFile(cache + "/" + entries[1], "garbage");
  Conversion third = ToFile(dir, env);
  EXPECT_EQ(Count(third.run.err, "cmd = <"), 1u) << third.run.err;
  EXPECT_EQ(Count(third.run.err, "is damaged"), 0u) << third.run.err;
  EXPECT_TRUE(third.rtf == first.rtf);
  EXPECT_EQ(Names(cache).size(), 8u);

  // The cache is bounded: with room for almost nothing, the least recently used go.
  Conversion small = ToFile(dir, {"PAPYRINE_CACHE=" + cache, "PAPYRINE_CACHE_MAX=1K"});
  EXPECT_TRUE(small.rtf == first.rtf);
  size_t total = 0;
  for (const std::string& name : Names(cache)) total += fs::file_size(cache + "/" + name);
  EXPECT_LE(total, 1024u);
  if (!HasFailure()) RemoveTree(dir);
}

TEST(Bitmaps, AFileThatANewFormulaReadsInvalidatesItsEntry) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  std::string cache = dir + "/cache";
  WriteFile(dir + "/macros.tex", "\\newcommand\\thing{x}\n");
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n\\input{macros}\n\\begin{document}\n$\\thing + 1$\n\\end{document}\n");
  std::vector<std::string> env = {"PAPYRINE_CACHE=" + cache};
  Conversion first = ToFile(dir, env);
  WriteFile(dir + "/macros.tex", "\\newcommand\\thing{\\sum_{k=1}^{n} k^2}\n");
  Conversion second = ToFile(dir, env);
  EXPECT_EQ(Count(second.run.err, "cmd = <"), 1u) << second.run.err;
  EXPECT_FALSE(second.rtf == first.rtf);
  if (!HasFailure()) RemoveTree(dir);
}

TEST(Bitmaps, TwoConversionsShareOneCacheAtOnce) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string a = MakeTempDir("papyrine-bitmaps-");
  std::string b = MakeTempDir("papyrine-bitmaps-");
  std::string cache = MakeTempDir("papyrine-bitmaps-cache-");
  WriteFile(a + "/doc.tex", kDocument);
  WriteFile(b + "/doc.tex", kDocument);
  Conversion reference = ToFile(a, {});
  std::vector<std::string> env = {"PAPYRINE_CACHE=" + cache};
  Conversion ca, cb;
  std::thread ta([&] { ca = ToFile(a, env); });
  std::thread tb([&] { cb = ToFile(b, env); });
  ta.join();
  tb.join();
  EXPECT_EQ(ca.run.status, 0) << ca.run.err;
  EXPECT_EQ(cb.run.status, 0) << cb.run.err;
  EXPECT_TRUE(ca.rtf == reference.rtf);
  EXPECT_TRUE(cb.rtf == reference.rtf);
  // Whole entries only, no temporary names left behind.
  for (const std::string& name : Names(cache)) EXPECT_TRUE(name.ends_with(".bmp.pyr")) << name;
  Conversion after = ToFile(a, env);
  EXPECT_EQ(Count(after.run.err, "cmd = <"), 0u);
  EXPECT_TRUE(after.rtf == reference.rtf);
  if (!HasFailure()) {
    RemoveTree(a);
    RemoveTree(b);
    RemoveTree(cache);
  }
}

TEST(Bitmaps, ACacheThatCannotBeUsedWarnsOnceAndTheBitmapsStillCome) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  WriteFile(dir + "/doc.tex", kDocument);
  WriteFile(dir + "/afile", "not a folder");
  Conversion reference = ToFile(dir, {});
  for (const std::string& place : {dir + "/afile", dir + "/afile/below", std::string("/proc/self/papyrine")}) {
    Conversion c = ToFile(dir, {"PAPYRINE_CACHE=" + place});
    EXPECT_EQ(c.run.status, 0) << place << c.run.err;
    EXPECT_EQ(Count(c.run.err, "bitmap cache"), 1u) << place << c.run.err;
    EXPECT_TRUE(c.rtf == reference.rtf) << place;
  }
  EXPECT_EQ(ReadFile(dir + "/afile"), "not a folder");
  if (!HasFailure()) RemoveTree(dir);
}

TEST(Bitmaps, OneJobAndManyGiveTheSameOutput) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  std::string body;
  for (int i = 0; i < 40; i++) body += "$z^{" + std::to_string(i) + "} + \\alpha_{" + std::to_string(i) + "}$\n";
  WriteFile(dir + "/doc.tex", "\\documentclass{article}\n\\begin{document}\n" + body + "\\end{document}\n");
  Conversion one = ToFile(dir, {"PAPYRINE_JOBS=1"}, "-M12");
  Conversion many = ToFile(dir, {"PAPYRINE_JOBS=16"}, "-M12");
  ASSERT_EQ(one.run.status, 0) << one.run.err;
  EXPECT_EQ(Count(one.rtf, "\\pngblip"), 40u);
  EXPECT_TRUE(one.rtf == many.rtf);
  // The messages too, but for the names of the temporary folders.
  auto plain = [](std::string s) {
    for (size_t at = s.find("pyr_bitmaps"); at != std::string::npos; at = s.find("pyr_bitmaps", at + 1))
      s.replace(at + 11, 6, "XXXXXX");
    return s;
  };
  EXPECT_EQ(plain(one.run.err), plain(many.run.err));
  if (!HasFailure()) RemoveTree(dir);
}

TEST(Bitmaps, AnEpsFileWithoutShowpageIsRendered) {
  SKIP_OR_FAIL_WITHOUT(!FindProgram("gs").empty(), "Ghostscript");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  // No EPSF in its first line and no showpage: Ghostscript alone makes no page of it.
  WriteFile(dir + "/noshow.eps",
            "%!PS-Adobe-2.0\n%%BoundingBox: 10 10 110 60\n"
            "newpath 10 10 moveto 110 60 lineto 2 setlinewidth stroke\n");
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n"
            "\\includegraphics{noshow.eps}\n\\end{document}\n");
  Conversion c = ToFile(dir, {}, "-M3");
  EXPECT_EQ(c.run.status, 0) << c.run.err;
  EXPECT_EQ(Count(c.run.err, "made no picture"), 0u) << c.run.err;
  EXPECT_NE(c.rtf.find("\\pngblip"), std::string::npos);
  // 100 by 50 points at 300 dots per inch.
  EXPECT_NE(c.run.err.find("width = 417, height = 208"), std::string::npos) << c.run.err;
  if (!HasFailure()) RemoveTree(dir);
}

TEST(Bitmaps, PdfFiguresAreConvertedTogetherOnceEachInDocumentOrder) {
  SKIP_OR_FAIL_WITHOUT(!FindProgram("gs").empty(), "Ghostscript");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  std::string pdf = ReadFile(std::string(FIXTURES_DIR) + "/graphics/plot.pdf");
  std::string body;
  for (int i = 0; i < 6; i++) {
    WriteFile(dir + "/fig" + std::to_string(i) + ".pdf", pdf);
    body += "Figure " + std::to_string(i) + " \\includegraphics[width=" + std::to_string(2 + i) + "cm]{fig" +
            std::to_string(i) + ".pdf}\n\n";
  }
  // The same file again, in a box that scales it: converted once, sized as it stands.
  body += "\\scalebox{0.5}{\\includegraphics{fig0.pdf}}\n";
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n" + body + "\\end{document}\n");
  Conversion one = ToFile(dir, {"PAPYRINE_JOBS=1"}, "-d4");
  Conversion many = ToFile(dir, {"PAPYRINE_JOBS=8"}, "-d4");
  Conversion alone = ToStandardOutput(dir, {});
  ASSERT_EQ(one.run.status, 0) << one.run.err.substr(0, 2000);
  EXPECT_EQ(Count(one.rtf, "\\pngblip"), 7u);
  EXPECT_EQ(Count(one.run.err, "Started gs"), 6u);
  EXPECT_EQ(Count(many.run.err, "Started gs"), 6u);
  EXPECT_TRUE(one.rtf == many.rtf);
  EXPECT_TRUE(InOrder(one.rtf, {"Figure 0", "\\pngblip", "Figure 5", "\\pngblip", "\\pngblip"}));
  // Standard output converts each where it stands: the same RTF but for the -d4 traces.
  Conversion traced = ToFile(dir, {}, "-M3");
  EXPECT_TRUE(traced.rtf == alone.rtf);
  if (!HasFailure()) RemoveTree(dir);
}

bool HavePictureConverters() {
  return !FindProgram("gs").empty() && !FindProgram("convert").empty() && !FindProgram("rsvg-convert").empty();
}

// The graphics fixtures a document in dir shows.
void CopyPictureFixtures(const std::string& dir) {
  for (const char* name :
       {"box.eps", "plot.pdf", "plain.gif", "plain.tiff", "shape.svg", "plain.png", "photo.jpg", "plain.pict"})
    WriteFile(dir + "/" + name, ReadFile(std::string(FIXTURES_DIR) + "/graphics/" + name));
  WriteFile(dir + "/noshow.eps",
            "%!PS-Adobe-2.0\n%%BoundingBox: 10 10 110 60\n"
            "newpath 10 10 moveto 110 60 lineto 2 setlinewidth stroke\n");
}

TEST(Bitmaps, PicturesOfEveryKindAreConvertedTogetherOnceEachAndOneJobGivesTheSameBytes) {
  SKIP_OR_FAIL_WITHOUT(HavePictureConverters(), "Ghostscript, ImageMagick and rsvg-convert");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  CopyPictureFixtures(dir);
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n"
            "A \\includegraphics{box.eps}\n\n"
            "B \\includegraphics[angle=90]{box.eps}\n\n"
            "C \\includegraphics{noshow.eps}\n\n"
            "D \\includegraphics{plot.pdf}\n\n"
            "E \\includegraphics[width=2cm,angle=90]{plot.pdf}\n\n"
            "F \\includegraphics{plain.gif}\n\n"
            "G \\includegraphics{plain.tiff}\n\n"
            "H \\includegraphics{shape.svg}\n\n"
            "I \\includegraphics[angle=180]{plain.png}\n\n"
            "J \\includegraphics[angle=270]{photo.jpg}\n\n"
            "K \\includegraphics{plain.pict}\n\n"
            // Again, at other sizes and in a box: nothing is converted a second time.
            "L \\includegraphics[width=1cm]{box.eps} \\includegraphics[height=1cm]{plain.gif}\n"
            "\\scalebox{0.5}{\\includegraphics[angle=90,height=1cm]{plot.pdf}} \\includegraphics{./shape.svg}\n"
            "\\end{document}\n");
  Conversion one = ToFile(dir, {"PAPYRINE_JOBS=1"}, "-d4");
  Conversion many = ToFile(dir, {"PAPYRINE_JOBS=8"}, "-d4");
  Conversion alone = ToStandardOutput(dir, {});
  ASSERT_EQ(one.run.status, 0) << one.run.err.substr(0, 3000);
  EXPECT_EQ(CheckRtf(one.rtf), "");
  EXPECT_EQ(Count(one.run.err, "Warning line="), 0u) << one.run.err.substr(0, 3000);
  // The EPS and the PICT as PNG beside PICT, the others as PNG: 15 pictures.
  EXPECT_EQ(Count(one.rtf, "\\pngblip"), 15u);
  EXPECT_EQ(Count(one.rtf, "\\macpict"), 4u);
  for (const Conversion* c : {&one, &many}) {
    // Ghostscript for the two EPS files, one turned, and the PDF, upright and turned;
    // ImageMagick for the PICTs of the EPS files, four turns, the GIF, the TIFF, the
    // JPEG and the rendition of the PICT.
    EXPECT_EQ(Count(c->run.err, "Started gs "), 5u);
    EXPECT_EQ(Count(c->run.err, "Started convert "), 10u);
    EXPECT_EQ(Count(c->run.err, "Started rsvg-convert "), 1u);
  }
  EXPECT_TRUE(one.rtf == many.rtf) << "many programs at once change the RTF";
  EXPECT_TRUE(InOrder(one.rtf, {"A", "\\pngblip", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"}));
  // Standard output converts each where it stands: the same RTF.
  Conversion traced = ToFile(dir, {}, "-M3");
  EXPECT_TRUE(traced.rtf == alone.rtf) << "the pictures converted at the end differ from those converted in place";
  if (!HasFailure()) RemoveTree(dir);
}

TEST(Bitmaps, APictureGhostscriptHangsOnIsStoppedAtItsTimeLimitAndTheOthersAreConverted) {
  SKIP_OR_FAIL_WITHOUT(HavePictureConverters(), "Ghostscript, ImageMagick and rsvg-convert");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  std::string tmp = MakeTempDir("papyrine-bitmaps-tmp-");
  CopyPictureFixtures(dir);
  WriteFile(dir + "/hang.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 20\n{ } loop\n");
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n"
            "A \\includegraphics{plot.pdf} B \\includegraphics{hang.eps} C \\includegraphics{plain.gif}\n"
            "D \\includegraphics{shape.svg} E \\includegraphics{hang.eps}\n"
            "\\end{document}\n");
  RunResult r = RunProgram({PAPYRINE_BIN, "-T", tmp, "doc.tex"}, "", 300, dir, {"PAPYRINE_TIME_LIMIT=3"});
  ASSERT_TRUE(r.exited && !r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_EQ(Count(rtf, "\\pngblip"), 3u);
  EXPECT_EQ(Count(r.err, "took longer than 3 seconds"), 1u) << r.err;
  EXPECT_TRUE(InOrder(rtf, {"A", "\\pngblip", "B", "C", "\\pngblip", "D", "\\pngblip", "E"}));
  EXPECT_EQ(Leftovers(tmp), 0u);
  if (!HasFailure()) {
    RemoveTree(dir);
    RemoveTree(tmp);
  }
}

TEST(Bitmaps, TenThousandCopiesOfOnePictureAreConvertedOnce) {
  SKIP_OR_FAIL_WITHOUT(HavePictureConverters(), "Ghostscript, ImageMagick and rsvg-convert");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  CopyPictureFixtures(dir);
  std::string body;
  for (int i = 0; i < 10000; i++) body += "\\includegraphics{box.eps}\n";
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n" + body + "\\end{document}\n");
  RunResult r = RunProgram({PAPYRINE_BIN, "-d4", "doc.tex"}, "", 300, dir);
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(Count(r.err, "Started gs "), 1u);
  EXPECT_EQ(Count(r.err, "Started convert "), 1u);
  EXPECT_EQ(Count(rtf, "\\pngblip"), 10000u);
  EXPECT_EQ(CheckRtf(rtf), "");
  if (!HasFailure()) RemoveTree(dir);
}

TEST(Bitmaps, WarningsCopiedIntoTheRtfStandWhereTheirPictureStands) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  // PostScript that Ghostscript stops on, and a formula TeX cannot typeset.
  WriteFile(dir + "/bad.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 20\nnosuchoperator\n");
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n"
            "Before \\includegraphics{bad.eps} Middle $\\nosuchcommand x$ and $a+b$ After\n"
            "\\end{document}\n");
  RunResult r = RunProgram({PAPYRINE_BIN, "-W", "-M12", "doc.tex"}, "", 300, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_EQ(Count(rtf, "\\pngblip"), 1u);
  EXPECT_TRUE(InOrder(rtf, {"Before", "[papyrine:", "made no picture of", "Middle", "[papyrine:", kCouldNotRender,
                            "{\\i x}", "\\pngblip", "After"}))
      << rtf.substr(rtf.find("Before"));
  // Nothing is copied after the text, where the pictures were made.
  EXPECT_EQ(rtf.find("[papyrine:", rtf.find("After")), std::string::npos);
  if (!HasFailure()) RemoveTree(dir);
}

// Runs papyrine with standard error on a pseudo-terminal; what the terminal showed.
std::string OnTerminal(const std::vector<std::string>& argv, const std::string& dir) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "";
  std::string slave = ptsname(master);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int s = open(slave.c_str(), O_RDWR);
    int null = open("/dev/null", O_RDWR);
    if (s < 0 || null < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    dup2(s, 2);
    setenv("PAPYRINE_CACHE", "off", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  std::string seen;
  char buf[4096];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      seen.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO once the child has closed the terminal
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return seen;
}

TEST(Bitmaps, TheProgressLineIsShownOnlyOnATerminalAndClearedBeforeWarnings) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-bitmaps-");
  std::string body;
  for (int i = 0; i < 12; i++) body += "$q_{" + std::to_string(i) + "}$ ";
  body += "$\\nosuchcommand$";
  WriteFile(dir + "/doc.tex", "\\documentclass{article}\n\\begin{document}\n" + body + "\n\\end{document}\n");
  std::string shown = OnTerminal({PAPYRINE_BIN, "-M12", "doc.tex"}, dir);
  EXPECT_NE(shown.find("rendering formulas 13/13"), std::string::npos) << shown;
  // Every warning after the line first takes it away.
  size_t warning = shown.find("could not be rendered");
  ASSERT_NE(warning, std::string::npos) << shown;
  size_t last_line = shown.rfind("rendering formulas", warning);
  ASSERT_NE(last_line, std::string::npos);
  EXPECT_NE(shown.find("\r\x1b[K", last_line), std::string::npos) << shown;
  EXPECT_LT(shown.find("\r\x1b[K", last_line), warning);
  std::string quiet = OnTerminal({PAPYRINE_BIN, "-d0", "-M12", "doc.tex"}, dir);
  EXPECT_EQ(quiet.find("rendering"), std::string::npos) << quiet;
  RunResult to_file = RunProgram({PAPYRINE_BIN, "-M12", "doc.tex"}, "", 300, dir);
  EXPECT_EQ(to_file.err.find("rendering formulas"), std::string::npos);
  if (!HasFailure()) RemoveTree(dir);
}

}  // namespace
