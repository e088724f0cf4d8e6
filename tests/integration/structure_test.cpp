// Converted headings open in LibreOffice as headings: each one a text:h at its
// outline level with its number, in order, and nothing else in the outline.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

// The headings of a flat ODT in order: outline level and the text with its tags
// dropped and its blanks squeezed.
std::vector<std::pair<int, std::string>> Headings(const std::string& fodt) {
  std::vector<std::pair<int, std::string>> out;
  std::regex heading(R"re(<text:h\b[^>]*text:outline-level="(\d+)"[^>]*>([\s\S]*?)</text:h>)re");
  for (auto it = std::sregex_iterator(fodt.begin(), fodt.end(), heading); it != std::sregex_iterator(); ++it) {
    std::string text = std::regex_replace((*it)[2].str(), std::regex("<text:line-break/>"), " ");
    text = std::regex_replace(text, std::regex("<[^>]*>"), " ");
    // The sized spaces between number and title (U+2000 to U+200A) count as blanks.
    for (size_t at = text.find("\xE2\x80"); at != std::string::npos; at = text.find("\xE2\x80", at + 1))
      if (at + 2 < text.size() && static_cast<unsigned char>(text[at + 2]) <= 0x8A) text.replace(at, 3, " ");
    text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    if (!text.empty() && text.back() == ' ') text.pop_back();
    out.emplace_back(std::stoi((*it)[1].str()), text);
  }
  return out;
}

struct Outline {
  const char* name;
  const char* source;
  std::vector<std::pair<int, std::string>> headings;
};

class HeadingsInLibreOffice : public ::testing::TestWithParam<Outline> {};

TEST_P(HeadingsInLibreOffice, EveryHeadingIsATextHAtItsLevel) {
  const Outline& o = GetParam();
  std::string dir = MakeTempDir("papyrine-outline-");
  WriteFile(dir + "/doc.tex", o.source);
  RunResult r = RunProgram({PAPYRINE_BIN, "doc.tex"}, "", 60, dir);
  ASSERT_TRUE(r.exited) << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CheckRtf(ReadFile(dir + "/doc.rtf")), "");
  std::optional<std::string> fodt = RtfToFlatOdtWithLibreOffice(dir + "/doc.rtf");
  SKIP_OR_FAIL_WITHOUT(fodt.has_value(), "LibreOffice");
  EXPECT_EQ(Headings(*fodt), o.headings);
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, HeadingsInLibreOffice,
    ::testing::Values(
        Outline{"article",
                "\\documentclass{article}\n\\begin{document}\n\\section{Intro}\nText.\n\\subsection{Aims}\n"
                "More.\n\\subsubsection{Detail}\nMost.\n\\section*{Thanks}\nEnd.\n\\paragraph{Aside} runs in.\n"
                "\\end{document}\n",
                {{1, "1. Intro"}, {2, "1.1 Aims"}, {3, "1.1.1 Detail"}, {1, "Thanks"}}},
        // Reports number down to subsections, as LaTeX does: the subsubsection has no number.
        Outline{"report",
                "\\documentclass{report}\n\\begin{document}\n\\chapter{Start}\nText.\n\\section{Sec}\nA.\n"
                "\\subsection{Sub}\nB.\n\\subsubsection{Deep}\nC.\n\\chapter{Next}\nD.\n\\end{document}\n",
                {{1, "Chapter 1 Start"}, {2, "1.1 Sec"}, {3, "1.1.1 Sub"}, {4, "Deep"}, {1, "Chapter 2 Next"}}}),
    [](const ::testing::TestParamInfo<Outline>& info) { return std::string(info.param.name); });

}  // namespace
