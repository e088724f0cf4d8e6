// Font state: derived from the RTF text itself, so whatever writes a font control
// word through fprintRTF keeps it right.

#include "text/fonts.h"

#include <cctype>
#include <cstring>

#include "base/globals.h"
#include "base/output.h"
#include "config/cfg.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"

namespace {

// More open RTF groups than this is runaway nesting.
constexpr int kMaxFontDepth = 300;
// Entry 0 holds the document defaults, which the DefaultFont functions read and \plain restores.
// Each push adds the entry of one more level above it. The extra element makes depth 300 itself a
// valid index.
RtfFontInfoType RtfFontInfo[kMaxFontDepth + 1];
int FontInfoDepth = 0;

// At depth 0 this is the entry of the defaults, so a font word monitored there changes the
// defaults themselves.
RtfFontInfoType& Current() { return RtfFontInfo[FontInfoDepth]; }

void Trace(const char* who, const char* when) {
  if (g_verbosity_level < 4) return;
  const RtfFontInfoType& f = Current();
  diagnostics(4, "%s (%s) depth=%d, family=%d, size=%d, shape=%d, series=%d", who, when, FontInfoDepth, f.family,
              f.size, f.shape, f.series);
}

// Reads the braced argument from the input and converts it at the current place in the output, so
// a caller that wants its font change confined must have written the opening brace already and
// must write the closing one afterwards.
void ConvertArgument() {
  std::string arg = getBraceParam();
  ConvertString(arg);
}

// The end of an environment form of a family or shape command writes nothing: the
// environment's own group ends the change.
bool EndsEnvironmentForm(int code) {
  // The ON bit is taken off for the comparison and tested separately: a plain declaration also
  // comes without ON, so only the environment codes may count as an end.
  int true_code = code & ~ON;
  // The same codes for the shapes (F_SHAPE_SLANTED_ENV and the rest).
  return !(code & ON) && (true_code == F_FAMILY_ROMAN_ENV || true_code == F_FAMILY_SANSSERIF_ENV ||
                          true_code == F_FAMILY_TYPEWRITER_ENV || true_code == F_FAMILY_CALLIGRAPHIC_ENV ||
                          true_code == F_FAMILY_SANSSERIF_OLD_ENV || true_code == F_FAMILY_TYPEWRITER_OLD_ENV ||
                          true_code == F_FAMILY_ROMAN_OLD_ENV);
}

// Writes a font switch, or a group around the converted argument when rtf opens one.
void WriteFontChange(const char* rtf) {
  // A code that the caller's switch does not know arrives as null: nothing is written and no
  // argument is read.
  if (!rtf) return;
  fprintRTF("%s", rtf);
  // The first character decides the form. "{\\b " takes the argument and closes its group here,
  // while "\\b " reads nothing and holds until the enclosing group ends.
  if (rtf[0] == '{') {
    ConvertArgument();
    fprintRTF("}");
  }
}

}  // namespace

// All levels go back to zeros, the default size included, so CmdFontSize works out 0 until
// InitializeDocumentFont has given a size.
void ResetFonts() {
  for (auto& f : RtfFontInfo) f = {0, 0, 0, 0};
  FontInfoDepth = 0;
}

// A text shorter than str compares unequal, since substr stops at its end; an empty str matches
// every text.
bool strstart(std::string_view text, std::string_view str) { return text.substr(0, str.size()) == str; }

// Needs at least one digit straight after the prefix; otherwise the result is false and *num is 0.
bool strstartnum(std::string_view text, std::string_view str, int* num) {
  *num = 0;
  if (!strstart(text, str)) return false;
  size_t i = str.size();
  if (i >= text.size() || !isdigit(static_cast<unsigned char>(text[i]))) return false;
  long n = 0;
  while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) {
    // Digits are still skipped but no longer added once n has nine of them, so the value fits an
    // int: 1234567890 gives 123456789.
    if (n < 100000000) n = n * 10 + (text[i] - '0');
    i++;
  }
  *num = static_cast<int>(n);
  return true;
}

// Font numbers in the RTF start at 3. RtfFontNumber and CurrentCyrillicFontFamily count from the
// same 3, so a change of the offset must be made in all of them.
int TexFontNumber(const std::string& Fname) { return SearchRtfIndex(Fname, CONFIG_FONT) + 3; }

