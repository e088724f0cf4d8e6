// The widths are Computer Modern's, read from TeX's own metric files into a generated
// table; what this file adds is a small reader of LaTeX text that knows which
// commands print what, and TeX's rules for ligatures, kerns and interword spaces.

#include "text/text_width.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "base/dimension.h"
#include "base/scan.h"
#include "defs/definitions.h"
#include "text/cm_metrics.h"
#include "text/fonts.h"

namespace {

constexpr double kFixOne = 1048576.0;  // a fix_word's unit is 2^-20
// The user's commands expand at most this deep and this often in one text, and
// groups nest at most this deep, so that a command that calls itself or a text of
// thousands of braces still gets a width.
constexpr int kMaxDepth = 40;
constexpr int kMaxExpansions = 200;
// The width of a sign the table does not know, in ems (about a Greek letter's).
constexpr double kUnknownSymbolEm = 0.6;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

size_t SkipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) i++;
  return i;
}

// The text of the group that opens at s[*i] (after blanks) with open; *i moves past
// its close. False, and *i unchanged, when no such group starts there.
bool TakeGroup(std::string_view s, size_t* i, char open, char close, std::string_view* out) {
  size_t j = SkipBlanks(s, *i);
  if (j >= s.size() || s[j] != open) return false;
  size_t end = std::min(GroupClose(s, j, {open, close}), s.size());
  *out = s.substr(j + 1, end - j - 1);
  *i = end < s.size() ? end + 1 : end;
  return true;
}

// The next argument: a braced group, a command or one character.
std::string_view TakeToken(std::string_view s, size_t* i) {
  std::string_view group;
  if (TakeGroup(s, i, '{', '}', &group)) return group;
  size_t j = SkipBlanks(s, *i);
  if (j >= s.size()) {
    *i = j;
    return {};
  }
  size_t e = j + 1;
  if (s[j] == '\\' && e < s.size()) {
    if (IsLetter(s[e]))
      while (e < s.size() && IsLetter(s[e])) e++;
    else
      e++;
  } else if (static_cast<unsigned char>(s[j]) >= 0xC0) {
    while (e < s.size() && (static_cast<unsigned char>(s[e]) & 0xC0) == 0x80) e++;
  }
  *i = e;
  return s.substr(j, e - j);
}

void SkipOptionals(std::string_view s, size_t* i) {
  std::string_view ignored;
  while (TakeGroup(s, i, '[', ']', &ignored)) {
  }
}

CmFamily FamilyOf(const TextStyle& st) {
  if (st.face == TextStyle::Typewriter) return CmFamily::Typewriter;
  if (st.face == TextStyle::SansSerif) return st.bold ? CmFamily::SansBold : CmFamily::Sans;
  if (st.shape == TextStyle::Caps) return CmFamily::Caps;
  if (st.shape == TextStyle::Italic) return st.bold ? CmFamily::BoldItalic : CmFamily::Italic;
  if (st.shape == TextStyle::Slanted) return st.bold ? CmFamily::Bold : CmFamily::Slanted;
  return st.bold ? CmFamily::Bold : CmFamily::Roman;
}

// The font of the family for a size: the largest design size not above it, scaled, as
// LaTeX's font definitions choose (the smallest one for a size below them all).
const CmFont* FontFor(CmFamily family, int half_points) {
  double points = half_points / 2.0;
  const CmFont* best = nullptr;
  const CmFont* smallest = nullptr;
  for (int i = 0; i < kCmFontCount; i++) {
    const CmFont& f = kCmFonts[i];
    if (f.family != family) continue;
    if (!smallest || f.design_size < smallest->design_size) smallest = &f;
    if (f.design_size / kFixOne <= points + 1e-6 && (!best || f.design_size > best->design_size)) best = &f;
  }
  return best ? best : smallest;
}

const CmPair* FindPair(const CmFont* f, int left, int right) {
  const CmPair* end = f->pairs + f->pair_count;
  const CmPair* p = std::lower_bound(f->pairs, end, std::make_pair(left, right), [](const CmPair& a, auto key) {
    return a.left != key.first ? a.left < key.first : a.right < key.second;
  });
  return p != end && p->left == left && p->right == right ? p : nullptr;
}

// The OT1 glyph whose width a character beyond ASCII takes; -1 when it has none.
int GlyphOf(uint32_t cp) {
  const CmGlyphOf* end = kCmGlyphOf + kCmGlyphOfCount;
  const CmGlyphOf* g =
      std::lower_bound(kCmGlyphOf, end, cp, [](const CmGlyphOf& a, uint32_t key) { return a.code_point < key; });
  return g != end && g->code_point == cp ? g->glyph : -1;
}

