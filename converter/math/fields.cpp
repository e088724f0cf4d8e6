// Constructs inside an equation field. Each handler writes its EQ switch whether or not
// a field is open; the equation handler opens one for every formula that holds one of
// these commands. Switch arguments are separated by the field separator of -S.

#include "math/fields.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "base/util.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "math/grid.h"
#include "math/linear.h"
#include "text/fonts.h"

namespace {

// State of the field constructs, emptied as a whole for a new run.
struct FieldState {
  // Math font commands now open that set letters upright.
  int upright = 0;
  // \left delimiters whose \right has not come yet, so that a formula that lacks its
  // \right still gets a closed bracket switch.
  int open_lefts = 0;
  // The warning about a deep argument was given.
  bool deep_warned = false;
};
FieldState state;

// The text without the blanks and line ends around it.
std::string Trimmed(std::string s) {
  size_t b = s.find_first_not_of(" \n");
  if (b == std::string::npos) return std::string();
  s.erase(s.find_last_not_of(" \n") + 1);
  s.erase(0, b);
  return s;
}

// Each converted argument is one more input source, and their number is bounded; an
// argument nested so deeply that the bound is near is written as its linear form, so
// that a deep formula costs its inner layout but not the run.
constexpr int kDeepestConvertedArgument = 80;

// The argument is taken over: each is converted once, right after it was read.
void ConvertMath(std::string&& arg) {
  if (SourceDepth() < kDeepestConvertedArgument) {
    ConvertString(std::move(arg));
    return;
  }
  if (!state.deep_warned) diagnostics(1, "Formula nested too deeply: its innermost part is written as plain text");
  state.deep_warned = true;
  WriteLinearForm(arg, g_processing_fields != 0);
}

// Reads a delimiter after \left or \right whole: one character, an escaped character
// such as \{ or \|, or a control word such as \langle.
std::string ReadDelimiter() {
  char c = getNonBlank();
  if (c != '\\') return std::string(1, c);
  char next = getTexChar();
  if (!isalpha(static_cast<unsigned char>(next))) return std::string("\\") + next;
  std::string word = "\\";
  while (isalpha(static_cast<unsigned char>(next))) {
    word.push_back(next);
    next = getTexChar();
  }
  ungetTexChar(next);
  return word;
}

// The bracket switch's character for a left delimiter, as RTF text of the field
// instruction; empty for the default parentheses.
std::string BracketCharacter(const std::string& d) {
  static const struct {
    const char* names[4];
    const char* rtf;
  } table[] = {
      {{"{", "\\{", "\\lbrace", nullptr}, "\\{"},
      {{"[", "\\lbrack", nullptr, nullptr}, "["},
      {{"|", "\\vert", "\\lvert", "\\rvert"}, "|"},
      {{"\\|", "\\Vert", "\\lVert", "\\rVert"}, "\\u8214\\'3f"},
      {{"\\langle", nullptr, nullptr, nullptr}, "\\u10216\\'3f"},
      {{"\\lfloor", nullptr, nullptr, nullptr}, "\\u8970\\'3f"},
      {{"\\lceil", nullptr, nullptr, nullptr}, "\\u8968\\'3f"},
      {{"]", "\\rbrack", nullptr, nullptr}, "]"},
      {{"\\}", "\\rbrace", "}", nullptr}, "\\}"},
      {{"\\rangle", nullptr, nullptr, nullptr}, "\\u10217\\'3f"},
      {{"/", nullptr, nullptr, nullptr}, "/"},
  };
  for (auto& row : table)
    for (const char* n : row.names)
      if (n && d == n) return row.rtf;
  return "";
}

struct Grid {
  const char* name;
  const char* open;  // the bracket switch before the array, RTF text
  const char* align;
};

// Indexed by the code of CmdMatrix.
const Grid kGrids[] = {
    {"", "", ""},
    {"matrix", "", "\\\\ac"},
    {"pmatrix", " \\\\b (", "\\\\ac"},
    {"bmatrix", " \\\\b \\\\bc\\\\[ (", "\\\\ac"},
    {"Bmatrix", " \\\\b \\\\bc\\\\\\{ (", "\\\\ac"},
    {"vmatrix", " \\\\b \\\\bc\\\\| (", "\\\\ac"},
    {"Vmatrix", " \\\\b \\\\bc\\\\\\u8214\\'3f (", "\\\\ac"},
    {"smallmatrix", "", "\\\\ac"},
    {"cases", " \\\\b \\\\lc\\\\\\{ (", "\\\\al"},
    {"split", "", "\\\\ac"},
    {"aligned", "", "\\\\ac"},
    {"gathered", "", "\\\\ac"},
    {"alignedat", "", "\\\\ac"},
};

}  // namespace

