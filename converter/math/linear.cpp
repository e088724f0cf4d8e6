// The linear form of a formula: a plain Unicode rendering that a reader shows where it
// cannot (or does not) lay out an equation field. It reads the LaTeX text on its own,
// so what it shows does not depend on what the field instruction holds.

#include "math/linear.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/escape.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "base/util.h"
#include "config/cfg.h"
#include "defs/definitions.h"
#include "input/parser.h"
#include "math/formula_macros.h"
#include "math/grid.h"
#include "math/science.h"
#include "refs/xref.h"

namespace {

using u32 = std::u32string;

// Encodes one code point in one to four bytes: the lead byte carries the length and the high bits,
// and each byte after it six more bits under 0x80. The minus sign U+2212 has 2, 8 and 0x12 as its
// pieces and so becomes E2 88 92.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes UTF-8; a byte that starts no valid sequence stands for itself (Latin-1).
u32 Decode(std::string_view s) {
  u32 out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte's high bits. 0 marks a byte that cannot lead: a
    // continuation byte (10xxxxxx) or 0xF8 and above.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A sequence cut short by the end of the text is refused here, before the loop below would
    // read past it.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; k++) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      out.push_back(b);
      // Only one byte is given up, so decoding picks up again at the very next one: C3 41 gives
      // U+00C3 and then "A".
      i++;
      continue;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; k++) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += len;
  }
  return out;
}

