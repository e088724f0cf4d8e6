// A real cover letter in the letter class opens in LibreOffice laid out as a letter:
// the sender's address right-aligned above the date, the recipient left-aligned,
// every body paragraph, and the closing with the signature lines right-aligned.
// The layout is read from LibreOffice's own flat document (paragraph styles and
// their alignment), not from our RTF.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

struct Paragraph {
  std::string align;  // LibreOffice's fo:text-align: "start", "end", "center", "justify" or ""
  std::string text;
};

std::string DecodeXmlText(const std::string& xml) {
  std::string out;
  for (size_t i = 0; i < xml.size(); i++) {
    if (xml[i] == '<') {
      size_t end = xml.find('>', i);
      if (end == std::string::npos) break;
      std::string tag = xml.substr(i, end - i + 1);
      if (tag.rfind("<text:s", 0) == 0 && (tag.size() == 9 || tag[7] == ' ')) out += ' ';
      if (tag.rfind("<text:tab", 0) == 0 || tag.rfind("<text:line-break", 0) == 0) out += ' ';
      i = end;
    } else if (xml[i] == '&') {
      size_t end = xml.find(';', i);
      std::string ent = xml.substr(i, end - i + 1);
      out += ent == "&amp;"    ? "&"
             : ent == "&lt;"   ? "<"
             : ent == "&gt;"   ? ">"
             : ent == "&apos;" ? "'"
             : ent == "&quot;" ? "\""
                               : ent;
      i = end;
    } else {
      out += xml[i];
    }
  }
  // One blank for every run of white space, the no-break and sized spaces included.
  std::string squeezed;
  for (size_t i = 0; i < out.size(); i++) {
    bool space = out[i] == ' ' || out[i] == '\n' || out[i] == '\t';
    unsigned char u0 = static_cast<unsigned char>(out[i]);
    unsigned char u1 = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0;
    unsigned char u2 = i + 2 < out.size() ? static_cast<unsigned char>(out[i + 2]) : 0;
    if (u0 == 0xC2 && u1 == 0xA0) {  // no-break space
      space = true;
      i += 1;
    } else if (u0 == 0xE2 && u1 == 0x80 && u2 <= 0x8A) {  // the sized spaces of \, and the like
      space = true;
      i += 2;
    }
    if (space) {
      if (!squeezed.empty() && squeezed.back() != ' ') squeezed += ' ';
    } else {
      squeezed += out[i];
    }
  }
  while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

// The value of attribute name in the start tag tag, or "".
std::string Attribute(const std::string& tag, const std::string& name) {
  size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  return tag.substr(at, tag.find('"', at) - at);
}

// The paragraphs of a flat ODT file in order, each with the alignment of its style.
std::vector<Paragraph> ReadParagraphs(const std::string& fodt) {
  std::map<std::string, std::string> align;
  for (size_t at = fodt.find("<style:style "); at != std::string::npos; at = fodt.find("<style:style ", at + 1)) {
    size_t end = fodt.find("</style:style>", at);
    std::string tag = fodt.substr(at, fodt.find('>', at) - at + 1);
    if (end == std::string::npos || Attribute(tag, "style:family") != "paragraph") continue;
    std::string body = fodt.substr(at, end - at);
    size_t props = body.find("<style:paragraph-properties");
    if (props != std::string::npos)
      align[Attribute(tag, "style:name")] =
          Attribute(body.substr(props, body.find('>', props) - props), "fo:text-align");
  }
  std::vector<Paragraph> out;
  size_t text_at = fodt.find("<office:text");
  for (size_t at = fodt.find("<text:", text_at); text_at != std::string::npos && at != std::string::npos;
       at = fodt.find("<text:", at + 1)) {
    bool p = fodt.compare(at, 8, "<text:p ") == 0 || fodt.compare(at, 8, "<text:p>") == 0;
    bool h = fodt.compare(at, 8, "<text:h ") == 0;
    if (!p && !h) continue;
    size_t tag_end = fodt.find('>', at);
    std::string tag = fodt.substr(at, tag_end - at + 1);
    std::string style = Attribute(tag, "text:style-name");
    if (tag[tag.size() - 2] == '/') {
      out.push_back({align[style], ""});
      continue;
    }
    size_t close = fodt.find(p ? "</text:p>" : "</text:h>", tag_end);
    out.push_back({align[style], DecodeXmlText(fodt.substr(tag_end + 1, close - tag_end - 1))});
    at = close;
  }
  return out;
}

struct Expected {
  const char* text;
  const char* align;  // "" when any alignment will do
};

TEST(Letters, CoverLetterOpensInLibreOfficeLaidOutAsALetter) {
  std::string dir = MakeTempDir("papyrine-letter-");
  WriteFile(dir + "/cover.tex", ReadFile(std::string(FIXTURES_DIR) + "/letters/cover_letter.tex"));
  RunResult r = RunProgram({PAPYRINE_BIN, "cover.tex"}, "", 60, dir);
  ASSERT_TRUE(r.exited) << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
  std::string rtf = ReadFile(dir + "/cover.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  std::optional<std::string> fodt = RtfToFlatOdtWithLibreOffice(dir + "/cover.rtf");
  SKIP_OR_FAIL_WITHOUT(fodt.has_value(), "LibreOffice");

  std::vector<Paragraph> all = ReadParagraphs(*fodt);
  std::vector<Paragraph> paras;
  for (const Paragraph& p : all)
    if (!p.text.empty()) paras.push_back(p);
  std::string shown;
  for (const Paragraph& p : paras) shown += "[" + p.align + "] " + p.text + "\n";

  // Every paragraph with text, in the order of the page; the address, the date
  // and the recipient must each be paragraphs of their own.
  const Expected want[] = {
      {"Dr. Jane Doe", "end"},
      {"14 Harbour Road", "end"},
      {"Bristol BS1 4QA", "end"},
      {"jane.doe@example.org", "end"},
      {"14 December 2026", "end"},
      {"Hiring Committee", "start"},
      {"Northwind Instruments Ltd", "start"},
      {"3 Mill Lane", "start"},
      {"Cambridge CB2 1RX", "start"},
      {"Dear Members of the Committee,", "start"},
      {"I am writing to apply for the position of Lead Engineer in your sensor group, as advertised on your "
       "website. For the past six years I have designed signal chains for low-noise instruments, most recently "
       "the 2\u201320 kHz acoustic array that my team shipped in 2025.",
       ""},
      {"In my current role I lead a group of four engineers. I introduced automated calibration, which cut our "
       "test time by forty per cent, and I would welcome the chance to bring the same care to Northwind\u2019s "
       "products.",
       ""},
      {"I enclose my curriculum vitae and two references. I would be glad to discuss the position with you at "
       "your convenience.",
       ""},
      {"Yours faithfully,", "end"},
      {"Jane Doe", "end"},
      {"Senior Research Engineer", "end"},
      {"encl: Curriculum vitae; two references", ""},
  };
  ASSERT_EQ(paras.size(), std::size(want)) << shown;
  for (size_t i = 0; i < paras.size(); i++) {
    EXPECT_EQ(paras[i].text, want[i].text) << "paragraph " << i << "\n" << shown;
    if (*want[i].align) {
      EXPECT_EQ(paras[i].align, want[i].align) << want[i].text << "\n" << shown;
    }
  }
  // The body is not set ragged like the addresses.
  EXPECT_EQ(paras[10].align, "justify") << shown;

  // Three empty lines' worth of space between the closing phrase and the signature.
  size_t closing = 0;
  while (closing < all.size() && all[closing].text != "Yours faithfully,") closing++;
  ASSERT_LT(closing + 3, all.size()) << shown;
  EXPECT_EQ(all[closing + 1].text, "");
  EXPECT_EQ(all[closing + 2].text, "");
  EXPECT_EQ(all[closing + 3].text, "Jane Doe");
  RemoveTree(dir);
}

}  // namespace
