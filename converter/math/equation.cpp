// All mathematics passes through CmdEquation: the whole equation text is captured
// first, then written as a comment, as a bitmap and/or as RTF with equation fields.
// Every equation field gets the formula's linear Unicode form as its stored result,
// since readers that do not evaluate EQ fields show only that result.

#include "math/equation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "base/util.h"
#include "defs/counters.h"
#include "defs/lengths.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "graphics/drawings.h"
#include "graphics/latexbitmap.h"
#include "input/parser.h"
#include "input/stack.h"
#include "math/fields.h"
#include "math/grid.h"
#include "math/linear.h"
#include "math/omath.h"
#include "math/science.h"
#include "refs/xref.h"
#include "text/fonts.h"
#include "text/paragraphs.h"
#include "text/skips.h"

namespace {

enum class Layout {
  Inline,    // in the running text
  Single,    // one displayed line
  Eqnarray,  // rows of three cells: right, centre, left
  Align,     // rows of right/left cell pairs
  Gather,    // rows centred one by one
  Multline,  // one equation broken over rows, numbered on its last row
};

struct Kind {
  int kind;
  const char* pre;
  const char* post;
  const char* slurp_trace;
  const char* prepare_trace;
  const char* finish_trace;
  Layout layout;
  bool numbered;
};

const Kind kKinds[] = {
    {EQ_DOLLAR, "$", "$", "SlurpEquation() ... $", "PrepareRtfEquation ... $", "FinishRtfEquation -- $", Layout::Inline,
     false},
    {EQ_PAREN, "\\(", "\\)", "SlurpEquation() ... \\(", "PrepareRtfEquation ... \\(", "FinishRtfEquation -- \\)",
     Layout::Inline, false},
    {EQ_BRACKET, "\\[", "\\]", "SlurpEquation()-- \\[", "PrepareRtfEquation -- \\[", "FinishRtfEquation -- \\[",
     Layout::Single, false},
    {EQ_EQNARRAY, "\\begin{eqnarray}", "\\end{eqnarray}", "SlurpEquation() --- eqnarray",
     "PrepareRtfEquation --- eqnarray", "FinishRtfEquation --- equation or eqnarray", Layout::Eqnarray, true},
    {EQ_EQNARRAY_STAR, "\\begin{eqnarray*}", "\\end{eqnarray*}", "Entering CmdDisplayMath -- eqnarray* ",
     "PrepareRtfEquation -- eqnarray* ", "FinishRtfEquation -- eqnarray* ", Layout::Eqnarray, false},
    {EQ_EQUATION, "\\begin{equation}", "\\end{equation}", "SlurpEquation() -- equation",
     "PrepareRtfEquation -- equation", "FinishRtfEquation --- equation or eqnarray", Layout::Single, true},
    {EQ_EQUATION_STAR, "\\begin{equation*}", "\\end{equation*}", "SlurpEquation() -- equation*",
     "PrepareRtfEquation -- equation*", "FinishRtfEquation -- equation*", Layout::Single, false},
    {EQ_MATH, "\\begin{math}", "\\end{math}", "SlurpEquation() ... \\begin{math}",
     "PrepareRtfEquation ... \\begin{math}", "FinishRtfEquation -- \\end{math}", Layout::Inline, false},
    {EQ_DISPLAYMATH, "\\begin{displaymath}", "\\end{displaymath}", "SlurpEquation -- displaymath",
     "PrepareRtfEquation -- displaymath", "FinishRtfEquation -- displaymath", Layout::Single, false},
    {EQ_DOUBLE_DOLLAR, "$$", "$$", "SlurpEquation() -- $$", "PrepareRtfEquation -- $$", "FinishRtfEquation -- $$",
     Layout::Single, false},
    {EQ_ALIGN, "\\begin{align}", "\\end{align}", "SlurpEquation() -- align", "PrepareRtfEquation -- align",
     "FinishRtfEquation -- align", Layout::Align, true},
    {EQ_ALIGN_STAR, "\\begin{align*}", "\\end{align*}", "SlurpEquation() -- align*", "PrepareRtfEquation -- align*",
     "FinishRtfEquation -- align*", Layout::Align, false},
    {EQ_GATHER, "\\begin{gather}", "\\end{gather}", "SlurpEquation() -- gather", "PrepareRtfEquation -- gather",
     "FinishRtfEquation -- gather", Layout::Gather, true},
    {EQ_GATHER_STAR, "\\begin{gather*}", "\\end{gather*}", "SlurpEquation() -- gather*",
     "PrepareRtfEquation -- gather*", "FinishRtfEquation -- gather*", Layout::Gather, false},
    {EQ_MULTLINE, "\\begin{multline}", "\\end{multline}", "SlurpEquation() -- multline",
     "PrepareRtfEquation -- multline", "FinishRtfEquation -- multline", Layout::Multline, true},
    {EQ_MULTLINE_STAR, "\\begin{multline*}", "\\end{multline*}", "SlurpEquation() -- multline*",
     "PrepareRtfEquation -- multline*", "FinishRtfEquation -- multline*", Layout::Multline, false},
    {EQ_FLALIGN, "\\begin{flalign}", "\\end{flalign}", "SlurpEquation() -- flalign", "PrepareRtfEquation -- flalign",
     "FinishRtfEquation -- flalign", Layout::Align, true},
    {EQ_FLALIGN_STAR, "\\begin{flalign*}", "\\end{flalign*}", "SlurpEquation() -- flalign*",
     "PrepareRtfEquation -- flalign*", "FinishRtfEquation -- flalign*", Layout::Align, false},
    {EQ_ALIGNAT, "\\begin{alignat}", "\\end{alignat}", "SlurpEquation() -- alignat", "PrepareRtfEquation -- alignat",
     "FinishRtfEquation -- alignat", Layout::Align, true},
    {EQ_ALIGNAT_STAR, "\\begin{alignat*}", "\\end{alignat*}", "SlurpEquation() -- alignat*",
     "PrepareRtfEquation -- alignat*", "FinishRtfEquation -- alignat*", Layout::Align, false},
};

const Kind* FindKind(int kind) {
  for (const Kind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

bool IsEnvironmentKind(int kind) { return (kind >= EQ_EQNARRAY && kind <= EQ_DISPLAYMATH) || kind >= EQ_ALIGN; }
bool IsRowKind(const Kind& k) { return k.layout != Layout::Inline && k.layout != Layout::Single; }

// State of the equation being written, emptied as a whole for a new run.
struct EquationState {
  // The rows of the formula whose field is open, each row's text giving the field's
  // linear result when the row ends, and the row now being written.
  std::vector<std::string> field_rows;
  size_t field_row = 0;
  // The rows of the last finished formula, kept for their room: most formulas are one
  // row, and the next one then takes it over without allocating.
  std::vector<std::string> spare_rows;
  // Cells of the widest row of an align-like display, which places the number's tab.
  int number_column = 3;
  // \tag{...} of the current row, and whether it was \tag* (no parentheses).
  std::optional<std::string> equation_tag;
  bool equation_tag_starred = false;
  // Inside subequations: the number of the group and the letter count of its members.
  int subequation_parent = 0;
  int subequation_index = 0;
  std::string subequation_number;  // the printed number the rows add their letters to
  // A multline's number goes on its last row only.
  bool multline_open = false;
  // The formula being written holds a \tag (equation* then needs a stop for it).
  bool formula_has_tag = false;
  // True while a captured environment's own \end runs through the converter, so that
  // an \end that no \begin opened can be told apart.
  bool closing_captured = false;
  // Displays now being written in RTF, counting the one a display is nested in.
  int display_depth = 0;
  int file_number = 0;
};
EquationState state;

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Reads up to the closing text, which is consumed; found tells whether it came.
// The lines read count, so that what follows the formula is reported at its own line.
std::string CaptureUntil(const std::string& post, bool* found) {
  std::string buffer;
  *found = false;
  // A formula that ends in the string being read, with no comment in it, is taken
  // in one piece.
  std::string_view rest;
  size_t at = 0;
  if (PeekStringSource(&rest, &at)) {
    size_t end = rest.find(post, at);
    if (end != std::string_view::npos && rest.substr(at, end - at).find('%') == std::string_view::npos &&
        TakeStringSource(end + post.size() - at, false)) {
      *found = true;
      return std::string(rest.substr(at, end - at));
    }
  }
  for (;;) {
    char c = getTexChar();
    if (c == 0 && !StillSource()) break;
    buffer.push_back(c);
    if (c == post.back() && EndsWith(buffer, post.c_str())) {
      buffer.resize(buffer.size() - post.size());
      *found = true;
      break;
    }
  }
  return buffer;
}

void SlurpEquation(int kind, std::string* pre, std::string* eq, std::string* post) {
  const Kind* k = FindKind(kind);
  if (g_verbosity_level >= 4) diagnostics(4, "%s", k->slurp_trace);
  *pre = k->pre;
  *post = k->post;
  if (kind == EQ_ALIGNAT || kind == EQ_ALIGNAT_STAR) *pre += "{" + getBraceParam() + "}";
  int line = CurrentLineNumber();
  bool found = true;
  if (kind == EQ_DOLLAR) {
    *eq = SlurpDollarEquation(&found);
  } else {
    *eq = CaptureUntil(*post, &found);
  }
  if (!found) {
    // Nothing is dropped: what there is becomes the formula.
    diagnostics(1, "Could not find <%s> in %zu characters (formula begun on line %d)", post->c_str(), eq->size(), line);
  }
}

void WriteEquationAsComment(const std::string& pre, const std::string& eq, const std::string& post) {
  fprintRTF("{\\field{\\*\\fldinst{ COMMENTS \"\" ");
  WriteRtfEscaped(pre, RtfMode::Text);
  WriteRtfEscaped(eq, RtfMode::Text);
  WriteRtfEscaped(post, RtfMode::Text);
  WriteFixedRtf("}{ }}{\\fldrslt }}");
}

// Tab stops of the cell pairs of an align-like display and of its number.
void WriteAlignStops(int w, int cells) {
  int pairs = (cells + 1) / 2;
  for (int k = 0; k < pairs; k++) {
    int centre = static_cast<int>(static_cast<long>(w) * (2 * k + 1) / (2 * pairs));
    if (k == 0) centre = static_cast<int>(w * 0.45);
    fprintRTF("\\tqr\\tx%d", centre);
    if (2 * k + 1 < cells) fprintRTF("\\tql\\tx%d", centre + 20);
  }
}

void OpenEquationField();

// The first paragraph of a display: the running paragraph ends, and the space above
// the display is that paragraph's own, not an empty paragraph.
void OpenDisplayParagraph(bool group) {
  if (GetTexMode() != MODE_VERTICAL) WriteFixedRtf("\\par\n");
  if (group) WriteFixedRtf("{");
  fprintRTF("\\pard\\sb%d", std::max(TakeSpaceBefore(), ClassSkip(Skip::AboveDisplay)));
  NoteParagraphSpacing();
}

// After a display the text goes on below LaTeX's space, as the next paragraph's.
void CloseDisplaySpace() { AddSpaceBefore(ClassSkip(Skip::BelowDisplay)); }

// Opens the paragraph or group of the kind and, when needed and none is open yet, the
// equation field. Gives whether it opened the field.
bool PrepareRtfEquation(int kind, bool EQ_Needed, int cells) {
  // Only displays are laid out by the text width.
  bool display = kind != EQ_DOLLAR && kind != EQ_PAREN && kind != EQ_MATH;
  int w = display ? getLength("textwidth") : 0;
  int a = static_cast<int>(w * 0.45);
  int b = static_cast<int>(w * 0.5);
  int c = static_cast<int>(w * 0.55);
  const Kind* k = FindKind(kind);
  if (!k) diagnostics(0, "calling PrepareRtfEquation with OFF code");
  if (g_verbosity_level >= 4) diagnostics(4, "%s", k->prepare_trace);
  switch (kind) {
    case EQ_DOLLAR:
    case EQ_PAREN:
      WriteFixedRtf("{");
      SetTexMode(MODE_MATH);
      break;
    case EQ_MATH: SetTexMode(MODE_MATH); break;
    case EQ_BRACKET:
      OpenDisplayParagraph(true);
      fprintRTF("\\tqc\\tx%d\\tqr\\tx%d\n\\tab ", b, w);
      SetTexMode(MODE_DISPLAYMATH);
      break;
    case EQ_DOUBLE_DOLLAR:
      CmdEndParagraph(0);
      g_show_equation_number = false;
      OpenDisplayParagraph(true);
      fprintRTF("\\tqc\\tx%d\\tab ", b);
      SetTexMode(MODE_DISPLAYMATH);
      break;
    case EQ_DISPLAYMATH:
    case EQ_EQUATION_STAR:
      g_show_equation_number = false;
      OpenDisplayParagraph(false);
      fprintRTF("\\tqc\\tx%d", b);
      if (state.formula_has_tag) fprintRTF("\\tqr\\tx%d", w);
      WriteFixedRtf("\\tab ");
      SetTexMode(MODE_DISPLAYMATH);
      break;
    case EQ_EQUATION:
      g_equation_column = 5;
      g_show_equation_number = true;
      OpenDisplayParagraph(false);
      fprintRTF("\\tqc\\tx%d\\tqr\\tx%d", b, w);
      WriteFixedRtf("\\tab ");
      SetTexMode(MODE_DISPLAYMATH);
      break;
    case EQ_EQNARRAY_STAR:
    case EQ_EQNARRAY:
      g_show_equation_number = kind == EQ_EQNARRAY;
      g_processing_eqnarray = true;
      g_processing_tabular = true;
      g_equation_column = 1;
      state.number_column = 3;
      OpenDisplayParagraph(false);
      if (kind == EQ_EQNARRAY_STAR)
        fprintRTF("\\tqr\\tx%d\\tqc\\tx%d\\tql\\tx%d", a, b, c);
      else
        fprintRTF("\\tqr\\tx%d\\tqc\\tx%d\\tql\\tx%d\\tqr\\tx%d", a, b, c, w);
      WriteFixedRtf("\\tab ");
      SetTexMode(MODE_DISPLAYMATH);
      break;
    default:
      // The amsmath displays: rows like eqnarray's, with their own tab stops.
      g_processing_eqnarray = true;
      g_processing_tabular = true;
      g_equation_column = 1;
      state.multline_open = k->layout == Layout::Multline;
      g_show_equation_number = k->numbered && !state.multline_open;
      OpenDisplayParagraph(false);
      if (k->layout == Layout::Align) {
        state.number_column = cells;
        WriteAlignStops(w, cells);
      } else {
        state.number_column = 1;
        fprintRTF("\\tqc\\tx%d", b);
      }
      if (k->numbered || state.formula_has_tag) fprintRTF("\\tqr\\tx%d", w);
      WriteFixedRtf("\\tab ");
      SetTexMode(MODE_DISPLAYMATH);
      break;
  }
  if (EQ_Needed && g_processing_fields == 0) {
    OpenEquationField();
    g_processing_fields = 1;
    return true;
  }
  return false;
}

// Whether the first construct of a formula is an accent drawn by the overstrike switch.
bool StartsWithAccent(const std::string& text) {
  static const std::string_view accents[] = {"hat", "check", "breve", "acute", "grave",   "tilde",
                                             "bar", "vec",   "dot",   "ddot",  "widehat", "widetilde"};
  static const std::string_view fonts[] = {"mathbf", "mathrm", "mathit", "mathsf", "mathtt", "boldsymbol", "text"};
  size_t i = 0;
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '{')) i++;
    if (i >= text.size() || text[i] != '\\') return false;
    size_t j = i + 1;
    while (j < text.size() && IsAsciiLetter(text[j])) j++;
    std::string_view name = std::string_view(text).substr(i + 1, j - i - 1);
    for (std::string_view a : accents)
      if (name == a) return true;
    bool font = false;
    for (std::string_view f : fonts) font = font || name == f;
    if (!font) return false;
    i = j;
  }
}

