// The conversion loop: characters become RTF under the current TeX mode, a backslash
// hands over to the command reader, braces open and close groups.

#include "engine/convert.h"

#include <cctype>
#include <cstring>

#include "base/escape.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "base/util.h"
#include "config/cfg.h"
#include "defs/counters.h"
#include "defs/definitions.h"
#include "engine/commands.h"
#include "engine/direct.h"
#include "engine/ignore.h"
#include "graphics/drawings.h"
#include "input/parser.h"
#include "input/stack.h"
#include "math/equation.h"
#include "math/fields.h"
#include "text/chars.h"
#include "text/paragraphs.h"
#include "text/preamble.h"
#include "text/tabbing.h"
#include "text/tables.h"
#include "text/verbatim.h"

int g_TeX_mode = MODE_VERTICAL;
int ret = 0;
bool g_document_ended = false;

namespace {

const char TexModeName[6][25] = {"vertical", "internal vertical", "horizontal", "restricted horizontal",
                                 "math",     "displaymath"};

// Bytes that the loop writes as they are in horizontal mode: copied in runs.
struct PlainTable {
  bool plain[256] = {};
  PlainTable() {
    const char* special = "\\{} \n\t\r%~^_$&(),;-'`\".:!?<>";
    for (int c = 33; c < 127; c++) plain[c] = strchr(special, c) == nullptr;
  }
};
const PlainTable kPlain;

bool IsMath(int mode) { return mode == MODE_MATH || mode == MODE_DISPLAYMATH; }

// Text in a box stays in restricted horizontal mode, where blanks do not break.
void Horizontal() {
  if (g_TeX_mode != MODE_RESTRICTED_HORIZONTAL) SetTexMode(MODE_HORIZONTAL);
}
void HorizontalIfVertical() {
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
}

// Writes n copies of an RTF text.
void Repeat(const char* text, int n) {
  for (int i = 0; i < n; i++) fprintRTF("%s", text);
}

void WriteChar(char c) { WriteRtfByte(c); }

// Inside an EQ field the characters of the instruction's own syntax are escaped, by the
// escaper's rule; any other character is written as it is.
void WriteFieldTextChar(char c) {
  std::string rtf;
  if (g_processing_fields) AppendRtfChar(&rtf, static_cast<unsigned char>(c), RtfMode::FieldInstruction);
  if (rtf.size() > 1)
    WriteFixedRtf(rtf);
  else
    WriteChar(c);
}

// Re-opens the brace level around a tab field of a tabbing line.
void ReopenBraceLevel() {
  PopBrace();
  PushBrace();
}

// The punctuation rules of prose outside math, shared by the prose run and the
// character loop: the RTF for c given the characters before and after it, and whether
// that next character belongs to it ("!`" and "?`" are the inverted marks). rtf is
// nullptr for characters without such a rule.
struct Punctuation {
  const char* rtf;
  bool takes_next;
};

Punctuation ProsePunctuation(char c, char prev, char next) {
  switch (c) {
    case '.': return {next == ' ' && prev >= 'a' && prev <= 'z' ? ". " : ".", false};
    case ':': return {": ", false};
    case '!': return next == '`' ? Punctuation{"\\'a1 ", true} : Punctuation{"! ", false};
    case '?': return next == '`' ? Punctuation{"\\'bf ", true} : Punctuation{"? ", false};
    default: return {nullptr, false};
  }
}

// A blank or a line end in prose writes one blank, and none right after another.
bool BlankWritten(char prev) { return prev == ' ' || prev == '\n'; }

// Converts a run of prose from a string source in horizontal mode in one pass: letters,
// digits, blanks between words and the punctuation rules above, with exactly the
// output the character loop gives them. Anything else ends the run and is left to the
// loop, and so is a rule whose next character the reader would not give as it stands
// (a comment sign). Returns the last character taken (or cLast).
char ConvertProseRun(char cLast) {
  std::string_view t;
  size_t start;
  if (!PeekStringSource(&t, &start)) return cLast;
  const bool* plain = kPlain.plain;
  const bool fields = g_processing_fields != 0;
  const ShortVerbChars& shorts = ShortVerbs();
  const bool any_short = shorts.Any();
  const size_t n = t.size();
  size_t p = start, seg = start;  // seg: start of the stretch written as it stands
  char prev = cLast;
  int newlines = 0;
  // Writes the pending stretch up to p.
  auto flush = [&]() {
    if (p > seg) WritePlainRtf(t.data() + seg, p - seg);
    seg = p;
  };
  while (p < n) {
    unsigned char c = static_cast<unsigned char>(t[p]);
    // Short verbatim is the loop's to copy.
    if (any_short && shorts.Has(static_cast<char>(c))) break;
    if (plain[c] || (!fields && (c == ',' || c == ';' || c == '(' || c == ')'))) {
      prev = static_cast<char>(c);
      p++;
      continue;
    }
    char next = p + 1 < n ? t[p + 1] : 0;
    if (c == ' ') {
      if (BlankWritten(prev)) break;
      p++;
    } else if (c == '\n') {
      // A line end between words is a blank; a blank line or anything unusual after
      // it is left to the loop.
      if (!plain[static_cast<unsigned char>(next)]) break;
      flush();
      p++;
      seg = p;
      if (!BlankWritten(prev)) WritePlainRtf(" ", 1);
      newlines++;
    } else {
      Punctuation rule = ProsePunctuation(static_cast<char>(c), prev, next);
      if (!rule.rtf || rule.takes_next || next == '%') break;
      flush();
      p++;
      seg = p;
      WriteRtfText(rule.rtf, strlen(rule.rtf));
    }
    prev = static_cast<char>(c);
  }
  if (p == start) return cLast;
  flush();
  AdvanceStringSource(p - start, newlines);
  if (g_verbosity_level >= 5)
    diagnostics(5, "Converted a run of %zu characters mode = %d ret = %d level = %d", p - start, g_TeX_mode, ret,
                RecursionLevel);
  return prev;
}

}  // namespace