enum class Kind {
  StyleArg,     // a font change for its argument
  Declare,      // a font change to the end of the group
  Size,         // a size declaration, param: the size at 20 for \normalsize
  Space,        // param: eighteenths of an em
  FontSpace,    // an interword space of the current font
  Glyph,        // param: the OT1 glyph
  Text,         // prints text: the row's text
  Break,        // a line break
  Skip,         // prints nothing; param: braced arguments to skip
  MeasureLast,  // prints its last argument; param: the arguments before it
  HSpace,       // \hspace{length}
  Rule,         // \rule[raise]{width}{height}
  Environment,  // \begin{name} and \end{name}
  Mark,         // a note mark: a raised number; param: arguments to skip
  Fraction,     // \frac{a}{b}: the wider of the two
  Root,         // \sqrt[n]{x}
  MathText,     // \text, \mathrm and their kin: text inside a formula
  MathBinary,   // a binary operation sign
  MathRelation,
  MathFunction,   // \sin and its kin: the name upright
  Delimiter,      // \left, \right, \big: the sign after it
  Accent,         // the next character or group, unchanged
  TabbingAccent,  // \a=, \a' and \a` of tabbing: the accent sign is the next character
  Math,           // \ensuremath
};

enum {
  ST_BOLD = 1,
  ST_MEDIUM,
  ST_ITALIC,
  ST_SLANTED,
  ST_CAPS,
  ST_UPRIGHT,
  ST_TYPEWRITER,
  ST_SANS,
  ST_ROMAN,
  ST_EMPHASIS,
  ST_NORMAL,
  ST_BOLD_OLD,  // the old forms (\bf) reset the other properties
  ST_ITALIC_OLD,
  ST_SLANTED_OLD,
  ST_CAPS_OLD,
  ST_TYPEWRITER_OLD,
  ST_SANS_OLD,
  ST_ROMAN_OLD,
};

struct Row {
  Kind kind;
  int param = 0;
  const char* text = nullptr;
};

