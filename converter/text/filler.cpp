// Filler text. lipsum numbers its 150 paragraphs from 1 and prints 1 to 7 by default;
// a number beyond them prints nothing. blindtext repeats one paragraph.

#include "text/filler.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "base/diagnostics.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/filler_table.h"

namespace {

// A positive count from an optional argument, or the default.
int CountOf(const std::optional<std::string>& arg, int fallback) {
  if (!arg) return fallback;
  char* end = nullptr;
  long n = strtol(arg->c_str(), &end, 10);
  if (end == arg->c_str() || n < 1) return fallback;
  return n > 1000 ? 1000 : static_cast<int>(n);  // past this, the text only repeats
}

// An optional argument only when '[' comes next: the blank line after a command
// ends the paragraph and is not skipped in search of one.
std::optional<std::string> BracketHere() {
  char c = getTexChar();
  ungetTexChar(c);
  if (c != '[') return std::nullopt;
  return getBracketParam();
}

}  // namespace

void CmdFiller(int code) {
  if (code == FILLER_LIPSUM || code == FILLER_LIPSUM_STAR) {
    std::optional<std::string> range = BracketHere();
    BracketHere();  // a range of sentences: the whole paragraphs are given
    long from = 1, to = 7;
    if (range) {
      const char* s = range->c_str();
      char* end = nullptr;
      from = strtol(s, &end, 10);
      if (end == s) from = 1;
      to = from;
      if (*end == '-') {
        const char* rest = end + 1;
        to = strtol(rest, &end, 10);
        if (end == rest) to = kLipsumParagraphCount;
      }
    }
    if (from < 1) from = 1;
    if (to > kLipsumParagraphCount) to = kLipsumParagraphCount;
    if (from > to) {
      diagnostics(1, "\\lipsum[%s]: lipsum has paragraphs 1 to %d; nothing is printed", range ? range->c_str() : "",
                  kLipsumParagraphCount);
      return;
    }
    std::string text;
    for (long i = from; i <= to; i++) {
      text += kLipsumParagraphs[i - 1];
      if (i < to || code == FILLER_LIPSUM) text += "\n\n";
    }
    ConvertString(text);
    return;
  }
  int paragraphs = 1, copies = 1;
  if (code == FILLER_BLINDTEXT_LONG) {
    paragraphs = CountOf(BracketHere(), 5);
    copies = CountOf(BracketHere(), 1);
  } else {
    copies = CountOf(BracketHere(), 1);
  }
  std::string text;
  for (int p = 0; p < paragraphs; p++) {
    for (int c = 0; c < copies; c++) text += std::string(c ? " " : "") + kBlindtextParagraph;
    if (code == FILLER_BLINDTEXT_LONG) text += "\n\n";
  }
  ConvertString(text);
}
