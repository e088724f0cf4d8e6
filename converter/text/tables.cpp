// Tables become native RTF tables: the whole body is read first, split into rows and
// cells, the rules and spans are worked out from the format and the rule commands,
// and then every row is written as \trowd with one \cellx per column and every cell
// converted on its own.

#include "text/tables.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "defs/counters.h"
#include "defs/lengths.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "graphics/graphics.h"
#include "graphics/pictures.h"
#include "input/parser.h"
#include "text/figures.h"
#include "text/fonts.h"
#include "text/lists.h"
#include "text/paragraphs.h"
#include "text/sections.h"
#include "text/skips.h"
#include "text/tabbing.h"
#include "text/text_width.h"

// Converts LaTeX table environments to RTF rows, with CmdTabular as the way in: it reads the
// arguments and the body, then hands them to WriteTable, or to WriteTableAsText when a table is
// already open. WriteTable turns source rows into Entry records, orders them by longtable section,
// attaches the pending rules to rows, places and merges the cells, computes the column edges and
// only then writes. CmdTable reads a whole float first and converts it with its label already
// known. The depth counter, the saved float alignments, the user column types and the global
// alignment carry state between these calls, so each change to them is paired with a restore or a
// reset.
int actCol = 0;
// One alignment letter per column of the table being written, filled by WriteTable; "|l|p{3cm}|r|"
// gives "llr". It is emptied at the end of an outermost table.
std::string colFmt;

// A column outside the stored format, including any column when no table is open, counts as
// left-aligned, so callers need no range check.
char ColumnAlignment(int col) {
  if (col >= 0 && static_cast<size_t>(col) < colFmt.size()) return colFmt[col];
  return 'l';
}

namespace {
// A format like *{1000000000}{c} stops growing here; no real table comes close.
constexpr size_t kMaxColumns = 100000;
// Formats that expand into themselves (a user column type naming itself) stop here.
constexpr int kMaxFormatDepth = 20;
// The narrowest column written, so that cell edges always grow from left to right.
constexpr int kMinColumnWidth = 100;

struct ColumnType {
  int args = 0;
  std::string format_text;
};
// What the table commands keep between tables; a run starts from its defaults.
struct TablesState {
  // The paragraph count when the last table was written.
  int paragraphs_at_last_table = -1;
  // Column types defined with \newcolumntype, by their letter.
  std::map<char, ColumnType> column_types;
  // Tables being written; a table met inside a cell of another is written as text.
  int table_depth = 0;
  // Alignments saved by the table floats, innermost last.
  std::vector<char> float_alignments;
};
TablesState tables_state;

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
// The cast matters: isalpha is undefined for negative values, which a plain char holding a
// non-ASCII byte can have.
bool IsLetter(char c) { return isalpha(static_cast<unsigned char>(c)) != 0; }

size_t SkipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) i++;
  return i;
}

// Works with two indexes closing in on the text, so an all-blank or empty input ends with a == b
// and gives an empty string.
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) a++;
  while (b > a && IsBlank(s[b - 1])) b--;
  return std::string(s.substr(a, b - a));
}

// Reads a group that opens at s[*i] (after blanks) with open and ends at its matching
// close; without the opening character nothing is read. An unclosed group takes the
// rest of the text.
bool ReadGroup(std::string_view s, size_t* i, char open, char close, std::string* out) {
  size_t j = SkipBlanks(s, *i);
  if (j >= s.size() || s[j] != open) return false;
  size_t end = std::min(GroupClose(s, j, {open, close}), s.size());
  *out = std::string(s.substr(j + 1, end - j - 1));
  *i = end < s.size() ? end + 1 : end;
  return true;
}

// A missing group reads as an empty string and leaves *i alone, so a malformed command costs its
// argument but no text after it.
std::string ReadGroupOrEmpty(std::string_view s, size_t* i) {
  std::string out;
  ReadGroup(s, i, '{', '}', &out);
  return out;
}

// Is there the command \name at s[i], not the beginning of a longer name?
bool CommandAt(std::string_view s, size_t i, std::string_view name) {
  // The bounds test comes first and also keeps the substr below in range, since i + 1 is then at
  // most s.size().
  if (i >= s.size() || s[i] != '\\') return false;
  if (s.substr(i + 1, name.size()) != name) return false;
  size_t e = i + 1 + name.size();
  // The next character decides: "\hline2" is \hline, while "\hlinewd" is not. For a name that ends
  // in '*' the same test applies to the character after the star.
  return e >= s.size() || !IsLetter(s[e]);
}

// A width such as "3cm", "0.3\textwidth" or "\linewidth", in twips.
int ReadWidth(const std::string& text) {
  // The other line widths are rewritten to \textwidth, so a table in a narrow column is measured
  // against the full text width. An empty argument gives 0, which the layout treats as "no width
  // given".
  std::string t = Trim(text);
  for (const char* other : {"\\linewidth", "\\columnwidth", "\\hsize"}) {
    size_t at;
    while ((at = t.find(other)) != std::string::npos) t.replace(at, strlen(other), "\\textwidth");
  }
  if (t.empty()) return 0;
  // getDimension reads a number before its unit, so a bare "\textwidth" becomes "1\textwidth".
  if (t[0] == '\\') t.insert(0, "1");
  // The text is pushed as an input source because getDimension reads from the current source; the
  // pop must follow directly, or the main input would stay hidden behind it.
  PushSource(std::nullopt, std::string_view(t));
  int w = getDimension();
  PopSource();
  return w;
}

// Alignment commands at the front of a cell (a >{...} prefix) set the alignment of
// the column; they would otherwise change the alignment of the whole document.
void ApplyPrefix(TableColumn* col, const std::string& prefix) {
  // Works on a copy: the alignment commands are cut out and what is left becomes the text put
  // before each cell. For ">{\centering\arraybackslash\bfseries}" the column gets 'c' and the
  // prefix "\bfseries".
  std::string p = prefix;
  static const struct {
    const char* name;
    char align;
  } kAligns[] = {{"centering", 'c'},  {"raggedleft", 'r'}, {"raggedright", 'l'}, {"RaggedRight", 'l'},
                 {"RaggedLeft", 'r'}, {"Centering", 'c'},  {"arraybackslash", 0}};
  for (const auto& a : kAligns) {
    for (size_t at = 0; (at = p.find(std::string("\\") + a.name, at)) != std::string::npos;) {
      // find also hits longer names that begin the same way; these are stepped over and stay in
      // the prefix.
      if (!CommandAt(p, at, a.name)) {
        at++;
        continue;
      }
      p.erase(at, strlen(a.name) + 1);
      // \arraybackslash has align 0: it is removed without touching the alignment.
      if (a.align) col->align = a.align;
    }
  }
  col->before = Trim(p);
}

