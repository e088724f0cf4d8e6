// One document per babel language, printed by a real LaTeX run on 1 March 2026 (the
// fixtures and their make script are in tests/fixtures/languages/): converted on the
// same day and opened in LibreOffice, each term, the date, the chapter and appendix
// headings and the caption labels read as LaTeX printed them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

const char* const kEpoch = "SOURCE_DATE_EPOCH=1772366400";

// The non-empty lines of a text, with their blanks (no-break spaces too) squeezed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&]() {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    bool blank = c == ' ' || c == '\t' || c == '\f';
    // U+00A0 (LaTeX's ~), the spaces U+2000 to U+200A and U+202F (French's thin space)
    auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; };
    if (byte(i) == 0xC2 && byte(i + 1) == 0xA0) {
      blank = true;
      i++;
    } else if (byte(i) == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) <= 0x8A || byte(i + 2) == 0xAF)) {
      blank = true;
      i += 2;
    }
    if (c == '\n' || c == '\r') {
      flush();
    } else if (blank) {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  flush();
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& l : lines)
    if (l == want) return true;
  return false;
}

bool HasLineStarting(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& l : lines)
    if (l.rfind(want, 0) == 0) return true;
  return false;
}

class Languages : public ::testing::TestWithParam<const char*> {};

TEST_P(Languages, TermsAndDateReadAsLatexPrintedThem) {
  std::string doc = std::string("terms-") + GetParam();
  std::string fixtures = std::string(FIXTURES_DIR) + "/languages/";
  std::vector<std::string> latex = Lines(ReadFile(fixtures + doc + ".latex.txt"));
  // LaTeX's page: "Chapter 1", "One", "Terms:", the terms, "Date: ...", the captions,
  // "Appendix A", "Extra".
  size_t terms = 0, date = 0;
  for (size_t i = 0; i < latex.size(); i++) {
    if (latex[i].rfind("Terms", 0) == 0) terms = i;
    if (latex[i].rfind("Date", 0) == 0) date = i;
  }
  ASSERT_GT(date, terms + 10) << doc;

  std::string dir = MakeTempDir("papyrine-lang-");
  WriteFile(dir + "/" + doc + ".tex", ReadFile(fixtures + doc + ".tex"));
  WriteFile(dir + "/" + doc + ".aux", ReadFile(fixtures + doc + ".aux"));
  RunResult r = RunProgram({PAPYRINE_BIN, "-P", CFG_DIR, doc + ".tex"}, "", 60, dir, {kEpoch});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
  std::string rtf_path = dir + "/" + doc + ".rtf";
  ASSERT_EQ(CheckRtf(ReadFile(rtf_path)), "");
  std::optional<std::string> text = RtfToTextWithLibreOffice(rtf_path);
  SKIP_OR_FAIL_WITHOUT(text.has_value(), "LibreOffice");
  std::vector<std::string> page = Lines(*text);

  // French's \partname is the lower-case word of its heading "Premi\u00e8re partie",
  // which papyrine does not write; the heading keeps "Partie".
  size_t first = std::string(GetParam()) == "french" ? terms + 2 : terms + 1;
  for (size_t i = first; i < date; i++) EXPECT_TRUE(HasLine(page, latex[i])) << latex[i] << "\n" << *text;
  std::string day = latex[date].substr(latex[date].find(':') + 1);
  while (!day.empty() && day.front() == ' ') day.erase(0, 1);
  std::string joined;
  for (const std::string& l : page) joined += l + "\n";
  EXPECT_NE(joined.find(day), std::string::npos) << day << "\n" << *text;
  // "Kapitel 1" above the first chapter's title, "Anhang A" above the appendix's.
  EXPECT_TRUE(HasLine(page, latex[0])) << latex[0] << "\n" << *text;
  for (size_t i = date + 1; i + 1 < latex.size(); i++) {
    if (latex[i + 1] == "Extra") {
      EXPECT_TRUE(HasLine(page, latex[i])) << latex[i] << "\n" << *text;
    }
  }
  // The caption labels: "Abbildung 1.1", "Tabelle 1.1" (the separator after them is
  // the class's, not the language's).
  int captions = 0;
  for (size_t i = date + 1; i < latex.size(); i++) {
    size_t at = latex[i].find(" 1.1");
    if (at == std::string::npos) continue;
    captions++;
    EXPECT_TRUE(HasLineStarting(page, latex[i].substr(0, at + 4))) << latex[i] << "\n" << *text;
  }
  EXPECT_EQ(captions, 2) << doc;
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Babel, Languages,
                         ::testing::Values("english", "british", "ngerman", "austrian", "nswissgerman", "french",
                                           "spanish", "italian", "portuguese", "brazilian", "dutch", "polish", "czech",
                                           "russian"));

}  // namespace