// Looks a font up by its RTF name, counting along the configured fonts: a match on the third entry
// gives 5. An unknown name gets the number of the Roman font.
int RtfFontNumber(const std::string& Fname) {
  int num = 3;
  for (const ConfigEntryT* e = CfgNext(CONFIG_FONT, CfgStartIterate(CONFIG_FONT)); e;
       e = CfgNext(CONFIG_FONT, e), num++) {
    diagnostics(4, "font name =%s", e->RtfCommand.c_str());
    if (e->RtfCommand == Fname) return num;
  }
  return TexFontNumber("Roman");
}

// A negative argument leaves that default as it is. Only entry 0 is written, so levels already
// pushed keep the values they copied earlier.
void InitializeDocumentFont(int family, int size, int shape, int series) {
  diagnostics(4, "InitializeDocumentFont family=%d, size=%d, shape=%d, series=%d", family, size, shape, series);
  RtfFontInfoType& d = RtfFontInfo[0];
  if (family >= 0) d.family = family;
  if (size >= 0) d.size = size;
  if (shape >= 0) d.shape = shape;
  if (series >= 0) d.series = series;
}

// The four Default functions read entry 0 at whatever depth they are called; the four Current
// functions below read the innermost level.
int DefaultFontFamily() {
  diagnostics(4, "DefaultFontFamily -- family=%d", RtfFontInfo[0].family);
  return RtfFontInfo[0].family;
}
int DefaultFontSize() {
  diagnostics(4, "DefaultFontSize -- size=%d", RtfFontInfo[0].size);
  return RtfFontInfo[0].size;
}
int DefaultFontShape() {
  diagnostics(4, "DefaultFontShape -- shape=%d", RtfFontInfo[0].shape);
  return RtfFontInfo[0].shape;
}
int DefaultFontSeries() {
  diagnostics(4, "DefaultFontSeries -- series=%d", RtfFontInfo[0].series);
  return RtfFontInfo[0].series;
}
int CurrentFontFamily() {
  diagnostics(4, "CurrentFontFamily -- family=%d", Current().family);
  return Current().family;
}
int CurrentFontSize() {
  diagnostics(4, "CurrentFontSize -- size=%d", Current().size);
  return Current().size;
}
int CurrentFontShape() {
  diagnostics(4, "CurrentFontShape -- shape=%d", Current().shape);
  return Current().shape;
}
int CurrentFontSeries() {
  diagnostics(4, "CurrentFontSeries -- series=%d", Current().series);
  return Current().series;
}

// Maps the current family to its Cyrillic counterpart, or gives -1 when a Cyrillic font is already
// current.
int CurrentCyrillicFontFamily() {
  int n = Current().family;
  const ConfigEntryT* e = CfgNext(CONFIG_FONT, CfgStartIterate(CONFIG_FONT));
  // Turns the font number back into its table entry: 5 takes two steps, to the third entry. A
  // number below 3 takes none and would stop on the first entry, which is why n is tested again
  // below.
  for (int i = 3; e && i < n; i++) e = CfgNext(CONFIG_FONT, e);
  // A family outside the font table (written by hand into a direct command) is
  // treated like Roman text.
  std::string cls = (e && n >= 3) ? e->TexCommand : std::string();
  diagnostics(6, "CurrentCyrillicFontFamily current active font type =<%s>", cls.c_str());
  if (strstart(cls, "Cyrillic")) return -1;
  if (cls == "Slanted") return TexFontNumber("Cyrillic Slanted");
  if (cls == "Sans Serif") return TexFontNumber("Cyrillic Sans Serif");
  if (cls == "Typewriter") return TexFontNumber("Cyrillic Typewriter");
  // Roman, Calligraphic and a family outside the table all end here.
  return TexFontNumber("Cyrillic Roman");
}

// The new level starts as a copy, so a group inherits the font around it and its own changes leave
// the outer level alone.
void PushFontSettings() {
  if (FontInfoDepth >= kMaxFontDepth) diagnostics(0, "FontInfoDepth too large, cannot PushFontSettings()!");
  RtfFontInfo[FontInfoDepth + 1] = RtfFontInfo[FontInfoDepth];
  FontInfoDepth++;
  if (g_verbosity_level >= 6) {
    const RtfFontInfoType& f = Current();
    diagnostics(6, "PushFontSettings depth=%d, family=%d, size=%d, shape=%d, series=%d", FontInfoDepth, f.family,
                f.size, f.shape, f.series);
  }
}

