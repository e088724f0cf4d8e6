#include "text/chars.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "config/cfg.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/compose_table.h"
#include "text/fonts.h"

namespace {

// A letter that an accent turns into one Windows-1252 character.
struct LetterEscape {
  char letter;
  const char* rtf;
};

const LetterEscape umlaut_letters[] = {{'A', "\\'c4"}, {'E', "\\'cb"}, {'I', "\\'cf"}, {'O', "\\'d6"},
                                       {'U', "\\'dc"}, {'a', "\\'e4"}, {'e', "\\'eb"}, {'o', "\\'f6"},
                                       {'u', "\\'fc"}, {'y', "\\'ff"}, {0, nullptr}};
const LetterEscape grave_letters[] = {{'A', "\\'c0"}, {'E', "\\'c8"}, {'I', "\\'cc"}, {'O', "\\'d2"},
                                      {'U', "\\'d9"}, {'a', "\\'e0"}, {'e', "\\'e8"}, {'i', "\\'ec"},
                                      {'o', "\\'f2"}, {'u', "\\'f9"}, {0, nullptr}};
const LetterEscape acute_letters[] = {{'A', "\\'c1"}, {'E', "\\'c9"}, {'I', "\\'cd"}, {'O', "\\'d3"}, {'U', "\\'da"},
                                      {'Y', "\\'dd"}, {'a', "\\'e1"}, {'e', "\\'e9"}, {'i', "\\'ed"}, {'o', "\\'f3"},
                                      {'u', "\\'fa"}, {'y', "\\'fd"}, {0, nullptr}};
const LetterEscape hat_letters[] = {{'A', "\\'c2"}, {'E', "\\'ca"}, {'I', "\\'ce"}, {'O', "\\'d4"},
                                    {'U', "\\'db"}, {'a', "\\'e2"}, {'e', "\\'ea"}, {'i', "\\'ee"},
                                    {'o', "\\'f4"}, {'u', "\\'fb"}, {0, nullptr}};
const LetterEscape tilde_letters[] = {{'A', "\\'c3"}, {'N', "\\'d1"}, {'O', "\\'d5"}, {'a', "\\'e3"},
                                      {'n', "\\'f1"}, {'o', "\\'f5"}, {0, nullptr}};
const LetterEscape ring_letters[] = {{'A', "\\'c5"}, {'a', "\\'e5"}, {0, nullptr}};
const LetterEscape cedilla_letters[] = {{'C', "\\'c7"}, {'c', "\\'e7"}, {0, nullptr}};

// Text written in vertical mode starts a paragraph first, as letters do; without
// this a named accent at the start of a paragraph would put the paragraph's
// properties inside its field instruction.
void StartText() {
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The argument is the command \i (possibly followed by blanks or more text).
bool IsDotlessI(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '\\' && arg[1] == 'i' && (arg.size() == 2 || !IsAsciiLetter(arg[2]));
}

// An unbraced argument is a single byte; in UTF-8 input the rest of that
// character follows in the input and belongs to the argument.
void CompleteUtf8Argument(std::string& arg) {
  if (g_encoding != "utf8" || arg.size() != 1) return;
  unsigned char lead = static_cast<unsigned char>(arg[0]);
  int more = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xC2 && lead <= 0xDF ? 1 : 0;
  for (int i = 0; i < more; i++) {
    char c = getTexChar();
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ungetTexChar(c);
      return;
    }
    arg += c;
  }
}

// Reads the argument; writes the escape of a known letter (or of \i) and
// returns true, or leaves the argument for the overstrike field.
bool LetterOrDotless(const LetterEscape* letters, const char* dotless_i, std::string& arg) {
  arg = getBraceParam();
  CompleteUtf8Argument(arg);
  if (arg.empty()) return false;
  if (IsDotlessI(arg)) {
    if (dotless_i == nullptr) return false;
    StartText();
    fprintRTF("%s", dotless_i);
    return true;
  }
  for (const LetterEscape* l = letters; l != nullptr && l->letter != 0; l++) {
    if (arg[0] == l->letter) {
      StartText();
      fprintRTF("%s", l->rtf);
      return true;
    }
  }
  return false;
}

// The letter that an accent argument names: one ASCII letter (blanks around it
// allowed), or \i and \j for the dotless letters, which take the accent in
// place of their dot; 0 for anything else.
char AccentBase(const std::string& arg) {
  size_t a = arg.find_first_not_of(" ");
  size_t b = arg.find_last_not_of(" ");
  if (a == std::string::npos) return 0;
  std::string core = arg.substr(a, b - a + 1);
  if (core.size() == 1 && IsAsciiLetter(core[0])) return core[0];
  if (core == "\\i" || core == "\\j" || core == "\\i{}" || core == "\\j{}") return core[1];
  return 0;
}

// Writes a letter with an accent as readers read it: the precomposed character
// where Unicode has one, else the letter followed by the combining mark.
// Returns false, writing nothing, where the argument is no single letter or the
// accent sits in math or inside a field, which keep the overstrike field.
bool WriteAccented(const std::string& arg, char32_t mark) {
  int mode = GetTexMode();
  if (g_processing_fields > 0 || mode == MODE_MATH || mode == MODE_DISPLAYMATH) return false;
  char base = AccentBase(arg);
  if (base == 0) return false;
  StartText();
  for (const ComposedLetter& c : kComposedLetters) {
    if (c.letter == base && c.mark == mark) {
      fprintRTF("%s", UnicodeCharRtf(c.composed, base).c_str());
      return true;
    }
  }
  // A combining mark has no fallback of its own: the letter before it stands in.
  fprintRTF("%c{\\uc0%s}", base, UnicodeEscape(mark).c_str());
  return true;
}

void OpenOverstrike(const std::string& arg) {
  StartText();
  if (g_processing_fields == 0) fprintRTF("{\\field{\\*\\fldinst EQ ");
  fprintRTF("\\\\O(");
  ConvertString(arg);
}

void CloseOverstrike() {
  if (g_processing_fields == 0) fprintRTF("}{\\fldrslt }}");
}

int Size() { return CurrentFontSize(); }

// size x 0.4 + 0.45, truncated: the raise or drop of an accent under or over a letter.
int FourTenths(int size) { return static_cast<int>(size * 0.4 + 0.45); }

// size x 0.3 rounded to single precision, + 0.45, truncated.
int TexDrop(int size) { return static_cast<int>(static_cast<float>(size * 0.3) + 0.45); }

// The kerns of the logos, as TeX sets them, in twips (size is in half points, so
// an em is size x 10 twips). Without them the letters stand apart and readers
// that extract text take the logo for two words.
int Kern(int size, double em) { return static_cast<int>(size * 10 * em + 0.5); }

void TeXlogo(int size) {
  fprintRTF("{\\expndtw-%d T}{\\dn%d\\expndtw-%d E}X", Kern(size, 1.0 / 6), TexDrop(size), Kern(size, 0.125));
}

void LaTeXlogo(int size) {
  float f = static_cast<float>(size > 14 ? size * 0.8 : size * 0.9);
  int a = static_cast<int>(f + 0.45);
  int u = static_cast<int>(static_cast<float>(size * 0.25) + 0.45);
  fprintRTF("{\\expndtw-%d L}{\\up%d\\fs%d\\expndtw-%d A}", Kern(size, 0.36), u, a, Kern(size, 0.15));
  TeXlogo(size);
}

// What \char'ddd writes for the positions of TeX's OT1 text layout that are not
// plain ASCII; symbol marks those written in the Symbol font.
struct OctalChar {
  int code;
  const char* rtf;
  bool symbol;
};

const OctalChar octal_chars[] = {
    {000, "G", true},      {001, "D", true},      {002, "Q", true},       {003, "L", true},      {004, "X", true},
    {005, "P", true},      {006, "S", true},      {007, "U", true},       {010, "F", true},      {011, "Y", true},
    {012, "W", true},      {013, "ff", false},    {014, "fi", false},     {015, "fl", false},    {016, "ffi", false},
    {017, "ffl", false},   {020, "i", false},     {021, "j", false},      {022, "`", false},     {023, "'", false},
    {024, "v", false},     {025, "u", false},     {026, "-", false},      {027, "\\'b0", true},  {030, "\\'b8", false},
    {031, "\\'df", false}, {032, "\\'e6", false}, {033, "\\'9c", false},  // small oe ligature, as Windows-1252 has it
    {034, "\\'f8", false}, {035, "\\'c6", false}, {036, "\\'8c", false},  {037, "\\'d8", false}, {040, " ", false},
    {074, "<", false},     {076, ">", false},     {0177, "\\'a8", false},
};

}  // namespace