void ParseInto(std::string_view f, TableFormat* out, int depth, const std::string& whole) {
  if (depth > kMaxFormatDepth) {
    diagnostics(1, "Column format {%s} nests too deeply; the rest is ignored", whole.c_str());
    return;
  }
  std::string pending_before;
  auto add = [&](char align) -> TableColumn* {
    if (out->columns.size() >= kMaxColumns) return nullptr;
    TableColumn col;
    col.align = align;
    ApplyPrefix(&col, pending_before);
    pending_before.clear();
    out->columns.push_back(col);
    return &out->columns.back();
  };
  size_t i = 0;
  while (i < f.size()) {
    if (out->columns.size() >= kMaxColumns) {
      diagnostics(1, "More than %zu columns in the format; the rest is ignored", kMaxColumns);
      return;
    }
    char c = f[i];
    std::string arg;
    switch (c) {
      case 'l':
      case 'c':
      case 'r':
        i++;
        add(c);
        break;
      case 'p':
      case 'm':
      case 'b': {
        i++;
        ReadGroup(f, &i, '{', '}', &arg);
        TableColumn* col = add('l');
        if (col) {
          col->width = std::max(0, ReadWidth(arg));
          col->valign = c == 'p' ? 't' : (c == 'm' ? 'c' : 'b');
        }
        break;
      }
      case 'X': {
        i++;
        TableColumn* col = add('l');
        if (col) col->x = true;
        break;
      }
      case 'S': {
        // siunitx numbers, with an optional list of settings.
        i++;
        ReadGroup(f, &i, '[', ']', &arg);
        add('r');
        break;
      }
      case 'D': {
        // dcolumn numbers: three arguments.
        i++;
        for (int k = 0; k < 3; k++) ReadGroup(f, &i, '{', '}', &arg);
        add('r');
        break;
      }
      case '|':
        i++;
        if (out->columns.empty())
          out->rules_before++;
        else
          out->columns.back().rules_after++;
        break;
      case '!':
        i++;
        ReadGroup(f, &i, '{', '}', &arg);
        break;
      case '@':
        i++;
        ReadGroup(f, &i, '{', '}', &arg);
        // @{} only takes the padding away and \extracolsep only spreads the columns.
        if (!Trim(arg).empty() && Trim(arg).rfind("\\extracolsep", 0) != 0)
          diagnostics(1, " '@{text}' not supported.\n");
        break;
      case '>':
        i++;
        ReadGroup(f, &i, '{', '}', &arg);
        pending_before += arg;
        break;
      case '<':
        i++;
        ReadGroup(f, &i, '{', '}', &arg);
        if (!out->columns.empty()) out->columns.back().after += arg;
        break;
      case '*': {
        i++;
        std::string count_text, format_text;
        ReadGroup(f, &i, '{', '}', &count_text);
        ReadGroup(f, &i, '{', '}', &format_text);
        long count = strtol(count_text.c_str(), nullptr, 10);
        if (count < 0) count = 0;
        for (long k = 0; k < count && out->columns.size() < kMaxColumns; k++)
          ParseInto(format_text, out, depth + 1, whole);
        if (out->columns.size() >= kMaxColumns && count > 0)
          diagnostics(1, "More than %zu columns in the format; the rest is ignored", kMaxColumns);
        break;
      }
      case '{': ReadGroup(f, &i, '{', '}', &arg); break;
      case ' ':
      case '\n':
      case '\t':
      case '\r': i++; break;
      default: {
        i++;
        auto type = tables_state.column_types.find(c);
        if (type != tables_state.column_types.end()) {
          std::string format_text = type->second.format_text;
          for (int k = 1; k <= type->second.args && k <= 9; k++) {
            std::string value;
            ReadGroup(f, &i, '{', '}', &value);
            std::string mark = "#" + std::to_string(k);
            for (size_t at; (at = format_text.find(mark)) != std::string::npos;) format_text.replace(at, 2, value);
          }
          // A prefix given before the user type applies to its first column.
          size_t first = out->columns.size();
          ParseInto(format_text, out, depth + 1, whole);
          if (first < out->columns.size() && !pending_before.empty()) {
            TableColumn& col = out->columns[first];
            std::string joined = pending_before + col.before;
            pending_before.clear();
            ApplyPrefix(&col, joined);
          }
        } else {
          diagnostics(1, "Unknown column type '%c' in the format {%s} ignored", c, whole.c_str());
        }
        break;
      }
    }
  }
}

// ---- the rules between rows ----

enum class Border { None, Single, Double, Heavy, Light };

struct PartialRule {
  int first, last;  // columns, from 1
  Border kind;
};

// The rules that meet at one boundary between rows. Several rule lines can be added up before the
// row they belong to is known.
struct Rules {
  int hlines = 0;
  Border full = Border::None;
  std::vector<PartialRule> partial;
  int space = 0;  // \addlinespace, twips

  void Add(const Rules& o) {
    hlines += o.hlines;
    // The first full-width rule is kept when two lists are joined, whereas \hline counts and
    // spaces add up: two separate \hline lines therefore become a double border.
    if (full == Border::None) full = o.full;
    partial.insert(partial.end(), o.partial.begin(), o.partial.end());
    space += o.space;
  }
  // The rule under column col (from 1). An \hline wins over partial rules.
  Border At(int col) const {
    // Precedence runs from \hline to full-width rules to partial ones, and among partial rules the
    // first match wins. With partial rules 1-2 and 3-3, column 2 gets the first, column 3 the
    // second and column 4 none.
    if (hlines >= 2) return Border::Double;
    if (hlines == 1) return Border::Single;
    if (full != Border::None) return full;
    for (const PartialRule& p : partial)
      if (col >= p.first && col <= p.last) return p.kind;
    return Border::None;
  }
};

const char* BorderRtf(Border b) {
  switch (b) {
    case Border::Single: return "\\brdrs";
    case Border::Double: return "\\brdrdb";
    // \brdrw is in twips, so 16 is a line of 0.8 pt and the 10 of the light rule is 0.5 pt.
    case Border::Heavy: return "\\brdrs\\brdrw16";
    case Border::Light: return "\\brdrs\\brdrw10";
    default: return "";
  }
}

// "a-b" of \cline and \cmidrule; a single number is a one-column rule.
bool ReadColumnRange(const std::string& text, int* a, int* b) {
  // "2-4" gives 2 and 4, "3" gives 3 and 3, and "4-2" is turned round. Text without a leading
  // number, a first column below 1 or a dash with no number after it gives false and leaves *a and
  // *b unset.
  const char* p = text.c_str();
  char* end;
  long first = strtol(p, &end, 10);
  if (end == p || first < 1) return false;
  long last = first;
  const char* dash = strchr(end, '-');
  if (dash) {
    long l = strtol(dash + 1, &end, 10);
    if (end == dash + 1) return false;
    last = l;
  }
  if (last < first) std::swap(first, last);
  *a = static_cast<int>(std::min<long>(first, 1L << 30));
  *b = static_cast<int>(std::min<long>(last, 1L << 30));
  return true;
}

int DefaultLineSpace() { return CurrentFontSize() * 5; }  // half an em

