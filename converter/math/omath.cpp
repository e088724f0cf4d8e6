// The Office Math form of a formula: the tree the reader builds is written as RTF
// math groups. Whatever the reader could not structure arrives as runs of text, so
// the output is always balanced and nothing of the formula is lost.

#include "math/omath.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "base/escape.h"
#include "math/omath_reader.h"

using omath::Node;
using omath::Parse;
using omath::Row;
using omath::Run;
using omath::T;

namespace {

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Signs that, first or last in a row, stand without the operand a reader that parses
// the runs (LibreOffice does) expects on that side; such a sign is written as normal
// text, which that reader takes as it stands.
bool LacksLeftOperand(char32_t c) { return c == '=' || c == '<' || c == '>' || c == '*' || c == '/'; }
bool LacksRightOperand(char32_t c) { return LacksLeftOperand(c) || c == '+' || c == '-'; }

// One math run; `nor` marks it as normal text (upright, and not parsed for operators).
void WritePiece(std::string* out, std::u32string_view text, int sty, bool aln, bool nor) {
  if (text.empty()) return;
  *out += "{\\mr";
  if (aln) *out += "{\\mrPr{\\maln}}";
  if (sty >= 0) *out += "\\msty" + std::to_string(sty);
  if (nor) *out += "\\mnor";
  if (sty >= 0 || nor || !aln) *out += " ";  // after a group, a blank would be text
  AppendRtfText(out, text, RtfMode::MathRun);
  *out += "}";
}

// A run of the row; `first` and `last` tell whether it is at an edge of the row.
void WriteRun(std::string* out, std::u32string text, int sty, bool aln, bool first, bool last) {
  if (text.empty()) return;
  bool letters = false;
  for (char32_t c : text) letters = letters || IsAsciiLetter(c);
  if (sty >= 0 && letters) {
    // Upright words (function names, \text, \mathrm) are normal text, so that no
    // reader takes "sup" or "def" for an operator of its own; the blanks at their
    // ends are kept by making them fixed.
    if (text.front() == ' ') text.front() = 0x00A0;
    if (text.back() == ' ') text.back() = 0x00A0;
    WritePiece(out, text, sty, aln, true);
    return;
  }
  std::u32string_view rest = text;
  if (first && LacksLeftOperand(rest.front())) {
    WritePiece(out, rest.substr(0, 1), sty, aln, true);
    aln = false;
    rest.remove_prefix(1);
  }
  std::u32string_view tail;
  if (last && !rest.empty() && LacksRightOperand(rest.back())) {
    tail = rest.substr(rest.size() - 1);
    rest.remove_suffix(1);
  }
  // Italic letters are variables each: no two of them share a run, so that no reader
  // takes "in" or "over" for a word of its own. The characters that such a reader's
  // language keeps for itself (scripts, columns, spaces, names of symbols) are normal
  // text, which it takes as they stand; its escape, the backslash, is written as the
  // reverse solidus operator, a character of the same look.
  size_t from = 0;
  for (size_t k = 0; k <= rest.size(); k++) {
    bool special = k < rest.size() && std::u32string_view(U"%#&_^~`\\").find(rest[k]) != std::u32string_view::npos;
    bool word = k > 0 && k < rest.size() && sty < 0 && IsAsciiLetter(rest[k - 1]) && IsAsciiLetter(rest[k]);
    if (k < rest.size() && !special && !word) continue;
    WritePiece(out, rest.substr(from, k - from), sty, aln, false);
    if (special && rest[k] == '\\')
      WritePiece(out, U"\u29F5", sty, aln && k == from, false);
    else if (special)
      WritePiece(out, rest.substr(k, 1), sty, aln && k == from, true);
    aln = false;
    from = special ? k + 1 : k;
  }
  WritePiece(out, tail, sty, aln, true);
}

void WriteNode(std::string* out, const Node& n, bool display);

// An empty cell holds an invisible word joiner: a reader may drop a cell with nothing
// in it and shift the rest of its row.
constexpr const char* kEmptyCell = "{\\me {\\mr \\u8288\\'3f}}";

bool IsBlank(const Node& n) {
  if (n.t == T::Run) return n.text.empty();
  if (n.t != T::Row) return false;
  for (const Node& k : n.kids)
    if (!IsBlank(k)) return false;
  return true;
}

void WriteRow(std::string* out, const Node& row, bool display) {
  // Neighbouring runs of one style are one run.
  std::u32string pending;
  int sty = -2;
  bool aln = false, first = true;
  for (const Node& k : row.kids) {
    if (k.t == T::Run) {
      if (k.sty != sty || k.aln) {
        if (!pending.empty()) {
          WriteRun(out, std::move(pending), sty, aln, first, false);
          first = false;
        }
        pending.clear();
        sty = k.sty;
        aln = k.aln;
      }
      pending += k.text;
      continue;
    }
    if (!pending.empty()) WriteRun(out, std::move(pending), sty, aln, first, false);
    pending.clear();
    sty = -2;
    aln = false;
    first = false;
    WriteNode(out, k, display);
  }
  WriteRun(out, std::move(pending), sty, aln, first, true);
}

void Group(std::string* out, const char* name, const Node& row, bool display) {
  *out += "{\\m";
  *out += name;
  *out += " ";
  if (row.t == T::Row)
    WriteRow(out, row, display);
  else
    WriteNode(out, row, display);
  *out += "}";
}

std::string Chr(char32_t c) {
  std::string s;
  AppendRtfChar(&s, c, RtfMode::MathRun);
  return s;
}

void WriteNode(std::string* out, const Node& n, bool display) {
  switch (n.t) {
    case T::Run: WriteRun(out, n.text, n.sty, false, true, true); break;
    case T::Row: WriteRow(out, n, display); break;
    case T::Frac:
      *out += "{\\mf";
      if (n.no_bar) *out += "{\\mfPr{\\mtype noBar}}";
      Group(out, "num", n.kids[0], display);
      Group(out, "den", n.kids[1], display);
      *out += "}";
      break;
    case T::Scr:
      if (n.limits && display) {
        // \lim_{x\to0} and its kin: limits below and above.
        Node inner = n.kids[0];
        if (n.has_sub) {
          Node low;
          low.t = T::LimLow;
          low.kids = {inner, n.kids[1]};
          inner = Row({low});
        }
        if (n.has_sup) {
          Node upp;
          upp.t = T::LimUpp;
          upp.kids = {inner, n.kids[2]};
          inner = Row({upp});
        }
        WriteRow(out, inner, display);
        break;
      }
      if (n.has_sub && n.has_sup) {
        *out += "{\\msSubSup";
        Group(out, "e", n.kids[0], display);
        Group(out, "sub", n.kids[1], display);
        Group(out, "sup", n.kids[2], display);
      } else if (n.has_sub) {
        *out += "{\\msSub";
        Group(out, "e", n.kids[0], display);
        Group(out, "sub", n.kids[1], display);
      } else {
        *out += "{\\msSup";
        Group(out, "e", n.kids[0], display);
        Group(out, "sup", n.kids[2], display);
      }
      *out += "}";
      break;
    case T::Rad:
      *out += "{\\mrad";
      if (n.hide_deg) *out += "{\\mradPr{\\mdegHide on}}";
      Group(out, "deg", n.kids[0], display);
      Group(out, "e", n.kids[1], display);
      *out += "}";
      break;
    case T::Nary: {
      if (n.post_sub || n.post_sup) {
        // Scripts of the operator's own beside it (\sideset): the operator as a
        // character with them, its limits below and above.
        Node scr;
        scr.t = T::Scr;
        scr.has_sub = n.post_sub;
        scr.has_sup = n.post_sup;
        scr.kids = {Row({Run(std::u32string(1, n.chr))}), n.kids[3], n.kids[4]};
        Node inner = Row({scr});
        if (n.has_sub) {
          Node low;
          low.t = T::LimLow;
          low.kids = {inner, n.kids[0]};
          inner = Row({low});
        }
        if (n.has_sup) {
          Node upp;
          upp.t = T::LimUpp;
          upp.kids = {inner, n.kids[1]};
          inner = Row({upp});
        }
        WriteRow(out, inner, display);
        WriteRow(out, n.kids[2], display);
        break;
      }
      bool below = n.force_limits || (n.limits && display && !n.no_limits);
      *out += "{\\mnary{\\mnaryPr{\\mchr " + Chr(n.chr) + "}{\\mlimLoc " + (below ? "undOvr" : "subSup") + "}";
      if (!n.has_sub) *out += "{\\msubHide on}";
      if (!n.has_sup) *out += "{\\msupHide on}";
      *out += "}";
      Group(out, "sub", n.kids[0], display);
      Group(out, "sup", n.kids[1], display);
      Group(out, "e", n.kids[2], display);
      *out += "}";
      break;
    }
    case T::Delim:
      *out += "{\\md{\\mdPr{\\mbegChr " + (n.chr ? Chr(n.chr) : "") + "}";
      if (n.sep) *out += "{\\msepChr " + Chr(n.sep) + "}";
      *out += "{\\mendChr " + (n.end ? Chr(n.end) : "") + "}}";
      for (const Node& k : n.kids) Group(out, "e", k, display);
      *out += "}";
      break;
    case T::Acc:
      *out += "{\\macc{\\maccPr{\\mchr " + Chr(n.chr) + "}}";
      Group(out, "e", n.kids[0], display);
      *out += "}";
      break;
    case T::Bar:
      *out += std::string("{\\mbar{\\mbarPr{\\mpos ") + (n.top ? "top" : "bot") + "}}";
      Group(out, "e", n.kids[0], display);
      *out += "}";
      break;
    case T::GroupChr:
      *out += "{\\mgroupChr{\\mgroupChrPr{\\mchr " + Chr(n.chr) + "}{\\mpos " + (n.top ? "top" : "bot") +
              "}{\\mvertJc " + (n.top ? "bot" : "top") + "}}";
      Group(out, "e", n.kids[0], display);
      *out += "}";
      break;
    case T::LimLow:
    case T::LimUpp:
      *out += n.t == T::LimLow ? "{\\mlimLow" : "{\\mlimUpp";
      Group(out, "e", n.kids[0], display);
      Group(out, "lim", n.kids[1], display);
      *out += "}";
      break;
    case T::Box:
      *out += "{\\mborderBox";
      Group(out, "e", n.kids[0], display);
      *out += "}";
      break;
    case T::Matrix: {
      size_t columns = 1;
      for (const Node& r : n.kids) columns = std::max(columns, r.kids.size());
      // One column group for each run of columns justified alike.
      auto jc = [&n](size_t c) { return c < n.jc.size() ? n.jc[c] : 'c'; };
      *out += "{\\mm{\\mmPr{\\mmcs";
      for (size_t c = 0; c < columns;) {
        size_t e = c;
        while (e < columns && jc(e) == jc(c)) e++;
        *out += "{\\mmc{\\mmcPr{\\mcount " + std::to_string(e - c) + "}{\\mmcJc " +
                (jc(c) == 'l'   ? "left"
                 : jc(c) == 'r' ? "right"
                                : "center") +
                "}}}";
        c = e;
      }
      *out += "}}";
      for (const Node& r : n.kids) {
        *out += "{\\mmr";
        for (size_t c = 0; c < columns; c++) {
          if (c < r.kids.size() && !IsBlank(r.kids[c]))
            Group(out, "e", r.kids[c], display);
          else
            *out += kEmptyCell;
        }
        *out += "}";
      }
      *out += "}";
      break;
    }
    case T::Func:
      *out += "{\\mfunc";
      Group(out, "fName", n.kids[0], display);
      Group(out, "e", n.kids[1], display);
      *out += "}";
      break;
    case T::SPre:
      *out += "{\\msPre";
      Group(out, "sub", n.kids[0], display);
      Group(out, "sup", n.kids[1], display);
      Group(out, "e", n.kids[2], display);
      *out += "}";
      break;
    case T::EqArr:
      *out += "{\\meqArr";
      for (const Node& r : n.kids) Group(out, "e", r, display);
      *out += "}";
      break;
  }
}

void TreeOf(std::string* out, const Node& n) {
  static const char* const names[] = {"run",      "row",    "frac",   "scr", "rad",    "nary",  "delim", "acc", "bar",
                                      "groupchr", "limlow", "limupp", "box", "matrix", "eqarr", "func",  "spre"};
  if (n.t == T::Run) {
    std::string text;
    AppendRtfText(&text, n.text, RtfMode::MathRun);
    *out += (n.aln ? "&" : "") + std::string(n.sty == 0 ? "'" : n.sty == 1 ? "*" : "") + text;
    return;
  }
  if (n.t == T::Row) {
    if (n.kids.size() == 1) {
      TreeOf(out, n.kids[0]);
      return;
    }
    *out += "[";
    for (size_t j = 0; j < n.kids.size(); j++) {
      if (j) *out += " ";
      TreeOf(out, n.kids[j]);
    }
    *out += "]";
    return;
  }
  *out += "(";
  *out += names[static_cast<int>(n.t)];
  if (n.t == T::Matrix && !n.jc.empty()) *out += "/" + n.jc;
  if ((n.t == T::Scr || n.t == T::Nary) && (n.has_sub || n.has_sup))
    *out += std::string(" ") + (n.has_sub ? "_" : "") + (n.has_sup ? "^" : "");
  if (n.post_sub || n.post_sup) *out += std::string(" post") + (n.post_sub ? "_" : "") + (n.post_sup ? "^" : "");
  if (n.t == T::Frac && n.no_bar) *out += " nobar";
  if (n.chr || n.end) {
    *out += " ";
    if (n.chr) AppendRtfChar(out, n.chr, RtfMode::MathRun);
    if (n.end) AppendRtfChar(out, n.end, RtfMode::MathRun);
  }
  for (size_t k = 0; k < n.kids.size(); k++) {
    const Node& kid = n.kids[k];
    // Scripts not present are left out.
    if (n.t == T::Scr && ((k == 1 && !n.has_sub) || (k == 2 && !n.has_sup))) continue;
    if (n.t == T::Nary && ((k == 0 && !n.has_sub) || (k == 1 && !n.has_sup))) continue;
    *out += " ";
    TreeOf(out, kid);
  }
  *out += ")";
}

}  // namespace

std::string OfficeMathTree(const std::string& latex) {
  Node root = Parse(latex, false);
  std::string out;
  for (size_t j = 0; j < root.kids.size(); j++) {
    if (j) out += " ";
    TreeOf(&out, root.kids[j]);
  }
  return out;
}

std::string OfficeMathBody(const std::string& latex, bool display) {
  Node root = Parse(latex, false);
  std::string out;
  WriteRow(&out, root, display);
  return out;
}

std::string OfficeMathZone(const std::string& latex, bool display) {
  std::string body = OfficeMathBody(latex, display);
  if (display) return "{\\mmath{\\*\\moMathPara{\\*\\moMath " + body + "}}}";
  return "{\\mmath{\\*\\moMath " + body + "}}";
}

std::string OfficeMathRowZone(const std::string& latex) {
  Node root = Parse(latex, false, true);
  std::string out;
  WriteRow(&out, root, true);
  return "{\\mmath{\\*\\moMathPara{\\*\\moMath " + out + "}}}";
}

std::string OfficeMathRowsZone(const std::string& latex) {
  std::string text = "\\begin{aligned}" + latex + "\\end{aligned}";
  return OfficeMathZone(text, true);
}