const std::unordered_map<std::string_view, Row>& Commands() {
  static const std::unordered_map<std::string_view, Row> table = {
      {"textbf", {Kind::StyleArg, ST_BOLD}},
      {"textmd", {Kind::StyleArg, ST_MEDIUM}},
      {"textit", {Kind::StyleArg, ST_ITALIC}},
      {"textsl", {Kind::StyleArg, ST_SLANTED}},
      {"textsc", {Kind::StyleArg, ST_CAPS}},
      {"textup", {Kind::StyleArg, ST_UPRIGHT}},
      {"texttt", {Kind::StyleArg, ST_TYPEWRITER}},
      {"textsf", {Kind::StyleArg, ST_SANS}},
      {"textrm", {Kind::StyleArg, ST_ROMAN}},
      {"emph", {Kind::StyleArg, ST_EMPHASIS}},
      {"textnormal", {Kind::StyleArg, ST_NORMAL}},
      {"bfseries", {Kind::Declare, ST_BOLD}},
      {"mdseries", {Kind::Declare, ST_MEDIUM}},
      {"itshape", {Kind::Declare, ST_ITALIC}},
      {"slshape", {Kind::Declare, ST_SLANTED}},
      {"scshape", {Kind::Declare, ST_CAPS}},
      {"upshape", {Kind::Declare, ST_UPRIGHT}},
      {"ttfamily", {Kind::Declare, ST_TYPEWRITER}},
      {"sffamily", {Kind::Declare, ST_SANS}},
      {"rmfamily", {Kind::Declare, ST_ROMAN}},
      {"em", {Kind::Declare, ST_EMPHASIS}},
      {"normalfont", {Kind::Declare, ST_NORMAL}},
      {"bf", {Kind::Declare, ST_BOLD_OLD}},
      {"it", {Kind::Declare, ST_ITALIC_OLD}},
      {"sl", {Kind::Declare, ST_SLANTED_OLD}},
      {"sc", {Kind::Declare, ST_CAPS_OLD}},
      {"tt", {Kind::Declare, ST_TYPEWRITER_OLD}},
      {"sf", {Kind::Declare, ST_SANS_OLD}},
      {"rm", {Kind::Declare, ST_ROMAN_OLD}},
      // The sizes as the converter writes them: a share of the document's size.
      {"tiny", {Kind::Size, 10}},
      {"ssmall", {Kind::Size, 12}},
      {"scriptsize", {Kind::Size, 14}},
      {"footnotesize", {Kind::Size, 16}},
      {"small", {Kind::Size, 18}},
      {"normalsize", {Kind::Size, 20}},
      {"large", {Kind::Size, 24}},
      {"Large", {Kind::Size, 28}},
      {"LARGE", {Kind::Size, 34}},
      {"huge", {Kind::Size, 40}},
      {"Huge", {Kind::Size, 50}},
      {"HUGE", {Kind::Size, 60}},
      {"quad", {Kind::Space, 18}},
      {"qquad", {Kind::Space, 36}},
      {"enspace", {Kind::Space, 9}},
      {"enskip", {Kind::Space, 9}},
      {"thinspace", {Kind::Space, 3}},
      {"negthinspace", {Kind::Space, -3}},
      {"medspace", {Kind::Space, 4}},
      {"thickspace", {Kind::Space, 5}},
      {"space", {Kind::FontSpace}},
      {"nobreakspace", {Kind::FontSpace}},
      {"ss", {Kind::Glyph, 0x19}},
      {"ae", {Kind::Glyph, 0x1A}},
      {"oe", {Kind::Glyph, 0x1B}},
      {"o", {Kind::Glyph, 0x1C}},
      {"AE", {Kind::Glyph, 0x1D}},
      {"OE", {Kind::Glyph, 0x1E}},
      {"O", {Kind::Glyph, 0x1F}},
      {"i", {Kind::Glyph, 0x10}},
      {"j", {Kind::Glyph, 0x11}},
      {"l", {Kind::Glyph, 'l'}},
      {"L", {Kind::Glyph, 'L'}},
      {"aa", {Kind::Glyph, 'a'}},
      {"AA", {Kind::Glyph, 'A'}},
      {"textendash", {Kind::Glyph, 0x7B}},
      {"textemdash", {Kind::Glyph, 0x7C}},
      {"textquoteleft", {Kind::Glyph, '`'}},
      {"textquoteright", {Kind::Glyph, '\''}},
      {"textquotedblleft", {Kind::Glyph, 0x5C}},
      {"textquotedblright", {Kind::Glyph, '"'}},
      {"textexclamdown", {Kind::Glyph, 0x3C}},
      {"textquestiondown", {Kind::Glyph, 0x3E}},
      {"ldots", {Kind::Text, 0, ".\\,.\\,.\\,"}},
      {"dots", {Kind::Text, 0, ".\\,.\\,.\\,"}},
      {"textellipsis", {Kind::Text, 0, ".\\,.\\,.\\,"}},
      {"TeX", {Kind::Text, 0, "TeX"}},
      {"LaTeX", {Kind::Text, 0, "LaTeX"}},
      {"LaTeXe", {Kind::Text, 0, "LaTeX2e"}},
      {"BibTeX", {Kind::Text, 0, "BibTeX"}},
      {"today", {Kind::Text, 0, "December 31, 2000"}},
      {"textbackslash", {Kind::Space, 9}},
      {"textunderscore", {Kind::Space, 9}},
      {"textasciitilde", {Kind::Space, 9}},
      {"textbar", {Kind::Space, 5}},
      {"S", {Kind::Space, 8}},
      {"P", {Kind::Space, 11}},
      {"dag", {Kind::Space, 8}},
      {"ddag", {Kind::Space, 8}},
      {"copyright", {Kind::Space, 18}},
      {"pounds", {Kind::Space, 9}},
      {"textdegree", {Kind::Space, 7}},
      {"textbullet", {Kind::Space, 9}},
      // Numbers LaTeX fills in: two digits, a citation's brackets around them.
      {"ref", {Kind::Text, 1, "00"}},
      {"pageref", {Kind::Text, 1, "00"}},
      {"eqref", {Kind::Text, 1, "(00)"}},
      {"autoref", {Kind::Text, 1, "Table 00"}},
      {"cref", {Kind::Text, 1, "table 00"}},
      {"Cref", {Kind::Text, 1, "Table 00"}},
      {"cite", {Kind::Text, 1, "[00]"}},
      {"citep", {Kind::Text, 1, "(Author 2000)"}},
      {"citet", {Kind::Text, 1, "Author (2000)"}},
      {"\\", {Kind::Break}},
      {"newline", {Kind::Break}},
      {"tabularnewline", {Kind::Break}},
      {"par", {Kind::Break}},
      {"linebreak", {Kind::Break}},
      {"label", {Kind::Skip, 1}},
      {"index", {Kind::Skip, 1}},
      {"glossary", {Kind::Skip, 1}},
      {"vspace", {Kind::Skip, 1}},
      {"vphantom", {Kind::Skip, 1}},
      {"color", {Kind::Skip, 1}},
      {"pagecolor", {Kind::Skip, 1}},
      {"cellcolor", {Kind::Skip, 1}},
      {"rowcolor", {Kind::Skip, 1}},
      {"columncolor", {Kind::Skip, 1}},
      {"setlength", {Kind::Skip, 2}},
      {"addtolength", {Kind::Skip, 2}},
      {"setcounter", {Kind::Skip, 2}},
      {"addtocounter", {Kind::Skip, 2}},
      {"stepcounter", {Kind::Skip, 1}},
      {"refstepcounter", {Kind::Skip, 1}},
      {"hypertarget", {Kind::MeasureLast, 1}},
      {"hyperlink", {Kind::MeasureLast, 1}},
      {"href", {Kind::MeasureLast, 1}},
      {"hyperref", {Kind::MeasureLast, 0}},
      {"textcolor", {Kind::MeasureLast, 1}},
      {"colorbox", {Kind::MeasureLast, 1}},
      {"raisebox", {Kind::MeasureLast, 1}},
      {"includegraphics", {Kind::Skip, 1}},
      {"hspace", {Kind::HSpace}},
      {"rule", {Kind::Rule}},
      {"url", {Kind::StyleArg, ST_TYPEWRITER}},
      {"path", {Kind::StyleArg, ST_TYPEWRITER}},
      {"begin", {Kind::Environment}},
      {"end", {Kind::Environment}},
      {"footnote", {Kind::Mark, 1}},
      {"footnotemark", {Kind::Mark, 0}},
      {"thanks", {Kind::Mark, 1}},
      {"tnote", {Kind::MeasureLast, 0}},
      {"frac", {Kind::Fraction}},
      {"dfrac", {Kind::Fraction}},
      {"tfrac", {Kind::Fraction}},
      {"binom", {Kind::Fraction}},
      {"sqrt", {Kind::Root}},
      {"text", {Kind::MathText, ST_ROMAN}},
      {"mbox", {Kind::MathText, 0}},
      {"mathrm", {Kind::MathText, ST_ROMAN}},
      {"operatorname", {Kind::MathText, ST_ROMAN}},
      {"mathbf", {Kind::MathText, ST_BOLD}},
      {"mathit", {Kind::MathText, ST_ITALIC}},
      {"mathsf", {Kind::MathText, ST_SANS}},
      {"mathtt", {Kind::MathText, ST_TYPEWRITER}},
      {"ensuremath", {Kind::Math}},
      {"left", {Kind::Delimiter}},
      {"right", {Kind::Delimiter}},
      {"middle", {Kind::Delimiter}},
      {"big", {Kind::Delimiter}},
      {"Big", {Kind::Delimiter}},
      {"bigg", {Kind::Delimiter}},
      {"Bigg", {Kind::Delimiter}},
      {"bigl", {Kind::Delimiter}},
      {"bigr", {Kind::Delimiter}},
      {"Bigl", {Kind::Delimiter}},
      {"Bigr", {Kind::Delimiter}},
      {"a", {Kind::TabbingAccent}},
      {"u", {Kind::Accent}},
      {"v", {Kind::Accent}},
      {"H", {Kind::Accent}},
      {"c", {Kind::Accent}},
      {"d", {Kind::Accent}},
      {"b", {Kind::Accent}},
      {"r", {Kind::Accent}},
      {"t", {Kind::Accent}},
      {"k", {Kind::Accent}},
      {"pm", {Kind::MathBinary}},
      {"mp", {Kind::MathBinary}},
      {"times", {Kind::MathBinary}},
      {"cdot", {Kind::MathBinary}},
      {"div", {Kind::MathBinary}},
      {"cup", {Kind::MathBinary}},
      {"cap", {Kind::MathBinary}},
      {"wedge", {Kind::MathBinary}},
      {"vee", {Kind::MathBinary}},
      {"oplus", {Kind::MathBinary}},
      {"otimes", {Kind::MathBinary}},
      {"setminus", {Kind::MathBinary}},
      {"circ", {Kind::MathBinary}},
      {"ast", {Kind::MathBinary}},
      {"leq", {Kind::MathRelation}},
      {"geq", {Kind::MathRelation}},
      {"le", {Kind::MathRelation}},
      {"ge", {Kind::MathRelation}},
      {"neq", {Kind::MathRelation}},
      {"ne", {Kind::MathRelation}},
      {"approx", {Kind::MathRelation}},
      {"equiv", {Kind::MathRelation}},
      {"sim", {Kind::MathRelation}},
      {"simeq", {Kind::MathRelation}},
      {"subset", {Kind::MathRelation}},
      {"subseteq", {Kind::MathRelation}},
      {"supset", {Kind::MathRelation}},
      {"supseteq", {Kind::MathRelation}},
      {"in", {Kind::MathRelation}},
      {"notin", {Kind::MathRelation}},
      {"to", {Kind::MathRelation}},
      {"rightarrow", {Kind::MathRelation}},
      {"leftarrow", {Kind::MathRelation}},
      {"mapsto", {Kind::MathRelation}},
      {"Rightarrow", {Kind::MathRelation}},
      {"Leftarrow", {Kind::MathRelation}},
      {"Leftrightarrow", {Kind::MathRelation}},
      {"iff", {Kind::MathRelation}},
      {"propto", {Kind::MathRelation}},
      {"ll", {Kind::MathRelation}},
      {"gg", {Kind::MathRelation}},
      {"sin", {Kind::MathFunction}},
      {"cos", {Kind::MathFunction}},
      {"tan", {Kind::MathFunction}},
      {"log", {Kind::MathFunction}},
      {"ln", {Kind::MathFunction}},
      {"exp", {Kind::MathFunction}},
      {"lim", {Kind::MathFunction}},
      {"max", {Kind::MathFunction}},
      {"min", {Kind::MathFunction}},
      {"det", {Kind::MathFunction}},
      {"sup", {Kind::MathFunction}},
      {"inf", {Kind::MathFunction}},
      {"arg", {Kind::MathFunction}},
      {"dim", {Kind::MathFunction}},
      {"ker", {Kind::MathFunction}},
      {"Pr", {Kind::MathFunction}},
  };
  return table;
}