// Opens the field of the row now being written. A reader that takes a field whose
// instruction begins with the overstrike switch for combined characters shows nothing
// of it, not even its result; a displacement by nothing comes first then.
void OpenEquationField() {
  WriteFixedRtf("{\\field{\\*\\fldinst{ EQ ");
  if (state.field_row < state.field_rows.size() && StartsWithAccent(state.field_rows[state.field_row]))
    WriteFixedRtf("\\\\d\\\\fo0() ");
}

// Ends the open equation field with the current row's linear form as its result.
void CloseEquationField() {
  if (CloseOpenDelimiters() > 0) diagnostics(1, "\\left without \\right in a formula");
  WriteFixedRtf("}}{\\fldrslt ");
  if (state.field_row < state.field_rows.size()) WriteLinearForm(state.field_rows[state.field_row]);
  WriteFixedRtf("}}");
}

std::string NextNumber() {
  if (state.subequation_parent > 0) {
    state.subequation_index++;
    std::string letters;
    for (int n = state.subequation_index; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), 'a' + (n - 1) % 26);
    return state.subequation_number + letters;
  }
  stepCounter("equation");
  return TheCounter("equation");
}

// The number of an equation or row, at the right margin, inside the bookmark of its
// label; a \tag replaces it and counts nothing.
void WriteEquationNumber() {
  std::optional<std::string> tag = std::move(state.equation_tag);
  bool starred = state.equation_tag_starred;
  state.equation_tag.reset();
  state.equation_tag_starred = false;
  if (!tag && (!g_show_equation_number || g_suppress_equation_number)) return;
  std::string number = tag ? LinearTextForm(*tag) : NextNumber();
  for (; g_equation_column < state.number_column; g_equation_column++) WriteFixedRtf("\\tab ");
  fprintRTF(starred ? "\\tab{\\b0 " : "\\tab{\\b0 (");
  // The bookmark encloses exactly the number, so a reference to it reads right.
  InsertBookmark(g_equation_label, LinearRtf(number));
  g_equation_label.reset();
  fprintRTF(starred ? "}" : ")}");
}

