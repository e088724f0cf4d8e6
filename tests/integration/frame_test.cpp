// The two sample documents of LaTeX's base distribution convert, and LibreOffice
// shows their headings and paragraphs in order.

#include <gtest/gtest.h>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

// Asks kpsewhich first, then tries two usual install directories; an empty result means that the
// sample was not found.
std::string FindTexSample(const std::string& name) {
  std::string kpsewhich = FindProgram("kpsewhich");
  if (!kpsewhich.empty()) {
    RunResult r = RunProgram({kpsewhich, name});
    // Only the first output line is the path; the status and existence checks below reject an
    // empty or stale answer.
    std::string path = r.out.substr(0, r.out.find('\n'));
    if (r.status == 0 && FileExists(path)) return path;
  }
  for (const char* dir : {"/usr/share/texlive/texmf-dist/tex/latex/base/", "/usr/share/texmf/tex/latex/base/"})
    if (FileExists(std::string(dir) + name)) return std::string(dir) + name;
  return "";
}

// Collapses runs of white space so that line breaks chosen by the word processor do
// not matter; the narrow and no-break spaces it shows doubled blanks with count too.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    unsigned char u1 = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    unsigned char u2 = i + 2 < s.size() ? static_cast<unsigned char>(s[i + 2]) : 0;
    // E2 80 80 to E2 80 8A encode U+2000 to U+200A. Continuation bytes start at 0x80, so in valid
    // UTF-8 the upper bound is enough.
    if (static_cast<unsigned char>(c) == 0xE2 && u1 == 0x80 && u2 <= 0x8A) {
      i += 2;
      c = ' ';
    } else if (static_cast<unsigned char>(c) == 0xC2 && u1 == 0xA0) {
      i += 1;
      c = ' ';
    } else if (static_cast<unsigned char>(c) == 0xEF && u1 == 0xBB && u2 == 0xBF) {
      // A byte order mark vanishes instead of becoming a blank. The loop's own increment passes
      // the third byte, so two are skipped here.
      i += 2;
      continue;
    }
    bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space) {
      // A blank is added only after a non-blank, so leading ones vanish and a run shrinks to one:
      // "a \n b" becomes "a b".
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The passages are matched against squeezed text, so they must be written with single plain
// blanks.
struct Sample {
  const char* file;
  std::vector<const char*> in_order;
};

class SampleDocuments : public ::testing::TestWithParam<Sample> {};

TEST_P(SampleDocuments, ConvertAndOpenInLibreOffice) {
  const Sample& s = GetParam();
  std::string source = FindTexSample(s.file);
  SKIP_OR_FAIL_WITHOUT(!source.empty(), std::string("TeX Live's ") + s.file);
  std::string dir = MakeTempDir("papyrine-sample-");
  WriteFile(dir + "/" + s.file, ReadFile(source));
  RunResult r = RunProgram({PAPYRINE_BIN, s.file}, "", 60, dir);
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  // Drops the four characters of ".tex": "sample2e.tex" has 12, so 8 remain before ".rtf" is
  // added.
  std::string rtf_path = dir + "/" + std::string(s.file).substr(0, std::string(s.file).size() - 4) + ".rtf";
  std::string rtf = ReadFile(rtf_path);
  EXPECT_EQ(CheckRtf(rtf), "");
  std::optional<std::string> text = RtfToTextWithLibreOffice(rtf_path);
  SKIP_OR_FAIL_WITHOUT(text.has_value(), "LibreOffice");
  std::string squeezed = Squeeze(*text);
  size_t pos = 0;
  for (const char* want : s.in_order) {
    size_t at = squeezed.find(want, pos);
    // This must stop the test, since npos plus a length would wrap round to a meaningless start
    // for the next search.
    ASSERT_NE(at, std::string::npos) << "missing or out of order: <" << want << ">\n" << squeezed;
    // The next search starts behind this match, which enforces the order: "An Example Document"
    // found at 0 moves pos to 19.
    pos = at + strlen(want);
  }
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    TexLive, SampleDocuments,
    ::testing::Values(Sample{"sample2e.tex",
                             {"An Example Document", "Leslie Lamport", "This is an example input file.",
                              "1. Ordinary Text", "The ends of words and sentences are marked by spaces.",
                              "One or more blank lines denote the end of a paragraph.", "Dashes come in three sizes",
                              "2. Displayed Text", "Text is displayed by indenting it from the left margin."}},
                      Sample{"small2e.tex",
                             {"1. Simple Text", "Words are separated by one or more spaces.",
                              "Emphasized text is typed like this: this is emphasized.", "1.1 A Warning or Two",
                              "If you get too much space after a mid-sentence period", "$ & # % _ { and }."}}),
    [](const ::testing::TestParamInfo<Sample>& info) {
      // GoogleTest allows no dot in a test name, so "small2e.tex" is cut to "small2e".
      std::string n = info.param.file;
      return n.substr(0, n.find('.'));
    });

}  // namespace