void ResetConvert() {
  g_TeX_mode = MODE_VERTICAL;
  ret = 0;
  g_document_ended = false;
}

void CloseGroup() { ret = RecursionLevel - PopBrace(); }

void SetTexMode(int mode) {
  if (mode == g_TeX_mode) return;
  if (mode >= 0 && mode <= 5 && g_verbosity_level >= 4) diagnostics(4, "TeX mode now %s", TexModeName[mode]);
  if (g_TeX_mode == MODE_VERTICAL && mode == MODE_HORIZONTAL) {
    g_TeX_mode = mode;
    CmdStartParagraph(0);
  }
  g_TeX_mode = mode;
}

int GetTexMode() { return g_TeX_mode; }

void Convert() {
  if (g_verbosity_level >= 3) diagnostics(3, "Entering Convert ret = %d", ret);
  RecursionLevel++;
  PushLevels();
  char cLast = 0;
  for (;;) {
    if (g_TeX_mode == MODE_HORIZONTAL && g_text_runs) cLast = ConvertProseRun(cLast);
    char c = getTexChar();
    if (c == 0) {
      RecursionLevel--;
      DropLevelsAbove(RecursionLevel);
      if (g_verbosity_level >= 5) diagnostics(5, "Exiting Convert via exhaustion ret = %d", ret);
      return;
    }
    int mode = GetTexMode();
    if (g_verbosity_level >= 5) {
      if (c == '\n')
        diagnostics(5, "Current character is '\\n' mode = %d ret = %d level = %d", mode, ret, RecursionLevel);
      else
        diagnostics(5, "Current character is '%c' mode = %d ret = %d level = %d", c, mode, ret, RecursionLevel);
    }
    bool math = IsMath(mode);
    if (ShortVerbs().Any() && ShortVerbs().Has(c)) {
      ConvertShortVerb(c);
      cLast = c;
      continue;
    }
    char next;
    switch (c) {
      case '\\':
        PushLevels();
        TranslateCommand();
        CleanStack();
        if (g_document_ended) {
          RecursionLevel--;
          DropLevelsAbove(RecursionLevel);
          return;
        }
        if (ret > 0) {
          diagnostics(5, "Exiting Convert via TranslateCommand ret = %d level = %d", ret, RecursionLevel);
          ret--;
          RecursionLevel--;
          DropLevelsAbove(RecursionLevel);
          return;
        }
        break;
      case '{':
        CleanStack();
        PushBrace();
        WriteFixedRtf("{");
        break;
      case '}':
        CleanStack();
        // LaTeX drops an extra '}' with an error and typesets on; so does this.
        if (BraceClosesNoGroup()) {
          diagnostics(1, "Unmatched '}' on line %d dropped", CurrentLineNumber());
          break;
        }
        CloseGroup();
        WriteFixedRtf("}");
        if (ret > 0) {
          diagnostics(5, "Exiting Convert via '}' ret = %d level = %d", ret, RecursionLevel);
          ret--;
          RecursionLevel--;
          DropLevelsAbove(RecursionLevel);
          return;
        }
        break;
      case ' ':
        if (math || mode == MODE_VERTICAL) continue;  // cLast keeps its value
        if (!BlankWritten(cLast)) {
          if (mode == MODE_RESTRICTED_HORIZONTAL)
            WriteFixedRtf("\\~");
          else
            WriteRtfByte(' ');
        }
        break;
      case '\n':
        if (math) {
          ungetTexChar(getNonBlank());
          break;
        }
        next = getNonSpace();
        if (next == '\n') {
          CmdEndParagraph(0);
          ungetTexChar(getNonBlank());
        } else {
          ungetTexChar(next);
          // cLast is never a line end here: the character after one is not.
          if (mode != MODE_VERTICAL && !BlankWritten(cLast)) WriteFixedRtf(" ");
        }
        break;
      case '\t':
        diagnostics(1, "This should not happen, ignoring \\t");
        c = ' ';
        break;
      case '\r':
        diagnostics(1, "This should not happen, ignoring \\r");
        c = ' ';
        break;
      case '%':
        diagnostics(1, "This should not happen, ignoring %%");
        c = ' ';
        break;
      case '~': WriteFixedRtf("\\~"); break;
      case '^': CmdSuperscript(0); break;
      case '_': CmdSubscript(0); break;
      case '$':
        next = getTexChar();
        diagnostics(5, "Processing $, next char <%c>", next);
        if (mode == MODE_MATH) {
          ungetTexChar(next);
          CmdEquation(EQ_DOLLAR | ON);
        } else if (next == '$') {
          CmdEquation(EQ_DOUBLE_DOLLAR | ON);
        } else {
          ungetTexChar(next);
          CmdEquation(EQ_DOLLAR | ON);
        }
        break;
      case '&':
        if (g_processing_arrays) {
          WriteChar(g_field_separator);
        } else if (math) {
          WriteFixedRtf("\\tab ");
          g_equation_column++;
        } else if (g_processing_tabular) {
          actCol++;
          fprintRTF("\\cell\\pard\\intbl\\q%c ", ColumnAlignment(actCol));
        } else {
          WriteFixedRtf("&");
        }
        break;
      case '(':
      case ')':
      case ',':
      case ';': WriteFieldTextChar(c); break;
      case '-':
        if (math) {
          WriteFixedRtf("-");
        } else {
          Horizontal();
          int n = 1 + getSameChar('-');
          if (n == 1)
            WriteFixedRtf("-");
          else if (n == 2)
            WriteFixedRtf("\\endash ");
          else if (n == 3)
            WriteFixedRtf("\\emdash ");
          else
            Repeat("-", n);
        }
        break;
      case '\'':
        if (math) {
          WriteFixedRtf("'");
        } else {
          Horizontal();
          int n = 1 + getSameChar('\'');
          if (n == 2)
            WriteFixedRtf("\\rdblquote ");
          else
            Repeat("\\rquote ", n);
        }
        break;
      case '`': {
        Horizontal();
        int n = 1 + getSameChar('`');
        if (n == 2)
          WriteFixedRtf("\\ldblquote ");
        else
          Repeat("\\lquote ", n);
        break;
      }
      case '"':
        Horizontal();
        if (GermanMode)
          TranslateGerman();
        else
          fprintRTF("\"");
        break;
      case '.':
      case ':':
      case '!':
      case '?': {
        // In math the marks are written as they are; '?' has no math case.
        if (math && c != '?') {
          WriteRtfByte(c);
          break;
        }
        Horizontal();
        // ':' needs no look-ahead, and reads none.
        next = c == ':' ? 0 : getTexChar();
        Punctuation rule = ProsePunctuation(c, cLast, next);
        WriteRtfText(rule.rtf, strlen(rule.rtf));
        if (!rule.takes_next) ungetTexChar(next);
        break;
      }
      case '<':
      case '>':
        if (math) {
          WriteChar(c);
          break;
        }
        if (mode == MODE_VERTICAL) Horizontal();
        if (GetTexMode() == MODE_HORIZONTAL && FrenchMode) {
          next = getTexChar();
          if (next == c) {
            fprintRTF(c == '<' ? "\\'ab" : "\\'bb");
          } else {
            ungetTexChar(next);
            WriteChar(c);
          }
        } else {
          WriteChar(c);
        }
        break;
      default:
        if (math) {
          if (IsAsciiLetter(c) && !MathLettersUpright()) {
            const char italic[] = {'{', '\\', 'i', ' ', c, '}'};
            WriteRtfText(italic, sizeof italic);
          } else
            WriteChar(c);
        } else {
          Horizontal();
          WriteChar(c);
        }
        break;
    }
    cLast = c;
  }
}