bool MathLettersUpright() { return state.upright > 0; }

void ResetFields() {
  ResetLinearForm();
  state = FieldState{};
}

int CloseOpenDelimiters() {
  int n = state.open_lefts;
  for (; state.open_lefts > 0; state.open_lefts--) WriteFixedRtf(")");
  return n;
}

bool ReadEnvironmentBody(const std::string& name, std::string* body) {
  const std::string begin = "\\begin{" + name + "}";
  const std::string end = "\\end{" + name + "}";
  body->clear();
  int depth = 1;
  // A body that ends in the string being read, with no comment in it, is taken in one
  // piece; the reading is the same as below.
  std::string_view rest;
  size_t at = 0;
  if (PeekStringSource(&rest, &at)) {
    for (size_t i = at; i < rest.size(); i++) {
      char c = rest[i];
      if (c == '%') break;
      if (c != '}') continue;
      std::string_view read = rest.substr(at, i + 1 - at);
      if (read.size() >= end.size() && read.substr(read.size() - end.size()) == end) {
        if (--depth == 0) {
          if (!TakeStringSource(i + 1 - at, false)) break;
          body->assign(read.substr(0, read.size() - end.size()));
          return true;
        }
      } else if (read.size() >= begin.size() && read.substr(read.size() - begin.size()) == begin) {
        depth++;
      }
    }
    depth = 1;
  }
  for (;;) {
    char c = getTexChar();
    if (c == 0 && !StillSource()) return false;
    body->push_back(c);
    if (c != '}') continue;
    if (body->size() >= end.size() && body->compare(body->size() - end.size(), end.size(), end) == 0) {
      if (--depth == 0) {
        body->resize(body->size() - end.size());
        return true;
      }
    } else if (body->size() >= begin.size() && body->compare(body->size() - begin.size(), begin.size(), begin) == 0) {
      depth++;
    }
  }
}

int GridColumns(const std::string& body) {
  size_t widest = 1;
  for (const GridRow& row : SplitGrid(body)) widest = std::max(widest, row.cells.size());
  return static_cast<int>(widest);
}

void CmdFraction(int) {
  std::string numerator = Trimmed(getBraceParam());
  skipSpaces();
  std::string denominator = Trimmed(getBraceParam());
  if (g_verbosity_level >= 4) {
    diagnostics(4, "CmdFraction -- numerator   = <%s>", numerator.c_str());
    diagnostics(4, "CmdFraction -- denominator = <%s>", denominator.c_str());
  }
  WriteFixedRtf(" \\\\F(");
  ConvertMath(std::move(numerator));
  WriteRtfByte(g_field_separator);
  ConvertMath(std::move(denominator));
  WriteFixedRtf(")");
}

void CmdBinomial(int) {
  std::string n = Trimmed(getBraceParam());
  skipSpaces();
  std::string k = Trimmed(getBraceParam());
  WriteFixedRtf(" \\\\b (\\\\a (");
  ConvertMath(std::move(n));
  WriteRtfByte(g_field_separator);
  ConvertMath(std::move(k));
  WriteFixedRtf("))");
}

void CmdRoot(int) {
  std::optional<std::string> index = getBracketParam();
  std::string radicand = getBraceParam();
  WriteFixedRtf(" \\\\R(");
  if (index && !index->empty()) ConvertMath(std::move(*index));
  WriteRtfByte(g_field_separator);
  ConvertMath(std::move(radicand));
  WriteFixedRtf(")");
}

void CmdLim(int code) {
  char c = getNonBlank();
  std::optional<std::string> lower;
  if (c == '_')
    lower = getBraceParam();
  else
    ungetTexChar(c);
  const char* name = code == LIM ? "lim" : code == LIM_SUP ? "lim sup" : "lim inf";
  if (lower) {
    fprintRTF("\\\\a\\\\ac(%s%c", name, g_field_separator);
    ConvertMath(std::move(*lower));
    WriteFixedRtf(")");
  } else {
    fprintRTF("%s", name);
  }
}