std::string Encode(const u32& s) {
  std::string out;
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

// One entry of a mapping table. The accents below use only the second half and leave from at 0.
struct Pair {
  char32_t from;
  char32_t to;
};

// A character without an entry, such as "q" or "C", makes AppendScript give up on the whole script
// and write it after ^. U+2212 stands beside "-" because MathAtom has already turned a typed
// hyphen into it. Primes and the star map to themselves: they are raised already and only have to
// pass the test.
const Pair kSuperscripts[] = {
    {'0', 0x2070},    {'1', 0xB9},     {'2', 0xB2},     {'3', 0xB3},     {'4', 0x2074},   {'5', 0x2075},
    {'6', 0x2076},    {'7', 0x2077},   {'8', 0x2078},   {'9', 0x2079},   {'+', 0x207A},   {'-', 0x207B},
    {0x2212, 0x207B}, {'=', 0x207C},   {'(', 0x207D},   {')', 0x207E},   {'n', 0x207F},   {'i', 0x2071},
    {'a', 0x1D43},    {'b', 0x1D47},   {'c', 0x1D9C},   {'d', 0x1D48},   {'e', 0x1D49},   {'f', 0x1DA0},
    {'g', 0x1D4D},    {'h', 0x2B0},    {'j', 0x2B2},    {'k', 0x1D4F},   {'l', 0x2E1},    {'m', 0x1D50},
    {'o', 0x1D52},    {'p', 0x1D56},   {'r', 0x2B3},    {'s', 0x2E2},    {'t', 0x1D57},   {'u', 0x1D58},
    {'v', 0x1D5B},    {'w', 0x2B7},    {'x', 0x2E3},    {'y', 0x2B8},    {'z', 0x1DBB},   {'A', 0x1D2C},
    {'B', 0x1D2E},    {'D', 0x1D30},   {'E', 0x1D31},   {'G', 0x1D33},   {'H', 0x1D34},   {'I', 0x1D35},
    {'J', 0x1D36},    {'K', 0x1D37},   {'L', 0x1D38},   {'M', 0x1D39},   {'N', 0x1D3A},   {'O', 0x1D3C},
    {'P', 0x1D3E},    {'R', 0x1D3F},   {'T', 0x1D40},   {'U', 0x1D41},   {'W', 0x1D42},   {0x3B1, 0x1D45},
    {0x3B2, 0x1D5D},  {0x3B3, 0x1D5E}, {0x3B4, 0x1D5F}, {0x3C6, 0x1D60}, {0x3C7, 0x1D61}, {0x2032, 0x2032},
    {0x2033, 0x2033}, {'*', '*'},
};

// Far fewer letters exist here than above: no capitals, and no b, c or d. So x_b stays x_b while
// x_a gets a real subscript.
const Pair kSubscripts[] = {
    {'0', 0x2080},   {'1', 0x2081},   {'2', 0x2082},   {'3', 0x2083}, {'4', 0x2084}, {'5', 0x2085},    {'6', 0x2086},
    {'7', 0x2087},   {'8', 0x2088},   {'9', 0x2089},   {'+', 0x208A}, {'-', 0x208B}, {0x2212, 0x208B}, {'=', 0x208C},
    {'(', 0x208D},   {')', 0x208E},   {'a', 0x2090},   {'e', 0x2091}, {'o', 0x2092}, {'x', 0x2093},    {'h', 0x2095},
    {'k', 0x2096},   {'l', 0x2097},   {'m', 0x2098},   {'n', 0x2099}, {'p', 0x209A}, {'s', 0x209B},    {'t', 0x209C},
    {'i', 0x1D62},   {'r', 0x1D63},   {'u', 0x1D64},   {'v', 0x1D65}, {'j', 0x2C7C}, {0x3B2, 0x1D66},  {0x3B3, 0x1D67},
    {0x3C1, 0x1D68}, {0x3C6, 0x1D69}, {0x3C7, 0x1D6A},
};

template <size_t N>
std::optional<char32_t> Lookup(const Pair (&table)[N], char32_t c) {
  for (const Pair& p : table)
    if (p.from == c) return p.to;
  return std::nullopt;
}

// The script tables are read for every character of every script: ASCII comes from
// an index (the first entry of a character wins, as in the table), the rest from the
// table.
struct ScriptIndex {
  // 0 means that the character has no entry; this works because neither script table maps anything
  // to 0.
  char32_t to[128] = {};
  std::vector<Pair> others;  // the entries beyond ASCII, in table order
  template <size_t N>
  explicit ScriptIndex(const Pair (&t)[N]) {
    // Filled from the back, so that where a character occurs twice its first entry is written last
    // and stays.
    for (size_t i = N; i-- > 0;)
      if (t[i].from < 128) to[t[i].from] = t[i].to;
    for (const Pair& p : t)
      if (p.from >= 128) others.push_back(p);
  }
};

template <size_t N>
std::optional<char32_t> ScriptLookup(const Pair (&)[N], const ScriptIndex& index, char32_t c) {
  // This test has to come first: it is also what keeps c within the 128 places of the index used
  // below.
  if (c >= 128) {
    for (const Pair& p : index.others)
      if (p.from == c) return p.to;
    return std::nullopt;
  }
  if (!index.to[c]) return std::nullopt;
  return index.to[c];
}

std::optional<char32_t> Superscript(char32_t c) {
  // Built on the first call and shared by the later ones; the table it is made from never changes.
  static const ScriptIndex index(kSuperscripts);
  return ScriptLookup(kSuperscripts, index, c);
}

std::optional<char32_t> Subscript(char32_t c) {
  static const ScriptIndex index(kSubscripts);
  return ScriptLookup(kSubscripts, index, c);
}

// The symbols and operator names of mathematics; what is not here comes from the
// Unicode character in direct.cfg's value, so the two cannot drift apart for most
// symbols, and these entries cover what direct.cfg draws differently or lacks.
struct Symbol {
  const char* name;
  const char* text;  // UTF-8
};

// Names are without their backslash. Find skips a name that an earlier list has claimed, and
// enters these before the operator names, so \limsup shows as "lim sup" from here and not as its
// bare name.
const Symbol kSymbols[] = {
    {"sum", "∑"},
    {"prod", "∏"},
    {"coprod", "∐"},
    {"int", "∫"},
    {"iint", "∬"},
    {"iiint", "∭"},
    {"oint", "∮"},
    {"bigcup", "⋃"},
    {"bigcap", "⋂"},
    {"bigoplus", "⨁"},
    {"bigotimes", "⨂"},
    {"bigvee", "⋁"},
    {"bigwedge", "⋀"},
    {"bigsqcup", "⨆"},
    {"langle", "⟨"},
    {"rangle", "⟩"},
    {"lvert", "|"},
    {"rvert", "|"},
    {"vert", "|"},
    {"lVert", "‖"},
    {"rVert", "‖"},
    {"Vert", "‖"},
    {"lfloor", "⌊"},
    {"rfloor", "⌋"},
    {"lceil", "⌈"},
    {"rceil", "⌉"},
    {"lbrace", "{"},
    {"rbrace", "}"},
    {"lbrack", "["},
    {"rbrack", "]"},
    {"backslash", "\\"},
    {"to", "→"},
    {"infty", "∞"},
    {"cdot", "⋅"},
    {"times", "×"},
    {"pm", "±"},
    {"mp", "∓"},
    {"leq", "≤"},
    {"geq", "≥"},
    {"le", "≤"},
    {"ge", "≥"},
    {"neq", "≠"},
    {"ne", "≠"},
    {"approx", "≈"},
    {"equiv", "≡"},
    {"sim", "∼"},
    {"simeq", "≃"},
    {"partial", "∂"},
    {"nabla", "∇"},
    {"ldots", "…"},
    {"cdots", "⋯"},
    {"dots", "…"},
    {"vdots", "⋮"},
    {"ddots", "⋱"},
    {"in", "∈"},
    {"notin", "∉"},
    {"ni", "∋"},
    {"subset", "⊂"},
    {"subseteq", "⊆"},
    {"supset", "⊃"},
    {"supseteq", "⊇"},
    {"cup", "∪"},
    {"cap", "∩"},
    {"forall", "∀"},
    {"exists", "∃"},
    {"rightarrow", "→"},
    {"Rightarrow", "⇒"},
    {"leftarrow", "←"},
    {"Leftarrow", "⇐"},
    {"leftrightarrow", "↔"},
    {"Leftrightarrow", "⇔"},
    {"implies", "⟹"},
    {"iff", "⟺"},
    {"mapsto", "↦"},
    {"hbar", "ℏ"},
    {"ell", "ℓ"},
    {"emptyset", "∅"},
    {"varnothing", "∅"},
    {"prime", "′"},
    {"circ", "∘"},
    {"ast", "∗"},
    {"star", "⋆"},
    {"propto", "∝"},
    {"perp", "⊥"},
    {"parallel", "∥"},
    {"div", "÷"},
    {"cdotp", "⋅"},
    {"otimes", "⊗"},
    {"oplus", "⊕"},
    {"wedge", "∧"},
    {"vee", "∨"},
    {"neg", "¬"},
    {"lnot", "¬"},
    {"ll", "≪"},
    {"gg", "≫"},
    {"dagger", "†"},
    {"angle", "∠"},
    {"Re", "ℜ"},
    {"Im", "ℑ"},
    {"aleph", "ℵ"},
    {"alpha", "α"},
    {"beta", "β"},
    {"gamma", "γ"},
    {"delta", "δ"},
    {"epsilon", "ϵ"},
    {"varepsilon", "ε"},
    {"zeta", "ζ"},
    {"eta", "η"},
    {"theta", "θ"},
    {"vartheta", "ϑ"},
    {"iota", "ι"},
    {"kappa", "κ"},
    {"lambda", "λ"},
    {"mu", "μ"},
    {"nu", "ν"},
    {"xi", "ξ"},
    {"pi", "π"},
    {"varpi", "ϖ"},
    {"rho", "ρ"},
    {"varrho", "ϱ"},
    {"sigma", "σ"},
    {"varsigma", "ς"},
    {"tau", "τ"},
    {"upsilon", "υ"},
    {"phi", "ϕ"},
    {"varphi", "φ"},
    {"chi", "χ"},
    {"psi", "ψ"},
    {"omega", "ω"},
    {"Gamma", "Γ"},
    {"Delta", "Δ"},
    {"Theta", "Θ"},
    {"Lambda", "Λ"},
    {"Xi", "Ξ"},
    {"Pi", "Π"},
    {"Sigma", "Σ"},
    {"Upsilon", "Υ"},
    {"Phi", "Φ"},
    {"Psi", "Ψ"},
    {"Omega", "Ω"},
    {"quad", " "},
    {"qquad", "  "},
    {"lim", "lim"},
    {"limsup", "lim sup"},
    {"liminf", "lim inf"},
};

// These print their own name and then go through Limits. A name that kSymbols holds too, such as
// lim, becomes a symbol instead, and its place in this list still turns its limits flag on.
const char* const kOperatorNames[] = {
    "sin",    "cos", "tan", "cot", "sec", "csc",  "sinh", "cosh", "tanh",   "coth",   "arcsin", "arccos",
    "arctan", "exp", "log", "ln",  "lg",  "det",  "dim",  "ker",  "max",    "min",    "sup",    "inf",
    "arg",    "deg", "gcd", "hom", "Pr",  "bmod", "mod",  "lim",  "limsup", "liminf",
};

// Symbols that read their scripts at once and get a blank before their operand. A name works here
// only if kSymbols has it, since the flag is set while that table is read.
const char* const kLargeOperators[] = {
    "sum",      "prod",      "coprod", "int",      "iint",     "iiint", "oint",   "bigcup", "bigcap",
    "bigoplus", "bigotimes", "bigvee", "bigwedge", "bigsqcup", "lim",   "limsup", "liminf",
};

// Commands that print nothing and take no argument.
const char* const kSilent[] = {
    "displaystyle",
    "textstyle",
    "scriptstyle",
    "scriptscriptstyle",
    "limits",
    "nolimits",
    "nonumber",
    "notag",
    "big",
    "Big",
    "bigg",
    "Bigg",
    "bigl",
    "bigr",
    "Bigl",
    "Bigr",
    "biggl",
    "biggr",
    "Biggl",
    "Biggr",
    "bigm",
    "Bigm",
    "middle",
    "allowbreak",
    "protect",
    "nolinebreak",
    "mathstrut",
    "strut",
    "left",
    "right",
    "relax",
    "nobreak",
    "notag",
    "par",
    "centering",
    "hfill",
    "hfil",
    "vfill",
    "noindent",
    // The math classes of TeX change only the spacing of what follows.
    "mathinner",
    "mathord",
    "mathop",
    "mathbin",
    "mathrel",
    "mathopen",
    "mathclose",
    "mathpunct",
};

// Commands that print nothing and whose one argument is dropped.
const char* const kSilentArg[] = {"label",  "tag",     "tag*",   "phantom", "hphantom", "vphantom",
                                  "hspace", "hspace*", "vspace", "vspace*", "color",    "eqref*"};

// Combining marks of the accents.
const Pair* FindAccent(std::string_view name) {
  // Find follows the returned pointer without testing it, so a name added to its accent list needs
  // an entry here too. The entries are static, and the pointer stays good for the whole run.
  static const struct {
    const char* name;
    Pair mark;
  } accents[] = {
      {"hat", {0, 0x302}},    {"widehat", {0, 0x302}},  {"tilde", {0, 0x303}}, {"widetilde", {0, 0x303}},
      {"bar", {0, 0x304}},    {"vec", {0, 0x20D7}},     {"dot", {0, 0x307}},   {"ddot", {0, 0x308}},
      {"dddot", {0, 0x20DB}}, {"acute", {0, 0x301}},    {"grave", {0, 0x300}}, {"check", {0, 0x30C}},
      {"breve", {0, 0x306}},  {"mathring", {0, 0x30A}},
  };
  for (auto& a : accents)
    if (name == a.name) return &a.mark;
  return nullptr;
}

// Decides which characters can stand in an operand without parentheses. Besides letters and digits
// it accepts what the renderer itself produces: raised and lowered characters, combining marks,
// styled alphabets and ready-made fractions. So x² over y shows as x²/y, while the plus in a+b
// calls for (a+b)/y.
bool IsLetterLike(char32_t c) {
  return (c < 128 && isalnum(static_cast<int>(c))) || (c >= 0x391 && c <= 0x3F6) || (c >= 0x2070 && c <= 0x209C) ||
         (c >= 0x1D2C && c <= 0x1DBF) || c == 0xB2 || c == 0xB3 || c == 0xB9 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x20D0 && c <= 0x20FF) || c == 0x2032 || c == 0x2033 || c == '.' || (c >= 0x1D400 && c <= 0x1D7FF) ||
         (c >= 0x2100 && c <= 0x214F) || (c >= 0xBC && c <= 0xBE) || (c >= 0x2150 && c <= 0x215E) || c == 0x221E;
}

