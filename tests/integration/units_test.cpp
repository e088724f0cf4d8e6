// TeX's units as TeX itself converts them: a LaTeX run prints each length in points
// and in scaled points, and the converter must give the same length, rounded to the
// nearest twip, as the space of a \vspace.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

const char* const kLengths[] = {
    "1in", "2.5cm", "10pt",  "3.5pt",     "1pc",   "72bp",   "10mm",   "1dd",   "1cc",    "65536sp", "1bp",     "1cm",
    "1mm", "0.7in", "0,5in", "123.456pt", "3.3cc", "17.5dd", "7.25mm", "4.2pc", "0.01in", "1000sp",  "99.99bp",
};

struct TexLength {
  double points = 0;
  long long sp = 0;
};

// The log lines "UNIT length 72.26999pt 4736286" in the order written.
std::vector<TexLength> Printed(const std::string& log) {
  std::vector<TexLength> out;
  for (size_t at = log.find("\nUNIT "); at != std::string::npos; at = log.find("\nUNIT ", at + 1)) {
    std::string line = log.substr(at + 1, log.find('\n', at + 1) - at - 1);
    size_t pt = line.find(' ', 5) + 1;
    size_t sp = line.find(' ', pt) + 1;
    out.push_back({strtod(line.c_str() + pt, nullptr), std::atoll(line.c_str() + sp)});
  }
  return out;
}

// The spaces "\saN " of the \vspace commands, in order; the "\sa0" after each one
// and the styles' spaces have no blank after the number.
std::vector<long long> Spaces(const std::string& rtf) {
  std::vector<long long> out;
  for (size_t at = rtf.find("\\sa"); at != std::string::npos; at = rtf.find("\\sa", at + 1)) {
    char* end = nullptr;
    long long n = std::strtoll(rtf.c_str() + at + 3, &end, 10);
    if (end != rtf.c_str() + at + 3 && *end == ' ') out.push_back(n);
  }
  return out;
}

TEST(Units, LengthsAreTexsRoundedToTheNearestTwip) {
  SKIP_OR_FAIL_WITHOUT(!FindProgram("latex").empty(), "latex");
  std::string dir = MakeTempDir("papyrine-units-");
  std::string tex =
      "\\documentclass{article}\n\\begin{document}\n"
      "\\def\\unit#1{\\typeout{UNIT #1 \\the\\dimexpr#1\\relax\\space\\number\\dimexpr#1\\relax}}\n";
  std::string doc = "\\documentclass{article}\n\\begin{document}\n";
  for (const char* length : kLengths) {
    tex += std::string("\\unit{") + length + "}\n";
    doc += std::string("x\\vspace{") + length + "}\n";
  }
  // An em and an ex of the body font.
  tex += "\\unit{1em}\\unit{1ex}\n\\end{document}\n";
  doc += "x\\vspace{1em}\nx\\vspace{1ex}\n\\end{document}\n";
  WriteFile(dir + "/units.tex", tex);
  WriteFile(dir + "/doc.tex", doc);
  RunResult latex = RunProgram({"latex", "-interaction=batchmode", "units.tex"}, "", 120, dir);
  ASSERT_TRUE(latex.exited && latex.status == 0) << ReadFile(dir + "/units.log");
  std::vector<TexLength> want = Printed(ReadFile(dir + "/units.log"));
  ASSERT_EQ(want.size(), std::size(kLengths) + 2) << ReadFile(dir + "/units.log");

  RunResult r = RunProgram({PAPYRINE_BIN, "doc.tex"}, "", 120, dir);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  std::vector<long long> got = Spaces(rtf);
  ASSERT_EQ(got.size(), want.size()) << rtf;

  for (size_t i = 0; i < std::size(kLengths); i++) {
    // A twip is 1/1440 inch, 72.27/1440 pt: TeX's scaled points rounded once.
    double twips = static_cast<double>(want[i].sp) * 1440 / (72.27 * 65536);
    EXPECT_EQ(got[i], std::llround(twips)) << kLengths[i] << " is " << want[i].points << "pt to TeX";
    EXPECT_LE(std::fabs(got[i] - want[i].points * 1440 / 72.27), 0.5 + 1e-3) << kLengths[i];
  }
  // The RTF's font of the 10 pt body is 10 of its points: its em is 200 twips, and an
  // ex stands to it as Computer Modern's x-height to its quad.
  long long em = got[std::size(kLengths)], ex = got[std::size(kLengths) + 1];
  EXPECT_EQ(em, 200);
  double tex_ratio = want[std::size(kLengths) + 1].points / want[std::size(kLengths)].points;
  EXPECT_NEAR(static_cast<double>(ex) / em, tex_ratio, 0.005) << "TeX's ex is " << tex_ratio << " em";
  if (!HasFailure()) RemoveTree(dir);
}

}  // namespace