void FinishRtfEquation(int kind, bool close_field) {
  if (close_field && g_processing_fields == 1) {
    CloseEquationField();
    g_processing_fields = 0;
  }
  const Kind* k = FindKind(kind);
  if (!k) diagnostics(0, "calling FinishRtfEquation with OFF code");
  if (g_verbosity_level >= 4) diagnostics(4, "%s", k->finish_trace);
  switch (kind) {
    case EQ_DOLLAR:
    case EQ_PAREN:
      WriteFixedRtf("}");
      SetTexMode(MODE_HORIZONTAL);
      break;
    case EQ_MATH:
      CmdIndent(2);
      SetTexMode(MODE_HORIZONTAL);
      break;
    case EQ_BRACKET:
      SetTexMode(MODE_VERTICAL);
      WriteFixedRtf("\\par\n}");
      break;
    case EQ_DOUBLE_DOLLAR:
      CmdEndParagraph(0);
      CmdIndent(2);
      WriteFixedRtf("}");
      break;
    case EQ_DISPLAYMATH:
    case EQ_EQUATION_STAR:
      // equation* may still carry a \tag.
      if (state.equation_tag) {
        state.number_column = 1;
        g_equation_column = 1;
        WriteEquationNumber();
      }
      CmdEndParagraph(0);
      CmdIndent(2);
      break;
    case EQ_EQNARRAY_STAR:
      CmdEndParagraph(0);
      CmdIndent(2);
      g_processing_eqnarray = false;
      g_processing_tabular = false;
      break;
    case EQ_EQNARRAY:
    case EQ_EQUATION:
      WriteEquationNumber();
      g_processing_eqnarray = false;
      g_processing_tabular = false;
      CmdEndParagraph(0);
      CmdIndent(2);
      break;
    default:
      if (state.multline_open) g_show_equation_number = k->numbered;
      state.multline_open = false;
      WriteEquationNumber();
      g_processing_eqnarray = false;
      g_processing_tabular = false;
      CmdEndParagraph(0);
      CmdIndent(2);
      break;
  }
  if (kind != EQ_DOLLAR && kind != EQ_PAREN && kind != EQ_MATH) CloseDisplaySpace();
  g_suppress_equation_number = false;
  state.equation_tag.reset();
}

