// One small document opened in three independent RTF readers: LibreOffice, AbiWord
// and pandoc's RTF reader. Each must find every footnote as a note, every heading as
// a heading, the characters beyond ASCII with the text around them intact, and the
// page number of the default page style in the foot where the reader keeps heads and
// feet; a form that only one reader understands fails here.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

const char* const kDocument =
    "\\documentclass{article}\n"
    "\\begin{document}\n"
    "\\section{Greek letters}\n"
    "The letters αβγ; stand here\\footnote{First note text.}. The city łódź follows.\n"
    "\\subsection{Polish names}\n"
    "Another line\\footnote{Second note text.} after it.\n"
    "\\end{document}\n";

const char* const kNotes[] = {"First note text.", "Second note text."};

// The text of an XML fragment: tags dropped, blanks squeezed.
std::string PlainText(const std::string& xml) {
  std::string text = std::regex_replace(xml, std::regex("<[^>]*>"), " ");
  text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The plain texts of every element that the pattern's first group holds.
std::vector<std::string> Elements(const std::string& xml, const std::string& pattern) {
  std::vector<std::string> out;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back(PlainText((*it)[1].str()));
  return out;
}

class Readers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("papyrine-readers-");
    WriteFile(dir_ + "/doc.tex", kDocument);
    RunResult r = RunProgram({PAPYRINE_BIN, "doc.tex"}, "", 60, dir_);
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    rtf_ = dir_ + "/doc.rtf";
    ASSERT_EQ(CheckRtf(ReadFile(rtf_)), "");
  }
  void TearDown() override { RemoveTree(dir_); }

  std::string dir_;
  std::string rtf_;
};

TEST_F(Readers, LibreOfficeFindsNotesHeadingsAndCharacters) {
  std::optional<std::string> fodt = RtfToFlatOdtWithLibreOffice(rtf_);
  SKIP_OR_FAIL_WITHOUT(fodt.has_value(), "LibreOffice");
  std::vector<std::string> notes = Elements(*fodt, R"re(<text:note-body>([\s\S]*?)</text:note-body>)re");
  EXPECT_EQ(notes, std::vector<std::string>(std::begin(kNotes), std::end(kNotes))) << *fodt;
  std::vector<std::string> headings =
      Elements(*fodt, R"re(<text:h\b[^>]*text:outline-level="\d+"[^>]*>([\s\S]*?)</text:h>)re");
  ASSERT_EQ(headings.size(), 2u) << *fodt;
  EXPECT_NE(headings[0].find("Greek letters"), std::string::npos) << headings[0];
  EXPECT_NE(headings[1].find("Polish names"), std::string::npos) << headings[1];
  std::string text = PlainText(*fodt);
  EXPECT_NE(text.find("The letters αβγ; stand here"), std::string::npos) << text;
  EXPECT_NE(text.find("The city łódź follows."), std::string::npos) << text;
}

TEST_F(Readers, AbiWordFindsNotesHeadingsAndCharacters) {
  std::string abiword = FindProgram("abiword");
  SKIP_OR_FAIL_WITHOUT(!abiword.empty(), "AbiWord");
  std::string abw = dir_ + "/doc.abw";
  // Its own format keeps what its text export flattens: notes and paragraph styles.
  RunResult r = RunProgram({abiword, "--to=abw", "-o", abw, rtf_}, "", 120, dir_, {"HOME=" + dir_});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  ASSERT_TRUE(FileExists(abw)) << r.err;
  std::string doc = ReadFile(abw);
  std::vector<std::string> notes = Elements(doc, R"re(<foot\b[^>]*>([\s\S]*?)</foot>)re");
  EXPECT_EQ(notes, std::vector<std::string>(std::begin(kNotes), std::end(kNotes))) << doc;
  std::vector<std::string> h1 = Elements(doc, R"re(<p style="heading 1"[^>]*>([\s\S]*?)</p>)re");
  std::vector<std::string> h2 = Elements(doc, R"re(<p style="heading 2"[^>]*>([\s\S]*?)</p>)re");
  ASSERT_EQ(h1.size(), 1u) << doc;
  ASSERT_EQ(h2.size(), 1u) << doc;
  EXPECT_NE(h1[0].find("Greek letters"), std::string::npos) << h1[0];
  EXPECT_NE(h2[0].find("Polish names"), std::string::npos) << h2[0];
  std::string body = PlainText(std::regex_replace(doc, std::regex(R"re(<foot\b[\s\S]*?</foot>)re"), ""));
  EXPECT_NE(body.find("The letters αβγ; stand here"), std::string::npos) << body;
  EXPECT_NE(body.find("The city łódź follows."), std::string::npos) << body;
}

