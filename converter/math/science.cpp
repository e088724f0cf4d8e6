// The science packages' commands as kernel LaTeX. A use is read here once, its
// number formatted and its units looked up in the tables below, and written either as
// mathematics (for the formula readers and the equation fields) or as running text.

#include "math/science.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/diagnostics.h"
#include "defs/definitions.h"
#include "defs/packages.h"
#include "engine/convert.h"
#include "engine/ignore.h"
#include "input/parser.h"

namespace {

// A use runs through one path: ReadArguments cuts it into slots, Render turns the slots into LaTeX
// through a Writer, and Rewrite puts the result in place of the use. CmdScience, the converter's
// entry, first rebuilds the use as text and then takes the same path. Document-wide options and
// declared units sit in one shared state, which has to be filled by \sisetup and \DeclareSIUnit
// before the uses that rely on them. These rows tie a command name to its code and its argument
// pattern.
struct CommandInfo {
  const char* name;
  ScienceCommand code;
  // One letter per slot: '[' an optional bracket argument, '{' a required one, '(' a braced one
  // that may be left out. Render indexes its slots by position here, so for \SI with "[{[{" slot 1
  // is the number and slot 3 the unit. Changing a pattern means changing the indices in Render.
  const char* args;
};

// The package commands and the arguments they read.
const CommandInfo kCommands[] = {
    {"SI", SCIENCE_SI, "[{[{"},
    {"si", SCIENCE_SI_UNIT, "[{"},
    {"num", SCIENCE_NUM, "[{"},
    {"qty", SCIENCE_QTY, "[{{"},
    {"unit", SCIENCE_UNIT, "[{"},
    {"ang", SCIENCE_ANG, "[{"},
    {"SIrange", SCIENCE_SI_RANGE, "[{{{"},
    {"qtyrange", SCIENCE_QTY_RANGE, "[{{{"},
    {"numrange", SCIENCE_NUM_RANGE, "[{{"},
    {"SIlist", SCIENCE_SI_LIST, "[{{"},
    {"qtylist", SCIENCE_QTY_LIST, "[{{"},
    {"numlist", SCIENCE_NUM_LIST, "[{"},
    {"nicefrac", SCIENCE_NICEFRAC, "[{{"},
    {"sfrac", SCIENCE_SFRAC, "[{{"},
    {"unitfrac", SCIENCE_UNITFRAC, "[{{"},
    {"bra", SCIENCE_BRA, "{"},
    {"Bra", SCIENCE_BRA, "{"},
    {"ket", SCIENCE_KET, "{"},
    {"Ket", SCIENCE_KET, "{"},
    {"braket", SCIENCE_BRAKET, "{("},
    {"Braket", SCIENCE_BRAKET, "{("},
    {"ketbra", SCIENCE_KETBRA, "{("},
    {"ev", SCIENCE_EV, "{"},
    {"expval", SCIENCE_EV, "{"},
    {"mel", SCIENCE_MEL, "{{{"},
    {"abs", SCIENCE_ABS, "{"},
    {"norm", SCIENCE_NORM, "{"},
    {"comm", SCIENCE_COMM, "{{"},
    {"acomm", SCIENCE_ACOMM, "{{"},
    {"order", SCIENCE_ORDER, "{"},
    {"dv", SCIENCE_DV, "[{("},
    {"pdv", SCIENCE_PDV, "[{(("},
    {"vb", SCIENCE_VB, "{"},
    {"vu", SCIENCE_VU, "{"},
};

// physics's operators without arguments.
const std::pair<const char*, const char*> kOperators[] = {
    {"grad", "\\nabla "},         {"curl", "\\nabla\\times "},  {"laplacian", "\\nabla^{2}"},
    {"tr", "\\operatorname{tr}"}, {"Tr", "\\operatorname{Tr}"}, {"rank", "\\operatorname{rank}"},
};

// gensymb's and textcomp's symbols, as mathematics.
struct Symbol {
  const char* name;
  // Inserted into mathematics as it stands, without braces around it; in running text Rewrite
  // keeps the command instead.
  const char* math;
};
const Symbol kSymbols[] = {
    {"degree", "\xC2\xB0"}, {"celsius", "\xE2\x84\x83"},     {"micro", "\xC2\xB5"},
    {"ohm", "\xCE\xA9"},    {"perthousand", "\xE2\x80\xB0"},
};

struct Prefix {
  const char* name;
  const char* symbol;
};
// FormatUnits tries these names before declared and built-in units, so "micro" inside a unit
// argument is the prefix, and a declared unit with a prefix's name would not be reached.
const Prefix kPrefixes[] = {
    {"quecto", "q"}, {"ronto", "r"}, {"yocto", "y"}, {"zepto", "z"},        {"atto", "a"},
    {"femto", "f"},  {"pico", "p"},  {"nano", "n"},  {"micro", "\xC2\xB5"}, {"milli", "m"},
    {"centi", "c"},  {"deci", "d"},  {"deca", "da"}, {"deka", "da"},        {"hecto", "h"},
    {"kilo", "k"},   {"mega", "M"},  {"giga", "G"},  {"tera", "T"},         {"peta", "P"},
    {"exa", "E"},    {"zetta", "Z"}, {"yotta", "Y"}, {"ronna", "R"},        {"quetta", "Q"},
};

struct Unit {
  const char* name;
  // May hold LaTeX as well as plain characters: percent is stored with its backslash, because a
  // bare % would start a comment in the output.
  const char* symbol;  // UTF-8
};
// The degree sign and the C of Celsius are separate literals because a hex escape takes in as many
// hex digits as follow, and C is one.
const Unit kUnits[] = {
    {"metre", "m"},
    {"meter", "m"},
    {"gram", "g"},
    {"kilogram", "kg"},
    {"second", "s"},
    {"ampere", "A"},
    {"kelvin", "K"},
    {"mole", "mol"},
    {"candela", "cd"},
    {"hertz", "Hz"},
    {"newton", "N"},
    {"pascal", "Pa"},
    {"joule", "J"},
    {"watt", "W"},
    {"coulomb", "C"},
    {"volt", "V"},
    {"farad", "F"},
    {"ohm", "\xCE\xA9"},
    {"siemens", "S"},
    {"weber", "Wb"},
    {"tesla", "T"},
    {"henry", "H"},
    {"celsius",
     "\xC2\xB0"
     "C"},
    {"degreeCelsius",
     "\xC2\xB0"
     "C"},
    {"lumen", "lm"},
    {"lux", "lx"},
    {"becquerel", "Bq"},
    {"gray", "Gy"},
    {"sievert", "Sv"},
    {"katal", "kat"},
    {"radian", "rad"},
    {"steradian", "sr"},
    {"minute", "min"},
    {"hour", "h"},
    {"day", "d"},
    {"degree", "\xC2\xB0"},
    {"arcdegree", "\xC2\xB0"},
    {"arcminute", "\xE2\x80\xB2"},
    {"arcsecond", "\xE2\x80\xB3"},
    {"hectare", "ha"},
    {"litre", "L"},
    {"liter", "L"},
    {"tonne", "t"},
    {"electronvolt", "eV"},
    {"dalton", "Da"},
    {"atomicmassunit", "u"},
    {"astronomicalunit", "au"},
    {"percent", "\\%"},
    {"bel", "B"},
    {"decibel", "dB"},
    {"neper", "Np"},
    {"angstrom", "\xC3\x85"},
    {"bar", "bar"},
    {"barn", "b"},
    {"knot", "kn"},
    {"mmHg", "mmHg"},
    {"nauticalmile", "M"},
    {"bit", "bit"},
    {"byte", "B"},
    {"gal", "Gal"},
    {"erg", "erg"},
};

// Units a number stands against without a space: 10°, 3′.
bool IsAngleSymbol(const std::string& s) { return s == "\xC2\xB0" || s == "\xE2\x80\xB2" || s == "\xE2\x80\xB3"; }

// For metre per second: Power gives m s^{-1}, Symbol gives m/s, and Fraction gives a \frac in
// mathematics but falls back to the slash in running text.
enum class PerMode { Power, Symbol, Fraction };

struct Options {
  PerMode per_mode = PerMode::Power;
  std::string decimal_marker = ".";
  std::string group_separator = "\\,";
  // Compared with the length of the whole part and of the decimals separately. With 5, "1234"
  // stays as it is and "12345" becomes 12\,345; SIZE_MAX turns grouping off.
  size_t group_minimum_digits = 5;
  std::string exponent_product = "\\times";
  std::string list_separator = ", ";
  // The separators and the range phrase carry their own spaces, since Listed and Render put
  // nothing around them.
  std::string list_final_separator = " and ";
  std::string list_pair_separator = " and ";
  std::string range_phrase = " to ";
};

// Lives from one ResetScience to the next. Options given to a single use go into Render's copy and
// never reach this one.
struct ScienceState {
  Options options;                                        // the document's, from the package and \sisetup
  std::unordered_map<std::string, std::string> declared;  // \DeclareSIUnit
};
ScienceState state;

// The cast to unsigned char matters: UTF-8 bytes can be negative as plain char, and isspace is
// undefined for such values.
std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isspace(static_cast<unsigned char>(s[a]))) a++;
  while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) b--;
  return std::string(s.substr(a, b - a));
}