bool PrecededByLeftRight(const std::string& s, size_t brace) {
  return (brace >= 5 && s.compare(brace - 5, 5, "\\left") == 0) ||
         (brace >= 6 && s.compare(brace - 6, 6, "\\right") == 0);
}

// The unmatched opening brace before position t, or the start of the text.
size_t scanback(const std::string& s, size_t t) {
  int depth = 1;
  while (depth != 0 && t > 0) {
    t--;
    if (t == 0) break;
    char c = s[t];
    bool plain = s[t - 1] != '\\' && !PrecededByLeftRight(s, t);
    if (c == '{' && plain) depth--;
    if (c == '}' && plain) depth++;
  }
  return t;
}

// The unmatched closing brace after position t, or the end of the text.
size_t scanahead(const std::string& s, size_t t) {
  GroupScan formula;
  formula.left_right_delimiters = true;
  return std::min(GroupCloseFrom(s, t, formula), s.size());
}

// Whether the text holds "\\over" and "\\tag" anywhere, as a search for each would
// tell, in one pass over it: nearly every formula holds neither.
void ScanOverAndTag(const std::string& s, bool* over, bool* tag) {
  const char* p = s.data();
  size_t n = s.size();
  for (size_t i = 0; i + 3 < n; i++) {
    if (p[i] != '\\') continue;
    if (p[i + 1] == 't' && p[i + 2] == 'a' && p[i + 3] == 'g') *tag = true;
    if (i + 4 < n && p[i + 1] == 'o' && p[i + 2] == 'v' && p[i + 3] == 'e' && p[i + 4] == 'r') *over = true;
  }
}

void WriteEquationAsRTF(int kind, std::string* eq) {
  const Kind* k = FindKind(kind);
  bool EQ_Needed = EquationNeedsFields(*eq);
  bool has_over = false;
  bool has_tag = false;
  ScanOverAndTag(*eq, &has_over, &has_tag);
  if (has_over || g_verbosity_level >= 4) {
    ConvertOverToFrac(eq);
    has_tag = eq->find("\\tag") != std::string::npos;
  }
  // A formula inside a box inside another formula's field must not take over the
  // rows of the outer one.
  std::vector<std::string> outer_rows = std::move(state.field_rows);
  size_t outer_row = state.field_row;
  int outer_number_column = state.number_column;
  // A display inside a row of another (an align inside a gather) numbers its own rows
  // and leaves the outer row without a number; the outer display's state goes on after it.
  bool nested = k->layout != Layout::Inline && state.display_depth > 0;
  bool outer_show = g_show_equation_number, outer_multline = state.multline_open, outer_tag = state.formula_has_tag;
  bool outer_eqnarray = g_processing_eqnarray, outer_tabular = g_processing_tabular;
  int outer_column = g_equation_column, outer_mode = GetTexMode();
  if (k->layout != Layout::Inline) state.display_depth++;
  if (IsRowKind(*k)) {
    state.field_rows = SplitEquationRows(*eq);
  } else {
    state.field_rows = std::move(state.spare_rows);
    state.field_rows.resize(1);
    state.field_rows[0].assign(*eq);
  }
  state.field_row = 0;
  state.formula_has_tag = has_tag;
  int cells = k->layout == Layout::Align ? GridColumns(*eq) : 3;
  bool opened = PrepareRtfEquation(kind, EQ_Needed, cells);
  ConvertString(std::move(*eq));
  FinishRtfEquation(kind, opened);
  state.spare_rows = std::move(state.field_rows);
  state.field_rows = std::move(outer_rows);
  state.field_row = outer_row;
  state.number_column = outer_number_column;
  if (k->layout != Layout::Inline) state.display_depth--;
  if (nested) {
    g_show_equation_number = outer_show;
    state.multline_open = outer_multline;
    state.formula_has_tag = outer_tag;
    g_processing_eqnarray = outer_eqnarray;
    g_processing_tabular = outer_tabular;
    g_equation_column = outer_column;
    SetTexMode(outer_mode);
    g_suppress_equation_number = true;
  }
}

// What places a row's number, read out of its text, and the text without it: TeX
// draws the row in a starred environment and the number is written beside it.
struct RowMarks {
  std::optional<std::string> label;
  std::optional<std::string> tag;
  bool tag_starred = false;
  bool no_number = false;
  std::string body;
};

