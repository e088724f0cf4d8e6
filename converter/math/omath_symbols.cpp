// Math symbol commands and their Unicode characters.

#include "math/omath_symbols.h"

#include <unordered_map>

namespace {

using M = MathClass;

// Turns math command names, given without their backslash, into Unicode characters by lookup in
// constant hash tables, and moves letters and digits into the styled alphabets of font commands.
// Ordinary symbols, big operators, accents and delimiters have a table each, and a caller picks
// the one that fits the place where the command stands. The same name may be in two of them:
// langle is both a symbol with a class and a plain delimiter. The tables are built on first use
// and not changed afterwards, so lookups share no mutable state. A name that is not found gives
// nullptr or 0, not an error.
const std::unordered_map<std::string_view, MathSymbol>& Symbols() {
  // The keys are views of string literals, which last as long as the program; a key made from a
  // temporary string would dangle. Names are case-sensitive: phi gives 0x03D5 and Phi 0x03A6. The
  // class belongs to the name, not to the character: triangle and bigtriangleup share 0x25B3, but
  // the first is Ord and the second Bin. No entry has class Op, because sums and integrals are in
  // the table of FindBigOperator.
  static const std::unordered_map<std::string_view, MathSymbol> table = {
      // Greek small letters.
      {"alpha", {0x03B1, M::Ord}},
      {"beta", {0x03B2, M::Ord}},
      {"gamma", {0x03B3, M::Ord}},
      {"delta", {0x03B4, M::Ord}},
      {"epsilon", {0x03F5, M::Ord}},
      {"varepsilon", {0x03B5, M::Ord}},
      {"zeta", {0x03B6, M::Ord}},
      {"eta", {0x03B7, M::Ord}},
      {"theta", {0x03B8, M::Ord}},
      {"vartheta", {0x03D1, M::Ord}},
      {"iota", {0x03B9, M::Ord}},
      {"kappa", {0x03BA, M::Ord}},
      {"varkappa", {0x03F0, M::Ord}},
      {"lambda", {0x03BB, M::Ord}},
      {"mu", {0x03BC, M::Ord}},
      {"nu", {0x03BD, M::Ord}},
      {"xi", {0x03BE, M::Ord}},
      {"omicron", {0x03BF, M::Ord}},
      {"pi", {0x03C0, M::Ord}},
      {"varpi", {0x03D6, M::Ord}},
      {"rho", {0x03C1, M::Ord}},
      {"varrho", {0x03F1, M::Ord}},
      {"sigma", {0x03C3, M::Ord}},
      {"varsigma", {0x03C2, M::Ord}},
      {"tau", {0x03C4, M::Ord}},
      {"upsilon", {0x03C5, M::Ord}},
      {"phi", {0x03D5, M::Ord}},
      {"varphi", {0x03C6, M::Ord}},
      {"chi", {0x03C7, M::Ord}},
      {"psi", {0x03C8, M::Ord}},
      {"omega", {0x03C9, M::Ord}},
      // Greek capital letters.
      {"Gamma", {0x0393, M::Ord}},
      {"Delta", {0x0394, M::Ord}},
      {"Theta", {0x0398, M::Ord}},
      {"Lambda", {0x039B, M::Ord}},
      {"Xi", {0x039E, M::Ord}},
      {"Pi", {0x03A0, M::Ord}},
      {"Sigma", {0x03A3, M::Ord}},
      {"Upsilon", {0x03A5, M::Ord}},
      {"Phi", {0x03A6, M::Ord}},
      {"Psi", {0x03A8, M::Ord}},
      {"Omega", {0x03A9, M::Ord}},
      // Letter-like symbols.
      {"aleph", {0x2135, M::Ord}},
      {"beth", {0x2136, M::Ord}},
      {"hbar", {0x210F, M::Ord}},
      {"hslash", {0x210F, M::Ord}},
      {"ell", {0x2113, M::Ord}},
      {"wp", {0x2118, M::Ord}},
      {"Re", {0x211C, M::Ord}},
      {"Im", {0x2111, M::Ord}},
      {"partial", {0x2202, M::Ord}},
      {"infty", {0x221E, M::Ord}},
      {"nabla", {0x2207, M::Ord}},
      {"emptyset", {0x2205, M::Ord}},
      {"varnothing", {0x2205, M::Ord}},
      {"forall", {0x2200, M::Ord}},
      {"exists", {0x2203, M::Ord}},
      {"nexists", {0x2204, M::Ord}},
      {"neg", {0x00AC, M::Ord}},
      {"lnot", {0x00AC, M::Ord}},
      {"imath", {0x0131, M::Ord}},
      {"jmath", {0x0237, M::Ord}},
      {"angle", {0x2220, M::Ord}},
      {"top", {0x22A4, M::Ord}},
      {"bot", {0x22A5, M::Ord}},
      {"prime", {0x2032, M::Ord}},
      {"surd", {0x221A, M::Ord}},
      {"triangle", {0x25B3, M::Ord}},
      {"Box", {0x25A1, M::Ord}},
      {"square", {0x25A1, M::Ord}},
      {"clubsuit", {0x2663, M::Ord}},
      {"diamondsuit", {0x2662, M::Ord}},
      {"heartsuit", {0x2661, M::Ord}},
      {"spadesuit", {0x2660, M::Ord}},
      {"flat", {0x266D, M::Ord}},
      {"natural", {0x266E, M::Ord}},
      {"sharp", {0x266F, M::Ord}},
      {"dag", {0x2020, M::Ord}},
      {"ddag", {0x2021, M::Ord}},
      {"S", {0x00A7, M::Ord}},
      {"P", {0x00B6, M::Ord}},
      {"ldots", {0x2026, M::Ord}},
      {"dots", {0x2026, M::Ord}},
      {"dotsc", {0x2026, M::Ord}},
      {"cdots", {0x22EF, M::Ord}},
      {"dotsb", {0x22EF, M::Ord}},
      {"dotsm", {0x22EF, M::Ord}},
      {"dotsi", {0x22EF, M::Ord}},
      {"dotso", {0x2026, M::Ord}},
      {"vdots", {0x22EE, M::Ord}},
      {"ddots", {0x22F1, M::Ord}},
      {"degree", {0x00B0, M::Ord}},
      // Binary operators.
      {"pm", {0x00B1, M::Bin}},
      {"mp", {0x2213, M::Bin}},
      {"times", {0x00D7, M::Bin}},
      {"div", {0x00F7, M::Bin}},
      {"cdot", {0x22C5, M::Bin}},
      {"ast", {0x2217, M::Bin}},
      {"star", {0x22C6, M::Bin}},
      {"circ", {0x2218, M::Bin}},
      {"bullet", {0x2219, M::Bin}},
      {"cap", {0x2229, M::Bin}},
      {"cup", {0x222A, M::Bin}},
      {"uplus", {0x228E, M::Bin}},
      {"sqcap", {0x2293, M::Bin}},
      {"sqcup", {0x2294, M::Bin}},
      {"vee", {0x2228, M::Bin}},
      {"lor", {0x2228, M::Bin}},
      {"wedge", {0x2227, M::Bin}},
      {"land", {0x2227, M::Bin}},
      {"setminus", {0x2216, M::Bin}},
      {"wr", {0x2240, M::Bin}},
      {"diamond", {0x22C4, M::Bin}},
      {"oplus", {0x2295, M::Bin}},
      {"ominus", {0x2296, M::Bin}},
      {"otimes", {0x2297, M::Bin}},
      {"oslash", {0x2298, M::Bin}},
      {"odot", {0x2299, M::Bin}},
      {"bigcirc", {0x25EF, M::Bin}},
      {"amalg", {0x2A3F, M::Bin}},
      {"dagger", {0x2020, M::Bin}},
      {"ddagger", {0x2021, M::Bin}},
      {"bigtriangleup", {0x25B3, M::Bin}},
      {"bigtriangledown", {0x25BD, M::Bin}},
      {"triangleleft", {0x25C3, M::Bin}},
      {"triangleright", {0x25B9, M::Bin}},
      // Relations.
      {"leq", {0x2264, M::Rel}},
      {"le", {0x2264, M::Rel}},
      {"geq", {0x2265, M::Rel}},
      {"ge", {0x2265, M::Rel}},
      {"neq", {0x2260, M::Rel}},
      {"ne", {0x2260, M::Rel}},
      {"equiv", {0x2261, M::Rel}},
      {"approx", {0x2248, M::Rel}},
      {"sim", {0x223C, M::Rel}},
      {"simeq", {0x2243, M::Rel}},
      {"cong", {0x2245, M::Rel}},
      {"propto", {0x221D, M::Rel}},
      {"ll", {0x226A, M::Rel}},
      {"gg", {0x226B, M::Rel}},
      {"subset", {0x2282, M::Rel}},
      {"supset", {0x2283, M::Rel}},
      {"subseteq", {0x2286, M::Rel}},
      {"supseteq", {0x2287, M::Rel}},
      {"subsetneq", {0x228A, M::Rel}},
      {"supsetneq", {0x228B, M::Rel}},
      {"sqsubseteq", {0x2291, M::Rel}},
      {"sqsupseteq", {0x2292, M::Rel}},
      {"in", {0x2208, M::Rel}},
      {"ni", {0x220B, M::Rel}},
      {"notin", {0x2209, M::Rel}},
      {"owns", {0x220B, M::Rel}},
      {"perp", {0x27C2, M::Rel}},
      {"parallel", {0x2225, M::Rel}},
      {"mid", {0x2223, M::Rel}},
      {"nmid", {0x2224, M::Rel}},
      {"vdash", {0x22A2, M::Rel}},
      {"dashv", {0x22A3, M::Rel}},
      {"models", {0x22A7, M::Rel}},
      {"asymp", {0x224D, M::Rel}},
      {"doteq", {0x2250, M::Rel}},
      {"prec", {0x227A, M::Rel}},
      {"succ", {0x227B, M::Rel}},
      {"preceq", {0x2AAF, M::Rel}},
      {"succeq", {0x2AB0, M::Rel}},
      {"bowtie", {0x22C8, M::Rel}},
      {"smile", {0x2323, M::Rel}},
      {"frown", {0x2322, M::Rel}},
      {"lesssim", {0x2272, M::Rel}},
      {"gtrsim", {0x2273, M::Rel}},
      {"leqslant", {0x2A7D, M::Rel}},
      {"geqslant", {0x2A7E, M::Rel}},
      {"coloneqq", {0x2254, M::Rel}},
      {"triangleq", {0x225C, M::Rel}},
      {"colon", {0x003A, M::Punct}},
      // Arrows.
      {"leftarrow", {0x2190, M::Rel}},
      {"gets", {0x2190, M::Rel}},
      {"rightarrow", {0x2192, M::Rel}},
      {"to", {0x2192, M::Rel}},
      {"uparrow", {0x2191, M::Rel}},
      {"downarrow", {0x2193, M::Rel}},
      {"leftrightarrow", {0x2194, M::Rel}},
      {"updownarrow", {0x2195, M::Rel}},
      {"Leftarrow", {0x21D0, M::Rel}},
      {"Rightarrow", {0x21D2, M::Rel}},
      {"Uparrow", {0x21D1, M::Rel}},
      {"Downarrow", {0x21D3, M::Rel}},
      {"Leftrightarrow", {0x21D4, M::Rel}},
      {"Updownarrow", {0x21D5, M::Rel}},
      {"mapsto", {0x21A6, M::Rel}},
      {"longrightarrow", {0x27F6, M::Rel}},
      {"longleftarrow", {0x27F5, M::Rel}},
      {"longleftrightarrow", {0x27F7, M::Rel}},
      {"Longrightarrow", {0x27F9, M::Rel}},
      {"Longleftarrow", {0x27F8, M::Rel}},
      {"Longleftrightarrow", {0x27FA, M::Rel}},
      {"implies", {0x27F9, M::Rel}},
      {"impliedby", {0x27F8, M::Rel}},
      {"iff", {0x27FA, M::Rel}},
      {"longmapsto", {0x27FC, M::Rel}},
      {"hookrightarrow", {0x21AA, M::Rel}},
      {"hookleftarrow", {0x21A9, M::Rel}},
      {"nearrow", {0x2197, M::Rel}},
      {"searrow", {0x2198, M::Rel}},
      {"swarrow", {0x2199, M::Rel}},
      {"nwarrow", {0x2196, M::Rel}},
      {"rightleftharpoons", {0x21CC, M::Rel}},
      {"leftharpoonup", {0x21BC, M::Rel}},
      {"rightharpoonup", {0x21C0, M::Rel}},
      // Delimiters used on their own.
      {"langle", {0x27E8, M::Open}},
      {"rangle", {0x27E9, M::Close}},
      {"lceil", {0x2308, M::Open}},
      {"rceil", {0x2309, M::Close}},
      {"lfloor", {0x230A, M::Open}},
      {"rfloor", {0x230B, M::Close}},
      {"lbrace", {0x007B, M::Open}},
      {"rbrace", {0x007D, M::Close}},
      {"vert", {0x007C, M::Ord}},
      {"Vert", {0x2016, M::Ord}},
      {"lvert", {0x007C, M::Open}},
      {"rvert", {0x007C, M::Close}},
      {"lVert", {0x2016, M::Open}},
      {"rVert", {0x2016, M::Close}},
      {"backslash", {0x005C, M::Ord}},
  };
  // Returned by reference, so that the pointers FindMathSymbol hands out lead into the one static
  // table and not into a copy that dies with the call.
  return table;
}

}  // namespace

