// Converted headings open in LibreOffice as headings: each one a text:h at its
// outline level with its number, in order, and nothing else in the outline. Whole
// documents are measured against a real LaTeX run of the same source: the headings
// and the table of contents against the .toc that LaTeX wrote, the document
// properties against the PDF's metadata, and the paper and margins against the
// PDF's page and the layout lengths LaTeX used.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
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

void PrintTo(const Outline& o, std::ostream* os) { *os << o.name; }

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

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/structure/";

// Runs LaTeX on doc.tex in dir through a wrapper that writes the page layout it used
// into the log as "LAYOUT name=value" lines (the wrapper's hook comes last, after
// geometry's); the job is still "doc", so LaTeX's doc.toc and doc.pdf are the
// document's own.
const char kLayoutWrapper[] =
    "\\AtEndDocument{\\typeout{LAYOUT tocdepth=\\arabic{tocdepth}}"
    "\\typeout{LAYOUT paperwidth=\\the\\paperwidth}\\typeout{LAYOUT paperheight=\\the\\paperheight}"
    "\\typeout{LAYOUT hoffset=\\the\\hoffset}\\typeout{LAYOUT voffset=\\the\\voffset}"
    "\\typeout{LAYOUT oddsidemargin=\\the\\oddsidemargin}\\typeout{LAYOUT evensidemargin=\\the\\evensidemargin}"
    "\\typeout{LAYOUT twoside=\\csname if@twoside\\endcsname 1\\else 0\\fi}\\typeout{LAYOUT topmargin=\\the\\topmargin}"
    "\\typeout{LAYOUT headheight=\\the\\headheight}\\typeout{LAYOUT headsep=\\the\\headsep}"
    "\\typeout{LAYOUT textwidth=\\the\\textwidth}\\typeout{LAYOUT textheight=\\the\\textheight}}\n"
    "\\input{doc}\n";

// The "LAYOUT name=value" lines of a log, values in points without their unit.
std::map<std::string, double> LatexLayout(const std::string& log) {
  std::map<std::string, double> values;
  std::regex line(R"(LAYOUT (\w+)=(-?[0-9.]+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    values[(*it)[1].str()] = std::strtod((*it)[2].str().c_str(), nullptr);
  return values;
}

constexpr double kMmPerPt = 25.4 / 72.27;
constexpr double kMmPerBp = 25.4 / 72;

// An ODF length ("8.2681in", "2.1cm", "12pt") in millimetres.
double OdfMillimetres(const std::string& text) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  std::string unit(end);
  if (unit == "in") return v * 25.4;
  if (unit == "cm") return v * 10;
  if (unit == "mm") return v;
  if (unit == "pt") return v * kMmPerBp;
  ADD_FAILURE() << "unknown unit in " << text;
  return 0;
}

std::string Attribute(const std::string& tag, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(tag, m, std::regex("\\s" + name + "=\"([^\"]*)\""))) return "";
  return m[1].str();
}

// The text of an XML fragment: tags dropped, the usual entities and the sized
// spaces (U+2000 to U+200A) read, blanks squeezed.
std::string PlainText(std::string xml) {
  xml = std::regex_replace(xml, std::regex("<text:(line-break|s|tab)\\b[^>]*/>"), " ");
  xml = std::regex_replace(xml, std::regex("<[^>]*>"), "");
  for (size_t at = xml.find("\xE2\x80"); at != std::string::npos; at = xml.find("\xE2\x80", at + 1))
    if (at + 2 < xml.size() && static_cast<unsigned char>(xml[at + 2]) <= 0x8A) xml.replace(at, 3, " ");
  static const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) xml = std::regex_replace(xml, std::regex(from), to);
  xml = std::regex_replace(xml, std::regex(R"(\s+)"), " ");
  if (!xml.empty() && xml.front() == ' ') xml.erase(0, 1);
  if (!xml.empty() && xml.back() == ' ') xml.pop_back();
  return xml;
}

// One \contentsline of a .toc: its unit, number (empty when unnumbered), title and page.
struct TocEntry {
  std::string unit, number, title, page;
};

// The braced group that opens at text[at]; at is moved past it.
std::string Group(const std::string& text, size_t& at) {
  while (at < text.size() && text[at] == ' ') at++;
  if (at >= text.size() || text[at] != '{') return "";
  int depth = 0;
  size_t start = at + 1;
  for (; at < text.size(); at++) {
    if (text[at] == '{') depth++;
    if (text[at] == '}' && --depth == 0) break;
  }
  std::string group = text.substr(start, at - start);
  at++;
  return group;
}

