// Documents in latin1, KOI8-R and UTF-8 are converted and opened in LibreOffice,
// whose plain-text export must give back exactly the document's text as Unicode.

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "run.h"

namespace {

// The 8-bit documents name their encoding with inputenc; the UTF-8 one names
// none and is recognised.
struct Document {
  // This is also the stem of the .tex, .rtf and .txt names and the test's name suffix, so it must
  // hold only characters GoogleTest accepts there: letters, digits and underscores.
  const char* file;     // in tests/fixtures/enc
  const char* charset;  // as iconv names it
};

const Document kDocuments[] = {
    {"latin1", "ISO-8859-1"},
    {"koi8r", "KOI8-R"},
    {"utf8", "UTF-8"},
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would show the struct's
// raw bytes.
void PrintTo(const Document& d, std::ostream* os) { *os << d.file; }

// Converts in a single iconv call and returns an empty string on failure, which the test's check
// on the expected text turns into a test failure.
std::string ToUtf8(const std::string& text, const char* charset) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  // A character takes at least one input byte and at most four in UTF-8, so the output cannot run
  // out of room.
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  char* op = out.data();
  size_t il = text.size(), ol = out.size();
  size_t r = iconv(cd, &in, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "";
  // iconv lowers ol by what it writes, so size minus ol is the length produced.
  out.resize(out.size() - ol);
  return out;
}

// The text between \begin{document} and \end{document}, blanks at both ends cut.
std::string Body(const std::string& tex) {
  const std::string begin = "\\begin{document}";
  size_t from = tex.find(begin);
  size_t to = tex.find("\\end{document}");
  if (from == std::string::npos || to == std::string::npos) return "";
  return tex.substr(from + begin.size(), to - from - begin.size());
}

// The byte order mark goes first: left in place, it would count as a non-blank and shield the
// blanks behind it.
std::string Trim(std::string s) {
  const std::string bom = "\xEF\xBB\xBF";
  if (s.compare(0, bom.size(), bom) == 0) s.erase(0, bom.size());
  size_t a = s.find_first_not_of(" \n\r\t");
  size_t b = s.find_last_not_of(" \n\r\t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

class LibreOfficeText : public ::testing::TestWithParam<Document> {};

TEST_P(LibreOfficeText, ShowsTheDocumentsCharacters) {
  const Document& doc = GetParam();
  std::string soffice = FindProgram("soffice");
  if (soffice.empty()) {
    if (ToolsRequired()) FAIL() << "LibreOffice (soffice) is not installed";
    GTEST_SKIP() << "LibreOffice (soffice) is not installed; skipping";
  }
  std::string dir = MakeTempDir("papyrine-enc-");
  std::string name = std::string(doc.file) + ".tex";
  std::string tex = ReadFile(std::string(FIXTURES_DIR) + "/enc/" + name);
  ASSERT_FALSE(tex.empty());
  WriteFile(dir + "/" + name, tex);

  RunResult r = RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/enc/cfg", name}, "", 60, dir);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string rtf = ReadFile(dir + "/" + doc.file + ".rtf");
  ASSERT_FALSE(rtf.empty());
  // A profile inside the temporary directory keeps this run apart from any LibreOffice already
  // open under the user's own profile.
  RunResult lo = RunProgram({soffice, "--headless", "-env:UserInstallation=file://" + dir + "/profile", "--convert-to",
                             "txt:Text", "--outdir", dir + "/out", dir + "/" + doc.file + ".rtf"},
                            "", 300, dir);
  ASSERT_FALSE(lo.timed_out) << "LibreOffice did not finish";
  ASSERT_TRUE(lo.exited && lo.status == 0) << lo.err;
  std::string text = ReadFile(dir + "/out/" + doc.file + ".txt");
  ASSERT_FALSE(text.empty()) << lo.out << lo.err;

  // Body can search the raw bytes because its markers are ASCII, which all three charsets encode
  // alike; only the cut-out text is then converted.
  std::string expected = Trim(ToUtf8(Body(tex), doc.charset));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Trim(text), expected) << rtf;
  if (!HasFailure()) RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Encodings, LibreOfficeText, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<Document>& info) { return std::string(info.param.file); });

}  // namespace