// The returned pointer stays valid for the rest of the program, since the table is static and
// nothing is inserted or erased later. Callers need not copy the entry or free it.
const MathSymbol* FindMathSymbol(std::string_view name) {
  auto it = Symbols().find(name);
  // A missing name is told by nullptr and not by a zero code, so a caller has to test the pointer
  // before it reads code or cls.
  return it == Symbols().end() ? nullptr : &it->second;
}

// Finds the operator's character and, through the second parameter, whether it is an integral. For
// example "oint" returns 0x222E and sets *integral to true, while "sum" returns 0x2211 and sets it
// to false.
char32_t FindBigOperator(std::string_view name, bool* integral) {
  // Each value pairs the character with the integral flag, so that the two cannot drift apart as
  // they could in separate lists. A new operator needs both.
  static const std::unordered_map<std::string_view, std::pair<char32_t, bool>> ops = {
      {"sum", {0x2211, false}},      {"prod", {0x220F, false}},     {"coprod", {0x2210, false}},
      {"bigcup", {0x22C3, false}},   {"bigcap", {0x22C2, false}},   {"bigvee", {0x22C1, false}},
      {"bigwedge", {0x22C0, false}}, {"bigoplus", {0x2A01, false}}, {"bigotimes", {0x2A02, false}},
      {"bigodot", {0x2A00, false}},  {"biguplus", {0x2A04, false}}, {"bigsqcup", {0x2A06, false}},
      {"int", {0x222B, true}},       {"iint", {0x222C, true}},      {"iiint", {0x222D, true}},
      {"oint", {0x222E, true}},      {"oiint", {0x222F, true}},     {"iiiint", {0x2A0C, true}},
  };
  auto it = ops.find(name);
  // On an unknown name *integral is left as it was; a caller may read it only after a result other
  // than 0.
  if (it == ops.end()) return 0;
  // The pointer may be null when the caller wants just the character.
  if (integral) *integral = it->second.second;
  return it->second.first;
}