// A text that reads as one operand: letters and digits only, or one bracketed group.
bool IsAtom(const u32& s) {
  // Nothing at all counts as an atom, so an empty argument does not print "()".
  if (s.empty()) return true;
  bool plain = true;
  for (char32_t c : s) plain = plain && IsLetterLike(c);
  if (plain) return true;
  // A group closed by the bracket that opens it, such as (a+b), [x], ⟨ψ⟩ or |x|.
  static const std::pair<char32_t, char32_t> pairs[] = {{'(', ')'},       {'[', ']'},       {'{', '}'},
                                                        {0x27E8, 0x27E9}, {0x230A, 0x230B}, {0x2308, 0x2309},
                                                        {'|', '|'},       {0x2016, 0x2016}};
  if (s.size() < 2) return false;
  for (auto [open, close] : pairs) {
    if (s.front() != open || s.back() != close) continue;
    if (open == close) {
      // Where the opening and closing signs are the same they cannot be counted as nested. One
      // more inside means several groups: |a| passes, |a|+|b| does not.
      for (size_t i = 1; i + 1 < s.size(); i++)
        if (s[i] == open) return false;
      return true;
    }
    int depth = 0;
    for (size_t i = 0; i < s.size(); i++) {
      if (s[i] == open) depth++;
      // The first bracket must be closed by the last character. In (a)(b) the depth falls to 0 at
      // the first ")" with text still to come, so the whole is no single group and gets
      // parentheses of its own.
      if (s[i] == close && --depth == 0 && i + 1 < s.size()) return false;
    }
    return depth == 0;
  }
  return false;
}

// For callers that need the result as a value: "a+b" becomes "(a+b)", while "(a+b)" and "x" stay
// as they are.
u32 Wrap(const u32& s) { return IsAtom(s) ? s : U"(" + s + U")"; }

// Appends s, in parentheses unless it is one atom, without a string of its own.
void AppendWrapped(u32& out, const u32& s) {
  if (IsAtom(s)) {
    out += s;
    return;
  }
  out.push_back(U'(');
  out += s;
  out.push_back(U')');
}

// Text made of blanks alone gives an empty string, which Cells uses to recognise the empty row
// after a final row break.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \n\t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \n\t");
  return s.substr(a, b - a + 1);
}