void PopFontSettings() {
  if (FontInfoDepth == 0) diagnostics(0, "FontInfoDepth = 0, cannot PopFontSettings()!");
  // Going down one level is enough to bring the outer font back; the entry left behind is
  // overwritten by the next push.
  FontInfoDepth--;
  if (g_verbosity_level >= 6) {
    const RtfFontInfoType& f = Current();
    diagnostics(6, "PopFontSettings depth=%d, family=%d, size=%d, shape=%d, series=%d", FontInfoDepth, f.family, f.size,
                f.shape, f.series);
  }
}

// Expects text to begin with the backslash of a control word, as the letter at index 1 selects the
// case. The change goes to the innermost level only.
void MonitorFontChanges(std::string_view text) {
  RtfFontInfoType& f = Current();
  if (g_verbosity_level >= 6) {
    std::string shown(text.substr(0, 10));
    diagnostics(6, "\nMonitorFont %10s\n", shown.c_str());
    diagnostics(6, "MonitorFont before depth=%d, family=%d, size=%d, shape=%d, series=%d", FontInfoDepth, f.family,
                f.size, f.shape, f.series);
  }
  // Only \b, \i, \scaps, \fs, \f and \plain change the state. Every control word
  // written comes here, so the words are told apart by their letters, not by a
  // string comparison each.
  auto at = [&text](size_t i) { return i < text.size() ? text[i] : '\0'; };
  // Leaves *n alone and returns false when no digit stands at i, so n may be read only after a
  // true result. Long numbers are cut as in strstartnum.
  auto number_at = [&text](size_t i, int* n) {
    if (i >= text.size() || !isdigit(static_cast<unsigned char>(text[i]))) return false;
    long v = 0;
    for (; i < text.size() && isdigit(static_cast<unsigned char>(text[i])); i++)
      if (v < 100000000) v = v * 10 + (text[i] - '0');
    *n = static_cast<int>(v);
    return true;
  };
  int n;
  switch (at(1)) {
    // The character after the letter must be '0', a blank or a backslash. This keeps longer words
    // that begin with the same letter, such as \bullet or \brdrs, from counting as bold; \i works
    // the same way.
    case 'b':
      if (at(2) == '0')
        f.series = F_SERIES_MEDIUM;
      else if (at(2) == ' ' || at(2) == '\\')
        f.series = F_SERIES_BOLD;
      break;
    case 'i':
      if (at(2) == '0')
        f.shape = F_SHAPE_UPRIGHT;
      else if (at(2) == ' ' || at(2) == '\\')
        f.shape = F_SHAPE_ITALIC;
      break;
    case 's':
      if (text.size() >= 6 && memcmp(text.data(), "\\scaps", 6) == 0) {
        if (at(6) == '0')
          f.shape = F_SHAPE_UPRIGHT;
        else if (at(6) == ' ' || at(6) == '\\')
          f.shape = F_SHAPE_CAPS;
      }
      break;
    case 'f':
      // \fs24 sets size 24, in RTF's half-points, and \f5 sets family 5. For words such as \fi360
      // both tests fail, because a letter stands where the digit should be.
      if (at(2) == 's' && number_at(3, &n))
        f.size = n;
      else if (number_at(2, &n))
        f.family = n;
      break;
    case 'p':
      // Copies all four default values at once, as \plain resets every font property; \par and
      // other words in p fall through unchanged.
      if (text.size() >= 6 && memcmp(text.data(), "\\plain", 6) == 0) f = RtfFontInfo[0];
      break;
    default: return;
  }
  if (g_verbosity_level >= 6)
    diagnostics(6, "MonitorFont after depth=%d, family=%d, size=%d, shape=%d, series=%d", FontInfoDepth, f.family,
                f.size, f.shape, f.series);
}

