// One document per BibTeX style over one .bib, whose .bbl and PDF text come from real
// BibTeX and pdflatex runs (tests/fixtures/bibstyles/src/make.sh): opened in
// LibreOffice, the converted bibliography and the paragraph of citation commands are
// compared with what LaTeX printed. Text is compared without its blanks and hyphens
// (line breaks, justification and hyphenation differ), with ligatures undone, as the
// acceptance harness compares pages. Each style has a floor for the share of LaTeX's
// characters matched in order, and none may show a command, a field name or an empty
// pair of brackets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

std::string Squeezed(std::string text) {
  for (const auto& [from, to] : std::initializer_list<std::pair<const char*, const char*>>{
           {"\xef\xac\x80", "ff"},
           {"\xef\xac\x81", "fi"},
           {"\xef\xac\x82", "fl"},
           {"\xef\xac\x83", "ffi"},
           {"\xef\xac\x84", "ffl"},
           {"\xc2\xad", ""},
           {"\xc2\xa0", " "},
           {"\xef\xbb\xbf", ""},
           {"\xe2\x80\xaf", " "},
           {"\xe2\x80\x93", "-"},  // the dash of a page range: a hyphen on some pages, a dash on others
           {"\xe2\x80\x99", "'"},
           {"\xe2\x80\x98", "'"}}) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos;) text.replace(at, strlen(from), to);
  }
  for (size_t at = 0; (at = text.find("\xe2\x80", at)) != std::string::npos;) {
    if (at + 2 < text.size() && static_cast<unsigned char>(text[at + 2]) <= 0x8b)
      text.replace(at, 3, " ");
    else
      at += 3;
  }
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\t' && c != '\f' && c != '\r' && c != '-') out += c;
  return out;
}

// The paragraph of citations, from "A:" to "Z.".
std::string Citations(const std::string& text) {
  size_t a = text.find("A:");
  size_t z = a == std::string::npos ? a : text.find("Z.", a);
  if (z == std::string::npos) return "";
  return Squeezed(text.substr(a, z + 2 - a));
}

// Everything after the citations, without the list's heading and the page numbers.
std::string Bibliography(const std::string& text) {
  size_t a = text.find("A:");
  size_t z = a == std::string::npos ? a : text.find("Z.", a);
  if (z == std::string::npos) return "";
  std::string rest = text.substr(z + 2);
  rest = std::regex_replace(rest, std::regex("(^|\n)(References|REFERENCES|Literatur)(?=\n)"), "$1");
  rest = std::regex_replace(rest, std::regex("(^|\n)\\s*[0-9]+\\s*(?=\n|$)"), "$1");
  return Squeezed(rest);
}