// Gives a combining character, which in Unicode text follows the letter it marks. Wide and narrow
// forms share one code, as hat and widehat both give 0x0302, so the result does not tell how far
// the accent should stretch.
char32_t FindMathAccent(std::string_view name) {
  static const std::unordered_map<std::string_view, char32_t> accents = {
      {"hat", 0x0302},
      {"widehat", 0x0302},
      {"tilde", 0x0303},
      {"widetilde", 0x0303},
      {"bar", 0x0304},
      {"vec", 0x20D7},
      {"dot", 0x0307},
      {"ddot", 0x0308},
      {"dddot", 0x20DB},
      {"check", 0x030C},
      {"breve", 0x0306},
      {"acute", 0x0301},
      {"grave", 0x0300},
      {"mathring", 0x030A},
      {"overrightarrow", 0x20D7},
      {"overleftarrow", 0x20D6},
      // amsmath's capitals, for accents on accents.
      {"Hat", 0x0302},
      {"Tilde", 0x0303},
      {"Bar", 0x0304},
      {"Vec", 0x20D7},
      {"Dot", 0x0307},
      {"Ddot", 0x0308},
      {"Check", 0x030C},
      {"Breve", 0x0306},
      {"Acute", 0x0301},
      {"Grave", 0x0300},
      {"ddddot", 0x20DC},
      {"overleftrightarrow", 0x20E1},
  };
  // 0 can stand for "no accent" because no entry in the table has the code 0.
  auto it = accents.find(name);
  return it == accents.end() ? 0 : it->second;
}