// Braces around a whole value are TeX's quoting: "{,}" is ",".
std::string Unbraced(std::string_view s) {
  std::string t = Trim(s);
  // Repeats so that nested quoting such as "{{,}}" comes down to ",".
  while (t.size() >= 2 && t.front() == '{' && t.back() == '}') {
    int depth = 0;
    bool whole = true;
    for (size_t i = 0; i < t.size(); i++) {
      if (t[i] == '{') depth++;
      // The depth falls to zero before the last character when the outer braces are not a pair:
      // "{a}{b}" begins and ends with braces but must keep them.
      if (t[i] == '}' && --depth == 0 && i + 1 < t.size()) whole = false;
    }
    if (!whole) break;
    t = Trim(t.substr(1, t.size() - 2));
  }
  return t;
}

// Splits at the separator outside braces.
std::vector<std::string> SplitOutside(std::string_view s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  int depth = 0;
  for (char c : s) {
    if (c == '{') depth++;
    // The depth never goes below zero, so a stray closing brace does not stop the splitting of
    // what follows.
    if (c == '}' && depth > 0) depth--;
    if (c == sep && depth == 0) {
      parts.push_back(cur);
      cur.clear();
      continue;
    }
    cur.push_back(c);
  }
  // The last part is added even when empty, so the result has at least one element and "1;;2"
  // gives three. Callers that don't want empty parts must skip them.
  parts.push_back(cur);
  return parts;
}

