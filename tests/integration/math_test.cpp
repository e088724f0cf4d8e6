// A document of ordinary physics and mathematics (fractions, sums with limits,
// integrals, a matrix, an align with labels, \eqref) converted for real. With the
// default options LibreOffice, which shows only a field's stored result, must show
// every formula's linear form, the equation numbers and the references to them.
// With the bitmap options every inline formula and every display row must become
// one embedded PNG rendered by TeX through inkcast, inline ones shifted to sit on
// the baseline, and a formula TeX cannot render must come out as text.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

// Tabs, blanks and line ends as one blank, so that text is compared, not layout.
std::string Squeezed(const std::string& s) {
  std::string out;
  for (char c : s) {
    bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

struct Converted {
  RunResult run;
  std::string rtf;
};

// Converts the physics fixture (with the .aux LaTeX wrote for it) in a fresh directory.
Converted ConvertPhysics(const std::vector<std::string>& options, const std::string& dir) {
  WriteFile(dir + "/physics.tex", ReadFile(std::string(FIXTURES_DIR) + "/math/physics.tex"));
  WriteFile(dir + "/physics.aux", ReadFile(std::string(FIXTURES_DIR) + "/math/physics.aux"));
  std::vector<std::string> argv = {PAPYRINE_BIN};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("physics.tex");
  Converted c;
  c.run = RunProgram(argv, "", 300, dir);
  c.rtf = ReadFile(dir + "/physics.rtf");
  return c;
}

struct Picture {
  int shift = 0;         // \dn counts negative, \up positive (half points)
  bool display = false;  // in a paragraph with the display's centred stop
  std::string hex;       // the first bytes of the picture data
};

std::vector<Picture> Pictures(const std::string& rtf) {
  std::vector<Picture> out;
  std::regex pict(R"(\{(?:\\(up|dn)(\d+))?\\pict\\pngblip[^\n]*\n([0-9a-f]{0,16}))");
  for (std::sregex_iterator it(rtf.begin(), rtf.end(), pict), end; it != end; ++it) {
    Picture p;
    if ((*it)[1].matched) p.shift = std::stoi((*it)[2]) * ((*it)[1] == "dn" ? -1 : 1);
    p.hex = (*it)[3];
    size_t at = static_cast<size_t>(it->position());
    size_t par = rtf.rfind("\\pard", at);
    // The display's paragraph may carry its space above before its stops.
    static const std::regex display_par(R"(^\\pard(\\sb\d+)?\\tqc\\)");
    p.display = par != std::string::npos && std::regex_search(rtf.substr(par, 32), display_par) &&
                rtf.find("\\par\n", par + 5) > at;
    out.push_back(p);
  }
  return out;
}

int Count(const std::string& s, const std::string& needle) {
  int n = 0;
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) n++;
  return n;
}

bool HaveTex() { return !FindProgram("latex").empty() && !FindProgram("dvips").empty(); }

TEST(MathInLibreOffice, FormulasNumbersAndReferencesAreShown) {
  std::string dir = MakeTempDir("papyrine-math-");
  Converted c = ConvertPhysics({}, dir);
  ASSERT_EQ(c.run.status, 0) << c.run.err;
  EXPECT_EQ(CheckRtf(c.rtf), "");
  std::optional<std::string> text = RtfToTextWithLibreOffice(dir + "/physics.rtf");
  SKIP_OR_FAIL_WITHOUT(text.has_value(), "LibreOffice");
  std::string shown = Squeezed(*text);
  const char* expected[] = {
      "kinetic energy E=½mv², and its momentum is p=mv.",
      "The mean of the samples is x̄=1/n∑ᵢ₌₁ⁿ xᵢ.",
      "∫₀^∞ e^(−x²) dx=(√π)/2 (1)",
      "F =ma (2)",
      "W =∫ₐᵇ F dx ∇⋅E =ρ/ε₀ (3)",
      "R=(cos θ, −sin θ; sin θ, cos θ) (4)",
      "By (2) and (4) the work follows, and (1) with (3) closes the argument.",
  };
  for (const char* e : expected) EXPECT_NE(shown.find(e), std::string::npos) << e << "\n--- shown ---\n" << shown;
  // The row under \notag takes no number, so there is no fifth one.
  EXPECT_EQ(shown.find("(5)"), std::string::npos) << shown;
  if (!HasFailure()) RemoveTree(dir);
}

TEST(MathBitmaps, EveryInlineFormulaAndDisplayRowIsOnePicture) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-math-");
  Converted c = ConvertPhysics({"-M12"}, dir);
  ASSERT_EQ(c.run.status, 0) << c.run.err;
  EXPECT_EQ(CheckRtf(c.rtf), "");
  std::vector<Picture> pictures = Pictures(c.rtf);
  // m, v, E = ..., p = mv, the mean, theta; the integral, three align rows, the matrix.
  ASSERT_EQ(pictures.size(), 11u) << c.run.err;
  const bool display[] = {false, false, false, false, false, true, true, true, true, false, true};
  for (size_t i = 0; i < pictures.size(); i++) {
    EXPECT_EQ(pictures[i].hex.substr(0, 8), "89504e47") << "picture " << i << " is no PNG";
    EXPECT_EQ(pictures[i].display, display[i]) << "picture " << i;
    if (display[i]) {
      EXPECT_EQ(pictures[i].shift, 0) << "display picture " << i << " is shifted";
    }
  }
  // A fraction and a subscript reach below the baseline: their pictures are lowered,
  // the one of a plain letter hardly at all.
  EXPECT_LT(pictures[2].shift, -1);
  EXPECT_LT(pictures[4].shift, -1);
  EXPECT_GE(pictures[0].shift, -1);
  // Each display row keeps its number and its label's bookmark; the \notag row has none.
  const char* numbers[] = {"eq_gauss}1{", "eq_newton}2{", "eq_gauss_law}3{", "eq_rotation}4{"};
  for (const char* n : numbers) EXPECT_EQ(Count(c.rtf, std::string("\\bkmkstart ") + n), 1) << n;
  EXPECT_EQ(Count(c.rtf, "\\tab{\\b0 ("), 4);
  // No EQ field is left when every formula is a picture.
  EXPECT_EQ(c.rtf.find("EQ "), std::string::npos);
  if (!HasFailure()) RemoveTree(dir);
}

