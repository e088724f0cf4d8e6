// What Word and LibreOffice read from the document frame: every character of the
// 8-bit code pages, the page shape, columns, two-sided headers, the date of
// \today and the document's language, checked in LibreOffice headless.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

std::string FindOffice() {
  std::string soffice = FindProgram("soffice");
  return soffice.empty() ? FindProgram("libreoffice") : soffice;
}

// Converts every file of rtfs (in dir) to format with one LibreOffice run.
bool ConvertAll(const std::string& soffice, const std::string& dir, const std::vector<std::string>& rtfs,
                const std::string& format) {
  std::vector<std::string> argv = {soffice,        "-env:UserInstallation=file://" + dir + "/profile",
                                   "--headless",   "--norestore",
                                   "--convert-to", format,
                                   "--outdir",     dir + "/out"};
  for (const std::string& r : rtfs) argv.push_back(dir + "/" + r);
  RunResult r = RunProgram(argv, "", 300, dir);
  EXPECT_TRUE(r.exited && r.status == 0) << r.err << r.out;
  return r.exited && r.status == 0;
}

std::optional<char32_t> ToUnicode(const char* from, unsigned char byte) {
  iconv_t cd = iconv_open("UTF-32LE", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  size_t il = 1, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || il != 0 || sizeof out - ol != 4) return std::nullopt;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

std::u32string FromUtf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t u = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
    for (int k = 1; k <= n && i + k < s.size(); k++) u = u << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += u;
    i += n + 1;
  }
  return out;
}

std::string Hex(unsigned v) {
  char b[12];
  std::snprintf(b, sizeof b, "%04X", v);
  return b;
}

struct CodePage {
  const char* option;   // inputenc's name
  const char* charset;  // iconv's name
  bool cyrillic = false;
};

