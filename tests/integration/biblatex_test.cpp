// One document per biblatex style over one .bib with an entry of every type, whose
// .bbl and PDF text come from real biber and pdflatex runs: opened in LibreOffice, the
// converted bibliography and the sentence of citation commands read as LaTeX printed
// them. Text is compared without its blanks and hyphens (line breaks, justification
// and hyphenation differ between the two), with ligatures undone and words hyphenated
// at a line end joined, as the acceptance harness compares pages.

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

std::string Squeezed(std::string text) {
  for (const auto& [from, to] : std::initializer_list<std::pair<const char*, const char*>>{{"\xef\xac\x80", "ff"},
                                                                                           {"\xef\xac\x81", "fi"},
                                                                                           {"\xef\xac\x82", "fl"},
                                                                                           {"\xef\xac\x83", "ffi"},
                                                                                           {"\xef\xac\x84", "ffl"},
                                                                                           {"\xc2\xad", ""},
                                                                                           {"\xc2\xa0", " "},
                                                                                           {"\xef\xbb\xbf", ""},
                                                                                           {"\xe2\x80\xaf", " "}}) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos;) text.replace(at, strlen(from), to);
  }
  // The spaces of the General Punctuation block (U+2000 to U+200B), which the word
  // processor writes for wide sentence spaces.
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

// The text after the last line that reads "References", without the page numbers.
std::string Bibliography(const std::string& text) {
  std::regex heading("(^|[\n\f])References\n");
  size_t from = std::string::npos;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), heading); it != std::sregex_iterator(); ++it)
    from = it->position() + it->length();
  if (from == std::string::npos) return "";
  std::string rest = std::regex_replace(text.substr(from), std::regex("(^|\n)\\s*[0-9]+\\s*(?=\n|$)"), "$1");
  return Squeezed(rest);
}

// The sentence of citations, from "A:" to the end of the line that holds "W:".
std::string Citations(const std::string& text) {
  size_t a = text.find("A:");
  size_t w = a == std::string::npos ? a : text.find("W:", a);
  if (w == std::string::npos) return "";
  size_t end = text.find('\n', w);
  return Squeezed(text.substr(a, end == std::string::npos ? std::string::npos : end - a));
}

struct Style {
  const char* name;
};
// biblatex's standard styles and the common ones with layouts of their own.
const Style kStyles[] = {{"numeric"},      {"numeric-comp"}, {"alphabetic"}, {"authoryear"}, {"authoryear-comp"},
                         {"authortitle"},  {"verbose"},      {"ieee"},       {"apa"},        {"acmnumeric"},
                         {"acmauthoryear"}};

class BiblatexStyles : public ::testing::TestWithParam<Style> {};

TEST_P(BiblatexStyles, BibliographyAndCitationsReadAsLatexPrintedThem) {
  SKIP_OR_FAIL_WITHOUT(!FindProgram("soffice").empty() || !FindProgram("libreoffice").empty(), "LibreOffice");
  std::string style = GetParam().name;
  std::string fixtures = std::string(FIXTURES_DIR) + "/biblatex/";
  std::string dir = MakeTempDir("papyrine-biblatex-");
  for (const char* ext : {".tex", ".aux", ".bbl"}) WriteFile(dir + "/" + style + ext, ReadFile(fixtures + style + ext));
  RunResult r = RunProgram({PAPYRINE_BIN, "-P", CFG_DIR, "./" + style + ".tex"}, "", 60, dir);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string rtf = ReadFile(dir + "/" + style + ".rtf");
  ASSERT_EQ(CheckRtf(rtf), "");
  // The one key the .bbl lacks is reported once.
  size_t first = r.err.find("<nosuchkey>");
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("<nosuchkey>", first + 1), std::string::npos) << r.err;
  std::optional<std::string> page = RtfToTextWithLibreOffice(dir + "/" + style + ".rtf");
  ASSERT_TRUE(page);
  std::string latex = ReadFile(fixtures + style + ".latex.txt");
  ASSERT_FALSE(Bibliography(latex).empty());
  EXPECT_EQ(Bibliography(*page), Bibliography(latex)) << *page;
  ASSERT_FALSE(Citations(latex).empty());
  EXPECT_EQ(Citations(*page), Citations(latex)) << *page;
  RemoveTree(dir);
}

// Sets, a multi-volume work's main title, an original date, a title quoted inside a
// quoted title, authoryear-comp's merged names and letters, a shorthand (in its
// citation and the list of shorthands) and \footcitetext.
TEST(BiblatexExtras, ReadAsLatexPrintedThem) {
  SKIP_OR_FAIL_WITHOUT(!FindProgram("soffice").empty() || !FindProgram("libreoffice").empty(), "LibreOffice");
  std::string fixtures = std::string(FIXTURES_DIR) + "/biblatex/";
  std::string dir = MakeTempDir("papyrine-biblatex-");
  for (const char* ext : {".tex", ".aux", ".bbl"})
    WriteFile(dir + "/extras" + ext, ReadFile(fixtures + "extras" + ext));
  RunResult r = RunProgram({PAPYRINE_BIN, "-P", CFG_DIR, "./extras.tex"}, "", 60, dir);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string rtf = ReadFile(dir + "/extras.rtf");
  ASSERT_EQ(CheckRtf(rtf), "");
  // \footcitetext's note belongs to the \footnotemark before it: no mark of its own.
  EXPECT_EQ(rtf.find("\\chftn"), std::string::npos);
  size_t note = rtf.find("{\\footnote");
  ASSERT_NE(note, std::string::npos);
  EXPECT_NE(rtf.find("Knuth 1986", note), std::string::npos);
  std::optional<std::string> page = RtfToTextWithLibreOffice(dir + "/extras.rtf");
  ASSERT_TRUE(page);
  std::string latex = ReadFile(fixtures + "extras.latex.txt");
  ASSERT_FALSE(Bibliography(latex).empty());
  EXPECT_EQ(Bibliography(*page), Bibliography(latex)) << *page;
  ASSERT_FALSE(Citations(latex).empty());
  EXPECT_EQ(Citations(*page), Citations(latex)) << *page;
  // The list of shorthands: its heading, the shorthand and the entry (which ends with
  // its publisher).
  auto shorthands = [](const std::string& text) {
    size_t from = text.find("Abbreviations");
    size_t to = from == std::string::npos ? from : text.find("Hackett.", from);
    return to == std::string::npos ? std::string() : Squeezed(text.substr(from, to - from));
  };
  ASSERT_FALSE(shorthands(latex).empty());
  EXPECT_EQ(shorthands(*page), shorthands(latex)) << *page;
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Styles, BiblatexStyles, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<Style>& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
