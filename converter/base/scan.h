#pragma once
// Finding where a group of LaTeX text ends, for the readers that look at text already
// in memory instead of reading it from the input.

#include <cstddef>
#include <string_view>

struct GroupScan {
  char open = '{';
  char close = '}';
  // A '%' ends the scan unfinished, escaped or not: the caller leaves text with
  // comments to a reader that drops them.
  bool stop_at_percent = false;
  // A brace right after \left or \right is a delimiter of a formula, not a group.
  bool left_right_delimiters = false;
};

// Whether the text ends in a command name of letters (an odd run of backslashes
// before them), which a letter written next would lengthen.
bool EndsInControlWord(std::string_view text);

// The index of the delimiter that closes a group whose text starts at `from` (its
// opening delimiter is before it), or npos when the text ends first. A backslash
// makes the character after it text, so "\}" closes nothing and "\\}" does.
size_t GroupCloseFrom(std::string_view text, size_t from, const GroupScan& how = {});

// The same for the group that opens at text[open].
inline size_t GroupClose(std::string_view text, size_t open, const GroupScan& how = {}) {
  return GroupCloseFrom(text, open + 1, how);
}

// The index of the ']' that ends an optional argument whose text starts at `from`: the
// first one outside braces (brackets do not nest, as LaTeX reads them), or npos when
// the text ends first. A backslash escapes as above; stop_at_percent as in GroupScan.
size_t OptionalCloseFrom(std::string_view text, size_t from, bool stop_at_percent = false);

// The characters that \MakeShortVerb and its kin made short verbatim: each one copies
// the text up to its next occurrence as it stands.
class ShortVerbChars {
 public:
  bool Has(char c) const { return on_[static_cast<unsigned char>(c)]; }
  bool Any() const { return count_ > 0; }
  void Set(char c, bool on);
  void Clear();

 private:
  bool on_[256] = {};
  int count_ = 0;
};

// The set the readers and scanners follow now: the conversion's own, unless a scope
// below has put another in its place.
ShortVerbChars& ShortVerbs();
// The conversion's set, whatever scope is open.
ShortVerbChars& ConversionShortVerbs();
// Puts another set in force for its lifetime: the section splitter's, which reads
// ahead of the conversion, or none at all where such a character keeps its plain
// meaning (a column format, where '|' is a rule).
class ShortVerbScope {
 public:
  explicit ShortVerbScope(ShortVerbChars* set);  // nullptr: no short verbatim
  ~ShortVerbScope();
  ShortVerbScope(const ShortVerbScope&) = delete;
  ShortVerbScope& operator=(const ShortVerbScope&) = delete;

 private:
  ShortVerbChars* saved_;
};
// For its lifetime no verbatim text is recognised at all, neither short verbatim nor
// \verb and its kin: the body of a definition is read as TeX reads it, as tokens whose
// braces count (\def\|{\leavevmode\verb|} is a definition, not verbatim text).
class PlainBracesScope {
 public:
  PlainBracesScope();
  ~PlainBracesScope();
  PlainBracesScope(const PlainBracesScope&) = delete;
  PlainBracesScope& operator=(const PlainBracesScope&) = delete;
};
// Whether a PlainBracesScope is open.
bool PlainBraces();
void ResetShortVerbs();
// Whether c may be made short verbatim: a letter, a digit, a brace, a backslash, a
// comment sign or a blank would take the document's own words or markup for
// delimiters of verbatim text.
bool MayBeShortVerb(char c);

// The commands whose argument is verbatim text: \verb, \verb*, \Verb, \Verb*,
// \lstinline and \mintinline (name without its backslash).
bool IsInlineVerbatimName(std::string_view name);
// The environments whose column format the first braced arguments after \begin{name}
// hold, and how many braced arguments come up to the format's.
int ColumnFormatArgument(std::string_view environment);

// Where the verbatim text that starts at text[at] ends: the index after its closing
// delimiter, for a short verbatim character or a backslash that starts one of the
// commands above. Verbatim text ends at its line's end when its delimiter does not
// come (the index of the line feed is returned), as LaTeX ends it. npos when nothing
// verbatim starts at text[at].
size_t InlineVerbatimEnd(std::string_view text, size_t at);
// Where the arguments of \begin{tabular} and its kin (or of \multicolumn) that start
// at text[at] end, up to and including the column format, in which a short verbatim
// character is plain; npos when text[at] starts none of them.
size_t ColumnFormatEnd(std::string_view text, size_t at);
// Both: the index after the verbatim text or column format that starts at text[at],
// or npos.
size_t UnreadTextEnd(std::string_view text, size_t at);