TEST(MathBitmaps, EachMathOptionWritesItsForms) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  struct {
    const char* option;
    int pictures;
    bool inline_fields, display_fields, comments;
    int numbers;  // equation numbers written
  } cases[] = {
      {"-M4", 5, false, false, false, 4},
      {"-M9", 6, false, true, false, 4},
      // Both forms of a display show the same numbers: the counter runs once.
      {"-M5", 5, false, true, false, 8},
      {"-M30", 11, true, false, true, 4},
  };
  for (const auto& k : cases) {
    std::string dir = MakeTempDir("papyrine-math-");
    Converted c = ConvertPhysics({k.option}, dir);
    ASSERT_EQ(c.run.status, 0) << k.option << "\n" << c.run.err;
    EXPECT_EQ(CheckRtf(c.rtf), "") << k.option;
    EXPECT_EQ(Pictures(c.rtf).size(), static_cast<size_t>(k.pictures)) << k.option;
    // The mean's field is inline, the integral's a display.
    EXPECT_EQ(c.rtf.find("\\\\I\\\\su(") != std::string::npos, k.inline_fields) << k.option;
    EXPECT_EQ(c.rtf.find("\\\\I\\\\in(") != std::string::npos, k.display_fields) << k.option;
    EXPECT_EQ(c.rtf.find("COMMENTS") != std::string::npos, k.comments) << k.option;
    EXPECT_EQ(Count(c.rtf, "\\tab{\\b0 ("), k.numbers) << k.option;
    EXPECT_EQ(c.rtf.find("\\b0 (5)"), std::string::npos) << k.option;
    if (!HasFailure()) RemoveTree(dir);
  }
}

TEST(MathBitmaps, WhatTexCannotRenderIsWrittenAsText) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-math-");
  WriteFile(dir + "/bad.tex",
            "\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}\n"
            "Text $\\frac{a}{b} \\nosuchmacro$ more.\n\n"
            "\\begin{align}\n"
            "a &= \\nosuch b \\label{r1}\\\\\n"
            "c &= d\n"
            "\\end{align}\n"
            "\\end{document}\n");
  RunResult r = RunProgram({PAPYRINE_BIN, "-M12", "bad.tex"}, "", 300, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string rtf = ReadFile(dir + "/bad.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_NE(r.err.find("The formula on line 4 could not be rendered"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("The formula on line 6 could not be rendered"), std::string::npos) << r.err;
  // The inline formula as its field, the broken row as text with its number and
  // bookmark, the good row as a picture with the next number.
  EXPECT_NE(rtf.find("\\\\F({\\i a},{\\i b})"), std::string::npos);
  EXPECT_NE(rtf.find("{\\*\\bkmkstart r1}1{\\*\\bkmkend r1}"), std::string::npos);
  EXPECT_NE(rtf.find("\\tab{\\b0 (2)}"), std::string::npos);
  EXPECT_EQ(Pictures(rtf).size(), 1u);
  if (!HasFailure()) RemoveTree(dir);
}

TEST(MathBitmaps, ATexLoopEndsAtTheTimeLimitAndTheFormulaIsText) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-math-");
  WriteFile(dir + "/loop.tex",
            "\\documentclass{article}\n\\begin{document}\nA $x \\loop\\iftrue\\repeat$ b.\n\\end{document}\n");
  RunResult r = RunProgram({PAPYRINE_BIN, "-M12", "loop.tex"}, "", 120, dir, {"PAPYRINE_TIME_LIMIT=2"});
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string rtf = ReadFile(dir + "/loop.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_NE(r.err.find("The formula on line 3 could not be rendered"), std::string::npos) << r.err;
  EXPECT_NE(rtf.find("A {}{{\\i x}} b."), std::string::npos);
  EXPECT_EQ(Pictures(rtf).size(), 0u);
  if (!HasFailure()) RemoveTree(dir);
}

}  // namespace
