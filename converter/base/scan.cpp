/*
 * Finds where a braced or bracketed group ends, stepping over text in which delimiters do not
 * count: inline verbatim commands, text between short verbatim characters, and column formats. The
 * group scanners ask UnreadTextEnd for the end of such a stretch and resume there; it tries
 * verbatim text first, then column formats. Which characters are short verbatim ones is shared
 * state behind g_short_verbs, swapped by scope objects and read by the scanners. Positions are
 * indexes into the text, with npos for no match.
 */
#include "base/scan.h"

namespace {

// The length tests keep at - 5 and at - 6 from wrapping below zero. In "\left(" the parenthesis is
// at 5, so the five bytes from 0 are compared.
bool AfterLeftOrRight(std::string_view text, size_t at) {
  return (at >= 5 && text.substr(at - 5, 5) == "\\left") || (at >= 6 && text.substr(at - 6, 6) == "\\right");
}

constexpr size_t npos = std::string_view::npos;

ShortVerbChars g_conversion_short_verbs;
ShortVerbChars g_no_short_verbs;
// Points at one of the two sets above or at a caller's set, and is not null, so readers need no
// check.
ShortVerbChars* g_short_verbs = &g_conversion_short_verbs;
int g_plain_braces = 0;  // open PlainBracesScopes

// Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61). Bytes of 0x80 and
// above fall outside the range whether char is signed or not.
bool IsLetter(char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// The index after the delimiter d that ends verbatim text from `from` on, or of the
// line feed that comes first, or the end of the text.
size_t VerbatimTo(std::string_view text, size_t from, char d) {
  for (size_t i = from; i < text.size(); i++) {
    if (text[i] == d) return i + 1;
    // The line feed itself is not consumed, so the caller's scan still sees it.
    if (text[i] == '\n') return i;
  }
  return text.size();
}

// As VerbatimTo for text in braces, which nest, from after the opening one.
size_t BracedVerbatimTo(std::string_view text, size_t from) {
  int depth = 1;
  for (size_t i = from; i < text.size(); i++) {
    if (text[i] == '\n') return i;
    if (text[i] == '{') depth++;
    if (text[i] == '}' && --depth == 0) return i + 1;
  }
  return text.size();
}

size_t SkipSpaces(std::string_view text, size_t i) {
  while (i < text.size() && text[i] == ' ') i++;
  return i;
}

// After an optional argument in brackets that starts at i (on its line), or i.
size_t SkipOptions(std::string_view text, size_t i) {
  // A bracket with no partner on its line is not an option; the index stays on it, and it can then
  // serve as the verbatim delimiter.
  if (i >= text.size() || text[i] != '[') return i;
  for (size_t j = i + 1; j < text.size() && text[j] != '\n'; j++)
    if (text[j] == ']') return j + 1;
  return i;
}

// Whether the command at text[at] (a backslash) may be one that UnreadTextEnd skips:
// most commands are told apart by their first letter.
bool MayStartUnreadText(std::string_view text, size_t at) {
  // A command that the skipping functions learn must have its first letter here too, or the group
  // scanners pass over it unseen. \begin matters only with short verbatim characters set, since
  // column formats are tried only then.
  if (at + 1 >= text.size()) return false;
  char n = text[at + 1];
  return n == 'v' || n == 'V' || n == 'l' || n == 'm' || (n == 'b' && g_short_verbs->Any());
}

}  // namespace

void ShortVerbChars::Set(char c, bool on) {
  bool& slot = on_[static_cast<unsigned char>(c)];
  // The count moves only when the slot changes, so switching a character on twice counts it once.
  if (slot != on) count_ += on ? 1 : -1;
  slot = on;
}

void ShortVerbChars::Clear() { *this = ShortVerbChars(); }

ShortVerbChars& ShortVerbs() { return *g_short_verbs; }
ShortVerbChars& ConversionShortVerbs() { return g_conversion_short_verbs; }

// A null set means no short verbatim characters. The old pointer comes back in the destructor, so
// scopes must end in reverse order, and a set passed in must outlive its scope.
ShortVerbScope::ShortVerbScope(ShortVerbChars* set) : saved_(g_short_verbs) {
  g_no_short_verbs.Clear();
  g_short_verbs = set ? set : &g_no_short_verbs;
}
ShortVerbScope::~ShortVerbScope() { g_short_verbs = saved_; }

// A count rather than a flag, so that the end of an inner scope leaves the outer one in force.
PlainBracesScope::PlainBracesScope() { g_plain_braces++; }
PlainBracesScope::~PlainBracesScope() { g_plain_braces--; }
bool PlainBraces() { return g_plain_braces > 0; }

// Call this with no scope open: a scope's destructor would afterwards put back its saved pointer
// or take the brace count below zero.
void ResetShortVerbs() {
  g_conversion_short_verbs.Clear();
  g_no_short_verbs.Clear();
  g_short_verbs = &g_conversion_short_verbs;
  g_plain_braces = 0;
}

bool MayBeShortVerb(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u > ' ' && u < 0x7f && !IsLetter(c) && !(c >= '0' && c <= '9') && c != '{' && c != '}' && c != '\\' &&
         c != '%';
}

bool IsInlineVerbatimName(std::string_view name) {
  return name == "verb" || name == "verb*" || name == "Verb" || name == "Verb*" || name == "lstinline" ||
         name == "mintinline";
}

// The result is the position of the format among the braced arguments, and so also how many groups
// to skip: tabular* has its width first, hence 2. Zero means there is no format.
int ColumnFormatArgument(std::string_view env) {
  if (env == "tabular" || env == "longtable" || env == "array" || env == "supertabular" || env == "xtabular" ||
      env == "longtable*" || env == "mpsupertabular")
    return 1;
  if (env == "tabular*" || env == "tabularx" || env == "tabulary" || env == "supertabular*" || env == "xtabular*")
    return 2;
  return 0;
}

// For "\verb|a|" at 0 the name ends at 5, the delimiter is the bar there, and the result is 8,
// just after the second bar.
size_t InlineVerbatimEnd(std::string_view text, size_t at) {
  if (at >= text.size() || PlainBraces()) return npos;
  char c = text[at];
  if (c != '\\') return ShortVerbs().Has(c) ? VerbatimTo(text, at + 1, c) : npos;
  size_t k = at + 1;
  while (k < text.size() && IsLetter(text[k])) k++;
  std::string_view name = text.substr(at + 1, k - at - 1);
  bool verb = name == "verb";
  if ((verb || name == "Verb") && k < text.size() && text[k] == '*') k++;
  if (!verb && name != "Verb" && name != "lstinline" && name != "mintinline") return npos;
  k = SkipSpaces(text, k);
  // \verb takes no options: a bracket after it is its delimiter.
  if (!verb) k = SkipSpaces(text, SkipOptions(text, k));
  if (name == "mintinline" && k < text.size() && text[k] == '{') {
    size_t close = text.find('}', k);
    k = close == npos ? text.size() : SkipSpaces(text, close + 1);
  }
  if (k >= text.size()) return text.size();
  char d = text[k];
  if (d == '\n') return k;
  // Only the other commands take nested braces; after \verb a '{' is a plain delimiter, ended by
  // the next '{'.
  if (d == '{' && !verb) return BracedVerbatimTo(text, k + 1);
  return VerbatimTo(text, k + 1, d);
}

size_t ColumnFormatEnd(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '\\') return npos;
  size_t k = at + 1;
  while (k < text.size() && IsLetter(text[k])) k++;
  std::string_view name = text.substr(at + 1, k - at - 1);
  int groups = 0;
  if (name == "multicolumn") {
    // The column count and the format; the cell's text, the third group, is left for the caller to
    // scan.
    groups = 2;
  } else if (name == "begin" && k < text.size() && text[k] == '{') {
    size_t close = text.find('}', k);
    if (close == npos) return npos;
    groups = ColumnFormatArgument(text.substr(k + 1, close - k - 1));
    k = close + 1;
  }
  if (groups == 0) return npos;
  // A bar in a format is a column rule even where it is also a short verbatim character, so the
  // set is emptied while the arguments are measured.
  ShortVerbScope plain(nullptr);
  while (groups > 0) {
    size_t j = k;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\n')) j++;
    if (j < text.size() && text[j] == '[') {
      size_t close = OptionalCloseFrom(text, j + 1);
      // Malformed arguments end the skip after the last complete one, so the result still lies
      // beyond the command.
      if (close == npos) break;
      k = close + 1;
      continue;
    }
    if (j >= text.size() || text[j] != '{') break;
    size_t close = GroupClose(text, j);
    if (close == npos) break;
    k = close + 1;
    groups--;
  }
  return k;
}