// Gives the bare character with no opening or closing side: lvert and rvert both return 0x007C, so
// the caller must know on which side the delimiter stands. FindMathSymbol keeps that difference as
// Open and Close.
char32_t FindDelimiter(std::string_view name) {
  // The names here include the one-character commands "|", "{" and "}", which the symbol table
  // lacks. Thus "|" as a command name gives the double bar 0x2016, while "vert" gives the single
  // bar 0x007C.
  static const std::unordered_map<std::string_view, char32_t> delimiters = {
      {"langle", 0x27E8},     {"rangle", 0x27E9},      {"lceil", 0x2308},       {"rceil", 0x2309},
      {"lfloor", 0x230A},     {"rfloor", 0x230B},      {"|", 0x2016},           {"Vert", 0x2016},
      {"vert", 0x007C},       {"lvert", 0x007C},       {"rvert", 0x007C},       {"lVert", 0x2016},
      {"rVert", 0x2016},      {"{", 0x007B},           {"}", 0x007D},           {"lbrace", 0x007B},
      {"rbrace", 0x007D},     {"lbrack", 0x005B},      {"rbrack", 0x005D},      {"backslash", 0x005C},
      {"uparrow", 0x2191},    {"downarrow", 0x2193},   {"updownarrow", 0x2195}, {"Uparrow", 0x21D1},
      {"Downarrow", 0x21D3},  {"Updownarrow", 0x21D5}, {"lgroup", 0x27EE},      {"rgroup", 0x27EF},
      {"lmoustache", 0x23B0}, {"rmoustache", 0x23B1},
  };
  auto it = delimiters.find(name);
  return it == delimiters.end() ? 0 : it->second;
}

