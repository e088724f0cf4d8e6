// The running heads and feet: fancyhdr's and LaTeX's own commands set their texts,
// which the RTF header (and a change in the body) writes as header and footer groups.

#include "text/running_heads.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/util.h"
#include "defs/lengths.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/fonts.h"

namespace {

// The texts of the running heads and feet: [page][line][place] with page 0 the
// odd (right-hand) pages and 1 the even ones, line 0 the head and 1 the foot,
// place 0 left, 1 centre, 2 right. A text set without naming the pages is set
// for both.
std::optional<std::string> g_headfoot[2][2][3];
// \markboth's marks and the page style, for the myheadings layout.
std::optional<std::string> g_leftmark, g_rightmark;
std::string g_pagestyle;
// amsart's running heads: the short title and the authors' short names.
bool ams_heads = false;
std::optional<std::string> short_title;
std::vector<std::string> short_authors;

const std::optional<std::string>& HeadFootText(int page, int line, int place) { return g_headfoot[page][line][place]; }

bool HasHeadFoot(int page, int line) {
  for (int place = 0; place < 3; place++)
    if (HeadFootText(page, line, place)) return true;
  return false;
}

// One head or foot: left text, centre text at the centre tab, right text at the
// right tab, in the document's size (\plain alone would set the reader's 12 pt).
void WriteHeadFootGroup(const char* destination, int page, int line) {
  if (!HasHeadFoot(page, line)) return;
  int w = getLength("textwidth");
  fprintRTF("{\\%s\\pard\\plain\\fs%d\\tqc\\tx%d\\tqr\\tx%d ", destination, DefaultFontSize(), w / 2, w);
  // The texts run in the head's own paragraph: horizontal mode without the body's
  // paragraph start (its indent and alignment would undo the tab stops' layout).
  int mode = GetTexMode();
  SetTexMode(MODE_RESTRICTED_HORIZONTAL);
  SetTexMode(MODE_HORIZONTAL);
  ConvertString(HeadFootText(page, line, 0));
  fprintRTF("\\tab ");
  ConvertString(HeadFootText(page, line, 1));
  if (HeadFootText(page, line, 2)) {
    fprintRTF("\\tab ");
    ConvertString(HeadFootText(page, line, 2));
  }
  SetTexMode(mode);
  fprintRTF("\\par}\n");
}

// The myheadings style of a two-sided document: the page number outside, the
// mark inside, the left mark on even pages and the right mark on odd ones.
void ApplyMyHeadings() {
  if (g_pagestyle != "myheadings" || (!g_leftmark && !g_rightmark)) return;
  for (int page = 0; page < 2; page++)
    for (int place = 0; place < 3; place++)
      if (g_headfoot[page][0][place]) return;
  std::string left = g_leftmark.value_or(g_rightmark.value_or(""));
  std::string right = g_rightmark.value_or(g_leftmark.value_or(""));
  if (twoside) {
    g_headfoot[1][0][0] = "\\thepage";
    g_headfoot[1][0][2] = left;
    g_headfoot[0][0][0] = right;
    g_headfoot[0][0][2] = "\\thepage";
  } else {
    g_headfoot[0][0][0] = right;
    g_headfoot[0][0][2] = "\\thepage";
  }
  for (int page = 0; page < 2; page++)
    for (int place = 0; place < 3; place++) g_headfoot[page][1][place].reset();
}

// Sets the texts that a fancyhdr selector list names: groups split at commas,
// each of the letters E, O (pages), L, C, R (places), H, F (head, foot); a kind
// of letter left out of a group means all of that kind.
void SetHeadFoot(const std::string& selectors, bool head, bool foot, const std::string& text) {
  std::vector<std::string> groups = SplitAt(selectors, ',');
  if (groups.empty()) groups.push_back("");
  for (const std::string& group : groups) {
    auto has = [&](const char* letters) { return group.find_first_of(letters) != std::string::npos; };
    bool pages[2] = {has("Oo"), has("Ee")};
    if (!pages[0] && !pages[1]) pages[0] = pages[1] = true;
    bool places[3] = {has("Ll"), has("Cc"), has("Rr")};
    if (!places[0] && !places[1] && !places[2]) places[0] = places[1] = places[2] = true;
    bool lines[2] = {head && (has("Hh") || !has("Ff")), foot && (has("Ff") || !has("Hh"))};
    for (int page = 0; page < 2; page++)
      for (int line = 0; line < 2; line++)
        for (int place = 0; place < 3; place++)
          if (pages[page] && lines[line] && places[place]) g_headfoot[page][line][place] = text;
  }
}

}  // namespace