// Reads the rule commands at the front of a row; *i ends at the row's own text.
Rules ReadRules(std::string_view s, size_t* i) {
  // Takes one command per turn until something else stands at the front. The fixed offsets added
  // to j are the lengths of the command names with their backslash, for example 6 for \hline.
  Rules r;
  for (;;) {
    size_t j = SkipBlanks(s, *i);
    std::string arg;
    size_t k;
    if (CommandAt(s, j, "hline")) {
      r.hlines++;
      *i = j + 6;
    } else if (CommandAt(s, j, "cline")) {
      k = j + 6;
      ReadGroup(s, &k, '{', '}', &arg);
      int a, b;
      if (ReadColumnRange(arg, &a, &b)) r.partial.push_back({a, b, Border::Single});
      *i = k;
    } else if (CommandAt(s, j, "toprule") || CommandAt(s, j, "bottomrule") || CommandAt(s, j, "midrule")) {
      // Of the three names only \midrule has an 'm' after the backslash, so one character tells
      // the light rule from the heavy ones.
      bool mid = s[j + 1] == 'm';
      k = j + 1;
      while (k < s.size() && IsLetter(s[k])) k++;
      ReadGroup(s, &k, '[', ']', &arg);
      // A heavy rule replaces whatever was there, but a light one only fills an empty place, so
      // \bottomrule next to \midrule stays heavy in either order.
      if (!mid || r.full == Border::None) r.full = mid ? Border::Light : Border::Heavy;
      *i = k;
    } else if (CommandAt(s, j, "cmidrule")) {
      k = j + 9;
      ReadGroup(s, &k, '[', ']', &arg);
      ReadGroup(s, &k, '(', ')', &arg);
      // ReadGroup leaves its output alone when the group is missing. Without this clear, the "2pt"
      // of \cmidrule[2pt] with no range would be read as column 2.
      arg.clear();
      ReadGroup(s, &k, '{', '}', &arg);
      int a, b;
      if (ReadColumnRange(arg, &a, &b)) r.partial.push_back({a, b, Border::Light});
      *i = k;
    } else if (CommandAt(s, j, "addlinespace")) {
      k = j + 13;
      // The optional height counts only when it is positive: \addlinespace[3pt] adds 60 twips and
      // a negative one adds 0.
      if (ReadGroup(s, &k, '[', ']', &arg))
        r.space += std::max(0, ReadWidth(arg));
      else
        r.space += DefaultLineSpace();
      *i = k;
    } else if (CommandAt(s, j, "specialrule")) {
      k = j + 12;
      for (int n = 0; n < 3; n++) ReadGroup(s, &k, '{', '}', &arg);
      r.full = Border::Heavy;
      *i = k;
    } else if (CommandAt(s, j, "morecmidrules") || CommandAt(s, j, "hdashline")) {
      k = j + 1;
      while (k < s.size() && IsLetter(s[k])) k++;
      // \hdashline is drawn as a plain \hline, while \morecmidrules is only consumed.
      if (s[j + 1] == 'h') r.hlines++;
      *i = k;
    } else if (CommandAt(s, j, "hhline")) {
      k = j + 7;
      ReadGroup(s, &k, '{', '}', &arg);
      // One letter per column: '-' a rule, '=' a double rule, '~' none; '|', ':', '#',
      // 't' and 'b' only shape the crossings.
      int col = 0;
      // "|-|~|=|" gives a single rule under column 1, nothing under 2 and a double rule under 3.
      // The column moves on before the rule is stored because columns count from 1 here.
      for (char c : arg) {
        if (c == '-' || c == '=' || c == '~') col++;
        if (c == '-') r.partial.push_back({col, col, Border::Single});
        if (c == '=') r.partial.push_back({col, col, Border::Double});
      }
      *i = k;
    } else if (CommandAt(s, j, "noalign")) {
      k = j + 8;
      // The argument is dropped; it is read so that it does not end up as text of the first cell.
      ReadGroup(s, &k, '{', '}', &arg);
      *i = k;
    } else {
      *i = j;
      // *i now stands on the first character that is not blank, so a row holding nothing but rules
      // leaves an empty rest.
      return r;
    }
  }
}

// ---- rows and cells ----

struct Cell {
  std::string text;
  // Column and span together describe the place in the table's grid. PlaceCells sets the column
  // and corrects the span, so neither can be relied on before it has run.
  int col = 0;   // first column, from 0
  int span = 1;  // columns covered
  bool multicolumn = false;
  // For a \multicolumn cell this replaces the table's own column in every respect: alignment,
  // vertical position, right-hand rules, prefix and suffix.
  TableColumn own;  // the \multicolumn format's column
  int own_rules_before = 0;
  int vspan = 0;   // \multirow rows (negative: the text is at the bottom)
  int vmerge = 0;  // 1 first cell of a vertical merge, 2 a covered cell
  // Marks a cell added to complete a short row. It is written without text or prefix, and
  // MergeRows clears the mark when it moves a text into it.
  bool filler = false;
};

// The values also index the array of sections found in WriteTable, so a new section needs a larger
// array there.
enum class Section { Body, FirstHead, Head, Foot, LastFoot };

// One source row after parsing. Which fields count depends on the kind: cells for Row, rules for
// Row and RulesOnly, text for Caption.
struct Entry {
  enum Kind { Row, RulesOnly, Caption } kind = Row;
  Rules rules;  // the rules above the row
  std::vector<Cell> cells;
  std::string text;  // the caption command
  int height = 0;
  std::string raw;
};

// Braces a cell leaves open are closed, and closing braces without an opening one
// are dropped, so that a broken cell cannot close the groups around the table.
std::string BalanceBraces(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 4);
  int depth = 0;
  bool dropped = false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    // Verbatim text is the cell's as it stands.
    if (size_t end = InlineVerbatimEnd(text, i); end != std::string::npos) {
      out.append(text, i, end - i);
      i = end - 1;
      continue;
    }
    if (c == '\\' && i + 1 < text.size()) {
      out.push_back(c);
      out.push_back(text[++i]);
      continue;
    }
    if (c == '{') depth++;
    if (c == '}') {
      if (depth == 0) {
        dropped = true;
        continue;
      }
      depth--;
    }
    out.push_back(c);
  }
  if (depth > 0 || dropped) diagnostics(1, "Unbalanced braces in the table cell <%s>", text.c_str());
  out.append(static_cast<size_t>(depth), '}');
  return out;
}

std::string JoinPrefix(const std::string& before, const std::string& text, const std::string& after) {
  std::string out = before;
  // A prefix that ends in a command name needs the space: "\bfseries" and "Total" would otherwise
  // join into one unknown command, \bfseriesTotal.
  if (!before.empty() && IsLetter(before.back()) && !text.empty()) out.push_back(' ');
  out += text;
  out += after;
  return out;
}

// Peels \multicolumn off first and then looks for \multirow in what is left, the order in which
// they nest. "\multicolumn{2}{c}{\multirow{3}{*}{A}}" gives span 2, centred, vspan 3 and the text
// "A".
Cell ParseCell(const std::string& raw) {
  Cell cell;
  std::string t = Trim(raw);
  if (CommandAt(t, 0, "multicolumn")) {
    size_t i = 12;
    std::string span_text = ReadGroupOrEmpty(t, &i);
    std::string fmt = ReadGroupOrEmpty(t, &i);
    std::string text = ReadGroupOrEmpty(t, &i);
    cell.multicolumn = true;
    // The number is taken as written; zero, negative and oversized spans are corrected by
    // PlaceCells, which knows the room left in the row.
    cell.span = atoi(span_text.c_str());
    TableFormat f = ParseColumnFormat(fmt);
    if (!f.columns.empty()) cell.own = f.columns[0];
    cell.own_rules_before = f.rules_before;
    diagnostics(5, "TabularMultiParameters n=%d, align=%c", cell.span, cell.own.align);
    // Text after the closing brace of the command is kept as part of the cell. The min keeps
    // substr in range.
    t = Trim(text + t.substr(std::min(i, t.size())));
  }
  if (CommandAt(t, 0, "multirow")) {
    size_t i = 9;
    std::string n = ReadGroupOrEmpty(t, &i), ignored;
    ReadGroup(t, &i, '[', ']', &ignored);
    // The width argument of \multirow is skipped, as the merged cell gets its width from the
    // column.
    ReadGroupOrEmpty(t, &i);
    ReadGroup(t, &i, '[', ']', &ignored);
    std::string text = ReadGroupOrEmpty(t, &i);
    cell.vspan = atoi(n.c_str());
    t = Trim(text + t.substr(std::min(i, t.size())));
  }
  cell.text = t;
  return cell;
}

