// One small document opened in three independent RTF readers: LibreOffice, AbiWord
// and pandoc's RTF reader. Each must find every footnote as a note, every heading as
// a heading, the characters beyond ASCII with the text around them intact, and the
// lists as lists, nested, with their labels and restarts, and the page number of the
// default page style in the foot where the reader keeps heads and feet; a form that
// only one reader understands fails here.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "converted_document.h"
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
    "\\begin{enumerate}\n"
    "\\item Outer one\n"
    "\\begin{enumerate}\\item Inner a\n\\item Inner b\n\\end{enumerate}\n"
    "\\item Outer two\n"
    "\\end{enumerate}\n"
    "\\begin{itemize}\\item Bullet one\\end{itemize}\n"
    "\\begin{enumerate}\\item Again one\\end{enumerate}\n"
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

// The start tags of the elements named tag that are open where text begins in xml,
// outermost first.
std::vector<std::string> OpenAround(const std::string& xml, const std::string& text, const std::string& tag) {
  std::vector<std::string> open;
  size_t at = xml.find(text);
  if (at == std::string::npos) return {"(text not found)"};
  std::regex re("<(/?)" + tag + R"re((?=[\s/>])[^>]*?(/?)>)re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.begin() + static_cast<long>(at), re);
       it != std::sregex_iterator(); ++it) {
    if ((*it)[2].length()) continue;  // an empty element
    if ((*it)[1].length()) {
      if (!open.empty()) open.pop_back();
    } else {
      open.push_back(it->str());
    }
  }
  return open;
}