void CmdIntegral(int code) {
  std::optional<std::string> lower, upper;
  char c = getNonBlank();
  bool any = false;
  for (int round = 0; round < 2; round++) {
    if (c == '_') {
      lower = getBraceParam();
      any = true;
    } else if (c == '^') {
      upper = getBraceParam();
      any = true;
    } else {
      ungetTexChar(c);
      break;
    }
    if (round == 0 && any) c = getNonBlank();
  }
  WriteFixedRtf(" \\\\I");
  switch (code) {
    case INTEGRAL_INT: WriteFixedRtf("\\\\in("); break;
    case INTEGRAL_SUM: WriteFixedRtf("\\\\su("); break;
    case INTEGRAL_PROD: WriteFixedRtf("\\\\pr("); break;
    case INTEGRAL_IINT:
      fprintRTF("\\\\in( %c %c )\\\\I", g_field_separator, g_field_separator);
      WriteFixedRtf("\\\\in(");
      break;
    case INTEGRAL_IIINT:
      for (int i = 0; i < 2; i++) fprintRTF("\\\\in( %c %c )\\\\I", g_field_separator, g_field_separator);
      WriteFixedRtf("\\\\in(");
      break;
    default: diagnostics(0, "Illegal code to CmdIntegral"); return;
  }
  if (lower) ConvertMath(std::move(*lower));
  WriteRtfByte(g_field_separator);
  if (upper) ConvertMath(std::move(*upper));
  fprintRTF("%c )", g_field_separator);
}

void CmdLeftRight(int code) {
  std::string d = ReadDelimiter();
  char shown = d.size() > 1 && d[0] == '\\' ? d[1] : d[0];
  if (code == DELIMITER_LEFT) {
    diagnostics(4, "CmdLeftRight() ... \\left <%c>", shown);
    if (d == ".") diagnostics(1, "\\left. not supported");
    WriteFixedRtf(" \\\\b ");
    std::string bracket = d == "(" || d == "." ? "" : BracketCharacter(d);
    if (bracket.empty() && d != "(" && d != "." && d.size() == 1 && d[0] != 0) bracket = std::string(1, d[0]);
    if (bracket.empty())
      WriteFixedRtf("(");
    else
      fprintRTF("\\\\bc\\\\%s (", bracket.c_str());
    state.open_lefts++;
  } else {
    if (d == ".") diagnostics(1, "\\right. not supported");
    diagnostics(4, "CmdLeftRight() ... \\right <%c>", shown);
    if (state.open_lefts == 0) {
      diagnostics(1, "\\right%s without \\left", d.c_str());
      return;
    }
    WriteFixedRtf(")");
    state.open_lefts--;
  }
}

void CmdStackrel(int code) {
  int size = CurrentFontSize();
  std::string upper = getBraceParam();
  std::string lower = getBraceParam();
  diagnostics(4, "CmdStackrel() ... \\stackrel{%s}{%s}", upper.c_str(), lower.c_str());
  if (code == STACK_UNDER) {
    // \underset{mark}{base}: the base on top, the small mark below it.
    WriteFixedRtf(" \\\\a (");
    ConvertMath(std::move(lower));
    fprintRTF("%c{\\fs%d ", g_field_separator, static_cast<int>(size / 1.2));
    ConvertMath(std::move(upper));
    WriteFixedRtf("}) ");
    return;
  }
  fprintRTF(" \\\\a ({\\fs%d ", static_cast<int>(size / 1.2));
  ConvertMath(std::move(upper));
  fprintRTF("}%c", g_field_separator);
  ConvertMath(std::move(lower));
  WriteFixedRtf(") ");
}

void CmdArray(int code) {
  if (code & ON) {
    std::optional<std::string> position = getBracketParam();
    // A short verbatim character is plain in a column format: '|' is a rule there.
    std::string format = [] {
      ShortVerbScope plain(nullptr);
      return getBraceParam();
    }();
    diagnostics(4, "CmdArray() ... \\begin{array}[%s]{%s}", position.value_or("").c_str(), format.c_str());
    int columns = 0;
    for (char c : format)
      if (c == 'c' || c == 'l' || c == 'r') columns++;
    if (columns == 0) {
      // A switch with no columns would make the whole field unreadable.
      diagnostics(1, "array column format <%s> has no column; one column assumed", format.c_str());
      columns = 1;
    }
    fprintRTF(" \\\\a \\\\ac \\\\co%d (", columns);
    g_processing_arrays++;
  } else {
    WriteFixedRtf(")");
    diagnostics(4, "CmdArray() ... \\end{array}");
    if (g_processing_arrays > 0) g_processing_arrays--;
  }
}