bool IsCaptionText(std::string_view t) { return CommandAt(t, 0, "caption") || CommandAt(t, 0, "caption*"); }

// ---- layout ----

struct Layout {
  std::vector<TableColumn> columns;
  int rules_before = 0;
  std::vector<int> right;  // right edge of each column, twips
  int padding = 0;         // \tabcolsep, twips
  char position = 'l';     // 'l', 'c' or 'r': where the table stands
};

// The padding either side of a cell's text, \tabcolsep.
int CellPadding() { return std::max(0, getLength("tabcolsep")); }

// The width TeX gives a cell's text in its column: the widest line of it, with the
// column's >{...} and <{...} around it, and the padding either side.
int NaturalCellWidth(const Cell& cell, const TableColumn& col, const TextStyle& style, int pad) {
  if (cell.filler) return 2 * pad;
  return LatexTextWidth(JoinPrefix(col.before, cell.text, col.after), style) + 2 * pad;
}

// Columns as LaTeX sets them: an l, c or r column as wide as its widest cell, a p, m
// or b column as wide as it says. A cell spanning several columns that is wider than
// them widens the last one, as LaTeX does. A table wider than the room it has (the
// text width, or the width a tabular* asks for) has its free columns narrowed in
// proportion; tabularx gives its X columns what the others leave, and tabular* with
// \extracolsep{\fill} spreads what is left over its columns.
void ComputeWidths(Layout* L, int total, bool tabularx, bool stretch, const std::vector<Entry*>& rows) {
  size_t n = L->columns.size();
  if (n == 0) return;
  if (total <= 0) total = getLength("textwidth");
  if (total <= 0) total = 6900;
  L->padding = CellPadding();
  int pad = L->padding;
  TextStyle style = CurrentTextStyle();
  std::vector<long long> w(n, 0);
  std::vector<bool> fixed(n, false), x(n, false);
  int x_count = 0;
  for (size_t c = 0; c < n; c++) {
    const TableColumn& col = L->columns[c];
    if (col.width > 0) {
      w[c] = col.width;
      fixed[c] = true;
    } else if (tabularx && col.x) {
      x[c] = true;
      x_count++;
    } else {
      w[c] = 2 * pad;
    }
  }
  for (const Entry* e : rows)
    for (const Cell& cell : e->cells) {
      size_t c = static_cast<size_t>(cell.col);
      if (cell.span != 1 || c >= n || fixed[c] || x[c] || cell.multicolumn) continue;
      w[c] = std::max<long long>(w[c], NaturalCellWidth(cell, L->columns[c], style, pad));
    }
  for (const Entry* e : rows)
    for (const Cell& cell : e->cells) {
      if (!cell.multicolumn) continue;
      size_t first = static_cast<size_t>(cell.col), last = first + static_cast<size_t>(cell.span) - 1;
      if (last >= n) continue;
      if (cell.span == 1 && (fixed[first] || x[first])) continue;
      long long need = cell.own.width > 0 ? cell.own.width : NaturalCellWidth(cell, cell.own, style, pad);
      long long have = 0;
      bool free_column = false;
      for (size_t c = first; c <= last; c++) {
        have += w[c];
        free_column = free_column || (!fixed[c] && !x[c]);
      }
      if (need <= have || !free_column) continue;
      size_t widen = last;
      while (fixed[widen] || x[widen]) widen--;
      w[widen] += need - have;
    }
  long long fixed_sum = 0, free_sum = 0;
  for (size_t c = 0; c < n; c++) (fixed[c] ? fixed_sum : free_sum) += w[c];
  if (tabularx && x_count > 0) {
    // The other columns keep their natural width, at most an equal share.
    long long cap = total / static_cast<long long>(n);
    free_sum = 0;
    for (size_t c = 0; c < n; c++)
      if (!fixed[c] && !x[c]) {
        w[c] = std::min(w[c], cap);
        free_sum += w[c];
      }
    long long share = std::max<long long>(kMinColumnWidth, (total - fixed_sum - free_sum) / x_count);
    for (size_t c = 0; c < n; c++)
      if (x[c]) w[c] = share;
  } else if (fixed_sum + free_sum > total) {
    long long room = total - fixed_sum;
    for (size_t c = 0; c < n; c++)
      if (!fixed[c]) w[c] = room > 0 && free_sum > 0 ? w[c] * room / free_sum : 0;
  } else if (stretch && fixed_sum + free_sum < total) {
    long long extra = total - fixed_sum - free_sum;
    for (size_t c = 0; c < n; c++) w[c] += extra / static_cast<long long>(n);
  }
  // The row starts left of the margin by the padding, so that the text of its first
  // cell lines up with the text around the table, as in LaTeX.
  L->right.assign(n, 0);
  long long edge = -pad;
  for (size_t c = 0; c < n; c++) {
    edge += std::max<long long>(kMinColumnWidth, w[c]);
    L->right[c] = static_cast<int>(std::min<long long>(edge, 1LL << 30));
  }
}

// ---- writing ----

void ConvertCellText(const std::string& text, char align) {
  // The cell's alignment is put in the global for the paragraphs inside the cell. A \centering in
  // the text changes that same global, so the restore keeps it from reaching the next cell.
  char saved = alignment;
  alignment = align;
  g_TeX_mode = MODE_HORIZONTAL;
  // The previous value is kept and put back rather than simply cleared, so the call leaves the
  // flag as it found it.
  bool was = SetPardInTableCell(true);
  // Balancing comes first because the row writer has put its own group around this text, and a
  // stray brace could close it.
  ConvertString(BalanceBraces(text));
  SetPardInTableCell(was);
  alignment = saved;
  g_TeX_mode = MODE_HORIZONTAL;
}

void WriteBorder(const char* side, Border b) {
  if (b != Border::None) fprintRTF("\\clbrdr%s%s", side, BorderRtf(b));
}

Border RuleCount(int n) { return n >= 2 ? Border::Double : (n == 1 ? Border::Single : Border::None); }