size_t UnreadTextEnd(std::string_view text, size_t at) {
  size_t end = InlineVerbatimEnd(text, at);
  if (end == npos && ShortVerbs().Any()) end = ColumnFormatEnd(text, at);
  return end;
}

size_t GroupCloseFrom(std::string_view text, size_t from, const GroupScan& how) {
  const ShortVerbChars& shorts = ShortVerbs();
  size_t depth = 1;
  for (size_t i = from; i < text.size(); i++) {
    char c = text[i];
    if (c == '\\') {
      // With stop_at_percent an escaped percent sign gives up as well as a bare one; one inside
      // skipped verbatim text does not.
      if (how.stop_at_percent && i + 1 < text.size() && text[i + 1] == '%') return std::string_view::npos;
      if (MayStartUnreadText(text, i)) {
        size_t end = UnreadTextEnd(text, i);
        if (end != npos) {
          // One less than the end, because the loop's increment follows.
          i = end - 1;
          continue;
        }
      }
      // The character after a backslash is passed over, so \{ and \} leave the depth alone.
      i++;
      continue;
    }
    if (c == '%' && how.stop_at_percent) return std::string_view::npos;
    // Verbatim text opens and closes no group; a character that delimits the group
    // itself keeps that meaning.
    if (shorts.Any() && c != how.open && c != how.close && shorts.Has(c)) {
      i = InlineVerbatimEnd(text, i) - 1;
      continue;
    }
    // The closing delimiter first, so that a group whose two delimiters are one
    // character ends at the next one.
    if (c == how.close) {
      // In a group of parentheses, those of "\left(x\right)" change no depth.
      if (how.left_right_delimiters && AfterLeftOrRight(text, i)) continue;
      if (--depth == 0) return i;
    } else if (c == how.open) {
      if (how.left_right_delimiters && AfterLeftOrRight(text, i)) continue;
      depth++;
    }
  }
  return std::string_view::npos;
}

