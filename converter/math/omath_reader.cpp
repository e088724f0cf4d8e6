// Reads the captured LaTeX text of a formula into the tree of Office Math. Whatever
// cannot be structured stays as runs of text, so nothing of the formula is lost.

#include "math/omath_reader.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/diagnostics.h"
#include "base/scan.h"
#include "defs/definitions.h"
#include "math/formula_macros.h"
#include "math/grid.h"
#include "math/omath_symbols.h"
#include "math/science.h"

namespace omath {
namespace {

// Deeper nesting than this is written as the text it holds: a limit against
// recursion without end on hostile input, far beyond what a real formula needs.
constexpr int kMaxDepth = 64;
// How many nodes back a closing bracket with a script looks for its opening.
constexpr size_t kBracketLookBack = 256;

std::u32string Ascii(std::string_view s) { return std::u32string(s.begin(), s.end()); }

// Decodes UTF-8; bytes that are not valid UTF-8 are taken as Latin-1.
std::u32string Decode(std::string_view s, size_t* i) {
  unsigned char c = s[*i];
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (extra && *i + extra < s.size() + 0) {
    char32_t code = c & (0x3F >> extra);
    bool ok = *i + extra < s.size() + 1;
    for (int k = 1; ok && k <= extra; k++) {
      if (*i + k >= s.size() || (static_cast<unsigned char>(s[*i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      code = (code << 6) | (s[*i + k] & 0x3F);
    }
    if (ok) {
      *i += extra + 1;
      return std::u32string(1, code);
    }
  }
  (*i)++;
  return std::u32string(1, static_cast<char32_t>(c));
}

const std::unordered_set<std::string_view>& Functions() {
  static const std::unordered_set<std::string_view> f = {
      "sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "coth",
      "log", "ln",  "lg",  "exp", "det", "dim", "ker",    "hom",    "arg",    "deg",  "gcd",  "Pr"};
  return f;
}

const std::unordered_set<std::string_view>& LimitFunctions() {
  static const std::unordered_set<std::string_view> f = {"lim", "liminf", "limsup", "max",    "min",
                                                         "sup", "inf",    "injlim", "projlim"};
  return f;
}

bool IsBracketRun(const Node& n, std::u32string_view kinds) {
  return n.t == T::Run && n.sty < 0 && n.text.size() == 1 && kinds.find(n.text[0]) != std::u32string_view::npos;
}

bool IsOpening(const Node& n) { return IsBracketRun(n, U"([{"); }
bool IsClosing(const Node& n) { return IsBracketRun(n, U")]}"); }

// Whether the runs strictly between (*seq)[from] and (*seq)[to] hold as many opening
// brackets as closing ones, none closed before it was opened.
bool BracketsBalance(const std::vector<Node>& seq, size_t from, size_t to) {
  int depth = 0;
  for (size_t k = from + 1; k < to && depth >= 0; k++) depth += IsOpening(seq[k]) ? 1 : IsClosing(seq[k]) ? -1 : 0;
  return depth == 0;
}

// The runs from (*seq)[open] to (*seq)[close], both brackets, become one delimited
// group. Callers enclose at the end of the sequence (close the last node), so that
// nothing after the group moves and each node is moved into a group once.
void Enclose(std::vector<Node>* seq, size_t open, size_t close) {
  Node d;
  d.t = T::Delim;
  d.chr = (*seq)[open].text[0];
  d.end = (*seq)[close].text[0];
  std::vector<Node> inner(std::make_move_iterator(seq->begin() + open + 1),
                          std::make_move_iterator(seq->begin() + close));
  d.kids = {Row(std::move(inner))};
  seq->erase(seq->begin() + open + 1, seq->begin() + close + 1);
  (*seq)[open] = std::move(d);
}

// Each range [first, second] of the list, in order and apart, becomes one delimited
// group, in one pass that builds the sequence anew.
void EncloseRanges(std::vector<Node>* seq, const std::vector<std::pair<size_t, size_t>>& ranges) {
  if (ranges.empty()) return;
  std::vector<Node> out;
  out.reserve(seq->size());
  size_t r = 0, open = 0;
  for (size_t k = 0; k < seq->size(); k++) {
    if (r < ranges.size() && k == ranges[r].first) open = out.size();
    out.push_back(std::move((*seq)[k]));
    if (r < ranges.size() && k == ranges[r].second) {
      Enclose(&out, open, out.size() - 1);
      r++;
    }
  }
  *seq = std::move(out);
}

// Brackets of two kinds that pair up, as in [0,1), brackets that pair up only in the
// order they come, as in ]0,1[ or [t,s[, and bars that pair up, as in |x|, become
// delimited groups; a bar left alone is the divides sign, which is what it stands for
// in a set or a bracket of bra and ket. (As bare runs, such brackets leave a reader
// that parses the runs with groups it cannot close, and a bare bar reads there as a
// logical or.)
void Tidy(std::vector<Node>* seq) {
  // The sequence is built anew, so that a pair is enclosed when its closing bracket is
  // the last node so far.
  std::vector<size_t> open, unpaired;
  std::vector<Node> out;
  out.reserve(seq->size());
  for (Node& node : *seq) {
    out.push_back(std::move(node));
    size_t k = out.size() - 1;
    if (IsOpening(out[k])) {
      open.push_back(k);
    } else if (IsClosing(out[k])) {
      if (open.empty()) {
        unpaired.push_back(k);
        continue;
      }
      size_t j = open.back();
      open.pop_back();
      char32_t a = out[j].text[0], b = out[k].text[0];
      if ((a == '(' && b != ')') || (a == '[' && b != ']') || (a == '{' && b != '}')) Enclose(&out, j, k);
    }
  }
  *seq = std::move(out);
  // What is left: closing brackets that came first, then openings never closed; they
  // pair up in the order they come.
  unpaired.insert(unpaired.end(), open.begin(), open.end());
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t p = 0; p + 1 < unpaired.size(); p += 2) pairs.emplace_back(unpaired[p], unpaired[p + 1]);
  EncloseRanges(seq, pairs);
  std::vector<size_t> bars;
  for (size_t k = 0; k < seq->size(); k++)
    if (IsBracketRun((*seq)[k], U"|")) bars.push_back(k);
  pairs.clear();
  for (size_t p = 0; p < bars.size(); p++) {
    if (p + 1 < bars.size() && BracketsBalance(*seq, bars[p], bars[p + 1])) {
      pairs.emplace_back(bars[p], bars[p + 1]);
      p++;
    } else {
      (*seq)[bars[p]].text = U"\u2223";
    }
  }
  EncloseRanges(seq, pairs);
}

// The justification of each column of an array's column format: "l", "c", "r"; a
// paragraph column (p, m, b) is set left. Rules, @{...} and the like take no column.
std::string ColumnJustification(std::string_view format, int depth = 0) {
  std::string jc;
  auto group = [&](size_t* k) {
    // The braced group at *k (after blanks), moved past.
    while (*k < format.size() && isspace(static_cast<unsigned char>(format[*k]))) (*k)++;
    if (*k >= format.size() || format[*k] != '{') return std::string_view();
    size_t start = ++*k;
    *k = std::min(GroupCloseFrom(format, start), format.size());
    std::string_view g = format.substr(start, *k - start);
    if (*k < format.size()) (*k)++;
    return g;
  };
  for (size_t k = 0; k < format.size() && jc.size() < 1000;) {
    char c = format[k++];
    if (c == 'l' || c == 'c' || c == 'r') {
      jc.push_back(c);
    } else if (c == 'p' || c == 'm' || c == 'b' || c == 'X') {
      if (c != 'X') group(&k);
      jc.push_back('l');
    } else if (c == '@' || c == '!' || c == '>' || c == '<') {
      group(&k);
    } else if (c == '*') {
      std::string_view count = group(&k);
      std::string_view what = group(&k);
      int n = std::min(atoi(std::string(count).c_str()), 100);
      std::string inner = depth < 8 ? ColumnJustification(what, depth + 1) : "";
      for (int r = 0; r < n; r++) jc += inner;
    }
  }
  return jc;
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  // Stops: what ends the sequence being read.
  struct Stops {
    bool brace = false;  // a closing brace
    bool right = false;  // \right or \middle
  };

  std::vector<Node> Sequence(const Stops& stops, int depth) {
    std::vector<Node> seq;
    std::vector<Node> numerator;
    bool over = false, choose = false, atop = false;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '}') {
        if (stops.brace) break;
        i_++;
        diagnostics(1, "Unbalanced } in a formula");
        seq.push_back(Run(U"}", 0));
        continue;
      }
      if (c == '&') {
        i_++;
        if (keep_amp_)
          seq.push_back(Run(U"&"));
        else if (!amp_aligns_)
          diagnostics(1, "& outside an array or alignment in a formula - ignored");
        continue;
      }
      if (c == '\\' && stops.right && (PeekCommand("right") || PeekCommand("middle"))) break;
      if (c == '\\' && (PeekCommand("over") || PeekCommand("choose") || PeekCommand("atop"))) {
        choose = PeekCommand("choose");
        atop = PeekCommand("atop");
        i_ += choose ? 7 : 5;
        if (!over) {
          numerator = std::move(seq);
          seq.clear();
          over = true;
        }
        continue;
      }
      if (c == '^' || c == '_') {
        i_++;
        Node arg = Row(Argument(depth));
        Script(&seq, c == '_', std::move(arg));
        continue;
      }
      if (c == '\'') {
        i_++;
        std::u32string primes = U"\u2032";
        while (i_ < s_.size() && s_[i_] == '\'') {
          primes += U"\u2032";
          i_++;
        }
        Script(&seq, false, Row({Run(primes)}));
        continue;
      }
      Atom(&seq, depth);
    }
    Tidy(&seq);
    if (over) {
      Tidy(&numerator);
      Node f;
      f.t = T::Frac;
      f.no_bar = choose || atop;
      f.kids = {Row(std::move(numerator)), Row(std::move(seq))};
      if (!f.no_bar) return {f};
      Node d;
      d.t = T::Delim;
      d.chr = choose ? '(' : 0;
      d.end = choose ? ')' : 0;
      d.kids = {Row({f})};
      return {d};
    }
    return seq;
  }

  size_t pos() const { return i_; }

  // Whether a dimension such as "0pt" or "0.0em" is zero.
  static bool ZeroDimension(const std::string& raw) {
    size_t k = raw.find_first_not_of(" \t\n");
    if (k == std::string::npos) return false;
    bool digit = false;
    for (; k < raw.size() &&
           (isdigit(static_cast<unsigned char>(raw[k])) || raw[k] == '.' || raw[k] == '-' || raw[k] == '+');
         k++) {
      if (isdigit(static_cast<unsigned char>(raw[k]))) {
        if (raw[k] != '0') return false;
        digit = true;
      }
    }
    return digit;
  }
  bool keep_amp_ = false;
  bool amp_aligns_ = false;  // the formula is a row of an alignment: its "&" are alignment points

 private:
  std::string_view s_;
  size_t i_ = 0;
  int extra_cells_ = 0;  // cells that a \hdotsfor of the cell being read spans beyond its own

  bool Peek(std::string_view t) const { return s_.substr(i_, t.size()) == t; }
  bool PeekCommand(std::string_view name) const {
    if (i_ + 1 + name.size() > s_.size() || s_[i_] != '\\' || s_.substr(i_ + 1, name.size()) != name) return false;
    size_t after = i_ + 1 + name.size();
    return after >= s_.size() || !isalpha(static_cast<unsigned char>(s_[after]));
  }

  void SkipSpace() {
    while (i_ < s_.size() && isspace(static_cast<unsigned char>(s_[i_]))) i_++;
  }

  std::string CommandName() {
    // At a backslash.
    size_t j = i_ + 1;
    if (j >= s_.size()) {
      i_ = j;
      return "";
    }
    if (!isalpha(static_cast<unsigned char>(s_[j]))) {
      i_ = j + 1;
      return std::string(1, s_[j]);
    }
    while (j < s_.size() && isalpha(static_cast<unsigned char>(s_[j]))) j++;
    std::string name(s_.substr(i_ + 1, j - i_ - 1));
    i_ = j;
    if (i_ < s_.size() && s_[i_] == '*' && (name == "operatorname")) i_++;
    return name;
  }

  // The text of a group as it stands, up to its closing brace or the end.
  std::string RawGroup() {
    size_t start = i_;
    i_ = std::min(GroupCloseFrom(s_, start), s_.size());
    std::string text(s_.substr(start, i_ - start));
    if (i_ < s_.size()) i_++;
    return text;
  }

  std::u32string TextOf(std::string_view raw) {
    std::u32string out;
    for (size_t k = 0; k < raw.size();) {
      if (raw[k] == '\\' && k + 1 < raw.size() && !isalpha(static_cast<unsigned char>(raw[k + 1]))) {
        // Spaces of their own (as in "ess\,sup"); any other is the character escaped.
        switch (char c = raw[k + 1]) {
          case ',': out.push_back(0x2009); break;
          case ';': out.push_back(0x2005); break;
          case ':':
          case '>': out.push_back(0x205F); break;
          case '!': break;
          default: out.push_back(static_cast<unsigned char>(c)); break;
        }
        k += 2;
        continue;
      }
      if (raw[k] == '{' || raw[k] == '}') {
        k++;
        continue;
      }
      if (raw[k] == '\n') {
        out.push_back(' ');
        k++;
        continue;
      }
      out += Decode(raw, &k);
    }
    return out;
  }

  // A group's content, or a single token.
  std::vector<Node> Argument(int depth) {
    SkipSpace();
    if (i_ >= s_.size()) return {};
    if (s_[i_] == '{') {
      i_++;
      return Group(depth);
    }
    if (s_[i_] == '}' || s_[i_] == '&' || s_[i_] == '^' || s_[i_] == '_') return {};
    std::vector<Node> one;
    Atom(&one, depth);
    return one;
  }

  // After an opening brace: the content up to its closing brace.
  std::vector<Node> Group(int depth) {
    if (depth >= kMaxDepth) {
      std::string raw = RawGroup();
      return {Run(TextOf(raw), 0)};
    }
    Stops stops;
    stops.brace = true;
    std::vector<Node> seq = Sequence(stops, depth + 1);
    if (i_ < s_.size() && s_[i_] == '}')
      i_++;
    else
      diagnostics(1, "Missing } in a formula");
    return seq;
  }

  // An optional [ ... ] argument, or nullopt.
  bool OptionalRaw(std::string* out) {
    SkipSpace();
    if (i_ >= s_.size() || s_[i_] != '[') return false;
    size_t close = s_.find(']', i_);
    if (close == std::string_view::npos) return false;
    *out = std::string(s_.substr(i_ + 1, close - i_ - 1));
    i_ = close + 1;
    return true;
  }

  // The text of an argument as it stands: a group's content or a single token.
  std::string RawArgument() {
    SkipSpace();
    if (i_ >= s_.size()) return "";
    if (s_[i_] == '{') {
      i_++;
      return RawGroup();
    }
    size_t start = i_;
    if (s_[i_] == '\\') {
      CommandName();
    } else {
      Decode(s_, &i_);
    }
    return std::string(s_.substr(start, i_ - start));
  }

  // A delimiter given as an argument, as \genfrac takes them: empty or "." is none.
  static char32_t DelimiterOf(std::string_view raw) {
    size_t b = raw.find_first_not_of(" \t\n");
    if (b == std::string_view::npos) return 0;
    raw = raw.substr(b);
    while (!raw.empty() && isspace(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
    if (raw == ".") return 0;
    if (raw[0] == '\\') {
      std::string name(raw.substr(1));
      if (char32_t d = FindDelimiter(name)) return d;
      return name.size() == 1 ? static_cast<unsigned char>(name[0]) : 0;
    }
    size_t k = 0;
    return Decode(raw, &k)[0];
  }

  // The scripts of one side of \sideset, such as "_*^*" or "'": an empty base with them.
  std::optional<Node> SideScripts(const std::string& raw, int depth) {
    if (raw.find_first_not_of(" \t\n") == std::string::npos || depth >= kMaxDepth) return std::nullopt;
    Reader inner(raw);
    std::vector<Node> seq = inner.Sequence({}, depth + 1);
    if (seq.size() == 1 && seq[0].t == T::Scr && seq[0].kids[0].kids.size() == 1 &&
        seq[0].kids[0].kids[0].t == T::Run && seq[0].kids[0].kids[0].text.empty())
      return std::move(seq[0]);
    // Anything else stands before or after the operator as it is.
    Node s;
    s.t = T::Scr;
    s.has_sup = true;
    s.kids = {Row({Run(U"")}), Row(), Row(std::move(seq))};
    return s;
  }

  // The number of a \hdotsfor: the columns its dots fill.
  static int ColumnCount(const std::string& raw) {
    int n = 0;
    for (char c : raw) {
      if (!isdigit(static_cast<unsigned char>(c))) break;
      n = std::min(n * 10 + (c - '0'), 1000);
    }
    return n;
  }

  void Script(std::vector<Node>* seq, bool sub, Node arg) {
    if (!seq->empty() && seq->back().t == T::SPre && seq->back().kids[2].kids.size() == 1 &&
        seq->back().kids[2].kids[0].t == T::Nary) {
      // The limits of an operator with scripts in front (\sideset) are its own.
      Script(&seq->back().kids[2].kids, sub, std::move(arg));
      return;
    }
    // (a+b)^2: the script belongs to the bracketed group, not to its closing bracket
    // alone (a reader that parses the runs would find the brackets unbalanced).
    // The opening is looked for this far back only: a formula of brackets that each
    // take a script, none of them opened, would be read back to its start each time.
    size_t last = seq->empty() ? 0 : seq->size() - 1;
    size_t floor = last > kBracketLookBack ? last - kBracketLookBack : 0;
    if (!seq->empty() && seq->back().t == T::Run && seq->back().sty < 0 && seq->back().text.size() == 1) {
      char32_t c = seq->back().text[0];
      if (c == '|') {
        size_t j = last;
        while (j-- > floor && !IsBracketRun((*seq)[j], U"|")) {
        }
        if (j < last && j >= floor && BracketsBalance(*seq, j, last))
          Enclose(seq, j, last);
        else
          seq->back().text = U"\u2223";  // alone, as in \Big|_{x=0}
      } else if (IsBracketRun(seq->back(), U")]}")) {
        int level = 0;
        for (size_t j = last; j-- > floor;) {
          if (IsBracketRun((*seq)[j], U")]}")) level++;
          if (IsBracketRun((*seq)[j], U"([{") && level-- == 0) {
            Enclose(seq, j, seq->size() - 1);
            break;
          }
        }
      }
    }
    if (seq->empty() || (seq->back().t == T::Scr && (sub ? seq->back().has_sub : seq->back().has_sup)) ||
        (seq->back().t == T::Nary && (sub ? seq->back().has_sub : seq->back().has_sup))) {
      // A script with nothing to attach to (or a second one) has an empty base.
      seq->push_back(Run(U""));
    }
    Node& base = seq->back();
    if (base.t == T::Nary) {
      (sub ? base.has_sub : base.has_sup) = true;
      base.kids[sub ? 0 : 1] = std::move(arg);
      return;
    }
    if (base.t == T::Scr) {
      (sub ? base.has_sub : base.has_sup) = true;
      base.kids[sub ? 1 : 2] = std::move(arg);
      return;
    }
    if (base.t == T::GroupChr && base.top != sub) {
      Node lim;
      lim.t = sub ? T::LimLow : T::LimUpp;
      lim.kids = {Row({std::move(base)}), std::move(arg)};
      base = std::move(lim);
      return;
    }
    Node s;
    s.t = T::Scr;
    s.limits = base.limits && base.t != T::Nary;
    s.kids = {Row({std::move(base)}), Row(), Row()};
    (sub ? s.has_sub : s.has_sup) = true;
    s.kids[sub ? 1 : 2] = std::move(arg);
    base = std::move(s);
  }

  char32_t DelimiterToken() {
    SkipSpace();
    if (i_ >= s_.size()) return 0;
    char c = s_[i_];
    if (c == '\\') {
      std::string name = CommandName();
      if (char32_t d = FindDelimiter(name)) return d;
      if (name.size() == 1) return static_cast<unsigned char>(name[0]);
      diagnostics(1, "Unknown delimiter \\%s in a formula", name.c_str());
      return 0;
    }
    i_++;
    if (c == '.') return 0;
    return static_cast<unsigned char>(c);
  }

  void Atom(std::vector<Node>* seq, int depth) {
    char c = s_[i_];
    if (isspace(static_cast<unsigned char>(c)) || c == '~') {
      i_++;
      if (c == '~') seq->push_back(Run(U"\u00A0"));
      return;
    }
    if (c == '{') {
      i_++;
      std::vector<Node> g = Group(depth);
      // A group is one atom for the scripts that follow it.
      if (g.size() == 1)
        seq->push_back(std::move(g[0]));
      else
        seq->push_back(Row(std::move(g)));
      return;
    }
    if (c != '\\') {
      std::u32string ch = Decode(s_, &i_);
      seq->push_back(Run(ch));
      return;
    }
    std::string name = CommandName();
    Command(seq, name, depth);
  }

  void Styled(std::vector<Node>* seq, std::vector<Node> content, std::string_view font) {
    for (Node& n : content) Restyle(&n, font);
    if (content.size() == 1)
      seq->push_back(std::move(content[0]));
    else
      seq->push_back(Row(std::move(content)));
  }

  static void Restyle(Node* n, std::string_view font) {
    if (n->t == T::Run) {
      if (font == "mathrm" || font == "mathup" || font == "rm") {
        n->sty = 0;
      } else if (font == "mathit") {
        n->sty = -1;
      } else {
        for (char32_t& ch : n->text) ch = MathAlphabet(font, ch);
        n->sty = 0;
      }
    }
    for (Node& k : n->kids) Restyle(&k, font);
  }

  // A command, dispatched by kind; each kind says whether the name was its own. The
  // kinds are tried in order, so the tables of symbols and operators come first.
  void Command(std::vector<Node>* seq, const std::string& name, int depth) {
    if (name.empty()) return;
    using Kind = bool (Reader::*)(std::vector<Node>*, const std::string&, int);
    static constexpr Kind kinds[] = {&Reader::ControlSymbol, &Reader::Symbol,    &Reader::Operator,
                                     &Reader::Fraction,      &Reader::Delimiter, &Reader::Decoration,
                                     &Reader::TextOrStyle,   &Reader::Alignment, &Reader::Spacing};
    for (Kind kind : kinds)
      if ((this->*kind)(seq, name, depth)) return;
    // Unknown: its name stays as upright text, the rest of the formula goes on.
    diagnostics(1, "Command \\%s not found - ignored", name.c_str());
    seq->push_back(Run(Ascii("\\" + name), 0));
  }

  // Single characters after a backslash: spaces, a double bar, the character itself.
  bool ControlSymbol(std::vector<Node>* seq, const std::string& name, int /*depth*/) {
    if (name.size() == 1 && !isalpha(static_cast<unsigned char>(name[0]))) {
      switch (name[0]) {
        case ',': seq->push_back(Run(U"\u2009")); return true;
        case ':':
        case '>': seq->push_back(Run(U"\u205F")); return true;
        case ';': seq->push_back(Run(U"\u2005")); return true;
        case '!': return true;
        case ' ': seq->push_back(Run(U"\u00A0")); return true;
        case '\\': return true;  // a row break where rows are not split
        case '|': seq->push_back(Run(U"\u2016")); return true;
        default: seq->push_back(Run(std::u32string(1, static_cast<unsigned char>(name[0])))); return true;
      }
    }
    return false;
  }

  // Symbols of the table and the few built of others.
  bool Symbol(std::vector<Node>* seq, const std::string& name, int depth) {
    if (const MathSymbol* sym = FindMathSymbol(name)) {
      seq->push_back(Run(std::u32string(1, sym->code)));
      return true;
    }
    if (name == "qed") {
      seq->push_back(Run(U"\u25A1"));
      return true;
    }
    if (name == "not") {
      // The negated relation: its own character where Unicode has one, else the
      // relation with a combining long solidus.
      std::vector<Node> rel;
      SkipSpace();
      if (i_ < s_.size()) Atom(&rel, depth);
      if (rel.size() == 1 && rel[0].t == T::Run && rel[0].text.size() == 1) {
        char32_t c = rel[0].text[0];
        char32_t negated = c == '='      ? 0x2260
                           : c == 0x2208 ? 0x2209
                           : c == '<'    ? 0x226E
                           : c == '>'    ? 0x226F
                           : c == 0x2261 ? 0x2262
                           : c == 0x2282 ? 0x2284
                           : c == 0x2283 ? 0x2285
                           : c == 0x223C ? 0x2241
                                         : 0;
        rel[0].text = negated ? std::u32string(1, negated) : std::u32string{c, 0x0338};
      } else if (rel.empty()) {
        rel.push_back(Run(U"/"));
      }
      for (Node& n : rel) seq->push_back(std::move(n));
      return true;
    }
    return false;
  }

  // Big operators, function names and operators built of parts.
  bool Operator(std::vector<Node>* seq, const std::string& name, int depth) {
    bool integral = false;
    if (char32_t op = FindBigOperator(name, &integral)) {
      Node n;
      n.t = T::Nary;
      n.chr = op;
      n.limits = !integral;
      n.kids = {Row(), Row(), Row()};
      ReadLimits(&n);
      seq->push_back(std::move(n));
      return true;
    }
    if (Functions().count(name) || LimitFunctions().count(name)) {
      Node n = Run(Ascii(name), 0);
      n.func = true;
      n.limits = LimitFunctions().count(name) > 0;
      ReadLimitsOfRun(&n);
      seq->push_back(std::move(n));
      return true;
    }
    if (name == "operatorname") {
      bool star = i_ > 0 && s_[i_ - 1] == '*';
      std::vector<Node> arg = Argument(depth);
      std::u32string text;
      for (Node& a : arg)
        if (a.t == T::Run) text += a.text;
      Node n = Run(text, 0);
      n.func = true;
      n.limits = star;
      ReadLimitsOfRun(&n);
      seq->push_back(std::move(n));
      return true;
    }
    if (name == "sideset") {
      // Scripts on the left and on the right of a big operator, its limits as ever.
      std::string left = RawArgument();
      std::string right = RawArgument();
      std::vector<Node> op;
      SkipSpace();
      if (i_ < s_.size()) Atom(&op, depth);
      Node base = op.size() == 1 ? std::move(op[0]) : Row(std::move(op));
      if (std::optional<Node> r = SideScripts(right, depth)) {
        if (base.t == T::Nary) {
          base.post_sub = r->has_sub;
          base.post_sup = r->has_sup;
          base.kids.push_back(std::move(r->kids[1]));
          base.kids.push_back(std::move(r->kids[2]));
        } else {
          r->kids[0] = Row({std::move(base)});
          base = std::move(*r);
        }
      }
      if (std::optional<Node> l = SideScripts(left, depth)) {
        Node pre;
        pre.t = T::SPre;
        pre.kids = {std::move(l->kids[1]), std::move(l->kids[2]), Row({std::move(base)})};
        base = std::move(pre);
      }
      seq->push_back(std::move(base));
      return true;
    }
    if (name == "bmod" || name == "mod" || name == "pmod" || name == "pod") {
      // Congruences: "mod" upright, spaced as a binary operator or in parentheses.
      if (name == "bmod") {
        seq->push_back(Run(U"mod", 0));
        return true;
      }
      std::vector<Node> arg = Argument(depth);
      seq->push_back(Run(name == "mod" ? U"\u2003" : U"\u2003("));
      if (name != "pod") seq->push_back(Run(U"mod\u2009", 0));
      for (Node& a : arg) seq->push_back(std::move(a));
      if (name != "mod") seq->push_back(Run(U")"));
      return true;
    }
    if (name == "varlimsup" || name == "varliminf" || name == "varinjlim" || name == "varprojlim") {
      // lim with a bar or an arrow; its limits below in displays like \lim's.
      Node lim = Row({Run(U"lim", 0)});
      Node n;
      if (name == "varlimsup" || name == "varliminf") {
        n.t = T::Bar;
        n.top = name == "varlimsup";
      } else {
        n.t = T::GroupChr;
        n.top = false;
        n.chr = name == "varinjlim" ? 0x2192 : 0x2190;
      }
      n.kids = {std::move(lim)};
      n.limits = true;
      ReadLimitsOfRun(&n);
      seq->push_back(std::move(n));
      return true;
    }
    if (name == "idotsint") {
      // Integral signs with dots between, the limits on the last.
      seq->push_back(Run(U"\u222B\u22EF"));
      Node n;
      n.t = T::Nary;
      n.chr = 0x222B;
      n.kids = {Row(), Row(), Row()};
      ReadLimits(&n);
      seq->push_back(std::move(n));
      return true;
    }
    return false;
  }

  // Fractions and binomials.
  bool Fraction(std::vector<Node>* seq, const std::string& name, int depth) {
    if (name == "frac" || name == "dfrac" || name == "tfrac" || name == "cfrac" || name == "binom" ||
        name == "dbinom" || name == "tbinom") {
      Node f;
      f.t = T::Frac;
      f.kids.push_back(Row(Argument(depth)));
      f.kids.push_back(Row(Argument(depth)));
      if (name.find("binom") != std::string::npos) {
        f.no_bar = true;
        Node d;
        d.t = T::Delim;
        d.chr = '(';
        d.end = ')';
        d.kids = {Row({std::move(f)})};
        seq->push_back(std::move(d));
      } else {
        seq->push_back(std::move(f));
      }
      return true;
    }
    if (name == "genfrac") {
      // \genfrac{left}{right}{thickness}{style}{numerator}{denominator}; a zero
      // thickness draws no bar. The style is the zone's to choose.
      char32_t open = DelimiterOf(RawArgument());
      char32_t close = DelimiterOf(RawArgument());
      std::string thickness = RawArgument();
      RawArgument();
      Node f;
      f.t = T::Frac;
      f.no_bar = ZeroDimension(thickness);
      f.kids.push_back(Row(Argument(depth)));
      f.kids.push_back(Row(Argument(depth)));
      if (!open && !close && !f.no_bar) {
        seq->push_back(std::move(f));
        return true;
      }
      // A fraction without a bar goes in a group of its own even without delimiters:
      // LibreOffice reads a bare one as a binomial that takes in what follows it.
      Node d;
      d.t = T::Delim;
      d.chr = open;
      d.end = close;
      d.kids = {Row({std::move(f)})};
      seq->push_back(std::move(d));
      return true;
    }
    return false;
  }

  // Delimiters that grow, paired or alone.
  bool Delimiter(std::vector<Node>* seq, const std::string& name, int depth) {
    if (name == "left") {
      Node d;
      d.t = T::Delim;
      d.chr = DelimiterToken();
      Stops stops;
      stops.right = true;
      for (;;) {
        d.kids.push_back(Row(depth < kMaxDepth ? Sequence(stops, depth + 1) : std::vector<Node>{}));
        if (i_ >= s_.size()) {
          diagnostics(1, "\\left without \\right in a formula");
          break;
        }
        if (PeekCommand("middle")) {
          i_ += 7;
          d.sep = DelimiterToken();
          continue;
        }
        i_ += 6;  // \right
        d.end = DelimiterToken();
        break;
      }
      seq->push_back(std::move(d));
      return true;
    }
    if (name == "right" || name == "middle") {
      diagnostics(1, "\\%s without \\left in a formula", name.c_str());
      char32_t d = DelimiterToken();
      if (d) seq->push_back(Run(std::u32string(1, d)));
      return true;
    }
    static const std::unordered_set<std::string_view> bigs = {"big",   "Big",   "bigg",  "Bigg", "bigl",  "Bigl",
                                                              "biggl", "Biggl", "bigr",  "Bigr", "biggr", "Biggr",
                                                              "bigm",  "Bigm",  "biggm", "Biggm"};
    if (bigs.count(name)) {
      char32_t d = DelimiterToken();
      if (d) seq->push_back(Run(std::u32string(1, d)));
      return true;
    }
    return false;
  }

  // Roots, accents, bars, braces, arrows, stacked limits and boxes around an argument.
  bool Decoration(std::vector<Node>* seq, const std::string& name, int depth) {
    if (name == "sqrt") {
      Node r;
      r.t = T::Rad;
      std::string index;
      bool has_index = OptionalRaw(&index);
      if (has_index) {
        Reader inner(index);
        r.kids.push_back(Row(inner.Sequence({}, depth + 1)));
      } else {
        r.kids.push_back(Row());
      }
      r.hide_deg = !has_index;
      r.kids.push_back(Row(Argument(depth)));
      seq->push_back(std::move(r));
      return true;
    }
    if (char32_t acc = FindMathAccent(name)) {
      Node a;
      a.t = T::Acc;
      a.chr = acc;
      a.kids = {Row(Argument(depth))};
      seq->push_back(std::move(a));
      return true;
    }
    if (name == "overline" || name == "underline") {
      Node b;
      b.t = T::Bar;
      b.top = name == "overline";
      b.kids = {Row(Argument(depth))};
      seq->push_back(std::move(b));
      return true;
    }
    if (name == "overbrace" || name == "underbrace") {
      Node g;
      g.t = T::GroupChr;
      g.top = name == "overbrace";
      g.chr = g.top ? 0x23DE : 0x23DF;
      g.kids = {Row(Argument(depth))};
      seq->push_back(std::move(g));
      return true;
    }
    if (name == "underrightarrow" || name == "underleftarrow" || name == "underleftrightarrow") {
      Node g;
      g.t = T::GroupChr;
      g.top = false;
      g.chr = name == "underrightarrow" ? 0x2192 : name == "underleftarrow" ? 0x2190 : 0x2194;
      g.kids = {Row(Argument(depth))};
      seq->push_back(std::move(g));
      return true;
    }
    if (name == "stackrel" || name == "overset" || name == "underset") {
      Node l;
      l.t = name == "underset" ? T::LimLow : T::LimUpp;
      Node lim = Row(Argument(depth));
      Node e = Row(Argument(depth));
      l.kids = {std::move(e), std::move(lim)};
      seq->push_back(std::move(l));
      return true;
    }
    if (name == "xrightarrow" || name == "xleftarrow") {
      // An arrow with its labels above and below.
      std::string below;
      bool has_below = OptionalRaw(&below);
      Node arrow = Row({Run(name == "xrightarrow" ? U"\u2192" : U"\u2190")});
      Node upp;
      upp.t = T::LimUpp;
      upp.kids = {std::move(arrow), Row(Argument(depth))};
      if (has_below) {
        Node low;
        low.t = T::LimLow;
        Reader inner(below);
        low.kids = {Row({std::move(upp)}), Row(inner.Sequence({}, depth + 1))};
        seq->push_back(std::move(low));
      } else {
        seq->push_back(std::move(upp));
      }
      return true;
    }
    if (name == "boxed" || name == "fbox") {
      Node b;
      b.t = T::Box;
      b.kids = {Row(Argument(depth))};
      seq->push_back(std::move(b));
      return true;
    }
    return false;
  }

  // Text inside a formula and the math alphabets.
  bool TextOrStyle(std::vector<Node>* seq, const std::string& name, int depth) {
    if (name == "text" || name == "textrm" || name == "textit" || name == "textbf" || name == "mbox" ||
        name == "hbox" || name == "textnormal" || name == "textsf" || name == "texttt" || name == "textup") {
      SkipSpace();
      if (i_ < s_.size() && s_[i_] == '{') {
        i_++;
        std::string raw = RawGroup();
        Node run = Run(TextOf(raw), 0);
        // The box of a \DeclareMathOperator is that operator, with its limits.
        if (name == "mbox") {
          if (std::optional<bool> limits = MathOperatorLimits(raw)) {
            run.func = true;
            run.limits = *limits;
            ReadLimitsOfRun(&run);
          }
        }
        seq->push_back(std::move(run));
      }
      return true;
    }
    if (name == "mathrm" || name == "mathbf" || name == "mathit" || name == "mathsf" || name == "mathtt" ||
        name == "mathbb" || name == "mathcal" || name == "mathscr" || name == "mathfrak" || name == "boldsymbol" ||
        name == "bm" || name == "mathup" || name == "pmb") {
      Styled(seq, Argument(depth), name);
      return true;
    }
    return false;
  }

  // Environments and what belongs between the rows and cells of one.
  bool Alignment(std::vector<Node>* seq, const std::string& name, int depth) {
    if (name == "hdotsfor") {
      // Dots across this and the next columns of a matrix row.
      std::string ignored;
      OptionalRaw(&ignored);
      int n = ColumnCount(RawArgument());
      seq->push_back(Run(U"\u2026"));
      if (n > 1) extra_cells_ += n - 1;
      return true;
    }
    if (name == "hline" || name == "hdashline" || name == "cline") {
      // Rules between the rows of an array: a matrix of Office Math has none.
      if (name == "cline") RawArgument();
      return true;
    }
    if (name == "intertext" || name == "shortintertext") {
      // Text between the rows of an alignment, where the rows cannot be split.
      SkipSpace();
      if (i_ < s_.size() && s_[i_] == '{') {
        i_++;
        seq->push_back(Run(TextOf(RawGroup()), 0));
      }
      return true;
    }
    if (name == "substack") {
      // Rows of a limit, one below the other.
      SkipSpace();
      if (i_ < s_.size() && s_[i_] == '{') {
        std::string raw = "\\begin{matrix}";
        i_++;
        raw += RawGroup();
        raw += "\\end{matrix}";
        Reader inner(raw);
        std::vector<Node> rows = inner.Sequence({}, depth + 1);
        for (Node& n : rows) seq->push_back(std::move(n));
      }
      return true;
    }
    if (name == "begin") {
      Environment(seq, depth);
      return true;
    }
    return false;
  }

  // Spaces, and commands that show nothing.
  bool Spacing(std::vector<Node>* seq, const std::string& name, int depth) {
    if (name == "smash") {
      std::string ignored;
      OptionalRaw(&ignored);
      for (Node& a : Argument(depth)) seq->push_back(std::move(a));
      return true;
    }
    if (name == "uproot" || name == "leftroot") {
      // Moves a root's index; the zone places it.
      RawArgument();
      return true;
    }
    if (name == "delimiterfactor" || name == "delimitershortfall" || name == "nulldelimiterspace" ||
        name == "scriptspace") {
      // An assignment to one of TeX's parameters of mathematics: it shows nothing.
      SkipSpace();
      if (i_ < s_.size() && s_[i_] == '=') i_++;
      SkipSpace();
      while (i_ < s_.size() && (isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' || s_[i_] == '-')) i_++;
      return true;
    }
    if (name == "phantom" || name == "hphantom" || name == "vphantom") {
      // Space only: nothing of it shows.
      Argument(depth);
      return true;
    }
    if (name == "quad") {
      seq->push_back(Run(U"\u2003"));
      return true;
    }
    if (name == "qquad") {
      seq->push_back(Run(U"\u2003\u2003"));
      return true;
    }
    if (name == "label" || name == "tag" || name == "hspace" || name == "vspace" || name == "mathstrut") {
      if (name != "mathstrut") {
        if (i_ < s_.size() && s_[i_] == '*') i_++;
        SkipSpace();
        if (i_ < s_.size() && s_[i_] == '{') {
          i_++;
          RawGroup();
        }
      }
      return true;
    }
    static const std::unordered_set<std::string_view> quiet = {
        "displaystyle", "textstyle", "scriptstyle", "scriptscriptstyle", "nonumber",  "notag",     "limits",
        "nolimits",     "left.",     "nonscript",   "allowbreak",        "relax",     "mathord",   "mathbin",
        "mathrel",      "mathop",    "mathpunct",   "mathopen",          "mathclose", "mathinner", "protect"};
    if (quiet.count(name)) return true;
    return false;
  }

  void ReadLimits(Node* n) {
    for (;;) {
      SkipSpace();
      if (PeekCommand("limits")) {
        i_ += 7;
        n->force_limits = true;
        n->no_limits = false;
      } else if (PeekCommand("nolimits")) {
        i_ += 9;
        n->no_limits = true;
        n->force_limits = false;
      } else {
        return;
      }
    }
  }

  void ReadLimitsOfRun(Node* n) {
    Node tmp;
    ReadLimits(&tmp);
    if (tmp.force_limits) n->limits = true;
    if (tmp.no_limits) n->limits = false;
  }

  // After \begin: matrices, arrays, cases and the inner alignments.
  void Environment(std::vector<Node>* seq, int depth) {
    SkipSpace();
    std::string env;
    if (i_ < s_.size() && s_[i_] == '{') {
      i_++;
      env = RawGroup();
    }
    std::string jc;
    if (env == "array" || env == "alignedat" || env == "subarray") {
      SkipSpace();
      std::string ignored;
      OptionalRaw(&ignored);
      SkipSpace();
      if (i_ < s_.size() && s_[i_] == '{') {
        i_++;
        std::string format = RawGroup();
        if (env != "alignedat") jc = ColumnJustification(format);
      }
    }
    if (env == "cases" || env == "dcases" || env == "rcases") jc = "ll";
    bool eqarr = env == "aligned" || env == "split" || env == "gathered" || env == "alignedat";
    // The rows and cells come from the splitter every equation form uses; each cell is
    // read on its own.
    size_t end = GridBodyEnd(s_, i_);
    std::string_view inside = s_.substr(i_, (end == std::string_view::npos ? s_.size() : end) - i_);
    std::vector<std::vector<Node>> rows;
    for (const GridRow& grid_row : SplitGrid(inside)) {
      rows.emplace_back();
      for (std::string_view text : grid_row.cells) {
        Reader inner(text);
        inner.amp_aligns_ = amp_aligns_;
        std::vector<Node> cell = depth < kMaxDepth ? inner.Sequence({}, depth + 1) : std::vector<Node>{};
        if (eqarr && !rows.back().empty()) {
          // The cells of an alignment row are one row; each "&" makes the run after it
          // an alignment point (a "&" in a run would read as a logical and).
          if (!cell.empty() && cell[0].t == T::Run) cell[0].aln = true;
          for (Node& n : cell) rows.back()[0].kids.push_back(std::move(n));
        } else {
          rows.back().push_back(Row(std::move(cell)));
          // The dots of a \hdotsfor go on through the columns it spans.
          for (int extra = inner.extra_cells_; extra > 0; extra--) rows.back().push_back(Row({Run(U"\u2026")}));
        }
      }
    }
    if (end == std::string_view::npos) {
      diagnostics(1, "Missing \\end{%s} in a formula", env.c_str());
      i_ = s_.size();
    } else {
      i_ = end + 4;
      SkipSpace();
      if (i_ < s_.size() && s_[i_] == '{') {
        i_++;
        RawGroup();
      }
    }
    // A row break before \end leaves an empty last row.
    if (rows.size() > 1 && rows.back().size() == 1 && rows.back()[0].kids.empty()) rows.pop_back();
    Node body;
    if (eqarr) {
      body.t = T::EqArr;
      for (auto& r : rows) body.kids.push_back(std::move(r[0]));
    } else {
      body.t = T::Matrix;
      body.jc = jc;
      for (auto& r : rows) body.kids.push_back(Row(std::move(r)));
    }
    char32_t open = 0, close = 0;
    if (env == "pmatrix") open = '(', close = ')';
    if (env == "bmatrix") open = '[', close = ']';
    if (env == "Bmatrix") open = '{', close = '}';
    if (env == "vmatrix") open = '|', close = '|';
    if (env == "Vmatrix") open = 0x2016, close = 0x2016;
    if (env == "cases" || env == "dcases") open = '{';
    if (env == "rcases") close = '}';
    if (open || close) {
      Node d;
      d.t = T::Delim;
      d.chr = open;
      d.end = close;
      d.kids = {Row({std::move(body)})};
      seq->push_back(std::move(d));
      return;
    }
    seq->push_back(std::move(body));
  }
};

bool IsRelationRun(const Node& n) {
  if (n.t != T::Run || n.text.empty()) return false;
  char32_t c = n.text[0];
  if (c == '=' || c == '<' || c == '>' || c == '+' || c == '-' || c == ',' || c == ';' || c == 0x2212) return true;
  return (c >= 0x2190 && c <= 0x21FF) || (c >= 0x2260 && c <= 0x228B) || c == 0x2208 || c == 0x2209 || c == 0x2248 ||
         c == 0x2261 || c == 0x00B1 || c == 0x2213;
}

// The operator itself, or the one that scripts in front of it (\sideset) hold.
Node* NaryOf(Node* n) {
  if (n->t == T::Nary) return n;
  if (n->t == T::SPre && n->kids[2].kids.size() == 1 && n->kids[2].kids[0].t == T::Nary) return &n->kids[2].kids[0];
  return nullptr;
}

// A function's name, with or without scripts (\sin^2, \lim_{n}).
bool IsFunctionName(const Node& n) {
  if (n.t == T::Run) return n.func;
  if (n.t != T::Scr) return false;
  const Node& base = n.kids[0];
  return base.kids.size() == 1 && base.kids[0].t == T::Run && base.kids[0].func;
}

// Whether a node can begin a function's argument: not a relation, a sign or a
// closing bracket, and not an alignment point.
bool BeginsArgument(const Node& n) {
  if (n.t != T::Run) return true;
  if (n.text.empty() || n.aln || IsRelationRun(n)) return false;
  char32_t c = n.text[0];
  return c != ')' && c != ']' && c != '}' && c != 0x27E9 && c != '|' && c != '.' && c != ':' && c != '!' && c != ' ' &&
         c != 0x2009 && c != 0x2005 && c != 0x205F && c != 0x00A0 && c != 0x2003;
}

// A function takes the next atom as its argument, or a bracketed group: \sin x,
// \log(a+b). Read from the right, so that \sin\log x nests.
void GatherArguments(std::vector<Node>* seq) {
  for (size_t k = seq->size(); k-- > 0;) {
    if (!IsFunctionName((*seq)[k]) || k + 1 >= seq->size() || !BeginsArgument((*seq)[k + 1])) continue;
    size_t end = k + 2;
    const Node& first = (*seq)[k + 1];
    if (IsOpening(first)) {
      // Up to the bracket that closes it, of whatever kind, as the brackets pair up.
      int level = 0;
      for (size_t j = k + 1; j < seq->size(); j++) {
        const Node& r = (*seq)[j];
        if (IsOpening(r)) level++;
        if (IsClosing(r) && --level == 0) {
          end = j + 1;
          break;
        }
      }
    }
    Node f;
    f.t = T::Func;
    f.kids = {Row({std::move((*seq)[k])}), Row({})};
    for (size_t j = k + 1; j < end; j++) f.kids[1].kids.push_back(std::move((*seq)[j]));
    seq->erase(seq->begin() + static_cast<std::ptrdiff_t>(k + 1), seq->begin() + static_cast<std::ptrdiff_t>(end));
    (*seq)[k] = std::move(f);
  }
}

// A big operator takes what follows it, up to a relation or a sign, as its operand;
// then functions take their arguments.
void GatherOperands(std::vector<Node>* seq) {
  std::vector<Node> out;
  for (size_t k = 0; k < seq->size(); k++) {
    Node& n = (*seq)[k];
    for (Node& kid : n.kids) {
      if (kid.t == T::Row) GatherOperands(&kid.kids);
    }
    if (Node* nary = NaryOf(&n)) {
      // Brackets opened in the operand close in it; one it did not open ends it.
      std::vector<Node> operand;
      int depth = 0;
      while (k + 1 < seq->size()) {
        const Node& next = (*seq)[k + 1];
        if (IsClosing(next) && depth-- == 0) break;
        if (IsOpening(next)) depth++;
        if (depth == 0 && IsRelationRun(next)) break;
        operand.push_back(std::move((*seq)[++k]));
      }
      nary->kids[2] = Row(std::move(operand));
      // What the operand took in may hold operators of its own.
      GatherOperands(&nary->kids[2].kids);
    }
    out.push_back(std::move(n));
  }
  GatherArguments(&out);
  *seq = std::move(out);
}

}  // namespace

Node Parse(const std::string& latex, bool keep_amp, bool amp_aligns) {
  // The reader knows LaTeX's commands; the document's own are expanded first, then
  // the science packages' rewritten.
  std::string text = RewriteScienceCommands(ExpandFormulaMacros(latex));
  Reader r(text);
  r.keep_amp_ = keep_amp;
  r.amp_aligns_ = amp_aligns;
  Node root = Row(r.Sequence({}, 0));
  GatherOperands(&root.kids);
  return root;
}

}  // namespace omath