// Relations and binary signs: the sign's width and the spaces TeX puts around it.
constexpr double kBinarySpaceEm = 4.0 / 18;
constexpr double kRelationSpaceEm = 5.0 / 18;
constexpr double kSignEm = 0.778;

class Measurer {
 public:
  Measurer(const TextStyle& style, bool math, int* expansions) : style_(style), math_(math), expansions_(expansions) {}

  // The widest line, in points.
  double Widest() {
    EndLine();
    return widest_;
  }

  void Run(std::string_view s, int depth) {
    if (depth > kMaxDepth) return;
    size_t i = 0, n = s.size();
    while (i < n) {
      char c = s[i];
      unsigned char u = static_cast<unsigned char>(c);
      if (c == '\\' || ShortVerbs().Has(c)) {
        size_t end = InlineVerbatimEnd(s, i);
        if (end != std::string_view::npos) {
          Verbatim(s.substr(i, std::min(end, n) - i));
          i = std::min(end, n);
          continue;
        }
      }
      if (c == '%') {
        while (i < n && s[i] != '\n') i++;
        i++;
      } else if (IsBlank(c)) {
        if (!math_) Space();
        i++;
      } else if (c == '~') {
        if (!math_) Add(FontSpace());
        i++;
      } else if (c == '{') {
        size_t close = GroupClose(s, i);
        size_t end = std::min(close, n);
        Group(s.substr(i + 1, end - i - 1), depth);
        i = end < n ? end + 1 : n;
      } else if (c == '}' || c == '&') {
        // A stray brace prints nothing; an ampersand is the cell gap of a table inside.
        if (c == '&') Add(FontSpace());
        i++;
      } else if (c == '$') {
        bool display = i + 1 < n && s[i + 1] == '$';
        size_t from = i + (display ? 2 : 1);
        size_t end = from;
        while (end < n && s[end] != '$') end += s[end] == '\\' ? 2 : 1;
        end = std::min(end, n);
        Formula(s.substr(from, end - from), depth);
        i = std::min(n, end + (display ? 2 : 1));
      } else if (math_ && (c == '^' || c == '_')) {
        // A subscript and a superscript stand one above the other.
        TextStyle script = style_;
        script.size = std::max(1, static_cast<int>(std::lround(style_.size * 0.7)));
        i++;
        double w = Apart(TakeToken(s, &i), script, depth);
        size_t j = SkipBlanks(s, i);
        if (j < n && (s[j] == '^' || s[j] == '_') && s[j] != c) {
          i = j + 1;
          w = std::max(w, Apart(TakeToken(s, &i), script, depth));
        }
        Add(w);
      } else if (c == '\\') {
        i = Command(s, i, depth);
      } else if (u >= 0x80) {
        i = Utf8(s, i);
      } else {
        if (math_)
          MathChar(c);
        else
          Glyph(TextFont(), u);
        i++;
      }
    }
  }