void CmdFontFamily(int code) {
  int true_code = code & ~ON;
  Trace("CmdFontFamily", "before");
  bool env_end = EndsEnvironmentForm(code);
  // Unknown codes leave cls null and write nothing.
  if (!env_end) {
    const char* cls = nullptr;
    int form = 0;  // 0 switch, 1 switch resetting shape and series, 2 with argument
    switch (true_code) {
      case F_FAMILY_ROMAN:
      case F_FAMILY_ROMAN_ENV: cls = "Roman"; break;
      case F_FAMILY_ROMAN_OLD:
      case F_FAMILY_ROMAN_OLD_ENV:
        cls = "Roman";
        form = 1;
        break;
      case F_FAMILY_ROMAN_TEXT:
        cls = "Roman";
        form = 2;
        break;
      case F_FAMILY_SANSSERIF:
      case F_FAMILY_SANSSERIF_ENV: cls = "Sans Serif"; break;
      case F_FAMILY_SANSSERIF_OLD:
      case F_FAMILY_SANSSERIF_OLD_ENV:
        cls = "Sans Serif";
        form = 1;
        break;
      case F_FAMILY_SANSSERIF_TEXT:
        cls = "Sans Serif";
        form = 2;
        break;
      case F_FAMILY_TYPEWRITER:
      case F_FAMILY_TYPEWRITER_ENV: cls = "Typewriter"; break;
      case F_FAMILY_TYPEWRITER_OLD:
      case F_FAMILY_TYPEWRITER_OLD_ENV:
        cls = "Typewriter";
        form = 1;
        break;
      case F_FAMILY_TYPEWRITER_TEXT:
        cls = "Typewriter";
        form = 2;
        break;
      case F_FAMILY_CALLIGRAPHIC:
      case F_FAMILY_CALLIGRAPHIC_ENV: cls = "Calligraphic"; break;
      case F_FAMILY_CALLIGRAPHIC_OLD:
        cls = "Calligraphic";
        form = 1;
        break;
      case F_FAMILY_CALLIGRAPHIC_TEXT:
        cls = "Calligraphic";
        form = 2;
        break;
      default: break;
    }
    if (cls) {
      int num = TexFontNumber(cls);
      if (form == 0) {
        // The blank ends the control word and is not shown by the reader; without it a digit at
        // the start of the following text would join the font number.
        fprintRTF("\\f%d ", num);
      } else if (form == 1) {
        fprintRTF("\\i0\\scaps0\\b0\\f%d ", num);
      } else {
        fprintRTF("{\\f%d ", num);
        ConvertArgument();
        fprintRTF("}");
      }
    }
  }
  Trace("CmdFontFamily", "after");
}

void CmdFontShape(int code) {
  int true_code = code & ~ON;
  Trace("CmdFontShape", "before");
  // The shape codes go through the test written with the family codes, so the numbers of the two
  // sets must stay in step.
  bool env_end = EndsEnvironmentForm(code);
  if (!env_end) {
    const char* rtf = nullptr;
    switch (true_code) {
      case F_SHAPE_SLANTED:
      case F_SHAPE_SLANTED_ENV:
      case F_SHAPE_ITALIC:
      // Slanted text is written as italic. The order matters to the tracked state, which has one
      // shape field: \scaps0 sets it to upright, then \i sets it to italic. The other way round it
      // would end as upright.
      case F_SHAPE_ITALIC_ENV: rtf = "\\scaps0\\i "; break;
      case F_SHAPE_SLANTED_OLD:
      case F_SHAPE_ITALIC_OLD:
      case F_SHAPE_SLANTED_OLD_ENV:
      case F_SHAPE_ITALIC_OLD_ENV: rtf = "\\scaps0\\b0\\i "; break;
      case F_SHAPE_SLANTED_TEXT:
      case F_SHAPE_ITALIC_TEXT: rtf = "{\\i "; break;
      case F_SHAPE_CAPS:
      case F_SHAPE_CAPS_ENV: rtf = "\\scaps "; break;
      case F_SHAPE_CAPS_OLD:
      case F_SHAPE_CAPS_OLD_ENV: rtf = "\\i0\\b0\\scaps "; break;
      case F_SHAPE_CAPS_TEXT: rtf = "{\\scaps "; break;
      case F_SHAPE_UPRIGHT:
      case F_SHAPE_UPRIGHT_ENV: rtf = "\\i0\\scaps0 "; break;
      case F_SHAPE_UPRIGHT_OLD: rtf = "\\i0\\scaps0\\b0 "; break;
      case F_SHAPE_UPRIGHT_TEXT: rtf = "{\\i0\\b0\\scaps0 "; break;
      default: break;
    }
    WriteFontChange(rtf);
  }
  Trace("CmdFontShape", "after");
}

