// The science packages' commands in every written form of a formula. The expected
// text is a real LaTeX run's, as pdftotext read it (tests/fixtures/science): each row
// of siunitx.tex is checked against the same row of siunitx.txt in the linear result,
// and a sample in the Office Math structure and the running text's LaTeX.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "defs/definitions.h"
#include "math/linear.h"
#include "math/omath.h"
#include "math/science.h"
#include "test_env.h"

namespace {

const std::string kDir = std::string(FIXTURES_DIR) + "/science/";

// The rows "Rnn text" of a file, by number.
std::map<std::string, std::string> Rows(const std::string& file, const char* end) {
  std::ifstream in(kDir + file);
  std::map<std::string, std::string> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 4 || line[0] != 'R' || !isdigit(static_cast<unsigned char>(line[1]))) continue;
    std::string text = line.substr(4);
    if (size_t e = text.find(end); end[0] && e != std::string::npos) text.resize(e);
    rows[line.substr(0, 3)] = text;
  }
  return rows;
}

// What pdftotext and the linear form write differently for the same print: blanks
// (the layout's, and the linear form's tighter operators), superscripts as
// characters, and the fonts' own glyphs for degree, dot and double prime.
std::string Comparable(const std::string& s) {
  static const std::pair<const char*, const char*> kSame[] = {
      {"\xE2\x81\xBB", "\xE2\x88\x92"},  // superscript minus
      {"\xE2\x81\xB0", "0"},
      {"\xC2\xB9", "1"},
      {"\xC2\xB2", "2"},
      {"\xC2\xB3", "3"},
      {"\xE2\x81\xB4", "4"},
      {"\xE2\x81\xB5", "5"},
      {"\xE2\x97\xA6", "\xC2\xB0"},                  // white bullet: the font's degree
      {"\xE2\x8B\x85", "\xC2\xB7"},                  // dot operator
      {"\xE2\x80\xB3", "\xE2\x80\xB2\xE2\x80\xB2"},  // double prime
      {"\xE2\x84\xA6", "\xCE\xA9"},                  // the ohm sign is Omega
      {"\xE2\x80\x96", "\xE2\x88\xA5"},              // double vertical bar
  };
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ' || s[i] == '$') {
      i++;
      continue;
    }
    bool done = false;
    for (const auto& [from, to] : kSame) {
      size_t n = strlen(from);
      if (s.compare(i, n, from) == 0) {
        out += to;
        i += n;
        done = true;
        break;
      }
    }
    if (!done) out.push_back(s[i++]);
  }
  return out;
}

// Each row of NAME.tex in the linear form against the same row of NAME.txt.
void CheckRows(const std::string& name, const std::vector<std::string>& skipped, size_t at_least) {
  std::map<std::string, std::string> source = Rows(name + ".tex", "\\par");
  std::map<std::string, std::string> printed = Rows(name + ".txt", "");
  ASSERT_GE(source.size(), at_least);
  for (const auto& [row, latex] : source) {
    if (std::find(skipped.begin(), skipped.end(), row) != skipped.end()) continue;
    ASSERT_TRUE(printed.count(row)) << row;
    EXPECT_EQ(Comparable(LinearForm(latex)), Comparable(printed[row])) << name << " " << row << " " << latex;
  }
}

TEST(Siunitx, LinearFormPrintsWhatLatexPrints) {
  RtfCapture env;
  // R38: the fonts of the run have no glyph for two of gensymb's symbols; R42: a
  // fraction that pdftotext reads as two lines.
  CheckRows("siunitx", {"R38", "R42"}, 40);
}

TEST(Physics, LinearFormPrintsWhatLatexPrints) {
  RtfCapture env;
  // The derivatives are fractions that pdftotext reads over lines (see kPhysics);
  // R11's parentheses are grown ones, which pdftotext does not read.
  // R10's closing brace is a glyph pdftotext cannot name.
  CheckRows("physics", {"R10", "R11", "R12", "R13", "R14", "R15"}, 20);
}

struct Form {
  const char* latex;
  const char* linear;  // UTF-8
  const char* tree;    // OfficeMathTree's bracketed form
  const char* text;    // the running text's LaTeX
};