// Keys are applied from left to right on top of what is already set, so a later one wins and
// unnamed options keep their value. An unknown key changes nothing.
void Apply(Options* o, std::string_view keyvals) {
  for (const std::string& item : SplitOutside(keyvals, ',')) {
    std::string kv = Trim(item);
    if (kv.empty()) continue;
    // Without "=" the search gives npos, substr then takes the whole item as the key, and the
    // value is empty.
    size_t eq = kv.find('=');
    std::string key = Trim(kv.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : Unbraced(kv.substr(eq + 1));
    if (key == "per-mode") {
      if (value == "symbol" || value == "symbol-or-fraction" || value == "repeated-symbol")
        o->per_mode = PerMode::Symbol;
      else if (value == "fraction")
        o->per_mode = PerMode::Fraction;
      else
        o->per_mode = PerMode::Power;
    } else if (key == "output-decimal-marker") {
      o->decimal_marker = value;
    } else if (key == "group-separator") {
      o->group_separator = value;
    } else if (key == "group-minimum-digits") {
      int n = 0;
      // Characters other than digits are skipped, and digits stop being added once n reaches 1000.
      // The result is therefore at most 9999 and cannot overflow.
      for (char c : value)
        if (isdigit(static_cast<unsigned char>(c)) && n < 1000) n = n * 10 + (c - '0');
      o->group_minimum_digits = static_cast<size_t>(n);
    } else if (key == "group-digits") {
      // Shares its field with group-minimum-digits, so whichever of the two keys comes later in
      // the list decides.
      if (value == "none" || value == "false") o->group_minimum_digits = SIZE_MAX;
    } else if (key == "exponent-product") {
      o->exponent_product = value;
    } else if (key == "list-separator") {
      o->list_separator = value;
    } else if (key == "list-final-separator") {
      o->list_final_separator = value;
    } else if (key == "list-pair-separator") {
      o->list_pair_separator = value;
    } else if (key == "range-phrase") {
      o->range_phrase = value;
    }
  }
}

// How the pieces are written: as mathematics, or as running text.
struct Writer {
  // True for running text, false for mathematics. The methods below are the one place where the
  // two outputs differ for numbers and units, which lets the formatting code be written once.
  bool text;
  std::string Thin() const { return "\\,"; }
  std::string Sup(const std::string& x) const { return text ? "\\textsuperscript{" + x + "}" : "^{" + x + "}"; }
  // A hyphen in mathematics is set as a minus, but in text it would stay a hyphen, so the real
  // minus character is used and TextSymbols later turns it into a command.
  std::string Minus() const { return text ? "\xE2\x88\x92" : "-"; }
  std::string Upright(const std::string& s) const { return text ? s : "\\mathrm{" + s + "}"; }
  std::string Words(const std::string& s) const { return text ? s : "\\text{" + s + "}"; }
  std::string Operator(const std::string& op) const {
    // In text the two common product signs become characters that TextSymbols knows; another
    // operator is kept as a small formula.
    if (!text) return op;
    if (op == "\\times") return "\xC3\x97";
    if (op == "\\cdot") return "\xC2\xB7";
    return "\\ensuremath{" + op + "}";
  }
};

// True for an empty string, which FormatNumber relies on when a number has no decimals or no
// exponent.
bool AllDigits(const std::string& s) {
  for (char c : s)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Groups of three are counted from the decimal marker outwards: a whole part "1234567" becomes
// 1\,234\,567, while decimals "14159", read from the left, become 141\,59. Three digits or fewer
// are not split, however low the minimum is set.
std::string Group(const std::string& digits, bool from_left, const Options& o) {
  if (digits.size() < o.group_minimum_digits || digits.size() <= 3) return digits;
  std::string out;
  size_t n = digits.size();
  for (size_t i = 0; i < n; i++) {
    bool boundary = from_left ? (i > 0 && i % 3 == 0) : (i > 0 && (n - i) % 3 == 0);
    if (boundary) out += o.group_separator;
    out.push_back(digits[i]);
  }
  return out;
}

// A number as siunitx prints it: its digits grouped, its decimal marker, and an
// exponent as a power of ten. Input that is no number is shown as it was written.
std::string FormatNumber(std::string_view given, const Options& o, const Writer& w) {
  // Blanks and braces are dropped first, so "1 000" reads as 1000 and "1{,}5" as 1,5. The original
  // text is kept in given for the warning and the fallback.
  std::string s;
  for (char c : given)
    if (!isspace(static_cast<unsigned char>(c)) && c != '{' && c != '}') s.push_back(c);
  std::string sign;
  size_t p = 0;
  if (s.compare(0, 3, "\\pm") == 0) {
    sign = w.text ? "\xC2\xB1" : "\\pm ";
    p = 3;
  } else if (p < s.size() && (s[p] == '-' || s[p] == '+')) {
    sign = s[p] == '-' ? w.Minus() : "+";
    p++;
  }
  // The search starts after the sign. Both e and d, in either case, mark an exponent, so "1d5"
  // reads like "1e5".
  size_t e = s.find_first_of("eEdD", p);
  std::string mantissa = s.substr(p, e == std::string::npos ? std::string::npos : e - p);
  std::string exponent = e == std::string::npos ? "" : s.substr(e + 1);
  // Point and comma are both read as the decimal marker, whatever marker is configured for the
  // output; "1,5" comes out as 1.5 by default.
  size_t mark = mantissa.find_first_of(".,");
  std::string whole = mantissa.substr(0, mark);
  std::string decimals = mark == std::string::npos ? "" : mantissa.substr(mark + 1);
  std::string exp_sign;
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) {
    // A plus before the exponent is removed and not shown; a minus is kept for the power.
    if (exponent[0] == '-') exp_sign = w.Minus();
    exponent.erase(0, 1);
  }
  // Some digits must be present, unless the input is a bare exponent: "e5" passes, but "", "." and
  // "5e" fail. "1.2.3" fails too, because its decimals would be "2.3".
  bool ok = AllDigits(whole) && AllDigits(decimals) && AllDigits(exponent) &&
            !(whole.empty() && decimals.empty() && e == std::string::npos) &&
            (e == std::string::npos || !exponent.empty()) &&
            (mark == std::string::npos || !(whole.empty() && decimals.empty()));
  if (!ok) {
    diagnostics(1, "Invalid number '%s' in a siunitx command - shown as written", std::string(given).c_str());
    // The input is still printed, so a macro or word in a number argument is not lost from the
    // document.
    return w.Upright(Trim(given));
  }
  std::string out = sign;
  if (!whole.empty() || !decimals.empty()) {
    // ".5" is printed as 0.5. A bare exponent does not get here and is printed as the power alone,
    // with no product sign.
    if (whole.empty()) whole = "0";
    out += Group(whole, false, o);
    if (mark != std::string::npos) out += o.decimal_marker + Group(decimals, true, o);
  }
  if (e != std::string::npos) {
    // In mathematics "-1.5e-3" ends as -1.5 \times {10}^{-3}: sign and digits are already in out,
    // then come the product and the power.
    if (!whole.empty() || !decimals.empty()) out += " " + w.Operator(o.exponent_product) + " ";
    // The power's base is the whole "10", not its last digit.
    out += (w.text ? "10" : "{10}") + w.Sup(exp_sign + exponent);
  }
  return out;
}

struct UnitPart {
  // Already includes the prefix, such as "km", so that a power applies to both. A later \of
  // appends its subscript here.
  std::string symbol;
  std::string power;  // "" for one
  bool per = false;   // in the denominator
};

std::string Power(const UnitPart& u, const Writer& w, bool negate) {
  std::string shown = w.Upright(u.symbol);
  std::string power = u.power;
  // A missing power means one, so a denominator unit becomes ^{-1}, and a power of "2" becomes
  // "-2". The minus is put in its output form further down.
  if (negate) power = power.empty() ? "-1" : "-" + power;
  if (power.empty()) return shown;
  std::string sup;
  for (char c : power) sup += c == '-' ? w.Minus() : std::string(1, c);
  return shown + w.Sup(sup);
}

// With negate_per, units of the denominator get negative powers and the others stay as they are.
// The thin space goes between units, so none leads or trails.
std::string JoinParts(const std::vector<UnitPart>& parts, const Writer& w, bool negate_per, bool only_per) {
  std::string out;
  for (const UnitPart& u : parts) {
    if (only_per && !u.per) continue;
    if (!out.empty()) out += w.Thin();
    out += Power(u, w, negate_per && u.per);
  }
  return out;
}

// Reads a name after a backslash.
std::string MacroName(std::string_view s, size_t* p) {
  // Takes letters only and leaves p behind them. The name is empty for a command such as "\," or
  // "\%", and the caller then has to step over that character itself.
  std::string name;
  while (*p < s.size() && isalpha(static_cast<unsigned char>(s[*p]))) name.push_back(s[(*p)++]);
  return name;
}

// A braced group or one character at p.
std::string Group(std::string_view s, size_t* p) {
  while (*p < s.size() && s[*p] == ' ') (*p)++;
  if (*p >= s.size()) return "";
  // As in TeX, an argument without braces is one character, so "^23" raises only the 2.
  if (s[*p] != '{') return std::string(1, s[(*p)++]);
  int depth = 0;
  size_t start = *p + 1;
  // The loop stops on the matching brace, so "{a{b}c}x" gives "a{b}c" and leaves p at x. If the
  // group is never closed, the rest of the text is taken.
  for (; *p < s.size(); (*p)++) {
    if (s[*p] == '{') depth++;
    if (s[*p] == '}' && --depth == 0) break;
  }
  std::string inner(s.substr(start, *p - start));
  if (*p < s.size()) (*p)++;
  return inner;
}

// The units of a \si argument: unit macros, or the literal form ("km.h^{-1}", "m/s").
std::string FormatUnits(std::string_view given, const Options& o, const Writer& w) {
  std::string s = Trim(given);
  // One backslash anywhere selects the macro form below, so a mix of macros and letters is read
  // there.
  if (s.find('\\') == std::string::npos) {
    // The literal form: '.' and '~' are the products, scripts are kept.
    std::string out, word;
    // Letters are collected so that "km" becomes a single \mathrm{km}. Whatever ends a word must
    // flush before writing its own output, or the order would be reversed.
    auto flush = [&] {
      if (!word.empty()) out += w.Upright(word);
      word.clear();
    };
    for (size_t p = 0; p < s.size();) {
      char c = s[p];
      if (c == '.' || c == '~' || c == ' ') {
        flush();
        p++;
        // "km.h^{-1}" becomes \mathrm{km}\,\mathrm{h}^{-1}; a separator at the very start adds no
        // space.
        if (!out.empty()) out += w.Thin();
        continue;
      }
      if (c == '^' || c == '_') {
        flush();
        p++;
        std::string arg = Group(s, &p);
        std::string shown;
        for (char d : arg) shown += d == '-' ? w.Minus() : std::string(1, d);
        out += c == '^' ? w.Sup(shown) : (w.text ? "\\textsubscript{" + arg + "}" : "_{" + arg + "}");
        continue;
      }
      if (c == '/') {
        flush();
        out += "/";
        p++;
        continue;
      }
      word.push_back(c);
      p++;
    }
    flush();
    return out;
  }
  std::vector<UnitPart> parts;
  // A prefix and a power read ahead of a unit wait here until the next unit takes them and clears
  // them.
  std::string prefix, pending_power;
  // \per covers the next unit only and is reset once that unit is stored: in \per\mole\kelvin the
  // kelvin stays in the numerator.
  bool per = false;
  for (size_t p = 0; p < s.size();) {
    char c = s[p];
    if (isspace(static_cast<unsigned char>(c)) || c == '.' || c == '~') {
      p++;
      continue;
    }
    if (c != '\\') {
      // A letter among the macros stands for itself.
      std::string sym(1, c);
      p++;
      // Such a letter takes the waiting prefix, power and \per just as a named unit does, so
      // "\kilo m" gives km.
      parts.push_back({prefix + sym, pending_power, per});
      prefix.clear();
      pending_power.clear();
      per = false;
      continue;
    }
    p++;
    std::string name = MacroName(s, &p);
    if (name.empty()) {
      // Spacing commands such as "\," are skipped with their character, since JoinParts puts in
      // the spaces.
      if (p < s.size()) p++;
      continue;
    }
    if (name == "per") {
      per = true;
      continue;
    }
    if (name == "square" || name == "cubic") {
      // \square and \cubic stand before their unit, so the power waits; \squared and \cubed below
      // follow it and change the unit already stored.
      pending_power = name == "square" ? "2" : "3";
      continue;
    }
    if (name == "tothe" || name == "raiseto") {
      std::string n = Trim(Group(s, &p));
      // The same pair with a free exponent: \raiseto comes before its unit, \tothe after it.
      if (name == "raiseto")
        pending_power = n;
      else if (!parts.empty())
        parts.back().power = n;
      continue;
    }
    if (name == "squared" || name == "cubed") {
      if (!parts.empty()) parts.back().power = name == "squared" ? "2" : "3";
      continue;
    }
    if (name == "of") {
      std::string sub = Group(s, &p);
      if (!parts.empty()) parts.back().symbol += w.text ? "\\textsubscript{" + sub + "}" : "_{" + sub + "}";
      continue;
    }
    if (name == "highlight") {
      // The argument is read and dropped; left in place, its letters would be taken for units.
      Group(s, &p);
      continue;
    }
    const Prefix* pre = nullptr;
    for (const Prefix& x : kPrefixes)
      if (name == x.name) pre = &x;
    if (pre) {
      // Appended, not assigned, so prefixes in a row add up until a unit comes.
      prefix += pre->symbol;
      continue;
    }
    std::string symbol;
    // Declared units come before the built-in table, so a document can give a known name another
    // symbol.
    if (auto it = state.declared.find(name); it != state.declared.end()) {
      symbol = it->second;
    } else {
      const Unit* unit = nullptr;
      for (const Unit& x : kUnits)
        if (name == x.name) unit = &x;
      if (unit) {
        symbol = unit->symbol;
      } else {
        diagnostics(1, "Unknown unit \\%s in a siunitx command - shown by its name", name.c_str());
        symbol = name;
      }
    }
    parts.push_back({prefix + symbol, pending_power, per});
    prefix.clear();
    pending_power.clear();
    per = false;
  }
  // A prefix with no unit after it is still printed, so \micro alone gives its sign.
  if (!prefix.empty()) parts.push_back({prefix, "", per});
  bool any_per = false;
  for (const UnitPart& u : parts) any_per = any_per || u.per;
  // \metre\per\second\squared takes this way by default: the second is stored with power 2 and
  // \per, and the result is m\,s^{-2}. Without a denominator the mode makes no difference.
  if (!any_per || o.per_mode == PerMode::Power) return JoinParts(parts, w, true, false);
  std::vector<UnitPart> top, bottom;
  for (const UnitPart& u : parts) (u.per ? bottom : top).push_back(u);
  // With nothing above the line a 1 stands there, so \per\second gives 1/s.
  std::string num = top.empty() ? "1" : JoinParts(top, w, false, false);
  std::string den = JoinParts(bottom, w, false, false);
  if (o.per_mode == PerMode::Fraction && !w.text) return "\\frac{" + num + "}{" + den + "}";
  // After a slash, several units need parentheses to stay in the denominator: J/(mol\,K).
  if (bottom.size() > 1) den = "(" + den + ")";
  return num + "/" + den;
}

// A number and its units: a thin space between, none before an angle's sign.
std::string Quantity(const std::string& number, std::string_view units, const Options& o, const Writer& w) {
  std::string u = FormatUnits(units, o, w);
  // The whole argument must be one angle macro: \degree closes up to its number, while
  // \degreeCelsius and compound units keep the thin space.
  std::string bare = Trim(units);
  bool angle = false;
  for (const Unit& x : kUnits)
    if (bare == std::string("\\") + x.name && IsAngleSymbol(x.symbol)) angle = true;
  // Without units the number is returned alone, with no space trailing after it.
  if (u.empty()) return number;
  return number + (angle ? "" : w.Thin()) + u;
}

std::string Listed(const std::vector<std::string>& items, const Options& o, const Writer& w) {
  std::string out;
  for (size_t i = 0; i < items.size(); i++) {
    if (i > 0) {
      // Two items use the pair separator. For three, the defaults give "1, 2 and 3": the list
      // separator, then the final one before the last item.
      const std::string& sep = items.size() == 2       ? o.list_pair_separator
                               : i + 1 == items.size() ? o.list_final_separator
                                                       : o.list_separator;
      out += w.Words(sep);
    }
    out += items[i];
  }
  return out;
}

const CommandInfo* Find(std::string_view name) {
  // Looked up for every command of every formula.
  static const std::unordered_map<std::string_view, const CommandInfo*> index = [] {
    std::unordered_map<std::string_view, const CommandInfo*> m;
    // Keys and pointers refer to the static table and its literals, so they stay valid as long as
    // the program runs.
    for (const CommandInfo& c : kCommands) m.emplace(c.name, &c);
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

const Symbol* FindSymbol(std::string_view name) {
  // Filled completely before the index below takes the addresses of its elements; adding to it
  // later could move them and leave the index dangling.
  static const std::vector<Symbol> all = [] {
    std::vector<Symbol> v(std::begin(kSymbols), std::end(kSymbols));
    for (const auto& [name, math] : kOperators) v.push_back({name, math});
    return v;
  }();
  static const std::unordered_map<std::string_view, const Symbol*> index = [] {
    std::unordered_map<std::string_view, const Symbol*> m;
    for (const Symbol& c : all) m.emplace(c.name, &c);
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

// A command the document defines itself is its own.
bool Ours(const std::string& name) { return existsDefinition(name) < 0; }

// One use: its arguments (the optional ones as given, or nullopt) turned into text.
std::string Render(const CommandInfo& c, const std::vector<std::optional<std::string>>& a, const Writer& w) {
  // A copy, so options given to one use end with it.
  Options o = state.options;
  // An argument left out reads as an empty string; code that must tell it from an empty one looks
  // at a[i] itself.
  auto arg = [&](size_t i) { return i < a.size() && a[i] ? *a[i] : std::string(); };
  // The units package's \unit[value]{unit} takes a value where siunitx takes options.
  bool units_value = c.code == SCIENCE_UNIT && a.size() > 0 && a[0] && a[0]->find('=') == std::string::npos;
  // The first slot of some commands is no option list, such as \dv's order, but their cases format
  // nothing by these options.
  if (a.size() > 0 && a[0] && !units_value) Apply(&o, *a[0]);
  switch (c.code) {
    case SCIENCE_SI:
    case SCIENCE_QTY: {
      std::string number = FormatNumber(arg(1), o, w);
      std::string units = c.code == SCIENCE_SI ? arg(3) : arg(2);
      // \SI's second bracket holds a unit set before the number, such as a currency sign.
      std::string pre = c.code == SCIENCE_SI && a.size() > 2 && a[2] ? FormatUnits(*a[2], o, w) + w.Thin() : "";
      return pre + Quantity(number, units, o, w);
    }
    case SCIENCE_SI_UNIT: return FormatUnits(arg(1), o, w);
    case SCIENCE_UNIT:
      if (units_value) return Quantity(FormatNumber(*a[0], o, w), arg(1), o, w);
      return FormatUnits(arg(1), o, w);
    case SCIENCE_NUM: return FormatNumber(arg(1), o, w);
    case SCIENCE_ANG: {
      // degrees;minutes;seconds, each part shown only when given.
      std::vector<std::string> parts = SplitOutside(arg(1), ';');
      static const char* const signs[] = {"\xC2\xB0", "\xE2\x80\xB2", "\xE2\x80\xB3"};
      std::string out;
      for (size_t i = 0; i < parts.size() && i < 3; i++) {
        // Empty parts print nothing but keep their place: ";30" gives 30 with the minute sign.
        if (Trim(parts[i]).empty()) continue;
        if (!out.empty()) out += w.Thin();
        out += FormatNumber(parts[i], o, w) + w.Upright(signs[i]);
      }
      return out;
    }
    case SCIENCE_SI_RANGE:
    case SCIENCE_QTY_RANGE:
      // The units are repeated at both ends, so 1 to 5 metres prints as "1 m to 5 m".
      return Quantity(FormatNumber(arg(1), o, w), arg(3), o, w) + w.Words(o.range_phrase) +
             Quantity(FormatNumber(arg(2), o, w), arg(3), o, w);
    case SCIENCE_NUM_RANGE: return FormatNumber(arg(1), o, w) + w.Words(o.range_phrase) + FormatNumber(arg(2), o, w);
    case SCIENCE_SI_LIST:
    case SCIENCE_QTY_LIST:
    case SCIENCE_NUM_LIST: {
      std::vector<std::string> items;
      for (const std::string& n : SplitOutside(arg(1), ';')) {
        std::string number = FormatNumber(n, o, w);
        // The quantities of a list each get the unit; a plain number list has no third slot to
        // read.
        items.push_back(c.code == SCIENCE_NUM_LIST ? number : Quantity(number, arg(2), o, w));
      }
      return Listed(items, o, w);
    }
    case SCIENCE_NICEFRAC:
    case SCIENCE_UNITFRAC: {
      std::string value =
          c.code == SCIENCE_UNITFRAC && a.size() > 0 && a[0] ? FormatNumber(*a[0], o, w) + w.Thin() : "";
      std::string num = Trim(arg(1)), den = Trim(arg(2));
      if (c.code == SCIENCE_UNITFRAC) {
        // Units are set upright, while \nicefrac leaves its parts as the document wrote them.
        num = w.Upright(num);
        den = w.Upright(den);
      }
      return value + (w.text ? num + "/" + den : "{" + num + "}/{" + den + "}");
    }
    case SCIENCE_SFRAC:
      // A slanted fraction: the fraction slash between its parts.
      return w.text ? Trim(arg(1)) + "\xE2\x81\x84" + Trim(arg(2))
                    : "{" + Trim(arg(1)) + "}\\text{\xE2\x81\x84}{" + Trim(arg(2)) + "}";
    // The space at the end closes the command name; without it a letter following the use would be
    // read as part of \rvert. The bra-ket cases ignore the Writer and give mathematics only.
    case SCIENCE_BRA: return "\\langle " + arg(0) + "\\rvert ";
    case SCIENCE_KET: return "\\lvert " + arg(0) + "\\rangle ";
    case SCIENCE_BRAKET:
      // braket's one argument holds its bar; physics's two are the bra and the ket.
      if (a.size() > 1 && a[1]) return "\\langle " + arg(0) + "\\vert " + arg(1) + "\\rangle ";
      if (arg(0).find('|') != std::string::npos) return "\\langle " + arg(0) + "\\rangle ";
      // One argument without a bar stands on both sides: \braket{a} gives the product of a with
      // itself. \ketbra does the same below when its second argument is left out.
      return "\\langle " + arg(0) + "\\vert " + arg(0) + "\\rangle ";
    case SCIENCE_KETBRA:
      return "\\lvert " + arg(0) + "\\rangle\\langle " + (a.size() > 1 && a[1] ? arg(1) : arg(0)) + "\\rvert ";
    case SCIENCE_EV: return "\\langle " + arg(0) + "\\rangle ";
    case SCIENCE_MEL: return "\\langle " + arg(0) + "\\vert " + arg(1) + "\\vert " + arg(2) + "\\rangle ";
    case SCIENCE_ABS: return "\\left\\lvert " + arg(0) + "\\right\\rvert ";
    case SCIENCE_NORM: return "\\left\\lVert " + arg(0) + "\\right\\rVert ";
    case SCIENCE_COMM: return "\\left[" + arg(0) + "," + arg(1) + "\\right]";
    case SCIENCE_ACOMM: return "\\left\\{" + arg(0) + "," + arg(1) + "\\right\\}";
    case SCIENCE_ORDER: return "\\mathcal{O}\\left(" + arg(0) + "\\right)";
    case SCIENCE_VB: return "\\mathbf{" + arg(0) + "}";
    case SCIENCE_VU: return "\\hat{\\mathbf{" + arg(0) + "}}";
    case SCIENCE_DV:
    case SCIENCE_PDV: {
      // \dv[n]{f}{x}: the n-th derivative of f by x; with one argument, the operator alone.
      std::string d = c.code == SCIENCE_DV ? "\\mathrm{d}" : "\\partial ";
      std::string n = a.size() > 0 && a[0] ? Trim(*a[0]) : "";
      bool two = a.size() > 2 && a[2];
      bool mixed = a.size() > 3 && a[3];
      std::string f = two ? arg(1) : "";
      // A single argument is the variable, not the function: \dv{x} gives
      // \frac{\mathrm{d}}{\mathrm{d}x}.
      std::string x = two ? arg(2) : arg(1);
      // A third braced argument makes a mixed second derivative: for \pdv{f}{x}{y} the order is
      // fixed at 2, and x and y each get their own \partial below.
      if (mixed) return "\\frac{" + d + "^{2}" + f + "}{" + d + x + d + arg(3) + "}";
      std::string power = n.empty() ? "" : "^{" + n + "}";
      return "\\frac{" + d + power + f + "}{" + d + x + power + "}";
    }
    case SCIENCE_COUNT: break;
  }
  return "";
}

// Reads the arguments of a use from s at p (after the command's name).
std::vector<std::optional<std::string>> ReadArguments(std::string_view s, size_t* p, const char* kinds) {
  std::vector<std::optional<std::string>> out;
  for (const char* k = kinds; *k; k++) {
    // Blanks are skipped on a copy of the position. If an optional argument turns out to be
    // absent, p is unmoved and the blanks remain part of the text after the use.
    size_t q = *p;
    while (q < s.size() && isspace(static_cast<unsigned char>(s[q]))) q++;
    if (*k == '(') {
      if (q >= s.size() || s[q] != '{') {
        // An absent argument still fills its slot, so the later ones keep the positions Render
        // expects.
        out.push_back(std::nullopt);
        continue;
      }
      size_t r = q;
      out.push_back(Group(s, &r));
      *p = r;
      continue;
    }
    if (*k == '[') {
      if (q >= s.size() || s[q] != '[') {
        out.push_back(std::nullopt);
        continue;
      }
      int depth = 0;
      size_t end = q + 1;
      for (; end < s.size(); end++) {
        if (s[end] == '{') depth++;
        if (s[end] == '}' && depth > 0) depth--;
        // A bracket inside braces does not end the argument. If no closing bracket comes, the rest
        // of the text is taken.
        if (s[end] == ']' && depth == 0) break;
      }
      out.push_back(std::string(s.substr(q + 1, end - q - 1)));
      *p = end < s.size() ? end + 1 : end;
      continue;
    }
    if (q >= s.size()) {
      // A required argument missing at the end of the text becomes an empty string, not nullopt.
      out.push_back(std::string());
      *p = q;
      continue;
    }
    if (s[q] == '\\') {
      size_t e = q + 1;
      while (e < s.size() && isalpha(static_cast<unsigned char>(s[e]))) e++;
      // An unbraced command is one argument as a whole: \alpha with its letters, or \% with its
      // single character.
      if (e == q + 1 && e < s.size()) e++;
      out.push_back(std::string(s.substr(q, e - q)));
      *p = e;
      continue;
    }
    size_t r = q;
    out.push_back(Group(s, &r));
    *p = r;
  }
  return out;
}

// Whether s holds a use of a command (and, with symbols, of a symbol) of the module.
bool Holds(std::string_view s, bool symbols) {
  for (size_t i = s.find('\\'); i != std::string_view::npos; i = s.find('\\', i + 1)) {
    size_t q = i + 1;
    std::string name = MacroName(s, &q);
    if (name.empty()) continue;
    // The definitions are asked last, only for names the module knows.
    if ((Find(name) || (symbols && FindSymbol(name))) && Ours(name)) return true;
  }
  return false;
}

// Bounds a rewrite whose units or numbers hold further uses.
constexpr int kMaxDepth = 8;

std::string Rewrite(std::string_view s, bool text, int depth) {
  std::string out;
  Writer w{text};
  for (size_t p = 0; p < s.size();) {
    if (s[p] != '\\') {
      out.push_back(s[p++]);
      continue;
    }
    size_t q = p + 1;
    std::string name = MacroName(s, &q);
    if (name.empty()) {
      // The character after the backslash is copied with it, so the second backslash of a line
      // break does not start a command. A lone backslash at the end is copied alone, and p then
      // passes the end, which stops the loop.
      out.append(s.substr(p, q + 1 - p > s.size() - p ? s.size() - p : 2));
      p += 2;
      continue;
    }
    const CommandInfo* c = Find(name);
    const Symbol* sym = c ? nullptr : FindSymbol(name);
    // Other commands, names the document has defined itself and uses nested too deeply are copied
    // as written; their arguments are then scanned as ordinary text.
    if ((!c && !sym) || !Ours(name) || depth > kMaxDepth) {
      out.append(s.substr(p, q - p));
      p = q;
      continue;
    }
    if (sym) {
      // In running text the symbols are the text room's own.
      if (text) {
        out.append(s.substr(p, q - p));
        p = q;
        continue;
      }
      out += sym->math;
      p = q;
      continue;
    }
    std::vector<std::optional<std::string>> a = ReadArguments(s, &q, c->args);
    // Arguments holding uses of their own (\num inside \SI's units) are rewritten first.
    for (auto& x : a)
      if (x && Holds(*x, false)) x = Rewrite(*x, text, depth + 1);
    std::string shown = Render(*c, a, w);
    // The braces make the result one unit in a formula, so a script before or after the use
    // applies to all of it.
    out += text ? shown : "{" + shown + "}";
    p = q;
  }
  return out;
}

}  // namespace

// Gives callers the argument pattern so they can find where a use ends; nullptr means the name is
// not one of these commands.
const char* ScienceArguments(std::string_view name) {
  const CommandInfo* c = Find(name);
  return c ? c->args : nullptr;
}

bool HoldsScienceCommands(std::string_view latex) { return Holds(latex, true); }

std::string RewriteScienceCommands(std::string_view latex) {
  // Text without a use comes back as it was, without the rebuilding.
  if (!HoldsScienceCommands(latex)) return std::string(latex);
  return Rewrite(latex, false, 0);
}

namespace {
// The text room reads its symbols as text commands, whatever the input encoding.
std::string TextSymbols(const std::string& text) {
  // The empty braces end the command, so a letter or space after the symbol is kept apart from its
  // name.
  static const std::pair<const char*, const char*> kTextSymbols[] = {{"\xE2\x88\x92", "\\textminus{}"},
                                                                     {"\xC3\x97", "\\texttimes{}"},
                                                                     {"\xC2\xB7", "\\textperiodcentered{}"},
                                                                     {"\xC2\xB1", "\\textpm{}"},
                                                                     {"\xC2\xB5", "\\textmu{}"},
                                                                     {"\xCE\xA9", "\\textohm{}"},
                                                                     {"\xC2\xB0", "\\textdegree{}"},
                                                                     {"\xC3\x85", "\\AA{}"},
                                                                     {"\xE2\x81\x84", "\\textfractionsolidus{}"},
                                                                     {"\xE2\x80\xB2", "\\ensuremath{\\prime}"},
                                                                     {"\xE2\x80\xB3", "\\ensuremath{\\prime\\prime}"}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [from, to] : kTextSymbols) {
      size_t n = strlen(from);
      // Comparing bytes is enough: in valid UTF-8 one character's sequence cannot begin inside
      // another. The output is not scanned again, so replacements are not replaced.
      if (text.compare(i, n, from) == 0) {
        out += to;
        i += n;
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}
}  // namespace

// The symbols are replaced last, so this also covers those in the arguments, not only those the
// Writer put in.
std::string ScienceTextForm(std::string_view use) { return TextSymbols(Rewrite(use, true, 0)); }

void SetScienceOptions(std::string_view keyvals) { Apply(&state.options, keyvals); }

// The name comes without its backslash, as FormatUnits looks it up. A second declaration replaces
// the first.
void DeclareScienceUnit(const std::string& name, const std::string& symbol) { state.declared[name] = symbol; }

void CmdScience(int code) {
  const CommandInfo* found = nullptr;
  // Where several names share a code, the last row is found; those rows have the same pattern, and
  // Render looks at the code alone.
  for (const CommandInfo& x : kCommands)
    if (x.code == code) found = &x;
  if (!found) return;
  const CommandInfo& c = *found;
  // Without the packages loaded the name is anybody's: the configuration's ignore list
  // may have its own use for it.
  static const char* const kPackages[] = {"siunitx", "units",   "nicefrac", "xfrac",
                                          "SIunits", "sistyle", "physics",  "braket"};
  bool loaded = false;
  for (const char* p : kPackages) loaded = loaded || IsPackageLoaded(p);
  if (!loaded && TryVariableIgnore(c.name)) return;
  // The use is rebuilt as LaTeX text from the input stream, so that commands met here and those
  // inside formulas are formatted by the same code.
  std::string use = std::string("\\") + c.name;
  for (const char* k = c.args; *k; k++) {
    if (*k == '[') {
      // A missing option is left out of the text too, so ReadArguments sees it as absent and not
      // as empty.
      if (std::optional<std::string> opt = getBracketParam()) use += "[" + *opt + "]";
    } else if (*k == '(') {
      // A braced argument that may be left out: only a brace that comes next is its.
      char ch = getNonSpace();
      // The character was read just to look ahead and belongs to whatever follows the use.
      ungetTexChar(ch);
      if (ch == '{') use += "{" + getBraceParam() + "}";
    } else {
      use += "{" + getBraceParam() + "}";
    }
  }
  int mode = GetTexMode();
  bool math = mode == MODE_MATH || mode == MODE_DISPLAYMATH;
  // Relies on the order of the codes: those from SCIENCE_BRA on produce mathematics and need
  // \ensuremath outside a formula. A new number, unit or fraction command must get a code before
  // it.
  if (c.code >= SCIENCE_BRA && !math) {
    // Rewritten first: the mathematics holds the use no more, whatever mode it opens.
    ConvertString("\\ensuremath{" + RewriteScienceCommands(use) + "}");
    return;
  }
  ConvertString(math ? TextSymbols(RewriteScienceCommands(use)) : ScienceTextForm(use));
}

void CmdScienceOperator(int code) {
  // The code is the operator's index in kOperators, so the order of that table must match the
  // registered codes; one out of range does nothing.
  if (code >= 0 && static_cast<size_t>(code) < std::size(kOperators)) ConvertString(kOperators[code].second);
}

void CmdSisetup(int) { SetScienceOptions(getBraceParam()); }

void CmdDeclareSIUnit(int) {
  // The options in brackets are read and dropped, so that the next brace is the unit's name.
  getBracketParam();
  std::string name = Trim(getBraceParam());
  std::string symbol = getBraceParam();
  // The name is written as a command, "\foo", but stored without the backslash.
  if (!name.empty() && name[0] == '\\') name.erase(0, 1);
  if (!name.empty()) DeclareScienceUnit(name, Trim(symbol));
}

// Replacing the whole state brings back the default options and forgets the declared units, so one
// document's settings don't reach the next.
void ResetScience() { state = ScienceState{}; }