// The position after the group that opens at s[open], or the end of the text.
size_t AfterGroup(const std::string& s, size_t open) {
  size_t close = GroupClose(s, open);
  return close == std::string::npos ? s.size() : close + 1;
}

RowMarks ReadRowMarks(const std::string& row) {
  RowMarks m;
  size_t i = 0;
  while (i < row.size()) {
    if (row[i] != '\\') {
      m.body.push_back(row[i++]);
      continue;
    }
    size_t j = i + 1;
    while (j < row.size() && isalpha(static_cast<unsigned char>(row[j]))) j++;
    if (j == i + 1) {
      // An escaped character stays as it is.
      m.body.append(row, i, std::min<size_t>(2, row.size() - i));
      i += 2;
      continue;
    }
    std::string name = row.substr(i + 1, j - i - 1);
    if (name == "nonumber" || name == "notag") {
      m.no_number = true;
      i = j;
      continue;
    }
    if (name == "label" || name == "tag") {
      bool starred = name == "tag" && j < row.size() && row[j] == '*';
      size_t k = starred ? j + 1 : j;
      while (k < row.size() && (row[k] == ' ' || row[k] == '\n')) k++;
      if (k < row.size() && row[k] == '{') {
        size_t end = AfterGroup(row, k);
        std::string arg = row.substr(k + 1, end > k + 1 ? end - k - 2 : 0);
        if (name == "label") {
          m.label = arg;
        } else {
          m.tag = arg;
          m.tag_starred = starred;
        }
        i = end;
        continue;
      }
    }
    m.body.append(row, i, j - i);
    i = j;
  }
  // A blank line left where a mark stood would end TeX's display.
  std::string body;
  for (size_t k = 0; k < m.body.size(); k++) {
    if (m.body[k] == '\n') {
      size_t next = k + 1;
      while (next < m.body.size() && (m.body[next] == ' ' || m.body[next] == '\n')) next++;
      body.push_back('\n');
      k = next - 1;
      continue;
    }
    body.push_back(m.body[k]);
  }
  m.body = body;
  return m;
}

// The starred form of the kind's environment, which TeX draws without a number,
// with the arguments the display was opened with (alignat's column count).
std::string StarredOpening(const Kind& k, const std::string& pre) {
  std::string opening = k.pre;
  std::string args = pre.substr(std::min(pre.size(), opening.size()));
  if (opening.size() > 1 && opening[opening.size() - 2] != '*') opening.insert(opening.size() - 1, "*");
  return opening + args;
}

std::string StarredClosing(const Kind& k) {
  std::string closing = k.post;
  if (closing.size() > 1 && closing[closing.size() - 2] != '*') closing.insert(closing.size() - 1, "*");
  return closing;
}

BitmapRequest RenderBitmap(const std::string& pre, const std::string& body, const std::string& post, int line,
                           const BitmapOptions& options = {}) {
  if (FormulaHoldsDrawing(body)) return RequestLatexBitmap(pre, body, post, DrawingFailedWarning(line), options);
  return RequestLatexBitmap(
      pre, body, post,
      FormatString("The formula on line %d could not be rendered as a picture; it is written as text", line), options);
}

// The fallback of a display row TeX could not draw: the row as an inline formula in
// the row's own paragraph, its alignment points as blanks.
void WriteRowAsText(const std::string& body) {
  if (FormulaHoldsDrawing(body)) {
    WriteDrawingPlaceholder();
    return;
  }
  std::string text = body;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\\') {
      i++;
      continue;
    }
    if (text[i] == '&') text[i] = ' ';
  }
  WriteEquationAsRTF(EQ_DOLLAR, &text);
  SetTexMode(MODE_DISPLAYMATH);
}

// A displayed row of its own: a paragraph with the formula centred and its number at
// the right margin.
void OpenDisplayRow(bool first) {
  int w = getLength("textwidth");
  if (first)
    OpenDisplayParagraph(false);
  else
    fprintRTF("\\par\n\\pard");
  fprintRTF("\\tqc\\tx%d\\tqr\\tx%d\\tab ", w / 2, w);
}

// The number of a displayed row, with its label and tag, after the formula.
void WriteRowNumber(const Kind& k, const RowMarks& m) {
  g_show_equation_number = k.numbered;
  g_suppress_equation_number = m.no_number;
  if (m.label) g_equation_label = m.label;
  state.equation_tag = m.tag;
  state.equation_tag_starred = m.tag_starred;
  state.number_column = 1;
  g_equation_column = 1;
  WriteEquationNumber();
  g_suppress_equation_number = false;
  g_show_equation_number = false;
}

// One displayed row as a picture, centred, with its number at the right margin.
void WriteBitmapRow(const Kind& k, const std::string& pre, const std::string& row, const std::string& post, bool first,
                    int line, bool fallback) {
  RowMarks m = ReadRowMarks(row);
  OpenDisplayRow(first);
  SetTexMode(MODE_DISPLAYMATH);
  BitmapRequest drawn = RenderBitmap(pre, m.body, post, line);
  if (fallback) WriteBitmapFallback(drawn, [&] { WriteRowAsText(m.body); });
  WriteRowNumber(k, m);
}

// The bitmap form: an inline formula as one picture on the baseline, a display as
// one picture per row (a multline as one), each row with its own number. fallback:
// no RTF form follows, so what TeX cannot draw is written as text instead.
void WriteEquationAsBitmap(int kind, const std::string& pre, const std::string& eq, int line, bool fallback) {
  const Kind* k = FindKind(kind);
  if (k->layout == Layout::Inline) {
    PrepareRtfEquation(kind, false, 3);
    BitmapRequest drawn = RenderBitmap("$", eq, "$", line);
    FinishRtfEquation(kind, false);
    if (fallback) {
      WriteBitmapFallback(drawn, [&] {
        if (FormulaHoldsDrawing(eq)) {
          WriteDrawingPlaceholder();
          return;
        }
        std::string text = eq;
        WriteEquationAsRTF(kind, &text);
      });
    }
    return;
  }
  std::vector<std::string> rows;
  std::string open = "\\[", close = "\\]";
  if (IsRowKind(*k)) {
    open = StarredOpening(*k, pre);
    close = StarredClosing(*k);
  }
  if (IsRowKind(*k) && k->layout != Layout::Multline) {
    for (std::string& row : SplitEquationRows(eq)) {
      RowMarks m = ReadRowMarks(row);
      // A row break at the very end leaves a row with nothing to draw.
      if (m.body.find_first_not_of(" \t\n") != std::string::npos || m.tag || m.label) rows.push_back(row);
    }
  } else {
    rows.push_back(eq);
  }
  bool first = true;
  for (const std::string& row : rows) {
    WriteBitmapRow(*k, open, row, close, first, line, fallback);
    first = false;
  }
  if (!first) {
    CmdEndParagraph(0);
    CmdIndent(2);
    CloseDisplaySpace();
  }
  state.equation_tag.reset();
}