// Brackets do not nest but braces shield them: from 1, "[a[b]c]" gives 4, while "[a{]}b]" gives 6.
size_t OptionalCloseFrom(std::string_view text, size_t from, bool stop_at_percent) {
  const ShortVerbChars& shorts = ShortVerbs();
  size_t braces = 0;
  for (size_t i = from; i < text.size(); i++) {
    char c = text[i];
    if (c == '\\' || (shorts.Any() && c != ']' && shorts.Has(c))) {
      if (c == '\\' && stop_at_percent && i + 1 < text.size() && text[i + 1] == '%') return std::string_view::npos;
      size_t end = c == '\\' && !MayStartUnreadText(text, i) ? npos : UnreadTextEnd(text, i);
      if (end != npos) {
        i = end - 1;
        continue;
      }
      if (c == '\\') i++;
    } else if (c == '%' && stop_at_percent) {
      return std::string_view::npos;
    } else if (c == '{') {
      braces++;
    } else if (c == '}') {
      // A stray closing brace closes nothing.
      if (braces > 0) braces--;
    } else if (c == ']' && braces == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool EndsInControlWord(std::string_view text) {
  size_t i = text.size();
  while (i > 0 && IsLetter(text[i - 1])) i--;
  if (i == text.size() || i == 0 || text[i - 1] != '\\') return false;
  size_t slashes = 0;
  while (i > 0 && text[i - 1] == '\\') {
    slashes++;
    i--;
  }
  // An odd run means the last backslash starts the word: "\alpha" qualifies, but in "\\alpha" the
  // two backslashes pair up and the letters are plain text.
  return slashes % 2 == 1;
}