namespace {
// A formula's one-letter or one-digit argument (the 1 and 2 of \frac{1}{2}) written as
// the conversion loop writes it, without a source of its own for it.
bool ConvertMathCharacter(const std::string& text) {
  if (text.size() != 1 || g_verbosity_level >= 3 || g_document_ended) return false;
  char c = text[0];
  bool letter = IsAsciiLetter(c);
  if (!letter && !(c >= '0' && c <= '9')) return false;
  if (!IsMath(GetTexMode()) || !ReadOneCharacterString(c)) return false;
  CleanStack();
  if (letter && !MathLettersUpright()) {
    const char italic[] = {'{', '\\', 'i', ' ', c, '}'};
    WriteRtfText(italic, sizeof italic);
  } else {
    WriteChar(c);
  }
  return true;
}
}  // namespace

void ConvertString(const std::string& text) {
  if (ConvertMathCharacter(text)) return;
  if (g_verbosity_level >= 4) {
    std::string shown = text.size() < 250 ? text : text.substr(0, 125) + "\n...\n" + text.substr(text.size() - 125);
    PushSource(std::nullopt, std::string_view(text));
    diagnostics(4, "Entering Convert() from StringConvert()\n******\n%s\n*****", shown.c_str());
  } else {
    PushSource(std::nullopt, std::string_view(text));
  }
  int depth = SourceDepth();
  while (StillSource() && !g_document_ended) Convert();
  while (SourceDepth() >= depth) PopSource();
  diagnostics(4, "Exiting Convert() from StringConvert()");
}

