// LaTeX's sample document with its own command, a box, quotations, lists and a
// verse: nothing of it is reported unknown, and LibreOffice shows the list items with
// their bullets and numbers and the quotations as indented paragraphs.

#include <gtest/gtest.h>

#include <cstdlib>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

std::string FindSample2e() {
  std::string kpsewhich = FindProgram("kpsewhich");
  if (!kpsewhich.empty()) {
    RunResult r = RunProgram({kpsewhich, "sample2e.tex"});
    std::string path = r.out.substr(0, r.out.find('\n'));
    if (r.status == 0 && FileExists(path)) return path;
  }
  for (const char* dir : {"/usr/share/texlive/texmf-dist/tex/latex/base/", "/usr/share/texmf/tex/latex/base/"})
    if (FileExists(std::string(dir) + "sample2e.tex")) return std::string(dir) + "sample2e.tex";
  return "";
}

// The opening tag of the HTML paragraph that holds text, or empty.
std::string ParagraphTagOf(const std::string& html, const std::string& text, std::string* body) {
  size_t at = html.find(text);
  if (at == std::string::npos) return "";
  size_t open = html.rfind("<p", at);
  size_t close = html.find('>', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  *body = html.substr(close + 1, at - close - 1);
  return html.substr(open, close - open + 1);
}

// The left margin of a paragraph style in inches, 0 when it has none.
double MarginLeft(const std::string& tag) {
  size_t at = tag.find("margin-left:");
  if (at == std::string::npos) return 0;
  return atof(tag.c_str() + at + 12);
}

struct Para {
  const char* text;
  bool indented;
  const char* marker;  // what the paragraph shows before the text, or nullptr
};

TEST(Sample2e, ListsQuotationsAndBoxesConvert) {
  std::string source = FindSample2e();
  SKIP_OR_FAIL_WITHOUT(!source.empty(), "TeX Live's sample2e.tex");
  std::string dir = MakeTempDir("papyrine-lists-");
  WriteFile(dir + "/sample2e.tex", ReadFile(source));
  RunResult r = RunProgram({PAPYRINE_BIN, "sample2e.tex"}, "", 60, dir);
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* unknown : {"\\newcommand", "\\ip ", "\\ip{", "\\mbox", "<itemize>", "<enumerate>", "<quote>",
                              "<quotation>", "<verse>", "\\item"})
    EXPECT_EQ(r.err.find(unknown), std::string::npos) << unknown << " reported in:\n" << r.err;
  EXPECT_EQ(r.err.find("Sorry"), std::string::npos) << r.err;
  std::string rtf = ReadFile(dir + "/sample2e.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  // The \ip macro's expansion, inside and outside a formula.
  EXPECT_NE(rtf.find("\\\\({\\i A}\\\\,{\\i B}\\\\)"), std::string::npos);

  std::optional<std::string> html = RtfToHtmlWithLibreOffice(dir + "/sample2e.rtf");
  SKIP_OR_FAIL_WITHOUT(html.has_value(), "LibreOffice");
  // LibreOffice wraps long lines of its HTML wherever it likes.
  std::string flat;
  for (char c : *html) {
    if (c == '\n' || c == '\r') c = ' ';
    if (c == ' ' && !flat.empty() && flat.back() == ' ') continue;
    flat += c;
  }
  const Para paras[] = {
      {"Text is displayed by indenting it", false, nullptr},
      {"This is a short quotation.", true, nullptr},
      {"and longer ones.", false, nullptr},
      {"This is a longer quotation.", true, nullptr},
      {"This is the second paragraph of", true, nullptr},
      {"This is the first item of an itemized list", true, "\xe2\x80\xa2"},
      {"This is the second item of the list", true, "\xe2\x80\xa2"},
      {"This is the first item of an enumerated list", true, "1.\t"},
      {"This is the third item of the list.", true, "\xe2\x80\xa2"},
      {"There is an environment", true, nullptr},
  };
  double list_margin = 0;
  for (const Para& p : paras) {
    std::string before;
    std::string tag = ParagraphTagOf(flat, p.text, &before);
    ASSERT_FALSE(tag.empty()) << "no paragraph holds <" << p.text << ">";
    EXPECT_EQ(MarginLeft(tag) > 0, p.indented) << p.text << ": " << tag;
    if (p.marker) {
      EXPECT_NE(before.find(p.marker), std::string::npos) << p.text << ": " << before;
    }
    if (std::string(p.text).find("itemized") != std::string::npos) list_margin = MarginLeft(tag);
    if (std::string(p.text).find("enumerated") != std::string::npos) {
      EXPECT_GT(MarginLeft(tag), list_margin) << "the nested list is indented further";
    }
  }
  RemoveTree(dir);
}

}  // namespace
