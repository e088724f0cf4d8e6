// Verbatim text is written character by character in the typewriter font. Its
// 8-bit bytes go through the input encoding like any other text.

#include "text/verbatim.h"

#include <cctype>
#include <string>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/fonts.h"
#include "text/paragraphs.h"

namespace {

bool EndOfInput(char c) { return c == 0 && !StillSource(); }

void WriteVerbatimChar(char c) {
  if (static_cast<unsigned char>(c) >= 0x80)
    WriteRtfByte(c);  // converted for the input encoding
  else if (c == '\t')
    fprintRTF("\\tab ");
  else if (c != '\r')
    putRtfChar(c);
}

void WriteVerbatimText(const std::string& text, bool trace) {
  for (char c : text) {
    if (trace && g_verbosity_level >= 5) diagnostics(5, "Verbatim character <%c>", c);
    WriteVerbatimChar(c);
  }
}

// Copies verbatim text up to the delimiter d (consumed), or up to the end of its line,
// where LaTeX ends it too (the line feed stays to be converted), or of the input.
void WriteVerbatimUpTo(char d) {
  for (;;) {
    char c = getRawTexChar();
    if (EndOfInput(c)) {
      diagnostics(1, "Verbatim text is not closed by '%c' before the end of the input", d);
      return;
    }
    if (c == '\n') {
      ungetTexChar(c);
      diagnostics(1, "Verbatim text is not closed by '%c' on its line; it ends there", d);
      return;
    }
    if (c == d) return;
    WriteVerbatimChar(c);
  }
}

// The same for verbatim text in braces, which nest in it; the opening one is read.
void WriteBracedVerbatim() {
  int depth = 1;
  for (;;) {
    char c = getRawTexChar();
    if (EndOfInput(c) || c == '\n') {
      if (c == '\n') ungetTexChar(c);
      diagnostics(1, "Verbatim text is not closed by '}' on its line; it ends there");
      return;
    }
    if (c == '{') depth++;
    if (c == '}' && --depth == 0) return;
    WriteVerbatimChar(c);
  }
}

}  // namespace

void CmdVerb(int code) {
  SetTexMode(MODE_HORIZONTAL);
  fprintRTF("{\\b0\\i0\\scaps0\\f%d ", TexFontNumber("Typewriter"));
  char delimiter = 0;
  if (code == VERB_URL) {
    char c = getNonSpace();
    if (c == '{') {
      std::string text = getDelimitedText('{', '}', true);
      diagnostics(4, "CmdVerbatim \\url{%s}", text.c_str());
      WriteVerbatimText(text, false);
      fprintRTF("}");
      return;
    }
    delimiter = c;
  } else if (code >= VERB_LSTINLINE) {
    // \lstinline[options], \Verb[options] and \mintinline[options]{language}: the
    // settings and the language are not text.
    getBracketParam();
    if (code == VERB_MINTINLINE) getBraceParam();
    char c;
    do {
      c = getRawTexChar();
    } while (c == ' ');
    if (c == '{') {
      WriteBracedVerbatim();
      fprintRTF("}");
      return;
    }
    if (c == '\n') {
      ungetTexChar(c);
      diagnostics(1, "Verbatim text without a delimiter on its line");
    } else if (!EndOfInput(c)) {
      delimiter = c;
    }
  } else {
    char c;
    do {
      c = getRawTexChar();
    } while (!EndOfInput(c) && (c == ' ' || c == '*' || isalpha(static_cast<unsigned char>(c))));
    if (!EndOfInput(c)) delimiter = c;
  }
  if (delimiter != 0) WriteVerbatimUpTo(delimiter);
  fprintRTF("}");
}

void ConvertShortVerb(char delimiter) {
  // In a formula the text stays in the formula.
  if (GetTexMode() != MODE_MATH && GetTexMode() != MODE_DISPLAYMATH) SetTexMode(MODE_HORIZONTAL);
  fprintRTF("{\\b0\\i0\\scaps0\\f%d ", TexFontNumber("Typewriter"));
  WriteVerbatimUpTo(delimiter);
  fprintRTF("}");
}