const CodePage kCodePages[] = {
    {"applemac", "MACINTOSH"},
    {"cp437", "IBM437"},
    {"cp437de", "IBM437"},
    {"cp850", "IBM850"},
    {"cp852", "IBM852"},
    {"cp865", "IBM865"},
    {"decmulti", "DEC-MCS"},
    {"cp1250", "CP1250"},
    {"cp1252", "CP1252"},
    {"latin1", "ISO-8859-1"},
    {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"},
    {"latin4", "ISO-8859-4"},
    {"latin5", "ISO-8859-9"},
    {"latin9", "ISO-8859-15"},
    {"cp1251", "CP1251", true},
    {"cp855", "IBM855", true},
    {"cp866", "IBM866", true},
    {"koi8-r", "KOI8-R", true},
    {"koi8-u", "KOI8-U", true},
    {"macukr", "MACUKRAINIAN", true},
    {"maccyr", "MAC-CYRILLIC", true},
};

// Bytes written as another character on purpose, and that character.
const std::map<std::pair<std::string, int>, char32_t> kDeliberate = {
    {{"applemac", 0xDB}, 0x00A4}, {{"cp437de", 0xE1}, 0x00DF}, {{"cp437", 0xE1}, 0x03B2}, {{"cp865", 0xE1}, 0x03B2},
    {{"cp437", 0xE6}, 0x03BC},    {{"cp437de", 0xE6}, 0x03BC}, {{"cp865", 0xE6}, 0x03BC}, {{"cp850", 0xE6}, 0x03BC},
    {{"cp437", 0xED}, 0x2205},    {{"cp437de", 0xED}, 0x2205}, {{"cp865", 0xED}, 0x2205}, {{"cp850", 0xF2}, 0x21D4},
    {{"cp437", 0xF9}, 0x00B7},    {{"cp437de", 0xF9}, 0x00B7}, {{"cp865", 0xF9}, 0x00B7}, {{"cp850", 0xEE}, 0x2014},
    {{"cp852", 0xF2}, 0x00B8},    {{"maccyr", 0xFF}, 0x20AC},  // glibc's table predates Apple's euro sign
};

// The characters of one code page that a document can show, in byte order:
// control characters, the no-break space and the soft hyphen left out.
std::vector<std::pair<int, char32_t>> Characters(const CodePage& cp) {
  std::vector<std::pair<int, char32_t>> out;
  for (int b = 0x80; b <= 0xFF; b++) {
    std::optional<char32_t> u = ToUnicode(cp.charset, static_cast<unsigned char>(b));
    auto d = kDeliberate.find({cp.option, b});
    if (d != kDeliberate.end()) u = d->second;
    if (!u || *u < 0xA1 || *u == 0xAD) continue;
    // The Cyrillic pages write the bullet operator as the bullet of code page 1251.
    if (*u == 0x2219 && cp.cyrillic) u = 0x2022;
    out.push_back({b, *u});
  }
  return out;
}

TEST(ReaderFrame, EveryCharacterOfEveryCodePageArrivesInLibreOffice) {
  std::string soffice = FindOffice();
  SKIP_OR_FAIL_WITHOUT(!soffice.empty(), "LibreOffice");
  std::string dir = MakeTempDir("papyrine-codepages-");
  std::vector<std::string> rtfs;
  for (const CodePage& cp : kCodePages) {
    // One character a line, so that a lost one cannot hide among its neighbours.
    std::string tex =
        "\\documentclass{article}\n\\usepackage[" + std::string(cp.option) + "]{inputenc}\n\\begin{document}\n";
    for (auto [b, u] : Characters(cp)) {
      tex += "x";
      tex += static_cast<char>(b);
      tex += "\n\n";
    }
    tex += "\\end{document}\n";
    std::string name = std::string("cp_") + cp.option;
    WriteFile(dir + "/" + name + ".tex", tex);
    RunResult r = RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/enc/cfg", name + ".tex"}, "", 60, dir);
    ASSERT_TRUE(r.exited && r.status == 0) << cp.option << ": " << r.err;
    EXPECT_EQ(r.err.find("no character"), std::string::npos) << cp.option << ": " << r.err;
    EXPECT_EQ(CheckRtf(ReadFile(dir + "/" + name + ".rtf")), "") << cp.option;
    rtfs.push_back(name + ".rtf");
  }
  ASSERT_TRUE(ConvertAll(soffice, dir, rtfs, "txt:Text (encoded):UTF8"));
  for (const CodePage& cp : kCodePages) {
    SCOPED_TRACE(cp.option);
    std::string name = std::string("cp_") + cp.option;
    std::u32string text = FromUtf8(ReadFile(dir + "/out/" + name + ".txt"));
    std::vector<std::u32string> lines;
    std::u32string line;
    for (char32_t c : text) {
      if (c == U'\n' || c == U'\r') {
        if (!line.empty()) lines.push_back(line);
        line.clear();
      } else if (c != 0xFEFF) {
        line += c;
      }
    }
    if (!line.empty()) lines.push_back(line);
    std::vector<std::pair<int, char32_t>> want = Characters(cp);
    ASSERT_EQ(lines.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      std::u32string expected = U"x";
      expected += want[i].second;
      EXPECT_EQ(lines[i] == expected, true)
          << "byte " << Hex(want[i].first) << " should be U+" << Hex(want[i].second) << ", LibreOffice has U+"
          << (lines[i].size() > 1 ? Hex(lines[i][1]) : std::string("(nothing)"));
    }
  }
  if (!HasFailure()) RemoveTree(dir);
}

// ---------------------------------------------------------------------------
// Three documents in LibreOffice's flat ODT: a Latin-2 text, a two-sided
// two-column landscape report with its heads, and a German document dated by
// \today.

// The value of attribute name in the XML start tag that begins at `at`.
std::string AttributeAt(const std::string& xml, size_t at, const std::string& name) {
  size_t end = xml.find('>', at);
  std::string tag = xml.substr(at, end - at);
  size_t a = tag.find(" " + name + "=\"");
  if (a == std::string::npos) return "";
  a += name.size() + 3;
  return tag.substr(a, tag.find('"', a) - a);
}

// The text of an XML fragment: tags dropped, entities and no-break spaces as plain text.
std::string PlainText(const std::string& xml) {
  std::string out;
  for (size_t i = 0; i < xml.size(); i++) {
    if (xml[i] == '<') {
      size_t end = xml.find('>', i);
      if (xml.compare(i, 7, "<text:s") == 0 || xml.compare(i, 9, "<text:tab") == 0) out += ' ';
      i = end;
    } else if (xml.compare(i, 2, "\xC2\xA0") == 0) {
      out += ' ';
      i++;
    } else if (xml.compare(i, 5, "&amp;") == 0) {
      out += '&';
      i += 4;
    } else {
      out += xml[i];
    }
  }
  return out;
}

// The language of the text of the first paragraph that holds needle, following
// the paragraph's style to its parents and to the default style.
std::string LanguageOfParagraphWith(const std::string& fodt, const std::string& needle) {
  size_t hit = fodt.find(needle, fodt.find("<office:body"));
  if (hit == std::string::npos) return "(no such paragraph)";
  size_t p = fodt.rfind("<text:p", hit);
  std::string style = AttributeAt(fodt, p, "text:style-name");
  for (int depth = 0; depth < 10 && !style.empty(); depth++) {
    size_t def = fodt.find("<style:style style:name=\"" + style + "\"");
    if (def == std::string::npos) break;
    size_t end = fodt.find("</style:style>", def);
    size_t props = fodt.find("<style:text-properties", def);
    if (props != std::string::npos && props < end) {
      std::string lang = AttributeAt(fodt, props, "fo:language");
      if (!lang.empty()) return lang;
    }
    style = AttributeAt(fodt, def, "style:parent-style-name");
  }
  size_t def = fodt.find("<style:default-style style:family=\"paragraph\"");
  size_t props = fodt.find("<style:text-properties", def);
  return def == std::string::npos ? "" : AttributeAt(fodt, props, "fo:language");
}

double Inches(const std::string& length) {
  double v = std::atof(length.c_str());
  if (length.find("cm") != std::string::npos) return v / 2.54;
  if (length.find("mm") != std::string::npos) return v / 25.4;
  return v;
}

struct FrameDocuments : ::testing::Test {
  std::string soffice, dir;

  void SetUp() override { soffice = FindOffice(); }

  // Converts name.tex (written from tex) to RTF and then to flat ODT.
  std::string Convert(const std::string& name, const std::string& tex, const std::vector<std::string>& env = {}) {
    WriteFile(dir + "/" + name + ".tex", tex);
    RunResult r = RunProgram({PAPYRINE_BIN, name + ".tex"}, "", 60, dir, env);
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    std::string rtf = ReadFile(dir + "/" + name + ".rtf");
    EXPECT_EQ(CheckRtf(rtf), "") << name;
    return rtf;
  }
};

TEST_F(FrameDocuments, Latin2TwoSidedLandscapeReportAndGermanDateInLibreOffice) {
  SKIP_OR_FAIL_WITHOUT(!soffice.empty(), "LibreOffice");
  dir = MakeTempDir("papyrine-frame-");

  // A Polish, Czech and Hungarian text in ISO 8859-2, and accents written as commands.
  // (A literal ends after an escape that a hex digit would follow.)
  const std::string latin2_body =
      "Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1.\n\n"
      "P\xF8\xEDli\xB9 \xBE"
      "lu\xBBou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
      "belsk\xE9 \xF3"
      "dy.\n\n"
      "\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p.\n\n";
  Convert("latin2", "\\documentclass{article}\n\\usepackage[latin2]{inputenc}\n\\begin{document}\n" + latin2_body +
                        "\\v{s}\\'{c}\\H{o}\\k{a}\\r{u}\\u{a}\\={e}\\.{z}\\v{C}\n\\end{document}\n");
  Convert("report",
          "\\documentclass[twoside,twocolumn,landscape]{report}\n\\usepackage{fancyhdr}\n\\pagestyle{fancy}\n"
          "\\fancyhf{}\n\\fancyhead[LE]{Even head}\n\\fancyhead[RO]{Odd head}\n\\fancyfoot[C]{\\thepage}\n"
          "\\begin{document}\n\\chapter{One}\nSome text in two columns.\n\\end{document}\n");
  Convert("german",
          "\\documentclass{article}\n\\usepackage[ngerman]{babel}\n\\begin{document}\nHeute ist \\today.\n"
          "\\end{document}\n",
          {"SOURCE_DATE_EPOCH=1797953400"});
  ASSERT_TRUE(ConvertAll(soffice, dir, {"latin2.rtf", "report.rtf", "german.rtf"}, "fodt"));

  // Every character of the Latin-2 source, and the accented letters, in the text.
  std::string latin2 = ReadFile(dir + "/out/latin2.fodt");
  std::string text = PlainText(latin2.substr(latin2.find("<office:body")));
  for (const char* want : {"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144.",
                           "P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD k\u016F\u0148 \u00FAp\u011Bl "
                           "\u010F\u00E1belsk\u00E9 \u00F3dy.",
                           "\u00C1rv\u00EDzt\u0171r\u0151 t\u00FCk\u00F6rf\u00FAr\u00F3g\u00E9p.",
                           "\u0161\u0107\u0151\u0105\u016F\u0103\u0113\u017C\u010C"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

  // The landscape page is wider than high, has two columns, and a left and a right head.
  std::string report = ReadFile(dir + "/out/report.fodt");
  size_t layout = report.find("<style:page-layout-properties fo:page-width");
  ASSERT_NE(layout, std::string::npos);
  double width = Inches(AttributeAt(report, layout, "fo:page-width"));
  double height = Inches(AttributeAt(report, layout, "fo:page-height"));
  EXPECT_GT(width, height);
  EXPECT_NEAR(width, 11.0, 0.01);  // letter paper, exactly
  EXPECT_NEAR(height, 8.5, 0.01);
  // LibreOffice reads the columns of an RTF section into a text section that
  // holds the whole body (never into the page style): either counts.
  std::string count;
  size_t layout_end = report.find("</style:page-layout-properties>", layout);
  size_t columns = report.find("<style:columns", layout);
  if (columns < layout_end) count = AttributeAt(report, columns, "fo:column-count");
  size_t section = report.find("<text:section ", report.find("<office:body"));
  if (count.empty() && section != std::string::npos) {
    std::string name = AttributeAt(report, section, "text:style-name");
    size_t def = report.find("<style:style style:name=\"" + name + "\" style:family=\"section\"");
    size_t cols = report.find("<style:columns", def);
    if (def != std::string::npos && cols < report.find("</style:style>", def))
      count = AttributeAt(report, cols, "fo:column-count");
    EXPECT_NE(report.find("Some text in two columns", section), std::string::npos);
  }
  EXPECT_EQ(count, "2");
  size_t master = report.find("<office:master-styles>");
  size_t left = report.find("<style:header-left>", master);
  size_t right = report.find("<style:header>", master);
  ASSERT_NE(left, std::string::npos);
  ASSERT_NE(right, std::string::npos);
  EXPECT_NE(PlainText(report.substr(left, report.find("</style:header-left>", left) - left)).find("Even head"),
            std::string::npos);
  EXPECT_NE(PlainText(report.substr(right, report.find("</style:header>", right) - right)).find("Odd head"),
            std::string::npos);
  EXPECT_NE(report.find("<style:footer-left>", master), std::string::npos);

  // Today in German, in a German paragraph.
  std::string german = ReadFile(dir + "/out/german.fodt");
  EXPECT_NE(PlainText(german.substr(german.find("<office:body"))).find("Heute ist 22. Dezember 2026."),
            std::string::npos);
  EXPECT_EQ(LanguageOfParagraphWith(german, "Heute"), "de");
  EXPECT_EQ(LanguageOfParagraphWith(latin2, "Za"), "en");
  // The default paragraph style has the document's font, not the first of the font table.
  size_t standard = german.find("<style:style style:name=\"Standard\"");
  ASSERT_NE(standard, std::string::npos);
  EXPECT_EQ(AttributeAt(german, german.find("<style:text-properties", standard), "style:font-name"), "Times New Roman");
  if (!HasFailure()) RemoveTree(dir);
}

}  // namespace