void CmdFontSeries(int code) {
  int true_code = code & ~ON;
  Trace("CmdFontSeries", "before");
  // Series has its own list of environment codes, since EndsEnvironmentForm knows only those
  // shared by family and shape.
  bool env_end = !(code & ON) && (true_code == F_SERIES_MEDIUM_ENV || true_code == F_SERIES_BOLD_ENV ||
                                  true_code == F_SERIES_BOLD_OLD_ENV);
  if (!env_end) {
    const char* rtf = nullptr;
    switch (true_code) {
      case F_SERIES_MEDIUM:
      case F_SERIES_MEDIUM_ENV: rtf = "\\b0 "; break;
      case F_SERIES_MEDIUM_OLD: rtf = "\\i0\\scaps0\\b0 "; break;
      case F_SERIES_MEDIUM_TEXT: rtf = "{\\b0 "; break;
      case F_SERIES_BOLD:
      case F_SERIES_BOLD_ENV: rtf = "\\b "; break;
      case F_SERIES_BOLD_OLD:
      case F_SERIES_BOLD_OLD_ENV: rtf = "\\i0\\scaps0\\b "; break;
      case F_SERIES_BOLD_TEXT: rtf = "{\\b "; break;
      default: break;
    }
    WriteFontChange(rtf);
  }
  Trace("CmdFontSeries", "after");
}

void CmdFontSize(int code) {
  Trace("CmdFontSize", "before");
  // The code is a size in twentieths of the document's size, rounded to the nearest whole: with a
  // default of 22, code 17 gives 18.7 and so \fs19. Starting from the default, not the current
  // size, keeps nested size commands from multiplying.
  int size = static_cast<int>(DefaultFontSize() * static_cast<double>(code) / 20.0 + 0.5);
  fprintRTF("\\fs%d ", size);
  Trace("CmdFontSize", "after");
}

void CmdEmphasize(int code) {
  int true_code = code & ~ON;
  Trace("CmdEmphasize", "before");
  if (true_code == F_EMPHASIZE_TEXT) {
    // Emphasis inside a shape other than upright, small caps included, turns upright, so nested
    // emphasis still stands out.
    CmdFontShape(CurrentFontShape() == F_SHAPE_UPRIGHT ? F_SHAPE_ITALIC_TEXT : F_SHAPE_UPRIGHT_TEXT);
  } else if (true_code == F_EMPHASIZE || (true_code == F_EMPHASIZE_ENV && (code & ON))) {
    // The environment form writes its switch only at the start; its end matches neither branch.
    fprintRTF(CurrentFontShape() == F_SHAPE_UPRIGHT ? "\\i " : "\\i0 ");
  }
  Trace("CmdEmphasize", "after");
}

void CmdUnderline(int) {
  diagnostics(4, "Entering CmdUnderline");
  // Underlining is no part of the tracked font state, so the group alone ends it.
  fprintRTF("{\\ul ");
  ConvertArgument();
  fprintRTF("}");
  diagnostics(4, "Exiting CmdUnderline");
}

void CmdTextNormal(int code) {
  Trace("CmdTextNormal", "before");
  if (code == F_NORMAL_FONT) {
    // \normalfont is a declaration, like \ttfamily: it reads no argument, so
    // \normalfont\ttfamily x sets x in typewriter, and holds to the end of the group.
    if (CurrentFontShape() != DefaultFontShape()) CmdFontShape(DefaultFontShape());
    // The stored shape and series are the same constants that the commands take as codes, so a
    // default can be passed straight on.
    if (CurrentFontSeries() != DefaultFontSeries()) CmdFontSeries(DefaultFontSeries());
    // Size and family are stored as the plain RTF numbers and are written directly; CmdFontSize
    // would take the size for twentieths.
    if (CurrentFontSize() != DefaultFontSize()) fprintRTF("\\fs%d ", DefaultFontSize());
    if (CurrentFontFamily() != DefaultFontFamily()) fprintRTF("\\f%d ", DefaultFontFamily());
  } else if (code == F_TEXT_NORMAL) {
    // The group confines the resets to the argument, so the font around it returns at the closing
    // brace.
    fprintRTF("{");
    if (CurrentFontShape() != DefaultFontShape()) CmdFontShape(DefaultFontShape());
    if (CurrentFontSeries() != DefaultFontSeries()) CmdFontSeries(DefaultFontSeries());
    if (CurrentFontSize() != DefaultFontSize()) fprintRTF("\\fs%d ", DefaultFontSize());
    if (CurrentFontFamily() != DefaultFontFamily()) fprintRTF("\\f%d ", DefaultFontFamily());
    ConvertArgument();
    fprintRTF("}");
  }
  Trace("CmdTextNormal", "after");
}