void WriteRow(const Layout& L, const Entry& row, const Rules* top, const Rules& bottom, const Rules& above,
              bool header) {
  diagnostics(4, "TabularWriteRow height=%d twpi, row <%s>", row.height, row.raw.c_str());
  fprintRTF("\\trowd\\trgaph%d\\trleft%d", L.padding, -L.padding);
  if (header) fprintRTF("\\trhdr");
  if (L.position == 'c' || L.position == 'r') fprintRTF("\\trq%c", L.position);
  // A cell spanning columns is one cell reaching to the last of them, as Word writes
  // it; every reader places that right.
  for (const Cell& cell : row.cells) {
    int c = cell.col, last = cell.col + cell.span - 1;
    if (cell.vmerge == 1) fprintRTF("\\clvmgf");
    if (cell.vmerge == 2) fprintRTF("\\clvmrg");
    int left = 0;
    if (cell.multicolumn)
      left = cell.own_rules_before;
    else if (c == 0)
      left = L.rules_before;
    WriteBorder("l", RuleCount(left));
    if (top) WriteBorder("t", top->At(c + 1));
    WriteBorder("b", bottom.At(c + 1));
    int right = cell.multicolumn ? cell.own.rules_after : L.columns[last].rules_after;
    WriteBorder("r", RuleCount(right));
    const TableColumn& col = cell.multicolumn ? cell.own : L.columns[cell.col];
    if (col.valign == 'c') fprintRTF("\\clvertalc");
    if (col.valign == 'b') fprintRTF("\\clvertalb");
    if (above.space > 0) fprintRTF("\\clpadt%d\\clpadft3", above.space);
    fprintRTF("\\cellx%d", L.right[last]);
  }
  fprintRTF("\n");
  for (const Cell& cell : row.cells) {
    const TableColumn& col = cell.multicolumn ? cell.own : L.columns[cell.col];
    char a = col.align;
    if (cell.filler) {
      fprintRTF("\\pard\\intbl\\q%c ", a);
      fprintRTF("\\cell\n");
      continue;
    }
    fprintRTF("\\pard\\intbl\\q%c ", a);
    diagnostics(5, "TabularWriteRow align=%c n=%d cell=<%s>", a, cell.span, cell.text.c_str());
    fprintRTF("{");
    ConvertCellText(JoinPrefix(col.before, cell.text, col.after), a);
    fprintRTF("}");
    fprintRTF("\\cell\n");
  }
  fprintRTF("\\row\n");
}

// Gives every cell its columns and fills a short row with empty cells, so that each
// row defines every column of the table.
void PlaceCells(std::vector<Cell>* cells, size_t format_columns, size_t* widest) {
  // Walks the row from left to right and adds up the spans. widest only grows, so after all rows
  // it holds the larger of the format's columns and the longest row.
  int col = 0;
  for (Cell& cell : *cells) {
    cell.col = col;
    if (cell.multicolumn) {
      int room = static_cast<int>(format_columns) - col;
      if (cell.span < 1) {
        diagnostics(1, "\\multicolumn{%d} spans no column; it is taken as one", cell.span);
        cell.span = 1;
      } else if (cell.span > 1 && cell.span > room) {
        // In a table of 3 columns, \multicolumn{5} in the second column has room for 2 and is cut
        // to that. With no room left it still takes one column, and the table grows by it.
        int cut = std::max(1, room);
        diagnostics(1, "\\multicolumn{%d} is wider than the table; it spans %d", cell.span, cut);
        cell.span = cut;
      }
    }
    col += cell.span;
  }
  *widest = std::max(*widest, static_cast<size_t>(col));
}

void FillRow(std::vector<Cell>* cells, size_t columns) {
  // Starts behind the last cell, span included: a row whose only cell spans 2 of 4 columns gets
  // two fillers, for columns 2 and 3.
  int col = cells->empty() ? 0 : cells->back().col + cells->back().span;
  for (; col < static_cast<int>(columns); col++) {
    Cell filler;
    filler.col = col;
    filler.filler = true;
    cells->push_back(filler);
  }
}

Cell* CellAt(Entry* row, int col) {
  // Only a cell that starts in the column is found; a column covered by a wider cell from the left
  // gives null, and callers must allow for that.
  for (Cell& c : row->cells)
    if (c.col == col) return &c;
  return nullptr;
}

// \multirow becomes a vertical merge of the cells below (or above, for a negative count).
void MergeRows(std::vector<Entry*>& rows) {
  // Needs placed and filled rows, because it finds the partner cells by column number in every row
  // of the range.
  int n = static_cast<int>(rows.size());
  for (int r = 0; r < n; r++) {
    for (Cell& cell : rows[r]->cells) {
      if (cell.vspan == 0 || cell.vspan == 1 || cell.vspan == -1) continue;
      // The range is cut to the table. A count of 3 in row 1 covers rows 1 to 3, while -2 in row 3
      // covers rows 2 and 3.
      int first = r, last = r;
      if (cell.vspan > 1)
        last = std::min(n - 1, r + cell.vspan - 1);
      else
        first = std::max(0, r + cell.vspan + 1);
      if (first == last) continue;
      Cell* top = CellAt(rows[first], cell.col);
      if (!top) continue;
      // RTF shows the text of the first cell of a vertical merge, but a negative count puts it in
      // the last one. The text is moved up, unless the first cell has a text of its own.
      if (first != r && Trim(top->text).empty()) {
        top->text = cell.text;
        top->filler = false;
        cell.text.clear();
      }
      top->vmerge = 1;
      for (int rr = first + 1; rr <= last; rr++) {
        Cell* below = CellAt(rows[rr], cell.col);
        if (below) below->vmerge = 2;
      }
    }
  }
}

// Captions of a longtable are paragraphs above or below the table.
void WriteCaption(const std::string& text, const std::string& body) {
  bool saved_processing = g_processing_table;
  std::optional<std::string> saved_label = g_table_label;
  g_processing_table = true;
  g_table_label = ExtractLabelTag(text);
  if (!g_table_label) g_table_label = ExtractLabelTag(body);
  std::string t = Trim(text);
  if (CommandAt(t, 0, "caption*")) {
    // An unnumbered caption: only its text.
    size_t i = 9;
    std::string arg = ReadGroupOrEmpty(t, &i);
    CmdEndParagraph(0);
    char saved = alignment;
    alignment = 'c';
    CmdIndent(INDENT_NONE);
    CmdStartParagraph(0);
    ConvertString("{" + BalanceBraces(arg) + "}");
    CmdEndParagraph(0);
    alignment = saved;
  } else {
    ConvertString(BalanceBraces(t));
  }
  CmdEndParagraph(0);
  g_processing_table = saved_processing;
  g_table_label = saved_label;
}

// The running paragraph ends before the table. Between two tables with nothing
// else between them an empty paragraph stays: the readers would join their rows.
void TableStartParagraph() {
  if (GetTexMode() != MODE_VERTICAL || ParagraphsStarted() == tables_state.paragraphs_at_last_table) {
    if (GetTexMode() == MODE_VERTICAL) {
      CmdIndent(INDENT_NONE);
      CmdStartParagraph(0);
    }
    fprintRTF("\\par\n");
    SetTexMode(MODE_VERTICAL);
  }
  tables_state.paragraphs_at_last_table = ParagraphsStarted();
}

// A table inside a cell of another: its cells as text, its rows as lines.
void WriteTableAsText(const std::string& body) {
  bool first_row = true;
  for (const RawRow& raw : SplitTableRows(body, false)) {
    size_t i = 0;
    ReadRules(raw.text, &i);
    std::string rest = Trim(std::string_view(raw.text).substr(i));
    if (rest.empty()) continue;
    if (!first_row) fprintRTF("\\line ");
    first_row = false;
    bool first_cell = true;
    for (const std::string& c : SplitTableCells(rest)) {
      // ParseCell removes the \multicolumn and \multirow wrappers; only their text is used here
      // and the spans are ignored.
      Cell cell = ParseCell(c);
      if (!first_cell) fprintRTF(" ");
      first_cell = false;
      g_TeX_mode = MODE_HORIZONTAL;
      ConvertString(BalanceBraces(cell.text));
    }
  }
  g_TeX_mode = MODE_HORIZONTAL;
}