void CmdMatrix(int code) {
  if (!(code & ON)) return;
  int kind = code & ~ON;
  if (kind <= 0 || kind >= static_cast<int>(std::size(kGrids))) return;
  const Grid& g = kGrids[kind];
  if (kind == MATRIX_ALIGNEDAT) getBraceParam();  // alignedat's number of column pairs
  if (kind >= MATRIX_SPLIT && kind <= MATRIX_GATHERED) {
    // aligned and gathered may carry a vertical position.
    char c = getNonBlank();
    ungetTexChar(c);
    if (c == '[') getBracketParam();
  }
  std::string body;
  if (!ReadEnvironmentBody(g.name, &body)) diagnostics(1, "\\begin{%s} without \\end{%s}", g.name, g.name);
  fprintRTF("%s \\\\a %s \\\\co%d (", g.open, g.align, GridColumns(body));
  g_processing_arrays++;
  ConvertString(body);
  g_processing_arrays--;
  WriteFixedRtf(")");
  if (g.open[0]) WriteFixedRtf(")");
  ConvertString("\\end{" + std::string(g.name) + "}");
}

void CmdMathFont(int code) {
  bool math = GetTexMode() == MODE_MATH || GetTexMode() == MODE_DISPLAYMATH;
  switch (code) {
    case MATHFONT_RM:
    case MATHFONT_SF:
    case MATHFONT_TT:
    case MATHFONT_BF:
      if (math) state.upright++;
      if (code == MATHFONT_BF)
        CmdFontSeries(F_SERIES_BOLD_TEXT);
      else
        CmdFontFamily(code == MATHFONT_RM   ? F_FAMILY_ROMAN_TEXT
                      : code == MATHFONT_SF ? F_FAMILY_SANSSERIF_TEXT
                                            : F_FAMILY_TYPEWRITER_TEXT);
      if (math) state.upright--;
      return;
    case MATHFONT_IT: CmdFontShape(F_SHAPE_ITALIC_TEXT); return;
    case MATHFONT_CAL:
    case MATHFONT_BB:
    case MATHFONT_FRAK: {
      // Script, double-struck and Fraktur letters are characters of their own.
      static const char* const prefix[] = {"\\mathcal{", "\\mathbb{", "\\mathfrak{"};
      if (!math && code == MATHFONT_CAL) {
        CmdFontFamily(F_FAMILY_CALLIGRAPHIC_TEXT);
        return;
      }
      std::string arg = getBraceParam();
      WriteLinearForm(prefix[code - MATHFONT_CAL] + arg + "}", g_processing_fields != 0);
      return;
    }
    case MATHFONT_TEXT: {
      std::string arg = getBraceParam();
      int mode = GetTexMode();
      // Blanks of the text count, as ordinary spaces (a formula field needs no ties).
      if (math) SetTexMode(MODE_HORIZONTAL);
      state.upright++;
      ConvertString(arg);
      state.upright--;
      SetTexMode(mode);
      return;
    }
    case MATHFONT_OPERATOR: {
      // An operator name stands apart from its operand, as TeX sets it.
      std::string arg = getBraceParam();
      state.upright++;
      ConvertString(arg);
      state.upright--;
      if (math) WriteFixedRtf(" ");
      return;
    }
    case MATHFONT_BOLDSYMBOL: {
      std::string arg = getBraceParam();
      WriteFixedRtf("{\\b ");
      ConvertString(arg);
      WriteFixedRtf("}");
      return;
    }
    default: return;
  }
}

void CmdOverUnder(int code) {
  std::string arg = getBraceParam();
  bool math = GetTexMode() == MODE_MATH || GetTexMode() == MODE_DISPLAYMATH;
  if (!math) {
    ConvertString(arg);
    return;
  }
  // A box with a border on top or at the bottom is the nearest EQ has to a bar or a
  // brace over or under its argument.
  fprintRTF(code == UNDER_BRACE ? " \\\\x \\\\bo(" : " \\\\x \\\\to(");
  ConvertString(arg);
  WriteFixedRtf(")");
}