TEST_F(Readers, PandocFindsNotesHeadingsAndCharacters) {
  std::string pandoc = FindProgram("pandoc");
  SKIP_OR_FAIL_WITHOUT(!pandoc.empty(), "pandoc");
  RunResult r = RunProgram({pandoc, "-f", "rtf", "-t", "native", rtf_}, "", 120, dir_);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string native = std::regex_replace(r.out, std::regex(R"(\s+)"), " ");
  for (const char* piece : {
           R"(Header 1 ( "" , [] , [] ) [ Str "1." , Space , Str "Greek" , Space , Str "letters" ])",
           R"(Header 2 ( "" , [] , [] ) [ Str "1.1" , Space , Str "Polish" , Space , Str "names" ])",
           R"(Note [ Para [ Str "First" , Space , Str "note" , Space , Str "text." ] ])",
           R"(Note [ Para [ Str "Second" , Space , Str "note" , Space , Str "text." ] ])",
           // αβγ with its semicolon, and łódź with its ó (pandoc writes decimal escapes).
           R"(Str "\945\946\947;")",
           R"(Str "\322\243d\378")",
       })
    EXPECT_NE(native.find(piece), std::string::npos) << piece << "\n" << native;
  // The mark sits on the word before it and the full stop after it, as on LaTeX's page.
  EXPECT_NE(native.find(R"(Str "here" , Note)"), std::string::npos) << native;
  EXPECT_NE(native.find(R"(] ] , Str "." , Space , Str "The")"), std::string::npos) << native;
}

// The page number of the plain page style: LibreOffice's page style has a foot
// holding a page-number field, and no head.
TEST_F(Readers, LibreOfficeFindsThePageNumberInTheFoot) {
  std::optional<std::string> fodt = RtfToFlatOdtWithLibreOffice(rtf_);
  SKIP_OR_FAIL_WITHOUT(fodt.has_value(), "LibreOffice");
  std::smatch foot;
  ASSERT_TRUE(std::regex_search(*fodt, foot, std::regex(R"re(<style:footer>([\s\S]*?)</style:footer>)re"))) << *fodt;
  EXPECT_NE(foot[1].str().find("<text:page-number"), std::string::npos) << foot[1].str();
  EXPECT_EQ(fodt->find("<style:header>"), std::string::npos);
  // The number is in the foot only, not in the text.
  std::smatch body;
  ASSERT_TRUE(std::regex_search(*fodt, body, std::regex(R"re(<office:body>([\s\S]*)</office:body>)re")));
  EXPECT_EQ(body[1].str().find("text:page-number"), std::string::npos);
}

// AbiWord: a footer section holding its page-number field.
TEST_F(Readers, AbiWordFindsThePageNumberInTheFoot) {
  std::string abiword = FindProgram("abiword");
  SKIP_OR_FAIL_WITHOUT(!abiword.empty(), "AbiWord");
  std::string abw = dir_ + "/doc.abw";
  RunResult r = RunProgram({abiword, "--to=abw", "-o", abw, rtf_}, "", 120, dir_, {"HOME=" + dir_});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string doc = ReadFile(abw);
  std::smatch foot;
  ASSERT_TRUE(std::regex_search(doc, foot, std::regex(R"re(<section[^>]*type="footer"[^>]*>([\s\S]*?)</section>)re")))
      << doc;
  EXPECT_NE(foot[1].str().find("<field type=\"page_number\""), std::string::npos) << foot[1].str();
  EXPECT_EQ(doc.find("type=\"header\""), std::string::npos) << doc;
}

// pandoc keeps no heads or feet: the foot's number must not turn up in the text.
TEST_F(Readers, PandocKeepsTheFootOutOfTheText) {
  std::string pandoc = FindProgram("pandoc");
  SKIP_OR_FAIL_WITHOUT(!pandoc.empty(), "pandoc");
  RunResult r = RunProgram({pandoc, "-f", "rtf", "-t", "native", rtf_}, "", 120, dir_);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.out.find("PAGE"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Para [ Str \"1\" ]"), std::string::npos) << r.out;
  EXPECT_EQ(std::regex_replace(r.out, std::regex(R"(\s+)"), " ").find("[ Para [ Str \"1\""), std::string::npos)
      << r.out;
}

}  // namespace