// The share of a's and b's characters in their longest common subsequence, in percent:
// a loss and a leak cost alike.
int Similarity(const std::string& a, const std::string& b) {
  if (a.empty() && b.empty()) return 100;
  std::vector<int> row(b.size() + 1, 0), prev(b.size() + 1, 0);
  for (size_t i = 1; i <= a.size(); i++) {
    for (size_t j = 1; j <= b.size(); j++)
      row[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
    std::swap(row, prev);
  }
  return static_cast<int>(200.0 * prev[b.size()] / (a.size() + b.size()));
}

struct Style {
  const char* name;
  int bibliography;  // floor, percent
  int citations;
};
// The figures reached, as floors.
const Style kStyles[] = {
    {"plain", 100, 100},    {"unsrt", 100, 100},
    {"alpha", 100, 100},    {"abbrv", 100, 100},
    {"IEEEtran", 99, 100},  {"apalike", 100, 100},
    {"plainnat", 100, 100}, {"unsrtnat", 100, 100},
    {"abbrvnat", 100, 100}, {"apacite", 100, 100},
    {"jurabib", 100, 100},  {"chicago", 100, 100},
    {"agsm", 100, 100},     {"ACM-Reference-Format", 97, 96},
    {"aasjournal", 98, 97}, {"apsrev4-1", 97, 100},
    {"apsrev4-2", 98, 100}, {"dinat", 99, 100},
    {"gerplain", 98, 100},
};

class BibtexStyles : public ::testing::TestWithParam<Style> {};

TEST_P(BibtexStyles, BibliographyAndCitationsReadAsLatexPrintedThem) {
  SKIP_OR_FAIL_WITHOUT(!FindProgram("soffice").empty() || !FindProgram("libreoffice").empty(), "LibreOffice");
  const Style& style = GetParam();
  std::string name = style.name;
  std::string fixtures = std::string(FIXTURES_DIR) + "/bibstyles/";
  std::string dir = MakeTempDir("papyrine-bibstyles-");
  for (const char* ext : {".tex", ".aux", ".bbl"}) WriteFile(dir + "/" + name + ext, ReadFile(fixtures + name + ext));
  RunResult r = RunProgram({PAPYRINE_BIN, "-P", CFG_DIR, "./" + name + ".tex"}, "", 60, dir);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string rtf = ReadFile(dir + "/" + name + ".rtf");
  ASSERT_EQ(CheckRtf(rtf), "");
  std::optional<std::string> page = RtfToTextWithLibreOffice(dir + "/" + name + ".rtf");
  ASSERT_TRUE(page);
  std::string latex = ReadFile(fixtures + name + ".latex.txt");
  std::string want_bib = Bibliography(latex), got_bib = Bibliography(*page);
  std::string want_cites = Citations(latex), got_cites = Citations(*page);
  ASSERT_FALSE(want_bib.empty());
  ASSERT_FALSE(want_cites.empty());
  int bib = Similarity(want_bib, got_bib), cites = Similarity(want_cites, got_cites);
  std::cout << "bibstyle " << name << ": bibliography " << bib << "%, citations " << cites << "%\n";
  EXPECT_GE(bib, style.bibliography) << "LaTeX:\n" << want_bib << "\nconverted:\n" << got_bib;
  EXPECT_GE(cites, style.citations) << "LaTeX:\n" << want_cites << "\nconverted:\n" << got_cites;
  // What no style prints: a command's backslash, an empty pair of brackets.
  for (const std::string& text : {got_bib, got_cites})
    for (const char* leak : {"\\", "()", "[]", "{}", "<>"})
      EXPECT_EQ(text.find(leak), std::string::npos) << leak << " in " << text;
  RemoveTree(dir);
}

// A helper no package defines is reported once however often the entries use it; a
// helper the document defines itself is the document's, not ours.
TEST(BibtexStyleHelpers, UnknownOnesReportedOnceAndTheDocumentsOwnWin) {
  std::string dir = MakeTempDir("papyrine-bibstyles-");
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n\\usepackage{harvard}\n\\newcommand{\\harvardand}{plus}\n"
            "\\begin{document}\n\\cite{a}\n\\bibliography{x}\n\\end{document}\n");
  WriteFile(dir + "/doc.aux", "\\harvardcite{a}{Abel \\harvardand\\ Baker}{Abel \\harvardand\\ Baker}{1990}\n");
  std::string entries;
  for (int i = 0; i < 20; i++) entries += "\\zzpart{Dropped}{Two" + std::to_string(i) + "} ";
  WriteFile(dir + "/doc.bbl", "\\begin{thebibliography}{xx}\n\\harvarditem{Abel \\harvardand\\ Baker}{1990}{a}\n" +
                                  entries + "Abel, A. \\harvardand\\ Baker, B.\n\\end{thebibliography}\n");
  RunResult r = RunProgram({PAPYRINE_BIN, "-P", CFG_DIR, "./doc.tex"}, "", 60, dir);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  const std::string warning = "Bibliography helper \\zzpart is not known: its last argument's text is kept";
  size_t first = r.err.find(warning);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning, first + 1), std::string::npos) << r.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  ASSERT_EQ(CheckRtf(rtf), "");
  EXPECT_NE(rtf.find("{Two0} {Two1} {Two2}"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("Dropped"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("Abel, A. plus Baker, B."), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("Abel plus Baker 1990"), std::string::npos) << rtf;
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Styles, BibtexStyles, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<Style>& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
