// A paper with 30 references (half before their labels, half after) and 20 citations,
// whose .aux and .bbl come from a real LaTeX and BibTeX run, opened in LibreOffice:
// every bookmark a field points at is in the document under the name the field uses,
// the footnotes are footnotes, and on the laid-out page (where LibreOffice recomputes
// every REF from the text of its bookmark) each reference and citation reads what
// LaTeX printed.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

std::string Soffice() {
  std::string s = FindProgram("soffice");
  return s.empty() ? FindProgram("libreoffice") : s;
}

// Converts rtf_path with LibreOffice to the given filter's file in dir; "" on failure.
std::string ConvertWithLibreOffice(const std::string& rtf_path, const std::string& dir, const std::string& filter,
                                   const std::string& extension) {
  std::string profile = MakeTempDir("papyrine-lo-profile-");
  RunResult r = RunProgram({Soffice(), "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                            "--convert-to", filter, "--outdir", dir, rtf_path},
                           "", 240);
  RemoveTree(profile);
  std::string out = rtf_path.substr(0, rtf_path.size() - 4) + "." + extension;
  EXPECT_TRUE(r.exited && r.status == 0 && FileExists(out)) << r.err << r.out;
  return FileExists(out) ? out : "";
}

std::set<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1]);
  return found;
}

// "R4=(1)." and "C2=[2]." tags with what follows them up to the closing point.
std::map<std::string, std::string> Tags(const std::string& page) {
  std::map<std::string, std::string> tags;
  std::regex re("\\b([RC][0-9]+)=(\\S*?)\\.(\\s|$)");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator(); ++it)
    tags[(*it)[1]] = (*it)[2];
  return tags;
}

TEST(References, PaperReadsAsLatexPrintedItInLibreOffice) {
  SKIP_OR_FAIL_WITHOUT(!Soffice().empty(), "LibreOffice");
  SKIP_OR_FAIL_WITHOUT(!FindProgram("pdftotext").empty(), "pdftotext (poppler-utils)");
  std::string dir = MakeTempDir("papyrine-refs-");
  std::string fixtures = std::string(FIXTURES_DIR) + "/refs/";
  for (const char* ext : {".tex", ".aux", ".bbl"}) WriteFile(dir + "/paper" + ext, ReadFile(fixtures + "paper" + ext));
  RunResult r = RunProgram({PAPYRINE_BIN, "-P", CFG_DIR, "paper.tex"}, "", 60, dir);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.err.find("No number for"), std::string::npos) << r.err;
  std::string rtf = ReadFile(dir + "/paper.rtf");
  ASSERT_EQ(CheckRtf(rtf), "");

  // The names the fields use, from the RTF.
  std::set<std::string> targets = Matches(rtf, "REF ([A-Za-z0-9_]+) ");
  for (const std::string& t : Matches(rtf, "HYPERLINK \\\\\\\\l \"([^\"]+)\"")) targets.insert(t);
  EXPECT_GE(targets.size(), 50u);  // 30 labels and 20 works

  std::string fodt_path = ConvertWithLibreOffice(dir + "/paper.rtf", dir, "fodt", "fodt");
  ASSERT_FALSE(fodt_path.empty());
  std::string fodt = ReadFile(fodt_path);
  std::set<std::string> bookmarks = Matches(fodt, "<text:bookmark(?:-start)? text:name=\"([^\"]+)\"");
  for (const std::string& t : targets) EXPECT_TRUE(bookmarks.count(t)) << "no bookmark " << t << " in the ODT";
  // And LibreOffice's own fields point at bookmarks it has.
  for (const std::string& t : Matches(fodt, "text:ref-name=\"([^\"]+)\""))
    EXPECT_TRUE(bookmarks.count(t)) << "reference field to the missing bookmark " << t;
  for (const std::string& t : Matches(fodt, "xlink:href=\"#([^\"]+)\""))
    EXPECT_TRUE(bookmarks.count(t)) << "link to the missing bookmark " << t;
  std::set<std::string> notes = Matches(fodt, "<text:note text:id=\"([^\"]+)\"");
  EXPECT_EQ(notes.size(), 2u);
  // The list's heading is set as a heading but kept out of the outline and the
  // contents, which LaTeX does not list it in: LibreOffice's Contents Heading.
  EXPECT_TRUE(std::regex_search(fodt, std::regex("<text:p[^>]*>(<[^>]*>)*References<")));
  EXPECT_FALSE(std::regex_search(fodt, std::regex("<text:h[^>]*>(<[^>]*>)*References<")));
  EXPECT_NE(fodt.find("style:display-name=\"Contents Heading\""), std::string::npos);
  EXPECT_NE(fodt.find("First note."), std::string::npos);

  std::string pdf = ConvertWithLibreOffice(dir + "/paper.rtf", dir, "pdf", "pdf");
  ASSERT_FALSE(pdf.empty());
  RunResult t = RunProgram({FindProgram("pdftotext"), "-enc", "UTF-8", pdf, dir + "/paper.txt"}, "", 60);
  ASSERT_TRUE(t.exited && t.status == 0) << t.err;
  std::string page = ReadFile(dir + "/paper.txt");
  EXPECT_EQ(page.find("Reference source not found"), std::string::npos) << page;
  std::map<std::string, std::string> want = Tags(ReadFile(fixtures + "paper.latex.txt"));
  ASSERT_EQ(want.size(), 50u);
  std::map<std::string, std::string> got = Tags(page);
  for (const auto& [tag, value] : want) EXPECT_EQ(got[tag], value) << tag << " on the page:\n" << page;
  RemoveTree(dir);
}