std::vector<TocEntry> ReadToc(const std::string& toc) {
  std::vector<TocEntry> entries;
  for (size_t at = toc.find("\\contentsline"); at != std::string::npos; at = toc.find("\\contentsline", at)) {
    at += 13;
    TocEntry e;
    e.unit = Group(toc, at);
    std::string title = Group(toc, at);
    e.page = Group(toc, at);
    std::smatch part, ams;
    if (std::regex_match(title, ams, std::regex(R"(\\toc[a-z]+ *\{[^}]*\}\{([^}]*)\}\{(.*)\})"))) {
      // The AMS classes: \tocsection {name}{number}{title}.
      e.number = ams[1].str();
      title = ams[2].str();
    } else if (title.rfind("\\numberline", 0) == 0) {
      size_t n = 11;
      e.number = Group(title, n);
      title = title.substr(n);
    } else if (std::regex_match(title, part, std::regex(R"(([^\\ {]+)\\hspace *\{[^}]*\}(.*))"))) {
      // A book's or report's part: "I\hspace {1em}Title".
      e.number = part[1].str();
      title = part[2].str();
    }
    e.title = title;
    entries.push_back(e);
  }
  return entries;
}

// LaTeX's depth of a sectioning unit (part -1, chapter 0, section 1, ...).
int UnitDepth(const std::string& unit) {
  static const char* const units[] = {"part",          "chapter",   "section",     "subsection",
                                      "subsubsection", "paragraph", "subparagraph"};
  for (int i = 0; i < 7; i++)
    if (unit == units[i]) return i - 1;
  return 99;
}

// A heading as the outline should show it: "Chapter 1 Start", "1.1 Aims", "1. Intro"
// (an article's section number carries a point), or the title alone.
std::string ShownHeading(const TocEntry& e, bool chapters) {
  if (e.number.empty()) return e.title;
  if (e.unit == "chapter") {
    bool appendix = !e.number.empty() && std::isalpha(static_cast<unsigned char>(e.number[0]));
    return std::string(appendix ? "Appendix " : "Chapter ") + e.number + " " + e.title;
  }
  if (e.unit == "part") return "Part " + e.number + " " + e.title;
  if (e.unit == "section" && !chapters) return e.number + ". " + e.title;
  return e.number + " " + e.title;
}

// The paragraphs of the flat ODT's table of contents, as plain text with the tab
// before the page number kept as " | ".
std::vector<std::string> ContentsEntries(const std::string& fodt) {
  std::vector<std::string> entries;
  size_t start = fodt.find("<text:index-body>");
  size_t end = fodt.find("</text:index-body>", start);
  if (start == std::string::npos || end == std::string::npos) return entries;
  std::string body = fodt.substr(start, end - start);
  std::regex paragraph(R"re(<text:p\b[^>]*>([\s\S]*?)</text:p>)re");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), paragraph); it != std::sregex_iterator(); ++it) {
    std::string text = std::regex_replace((*it)[1].str(), std::regex("<text:tab/>"), " | ");
    entries.push_back(PlainText(text));
  }
  return entries;
}

// The document properties of the flat ODT: title, subject, author, keywords.
std::map<std::string, std::string> OdtProperties(const std::string& fodt) {
  std::map<std::string, std::string> props;
  std::smatch m;
  std::string meta;
  if (std::regex_search(fodt, m, std::regex(R"(<office:meta>([\s\S]*?)</office:meta>)"))) meta = m[1].str();
  auto field = [&](const char* tag) {
    std::string joined;
    std::regex re(std::string("<") + tag + ">([^<]*)</" + tag + ">");
    for (auto it = std::sregex_iterator(meta.begin(), meta.end(), re); it != std::sregex_iterator(); ++it)
      joined += (joined.empty() ? "" : ", ") + PlainText((*it)[1].str());
    return joined;
  };
  props["Title"] = field("dc:title");
  props["Subject"] = field("dc:subject");
  props["Author"] = field("meta:initial-creator");
  if (props["Author"].empty()) props["Author"] = field("dc:creator");
  props["Keywords"] = field("meta:keyword");
  return props;
}