// The Unicode text of a direct.cfg value: its \uN characters (with their fallback
// characters skipped), Windows-1252 bytes written \'xx, and its plain letters.
std::optional<u32> FromDirectValue(const std::string& value) {
  u32 out;
  int uc = 1;
  for (size_t i = 0; i < value.size();) {
    char c = value[i];
    if (c == '{' || c == '}') {
      i++;
      continue;
    }
    if (c == '*') {  // a font reference *Name*
      size_t end = value.find('*', i + 1);
      // The font name is not text and is skipped with both its stars; without a closing star the
      // rest of the value goes with it.
      i = end == std::string::npos ? value.size() : end + 1;
      continue;
    }
    if (c != '\\') {
      out.push_back(static_cast<unsigned char>(c));
      i++;
      continue;
    }
    if (i + 1 < value.size() && value[i + 1] == '\'') {
      unsigned v = 0;
      if (i + 3 < value.size() && sscanf(value.substr(i + 2, 2).c_str(), "%2x", &v) == 1) out.push_back(v);
      i += 4;
      continue;
    }
    // Reads one RTF control word: letters, then an optional signed number, then one blank that
    // only ends the word and is not text.
    size_t j = i + 1;
    while (j < value.size() && isalpha(static_cast<unsigned char>(value[j]))) j++;
    std::string word = value.substr(i + 1, j - i - 1);
    long num = 0;
    bool has_num = false;
    size_t k = j;
    if (k < value.size() && (value[k] == '-' || isdigit(static_cast<unsigned char>(value[k])))) {
      num = strtol(value.c_str() + k, nullptr, 10);
      has_num = true;
      k++;
      while (k < value.size() && isdigit(static_cast<unsigned char>(value[k]))) k++;
    }
    if (k < value.size() && value[k] == ' ') k++;
    i = k;
    if (word == "uc" && has_num) {
      uc = static_cast<int>(num);
    } else if (word == "u" && has_num) {
      char32_t cp = static_cast<char32_t>(num < 0 ? num + 65536 : num);
      // A low surrogate right after a high one is joined with it into one character, as every
      // table and test here works on whole code points. 0xD835 followed by 0xDC34 gives 0x10000 +
      // (0x35 << 10) + 0x34 = 0x1D434. The fallback of the first half has been skipped by then, so
      // the two do meet.
      if (!out.empty() && out.back() >= 0xD800 && out.back() < 0xDC00 && cp >= 0xDC00 && cp < 0xE000)
        out.back() = 0x10000 + ((out.back() - 0xD800) << 10) + (cp - 0xDC00);
      else
        out.push_back(cp);
      // Skip the fallback characters that follow the Unicode one.
      for (int skip = 0; skip < uc && i < value.size(); skip++) {
        // A \'xx counts as one fallback character although it takes four places. A brace ends the
        // skipping early, because a fallback does not reach beyond its group.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\'')
          i += 4;
        else if (value[i] == '{' || value[i] == '}')
          break;
        else
          i++;
      }
    } else if (word.empty() && i < value.size()) {
      // A backslash before something other than a letter, as in \{, stands for that character.
      // Control words not handled above print nothing.
      out.push_back(static_cast<unsigned char>(value[i]));
      i++;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // A value with no visible text counts as no value, and DirectSymbol then shows the command's
  // name instead of nothing.
  if (out.empty()) return std::nullopt;
  return out;
}

char32_t DoubleStruck(char32_t c) {
  // These seven capitals live among Unicode's letterlike symbols, and their places in the run from
  // 0x1D538 are unassigned. They must be caught before the arithmetic below, which is right for
  // the others: B gives 0x1D539.
  switch (c) {
    case 'C': return 0x2102;
    case 'H': return 0x210D;
    case 'N': return 0x2115;
    case 'P': return 0x2119;
    case 'Q': return 0x211A;
    case 'R': return 0x211D;
    case 'Z': return 0x2124;
    default: break;
  }
  if (c >= 'A' && c <= 'Z') return 0x1D538 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 0x1D552 + (c - 'a');
  if (c >= '0' && c <= '9') return 0x1D7D8 + (c - '0');
  return c;
}

char32_t Script(char32_t c) {
  // The letters whose script form lies outside the regular run. They are looked up first, because
  // counting from 0x1D49C would land on an unassigned place.
  static const Pair holes[] = {{'B', 0x212C}, {'E', 0x2130}, {'F', 0x2131}, {'H', 0x210B}, {'I', 0x2110}, {'L', 0x2112},
                               {'M', 0x2133}, {'R', 0x211B}, {'e', 0x212F}, {'g', 0x210A}, {'o', 0x2134}};
  if (auto h = Lookup(holes, c)) return *h;
  if (c >= 'A' && c <= 'Z') return 0x1D49C + (c - 'A');
  if (c >= 'a' && c <= 'z') return 0x1D4B6 + (c - 'a');
  return c;
}

char32_t Fraktur(char32_t c) {
  // As for the script letters, five Fraktur capitals have their place elsewhere and must be found
  // before the letters are counted off.
  static const Pair holes[] = {{'C', 0x212D}, {'H', 0x210C}, {'I', 0x2111}, {'R', 0x211C}, {'Z', 0x2128}};
  if (auto h = Lookup(holes, c)) return *h;
  if (c >= 'A' && c <= 'Z') return 0x1D504 + (c - 'A');
  if (c >= 'a' && c <= 'z') return 0x1D51E + (c - 'a');
  return c;
}

// Compares the rendered parts, digit by digit, without reducing: 1 over 2 is found, but 2 over 4
// is not and is written 2/4 by the caller.
std::optional<char32_t> VulgarFraction(const u32& a, const u32& b) {
  // Every entry is one digit over one or two.
  if (a.size() != 1 || b.empty() || b.size() > 2) return std::nullopt;
  static const struct {
    const char32_t* num;
    const char32_t* den;
    char32_t c;
  } table[] = {{U"1", U"2", 0xBD},   {U"1", U"3", 0x2153}, {U"2", U"3", 0x2154}, {U"1", U"4", 0xBC},
               {U"3", U"4", 0xBE},   {U"1", U"5", 0x2155}, {U"2", U"5", 0x2156}, {U"3", U"5", 0x2157},
               {U"4", U"5", 0x2158}, {U"1", U"6", 0x2159}, {U"5", U"6", 0x215A}, {U"1", U"7", 0x2150},
               {U"1", U"8", 0x215B}, {U"3", U"8", 0x215C}, {U"5", U"8", 0x215D}, {U"7", U"8", 0x215E},
               {U"1", U"9", 0x2151}, {U"1", U"10", 0x2152}};
  for (auto& t : table)
    if (a == t.num && b == t.den) return t.c;
  return std::nullopt;
}

// Deep nesting is cut off here: beyond it a formula's inner text shows as it was
// typed, so a pathological input costs neither the stack nor the result.
constexpr int kMaxDepth = 200;

// State of the linear form, emptied as a whole for a new run.
struct LinearState {
  // Symbols of direct.cfg by command name, filled as they are met; emptied with the
  // rest of the run's state, since another run may read other configuration files.
  std::unordered_map<std::string, u32, CommandNameHash, std::equal_to<>> direct_symbols;
  // The user's commands expanded in the formula being rendered: a bound on their text,
  // since a macro may grow or call itself.
  size_t expanded_bytes = 0;
};
LinearState state;
// The sum is tested before an expansion and added to afterwards, so the last one let through may
// carry the total past this bound of 1,048,576 bytes.
constexpr size_t kMaxExpandedBytes = 1 << 20;
// Below the parser's bound on open sources, with room for the conversion around.
constexpr int kDeepestExpansionSource = 80;

// What the renderer does with each command it knows; the first list a name is in
// decides, as in the order of the cases below.
enum class Kind {
  // Also stands for a name that Find does not know: Command then tries the document's definitions
  // and after them direct.cfg.
  None,
  Begin,
  End,
  Silent,
  SilentArg,
  Fraction,
  Binomial,
  Sqrt,
  Root,
  Accent,
  Line,
  Brace,
  Stack,
  Text,
  MathFont,
  Alphabet,
  TextColor,
  Pmod,
  Reference,
  Symbol,
  Operator,
};

struct Known {
  Kind kind = Kind::None;
  char32_t mark = 0;    // an accent's combining mark
  u32 text;             // a symbol's or operator's text
  bool limits = false;  // a symbol that takes limits
};

// One look-up per command instead of a comparison with every name the renderer knows.
const Known* Find(std::string_view name) {
  // Built on the first call and never changed later, so the pointers handed out stay valid. The
  // keys are views of string literals and do not dangle; a name built at run time could not be
  // used as a key.
  static const std::unordered_map<std::string_view, Known, CommandNameHash> table = [] {
    std::unordered_map<std::string_view, Known, CommandNameHash> t;
    auto add = [&t](std::string_view n, Kind kind) {
      Known k;
      k.kind = kind;
      // An entry already present is kept, which is what makes the first list decide. A name listed
      // twice, like "notag", does no harm.
      t.emplace(n, std::move(k));
    };
    auto is_in = [](std::string_view n, const char* const* list, size_t size) {
      for (size_t i = 0; i < size; i++)
        if (n == list[i]) return true;
      return false;
    };
    add("begin", Kind::Begin);
    add("end", Kind::End);
    for (const char* n : kSilent) add(n, Kind::Silent);
    for (const char* n : kSilentArg) add(n, Kind::SilentArg);
    for (const char* n : {"frac", "dfrac", "tfrac", "cfrac", "Frac"}) add(n, Kind::Fraction);
    for (const char* n : {"binom", "dbinom", "tbinom"}) add(n, Kind::Binomial);
    add("sqrt", Kind::Sqrt);
    add("root", Kind::Root);
    for (const char* n : {"hat", "widehat", "tilde", "widetilde", "bar", "vec", "dot", "ddot", "dddot", "acute",
                          "grave", "check", "breve", "mathring"}) {
      if (t.count(n)) continue;
      Known k;
      k.kind = Kind::Accent;
      k.mark = FindAccent(n)->to;
      t.emplace(n, std::move(k));
    }
    for (const char* n : {"overline", "underline"}) add(n, Kind::Line);
    for (const char* n : {"overbrace", "underbrace"}) add(n, Kind::Brace);
    for (const char* n : {"stackrel", "overset", "underset"}) add(n, Kind::Stack);
    for (const char* n : {"text", "textrm", "textnormal", "textit", "textbf", "textsf", "texttt", "mbox", "hbox",
                          "textup", "emph", "operatorname", "intertext", "shortintertext"})
      add(n, Kind::Text);
    for (const char* n :
         {"mathrm", "mathit", "mathbf", "mathsf", "mathtt", "mathnormal", "boldsymbol", "bm", "pmb", "mathup"})
      add(n, Kind::MathFont);
    for (const char* n : {"mathbb", "mathbbm", "Bbb", "mathcal", "mathscr", "mathfrak"}) add(n, Kind::Alphabet);
    add("textcolor", Kind::TextColor);
    add("pmod", Kind::Pmod);
    for (const char* n : {"eqref", "ref"}) add(n, Kind::Reference);
    for (const Symbol& sym : kSymbols) {
      if (t.count(sym.name)) continue;
      Known k;
      k.kind = Kind::Symbol;
      k.text = Decode(sym.text);
      // Either list makes a symbol take limits: "sum" is in the first, while "lim" is in both.
      k.limits = is_in(sym.name, kLargeOperators, std::size(kLargeOperators)) ||
                 is_in(sym.name, kOperatorNames, std::size(kOperatorNames));
      t.emplace(sym.name, std::move(k));
    }
    for (const char* n : kOperatorNames) {
      if (t.count(n)) continue;
      Known k;
      k.kind = Kind::Operator;
      k.text = Decode(n);
      t.emplace(n, std::move(k));
    }
    return t;
  }();
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

class Renderer {
 public:
  Renderer(std::string_view s, int depth) : s_(s), depth_(depth) {}

  u32 Math() {
    u32 out;
    MathInto(out);
    return out;
  }

  u32 Text() {
    u32 out;
    TextInto(out);
    return out;
  }

  // Appends the rendering to out; what out held before is the caller's.
  void MathInto(u32& out) {
    // Remembering where this part begins keeps a prime from merging with one the caller wrote. The
    // loop relies on each MathAtom call moving p_ forward by at least one place.
    base_ = out.size();
    while (p_ < s_.size()) MathAtom(out);
  }

  // Text mode (\text and friends): blanks count, dollars switch to mathematics.
  void TextInto(u32& out) {
    base_ = out.size();
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (c == ' ' || c == '\n' || c == '\t' || c == '~') {
        p_++;
        // A run of blanks gives one, a tie included. The first blank of this part is kept even if
        // the caller's text ends in one, since the test looks no further back than base_.
        if (out.size() == base_ || out.back() != ' ') out.push_back(' ');
      } else if (c == '{' || c == '}') {
        p_++;
      } else if (c == '$') {
        size_t end = s_.find('$', p_ + 1);
        // A dollar that is never closed takes the rest of the text as mathematics. p_ then ends
        // one past the end, which the loop condition accepts.
        if (end == std::string_view::npos) end = s_.size();
        SubInto(out, s_.substr(p_ + 1, end - p_ - 1));
        p_ = end + 1;
      } else if (c == '\\') {
        Command(out, true);
      } else if (static_cast<unsigned char>(c) < 0x80) {
        p_++;
        out.push_back(static_cast<unsigned char>(c));
      } else {
        // Takes the lead byte together with its continuation bytes, since Decode would read a torn
        // sequence as separate Latin-1 characters.
        size_t start = p_;
        p_++;
        while (p_ < s_.size() && (static_cast<unsigned char>(s_[p_]) & 0xC0) == 0x80) p_++;
        out += Decode(s_.substr(start, p_ - start));
      }
    }
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
  int depth_;
  size_t base_ = 0;  // where this renderer's part of the output begins

  // For callers that must look at the result before writing it, to wrap it, measure it or map its
  // characters. Where it is only appended, SubInto spares the string.
  u32 Sub(std::string_view text, bool text_mode = false) const {
    if (depth_ >= kMaxDepth) return Decode(text);
    Renderer r(text, depth_ + 1);
    return text_mode ? r.Text() : r.Math();
  }

  // The same as out += Sub(text, text_mode), without a string of its own.
  void SubInto(u32& out, std::string_view text, bool text_mode = false) const {
    if (depth_ >= kMaxDepth) {
      out += Decode(text);
      return;
    }
    Renderer r(text, depth_ + 1);
    if (text_mode)
      r.TextInto(out);
    else
      r.MathInto(out);
  }

  void SkipBlanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\t' || s_[p_] == '\r')) p_++;
  }

  // Position just after the brace that closes the one at open.
  size_t MatchBrace(size_t open) const {
    size_t close = GroupClose(s_, open);
    return close == std::string_view::npos ? s_.size() : close + 1;
  }

  // The raw text of the next argument: a braced group without its braces, a control
  // sequence, or one character.
  std::string_view Arg() {
    SkipBlanks();
    if (p_ >= s_.size()) return {};
    size_t start = p_;
    if (s_[p_] == '{') {
      size_t end = MatchBrace(p_);
      p_ = end;
      size_t inner_end = end > start + 1 && end <= s_.size() && s_[end - 1] == '}' ? end - 1 : end;
      return s_.substr(start + 1, inner_end - start - 1);
    }
    if (s_[p_] == '\\') {
      p_++;
      if (p_ < s_.size() && IsAsciiLetter(s_[p_])) {
        while (p_ < s_.size() && IsAsciiLetter(s_[p_])) p_++;
      } else if (p_ < s_.size()) {
        p_++;
      }
      return s_.substr(start, p_ - start);
    }
    p_++;
    while (p_ < s_.size() && (static_cast<unsigned char>(s_[p_]) & 0xC0) == 0x80) p_++;
    return s_.substr(start, p_ - start);
  }

  std::optional<std::string_view> OptArg() {
    size_t save = p_;
    SkipBlanks();
    if (p_ >= s_.size() || s_[p_] != '[') {
      p_ = save;
      return std::nullopt;
    }
    size_t close = OptionalCloseFrom(s_, p_ + 1);
    if (close == std::string_view::npos) {
      p_ = save;
      return std::nullopt;
    }
    std::string_view inner = s_.substr(p_ + 1, close - p_ - 1);
    p_ = close + 1;
    return inner;
  }

  // A script: Unicode super- or subscript characters where all of them exist,
  // otherwise ^ or _ with the script in parentheses when it is more than one symbol.
  void AppendScript(u32& out, bool super) {
    // The argument is rendered before it is mapped, so the look-up sees final characters, such as
    // U+2212 for a hyphen or a Greek letter for its command.
    u32 arg = Sub(Arg());
    if (arg.empty()) {
      out.push_back(super ? '^' : '_');
      return;
    }
    // The mapped form is collected apart, because it counts only if the whole script has one. With
    // n+1 every character is found and ⁿ⁺¹ is written; with nq the q is missing, and ^(nq) is
    // written from the unmapped text.
    u32 mapped;
    bool all = !arg.empty();
    for (char32_t c : arg) {
      // Blanks have no raised or lowered form and are left out, instead of failing the whole
      // script.
      if (c == ' ') continue;
      auto m = super ? Superscript(c) : Subscript(c);
      if (!m) {
        all = false;
        break;
      }
      mapped.push_back(*m);
    }
    if (all) {
      out += mapped;
      return;
    }
    out.push_back(super ? '^' : '_');
    out += arg.size() == 1 ? arg : U"(" + arg + U")";
  }

  void MathAtom(u32& out) {
    char c = s_[p_];
    switch (c) {
      case ' ':
      case '\n':
      case '\t':
      case '\r': p_++; return;
      case '%':
        while (p_ < s_.size() && s_[p_] != '\n') p_++;
        return;
      case '{': {
        size_t end = MatchBrace(p_);
        size_t inner_end = end <= s_.size() && end > p_ + 1 && s_[end - 1] == '}' ? end - 1 : end;
        SubInto(out, s_.substr(p_ + 1, inner_end - p_ - 1));
        p_ = end;
        return;
      }
      case '}': p_++; return;
      case '^':
      case '_':
        p_++;
        AppendScript(out, c == '^');
        return;
      case '&':
        p_++;
        out.push_back('\t');
        return;
      case '~':
        p_++;
        out.push_back(' ');
        return;
      case '-':
        p_++;
        out.push_back(0x2212);
        return;
      case '\'':
        p_++;
        if (out.size() > base_ && out.back() == 0x2032)
          out.back() = 0x2033;
        else
          out.push_back(0x2032);
        return;
      case '\\': Command(out, false); return;
      default: {
        if (static_cast<unsigned char>(c) < 0x80) {
          p_++;
          out.push_back(static_cast<unsigned char>(c));
          return;
        }
        size_t start = p_;
        p_++;
        while (p_ < s_.size() && (static_cast<unsigned char>(s_[p_]) & 0xC0) == 0x80) p_++;
        out += Decode(s_.substr(start, p_ - start));
        return;
      }
    }
  }

  // The body of \begin{name} up to the \end that closes it (found as the Office Math
  // reader finds it); p_ moves past that \end{...}.
  std::string_view EnvironmentBody() {
    size_t start = p_;
    size_t end = GridBodyEnd(s_, p_);
    if (end == std::string_view::npos) {
      p_ = s_.size();
      return s_.substr(start);
    }
    p_ = end + 4;
    Arg();
    return s_.substr(start, end - start);
  }

  // The cells of an environment body; a final row break leaves no empty last row.
  static std::vector<std::vector<std::string_view>> Cells(std::string_view body) {
    std::vector<std::vector<std::string_view>> rows;
    for (GridRow& row : SplitGrid(body)) rows.push_back(std::move(row.cells));
    if (rows.size() > 1 && rows.back().size() == 1 && Trim(std::string(rows.back()[0])).empty()) rows.pop_back();
    return rows;
  }

  void Environment(u32& out, std::string_view name) {
    std::string n(name);
    if (n == "array" || n == "subarray") {
      OptArg();
      Arg();
    } else if (n == "alignedat" || n == "alignat" || n == "alignat*") {
      Arg();
    } else if (n == "aligned" || n == "gathered" || n == "split") {
      OptArg();
    }
    std::string_view body = EnvironmentBody();
    const char32_t* open = U"";
    const char32_t* close = U"";
    if (n == "pmatrix") open = U"(", close = U")";
    if (n == "bmatrix") open = U"[", close = U"]";
    if (n == "Bmatrix") open = U"{", close = U"}";
    if (n == "vmatrix") open = U"|", close = U"|";
    if (n == "Vmatrix") open = U"‖", close = U"‖";
    if (n == "cases") open = U"{";
    bool lines = n == "aligned" || n == "gathered" || n == "split" || n == "alignedat" || n == "multlined";
    bool grid = lines || n == "cases" || n == "array" || n == "subarray" || n.find("matrix") != std::string::npos;
    if (!grid) {
      SubInto(out, body);
      return;
    }
    out += open;
    auto rows = Cells(body);
    for (size_t r = 0; r < rows.size(); r++) {
      if (r) out += lines ? U"\n" : U"; ";
      for (size_t k = 0; k < rows[r].size(); k++) {
        if (k && !lines) out += U", ";
        SubInto(out, rows[r][k]);
      }
    }
    out += close;
  }

  void Command(u32& out, bool text_mode) {
    p_++;  // the backslash
    if (p_ >= s_.size()) return;
    char first = s_[p_];
    if (!IsAsciiLetter(first)) {
      p_++;
      switch (first) {
        case '\\':
          p_ = RowBreakEnd(s_, p_ - 2);
          out.push_back('\n');
          return;
        case ',':
        case ':':
        case ';':
        case '>':
        case ' ': out.push_back(' '); return;
        case '!':
        case '/': return;
        case '|': out.push_back(0x2016); return;
        default: out.push_back(static_cast<unsigned char>(first)); return;
      }
    }
    size_t start = p_;
    while (p_ < s_.size() && IsAsciiLetter(s_[p_])) p_++;
    if (p_ < s_.size() && s_[p_] == '*') {
      std::string_view starred = s_.substr(start, p_ + 1 - start);
      if (starred == "tag*" || starred == "operatorname*") p_++;
    }
    std::string_view name = s_.substr(start, p_ - start);
    if (text_mode) {
      // A blank after a control word belongs to it.
      while (p_ < s_.size() && s_[p_] == ' ') p_++;
    }

    const Known* known = Find(name);
    switch (known ? known->kind : Kind::None) {
      case Kind::None: break;
      case Kind::Begin: {
        std::string_view env = Arg();
        Environment(out, env);
        return;
      }
      case Kind::End: Arg(); return;
      case Kind::Silent:
        if (name == "left" || name == "right" || name == "middle") {
          SkipBlanks();
          if (p_ < s_.size() && s_[p_] == '.') p_++;
        }
        return;
      case Kind::SilentArg: Arg(); return;
      case Kind::Fraction: {
        u32 a = Sub(Arg());
        u32 b = Sub(Arg());
        if (auto v = VulgarFraction(a, b)) {
          out.push_back(*v);
          return;
        }
        AppendWrapped(out, a);
        out.push_back(U'/');
        AppendWrapped(out, b);
        return;
      }
      case Kind::Binomial: {
        u32 a = Sub(Arg());
        u32 b = Sub(Arg());
        out += U"(" + a + U"¦" + b + U")";
        return;
      }
      case Kind::Sqrt: {
        std::optional<std::string_view> index = OptArg();
        u32 radicand = Sub(Arg());
        u32 idx = index ? Sub(*index) : u32();
        if (idx == U"3") {
          out.push_back(0x221B);
        } else if (idx == U"4") {
          out.push_back(0x221C);
        } else {
          for (char32_t c : idx) {
            auto m = Superscript(c);
            out.push_back(m ? *m : c);
          }
          out.push_back(0x221A);
        }
        AppendWrapped(out, radicand);
        return;
      }
      case Kind::Root: {
        // Plain TeX's \root n \of x.
        size_t of = s_.find("\\of", p_);
        u32 idx = Sub(s_.substr(p_, of == std::string_view::npos ? 0 : of - p_));
        if (of != std::string_view::npos) p_ = of + 3;
        for (char32_t c : idx) {
          auto m = Superscript(c);
          out.push_back(m ? *m : c);
        }
        out.push_back(0x221A);
        AppendWrapped(out, Sub(Arg()));
        return;
      }
      case Kind::Accent: {
        u32 base = Sub(Arg());
        if (base.size() == 1) {
          out += base;
        } else {
          out.push_back(U'(');
          out += base;
          out.push_back(U')');
        }
        out.push_back(known->mark);
        return;
      }
      case Kind::Line: {
        char32_t mark = name == "overline" ? 0x305 : 0x332;
        for (char32_t c : text_mode ? Sub(Arg(), true) : Sub(Arg())) {
          out.push_back(c);
          out.push_back(mark);
        }
        return;
      }
      case Kind::Brace:
        AppendWrapped(out, Sub(Arg()));
        out.push_back(name == "overbrace" ? 0x23DE : 0x23DF);
        return;
      case Kind::Stack: {
        u32 mark = Sub(Arg());
        u32 base = Sub(Arg());
        out += base.size() == 1 ? base : Wrap(base);
        for (char32_t c : mark) {
          auto m = name == "underset" ? Subscript(c) : Superscript(c);
          if (!m) {
            out += (name == "underset" ? U"_(" : U"^(") + mark + U")";
            return;
          }
        }
        for (char32_t c : mark) out.push_back(*(name == "underset" ? Subscript(c) : Superscript(c)));
        return;
      }
      case Kind::Text: {
        u32 t = Sub(Arg(), true);
        if (name == "intertext" || name == "shortintertext") {
          out += U"\n" + t + U"\n";
          return;
        }
        out += t;
        if (name == "operatorname") OperatorSpace(out);
        return;
      }
      case Kind::MathFont: SubInto(out, Arg()); return;
      case Kind::Alphabet:
        for (char32_t c : Sub(Arg()))
          out.push_back(name == "mathcal" || name == "mathscr" ? Script(c)
                        : name == "mathfrak"                   ? Fraktur(c)
                                                               : DoubleStruck(c));
        return;
      case Kind::TextColor:
        Arg();
        SubInto(out, Arg());
        return;
      case Kind::Pmod: out += U" (mod " + Sub(Arg()) + U")"; return;
      case Kind::Reference: {
        // The number LaTeX wrote for the label into the .aux file; "?" for a label it
        // does not know, as the reference itself shows it.
        std::optional<std::string> number = AuxLabelField(Trim(std::string(Arg())), 0);
        u32 shown = Decode(number ? *number : "?");
        out += name == "eqref" ? U"(" + shown + U")" : shown;
        return;
      }
      case Kind::Symbol:
        out += known->text;
        if (known->limits) Limits(out);
        return;
      case Kind::Operator:
        out += known->text;
        Limits(out);
        return;
    }
    if (ExpandUserCommand(out, name, text_mode)) return;
    out += DirectSymbol(name);
  }

  // What direct.cfg draws for the command, or its name; remembered, since the same
  // symbols come back in every formula.
  static const u32& DirectSymbol(std::string_view name) {
    auto it = state.direct_symbols.find(name);
    if (it != state.direct_symbols.end()) return it->second;
    u32 shown = Decode(name);
    std::optional<std::string> value = SearchRtfCmd("\\" + std::string(name), CONFIG_DIRECT);
    if (value) {
      if (auto text = FromDirectValue(*value)) shown = *text;
    }
    auto [at, added] = state.direct_symbols.emplace(std::string(name), std::move(shown));
    return at->second;
  }

  // A command of the user's is rendered as its expansion; its arguments are read by
  // the definition store from the rest of the formula.
  bool ExpandUserCommand(u32& out, std::string_view name, bool text_mode) {
    if (DefinitionCount() == 0 || state.expanded_bytes > kMaxExpandedBytes || SourceDepth() >= kDeepestExpansionSource)
      return false;
    int def = existsDefinition(name);
    if (def < 0) return false;
    size_t read = 0;
    std::optional<std::string> text = expandDefinitionIn(def, s_.substr(p_), &read);
    p_ += read;
    if (!text) return true;
    state.expanded_bytes += text->size();
    // What the expansion brings in may be a conditional, as \ifx#1 ... \fi.
    SubInto(out, RewriteScienceCommands(DecideFormulaConditionals(*text)), text_mode);
    return true;
  }

  // A large operator takes its limits at once, and a blank sets it apart from its
  // operand.
  void Limits(u32& out) {
    bool any = false;
    for (;;) {
      // Blanks are given back when no script follows, so the position is as it was for the test
      // after the loop.
      size_t save = p_;
      SkipBlanks();
      if (p_ < s_.size() && (s_[p_] == '^' || s_[p_] == '_')) {
        bool super = s_[p_] == '^';
        p_++;
        AppendScript(out, super);
        any = true;
        continue;
      }
      // Where the limits are placed makes no difference in a single line, so these words are
      // dropped between an operator and its scripts. The letter after the backslash tells the
      // lengths apart, 7 for \limits and 9 for \nolimits.
      if (s_.compare(p_, 7, "\\limits") == 0 || s_.compare(p_, 9, "\\nolimits") == 0) {
        p_ += s_[p_ + 1] == 'l' ? 7 : 9;
        continue;
      }
      p_ = save;
      break;
    }
    size_t q = p_;
    while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\n')) q++;
    // No blank is written before the end of the text, a closing brace, a cell border or a row
    // break, as no operand follows there.
    bool more = q < s_.size() && s_[q] != '}' && s_[q] != '&' && s_.compare(q, 2, "\\\\") != 0;
    // An opening parenthesis sets the operand apart by itself unless limits came between: \sin(x)
    // gives sin(x), \sin x gives sin x, and \sum_i(x) gives ∑ᵢ (x).
    if (more && (any || s_[q] != '(')) out.push_back(' ');
  }

  // An operator name is followed by a blank when an operand follows directly.
  void OperatorSpace(u32& out) {
    size_t q = p_;
    while (q < s_.size() && s_[q] == ' ') q++;
    // A letter, a digit or a command would run into the name: \operatorname{rank}A gives "rank A",
    // while "rank(A)" needs no blank.
    if (q < s_.size() && (isalnum(static_cast<unsigned char>(s_[q])) || s_[q] == '\\')) out.push_back(' ');
  }
};

}  // namespace

namespace {

u32 LinearCharacters(const std::string& latex) {
  state.expanded_bytes = 0;
  // A conditional shows nothing of itself, only the branch it keeps.
  std::string decided;
  bool conditional = HoldsFormulaConditionals(latex);
  if (conditional) decided = DecideFormulaConditionals(latex);
  // The science packages' commands are read as the kernel mathematics they stand for.
  if (HoldsScienceCommands(conditional ? decided : latex)) {
    decided = RewriteScienceCommands(conditional ? decided : latex);
    conditional = true;
  }
  Renderer r(conditional ? std::string_view(decided) : std::string_view(latex), 0);
  u32 out = r.Math();
  // Blanks at the start or end of a row or cell show nothing useful.
  u32 tidy;
  tidy.reserve(out.size());
  for (char32_t c : out) {
    if (c == ' ' && (tidy.empty() || tidy.back() == ' ' || tidy.back() == '\t' || tidy.back() == '\n')) continue;
    if ((c == '\t' || c == '\n') && !tidy.empty() && tidy.back() == ' ') tidy.pop_back();
    tidy.push_back(c);
  }
  while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
  return tidy;
}

std::string RtfOf(const u32& text, bool field_text) {
  std::string rtf;
  AppendRtfText(&rtf, text, field_text ? RtfMode::FieldInstruction : RtfMode::Formula);
  return rtf;
}

}  // namespace

// Tabs and newlines stay plain characters in this UTF-8 form; LinearRtf turns them into control
// words when the text is written as RTF.
std::string LinearForm(const std::string& latex) { return Encode(LinearCharacters(latex)); }

std::string LinearRtf(const std::string& utf8, bool field_text) { return RtfOf(Decode(utf8), field_text); }

void WriteLinearForm(const std::string& latex, bool field_text) {
  // Goes from characters to RTF directly; the way through UTF-8 is needed only for a value too
  // large for its four-byte form.
  u32 text = LinearCharacters(latex);
  // What UTF-8 cannot carry is written as its text in UTF-8 would read back.
  for (char32_t c : text)
    if (c > 0x1FFFFF) {
      text = Decode(Encode(text));
      break;
    }
  std::string rtf = RtfOf(text, field_text);
  WriteFlatRtf(rtf.data(), rtf.size());
}

std::string LinearTextForm(const std::string& latex) {
  state.expanded_bytes = 0;
  Renderer r(latex, 0);
  u32 out = r.Text();
  while (!out.empty() && out.back() == ' ') out.pop_back();
  size_t lead = 0;
  while (lead < out.size() && out[lead] == ' ') lead++;
  return Encode(out.substr(lead));
}

void ResetLinearForm() { state = LinearState{}; }