void CmdUmlauteChar(int) {
  std::string arg;
  if (LetterOrDotless(umlaut_letters, "\\'ef", arg)) return;
  if (WriteAccented(arg, 0x0308)) return;
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S({\\f%d\\'26\\'26}))", g_field_separator, RtfFontNumber("MT Extra"));
  CloseOverstrike();
}

void CmdLApostrophChar(int) {
  std::string arg;
  if (LetterOrDotless(grave_letters, "\\'ec", arg)) return;
  if (WriteAccented(arg, 0x0300)) return;
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S({\\f%d\\'23}))", g_field_separator, RtfFontNumber("MT Extra"));
  CloseOverstrike();
}

void CmdRApostrophChar(int) {
  std::string arg;
  if (LetterOrDotless(acute_letters, "\\'ed", arg)) return;
  if (WriteAccented(arg, 0x0301)) return;
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S(\\'b4))", g_field_separator);
  CloseOverstrike();
}

void CmdHatChar(int) {
  std::string arg;
  if (LetterOrDotless(hat_letters, "\\'ee", arg)) return;
  if (WriteAccented(arg, 0x0302)) return;
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S({\\f%d\\'24}))", g_field_separator, RtfFontNumber("MT Extra"));
  CloseOverstrike();
}

void CmdTildeChar(int) {
  std::string arg;
  if (LetterOrDotless(tilde_letters, nullptr, arg)) return;
  if (WriteAccented(arg, 0x0303)) return;
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S({\\f%d\\'25}))", g_field_separator, RtfFontNumber("MT Extra"));
  CloseOverstrike();
}

void CmdOaccentChar(int) {
  std::string arg;
  if (LetterOrDotless(ring_letters, "\\'ee", arg)) return;
  if (WriteAccented(arg, 0x030A)) return;
  // The ring cannot be drawn over another command's output.
  if (!arg.empty() && arg[0] == '\\') {
    diagnostics(1, "Cannot put \\r on '%s'", arg.c_str());
    return;
  }
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S(\\'b0))", g_field_separator);
  CloseOverstrike();
}

void CmdCedillaChar(int) {
  std::string arg;
  if (LetterOrDotless(cedilla_letters, nullptr, arg)) return;
  if (WriteAccented(arg, 0x0327)) return;
  OpenOverstrike(arg);
  fprintRTF("%c\\dn%d\\'b8)", g_field_separator, Size() / 4);
  CloseOverstrike();
}

void CmdMacronChar(int) {
  std::string arg;
  LetterOrDotless(nullptr, nullptr, arg);
  if (WriteAccented(arg, 0x0304)) return;
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S(\\'af))", g_field_separator);
  CloseOverstrike();
}

void CmdDotChar(int) {
  std::string arg;
  LetterOrDotless(nullptr, nullptr, arg);
  if (WriteAccented(arg, 0x0307)) return;
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S({\\f%d\\'26}))", g_field_separator, RtfFontNumber("MT Extra"));
  CloseOverstrike();
}

void CmdVecChar(int) {
  std::string arg;
  LetterOrDotless(nullptr, nullptr, arg);
  // Letters without ascender or capital height get the arrow lower.
  bool low = !arg.empty() && arg[0] != 0 && std::strchr("acegijmnopqrsuvwxyz", arg[0]) != nullptr;
  int size = Size();
  int up = low ? (3 * size) / 8 : (3 * size) / 4;
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S({\\up%d\\f%d\\'72}))", g_field_separator, up, RtfFontNumber("MT Extra"));
  CloseOverstrike();
}

void CmdBreveChar(int) {
  std::string arg;
  LetterOrDotless(nullptr, nullptr, arg);
  if (WriteAccented(arg, 0x0306)) return;
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S({\\up%d\\f%d \\\\(}))", g_field_separator, Size() / 2, RtfFontNumber("MT Extra"));
  CloseOverstrike();
}

void CmdUnderdotChar(int) {
  std::string arg;
  LetterOrDotless(nullptr, nullptr, arg);
  if (WriteAccented(arg, 0x0323)) return;
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S(\\dn%d\\'2e))", g_field_separator, FourTenths(Size()));
  CloseOverstrike();
}

void CmdHacekChar(int) {
  std::string arg;
  LetterOrDotless(nullptr, nullptr, arg);
  if (WriteAccented(arg, 0x030C)) return;
  OpenOverstrike(arg);
  fprintRTF("%c\\\\S({\\up%d\\f%d\\'da}))", g_field_separator, FourTenths(Size()), RtfFontNumber("Symbol"));
  CloseOverstrike();
}

void CmdUnderbarChar(int) {
  std::string arg;
  LetterOrDotless(nullptr, nullptr, arg);
  if (WriteAccented(arg, 0x0331)) return;
  if (arg.empty()) return;
  OpenOverstrike(arg);
  fprintRTF("%c_)", g_field_separator);
  CloseOverstrike();
}

void CmdDoubleAcuteChar(int) {
  std::string arg;
  LetterOrDotless(nullptr, nullptr, arg);
  if (WriteAccented(arg, 0x030B)) return;
  OpenOverstrike(arg);
  std::string mark;
  AppendRtfChar(&mark, 0x02DD, RtfMode::FieldInstruction);
  fprintRTF("%c\\\\S(%s))", g_field_separator, mark.c_str());
  CloseOverstrike();
}

void CmdOgonekChar(int) {
  std::string arg;
  LetterOrDotless(nullptr, nullptr, arg);
  if (WriteAccented(arg, 0x0328)) return;
  OpenOverstrike(arg);
  std::string mark;
  AppendRtfChar(&mark, 0x02DB, RtfMode::FieldInstruction);
  fprintRTF("%c\\dn%d%s)", g_field_separator, Size() / 4, mark.c_str());
  CloseOverstrike();
}

void CmdDotlessChar(int code) {
  StartText();
  fprintRTF("%s", code == DOTLESS_J ? "j" : "i");
}

void CmdChar(int) {
  char c = getNonSpace();
  if (c != '\'') {
    ungetTexChar(c);
    return;
  }
  // Three characters are taken as octal digits whatever they are, except that a
  // brace, a backslash or the end of the input ends the number early and stays in
  // the input, so that the group structure around \char survives.
  int v = 0, digits = 0;
  while (digits < 3) {
    char d = getTexChar();
    if (d == '{' || d == '}' || d == '\\' || d == 0) {
      ungetTexChar(d);
      break;
    }
    v = 8 * v + (d - '0');
    digits++;
  }
  if (digits == 0) return;
  StartText();
  // Beyond the 7-bit table only the low byte counts; it is looked up again so
  // that no control character reaches the RTF.
  if (v < 0 || v > 0177) v &= 0xFF;
  for (const OctalChar& o : octal_chars) {
    if (o.code == v) {
      if (o.symbol)
        fprintRTF("{\\f%d %s}", RtfFontNumber("Symbol"), o.rtf);
      else
        fprintRTF("%s", o.rtf);
      return;
    }
  }
  // Braces and the backslash go out escaped but are no groups for the font state.
  if (v == 0174)
    putRtfChar('\\');
  else if (v >= 0x80)
    fprintRTF("\\'%02x", v);
  else
    putRtfChar(static_cast<char>(v));
}

void CmdLogo(int code) {
  // The offsets follow the size of the text around the logo, and so does the logo:
  // a \plain here would reset it to the reader's default size and cancel the
  // surrounding bold or italic.
  int size = Size();
  StartText();
  fprintRTF("{");
  switch (code) {
    case LOGO_TEX: TeXlogo(size); break;
    case LOGO_LATEX: LaTeXlogo(size); break;
    case LOGO_SLITEX:
      fprintRTF("{\\scaps Sli}");
      TeXlogo(size);
      break;
    case LOGO_BIBTEX:
      fprintRTF("{\\scaps Bib}");
      TeXlogo(size);
      break;
    case LOGO_LATEXE:
      LaTeXlogo(size);
      fprintRTF("2{\\dn%d\\f%d e}", TexDrop(size), RtfFontNumber("Symbol"));
      break;
    case LOGO_AMSTEX:
      fprintRTF("{\\i AmS}-");
      TeXlogo(size);
      break;
    case LOGO_AMSLATEX:
      fprintRTF("{\\i AmS}-");
      LaTeXlogo(size);
      break;
    default: break;
  }
  fprintRTF("}");
}

void CmdFrenchAbbrev(int code) {
  static const char* const prefix[17] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "n",
                                         "n",     "N",     "N",     "1",     "2",     "3",     "4",     nullptr};
  static const char* const superscript[17] = {nullptr, "er", "re", "ers", "res", "e", "es", nullptr, "o",
                                              "os",    "o",  "os", "o",   "o",   "o", "o",  nullptr};
  if (code < FRENCH_IER || code > FRENCH_FUP || (superscript[code] == nullptr && code != FRENCH_FUP)) return;
  std::string arg;
  if (code == FRENCH_FUP) arg = getBraceParam();
  StartText();
  if (prefix[code] != nullptr) fprintRTF("%s", prefix[code]);
  float f = static_cast<float>(CurrentFontSize());
  if (f > 14) f = static_cast<float>(f * 0.75);
  int s = static_cast<int>(f + 0.45);
  int u = static_cast<int>(f * 0.3 + 0.45);
  fprintRTF("{\\fs%d\\up%d ", s, u);
  if (code == FRENCH_FUP)
    ConvertString(arg);
  else
    fprintRTF("%s", superscript[code]);
  fprintRTF("}");
}

void CmdCyrillicChar(int code) {
  if (code < 1 || code > 255) return;
  StartText();
  int n = CurrentCyrillicFontFamily();
  if (n < 0)
    fprintRTF("\\'%.2X", code);
  else
    fprintRTF("{\\f%d\\'%.2X}", n, code);
}

void CmdCyrillicStrChar(const std::string& hex) {
  if (hex.size() != 2) return;
  int n = CurrentCyrillicFontFamily();
  if (n < 0)
    fprintRTF("\\'%s", hex.c_str());
  else
    fprintRTF("{\\f%d\\'%s}", n, hex.c_str());
}

void CmdNonBreakSpace(int) { fprintRTF("\\~"); }
void CmdLdots(int) { fprintRTF("..."); }
namespace {

// The day of the conversion: SOURCE_DATE_EPOCH when it is set, so that the same
// input gives the same output (in UTC, as reproducible builds read it), else
// the local date of today.
std::tm ConversionDay() {
  std::time_t now = std::time(nullptr);
  std::tm day{};
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    errno = 0;
    long long seconds = std::strtoll(epoch, &end, 10);
    if (*end == '\0' && errno == 0 && seconds >= 0) {
      std::time_t t = static_cast<std::time_t>(seconds);
      if (gmtime_r(&t, &day) != nullptr) return day;
    }
    diagnostics(1, "SOURCE_DATE_EPOCH <%s> is not a count of seconds - today's date is used", epoch);
  }
  localtime_r(&now, &day);
  return day;
}

}  // namespace

std::string TodayText() {
  std::tm day = ConversionDay();
  std::optional<std::string> format = SearchRtfCmd("TODAY", CONFIG_LANGUAGE);
  std::optional<std::string> month = SearchRtfCmd("MONTH" + std::to_string(day.tm_mon + 1), CONFIG_LANGUAGE);
  if (!format || !month) return FormatString("%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  // <day>, <month> (its name) and <year> stand for the parts of the date.
  std::string text = *format;
  auto put = [&text](const std::string& field, std::string value) {
    // A value that ends in a command name (a Cyrillic month) must not eat the blank after it.
    size_t letters = value.size();
    while (letters > 0 && isalpha(static_cast<unsigned char>(value[letters - 1]))) letters--;
    if (letters > 0 && letters < value.size() && value[letters - 1] == '\\') value += "{}";
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
      text.replace(at, field.size(), value);
  };
  // A language may write a day its own way (French: the first of the month).
  std::optional<std::string> day_text = SearchRtfCmd("DAY" + std::to_string(day.tm_mday), CONFIG_LANGUAGE);
  put("<day>", day_text.value_or(std::to_string(day.tm_mday)));
  put("<month>", *month);
  put("<year>", std::to_string(day.tm_year + 1900));
  return text;
}

// Written as text: a date field would be dropped by some readers and filled by
// others with the day the file is opened.
void CmdToday(int) {
  StartText();
  ConvertString(TodayText());
}

// ---- German shorthands ----

void TranslateGerman() {
  char c = getTexChar();
  switch (c) {
    case 'a': fprintRTF("\\'e4"); break;
    case 'o': fprintRTF("\\'f6"); break;
    case 'u': fprintRTF("\\'fc"); break;
    case 's': fprintRTF("\\'df"); break;
    case 'A': fprintRTF("\\'c4"); break;
    case 'O': fprintRTF("\\'d6"); break;
    case 'U': fprintRTF("\\'dc"); break;
    case '`': fprintRTF("{\\'84}"); break;
    case '\'': fprintRTF("\\ldblquote "); break;
    case '"':
    case '-':
    case '<':
    case '>':
    case '|': break;
    default: fprintRTF("%c", c); break;
  }
}

void GermanPrint(int code) {
  switch (code) {
    case GERMAN_CK: fprintRTF("ck"); break;
    case GERMAN_GLQQ: fprintRTF("{\\'84}"); break;
    case GERMAN_GLQ: fprintRTF(","); break;
    case GERMAN_GRQ: fprintRTF("\\lquote "); break;
    case GERMAN_GRQQ: fprintRTF("\\ldblquote "); break;
    default: break;
  }
}