// "Title:   Some text" lines of pdfinfo.
std::map<std::string, std::string> PdfInfo(const std::string& out) {
  std::map<std::string, std::string> info;
  std::regex line(R"((?:^|\n)([A-Za-z ]+):[ \t]*([^\n]*))");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    info[(*it)[1].str()] = (*it)[2].str();
  return info;
}

// The page of the flat ODT's standard master page: paper and the distances from
// each edge to the body text. A header or footer lies between margin and body;
// LibreOffice's band height holds the spacing between it and the body.
struct PageBox {
  double width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;  // millimetres
  bool mirrored = false;                                                   // the even pages swap left and right
};

std::optional<PageBox> OdtPage(const std::string& fodt) {
  std::smatch m;
  if (!std::regex_search(fodt, m, std::regex(R"re(<style:master-page style:name="Standard"[^>]*>)re")))
    return std::nullopt;
  std::string layout_name = Attribute(m[0].str(), "style:page-layout-name");
  std::string layout;
  if (!std::regex_search(
          fodt, m,
          std::regex("<style:page-layout style:name=\"" + layout_name + "\"[^>]*>([\\s\\S]*?)</style:page-layout>")))
    return std::nullopt;
  layout = m[1].str();
  bool mirrored = Attribute(m[0].str(), "style:page-usage") == "mirrored";
  std::smatch props;
  if (!std::regex_search(layout, props, std::regex(R"(<style:page-layout-properties\b[^>]*>)"))) return std::nullopt;
  std::string tag = props[0].str();
  PageBox box;
  box.mirrored = mirrored;
  box.width = OdfMillimetres(Attribute(tag, "fo:page-width"));
  box.height = OdfMillimetres(Attribute(tag, "fo:page-height"));
  box.left = OdfMillimetres(Attribute(tag, "fo:margin-left"));
  box.right = OdfMillimetres(Attribute(tag, "fo:margin-right"));
  box.top = OdfMillimetres(Attribute(tag, "fo:margin-top"));
  box.bottom = OdfMillimetres(Attribute(tag, "fo:margin-bottom"));
  auto band = [&](const char* which) {
    std::smatch b;
    std::string re = std::string("<style:") + which + R"(-style>\s*<style:header-footer-properties\b[^>]*>)";
    if (!std::regex_search(layout, b, std::regex(re))) return 0.0;
    std::string height = Attribute(b[0].str(), "fo:min-height");
    return height.empty() ? 0.0 : OdfMillimetres(height);
  };
  box.top += band("header");
  box.bottom += band("footer");
  return box;
}

struct Document {
  const char* name;
  // The headings that are not in the .toc (the contents' own heading first, starred
  // ones at the end), with their outline levels.
  std::vector<std::pair<int, std::string>> before, after;
};

void PrintTo(const Document& d, std::ostream* os) { *os << d.name; }

class StructureAgainstLatex : public ::testing::TestWithParam<Document> {};