// The value of an attribute in a start tag, empty when it has none.
std::string Attribute(const std::string& start_tag, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(start_tag, m, std::regex("\\b" + name + R"re(="([^"]*)")re"))) return "";
  return m[1].str();
}

class Readers : public ConvertedDocument {
 protected:
  void SetUp() override { Convert("papyrine-readers-", kDocument); }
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

TEST_F(Readers, LibreOfficeFindsNestedListsWithTheirLabelsAndRestarts) {
  std::optional<std::string> fodt = RtfToFlatOdtWithLibreOffice(rtf_);
  SKIP_OR_FAIL_WITHOUT(fodt.has_value(), "LibreOffice");
  const std::string& x = *fodt;
  std::vector<std::string> one = OpenAround(x, "Outer one", "text:list");
  std::vector<std::string> inner = OpenAround(x, "Inner a", "text:list");
  std::vector<std::string> two = OpenAround(x, "Outer two", "text:list");
  std::vector<std::string> bullet = OpenAround(x, "Bullet one", "text:list");
  std::vector<std::string> again = OpenAround(x, "Again one", "text:list");
  ASSERT_EQ(one.size(), 1u) << x;
  ASSERT_EQ(inner.size(), 2u) << "the inner list is a list in a list\n" << x;
  ASSERT_EQ(two.size(), 1u) << x;
  ASSERT_EQ(bullet.size(), 1u) << x;
  ASSERT_EQ(again.size(), 1u) << x;
  // The outer list goes on after the inner one; the next enumerate starts anew.
  std::string outer_id = Attribute(one[0], "xml:id");
  EXPECT_TRUE(two[0] == one[0] || (!outer_id.empty() && Attribute(two[0], "text:continue-list") == outer_id))
      << one[0] << "\n"
      << two[0];
  EXPECT_EQ(Attribute(again[0], "text:continue-list"), "") << again[0];
  EXPECT_EQ(Attribute(again[0], "text:continue-numbering"), "") << again[0];
  EXPECT_NE(Attribute(again[0], "text:style-name"), Attribute(one[0], "text:style-name"));
  // Each list's style holds LaTeX's label for the level its items are on.
  auto level_style = [&](const std::string& list_tag, int level) {
    std::string name = Attribute(list_tag, "text:style-name");
    size_t at = x.find("<text:list-style style:name=\"" + name + "\"");
    if (at == std::string::npos) return std::string("(no style " + name + ")");
    std::smatch m;
    std::string style = x.substr(at, x.find("</text:list-style>", at) - at);
    std::regex re("<text:list-level-style-\\w+ text:level=\"" + std::to_string(level) + "\"[^>]*>");
    return std::regex_search(style, m, re) ? m.str() : std::string("(no level)");
  };
  std::string first = level_style(one[0], 1);
  EXPECT_EQ(Attribute(first, "style:num-format"), "1") << first;
  EXPECT_EQ(Attribute(first, "style:num-suffix"), ".") << first;
  std::string nested = level_style(inner[0], 2);
  EXPECT_EQ(Attribute(nested, "style:num-format"), "a") << nested;
  EXPECT_EQ(Attribute(nested, "style:num-prefix"), "(") << nested;
  EXPECT_EQ(Attribute(nested, "style:num-suffix"), ")") << nested;
  EXPECT_EQ(Attribute(level_style(bullet[0], 1), "text:bullet-char"), "\u2022") << level_style(bullet[0], 1);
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

TEST_F(Readers, AbiWordFindsNestedListsWithTheirIds) {
  std::string abiword = FindProgram("abiword");
  SKIP_OR_FAIL_WITHOUT(!abiword.empty(), "AbiWord");
  std::string abw = dir_ + "/doc.abw";
  RunResult r = RunProgram({abiword, "--to=abw", "-o", abw, rtf_}, "", 120, dir_, {"HOME=" + dir_});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string doc = ReadFile(abw);
  // The list paragraph that holds text: its level, list id and kind of list.
  struct Item {
    std::string level, id, style;
  };
  auto item = [&](const std::string& text) {
    std::vector<std::string> open = OpenAround(doc, text, "p");
    if (open.empty()) return Item{"(none)", "", ""};
    std::smatch m;
    std::string style =
        std::regex_search(open.back(), m, std::regex("list-style:([^;\"]*)")) ? m[1].str() : std::string();
    return Item{Attribute(open.back(), "level"), Attribute(open.back(), "listid"), style};
  };
  Item one = item("Outer one"), a = item("Inner a"), b = item("Inner b"), two = item("Outer two");
  Item bullet = item("Bullet one"), again = item("Again one");
  EXPECT_EQ(one.level, "0");
  EXPECT_EQ(a.level, "1");
  EXPECT_EQ(two.level, "0");
  EXPECT_FALSE(one.id.empty() || one.id == "0") << "Outer one is no list item";
  EXPECT_EQ(two.id, one.id) << "the outer list goes on after the inner one";
  EXPECT_EQ(b.id, a.id);
  EXPECT_NE(a.id, one.id);
  EXPECT_NE(again.id, one.id) << "each enumerate is a list of its own";
  EXPECT_EQ(one.style, "Numbered List");
  EXPECT_EQ(again.style, "Numbered List");
  EXPECT_EQ(bullet.style, "Bullet List");
  EXPECT_EQ(a.style, "Lower Case List");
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

TEST_F(Readers, PandocFindsNestedListsWithTheirLabelsAndRestarts) {
  std::string pandoc = FindProgram("pandoc");
  SKIP_OR_FAIL_WITHOUT(!pandoc.empty(), "pandoc");
  RunResult r = RunProgram({pandoc, "-f", "rtf", "-t", "native", rtf_}, "", 120, dir_);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string native = std::regex_replace(r.out, std::regex(R"(\s+)"), " ");
  // pandoc 2.17 starts a new list where an item follows a nested list, so the outer
  // list's second item is not asked for here.
  for (const char* piece : {
           R"(OrderedList ( 1 , Decimal , Period ) [ [ Para [ Str "Outer" , Space , Str "one" ] , )"
           R"(OrderedList ( 1 , LowerAlpha , )",
           R"([ [ Para [ Str "Inner" , Space , Str "a" ] ] , [ Para [ Str "Inner" , Space , Str "b" ] ] ])",
           R"(BulletList [ [ Para [ Str "Bullet" , Space , Str "one" ] ] ])",
           R"(OrderedList ( 1 , Decimal , Period ) [ [ Para [ Str "Again" , Space , Str "one" ] ] ])",
       })
    EXPECT_NE(native.find(piece), std::string::npos) << piece << "\n" << native;
  // The printed labels are the reader's, not text of the items.
  EXPECT_EQ(native.find(R"(Str "1.")"), native.find(R"(Str "1." , Space , Str "Greek")")) << native;
  EXPECT_EQ(native.find(R"x(Str "(a)")x"), std::string::npos) << native;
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