void WriteHeadFoot() {
  ApplyMyHeadings();
  // Two-sided documents need both sets: with \\facingp a reader takes \\header
  // alone for no page at all.
  // Heads before feet: the order in which RTF's section grammar has them.
  if (twoside) {
    WriteHeadFootGroup("headerl", 1, 0);
    WriteHeadFootGroup("headerr", 0, 0);
    WriteHeadFootGroup("footerl", 1, 1);
    WriteHeadFootGroup("footerr", 0, 1);
  } else {
    WriteHeadFootGroup("header", 0, 0);
    WriteHeadFootGroup("footer", 0, 1);
  }
}

namespace {
// What a page style puts at the left, centre and right of a head or foot.
enum class Part { None, Page, LeftMark, RightMark, ShortAuthors, ShortTitle };
struct Line {
  Part left = Part::None, centre = Part::None, right = Part::None;
  bool Empty() const { return left == Part::None && centre == Part::None && right == Part::None; }
};
struct Style {
  Line head[2], foot[2];  // [0] odd (or every) page, [1] even page
};

void WritePart(Part part) {
  // The marks follow the headings of the page: the reader fills the field from the
  // last heading of that level (heading 1 is the chapter, or an article's section).
  // The classes set them in capitals and slanted.
  const int mark_level = 1;
  switch (part) {
    case Part::None: break;
    case Part::Page: fprintRTF("{\\field{\\*\\fldinst{ PAGE }}{\\fldrslt{1}}}"); break;
    case Part::LeftMark:
    case Part::RightMark: {
      // The left mark is the top unit's; the right one the unit below it on
      // two-sided pages, the top unit's on one-sided ones.
      int level = mark_level + (part == Part::RightMark && twoside ? 1 : 0);
      fprintRTF("{\\i\\caps{\\field{\\*\\fldinst{ STYLEREF \"heading %d\" }}{\\fldrslt{}}}}", level);
      break;
    }
    case Part::ShortAuthors:
    case Part::ShortTitle: {
      std::string text;
      if (part == Part::ShortTitle) {
        text = short_title.value_or("");
      } else if (short_authors.size() <= 2) {
        for (size_t i = 0; i < short_authors.size(); i++) text += (i ? " and " : "") + short_authors[i];
      } else {
        for (size_t i = 0; i < short_authors.size(); i++)
          text += (i == 0 ? "" : i + 1 == short_authors.size() ? ", and " : ", ") + short_authors[i];
      }
      if (part == Part::ShortAuthors && text.empty()) text = short_title.value_or("");
      fprintRTF("{\\caps ");
      ConvertString(text);
      fprintRTF("}");
      break;
    }
  }
}

void WriteStyleLine(const char* destination, const Line& line, int size) {
  if (line.Empty()) return;
  int w = getLength("textwidth");
  fprintRTF("{\\%s\\pard\\plain\\fs%d\\tqc\\tx%d\\tqr\\tx%d ", destination, size, w / 2, w);
  int mode = GetTexMode();
  SetTexMode(MODE_RESTRICTED_HORIZONTAL);
  SetTexMode(MODE_HORIZONTAL);
  WritePart(line.left);
  fprintRTF("\\tab ");
  WritePart(line.centre);
  if (line.right != Part::None) {
    fprintRTF("\\tab ");
    WritePart(line.right);
  }
  SetTexMode(mode);
  fprintRTF("\\par}\n");
}

// The heads and feet of LaTeX's page styles, as the class places them; none for a
// style this program does not know.
std::optional<Style> StyleNamed(const std::string& name) {
  Style s;
  if (name == "empty") return s;
  if (name == "plain") {
    s.foot[0].centre = s.foot[1].centre = Part::Page;
    return s;
  }
  if (name == "firstpage" && ams_heads) return StyleNamed("plain");
  if (name == "headings" && ams_heads) {
    s.head[0].centre = Part::ShortTitle;
    s.head[0].right = Part::Page;
    s.head[1].left = Part::Page;
    s.head[1].centre = Part::ShortAuthors;
    return s;
  }
  if (name == "headings") {
    s.head[0].left = Part::RightMark;
    s.head[0].right = Part::Page;
    s.head[1].left = Part::Page;
    s.head[1].right = Part::LeftMark;
    return s;
  }
  return std::nullopt;
}

// The body's first page: a \thispagestyle before the first page ends, or the style
// \maketitle and the titlepage environment give it.
std::optional<std::string> FirstPageStyle() {
  std::string_view body = UnreadSourceText();
  static const std::string_view breaks[] = {"\\newpage", "\\clearpage", "\\cleardoublepage", "\\chapter",
                                            "\\part",    "\\pagebreak", "\\end{titlepage}"};
  size_t end = body.size();
  for (std::string_view b : breaks) end = std::min(end, body.find(b));
  std::string_view first = body.substr(0, end);
  size_t at = first.rfind("\\thispagestyle{");
  if (at != std::string_view::npos) {
    size_t from = at + 15, close = first.find('}', from);
    if (close != std::string_view::npos) return std::string(first.substr(from, close - from));
  }
  if (first.find("\\begin{titlepage}") != std::string_view::npos) return "empty";
  if (first.find("\\maketitle") != std::string_view::npos) {
    if (ams_heads) return "firstpage";
    // A title page of its own has no number; an article's title block sits on a
    // plain page.
    return HasChapters() || titlepage ? "empty" : "plain";
  }
  return std::nullopt;
}
}  // namespace