TEST_P(StructureAgainstLatex, HeadingsContentsPropertiesAndPageAsLatexHasThem) {
  const Document& d = GetParam();
  for (const char* tool : {"pdflatex", "pdfinfo"}) SKIP_OR_FAIL_WITHOUT(!FindProgram(tool).empty(), tool);
  std::string dir = MakeTempDir("papyrine-structure-");
  WriteFile(dir + "/doc.tex", ReadFile(kFixtures + d.name + ".tex"));
  WriteFile(dir + "/layout.tex", kLayoutWrapper);
  RunResult tex = RunProgram({"pdflatex", "-interaction=batchmode", "-jobname=doc", "layout.tex"}, "", 120, dir);
  ASSERT_TRUE(tex.exited && tex.status == 0) << ReadFile(dir + "/doc.log");
  std::map<std::string, double> latex = LatexLayout(ReadFile(dir + "/doc.log"));
  ASSERT_EQ(latex.size(), 13u) << ReadFile(dir + "/doc.log");
  std::vector<TocEntry> toc = ReadToc(ReadFile(dir + "/doc.toc"));
  ASSERT_FALSE(toc.empty());
  RunResult info = RunProgram({"pdfinfo", "doc.pdf"}, "", 60, dir);
  ASSERT_TRUE(info.exited && info.status == 0) << info.err;
  std::map<std::string, std::string> pdf = PdfInfo(info.out);

  RunResult r = RunProgram({PAPYRINE_BIN, "doc.tex"}, "", 60, dir);
  ASSERT_TRUE(r.exited) << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CheckRtf(ReadFile(dir + "/doc.rtf")), "");
  std::optional<std::string> fodt = RtfToFlatOdtWithLibreOffice(dir + "/doc.rtf");
  SKIP_OR_FAIL_WITHOUT(fodt.has_value(), "LibreOffice");

  // Every heading of the .toc down to \subsubsection, at its level with LaTeX's number;
  // \paragraph runs into its text and stays out of the outline.
  bool chapters = std::any_of(toc.begin(), toc.end(), [](const TocEntry& e) { return e.unit == "chapter"; });
  std::vector<std::pair<int, std::string>> want = d.before;
  for (const TocEntry& e : toc) {
    int depth = UnitDepth(e.unit);
    if (depth > 3) continue;
    want.emplace_back(std::max(1, chapters ? depth + 1 : depth), ShownHeading(e, chapters));
  }
  want.insert(want.end(), d.after.begin(), d.after.end());
  EXPECT_EQ(Headings(*fodt), want);

  // The table of contents shows the .toc's entries down to LaTeX's tocdepth.
  std::vector<std::string> contents;
  for (const TocEntry& e : toc)
    if (UnitDepth(e.unit) <= latex["tocdepth"])
      contents.push_back(PlainText(e.number.empty() ? e.title : e.number + " " + e.title) + " | " + e.page);
  EXPECT_NE(fodt->find("<text:table-of-content "), std::string::npos);
  EXPECT_EQ(ContentsEntries(*fodt), contents);

  // The document properties are the PDF's.
  std::map<std::string, std::string> props = OdtProperties(*fodt);
  for (const char* field : {"Title", "Author", "Subject", "Keywords"}) EXPECT_EQ(props[field], pdf[field]) << field;
  EXPECT_FALSE(pdf["Title"].empty());

  // The paper is the PDF's page, and the text sits where LaTeX put it.
  std::smatch size;
  std::string page_size = pdf["Page size"];
  ASSERT_TRUE(std::regex_search(page_size, size, std::regex(R"(([0-9.]+) x ([0-9.]+) pts)"))) << page_size;
  std::optional<PageBox> odt = OdtPage(*fodt);
  ASSERT_TRUE(odt.has_value());
  double left = 72.27 + latex["hoffset"] + latex["oddsidemargin"];
  double top = 72.27 + latex["voffset"] + latex["topmargin"] + latex["headheight"] + latex["headsep"];
  const std::pair<const char*, std::pair<double, double>> lengths[] = {
      {"paper width", {odt->width, std::stod(size[1].str()) * kMmPerBp}},
      {"paper height", {odt->height, std::stod(size[2].str()) * kMmPerBp}},
      {"left margin", {odt->left, left * kMmPerPt}},
      {"right margin", {odt->right, (latex["paperwidth"] - left - latex["textwidth"]) * kMmPerPt}},
      {"top margin", {odt->top, top * kMmPerPt}},
      {"bottom margin", {odt->bottom, (latex["paperheight"] - top - latex["textheight"]) * kMmPerPt}},
  };
  for (const auto& [what, got_want] : lengths)
    EXPECT_NEAR(got_want.first, got_want.second, 1.0) << what << " in mm, LibreOffice against LaTeX";
  // Two-sided, the even pages' left margin is the odd pages' right one.
  bool twoside = latex["twoside"] == 1;
  EXPECT_EQ(odt->mirrored, twoside);
  if (twoside) {
    EXPECT_NEAR(odt->right, (72.27 + latex["hoffset"] + latex["evensidemargin"]) * kMmPerPt, 1.0)
        << "left margin of the even pages in mm, LibreOffice against LaTeX";
  }
  if (!HasFailure()) RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StructureAgainstLatex,
                         // The contents' own heading is not one of the outline: LaTeX does not list it.
                         ::testing::Values(Document{"article", {}, {{1, "Acknowledgements"}}},
                                           Document{"report", {}, {{1, "Afterword"}}}, Document{"classic", {}, {}},
                                           Document{"book", {}, {}}, Document{"amsart", {}, {}}),
                         [](const ::testing::TestParamInfo<Document>& info) { return std::string(info.param.name); });

}  // namespace