 private:
  TextStyle style_;
  bool math_;
  int* expansions_;
  double line_ = 0, widest_ = 0;
  double space_ = 0;
  bool space_pending_ = false, line_start_ = true;
  bool sentence_end_ = false, after_upper_ = false;
  const CmFont* prev_font_ = nullptr;
  int prev_glyph_ = -1;
  // The glyph that ends the text so far, for an italic correction after it.
  const CmFont* last_font_ = nullptr;
  int last_glyph_ = -1;
  double last_points_ = 0;

  double Points() const { return style_.size / 2.0; }
  const CmFont* TextFont() const { return FontFor(FamilyOf(style_), style_.size); }
  double Em() const { return TextFont()->quad / kFixOne * Points(); }
  double FontSpace() const { return TextFont()->space / kFixOne * Points(); }

  void Break() { prev_glyph_ = -1; }

  void FlushSpace() {
    if (space_pending_) {
      line_ += space_;
      last_glyph_ = -1;
    }
    space_pending_ = false;
  }

  void ItalicCorrection() {
    if (last_font_ && last_glyph_ >= 0 && !space_pending_)
      line_ += last_font_->italic[last_glyph_] / kFixOne * last_points_;
    last_glyph_ = -1;
  }

  // Blanks are one space, none at the start or end of a line; after a sentence's
  // end it is wider, as TeX's space factor makes it.
  void Space() {
    Break();
    if (line_start_ || space_pending_) return;
    const CmFont* f = TextFont();
    space_ = (f->space + (sentence_end_ ? f->extra_space : 0)) / kFixOne * Points();
    space_pending_ = true;
  }

  void Add(double points) {
    FlushSpace();
    line_ += points;
    line_start_ = false;
    sentence_end_ = false;
    last_glyph_ = -1;
    Break();
  }