// The Office Math form: an inline zone in the running text; a display as one zone in
// a paragraph of its own, its number outside the zone at the right margin like the
// other forms. Rows that carry numbers are one zone each; unnumbered rows are one
// zone holding an equation array aligned at their "&".
// A zone; with picture, the formula's bitmap goes inside it, for readers without
// Office Math.
struct ZonePicture {
  bool wanted = false;
  std::string open, close;
  int line = 0;
};

void WriteZone(const std::string& zone, const std::string& body, const ZonePicture& picture) {
  if (!picture.wanted) {
    WriteRtfText(zone.data(), zone.size());
    return;
  }
  WriteRtfText(zone.data(), zone.size() - 1);
  // The picture's group is written only with a picture in it. Its \shppict is no
  // ignorable destination (LibreOffice writes one), since pandoc skips those whole and
  // would show no formula at all; the readers of Office Math skip the group anyway.
  BitmapOptions options;
  options.before = "{\\mmathPict{\\shppict ";
  options.after = "}}";
  options.shift_outside = true;
  RenderBitmap(picture.open, body, picture.close, picture.line, options);
  WriteFixedRtf("}");
}

void WriteOfficeMathRow(const Kind& k, const RowMarks& m, bool first, const ZonePicture& picture) {
  OpenDisplayRow(first);
  // A display is a paragraph of its own, ended after it even where it follows another.
  SetTexMode(MODE_DISPLAYMATH);
  // The "&" of an alignment's row are its alignment points; anywhere else they are stray.
  bool aligned = IsRowKind(k) && k.layout != Layout::Multline;
  WriteZone(aligned ? OfficeMathRowZone(m.body) : OfficeMathZone(m.body, true), m.body, picture);
  WriteRowNumber(k, m);
}

// An \intertext (or \shortintertext) at the start of an alignment's row: its text,
// taken out of the row.
std::optional<std::string> TakeInterText(std::string* body) {
  size_t b = body->find_first_not_of(" \t\n");
  if (b == std::string::npos) return std::nullopt;
  size_t after = 0;
  for (const char* name : {"\\intertext", "\\shortintertext"}) {
    size_t n = strlen(name);
    if (body->compare(b, n, name) == 0 &&
        (b + n >= body->size() || !isalpha(static_cast<unsigned char>((*body)[b + n]))))
      after = b + n;
  }
  if (!after) return std::nullopt;
  while (after < body->size() && isspace(static_cast<unsigned char>((*body)[after]))) after++;
  if (after >= body->size() || (*body)[after] != '{') return std::nullopt;
  size_t close = std::min(GroupClose(*body, after), body->size());
  std::string text = body->substr(after + 1, std::min(close, body->size()) - after - 1);
  *body = close < body->size() ? body->substr(close + 1) : "";
  return text;
}

// The text between the rows of an alignment: a paragraph of its own between zones.
void WriteInterText(const std::string& text, bool first) {
  if (first)
    OpenDisplayParagraph(false);
  else
    fprintRTF("\\par\n\\pard");
  fprintRTF(" ");
  // It goes on from the rows above, not indented.
  SetTexMode(MODE_VERTICAL);
  CmdIndent(2);
  SetTexMode(MODE_HORIZONTAL);
  ConvertString(text);
  SetTexMode(MODE_DISPLAYMATH);
}

struct OfficeMathRow {
  RowMarks marks;
  std::optional<std::string> inter;  // an \intertext before the row
  bool empty = false;                // nothing but the \intertext
};

void WriteEquationAsOfficeMath(int kind, const std::string& pre, const std::string& eq, int line, bool with_picture) {
  const Kind* k = FindKind(kind);
  ZonePicture picture;
  picture.wanted = with_picture;
  picture.line = line;
  if (k->layout == Layout::Inline) {
    picture.open = picture.close = "$";
    WriteZone(OfficeMathZone(eq, false), eq, picture);
    return;
  }
  picture.open = "\\[";
  picture.close = "\\]";
  if (IsRowKind(*k)) {
    picture.open = StarredOpening(*k, pre);
    picture.close = StarredClosing(*k);
  }
  std::vector<OfficeMathRow> rows;
  if (IsRowKind(*k) && k->layout != Layout::Multline) {
    for (const std::string& row : SplitEquationRows(eq)) {
      OfficeMathRow r;
      r.marks = ReadRowMarks(row);
      r.inter = TakeInterText(&r.marks.body);
      r.empty = r.marks.body.find_first_not_of(" \t\n") == std::string::npos && !r.marks.tag && !r.marks.label;
      if (!r.empty || r.inter) rows.push_back(r);
    }
  } else {
    rows.push_back({ReadRowMarks(eq), std::nullopt, false});
  }
  bool numbered = false;
  size_t shown = 0;
  for (const OfficeMathRow& r : rows) {
    const RowMarks& m = r.marks;
    if (!r.empty) shown++;
    numbered = numbered || m.tag || m.label || (k->numbered && !m.no_number && !r.empty);
  }
  bool first = true;
  if (shown > 1 && !numbered) {
    // Unnumbered rows are one aligned zone; an \intertext ends one and begins the next.
    std::string body;
    auto flush = [&] {
      if (body.empty()) return;
      if (first)
        OpenDisplayParagraph(false);
      else
        fprintRTF("\\par\n\\pard");
      fprintRTF("\\qc ");
      SetTexMode(MODE_DISPLAYMATH);
      WriteZone(OfficeMathRowsZone(body), body, picture);
      body.clear();
      first = false;
    };
    for (const OfficeMathRow& r : rows) {
      if (r.inter) {
        flush();
        WriteInterText(*r.inter, first);
        first = false;
      }
      if (!r.empty) body += (body.empty() ? "" : "\\\\") + r.marks.body;
    }
    flush();
  } else {
    for (const OfficeMathRow& r : rows) {
      if (r.inter) {
        WriteInterText(*r.inter, first);
        first = false;
      }
      if (r.empty) continue;
      WriteOfficeMathRow(*k, r.marks, first, picture);
      first = false;
    }
  }
  if (!rows.empty()) {
    CmdEndParagraph(0);
    CmdIndent(2);
    CloseDisplaySpace();
  }
  state.equation_tag.reset();
}

}  // namespace

