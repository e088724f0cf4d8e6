// All mathematics passes through CmdEquation: the whole equation text is captured
// first, then written as a comment and/or as RTF with equation fields.

#include "math/equation.h"

#include <cctype>
#include <cstring>

#include "defs/counters.h"
#include "defs/lengths.h"
#include "driver/globals.h"
#include "driver/output.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "refs/xref.h"
#include "text/fonts.h"
#include "text/paragraphs.h"

namespace {

struct Kind {
  int kind;
  const char* pre;
  const char* post;
  const char* slurp_trace;
  const char* prepare_trace;
  const char* finish_trace;
};

const Kind kKinds[] = {
    {2, "$", "$", "SlurpEquation() ... $", "PrepareRtfEquation ... $", "FinishRtfEquation -- $"},
    {3, "\\(", "\\)", "SlurpEquation() ... \\(", "PrepareRtfEquation ... \\(", "FinishRtfEquation -- \\)"},
    {4, "\\[", "\\]", "SlurpEquation()-- \\[", "PrepareRtfEquation -- \\[", "FinishRtfEquation -- \\["},
    {8, "\\begin{eqnarray}", "\\end{eqnarray}", "SlurpEquation() --- eqnarray", "PrepareRtfEquation --- eqnarray",
     "FinishRtfEquation --- equation or eqnarray"},
    {9, "\\begin{eqnarray*}", "\\end{eqnarray*}", "Entering CmdDisplayMath -- eqnarray* ",
     "PrepareRtfEquation -- eqnarray* ", "FinishRtfEquation -- eqnarray* "},
    {10, "\\begin{equation}", "\\end{equation}", "SlurpEquation() -- equation", "PrepareRtfEquation -- equation",
     "FinishRtfEquation --- equation or eqnarray"},
    {11, "\\begin{equation*}", "\\end{equation*}", "SlurpEquation() -- equation*", "PrepareRtfEquation -- equation*",
     "FinishRtfEquation -- equation*"},
    {12, "\\begin{math}", "\\end{math}", "SlurpEquation() ... \\begin{math}", "PrepareRtfEquation ... \\begin{math}",
     "FinishRtfEquation -- \\end{math}"},
    {13, "\\begin{displaymath}", "\\end{displaymath}", "SlurpEquation -- displaymath",
     "PrepareRtfEquation -- displaymath", "FinishRtfEquation -- displaymath"},
    {14, "$$", "$$", "SlurpEquation() -- $$", "PrepareRtfEquation -- $$", "FinishRtfEquation -- $$"},
};

const Kind* FindKind(int kind) {
  for (const Kind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void SlurpEquation(int kind, std::string* pre, std::string* eq, std::string* post) {
  const Kind* k = FindKind(kind);
  diagnostics(4, "%s", k->slurp_trace);
  *pre = k->pre;
  *post = k->post;
  *eq = kind == 2 ? SlurpDollarEquation() : getTexUntil(*post, false);
}

void WriteEquationAsComment(const std::string& pre, const std::string& eq, const std::string& post) {
  fprintRTF("{\\field{\\*\\fldinst{ COMMENTS \"\" ");
  for (char c : pre) putRtfChar(c);
  for (char c : eq) putRtfChar(c);
  for (char c : post) putRtfChar(c);
  fprintRTF("}{ }}{\\fldrslt }}");
}

void PrepareRtfEquation(int kind, bool EQ_Needed) {
  int w = getLength("textwidth");
  int a = static_cast<int>(w * 0.45);
  int b = static_cast<int>(w * 0.5);
  int c = static_cast<int>(w * 0.55);
  const Kind* k = FindKind(kind);
  if (!k) diagnostics(0, "calling PrepareRtfEquation with OFF code");
  diagnostics(4, "%s", k->prepare_trace);
  switch (kind) {
    case 2:
    case 3:
      fprintRTF("{");
      SetTexMode(MODE_MATH);
      break;
    case 12:
      SetTexMode(MODE_MATH);
      break;
    case 4:
      fprintRTF("\\par\\par\n{\\pard\\tqc\\tx%d\\tqr\\tx%d\n\\tab ", b, w);
      SetTexMode(MODE_DISPLAYMATH);
      break;
    case 14:
      CmdEndParagraph(0);
      g_show_equation_number = false;
      fprintRTF("{\\pard\\tqc\\tx%d\\tab ", b);
      SetTexMode(MODE_DISPLAYMATH);
      break;
    case 13:
    case 11:
      g_show_equation_number = false;
      fprintRTF("\\par\\par\n\\pard");
      fprintRTF("\\tqc\\tx%d", b);
      fprintRTF("\\tab ");
      SetTexMode(MODE_DISPLAYMATH);
      break;
    case 10:
      g_equation_column = 5;
      g_show_equation_number = true;
      fprintRTF("\\par\\par\n\\pard");
      fprintRTF("\\tqc\\tx%d\\tqr\\tx%d", b, w);
      fprintRTF("\\tab ");
      SetTexMode(MODE_DISPLAYMATH);
      break;
    case 9:
    case 8:
      g_show_equation_number = kind == 8;
      g_processing_eqnarray = true;
      g_processing_tabular = true;
      g_equation_column = 1;
      fprintRTF("\\par\\par\n\\pard");
      if (kind == 9)
        fprintRTF("\\tqr\\tx%d\\tqc\\tx%d\\tql\\tx%d", a, b, c);
      else
        fprintRTF("\\tqr\\tx%d\\tqc\\tx%d\\tql\\tx%d\\tqr\\tx%d", a, b, c, w);
      fprintRTF("\\tab ");
      SetTexMode(MODE_DISPLAYMATH);
      break;
    default:
      break;
  }
  if (EQ_Needed && g_processing_fields == 0) {
    fprintRTF("{\\field{\\*\\fldinst{ EQ ");
    g_processing_fields = 1;
  }
}

void WriteEquationNumber() {
  if (!g_show_equation_number || g_suppress_equation_number) return;
  incrementCounter("equation");
  for (; g_equation_column < 3; g_equation_column++) fprintRTF("\\tab ");
  fprintRTF("\\tab{\\b0 (");
  InsertBookmark(g_equation_label, FormatString("%d", getCounter("equation")));
  g_equation_label.reset();
  fprintRTF(")}");
}

void FinishRtfEquation(int kind, bool EQ_Needed) {
  if (EQ_Needed && g_processing_fields == 1) {
    fprintRTF("}}{\\fldrslt }}");
    g_processing_fields = 0;
  }
  const Kind* k = FindKind(kind);
  if (!k) diagnostics(0, "calling FinishRtfEquation with OFF code");
  diagnostics(4, "%s", k->finish_trace);
  switch (kind) {
    case 2:
    case 3:
      fprintRTF("}");
      SetTexMode(MODE_HORIZONTAL);
      break;
    case 12:
      CmdIndent(2);
      SetTexMode(MODE_HORIZONTAL);
      break;
    case 4:
      SetTexMode(MODE_VERTICAL);
      fprintRTF("\\par\\par\n}");
      break;
    case 14:
      CmdEndParagraph(0);
      CmdIndent(2);
      fprintRTF("}");
      break;
    case 13:
    case 11:
      CmdEndParagraph(0);
      CmdIndent(2);
      break;
    case 9:
      CmdEndParagraph(0);
      CmdIndent(2);
      g_processing_eqnarray = false;
      g_processing_tabular = false;
      break;
    case 8:
    case 10:
      WriteEquationNumber();
      g_processing_eqnarray = false;
      g_processing_tabular = false;
      CmdEndParagraph(0);
      CmdIndent(2);
      break;
    default:
      break;
  }
  g_suppress_equation_number = false;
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
  int depth = 1;
  int backslashes = 0;
  for (; t < s.size(); t++) {
    char c = s[t];
    if (backslashes % 2 == 0 && !PrecededByLeftRight(s, t)) {
      if (c == '}' && --depth == 0) break;
      if (c == '{') depth++;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return t;
}

void WriteEquationAsRTF(int kind, std::string* eq) {
  bool EQ_Needed = EquationNeedsFields(*eq);
  PrepareRtfEquation(kind, EQ_Needed);
  ConvertOverToFrac(eq);
  ConvertString(*eq);
  FinishRtfEquation(kind, EQ_Needed);
}

}  // namespace

std::string SlurpDollarEquation() {
  std::string text;
  int depth = 0;
  int backslashes = 0;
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
      break;
    } else {
      backslashes = 0;
    }
    text.push_back(c);
  }
  return text;
}

bool EquationNeedsFields(const std::string& eq) {
  static const char* const needles[] = {"\\frac",  "\\sum",  "\\int",      "\\iint", "\\iiint", "\\prod",
                                        "\\begin{array}", "\\left", "\\right", "\\root", "\\sqrt", "\\over",
                                        "\\stackrel", "\\dfrac", "\\lim", "\\liminf", "\\limsup"};
  // Whole command names only: \rightarrow or \intertext open no field, since a field
  // holding no construct shows nothing at all in a word processor.
  for (const char* n : needles) {
    size_t len = strlen(n);
    for (size_t at = eq.find(n); at != std::string::npos; at = eq.find(n, at + 1)) {
      bool letter_follows = n[len - 1] != '}' && at + len < eq.size() && isalpha(static_cast<unsigned char>(eq[at + len]));
      if (!letter_follows) return true;
    }
  }
  return false;
}

void ConvertOverToFrac(std::string* eq) {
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
  if (!(code & ON)) return;
  int kind = code & ~ON;
  if (!FindKind(kind)) return;
  std::string pre, eq, post;
  SlurpEquation(kind, &pre, &eq, &post);
  diagnostics(4, "Entering CmdEquation --------%x\n<%s>\n<%s>\n<%s>", code, pre.c_str(), eq.c_str(), post.c_str());
  bool inline_eq = kind == 12 || kind == 2 || kind == 3;
  int number = getCounter("equation");
  if (g_equation_comment) WriteEquationAsComment(pre, eq, post);
  diagnostics(4, "inline=%d  inline_bitmap=%d", inline_eq, g_equation_inline_bitmap);
  diagnostics(4, "inline=%d display_bitmap=%d", inline_eq, g_equation_display_bitmap);
  diagnostics(4, "inline=%d  inline_rtf   =%d", inline_eq, g_equation_inline_rtf);
  diagnostics(4, "inline=%d display_rtf   =%d", inline_eq, g_equation_display_rtf);
  if ((inline_eq && g_equation_inline_rtf) || (!inline_eq && g_equation_display_rtf)) {
    setCounter("equation", number);
    WriteEquationAsRTF(kind, &eq);
  }
  if (kind >= 8 && kind <= 13) ConvertString(post);
}

void CmdNonumber(int) { g_suppress_equation_number = true; }

namespace {
void Script(const char* control) {
  std::string arg = getBraceParam();
  if (arg.empty()) return;
  int size = CurrentFontSize();
  fprintRTF("{\\%s%d\\fs%d ", control, size / 3, static_cast<int>(size / 1.2));
  ConvertString(arg);
  fprintRTF("}");
}
}  // namespace

void CmdSuperscript(int) { Script("up"); }
void CmdSubscript(int) { Script("dn"); }