  void Glyph(const CmFont* f, int g) {
    if (g < 0 || g > 127 || f->width[g] == 0) g = 'o';
    FlushSpace();
    double scale = Points() / kFixOne;
    if (prev_font_ == f && prev_glyph_ >= 0) {
      if (const CmPair* p = FindPair(f, prev_glyph_, g)) {
        if (p->ligature) {
          line_ += (f->width[p->value & 127] - f->width[prev_glyph_]) * scale;
          prev_glyph_ = last_glyph_ = p->value & 127;
          return;
        }
        line_ += p->value * scale;
      }
    }
    line_ += f->width[g] * scale;
    prev_font_ = f;
    prev_glyph_ = g;
    last_font_ = f;
    last_glyph_ = g;
    last_points_ = Points();
    line_start_ = false;
    // Closing marks keep the space factor of what they close.
    if (g != ')' && g != '\'' && g != ']') {
      sentence_end_ = (g == '.' || g == '?' || g == '!' || g == ':') && !after_upper_;
      after_upper_ = g >= 'A' && g <= 'Z';
    }
  }

  void EndLine() {
    widest_ = std::max(widest_, line_);
    line_ = 0;
    space_pending_ = false;
    line_start_ = true;
    sentence_end_ = false;
    last_glyph_ = -1;
    Break();
  }

  void Group(std::string_view inner, int depth) {
    TextStyle saved = style_;
    Break();
    Run(inner, depth + 1);
    style_ = saved;
    Break();
  }

  void Formula(std::string_view inner, int depth) {
    bool saved = math_;
    math_ = true;
    Group(inner, depth);
    math_ = saved;
  }

  // A piece measured on its own, in the current style: the parts of a fraction.
  double Apart(std::string_view s, const TextStyle& style, int depth) {
    Measurer m(style, math_, expansions_);
    m.Run(s, depth + 1);
    return m.Widest();
  }

  // Verbatim text as it stands, in the typewriter font: "|text|", "\\verb+text+" or
  // "\\lstinline[options]{text}".
  void Verbatim(std::string_view v) {
    size_t q = 1;
    if (v[0] == '\\') {
      while (q < v.size() && IsLetter(v[q])) q++;
      if (q < v.size() && v[q] == '*') q++;
      std::string_view ignored;
      TakeGroup(v, &q, '[', ']', &ignored);
      if (q >= v.size()) return;
      q++;
    }
    size_t end = v.size();
    char open = v[q - 1];
    if (end > q && v[end - 1] == (open == '{' ? '}' : open)) end--;
    const CmFont* tt = FontFor(CmFamily::Typewriter, style_.size);
    for (size_t k = q; k < end; k++) {
      if (IsBlank(v[k])) Break();
      Glyph(tt, static_cast<unsigned char>(v[k]));
      Break();
    }
  }

  void MathGlyph(CmFamily family, int g) { Glyph(FontFor(family, style_.size), g); }

  void MathChar(char c) {
    double em = FontFor(CmFamily::Roman, style_.size)->quad / kFixOne * Points();
    if (IsLetter(c)) {
      MathGlyph(CmFamily::MathItalic, c);
    } else if (c == '+' || c == '-' || c == '*') {
      Add(em * (2 * kBinarySpaceEm + kSignEm));
    } else if (c == '=' || c == '<' || c == '>') {
      Add(em * (2 * kRelationSpaceEm + kSignEm));
    } else if (c == ',' || c == ';') {
      MathGlyph(CmFamily::Roman, c);
      Add(em / 6);
    } else if (c == '|') {
      Add(em * 0.278);
    } else {
      MathGlyph(CmFamily::Roman, static_cast<unsigned char>(c));
    }
  }

  size_t Utf8(std::string_view s, size_t i) {
    unsigned char u = static_cast<unsigned char>(s[i]);
    int len = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC0 ? 2 : 1;
    uint32_t cp = len == 1 ? u : u & (0x7F >> len);
    size_t j = i + 1;
    for (int k = 1; k < len && j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80; k++, j++)
      cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
    int g = GlyphOf(cp);
    if (g == ' ') {
      Add(FontSpace());
    } else if (g >= 0) {
      Glyph(TextFont(), g);
    } else if (cp >= 0x2E80) {
      // The wide letters of East Asian scripts take a full em.
      Add(Em());
    } else {
      Glyph(TextFont(), 'o');
    }
    return j;
  }