// Labels in every context (sections, running text, an equation, an item, a theorem, a
// figure, a table) and footnotes in text, a table and a heading, from a real LaTeX run:
// the sentence of references reads on the laid-out page as on LaTeX's.
TEST(References, LabelsInEveryContextReadAsLatexPrintedThem) {
  SKIP_OR_FAIL_WITHOUT(!Soffice().empty(), "LibreOffice");
  SKIP_OR_FAIL_WITHOUT(!FindProgram("pdftotext").empty(), "pdftotext (poppler-utils)");
  std::string dir = MakeTempDir("papyrine-refs-");
  std::string fixtures = std::string(FIXTURES_DIR) + "/refs/";
  for (const char* ext : {".tex", ".aux"}) WriteFile(dir + "/contexts" + ext, ReadFile(fixtures + "contexts" + ext));
  RunResult r = RunProgram({PAPYRINE_BIN, "-P", CFG_DIR, "contexts.tex"}, "", 60, dir);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  ASSERT_EQ(CheckRtf(ReadFile(dir + "/contexts.rtf")), "");
  std::string fodt_path = ConvertWithLibreOffice(dir + "/contexts.rtf", dir, "fodt", "fodt");
  ASSERT_FALSE(fodt_path.empty());
  std::string fodt = ReadFile(fodt_path);
  EXPECT_EQ(Matches(fodt, "<text:note text:id=\"([^\"]+)\"").size(), 3u);
  std::string pdf = ConvertWithLibreOffice(dir + "/contexts.rtf", dir, "pdf", "pdf");
  ASSERT_FALSE(pdf.empty());
  RunResult t = RunProgram({FindProgram("pdftotext"), "-enc", "UTF-8", pdf, dir + "/contexts.txt"}, "", 60);
  ASSERT_TRUE(t.exited && t.status == 0) << t.err;
  auto sentence = [](const std::string& text) {
    std::string s = text.substr(text.find("See "));
    s = s.substr(0, s.find("].") + 2);
    std::string flat;
    for (char c : s) flat += c == '\n' ? ' ' : c;
    return flat;
  };
  std::string page = ReadFile(dir + "/contexts.txt");
  ASSERT_NE(page.find("See "), std::string::npos) << page;
  EXPECT_EQ(sentence(page), sentence(ReadFile(fixtures + "contexts.latex.txt"))) << page;
  EXPECT_EQ(page.find("Reference source not found"), std::string::npos) << page;
  RemoveTree(dir);
}

}  // namespace
