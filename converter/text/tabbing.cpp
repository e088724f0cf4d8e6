// The tabbing environment: every line is a paragraph and every \> an RTF tab. The tab
// stops are where LaTeX puts them: each \= sets one at the width of the line before
// it, measured in Computer Modern, and stays until a later \= moves it; each line's
// paragraph carries the stops as \tx. Lines that only set tab stops (\kill) are not
// written.

#include "text/tabbing.h"

#include <algorithm>
#include <vector>

#include "base/dimension.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/paragraphs.h"
#include "text/tables.h"
#include "text/text_width.h"

namespace {

// The tab stops as LaTeX numbers them: stop 0 is the left margin, 1 .. high the ones
// \= has set, in points from the margin (rounded to twips only when written).
struct TabStops {
  std::vector<double> at{0};
  int high = 0;      // the highest stop set
  int next_mar = 0;  // the stop the next line starts at (\+ and \-)
};

TabStops stops;
std::vector<TabStops> pushed;  // \pushtabs
// The stops of the line being written, as RTF.
std::string line_stops;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// A field as TeX sets it in its box: the blanks after the tab command are skipped,
// a blank at its end is kept (the line's width includes it).
double FieldWidth(std::string_view field, const TextStyle& style) {
  size_t a = 0, b = field.size();
  while (a < b && IsBlank(field[a])) a++;
  if (a == b) return 0;
  bool trailing = IsBlank(field[b - 1]);
  while (IsBlank(field[b - 1])) b--;
  std::string text(field.substr(a, b - a));
  if (trailing) text += "\\ ";
  return LatexTextPoints(text, style);
}

// Follows one line's tab commands: sets the stops its \= marks and moves through the
// stops its \> reach, as LaTeX's tabbing does.
void ReadTabMarks(std::string_view line, const TextStyle& style) {
  int cur_mar = std::min(stops.next_mar, stops.high);
  int cur = cur_mar;
  double pos = stops.at[static_cast<size_t>(cur_mar)];
  size_t field = 0, i = 0, n = line.size();
  auto close_field = [&](size_t end) {
    // No stop beyond what a length can hold (16383 pt).
    pos = std::min(pos + FieldWidth(line.substr(field, end - field), style), 16383.0);
  };
  while (i < n) {
    if (size_t end = InlineVerbatimEnd(line, i); end != std::string_view::npos) {
      i = end;
      continue;
    }
    if (line[i] != '\\' || i + 1 >= n) {
      i++;
      continue;
    }
    char d = line[i + 1];
    if (IsLetter(d)) {
      size_t k = i + 1;
      while (k < n && IsLetter(line[k])) k++;
      std::string_view name = line.substr(i + 1, k - i - 1);
      if (name == "pushtabs" || name == "poptabs") {
        close_field(i);
        if (name == "pushtabs") {
          pushed.push_back(stops);
        } else if (!pushed.empty()) {
          stops = pushed.back();
          pushed.pop_back();
          cur = std::min(cur, stops.high);
        }
        field = k;
      }
      i = k;
      continue;
    }
    switch (d) {
      case '=':
        close_field(i);
        if (cur == stops.high) {
          stops.high++;
          stops.at.push_back(0);
        }
        cur++;
        stops.at[static_cast<size_t>(cur)] = pos;
        field = i + 2;
        break;
      case '>':
        close_field(i);
        if (cur < stops.high) cur++;
        pos = stops.at[static_cast<size_t>(cur)];
        field = i + 2;
        break;
      case '+':
        if (stops.next_mar < stops.high) stops.next_mar++;
        break;
      case '-':
        if (stops.next_mar > 0) stops.next_mar--;
        break;
      case '<':
        if (cur_mar > 0) {
          cur_mar--;
          cur--;
        }
        break;
      default: break;
    }
    i += 2;
  }
}

// The stops in RTF: in order, each once, none at the margin itself.
std::string StopsRtf() {
  std::vector<int> v;
  for (int k = 1; k <= stops.high; k++) v.push_back(PointsToTwips(stops.at[static_cast<size_t>(k)]));
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  std::string out;
  for (int x : v)
    if (x > 0) out += "\\tx" + std::to_string(x);
  if (!out.empty()) out += ' ';
  return out;
}

}  // namespace

void CmdTabjump() { fprintRTF("\\tab "); }
void CmdTabset() {}

void TabbingWriteRow(const std::string& line, int height) {
  if (line.empty()) return;
  diagnostics(4, "TabbingWriteRow height=%d twpi, row <%s>", height, line.c_str());
  if (line.find("\\kill") != std::string::npos) return;
  if (!line_stops.empty()) {
    // The paragraph starts here, so that its tab stops come before its text.
    SetTexMode(MODE_HORIZONTAL);
    fprintRTF("%s", line_stops.c_str());
  }
  ConvertString(line);
  CmdEndParagraph(0);
  CmdIndent(INDENT_INHIBIT);
}

void ConvertTabbing(const std::string& body) {
  // Tabbing is a display: its first line does not run on from the text before it.
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  g_processing_tabbing = true;
  stops = TabStops();
  pushed.clear();
  TextStyle style = CurrentTextStyle();
  diagnostics(2, "table_table_table_table_table\n%stable_table_table_table_table", body.c_str());
  std::vector<RawRow> lines = SplitTableRows(body, true);
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& next = i + 1 < lines.size() ? lines[i + 1].text : std::string();
    diagnostics(2, "this row=<%s>", lines[i].text.c_str());
    diagnostics(2, "next row=<%s>", next.c_str());
    ReadTabMarks(lines[i].text, style);
    line_stops = StopsRtf();
    TabbingWriteRow(lines[i].text, lines[i].height);
  }
  line_stops.clear();
}

void CmdTabbingAccent(int) {
  char accent = getTexChar();
  if (accent != '=' && accent != '\'' && accent != '`') {
    ungetTexChar(accent);
    return;
  }
  char c = getNonSpace();
  std::string arg;
  if (c == '{') {
    ungetTexChar(c);
    arg = getBraceParam();
  } else {
    arg.push_back(c);
  }
  bool saved = g_processing_tabbing;
  g_processing_tabbing = false;
  ConvertString(std::string("\\") + accent + "{" + arg + "}");
  g_processing_tabbing = saved;
}

void CmdTabStack(int) {}

void ResetTabbing() {
  stops = TabStops();
  pushed.clear();
  line_stops.clear();
}
