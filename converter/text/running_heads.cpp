// The running heads and feet: fancyhdr's and LaTeX's own commands set their texts,
// which the RTF header (and a change in the body) writes as header and footer groups.

#include "text/running_heads.h"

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
  if (twoside) {
    WriteHeadFootGroup("footerl", 1, 1);
    WriteHeadFootGroup("footerr", 0, 1);
    WriteHeadFootGroup("headerl", 1, 0);
    WriteHeadFootGroup("headerr", 0, 0);
  } else {
    WriteHeadFootGroup("footer", 0, 1);
    WriteHeadFootGroup("header", 0, 0);
  }
}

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
}