  void SetStyle(int what) {
    TextStyle& s = style_;
    switch (what) {
      case ST_BOLD: s.bold = true; break;
      case ST_MEDIUM: s.bold = false; break;
      case ST_ITALIC: s.shape = TextStyle::Italic; break;
      case ST_SLANTED: s.shape = TextStyle::Slanted; break;
      case ST_CAPS: s.shape = TextStyle::Caps; break;
      case ST_UPRIGHT: s.shape = TextStyle::Upright; break;
      case ST_TYPEWRITER: s.face = TextStyle::Typewriter; break;
      case ST_SANS: s.face = TextStyle::SansSerif; break;
      case ST_ROMAN: s.face = TextStyle::Serif; break;
      case ST_EMPHASIS: s.shape = s.shape == TextStyle::Upright ? TextStyle::Italic : TextStyle::Upright; break;
      case ST_NORMAL:
        s.bold = false;
        s.shape = TextStyle::Upright;
        s.face = TextStyle::Serif;
        break;
      default: {
        // The old forms start from the normal font.
        SetStyle(ST_NORMAL);
        static const int kNew[] = {ST_BOLD, ST_ITALIC, ST_SLANTED, ST_CAPS, ST_TYPEWRITER, ST_SANS, ST_ROMAN};
        if (what >= ST_BOLD_OLD && what <= ST_ROMAN_OLD) SetStyle(kNew[what - ST_BOLD_OLD]);
        break;
      }
    }
    Break();
  }

  // A command at s[i]; gives the index after it and its arguments.
  size_t Command(std::string_view s, size_t i, int depth) {
    size_t n = s.size(), j = i + 1;
    if (j >= n) return n;
    char d = s[j];
    if (!IsLetter(d)) {
      j++;
      switch (d) {
        case '\\': {
          EndLine();
          if (j < n && s[j] == '*') j++;
          std::string_view ignored;
          TakeGroup(s, &j, '[', ']', &ignored);
          return j;
        }
        case '&':
        case '%':
        case '$':
        case '#':
          if (math_)
            MathGlyph(CmFamily::Roman, d);
          else
            Glyph(TextFont(), d);
          return j;
        case '_':
        case '{':
        case '}': Add(Em() * 0.5); return j;
        case ' ': Add(FontSpace()); return j;
        case ',': Add(Em() / 6); return j;
        case ':': Add(Em() * 4 / 18); return j;
        case ';': Add(Em() * 5 / 18); return j;
        case '!': Add(-Em() / 6); return j;
        case '/': ItalicCorrection(); return j;
        case '(':
        case '[': {
          size_t end = s.find(d == '(' ? "\\)" : "\\]", j);
          if (end == std::string_view::npos) end = n;
          Formula(s.substr(j, end - j), depth);
          return std::min(n, end + 2);
        }
        default:
          // Accents and everything else: the sign under an accent is what is measured.
          return j;
      }
    }
    size_t k = j;
    while (k < n && IsLetter(s[k])) k++;
    std::string_view name = s.substr(j, k - j);
    size_t p = k;
    if (p < n && s[p] == '*') p++;
    p = SkipBlanks(s, p);
    auto it = Commands().find(name);
    if (it == Commands().end()) return Unknown(s, name, k, p, depth);
    const Row& row = it->second;
    std::string_view arg;
    switch (row.kind) {
      case Kind::StyleArg: {
        SkipOptionals(s, &p);
        arg = TakeToken(s, &p);
        TextStyle saved = style_;
        bool saved_math = math_;
        math_ = false;
        SetStyle(row.param);
        Group(arg, depth);
        style_ = saved;
        math_ = saved_math;
        // LaTeX's \textit and its kin end with an italic correction, unless a full
        // stop or a comma follows.
        if (p >= n || (s[p] != '.' && s[p] != ',')) ItalicCorrection();
        return p;
      }
      case Kind::MathText: {
        SkipOptionals(s, &p);
        arg = TakeToken(s, &p);
        TextStyle saved = style_;
        bool saved_math = math_;
        math_ = false;
        if (row.param) SetStyle(row.param);
        Group(arg, depth);
        style_ = saved;
        math_ = saved_math;
        return p;
      }
      case Kind::Declare: SetStyle(row.param); return p;
      case Kind::Size:
        style_.size = std::max(1, static_cast<int>(std::lround(style_.base_size * row.param / 20.0)));
        Break();
        return p;
      case Kind::Space: Add(Em() * row.param / 18); return p;
      case Kind::FontSpace: Add(FontSpace()); return p;
      case Kind::Glyph: Glyph(TextFont(), row.param); return p;
      case Kind::Text:
        for (int a = 0; a < row.param; a++) {
          SkipOptionals(s, &p);
          TakeToken(s, &p);
        }
        Group(row.text, depth);
        return p;
      case Kind::Break:
        EndLine();
        SkipOptionals(s, &p);
        return p;
      case Kind::Skip:
        SkipOptionals(s, &p);
        for (int a = 0; a < row.param; a++) {
          TakeToken(s, &p);
          SkipOptionals(s, &p);
        }
        return p;
      case Kind::MeasureLast:
        for (int a = 0; a < row.param; a++) {
          SkipOptionals(s, &p);
          TakeToken(s, &p);
        }
        SkipOptionals(s, &p);
        Group(TakeToken(s, &p), depth);
        return p;
      case Kind::HSpace: {
        arg = TakeToken(s, &p);
        size_t used = 0;
        std::optional<long long> scaled = ReadScaled(arg, &used);
        if (scaled) {
          size_t u = SkipBlanks(arg, used);
          size_t e = u;
          while (e < arg.size() && IsLetter(arg[e])) e++;
          std::optional<long long> tw = UnitTwips(*scaled, arg.substr(u, e - u), style_.size);
          if (tw) Add(*tw * 72.27 / 1440);
        }
        return p;
      }
      case Kind::Rule: {
        SkipOptionals(s, &p);
        Command(std::string("\\hspace{") + std::string(TakeToken(s, &p)) + "}", 0, depth);
        TakeToken(s, &p);
        return p;
      }
      case Kind::Environment: {
        TakeToken(s, &p);
        return p;
      }
      case Kind::Mark: {
        SkipOptionals(s, &p);
        for (int a = 0; a < row.param; a++) TakeToken(s, &p);
        TextStyle saved = style_;
        style_.size = std::max(1, static_cast<int>(std::lround(style_.size * 0.7)));
        Glyph(TextFont(), '1');
        style_ = saved;
        Break();
        return p;
      }
      case Kind::Fraction: {
        std::string_view top = TakeToken(s, &p);
        std::string_view bottom = TakeToken(s, &p);
        TextStyle small = style_;
        if (name != "dfrac") small.size = std::max(1, static_cast<int>(std::lround(style_.size * 0.7)));
        double w = std::max(Apart(top, small, depth), Apart(bottom, small, depth));
        // The null delimiters either side, 1.2 pt each.
        Add(w + 2.4);
        return p;
      }
      case Kind::Root: {
        SkipOptionals(s, &p);
        arg = TakeToken(s, &p);
        Add(Em() * 0.833);
        Group(arg, depth);
        return p;
      }
      case Kind::Math: Formula(TakeToken(s, &p), depth); return p;
      case Kind::MathBinary: Add(Em() * (2 * kBinarySpaceEm + kSignEm)); return p;
      case Kind::MathRelation: Add(Em() * (2 * kRelationSpaceEm + kSignEm)); return p;
      case Kind::MathFunction: {
        bool saved = math_;
        math_ = false;
        Group(name, depth);
        math_ = saved;
        Add(Em() / 6);
        return p;
      }
      case Kind::Delimiter:
        // \right. is no sign at all.
        if (p < n && s[p] == '.') return p + 1;
        return p;
      case Kind::Accent: return p;
      case Kind::TabbingAccent: return std::min(n, p + 1);
    }
    return p;
  }