struct TableRequest {
  int variant = TABULAR_TABULAR;
  std::string format;
  std::optional<std::string> position;
  int width = 0;  // tabular* and tabularx
};

// tabulary's L, C, R and J columns share the width like X columns, each with its own
// alignment; only the letters of the format itself are theirs, not those in braces.
std::string TabularyFormat(const std::string& format) {
  // "|L|C|" becomes "|X|>{\centering}X|". The result is read by the ordinary format parser, so the
  // letters need no support there.
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < format.size(); i++) {
    char c = format[i];
    // Escaped pairs are copied untouched, which keeps an escaped brace from changing the depth.
    if (c == '\\' && i + 1 < format.size()) {
      out.push_back(c);
      out.push_back(format[++i]);
      continue;
    }
    if (c == '{') depth++;
    if (c == '}' && depth > 0) depth--;
    const char* as = nullptr;
    if (depth == 0) {
      if (c == 'L' || c == 'J') as = "X";
      if (c == 'C') as = ">{\\centering}X";
      if (c == 'R') as = ">{\\raggedleft}X";
    }
    if (as)
      out += as;
    else
      out.push_back(c);
  }
  return out;
}

void WriteTable(const TableRequest& req, const std::string& body) {
  bool longtable =
      req.variant == TABULAR_LONGTABLE || req.variant == TABULAR_LONGTABLE_STAR || req.variant == TABULAR_XLTABULAR;
  TableFormat format = ParseColumnFormat(req.variant == TABULAR_Y ? TabularyFormat(req.format) : req.format);
  colFmt.clear();
  for (const TableColumn& c : format.columns) colFmt.push_back(c.align);
  actCol = 0;

  // Rows with their sections; rule lines and captions are entries of their own.
  std::vector<Entry> entries;
  std::vector<Section> sections;
  std::vector<RawRow> raw_rows = SplitTableRows(body, false);
  entries.reserve(raw_rows.size() * 2);
  for (RawRow& raw : raw_rows) {
    diagnostics(4, "row =<%s>", raw.text.c_str());
    size_t i = 0;
    Entry e;
    e.rules = ReadRules(raw.text, &i);
    e.height = raw.height;
    std::string_view rest = std::string_view(raw.text).substr(i);
    std::string trimmed = Trim(rest);
    if (trimmed.empty() && raw.end != RowEnd::Break) {
      e.kind = Entry::RulesOnly;
    } else if (longtable && IsCaptionText(trimmed)) {
      Entry rules;
      rules.kind = Entry::RulesOnly;
      rules.rules = e.rules;
      entries.push_back(std::move(rules));
      sections.push_back(Section::Body);
      e.rules = Rules();
      e.kind = Entry::Caption;
      e.text = trimmed;
    } else {
      e.raw = trimmed;
      for (const std::string& c : SplitTableCells(trimmed)) e.cells.push_back(ParseCell(c));
    }
    entries.push_back(std::move(e));
    sections.push_back(Section::Body);
    Section ends = Section::Body;
    switch (raw.end) {
      case RowEnd::FirstHead: ends = Section::FirstHead; break;
      case RowEnd::Head: ends = Section::Head; break;
      case RowEnd::Foot: ends = Section::Foot; break;
      case RowEnd::LastFoot: ends = Section::LastFoot; break;
      default: break;
    }
    if (ends != Section::Body && longtable) {
      // Everything since the previous section end belongs to this section.
      // (the walk back stops at the entries an earlier end has claimed).
      for (size_t k = sections.size(); k-- > 0 && sections[k] == Section::Body;) sections[k] = ends;
    }
  }
  bool has[5] = {};
  for (Section s : sections) has[static_cast<int>(s)] = true;
  bool has_head = has[static_cast<int>(Section::Head)];
  Section header = has[static_cast<int>(Section::FirstHead)] ? Section::FirstHead : Section::Head;
  Section footer = has[static_cast<int>(Section::LastFoot)] ? Section::LastFoot : Section::Foot;

  std::vector<Entry*> order;
  for (Section want : {header, Section::Body, footer})
    for (size_t k = 0; k < entries.size(); k++)
      if (sections[k] == want) order.push_back(&entries[k]);
  if (has[static_cast<int>(Section::FirstHead)] && has_head)
    diagnostics(2, "longtable: the head of continued pages is left out");

  // Rules between rows, captions above and below.
  std::vector<Entry*> rows;
  std::vector<Rules> above;
  std::vector<std::string> captions_above, captions_below;
  std::vector<bool> is_header;
  Rules pending;
  for (Entry* e : order) {
    if (e->kind == Entry::RulesOnly) {
      pending.Add(e->rules);
    } else if (e->kind == Entry::Caption) {
      (rows.empty() ? captions_above : captions_below).push_back(e->text);
    } else {
      pending.Add(e->rules);
      rows.push_back(e);
      above.push_back(pending);
      pending = Rules();
      size_t k = static_cast<size_t>(e - entries.data());
      is_header.push_back(longtable && has_head && sections[k] == header);
    }
  }
  Rules trailing = pending;

  size_t widest = format.columns.size();
  for (Entry* r : rows) PlaceCells(&r->cells, format.columns.size(), &widest);
  Layout L;
  L.columns = format.columns;
  L.rules_before = format.rules_before;
  for (size_t c = format.columns.size(); c < widest; c++) L.columns.push_back(TableColumn());
  for (Entry* r : rows) FillRow(&r->cells, L.columns.size());
  MergeRows(rows);
  bool tabularx = req.variant >= TABULAR_X;
  int total = req.variant == TABULAR_STAR || tabularx ? req.width : 0;
  bool stretch = req.variant == TABULAR_STAR && req.format.find("\\extracolsep") != std::string::npos;
  ComputeWidths(&L, total, tabularx, stretch, rows);

  std::string pos = req.position ? Trim(*req.position) : "";
  if (longtable) {
    L.position = pos == "l" ? 'l' : (pos == "r" ? 'r' : 'c');
  } else {
    L.position = alignment == 'c' ? 'c' : (alignment == 'r' ? 'r' : 'l');
  }

  for (const std::string& c : captions_above) WriteCaption(c, body);
  TableStartParagraph();
  for (size_t r = 0; r < rows.size(); r++) {
    const Rules& below = r + 1 < rows.size() ? above[r + 1] : trailing;
    WriteRow(L, *rows[r], r == 0 ? &above[0] : nullptr, below, above[r], is_header[r]);
    actCol = static_cast<int>(L.columns.size());
  }
  // The paragraphs after the table are not table paragraphs.
  fprintRTF("\\pard\n");
  SetTexMode(MODE_VERTICAL);
  for (const std::string& c : captions_below) WriteCaption(c, body);
}

const std::string kEndDocument = "\\end{document}";

// Indexed by the variant number of CmdTabular; the names must match the source exactly, because
// the end markers are built from them.
const char* const kTableNames[] = {"",        "tabular",  "tabular*", "longtable", "longtable*",
                                   "tabbing", "tabularx", "tabulary", "xltabular"};

}  // namespace

