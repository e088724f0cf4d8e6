// LaTeX's sample document with its own command, a box, quotations, lists and a
// verse: nothing of it is reported unknown, and LibreOffice reads the list items as
// lists, nested as LaTeX nests them, and the quotations as indented paragraphs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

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

// The lists open around a position of LibreOffice's HTML: how many, and the innermost
// one's tag ("ul" or "ol"), empty outside lists.
std::pair<int, std::string> ListsAround(const std::string& html, size_t at) {
  std::vector<std::string> open;
  for (size_t p = html.find('<'); p != std::string::npos && p < at; p = html.find('<', p + 1)) {
    std::string_view t(html.data() + p, std::min<size_t>(5, html.size() - p));
    if (t.substr(0, 4) == "<ul>" || t.substr(0, 4) == "<ol>" || t.substr(0, 4) == "<ul " || t.substr(0, 4) == "<ol ")
      open.push_back(std::string(t.substr(1, 2)));
    else if ((t == "</ul>" || t == "</ol>") && !open.empty())
      open.pop_back();
  }
  return {static_cast<int>(open.size()), open.empty() ? "" : open.back()};
}

struct Para {
  const char* text;
  bool indented;     // for paragraphs outside lists
  int list_depth;    // the lists around the paragraph
  const char* list;  // the innermost one's tag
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
  // The items are paragraphs of real lists, whose bullets and numbers LibreOffice
  // generates: the enumerated list nested in the itemized one is a list in a list.
  const Para paras[] = {
      {"Text is displayed by indenting it", false, 0, ""},
      {"This is a short quotation.", true, 0, ""},
      {"and longer ones.", false, 0, ""},
      {"This is a longer quotation.", true, 0, ""},
      {"This is the second paragraph of", true, 0, ""},
      {"This is the first item of an itemized list", false, 1, "ul"},
      {"This is the second item of the list", false, 1, "ul"},
      {"This is the first item of an enumerated list", false, 2, "ol"},
      {"This is the second item of the inner list", false, 2, "ol"},
      {"This is the third item of the list.", false, 1, "ul"},
      {"There is an environment", true, 0, ""},
  };
  for (const Para& p : paras) {
    std::string before;
    std::string tag = ParagraphTagOf(flat, p.text, &before);
    ASSERT_FALSE(tag.empty()) << "no paragraph holds <" << p.text << ">";
    auto [depth, list] = ListsAround(flat, flat.find(p.text));
    EXPECT_EQ(depth, p.list_depth) << p.text;
    EXPECT_EQ(list, p.list) << p.text;
    if (p.list_depth == 0) {
      EXPECT_EQ(MarginLeft(tag) > 0, p.indented) << p.text << ": " << tag;
    }
  }
  RemoveTree(dir);
}

}  // namespace