std::vector<std::string> SplitEquationRows(const std::string& eq) {
  std::vector<std::string> rows;
  for (const GridRow& row : SplitGrid(eq)) rows.emplace_back(row.text);
  return rows;
}

std::string SlurpDollarEquation(bool* found) {
  std::string text;
  int depth = 0;
  int backslashes = 0;
  if (found) *found = false;
  // The same reading over the string on top, taken in one piece when the formula ends
  // there with no comment in it.
  std::string_view rest;
  size_t at = 0;
  if (PeekStringSource(&rest, &at)) {
    // Both words end in 't'.
    auto after = [&rest, at](size_t i, std::string_view word) {
      return i > at && rest[i - 1] == 't' && i - at >= word.size() && rest.substr(i - word.size(), word.size()) == word;
    };
    for (size_t i = at; i < rest.size(); i++) {
      char c = rest[i];
      if (c == '%') break;
      // Verbatim text in a formula opens and closes no group and ends no formula.
      bool may_open = c == '\\' ? i + 1 < rest.size() && IsAsciiLetter(rest[i + 1])
                                : c != '$' && ShortVerbs().Any() && ShortVerbs().Has(c);
      if (backslashes % 2 == 0 && may_open) {
        size_t end = InlineVerbatimEnd(rest, i);
        if (end != std::string_view::npos) {
          i = end - 1;
          backslashes = 0;
          continue;
        }
      }
      if (c == '\\') {
        backslashes++;
        continue;
      }
      bool even = backslashes % 2 == 0;
      if (c == '{' && even && !after(i, "\\left") && !after(i, "\\right")) {
        depth++;
      } else if (c == '}' && even && !after(i, "\\left") && !after(i, "\\right")) {
        depth--;
      } else if (c == '$' && even && depth == 0) {
        if (!TakeStringSource(i + 1 - at, false)) break;
        if (found) *found = true;
        return std::string(rest.substr(at, i - at));
      } else {
        backslashes = 0;
      }
    }
    depth = 0;
    backslashes = 0;
  }
  for (;;) {
    char c = getTexChar();
    if (c == 0 && !StillSource()) break;
    if (c == '\\') {
      backslashes++;
      text.push_back(c);
      continue;
    }
    bool even = backslashes % 2 == 0;
    if (c == '{' && even && !EndsWith(text, "\\left") && !EndsWith(text, "\\right")) {
      depth++;
    } else if (c == '}' && even && !EndsWith(text, "\\left") && !EndsWith(text, "\\right")) {
      depth--;
    } else if (c == '$' && even && depth == 0) {
      if (found) *found = true;
      break;
    } else {
      backslashes = 0;
    }
    text.push_back(c);
    if (c != '$' && CopyVerbatimAtEnd(&text)) backslashes = 0;
  }
  return text;
}

bool EquationNeedsFields(const std::string& eq) {
  static const std::unordered_set<std::string_view, CommandNameHash> commands = {
      "frac", "sum", "int", "iint", "iiint", "prod", "left", "right", "root", "sqrt", "over", "stackrel", "dfrac",
      "lim", "liminf", "limsup",
      // Constructs of amsmath and accents that are drawn by field switches too.
      "tfrac", "cfrac", "binom", "dbinom", "tbinom", "overset", "underset", "overline", "overbrace", "underbrace",
      "hat", "widehat", "tilde", "widetilde", "vec", "dot", "ddot", "bar"};
  static const std::unordered_set<std::string_view, CommandNameHash> environments = {
      "array",       "matrix", "pmatrix", "bmatrix", "Bmatrix",  "vmatrix",  "Vmatrix",
      "smallmatrix", "cases",  "split",   "aligned", "gathered", "alignedat"};
  // Whole command names only: \rightarrow or \intertext open no field, since a field
  // holding no construct shows nothing at all in a word processor.
  for (size_t i = 0; i < eq.size(); i++) {
    if (eq[i] != '\\') continue;
    size_t j = i + 1;
    while (j < eq.size() && IsAsciiLetter(eq[j])) j++;
    if (j == i + 1) {
      i++;  // an escaped character, such as the second backslash of a row break
      continue;
    }
    std::string_view name(eq.data() + i + 1, j - i - 1);
    if (commands.count(name)) return true;
    if (name == "begin" && j < eq.size() && eq[j] == '{') {
      size_t close = eq.find('}', j);
      if (close != std::string::npos && environments.count(std::string_view(eq.data() + j + 1, close - j - 1)))
        return true;
    }
    i = j - 1;
  }
  // The science packages' commands stand for constructs of their own (\dv is a fraction).
  if (HoldsScienceCommands(eq)) {
    std::string kernel = RewriteScienceCommands(eq);
    if (kernel != eq) return EquationNeedsFields(kernel);
  }
  return false;
}

void ConvertOverToFrac(std::string* eq) {
  if (g_verbosity_level < 4 && eq->find("\\over") == std::string::npos) return;
  diagnostics(4, "ConvertOverToFrac before <%s>", eq->c_str());
  size_t p = 0;
  for (;;) {
    size_t match = eq->find("\\over", p);
    if (match == std::string::npos) break;
    size_t after = match + 5;
    if (after < eq->size() && isalpha(static_cast<unsigned char>((*eq)[after]))) {
      p = after;
      continue;
    }
    size_t first = scanback(*eq, match);
    size_t last = scanahead(*eq, match);
    eq->replace(match, 5, "  }{ ");
    std::string out = eq->substr(0, first) + "\\frac";
    if ((*eq)[first] != '{') out += "{";
    out += eq->substr(first, last - first);
    if (last >= eq->size() || (*eq)[last] != '}') out += "}";
    if (last < eq->size()) out += eq->substr(last);
    *eq = out;
    p = 0;
    diagnostics(6, "ConvertOverToFrac current <%s>", eq->c_str());
  }
  diagnostics(4, "ConvertOverToFrac after <%s>", eq->c_str());
}