TableFormat ParseColumnFormat(const std::string& format) {
  diagnostics(4, "Entering ConvertFormatString, input=<%s>", format.c_str());
  TableFormat out;
  ParseInto(format, &out, 0, format);
  // The letters are collected only for the message, so the work is skipped at lower verbosity.
  if (g_verbosity_level >= 4) {
    std::string letters;
    for (const TableColumn& c : out.columns) letters.push_back(c.align);
    diagnostics(4, "Exiting ConvertFormatString, output=<%s>", letters.c_str());
  }
  return out;
}

std::vector<RawRow> SplitTableRows(std::string_view body, bool tabbing) {
  std::vector<RawRow> rows;
  size_t n = body.size(), start = 0, i = 0;
  int depth = 0, env = 0;
  auto finish = [&](size_t end, RowEnd how) {
    RawRow r;
    r.text.assign(body.substr(start, end - start));
    r.end = how;
    rows.push_back(std::move(r));
  };
  while (i < n) {
    char c = body[i];
    if (c == '{') {
      depth++;
      i++;
      continue;
    }
    if (c == '}') {
      if (depth > 0) depth--;
      i++;
      continue;
    }
    if (ShortVerbs().Any() && ShortVerbs().Has(c)) {
      i = InlineVerbatimEnd(body, i);
      continue;
    }
    if (c != '\\' || i + 1 >= n) {
      i++;
      continue;
    }
    char d = body[i + 1];
    if (d == '\\') {
      if (depth > 0 || env > 0) {
        i += 2;
        continue;
      }
      finish(i, RowEnd::Break);
      size_t j = SkipBlanks(body, i + 2);
      if (j < n && body[j] == '*') j = SkipBlanks(body, j + 1);
      if (j < n && body[j] == '[') {
        size_t close = body.find(']', j);
        if (close == std::string_view::npos) {
          // A height that never closes: nothing follows the row.
          start = i = n;
          break;
        }
        std::string h(body.substr(j + 1, close - j - 1));
        PushSource(std::nullopt, std::string_view(h + "\n"));
        int height = getDimension();
        PopSource();
        diagnostics(4, "height =<%s>=%d twpi", h.c_str(), height);
        rows.back().height = height;
        j = SkipBlanks(body, close + 1);
      }
      start = i = j;
      continue;
    }
    if (!IsLetter(d)) {
      i += 2;
      continue;
    }
    size_t k = i + 1;
    while (k < n && IsLetter(body[k])) k++;
    std::string_view name = body.substr(i + 1, k - i - 1);
    size_t end = name == "multicolumn" ? UnreadTextEnd(body, i) : InlineVerbatimEnd(body, i);
    if (end != std::string_view::npos) {
      i = end;
      continue;
    }
    if (name == "begin") {
      env++;
    } else if (name == "end") {
      if (env > 0) env--;
    } else if (depth == 0 && env == 0) {
      RowEnd how = RowEnd::None;
      if (name == "tabularnewline")
        how = RowEnd::Break;
      else if (tabbing && name == "kill")
        how = RowEnd::Kill;
      else if (!tabbing && name == "endfirsthead")
        how = RowEnd::FirstHead;
      else if (!tabbing && name == "endhead")
        how = RowEnd::Head;
      else if (!tabbing && name == "endfoot")
        how = RowEnd::Foot;
      else if (!tabbing && name == "endlastfoot")
        how = RowEnd::LastFoot;
      if (how != RowEnd::None) {
        finish(how == RowEnd::Kill ? k : i, how);
        start = i = SkipBlanks(body, k);
        continue;
      }
    }
    i = k;
  }
  if (start < n) finish(n, RowEnd::None);
  return rows;
}