// Computes the styled character from the start of its alphabet instead of listing all of them:
// capitals come first, the 26 small letters follow directly, and digits have a start of their own.
// For mathbf, 'b' becomes 0x1D400 + 26 + 1 = 0x1D41B. Results of this kind lie above 0xFFFF, so
// output in 16-bit units needs a surrogate pair for them.
char32_t MathAlphabet(std::string_view font, char32_t c) {
  bool upper = c >= 'A' && c <= 'Z';
  bool lower = c >= 'a' && c <= 'z';
  bool digit = c >= '0' && c <= '9';
  // Only ASCII letters and digits go further. A Greek letter or a sign comes back unchanged even
  // under mathbf, and the arithmetic below relies on c being in one of the three ranges.
  if (!upper && !lower && !digit) return c;
  // Letters that Unicode had before the alphanumeric block keep their older places.
  static const std::unordered_map<char32_t, char32_t> bb = {{'C', 0x2102}, {'H', 0x210D}, {'N', 0x2115}, {'P', 0x2119},
                                                            {'Q', 0x211A}, {'R', 0x211D}, {'Z', 0x2124}};
  // The alphabet's computed places for these letters are unassigned in Unicode: script 'B' would
  // come out as 0x1D49D, so 0x212C is used instead. Script is the one alphabet here with gaps
  // among its small letters too.
  static const std::unordered_map<char32_t, char32_t> cal = {{'B', 0x212C}, {'E', 0x2130}, {'F', 0x2131}, {'H', 0x210B},
                                                             {'I', 0x2110}, {'L', 0x2112}, {'M', 0x2133}, {'R', 0x211B},
                                                             {'e', 0x212F}, {'g', 0x210A}, {'o', 0x2134}};
  static const std::unordered_map<char32_t, char32_t> frak = {
      {'C', 0x212D}, {'H', 0x210C}, {'I', 0x2111}, {'R', 0x211C}, {'Z', 0x2128}};
  // Stays null for alphabets without gaps, which then go straight to the arithmetic.
  const std::unordered_map<char32_t, char32_t>* holes = nullptr;
  // digits stays 0 for an alphabet that has no digits of its own, and the last steps test for
  // that.
  char32_t capital = 0, digits = 0;
  // The four bold commands share one upright bold alphabet, so boldsymbol and mathbf give the same
  // letter.
  if (font == "mathbf" || font == "boldsymbol" || font == "bm" || font == "pmb") {
    capital = 0x1D400;
    digits = 0x1D7CE;
  } else if (font == "mathbb") {
    capital = 0x1D538;
    digits = 0x1D7D8;
    holes = &bb;
  } else if (font == "mathcal" || font == "mathscr") {
    // mathcal and mathscr share the script alphabet. It sets no digits, so '3' under mathcal stays
    // '3'.
    capital = 0x1D49C;
    holes = &cal;
  } else if (font == "mathfrak") {
    capital = 0x1D504;
    holes = &frak;
  } else if (font == "mathsf") {
    capital = 0x1D5A0;
    digits = 0x1D7E2;
  } else if (font == "mathtt") {
    capital = 0x1D670;
    digits = 0x1D7F6;
  } else {
    // A font name without an alphabet here leaves the character as it is, so callers can pass any
    // font command without testing it first.
    return c;
  }
  // The gaps must be looked up before the offsets are applied: mathbb 'R' has to give 0x211D and
  // not 0x1D538 + 17. The gap tables hold letters only, so a digit passes through to the next
  // step.
  if (holes) {
    auto it = holes->find(c);
    if (it != holes->end()) return it->second;
  }
  // For mathbb '7' this gives 0x1D7D8 + 7 = 0x1D7DF. Digits must leave here, because the last line
  // treats whatever is not a capital as a small letter.
  if (digit) return digits ? digits + (c - '0') : c;
  // Small letters start 26 places after the capitals: mathfrak 'z' is 0x1D504 + 26 + 25 = 0x1D537.
  return upper ? capital + (c - 'A') : capital + 26 + (c - 'a');
}