void CmdEquation(int code) {
  int kind = code & ~ON;
  if (!(code & ON)) {
    // The \end of a captured environment comes back through here; any other \end of
    // a math environment had no \begin. Its group is opened here so that the brace
    // the \end closes is its own.
    if (IsEnvironmentKind(kind) && FindKind(kind) && !state.closing_captured) {
      const Kind* k = FindKind(kind);
      diagnostics(1, "%s without %s", k->post, k->pre);
      WriteFixedRtf("{");
      PushBrace();
    }
    return;
  }
  if (!FindKind(kind)) return;
  std::string pre, eq, post;
  int line = CurrentLineNumber();
  SlurpEquation(kind, &pre, &eq, &post);
  const Kind* k = FindKind(kind);
  bool inline_eq = k->layout == Layout::Inline;
  if (g_verbosity_level >= 4) {
    diagnostics(4, "Entering CmdEquation --------%x\n<%s>\n<%s>\n<%s>", code, pre.c_str(), eq.c_str(), post.c_str());
  }
  bool rtf_form = (inline_eq && g_equation_inline_rtf) || (!inline_eq && g_equation_display_rtf);
  bool omath_form = (inline_eq && g_equation_inline_omath) || (!inline_eq && g_equation_display_omath);
  bool bitmap_form = (inline_eq && g_equation_inline_bitmap) || (!inline_eq && g_equation_display_bitmap);
  // What only TeX can draw is one picture, whatever form the formulas take.
  bool drawing = FormulaHoldsDrawing(eq);
  if (drawing) {
    rtf_form = omath_form = false;
    bitmap_form = DrawingsCanBeTypeset();
  }
  // Each form after the first numbers the formula again from the same count.
  bool forms_after_first = (bitmap_form && !omath_form) + omath_form + rtf_form > 1;
  int number = forms_after_first ? getCounter("equation") : 0;
  int sub_index = state.subequation_index;
  if (g_equation_comment) WriteEquationAsComment(pre, eq, post);
  if (g_verbosity_level >= 4) {
    diagnostics(4, "inline=%d  inline_bitmap=%d", inline_eq, g_equation_inline_bitmap);
    diagnostics(4, "inline=%d display_bitmap=%d", inline_eq, g_equation_display_bitmap);
    diagnostics(4, "inline=%d  inline_rtf   =%d", inline_eq, g_equation_inline_rtf);
    diagnostics(4, "inline=%d display_rtf   =%d", inline_eq, g_equation_display_rtf);
  }
  bool first_form = true;
  auto restart_count = [&] {
    if (!first_form) {
      setCounter("equation", number);
      state.subequation_index = sub_index;
    }
    first_form = false;
  };
  // With Office Math, the bitmap is the zone's own picture for readers without it.
  if (drawing && !bitmap_form) WriteDrawingPlaceholder();
  if (bitmap_form && !omath_form) {
    restart_count();
    // A drawing is shown at the size TeX gives it, not magnified as formulas are.
    double formula_scale = getUserPngScale();
    if (drawing) setUserPngScale(1.0);
    WriteEquationAsBitmap(kind, pre, eq, line, !rtf_form);
    if (drawing) setUserPngScale(formula_scale);
  }
  if (omath_form) {
    restart_count();
    // Each zone carries its picture, for the readers that do not read Office Math.
    WriteEquationAsOfficeMath(kind, pre, eq, line, bitmap_form || ZonePicturesWanted());
  }
  if (rtf_form) {
    restart_count();
    WriteEquationAsRTF(kind, &eq);
  }
  if (IsEnvironmentKind(kind)) {
    bool outer = state.closing_captured;
    state.closing_captured = true;
    ConvertString(post);
    state.closing_captured = outer;
  }
}

void CmdNonumber(int) { g_suppress_equation_number = true; }

void CmdTag(int code) {
  std::string tag = getBraceParam();
  state.equation_tag = tag;
  state.equation_tag_starred = code == TAG_STAR;
}

void CmdSubequations(int code) {
  if (code & ON) {
    stepCounter("equation");
    state.subequation_parent = getCounter("equation");
    state.subequation_number = TheCounter("equation");
    state.subequation_index = 0;
  } else {
    state.subequation_parent = 0;
    state.subequation_index = 0;
  }
}

void ResetEquations() {
  state = EquationState{};
  ResetFields();
}

void EquationRowBreak() {
  if (g_processing_fields) {
    CloseEquationField();
    state.field_row++;
  }
  // A multline row break continues the same equation: no number, and its field goes on.
  WriteEquationNumber();
  WriteFixedRtf("\\par\n\\tab ");
  if (g_processing_fields) OpenEquationField();
  g_suppress_equation_number = false;
  g_equation_column = 1;
}

namespace {
void Script(const char* control) {
  std::string arg = getBraceParam();
  if (arg.empty()) return;
  int size = CurrentFontSize();
  // "{\\up6\\fs16 " is built here: one script in nearly every formula, and a format
  // pass for each would cost more than the rest of its writing.
  char opening[64] = "{\\";
  char* end = opening + 2;
  size_t control_length = strlen(control);
  memcpy(end, control, control_length);
  end += control_length;
  end = std::to_chars(end, opening + sizeof opening, size / 3).ptr;
  memcpy(end, "\\fs", 3);
  end += 3;
  end = std::to_chars(end, opening + sizeof opening, static_cast<int>(size / 1.2)).ptr;
  *end++ = ' ';
  WriteRtfText(opening, static_cast<size_t>(end - opening));
  ConvertString(std::move(arg));
  WriteFixedRtf("}");
}
}  // namespace

void CmdSuperscript(int) { Script("up"); }
void CmdSubscript(int) { Script("dn"); }