std::vector<std::string> SplitTableCells(std::string_view row) {
  std::vector<std::string> cells;
  size_t n = row.size(), start = 0, i = 0;
  int depth = 0, env = 0;
  while (i < n) {
    char c = row[i];
    if (c == '{') {
      depth++;
    } else if (c == '}') {
      if (depth > 0) depth--;
    } else if (c == '&' && depth == 0 && env == 0) {
      cells.emplace_back(row.substr(start, i - start));
      start = i + 1;
    } else if (ShortVerbs().Any() && ShortVerbs().Has(c)) {
      i = InlineVerbatimEnd(row, i);
      continue;
    } else if (c == '\\' && i + 1 < n) {
      if (!IsLetter(row[i + 1])) {
        i += 2;
        continue;
      }
      size_t k = i + 1;
      while (k < n && IsLetter(row[k])) k++;
      std::string_view name = row.substr(i + 1, k - i - 1);
      size_t end = name == "multicolumn" ? UnreadTextEnd(row, i) : InlineVerbatimEnd(row, i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
      if (name == "begin") env++;
      if (name == "end" && env > 0) env--;
      i = k;
      continue;
    }
    i++;
  }
  cells.emplace_back(row.substr(start));
  return cells;
}

std::string ReadEnvironmentBody(const std::string& name, bool raw) {
  std::string begin = "\\begin{" + name + "}", end = "\\end{" + name + "}";
  PushTrackLineNumber(false);
  std::string buffer;
  int depth = 0;
  bool found = false;
  for (;;) {
    char c = raw ? getRawTexChar() : getTexChar();
    if (c == 0 && !StillSource()) break;
    buffer.push_back(c);
    // Verbatim text in the body ends nothing.
    if (c != '}' && CopyVerbatimAtEnd(&buffer)) continue;
    if (c != '}') continue;
    if (CopyVerbatimEnvironmentAtEnd(&buffer)) continue;
    if (buffer.size() >= kEndDocument.size() &&
        buffer.compare(buffer.size() - kEndDocument.size(), kEndDocument.size(), kEndDocument) == 0 &&
        end != kEndDocument) {
      // An environment left open ends with the document, which stays to be converted.
      buffer.resize(buffer.size() - kEndDocument.size());
      for (size_t k = kEndDocument.size(); k-- > 0;) ungetTexChar(kEndDocument[k]);
      break;
    }
    if (buffer.size() >= end.size() && buffer.compare(buffer.size() - end.size(), end.size(), end) == 0) {
      if (depth == 0) {
        buffer.resize(buffer.size() - end.size());
        found = true;
        break;
      }
      depth--;
    } else if (buffer.size() >= begin.size() &&
               buffer.compare(buffer.size() - begin.size(), begin.size(), begin) == 0) {
      depth++;
    }
  }
  PopTrackLineNumber();
  if (!found) diagnostics(1, "Could not find <%s> in %zu characters", end.c_str(), buffer.size());
  return buffer;
}

void ResetTables() {
  actCol = 0;
  colFmt.clear();
  tables_state = TablesState{};
  ResetTabbing();
}

namespace {
// A short verbatim character is plain in a column format: '|' is a rule there.
std::string ReadColumnFormat() {
  ShortVerbScope plain(nullptr);
  return getBraceParam();
}
}  // namespace

void CmdTabular(int code) {
  int variant = code & ~ON;
  if (variant < TABULAR_TABULAR || variant > TABULAR_XLTABULAR) return;
  if (!(code & ON)) {
    diagnostics(4, "Exiting CmdTabular");
    g_processing_tabular = false;
    g_processing_tabbing = false;
    if (tables_state.table_depth == 0) colFmt.clear();
    return;
  }
  std::string name = kTableNames[variant];
  std::string marker = "\\end{" + name + "}";
  if (variant == TABULAR_TABBING) {
    std::string body = ReadEnvironmentBody(name, false);
    diagnostics(3, "Entering CmdTabular() with tabbing");
    ConvertTabbing(body);
    ConvertString(marker);
    return;
  }
  TableRequest req;
  req.variant = variant;
  if (variant == TABULAR_STAR || variant >= TABULAR_X) req.width = ReadWidth(getBraceParam());
  req.position = getBracketParam();
  req.format = ReadColumnFormat();
  std::string body = ReadEnvironmentBody(name, false);
  diagnostics(3, "Entering CmdTabular() options [%s], format {%s}", req.position ? req.position->c_str() : "",
              req.format.c_str());
  diagnostics(2, "table_table_table_table_table\n%stable_table_table_table_table", body.c_str());
  if (tables_state.table_depth > 0) {
    WriteTableAsText(body);
  } else {
    tables_state.table_depth++;
    WriteTable(req, body);
    tables_state.table_depth--;
  }
  ConvertString(marker);
}

void CmdTable(int code) {
  int kind = code & ~ON;
  if (code & ON) {
    static const char* const kFloatNames[] = {"table",         "table",          "table",    "table*",
                                              "sidewaystable", "sidewaystable*", "wraptable"};
    std::string name = kind >= TABLE_FLOAT && kind <= TABLE_WRAP ? kFloatNames[kind] : "table";
    getBracketParam();
    if (kind == TABLE_WRAP) {
      // wraptable: [lines]{placement}[overhang]{width}; the text does not flow around it.
      getBraceParam();
      getBracketParam();
      getBraceParam();
    }
    CmdEndParagraph(0);
    CmdIndent(INDENT_NONE);
    AddSpaceBefore(ClassSkip(Skip::InTextSep));
    tables_state.float_alignments.push_back(alignment);
    g_processing_table = true;
    setCounter("subfigure", 0);  // its sub-tables count from (a)
    std::string body = ReadEnvironmentBody(name, true);
    g_table_label = ExtractLabelTag(WithoutSubfigures(body));
    ConvertString(body);
    ConvertString("\\end{" + name + "}");
  } else {
    g_processing_table = false;
    CmdEndParagraph(0);
    AddSpaceBefore(ClassSkip(Skip::InTextSep));
    g_table_label.reset();
    if (!tables_state.float_alignments.empty()) {
      alignment = tables_state.float_alignments.back();
      tables_state.float_alignments.pop_back();
    }
  }
}

void CmdMultiCol(int) {
  std::string span = getBraceParam();
  std::string format = ReadColumnFormat();
  std::string text = Trim(getBraceParam());
  diagnostics(4, "CmdMultiCol cols=%s format=<%s> content=<%s>", span.c_str(), format.c_str(), text.c_str());
  diagnostics(4, "Entering Convert() from CmdMultiCol()");
  ConvertString(text);
  diagnostics(4, "Exiting Convert() from CmdMultiCol()");
}

void CmdMultiRow(int) {
  // Reads the arguments in the same order as ParseCell does and keeps only the last, the text.
  getBraceParam();
  getBracketParam();
  getBraceParam();
  getBracketParam();
  ConvertString(getBraceParam());
}

void CmdHline(int code) {
  switch (code) {
    case RULE_CLINE:
      getBraceParam();
      skipSpaces();
      break;
    case RULE_BOOKTABS:
    case RULE_ADDLINESPACE: getBracketParam(); break;
    case RULE_CMIDRULE: {
      getBracketParam();
      char c = getNonSpace();
      if (c == '(')
        getDelimitedText('(', ')', false);
      else
        ungetTexChar(c);
      getBraceParam();
      break;
    }
    case RULE_SPECIALRULE:
      for (int i = 0; i < 3; i++) getBraceParam();
      break;
    default: break;
  }
}

void CmdCentering(int code) {
  char a = code == CENTERING ? 'c' : (code == RAGGED_LEFT ? 'r' : 'l');
  if (tables_state.table_depth > 0) {
    // In a cell: the cell's paragraph.
    alignment = a;
    fprintRTF("\\q%c ", a);
  } else if (g_processing_table || g_processing_figure) {
    // In a float: the tables, pictures and text of the float.
    alignment = a;
  }
}

void CmdScaleBox(int code) {
  // The sizes go to the pictures inside; "!" keeps a picture's proportions.
  PictureSize box;
  if (code == BOX_RESIZE) {
    box.width = ParseGraphicsLength(getBraceParam()).value_or(0);
    box.height = ParseGraphicsLength(getBraceParam()).value_or(0);
  } else {
    std::string factor = getBraceParam();
    char* end = nullptr;
    double s = strtod(factor.c_str(), &end);
    if (end != factor.c_str() && s > 0.001 && s < 1000) box.scale = s;
    getBracketParam();
  }
  OpenPictureBox(box);
  ConvertString(getBraceParam());
  ClosePictureBox();
}

void CmdNewColumnType(int) {
  std::string letter = Trim(getBraceParam());
  std::optional<std::string> args = getBracketParam();
  std::string format_text = getBraceParam();
  if (letter.size() != 1) {
    diagnostics(1, "\\newcolumntype{%s} needs a single letter; ignored", letter.c_str());
    return;
  }
  ColumnType t;
  t.args = args ? std::clamp(atoi(args->c_str()), 0, 9) : 0;
  t.format_text = format_text;
  tables_state.column_types[letter[0]] = t;
}

void CmdTableWrapper(int code) {
  int kind = code & ~ON;
  if (!(code & ON)) {
    if (kind == WRAPPER_TABLENOTES) CmdList(LIST_DESCRIPTION);
    return;
  }
  switch (kind) {
    case WRAPPER_THREEPARTTABLE:  // threeparttable[position]: the table and its notes, one after the other
      getBracketParam();
      break;
    case WRAPPER_ADJUSTBOX:  // adjustbox{keys}: only scales or frames its content
      getBraceParam();
      break;
    case WRAPPER_TABLENOTES:  // tablenotes[options]: the notes as a list of labelled items
      getBracketParam();
      CmdList(LIST_DESCRIPTION | ON);
      break;
    default: break;
  }
}

void CmdTableNote(int) {
  std::string mark = getBraceParam();
  fprintRTF("{\\super ");
  ConvertString(mark);
  fprintRTF("}");
}

void CmdCaptionOf(int) {
  std::string type = Trim(getBraceParam());
  bool saved_table = g_processing_table, saved_figure = g_processing_figure;
  // \caption picks its number from these flags, so they are set for the given type during the call
  // and restored afterwards. A type other than "figure" counts as a table.
  g_processing_figure = type == "figure";
  g_processing_table = !g_processing_figure;
  if (type != "table" && type != "figure") diagnostics(1, "\\captionof{%s}: numbered as a table", type.c_str());
  CmdCaption(0);
  g_processing_table = saved_table;
  g_processing_figure = saved_figure;
}

void CmdTableColor(int code) {
  // Cell shading is left to the reader's table style; the colour is read and dropped.
  if (code == COLOR_ROWS) {
    for (int k = 0; k < 3; k++) getBraceParam();
    return;
  }
  getBracketParam();
  getBraceParam();
  if (code == COLOR_COLUMN) {
    getBracketParam();
    getBracketParam();
  }
}

void CmdCellStack(int) {
  // The optional alignment is dropped and the text is converted in place, within the paragraph of
  // the cell around it.
  getBracketParam();
  std::string text = getBraceParam();
  ConvertString(text);
}