void ConvertString(std::string&& text) {
  if (ConvertMathCharacter(text)) return;
  // Every formula argument comes through here: its traces cost nothing unless shown.
  if (g_verbosity_level >= 4) diagnostics(4, "Entering Convert() from StringConvert() (%zu characters)", text.size());
  PushSourceOwned(std::move(text));
  int depth = SourceDepth();
  while (StillSource() && !g_document_ended) Convert();
  while (SourceDepth() >= depth) PopSource();
  if (g_verbosity_level >= 4) diagnostics(4, "Exiting Convert() from StringConvert()");
}

void ConvertString(const std::optional<std::string>& text) {
  if (text) ConvertString(*text);
}

void ConvertString(const char* text) {
  if (text) ConvertString(std::string(text));
}

void ConvertBabelName(const char* name) {
  // A copy, since converting may read another language file into the slot.
  // Some languages title a book's parts otherwise than an article's (BOOKCONTENTSNAME).
  std::optional<std::string> term;
  if (HasChapters()) term = SearchRtfCmd(std::string("BOOK") + name, CONFIG_LANGUAGE);
  if (!term) term = SearchRtfCmd(name, CONFIG_LANGUAGE);
  if (term) ConvertString(term->c_str());
}

void ConvertAllttString(const std::optional<std::string>& text) {
  if (!text) return;
  diagnostics(4, "Entering Convert() from StringAllttConvert()");
  PushSource(std::nullopt, std::string_view(*text));
  int depth = SourceDepth();
  while (StillSource() && !g_document_ended) {
    char c = getRawTexChar();
    if (c == '{') {
      PushBrace();
      WriteFixedRtf("{");
    } else if (c == '}') {
      if (BraceClosesNoGroup()) {
        diagnostics(1, "Unmatched '}' on line %d dropped", CurrentLineNumber());
        continue;
      }
      CloseGroup();
      WriteFixedRtf("}");
    } else if (c == '\\') {
      PushLevels();
      TranslateCommand();
      CleanStack();
    } else if (c != 0) {
      putRtfChar(c);
    }
  }
  while (SourceDepth() >= depth) PopSource();
  diagnostics(4, "Exiting Convert() from StringAllttConvert()");
}