const Form kForms[] = {
    {"\\SI{6}{\\kilo\\metre\\per\\hour}", "6 km h⁻¹", "[6 \\u8201\\'3f ['k 'm] \\u8201\\'3f (scr ^ 'h [- 1])]",
     "6\\,km\\,h\\textsuperscript{\\textminus{}1}"},
    {"\\si{km.h^{-1}}", "km h⁻¹", "[['k 'm] \\u8201\\'3f (scr ^ 'h [- 1])]", "km\\,h\\textsuperscript{\\textminus{}1}"},
    {"\\num{1.23e4}", "1.23×10⁴", "[1 . 2 3 \\u215\\'3f (scr ^ [1 0] 4)]", "1.23 \\texttimes{} 10\\textsuperscript{4}"},
    {"\\num{0.000123}", "0.000 123", "[0 . 0 0 0 \\u8201\\'3f 1 2 3]", "0.000\\,123"},
    {"\\qty{3.5}{\\micro\\second}", "3.5 µs", "[3 . 5 \\u8201\\'3f ['\\u181\\'3f 's]]", "3.5\\,\\textmu{}s"},
    {"\\ang{10}", "10°", "[1 0 '\\u176\\'3f]", "10\\textdegree{}"},
    {"\\SI{10}{\\percent}", "10 %", "[1 0 \\u8201\\'3f '%]", "10\\,\\%"},
    {"\\si{\\metre\\squared\\per\\second\\cubed}", "m² s⁻³", "[(scr ^ 'm 2) \\u8201\\'3f (scr ^ 's [- 3])]",
     "m\\textsuperscript{2}\\,s\\textsuperscript{\\textminus{}3}"},
    {"\\SIlist{1;2;3}{\\metre}", "1 m, 2 m and 3 m",
     "[1 \\u8201\\'3f 'm ',  2 \\u8201\\'3f 'm ' and  3 \\u8201\\'3f 'm]", "1\\,m, 2\\,m and 3\\,m"},
    {"\\si[per-mode=symbol]{\\joule\\per\\mole\\per\\kelvin}", "J/(mol K)", "['J / ( ['m 'o 'l] \\u8201\\'3f 'K )]",
     "J/(mol\\,K)"},
    {"\\si[per-mode=fraction]{\\metre\\per\\second}", "m/s", "(frac 'm 's)", "m/s"},
    {"\\sfrac{3}{4}", "3⁄4", "[3 '\\u8260\\'3f 4]", "3\\textfractionsolidus{}4"},
    // gensymb's symbols in a formula; the running text has its own.
    {"\\celsius \\ohm", "℃Ω", "\\u8451\\'3f \\u937\\'3f", "\\celsius \\ohm"},
    // Input that is no number, and a unit no table knows: shown as written.
    {"\\SI{abc}{\\foo}", "abc foo", "[['a 'b 'c] \\u8201\\'3f ['f 'o 'o]]", "abc\\,foo"},
    {"\\num{1e}", "1e", "['1 'e]", "1e"},
    {"\\num{}", "", "[]", ""},
    {"\\SI{", "", "[]", ""},
};

TEST(Siunitx, EveryFormAgrees) {
  RtfCapture env;
  for (const Form& f : kForms) {
    EXPECT_EQ(LinearForm(f.latex), f.linear) << f.latex;
    EXPECT_EQ(OfficeMathTree(f.latex), f.tree) << f.latex;
    EXPECT_EQ(ScienceTextForm(f.latex), f.text) << f.latex;
  }
}

struct MathForm {
  const char* latex;
  const char* linear;
  const char* tree;
};

const MathForm kPhysics[] = {
    {"\\braket{a}{b}", "⟨a|b⟩", "[\\u10216\\'3f a \\u8739\\'3f b \\u10217\\'3f]"},
    // braket's own form: the bar is in its one argument.
    {"\\braket{a|b}", "⟨a|b⟩", "[\\u10216\\'3f a \\u8739\\'3f b \\u10217\\'3f]"},
    {"\\mel{a}{H}{b}", "⟨a|H|b⟩", "[\\u10216\\'3f a (delim || H) b \\u10217\\'3f]"},
    {"\\abs{x}", "|x|", "(delim || x)"},
    {"\\comm{A}{B}", "[A,B]", "(delim [] [A , B])"},
    {"\\dv{f}{x}", "df/dx", "(frac ['d f] ['d x])"},
    {"\\dv[2]{f}{x}", "d²f/dx²", "(frac [(scr ^ 'd 2) f] ['d (scr ^ x 2)])"},
    // With one argument, the operator alone.
    {"\\dv{x}", "d/dx", "(frac 'd ['d x])"},
    {"\\pdv{f}{x}{y}", "(∂²f)/(∂x∂y)", "(frac [(scr ^ \\u8706\\'3f 2) f] [\\u8706\\'3f x \\u8706\\'3f y])"},
    // A huge order is only a long script.
    {"\\pdv[999]{f}{x}", "(∂⁹⁹⁹f)/(∂x⁹⁹⁹)", "(frac [(scr ^ \\u8706\\'3f [9 9 9]) f] [\\u8706\\'3f (scr ^ x [9 9 9])])"},
};

TEST(Physics, EveryFormAgrees) {
  RtfCapture env;
  for (const MathForm& f : kPhysics) {
    EXPECT_EQ(LinearForm(f.latex), f.linear) << f.latex;
    EXPECT_EQ(OfficeMathTree(f.latex), f.tree) << f.latex;
  }
}

TEST(Siunitx, DocumentOptionsHoldUntilReset) {
  RtfCapture env;
  SetScienceOptions("per-mode = symbol, output-decimal-marker={,}, group-separator = {.}, group-minimum-digits=4");
  EXPECT_EQ(LinearForm("\\SI{1234.5}{\\metre\\per\\second}"), "1.234,5 m/s");
  // A use's own options go on top of the document's.
  EXPECT_EQ(LinearForm("\\num[group-minimum-digits=5]{1234}"), "1234");
  DeclareScienceUnit("furlong", "fur");
  EXPECT_EQ(LinearForm("\\si{\\furlong\\per\\second}"), "fur/s");
  ResetScience();
  EXPECT_EQ(LinearForm("\\SI{1234.5}{\\metre\\per\\second}"), "1234.5 m s⁻¹");
  EXPECT_EQ(LinearForm("\\si{\\furlong}"), "furlong");
}

TEST(Siunitx, DocumentsOwnCommandWins) {
  RtfCapture env;
  newDefinition("num", "N#1", 1);
  EXPECT_FALSE(HoldsScienceCommands("\\num{5}"));
  EXPECT_EQ(LinearForm("\\num{5}"), "N5");
  ResetDefinitions();
  EXPECT_TRUE(HoldsScienceCommands("\\num{5}"));
}

}  // namespace