  // A command of the user's is measured as its expansion; any other as the braced
  // arguments it is given, which are most often the text it prints.
  size_t Unknown(std::string_view s, std::string_view name, size_t k, size_t p, int depth) {
    int def = existsDefinition(name);
    if (def >= 0 && *expansions_ < kMaxExpansions && depth < kMaxDepth) {
      ++*expansions_;
      size_t read = 0;
      std::optional<std::string> text = expandDefinitionIn(def, s.substr(k), &read);
      if (text) {
        Group(*text, depth);
        return k + read;
      }
    }
    if (math_ && (p >= s.size() || s[p] != '{')) {
      Add(Em() * kUnknownSymbolEm);
      return p;
    }
    for (;;) {
      SkipOptionals(s, &p);
      std::string_view arg;
      if (!TakeGroup(s, &p, '{', '}', &arg)) break;
      Group(arg, depth);
    }
    return p;
  }
};

}  // namespace

TextStyle CurrentTextStyle() {
  TextStyle s;
  s.size = CurrentFontSize() > 0 ? CurrentFontSize() : 20;
  s.base_size = DefaultFontSize() > 0 ? DefaultFontSize() : s.size;
  s.bold = CurrentFontSeries() == F_SERIES_BOLD;
  int shape = CurrentFontShape();
  if (shape == F_SHAPE_ITALIC) s.shape = TextStyle::Italic;
  if (shape == F_SHAPE_SLANTED) s.shape = TextStyle::Slanted;
  if (shape == F_SHAPE_CAPS) s.shape = TextStyle::Caps;
  // A class fonts.cfg does not name comes out as the roman font's number.
  int family = CurrentFontFamily(), roman = TexFontNumber("Roman");
  if (family != roman && family == TexFontNumber("Typewriter")) s.face = TextStyle::Typewriter;
  if (family != roman && family == TexFontNumber("Sans Serif")) s.face = TextStyle::SansSerif;
  return s;
}

double LatexTextPoints(std::string_view text, const TextStyle& style) {
  int expansions = 0;
  Measurer m(style, false, &expansions);
  m.Run(text, 0);
  return std::max(0.0, m.Widest());
}

int LatexTextWidth(std::string_view text, const TextStyle& style) {
  return static_cast<int>(std::lround(LatexTextPoints(text, style) * kTwipsPerInch / kPointsPerInch));
}