namespace {

// LaTeX's kernel helpers that bibliographies and packages build on, as LaTeX expands them.
bool KernelHelper(const std::string& name) {
  if (name == "firstoftwo" || name == "secondoftwo") {
    std::string first = getBraceParam();
    std::string second = getBraceParam();
    ConvertString(name == "firstoftwo" ? first : second);
  } else if (name == "firstofone") {
    ConvertString(getBraceParam());
  } else if (name == "gobble") {
    getBraceParam();
  } else if (name == "gobbletwo") {
    getBraceParam();
    getBraceParam();
  } else if (name != "empty") {
    return false;
  }
  return true;
}

}  // namespace

int TranslateCommand() {
  char c = getTexChar();
  int mode = GetTexMode();
  if (g_verbosity_level >= 5) diagnostics(5, "Beginning TranslateCommand() \\%c", c);

  switch (c) {
    case '\n': {
      // A backslash that ends a line is a control space, as in TeX; at the end of
      // the input it stands for nothing.
      char d = getTexChar();
      ungetTexChar(d);
      if (d == 0) return 1;
      [[fallthrough]];
    }
    case ' ':
      HorizontalIfVertical();
      WriteFixedRtf(" ");
      skipSpaces();
      return 1;
    case '!':
    case '/': CmdIgnore(0); return 1;
    case '@': {
      // \@ alone is a spacing factor. Letters right after it are one of LaTeX's
      // internals, met where a document says \makeatletter: the stored title, author
      // and date are written; any other is dropped whole, so that its name does not
      // turn into text.
      std::string name;
      char d = getRawTexChar();
      while (isalpha(static_cast<unsigned char>(d)) || (d == '@' && AtIsLetter())) {
        name.push_back(d);
        d = getRawTexChar();
      }
      // \@x@y called by a package's command is one name, as it was defined.
      if (d == '@' && !name.empty() && maybeDefinition("@" + name + "@", name.size() + 2)) {
        std::string more;
        while (isalpha(static_cast<unsigned char>(d)) || d == '@') {
          more.push_back(d);
          d = getRawTexChar();
        }
        if (existsDefinition("@" + name + more) >= 0) {
          name += more;
        } else {
          ungetTexChar(d);
          for (size_t i = more.size(); i-- > 1;) ungetTexChar(more[i]);
          d = '@';
        }
      }
      ungetTexChar(d);
      if (name.empty()) return 1;
      skipSpaces();
      if (existsDefinition("@" + name) >= 0) {
        CallCommandFunc("@" + name);
        return 1;
      }
      if (KernelHelper(name)) return 1;
      if (name == "title" || name == "author" || name == "date") {
        HorizontalIfVertical();
        CmdTitlePart(name == "title" ? TITLE_TITLE : name == "author" ? TITLE_AUTHOR : TITLE_DATE);
      } else {
        diagnostics(2, "LaTeX internal \\@%s dropped", name.c_str());
      }
      return 1;
    }
    case '"':
      HorizontalIfVertical();
      CmdUmlauteChar(0);
      return 1;
    case '#':
    case '$':
    case '&':
    case '_':
      HorizontalIfVertical();
      WriteChar(c);
      return 1;
    case '%':
      HorizontalIfVertical();
      fprintRTF("%%");
      return 1;
    case '{':
      HorizontalIfVertical();
      WriteFixedRtf("\\{");
      return 1;
    case '}':
      HorizontalIfVertical();
      WriteFixedRtf("\\}");
      return 1;
    case '\'':
      HorizontalIfVertical();
      if (g_processing_tabbing)
        ReopenBraceLevel();
      else
        CmdRApostrophChar(0);
      return 1;
    case '`':
      HorizontalIfVertical();
      if (g_processing_tabbing)
        ReopenBraceLevel();
      else
        CmdLApostrophChar(0);
      return 1;
    case '(': CmdEquation(EQ_PAREN | ON); return 1;
    case '[': CmdEquation(EQ_BRACKET | ON); return 1;
    case ')': CmdEquation(EQ_PAREN_CLOSE); return 1;
    case ']': CmdEquation(EQ_BRACKET_CLOSE); return 1;
    case '+':
    case '<':
      HorizontalIfVertical();
      if (g_processing_tabbing) ReopenBraceLevel();
      return 1;
    case '-':
      HorizontalIfVertical();
      if (g_processing_tabbing)
        ReopenBraceLevel();
      else
        WriteFixedRtf("\\-");
      return 1;
    case '=':
      HorizontalIfVertical();
      if (g_processing_tabbing) {
        PopBrace();
        CmdTabset();
        PushBrace();
      } else {
        CmdMacronChar(0);
      }
      return 1;
    case '>':
      HorizontalIfVertical();
      if (g_processing_tabbing) {
        PopBrace();
        CmdTabjump();
        PushBrace();
      } else {
        CmdSpace(0.5f);
      }
      return 1;
    case ',':
      HorizontalIfVertical();
      CmdSpace(0.33f);
      return 1;
    case ';':
      HorizontalIfVertical();
      CmdSpace(0.75f);
      return 1;
    case '.':
      HorizontalIfVertical();
      CmdDotChar(0);
      return 1;
    case '3':
      HorizontalIfVertical();
      WriteFixedRtf("{\\'df}");
      return 1;
    case '\\': CmdSlashSlash(0); return 1;
    case '^':
      HorizontalIfVertical();
      CmdHatChar(0);
      return 1;
    case '~':
      HorizontalIfVertical();
      CmdTildeChar(0);
      return 1;
    default: break;
  }
  (void)mode;

  std::string name;
  bool at_letter = AtIsLetter();
  while (IsAsciiLetter(c) || c == '*' || (c == '@' && at_letter)) {
    name.push_back(c);
    // The rest of the name is taken in one piece from a string source.
    std::string_view rest;
    size_t at = 0;
    if (PeekStringSource(&rest, &at)) {
      size_t end = at;
      while (end < rest.size() && (IsAsciiLetter(rest[end]) || rest[end] == '*' || (rest[end] == '@' && at_letter)))
        end++;
      if (end > at && TakeStringSource(end - at, true)) name.append(rest.data() + at, end - at);
    }
    c = getRawTexChar();
  }
  // \x@y called by a package's command is one name, as it was defined.
  if (c == '@' && !name.empty() && maybeDefinition(name + "@", name.size() + 1)) {
    std::string more;
    char d = c;
    while (IsAsciiLetter(d) || d == '@') {
      more.push_back(d);
      d = getRawTexChar();
    }
    if (existsDefinition(name + more) >= 0) {
      name += more;
      c = d;
    } else {
      ungetTexChar(d);
      for (size_t i = more.size(); i-- > 1;) ungetTexChar(more[i]);
    }
  }
  if (c == '%') {
    ungetTexChar(c);
    c = getTexChar();
  }
  // Spaces after a name belong to it, and so does one newline: a blank line right
  // after a command name still ends the paragraph.
  bool newline_seen = false;
  while (c == ' ' || (c == '\n' && !newline_seen)) {
    if (c == '\n') newline_seen = true;
    c = getTexChar();
  }
  ungetTexChar(c);

  if (g_verbosity_level >= 5) diagnostics(5, "TranslateCommand() <%s>", name.c_str());
  if (name.empty()) return 0;

  std::string_view word = name;
  if (word == "begin") {
    WriteFixedRtf("{");
    PushBrace();
    MarkEnvironmentBrace();
  }
  if (CallCommandFunc(name)) {
    if (word == "end") {
      CloseGroup();
      WriteFixedRtf("}");
    }
    return 1;
  }
  if (TryDrawingCommand(name)) return 1;
  if (TryDirectConvert(name, fRtf)) return 1;
  if (TryVariableIgnore(name)) return 1;
  // \thec of a counter c: its printed number.
  if (name.size() > 3 && name.compare(0, 3, "the") == 0 && existsCounter(name.substr(3))) {
    HorizontalIfVertical();
    return WriteTheCounter(name) ? 1 : 0;
  }
  diagnostics(1, "Command \\%s not found - ignored", name.c_str());
  return 0;
}