void CmdShortVerb(int code) {
  // \MakeShortVerb*{\|} and fancyvrb's \DefineShortVerb[options]{\|}: a star and the
  // options change how the text looks, not where it ends.
  char c = getNonSpace();
  if (c != '*') ungetTexChar(c);
  getBracketParam();
  std::string arg = getBraceParam();
  char ch = arg.size() == 2 && arg[0] == '\\' ? arg[1] : arg.size() == 1 ? arg[0] : 0;
  if (arg.size() == 1 && arg[0] == '\\') {
    // getBraceParam reads \| unbraced as the backslash alone; the character follows.
    ch = getRawTexChar();
  }
  if (ch == 0 || !MayBeShortVerb(ch)) {
    diagnostics(1,
                "Short verbatim <%s> ignored: a letter, a digit, a brace, a backslash, a comment sign or a blank "
                "cannot delimit verbatim text",
                arg.c_str());
    return;
  }
  ConversionShortVerbs().Set(ch, code == SHORTVERB_MAKE);
  diagnostics(3, "Short verbatim '%c' %s", ch, code == SHORTVERB_MAKE ? "on" : "off");
}

void CmdVerbatim(int code) {
  int variant = code & ~ON;
  if (!(code & ON)) {
    diagnostics(4, "Exiting CmdVerbatim");
    CmdEndParagraph(0);
    return;
  }
  diagnostics(4, "Entering CmdVerbatim");
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  CmdStartParagraph(0);
  fprintRTF("\\pard\\ql\\b0\\i0\\scaps0\\f%d ", TexFontNumber("Typewriter"));
  const char* marker = variant == VERBATIM_FANCY     ? "\\end{Verbatim}"
                       : variant == VERBATIM_ALLTT   ? "\\end{alltt}"
                       : variant == VERBATIM_LISTING ? "\\end{lstlisting}"
                                                     : "\\end{verbatim}";
  std::string text = getTexUntil(marker, true);
  UpdateLineNumber(text);
  // Verbatim and lstlisting take their options in brackets right after \begin{...},
  // on the same line; they are settings, not text.
  if (variant == VERBATIM_FANCY || variant == VERBATIM_LISTING) {
    size_t open = text.find_first_not_of(" \t");
    size_t eol = text.find('\n');
    if (open != std::string::npos && text[open] == '[' && (eol == std::string::npos || open < eol)) {
      size_t close = text.find(']', open);
      if (close != std::string::npos && (eol == std::string::npos || close < eol)) text.erase(0, close + 1);
    }
  }
  // The line break after \begin{...} and the one before \end{...} end lines of the
  // source, not lines of the text.
  size_t b = 0, e = text.size();
  size_t eol = text.find('\n');
  if (eol != std::string::npos && text.find_first_not_of(" ") == eol) b = eol + 1;
  size_t last = text.find_last_of('\n');
  if (last != std::string::npos && last >= b && text.find_first_not_of(" ", last + 1) == std::string::npos) e = last;
  text = text.substr(b, e - b);
  if (variant == VERBATIM_ALLTT)
    ConvertAllttString(text);
  else
    WriteVerbatimText(text, true);
  ConvertString(std::string(marker));
}

void WriteVerbatimBlock(const std::string& text) {
  CmdEndParagraph(0);
  CmdIndent(1);
  CmdStartParagraph(0);
  fprintRTF("{\\pard\\ql\\b0\\i0\\scaps0\\f%d ", TexFontNumber("Typewriter"));
  WriteVerbatimText(text, false);
  CmdEndParagraph(0);
  fprintRTF("}");
}

void CmdDetokenize(int) {
  std::string text = getBraceParam();
  UpdateLineNumber(text);
  SetTexMode(MODE_HORIZONTAL);
  WriteVerbatimText(text, false);
}