void WriteDocumentHeadFoot() {
  ApplyMyHeadings();
  bool texts = false;
  for (int page = 0; page < 2; page++)
    for (int line = 0; line < 2; line++) texts = texts || HasHeadFoot(page, line);
  std::string main = g_pagestyle;
  if (main.empty()) main = ams_heads || g_document_type == DOC_BOOK ? "headings" : "plain";
  std::optional<Style> style = texts || g_document_type == DOC_LETTER ? std::nullopt : StyleNamed(main);
  std::optional<std::string> first_name = FirstPageStyle();
  std::optional<Style> first;
  if (first_name && *first_name != main && g_document_type != DOC_LETTER) first = StyleNamed(*first_name);
  // The first page's own head and foot belong to the section's format, written
  // before every head and foot group.
  if (first) fprintRTF("\\titlepg\n");
  if (texts) {
    WriteHeadFoot();
  } else if (style) {
    // amsart sets its heads in \scriptsize.
    int size = ams_heads ? DefaultFontSize() * 7 / 10 : DefaultFontSize();
    if (twoside) {
      WriteStyleLine("headerl", style->head[1], size);
      WriteStyleLine("headerr", style->head[0], size);
    } else {
      WriteStyleLine("header", style->head[0], size);
    }
    if (twoside) {
      WriteStyleLine("footerl", style->foot[1], size);
      WriteStyleLine("footerr", style->foot[0], size);
    } else {
      WriteStyleLine("footer", style->foot[0], size);
    }
  }
  if (first) {
    WriteStyleLine("headerf", first->head[0], DefaultFontSize());
    WriteStyleLine("footerf", first->foot[0], DefaultFontSize());
  }
}

void SetRunningHeadClass(bool ams) { ams_heads = ams; }

void SetShortTitle(const std::string& text) { short_title = text; }

void AddShortAuthor(const std::string& text) { short_authors.push_back(text); }

void CmdThePage(int) {
  diagnostics(4, "CmdThePage");
  fprintRTF("\\chpgn ");
}

void CmdHeadFoot(int code) {
  if (code >= HEADFOOT_FANCYHEAD &&
      code <= HEADFOOT_FANCYHF) {  // \\fancyhead, \\fancyfoot, \\fancyhf [selectors]{text}
    std::string selectors = getBracketParam().value_or("");
    std::string text = getBraceParam();
    SetHeadFoot(selectors, code != HEADFOOT_FANCYFOOT, code != HEADFOOT_FANCYHEAD, text);
  } else if (code >= HEADFOOT_CFOOT && code <= HEADFOOT_RHEAD) {
    // \\lhead[even]{odd} and the like: the optional text is the even page's.
    static const char* const places[] = {"", "FC", "FL", "FR", "HL", "HC", "HR"};
    std::optional<std::string> even = getBracketParam();
    std::string text = getBraceParam();
    diagnostics(4, "CmdHeadFoot code=%d <%s>", code, text.c_str());
    SetHeadFoot(places[code], true, true, text);
    if (even) SetHeadFoot(std::string(places[code]) + "E", true, true, *even);
  }
  if (!g_processing_preamble) WriteHeadFoot();
}

void CmdMarkBoth(int code) {
  if (code == MARK_RIGHT) {
    g_rightmark = getBraceParam();
    return;
  }
  g_leftmark = getBraceParam();
  g_rightmark = getBraceParam();
}

void CmdMark(int code) {
  const std::optional<std::string>& mark = code == MARK_LEFT_TEXT ? g_leftmark : g_rightmark;
  if (mark) ConvertString(*mark);
}

void CmdPageStyle(int) { g_pagestyle = getBraceParam(); }

void ResetRunningHeads() {
  for (auto& page : g_headfoot)
    for (auto& line : page)
      for (auto& text : line) text.reset();
  g_leftmark.reset();
  g_rightmark.reset();
  g_pagestyle.clear();
  ams_heads = false;
  short_title.reset();
  short_authors.clear();
}
