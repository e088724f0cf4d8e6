// biblatex's citations and bibliography. The entries come from biber's data; each
// citation links to its entry's bookmark, which encloses the label in the numeric and
// alphabetic styles (so a REF field shows it) and is empty in the others.

#include "refs/biblatex_cite.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/util.h"
#include "defs/lengths.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "refs/biblatex.h"
#include "refs/biblio.h"
#include "refs/notes.h"
#include "refs/xref.h"
#include "text/paragraphs.h"
#include "text/sections.h"
#include "text/skips.h"

namespace {

bool active = false;
// Set before the .bbl is asked for, so the data is requested once per document even when there is
// none; ResetBiblatexCite clears it.
bool loaded = false;
BiblatexSettings settings;
// Find and Section hand out pointers into these vectors, so no such pointer may be kept across
// ReadBiblatexData or ResetBiblatexCite, which replace or empty them.
std::vector<BblSection> sections;
// key -> (section index, entry index) for the lookups of citations.
std::vector<std::unordered_map<std::string, size_t>> index_by_section;
int refsection = 0;  // the document's current reference section
int refsegment = 0;
// Filled by MarkCited with emplace, which leaves an existing value alone: a key cited in segment 1
// and again in segment 3 stays with 1. The segment= filter of Selected relies on this.
std::unordered_map<std::string, int> first_segment;  // the segment a key was first cited in
std::set<std::string> cited;                         // verbose: cited once already
std::set<std::string> warned;
std::map<std::string, std::set<std::string>> categories;
std::map<std::string, std::string> headings;  // \defbibheading name -> code
// Whether the citation just written ends in an abbreviation's point, which takes the
// place of a full stop after the command.
bool ends_with_point = false;
// CmdBiblatexCite sets this before the citation and clears it afterwards, so it holds for one
// command. WriteWork and the author-year branch of WriteGroupBody read it instead of getting it as
// a parameter.
bool names_omitted = false;  // \parencite*: the year (or title) without the names

BblSection* Section(int number) {
  for (BblSection& s : sections)
    if (s.number == number) return &s;
  return nullptr;
}

// The current reference section is searched first, then all sections in file order, so a key that
// is listed only in another section still resolves. Null means that no section has the key, and
// callers then write it with WriteMissing or skip it.
const BblEntry* Find(const std::string& key) {
  for (size_t i = 0; i < sections.size(); i++) {
    if (sections[i].number != refsection) continue;
    auto it = index_by_section[i].find(key);
    if (it != index_by_section[i].end()) return &sections[i].entries[it->second];
  }
  for (size_t i = 0; i < sections.size(); i++) {
    auto it = index_by_section[i].find(key);
    if (it != index_by_section[i].end()) return &sections[i].entries[it->second];
  }
  return nullptr;
}

// Where a key stands in the bibliography of its section; keys not there come last.
size_t Position(const std::string& key) {
  // The entry's address tells which section's vector holds it, and its distance from the front is
  // the place. The value for an unknown key, npos, is the largest size_t, which is what sorts such
  // keys to the end.
  const BblEntry* e = Find(key);
  if (!e) return std::string::npos;
  for (const BblSection& s : sections)
    if (!s.entries.empty() && e >= &s.entries.front() && e <= &s.entries.back())
      return static_cast<size_t>(e - &s.entries.front());
  return std::string::npos;
}

bool Numbered() { return settings.label != BibLabel::None; }

void Convert(const std::string& s) { ConvertString(s); }

// A missing argument and one of blanks alone both give an empty string, so callers need just one
// test for "nothing there".
std::string Trimmed(const std::optional<std::string>& s) {
  if (!s) return "";
  size_t b = s->find_first_not_of(" \n\r\t");
  if (b == std::string::npos) return "";
  size_t e = s->find_last_not_of(" \n\r\t");
  return s->substr(b, e - b + 1);
}

std::string Capitalised(std::string s) {
  // Only an ASCII letter is changed. A note that begins with a command's backslash, a brace or an
  // accented letter stays as it is.
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// A key that is not in the .bbl: its name in bold, as biblatex prints it, and one warning.
void WriteMissing(const std::string& key) {
  // insert reports true the first time a key is added, so a key cited ten times gives ten bold
  // names in the text but one warning.
  if (warned.insert(key).second)
    diagnostics(1, "No entry for the citation <%s> in the .bbl file: its key is written", key.c_str());
  fprintRTF("{\\b ");
  WriteRtfEscaped(key, RtfMode::Text);
  fprintRTF("}");
  ends_with_point = false;
}

bool EndsWithPoint(const std::string& text) {
  size_t n = text.size();
  // The spacing mark \@ may follow the point and prints nothing, so it is skipped before the test:
  // for "et al.\@" n drops from 8 to 6 and text[5] is the point.
  if (n >= 2 && text.compare(n - 2, 2, "\\@") == 0) n -= 2;
  return n && text[n - 1] == '.';
}

// Writes LaTeX text as a link to the entry's bookmark and records how it ended. Empty text writes
// no link and leaves ends_with_point as the text before it set it.
void Link(const std::string& key, const std::string& text) {
  if (text.empty()) return;
  WriteInternalLink(CitationBookmarkName(key), Convert, text);
  ends_with_point = EndsWithPoint(text);
}

void WriteLabel(const BblEntry& e) {
  std::string label = CiteLabel(e, settings);
  // A set's member is cited as the set, unless its letter tells it apart.
  WriteCitationField(e.set_index && !settings.subentry ? e.inset : e.key, label, false);
  ends_with_point = false;
}

struct Group {
  std::optional<std::string> pre, post;
  std::vector<std::string> keys;
};

std::vector<std::string> Keys(const std::string& list) {
  std::vector<std::string> keys;
  for (const std::string& k : SplitAt(list, ',')) {
    // Blanks around a key are dropped and empty items skipped, so "a, ,b," gives the two keys a
    // and b.
    std::string key = Trimmed(k);
    if (!key.empty()) keys.push_back(key);
  }
  return keys;
}

void WritePre(const std::optional<std::string>& pre, bool capital) {
  std::string p = Trimmed(pre);
  if (p.empty()) return;
  ConvertString(capital ? Capitalised(p) : p);
  fprintRTF(" ");
}

bool WritePost(const std::optional<std::string>& post, const char* before = ", ") {
  // The postnote goes through PostnoteText before it is written, so page numbers get their prefix
  // here. With no note the function writes nothing, not even the separator, and ends_with_point
  // keeps the state left by the last work.
  std::string p = PostnoteText(Trimmed(post), settings);
  if (p.empty()) return false;
  fprintRTF("%s", before);
  ConvertString(p);
  ends_with_point = EndsWithPoint(p);
  return true;
}

void MarkCited(const std::string& key) {
  // emplace does not overwrite, so later citations leave the first segment in place. The verbose
  // style must test cited before this runs, or the first citation would already look like a
  // repeated one.
  first_segment.emplace(key, refsegment);
  cited.insert(key);
}

// Numbers of a numeric-comp citation: sorted, and three or more in a row as a range.
void WriteCompressed(std::vector<const BblEntry*> entries) {
  // The vector was taken by value, so sorting it leaves the caller's order alone.
  std::sort(entries.begin(), entries.end(), [](const BblEntry* a, const BblEntry* b) { return a->number < b->number; });
  for (size_t i = 0; i < entries.size();) {
    size_t j = i;
    while (j + 1 < entries.size() && entries[j + 1]->number == entries[j]->number + 1) j++;
    if (i) fprintRTF(", ");
    WriteLabel(*entries[i]);
    // Numbers 1, 2, 3, 5 give j = 2 for i = 0, so 1 and 3 are written with a dash and i moves on
    // to 5. For 4, 5 the run is too short: 4 is written, i advances by one, and 5 follows after a
    // comma. An equal number is not a successor and ends a run.
    if (j >= i + 2) {
      fprintRTF("\\endash ");
      WriteLabel(*entries[j]);
      i = j + 1;
    } else {
      i++;
    }
  }
}

// The verbose style's full citation: the entry as the bibliography prints it, with
// the names in their natural order and no final point.
bool inside_parens = false;  // a parenthetical citation is being written

std::string FullText(const BblEntry& e) {
  // A copy, because in_parens applies to this one entry; the shared settings must not keep it
  // after the citation.
  BiblatexSettings s = settings;
  s.in_parens = inside_parens;
  std::string text = BiblatexEntryText(e, s, EntryForm::Full, nullptr);
  // The entry's closing point, unless it is an abbreviation's.
  if (!text.empty() && text.back() == '.' && !(text.size() >= 3 && text.compare(text.size() - 3, 2, "\\@") == 0))
    text.pop_back();
  return text;
}

std::string ShortAuthorTitle(const BblEntry& e, bool capital) {
  std::string names = CiteNames(e, settings, capital);
  std::string title = CiteTitle(e, false);
  // An entry without names gives the title alone, without a leading comma.
  return names.empty() ? title : names + ", " + title;
}

std::string FieldOf(const BblEntry& e, const char* name) {
  auto it = e.fields.find(name);
  return it == e.fields.end() ? std::string() : it->second;
}

// The year of a citation without its letter.
std::string PlainYear(const BblEntry& e) {
  // Prefers labelyear and falls back to year. WriteGroupBody compares the result between
  // neighbouring works and uses its length to split the letter off CiteYear's text.
  std::string y = FieldOf(e, "labelyear");
  return y.empty() ? FieldOf(e, "year") : y;
}

// "Lamarr and Antheil" as a parenthetical citation of the style writes it.
std::string WithAmpersand(std::string names) {
  // The last " and " is the one before the final name, so "Lamarr and Antheil" becomes "Lamarr \&
  // Antheil". Text without it, such as a single name or an empty string, comes back unchanged.
  size_t at = names.rfind(" and ");
  if (at != std::string::npos) names.replace(at, 5, " \\& ");
  return names;
}

// One work in the body of a citation (no brackets, no notes).
void WriteWork(const BblEntry& e, bool capital) {
  // A work with a shorthand is cited by it where no number or label stands for it.
  bool labelled = settings.cite == CiteFamily::Numeric || settings.cite == CiteFamily::Alphabetic;
  // The shorthand replaces names and year or title alike, and this branch returns early, so it has
  // to mark the key as cited itself.
  if (std::string shorthand = FieldOf(e, "shorthand"); !shorthand.empty() && !labelled) {
    Link(e.key, shorthand);
    MarkCited(e.key);
    return;
  }
  // A set has no names or date of its own for these styles to print.
  if (!e.set_members.empty() && !labelled) {
    // Nothing is printed, yet the citation counts: the set still gets its first segment for the
    // segment= filter.
    MarkCited(e.key);
    return;
  }
  switch (settings.cite) {
    case CiteFamily::Numeric:
    case CiteFamily::Alphabetic: WriteLabel(e); break;
    case CiteFamily::AuthorYear: {
      std::string names = names_omitted ? "" : CiteNames(e, settings, capital);
      // The ampersand depends on inside_parens, which Open and Close maintain, so the same work
      // reads "Lamarr and Antheil" in running text and "Lamarr \& Antheil" within a parenthetical
      // citation.
      if (inside_parens && settings.cite_ampersand) names = WithAmpersand(names);
      Link(e.key, names.empty() ? CiteYear(e) : names + (settings.cite_name_comma ? ", " : " ") + CiteYear(e));
      break;
    }
    case CiteFamily::AuthorTitle:
      Link(e.key, names_omitted ? CiteTitle(e, false) : ShortAuthorTitle(e, capital));
      break;
    case CiteFamily::Verbose:
      // The first citation prints the whole entry, later ones names and short title. MarkCited
      // comes after the switch, so with the keys a,a in one command the first is full and the
      // second already short.
      if (cited.count(e.key))
        Link(e.key, ShortAuthorTitle(e, capital));
      else
        Link(e.key, FullText(e));
      break;
  }
  MarkCited(e.key);
}

const char* MultiDelim() { return settings.cite == CiteFamily::Numeric ? ", " : "; "; }

// The works of one group with its notes, as \cite prints them inside its brackets.
void WriteGroupBody(const Group& g, bool capital) {
  WritePre(g.pre, capital);
  std::vector<const BblEntry*> found;
  bool first = true;
  // ieee brackets each number of a bracketed citation: [1], [2].
  bool apart = inside_parens && settings.layout == BibLayout::Ieee;
  auto sep = [&]() {
    if (!first) fprintRTF("%s", apart ? "], [" : MultiDelim());
    first = false;
  };
  // The numbers must all be known before they can be sorted and joined into ranges, so the keys
  // found are collected first. Missing keys have no number and follow after the compressed list,
  // whatever their place in the command.
  if (settings.compress && settings.cite == CiteFamily::Numeric) {
    for (const std::string& k : g.keys) {
      const BblEntry* e = Find(k);
      if (e) {
        found.push_back(e);
        MarkCited(k);
      }
    }
    if (!found.empty()) {
      WriteCompressed(found);
      // Makes sep put a delimiter before the first missing key; WriteCompressed writes its own
      // commas and does not touch this flag.
      first = false;
    }
    for (const std::string& k : g.keys)
      if (!Find(k)) {
        sep();
        WriteMissing(k);
      }
  } else if (settings.compress && settings.cite == CiteFamily::AuthorYear) {
    // authoryear-comp: the names once for the works of one author list in a row,
    // and the letters of one year together: Knuth 1984a,b, 1986.
    std::string names, year;
    // The works in the bibliography's order (sortcites).
    std::vector<std::string> keys = g.keys;
    // A stable sort keeps keys with equal positions in the order they were typed; that covers all
    // the missing keys, which share the position npos.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string& a, const std::string& b) { return Position(a) < Position(b); });
    for (const std::string& k : keys) {
      const BblEntry* e = Find(k);
      if (!e) {
        sep();
        WriteMissing(k);
        // A missing key interrupts the run of one author list. Clearing the names makes the next
        // work print its names again instead of a bare year after the bold key.
        names.clear();
        continue;
      }
      std::string these = names_omitted ? "" : CiteNames(*e, settings, capital && first);
      // Works without names never join a run, since two empty lists would otherwise count as the
      // same authors; they go through WriteWork with the normal delimiter.
      if (!first && !these.empty() && these == names) {
        std::string y = CiteYear(*e);
        std::string plain = PlainYear(*e);
        // Traced for Knuth 1984a, 1984b, 1986: WriteWork prints the first and leaves year =
        // "1984". For the second, y is "1984b", one longer than "1984", so a comma and "b" are
        // written. The third has another year, so ", 1986" follows. The length test makes sure
        // that what is cut off is exactly one letter.
        if (!FieldOf(*e, "extradate").empty() && !plain.empty() && plain == year && y.size() == plain.size() + 1) {
          fprintRTF(",");
          Link(e->key, y.substr(plain.size()));
        } else {
          fprintRTF(", ");
          Link(e->key, y);
        }
        year = plain;
        // This path bypasses WriteWork, which marks the works it writes, so the key is marked
        // here.
        MarkCited(k);
        continue;
      }
      bool cap = capital && first;
      sep();
      WriteWork(*e, cap);
      names = these;
      year = PlainYear(*e);
    }
  } else {
    for (const std::string& k : g.keys) {
      bool cap = capital && first;
      sep();
      const BblEntry* e = Find(k);
      if (e)
        WriteWork(*e, cap);
      else
        WriteMissing(k);
    }
  }
  WritePost(g.post);
}

void WriteGroups(const std::vector<Group>& groups, bool capital) {
  for (size_t i = 0; i < groups.size(); i++) {
    if (i) fprintRTF("%s", MultiDelim());
    // Only the first group can start a sentence, so the capital is not passed on to later ones.
    WriteGroupBody(groups[i], capital && i == 0);
  }
}

// Decides the shape of the brackets, whereas BracketedCite decides whether a plain \cite has them
// at all. An author-year citation is in round ones even when the bibliography is numbered, unless
// cite_brackets asks for square ones.
bool SquareBrackets() { return (Numbered() && settings.cite != CiteFamily::AuthorYear) || settings.cite_brackets; }
void Open() {
  fprintRTF(SquareBrackets() ? "[" : "(");
  // Open and Close must be called in pairs: the flag changes the ampersand, the ieee separator and
  // the layout of a full entry, and would leak into later citations if it stayed set.
  inside_parens = true;
}
void Close() {
  inside_parens = false;
  fprintRTF(SquareBrackets() ? "]" : ")");
  // A closing bracket now stands after any abbreviation's point, so a full stop after the command
  // has to be kept: "(Goossens et al.)." needs both.
  ends_with_point = false;
}
bool BracketedCite() {
  return settings.cite == CiteFamily::Numeric || settings.cite == CiteFamily::Alphabetic || settings.cite_brackets;
}

// \autocite's footnote mark goes after the punctuation that follows it.
void MovePunctuation() {
  char c = getTexChar();
  // The test for a null character is needed because strchr also finds the terminator of its
  // string, so the end of input would pass for punctuation.
  if (c && std::strchr(".,;:!?", c)) {
    char s[2] = {c, 0};
    WriteRtfEscaped(s, RtfMode::Text);
  } else {
    ungetTexChar(c);
  }
}

void InFootnote(const std::vector<Group>& groups, bool capital, bool move, bool text_only = false) {
  // Runs before the footnote starts, because the mark is written at that moment and the
  // punctuation has to precede it.
  if (move) MovePunctuation();
  if (text_only)
    StartFootnoteTextOnly();
  else
    StartFootnoteText();
  WriteGroups(groups, true || capital);
  // The note is closed with a point unless its last text already ends in an abbreviation's one.
  if (!ends_with_point) fprintRTF(".");
  EndFootnoteText();
  // The point was inside the note. Left set, the flag would make CmdBiblatexCite swallow the full
  // stop of the sentence in the main text.
  ends_with_point = false;
}

// \textcite: the names in the text, the rest in brackets (or, in verbose, a footnote).
void WriteTextcite(const std::vector<Group>& groups, bool capital) {
  // The groups are flattened into one list so that commas and "and" run across all keys. The
  // pointer kept with each key shows where a group begins and ends, which decides where its
  // prenote and postnote go.
  std::vector<std::pair<const Group*, std::string>> items;
  for (const Group& g : groups)
    for (const std::string& k : g.keys) items.emplace_back(&g, k);
  for (size_t i = 0; i < items.size(); i++) {
    const Group& g = *items[i].first;
    const std::string& key = items[i].second;
    bool last_of_group = i + 1 == items.size() || items[i + 1].first != &g;
    bool first_of_group = i == 0 || items[i - 1].first != &g;
    // Three keys give "A, B and C" and two give "A and B", since the last item takes the word
    // instead of a comma.
    if (i) fprintRTF(i + 1 == items.size() ? " and " : ", ");
    if (first_of_group) WritePre(g.pre, capital && i == 0);
    const BblEntry* e = Find(key);
    if (!e) {
      WriteMissing(key);
      continue;
    }
    std::string names = CiteNames(*e, settings, capital && i == 0);
    switch (settings.cite) {
      case CiteFamily::Numeric:
      case CiteFamily::Alphabetic:
        // The number links to the entry; the names are text.
        if (!names.empty()) {
          ConvertString(names);
          fprintRTF(" ");
        }
        fprintRTF("[");
        WriteLabel(*e);
        if (last_of_group) WritePost(g.post);
        fprintRTF("]");
        break;
      case CiteFamily::AuthorYear:
        Link(key, names);
        fprintRTF(settings.cite_brackets ? " [" : " (");
        Link(key, CiteYear(*e));
        if (last_of_group) WritePost(g.post);
        fprintRTF(settings.cite_brackets ? "]" : ")");
        break;
      case CiteFamily::AuthorTitle:
        Link(key, names);
        fprintRTF(" (");
        Link(key, CiteTitle(*e, false));
        if (last_of_group) WritePost(g.post);
        fprintRTF(")");
        break;
      case CiteFamily::Verbose: {
        Link(key, names);
        // A group of one key for the footnote. The prenote has already been written in the text,
        // so it is left out, and the postnote goes with the last key of its group.
        Group one{std::nullopt, last_of_group ? g.post : std::nullopt, {key}};
        InFootnote({one}, false, true);
        break;
      }
    }
    MarkCited(key);
  }
}

// Whether no key of the citation is in the .bbl: ieee brackets only the numbers it has.
bool NoneFound(const std::vector<Group>& groups) {
  for (const Group& g : groups)
    for (const std::string& k : g.keys)
      if (Find(k)) return false;
  return true;
}

void WriteCitation(BlxCite kind, bool capital, const std::vector<Group>& groups) {
  bool footnote_style = settings.cite == CiteFamily::Verbose || settings.cite == CiteFamily::AuthorTitle;
  // Remembered before kind is replaced below: only \autocite moves the punctuation in front of the
  // mark, while \footcite leaves it where the author typed it.
  bool autocite = kind == BlxCite::Autocite;
  // The automatic command becomes a footnote in the verbose and author-title styles and a
  // bracketed citation in the others.
  if (kind == BlxCite::Autocite) kind = footnote_style ? BlxCite::Footcite : BlxCite::Parencite;
  if (kind == BlxCite::Smartcite) kind = BlxCite::Footcite;
  if (kind == BlxCite::Autocite || kind == BlxCite::Footcite || kind == BlxCite::Footcitetext) {
    InFootnote(groups, capital, autocite && footnote_style, kind == BlxCite::Footcitetext);
    return;
  }
  switch (kind) {
    case BlxCite::Cite:
      // With ieee, a citation whose keys are all missing gets no brackets; a single key that is
      // found brings them back.
      if (BracketedCite() && !(settings.layout == BibLayout::Ieee && NoneFound(groups))) {
        Open();
        WriteGroups(groups, capital);
        Close();
      } else {
        WriteGroups(groups, capital);
      }
      break;
    case BlxCite::Parencite:
      Open();
      WriteGroups(groups, capital);
      Close();
      break;
    case BlxCite::Supercite:
      fprintRTF("{\\super ");
      for (const Group& g : groups)
        for (size_t i = 0; i < g.keys.size(); i++) {
          if (i) fprintRTF(",");
          if (const BblEntry* e = Find(g.keys[i]))
            WriteLabel(*e);
          else
            WriteMissing(g.keys[i]);
        }
      fprintRTF("}");
      break;
    case BlxCite::Textcite: WriteTextcite(groups, capital); break;
    default: break;
  }
}

// The commands that print one part of each entry.
void WritePartCitation(BlxCite kind, bool capital, bool starred, const Group& g, const std::string& field) {
  WritePre(g.pre, capital);
  for (size_t i = 0; i < g.keys.size(); i++) {
    if (i) fprintRTF("; ");
    const BblEntry* e = Find(g.keys[i]);
    if (!e) {
      WriteMissing(g.keys[i]);
      continue;
    }
    switch (kind) {
      case BlxCite::Citeauthor: {
        BiblatexSettings s = settings;
        // Changed in a copy, so the starred form shortens the list to one name without affecting
        // later citations.
        if (starred) s.maxcitenames = 1, s.mincitenames = 1;
        Link(e->key, CiteNames(*e, s, capital && i == 0));
        break;
      }
      case BlxCite::Citetitle: {
        std::string title = CiteTitle(*e, starred);
        // ieee's American punctuation: a point or comma after a quoted title goes inside.
        if (settings.layout == BibLayout::Ieee && i + 1 == g.keys.size() && !g.post && title.size() > 2 &&
            title.compare(title.size() - 2, 2, "''") == 0) {
          // Looks at the input after the command, which makes sense only when the title is the
          // last thing printed; hence the tests for the last key and for no postnote. A following
          // point turns the title ``Foo'' into ``Foo.'' and is consumed; another character is put
          // back.
          char c = getTexChar();
          if (c == '.' || c == ',')
            title.insert(title.size() - 2, 1, c);
          else
            ungetTexChar(c);
        }
        Link(e->key, title);
        // A point belonging to the title itself is not an abbreviation's, so the full stop after
        // the command stays.
        ends_with_point = false;
        break;
      }
      case BlxCite::Citeyear: Link(e->key, CiteYear(*e)); break;
      case BlxCite::Citedate: Link(e->key, CiteDate(*e, settings)); break;
      case BlxCite::Citeurl: ConvertString(CiteUrl(*e)); break;
      case BlxCite::Fullcite: Link(e->key, FullText(*e)); break;
      case BlxCite::Citefield:
      case BlxCite::Citelist:
      case BlxCite::Citename: {
        std::string text = CiteFieldText(*e, field, settings);
        ConvertString(text);
        ends_with_point = EndsWithPoint(text);
        break;
      }
      default: break;
    }
  }
  WritePost(g.post);
}

std::optional<std::string> ParenArg() {
  char c = getNonSpace();
  // Without an opening parenthesis the character is put back and nothing is returned, which tells
  // an absent argument from an empty one, "()".
  if (c != '(') {
    ungetTexChar(c);
    return std::nullopt;
  }
  std::string text;
  int depth = 0;
  for (;;) {
    c = getTexChar();
    if (c == '\0') break;
    if (c == '{') depth++;
    if (c == '}') depth--;
    // A closing parenthesis within braces does not end the argument: "(a {)} b)" yields "a {)} b".
    // At the end of input the text read so far is returned.
    if (c == ')' && depth <= 0) break;
    text += c;
  }
  return text;
}

bool NextIs(char want) {
  char c = getNonSpace();
  ungetTexChar(c);
  return c == want;
}

// [pre][post]{keys}: one optional argument is the postnote; with two, the first is the
// prenote and the second the postnote.
Group ReadGroup(bool volume) {
  Group g;
  std::optional<std::string> a = getBracketParam();
  std::optional<std::string> b;
  std::string vol;
  // The volume commands take their arguments as [pre]{volume}[post]{keys}. The brace between the
  // two brackets makes each unambiguous, so a lone first bracket is the prenote here, not the
  // postnote.
  if (volume) {
    vol = getBraceParam();
    b = getBracketParam();
    g.pre = a;
    g.post = b;
  } else {
    b = a ? getBracketParam() : std::nullopt;
    // [12]{k} gives the postnote 12. [see][12]{k} gives both, and [see][]{k} gives the prenote
    // alone, because an empty second bracket is still present.
    g.pre = b ? a : std::nullopt;
    g.post = b ? b : a;
  }
  g.keys = Keys(getBraceParam());
  if (volume) g.post = VolumeText(Trimmed(vol), Trimmed(g.post), settings);
  return g;
}

void LoadIfNeeded();

}  // namespace

void NoteBiblatexPackage(const std::optional<std::string>& options) {
  active = true;
  ApplyBiblatexOptions(options.value_or(""), &settings);
  if (GermanMode) settings.german = true;
}

// Can trigger the reading of the .bbl, so it is more than a plain query. It is true once the
// package has been noted and the file has given at least one section.
bool BiblatexActive() {
  if (!active) return false;
  LoadIfNeeded();
  return !sections.empty();
}

bool ReadBiblatexData(const std::string& text, const std::string& file_name) {
  // Set even when the text turns out not to be biber's, so LoadIfNeeded does not ask for it again.
  loaded = true;
  // Neither command occurs in the text, so it is not biblatex data. False tells the caller so, and
  // the sections are left untouched.
  if (text.find("\\entry{") == std::string::npos && text.find("\\refsection{") == std::string::npos) return false;
  bool cut_off = false;
  sections = ParseBiblatexBbl(text, &cut_off);
  if (cut_off) diagnostics(1, "The .bbl file %s ends inside an entry", file_name.c_str());
  // One index for each section, at the same position; Find uses one counter for both vectors, so
  // they must be replaced together.
  index_by_section.assign(sections.size(), {});
  // emplace keeps the first entry of a repeated key within a section, so a later duplicate is not
  // reached through Find.
  for (size_t i = 0; i < sections.size(); i++)
    for (size_t j = 0; j < sections[i].entries.size(); j++) index_by_section[i].emplace(sections[i].entries[j].key, j);
  // Tested here as well as in NoteBiblatexPackage, since the language may be set after the package
  // is loaded.
  if (GermanMode) settings.german = true;
  return true;
}

// Predicts what WriteEntry will put into the bookmark, before the bibliography is written. The
// conditions have to stay in step with WriteEntry: label styles enclose CiteLabel's text, the
// others leave the bookmark empty.
bool BiblatexWillEnclose(const std::string& key, const std::string& shown) {
  const BblEntry* e = Find(key);
  // A set's members have empty bookmarks in the set's entry.
  return e && !e->set_index && Numbered() && CiteLabel(*e, settings) == shown;
}

namespace {
void WriteBiblatexCite(int code);
}

void CmdBiblatexCite(int code) {
  ends_with_point = false;
  // The low byte holds the kind of citation; the capital, starred, volume and multi flags are
  // further bits of the same code.
  BlxCite kind = static_cast<BlxCite>(code & 0xff);
  names_omitted = (code & kCiteStarred) && (kind == BlxCite::Parencite || kind == BlxCite::Autocite);
  WriteBiblatexCite(code);
  names_omitted = false;
  // The output already ends in a point, as in "Knuth et al.", so one full stop directly after the
  // command is dropped to avoid two in a row.
  if (ends_with_point) {
    char c = getTexChar();
    if (c != '.') ungetTexChar(c);
  }
  ends_with_point = false;
}

namespace {
void WriteBiblatexCite(int code) {
  LoadIfNeeded();
  StartTextHere();
  BlxCite kind = static_cast<BlxCite>(code & 0xff);
  bool capital = (code & kCiteCapital) != 0;
  bool starred = (code & kCiteStarred) != 0;
  bool volume = (code & kCiteVolume) != 0;
  if (code & kCiteMulti) {
    // \cites(multipre)(multipost)[pre][post]{keys}...[pre][post]{keys}
    std::optional<std::string> multipre = ParenArg();
    std::optional<std::string> multipost = multipre ? ParenArg() : std::nullopt;
    // A single parenthesised argument is the postnote, as with brackets. The comma expression
    // copies it before it clears the prenote, so the order matters.
    if (multipre && !multipost) multipost = multipre, multipre = std::nullopt;
    std::vector<Group> groups;
    while (NextIs('[') || NextIs('{')) groups.push_back(ReadGroup(false));
    if (groups.empty()) return;
    // The common prenote is joined to the first group's own one and so shares its capitalisation.
    // With "see" and no own prenote the result is "see ", whose blank WritePre trims.
    if (!Trimmed(multipre).empty()) groups.front().pre = Trimmed(multipre) + " " + Trimmed(groups.front().pre);
    bool parens = kind == BlxCite::Parencite || (kind == BlxCite::Cite && BracketedCite());
    if (kind == BlxCite::Autocite &&
        !(settings.cite == CiteFamily::Verbose || settings.cite == CiteFamily::AuthorTitle))
      parens = true;
    // The common postnote must stand before the closing bracket, which WriteCitation would write
    // by itself, so this case opens and closes the brackets here.
    if (parens && !Trimmed(multipost).empty()) {
      Open();
      WriteGroups(groups, capital);
      WritePost(multipost);
      Close();
      return;
    }
    WriteCitation(kind, capital, groups);
    return;
  }
  Group g = ReadGroup(volume);
  std::string field;
  if (kind == BlxCite::Citefield || kind == BlxCite::Citelist || kind == BlxCite::Citename) {
    getBracketParam();  // a format of the field
    field = Trimmed(getBraceParam());
  }
  switch (kind) {
    case BlxCite::Citeauthor:
    case BlxCite::Citetitle:
    case BlxCite::Citeyear:
    case BlxCite::Citedate:
    case BlxCite::Citeurl:
    case BlxCite::Fullcite:
    case BlxCite::Citefield:
    case BlxCite::Citelist:
    case BlxCite::Citename: WritePartCitation(kind, capital, starred, g, field); break;
    case BlxCite::Footfullcite:
      StartFootnoteText();
      WritePartCitation(BlxCite::Fullcite, true, false, g, field);
      // FullText drops the entry's final point, so the note gets it here.
      fprintRTF(".");
      EndFootnoteText();
      break;
    case BlxCite::Notecite:
    case BlxCite::Pnotecite:
    case BlxCite::Fnotecite: {
      // These commands print just their notes. The keys are looked up to report missing ones, and
      // they are not marked as cited.
      for (const std::string& k : g.keys)
        if (!Find(k)) WriteMissing(k);
      if (kind == BlxCite::Fnotecite) StartFootnoteText();
      if (kind == BlxCite::Pnotecite) fprintRTF("(");
      WritePre(g.pre, capital);
      WritePost(g.post, "");
      if (kind == BlxCite::Pnotecite) fprintRTF(")");
      if (kind == BlxCite::Fnotecite) {
        fprintRTF(".");
        EndFootnoteText();
      }
      break;
    }
    default: WriteCitation(kind, capital, {g});
  }
}
}  // namespace

namespace {

// Returns the value of the first option with this name. A key without a value gives "true", and an
// absent option gives an empty string, which callers cannot tell from an empty value.
std::string OptionValue(const std::string& options, const std::string& name) {
  // key=value pairs; a value may be braced and hold commas.
  size_t at = 0;
  while (at < options.size()) {
    size_t eq = options.find('=', at);
    size_t comma = options.find(',', at);
    std::string key = Trimmed(options.substr(at, std::min(eq, comma) - at));
    // A comma before the next equals sign, or no equals sign at all, means that the key stands
    // alone: in "a,b=c" the comma at 1 precedes the sign at 3, so a has no value.
    if (eq == std::string::npos || (comma != std::string::npos && comma < eq)) {
      if (key == name) return "true";
      if (comma == std::string::npos) break;
      at = comma + 1;
      continue;
    }
    size_t v = eq + 1;
    while (v < options.size() && options[v] == ' ') v++;
    std::string value;
    size_t end;
    if (v < options.size() && options[v] == '{') {
      int depth = 0;
      // Finds the matching brace, so title={A, B} keeps its comma. If the brace is never closed,
      // end stops at the length of the string, the value is the rest, and the search for a further
      // comma ends the loop.
      for (end = v; end < options.size(); end++) {
        if (options[end] == '{') depth++;
        if (options[end] == '}' && --depth == 0) break;
      }
      value = options.substr(v + 1, end - v - 1);
      end = options.find(',', end);
    } else {
      end = options.find(',', v);
      value = Trimmed(options.substr(v, end == std::string::npos ? std::string::npos : end - v));
    }
    if (key == name) return value;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

void WriteHeading(const std::string& heading, const std::optional<std::string>& title) {
  if (heading == "none") return;
  auto custom = headings.find(heading);
  // A heading defined in the document takes precedence over the built-in ones, except for "none",
  // which was handled above.
  if (custom != headings.end()) {
    std::string code = custom->second;
    std::string t = title.value_or(g_document_type == DOC_ARTICLE ? "\\refname" : "\\bibname");
    // The position moves past the inserted title, so a "#1" inside the title itself is not
    // replaced again, which could go on without end.
    for (size_t at = 0; (at = code.find("#1", at)) != std::string::npos; at += t.size()) code.replace(at, 2, t);
    ConvertString(code);
    return;
  }
  bool sub = heading.rfind("sub", 0) == 0;
  bool chapters = HasChapters();
  // The names that start with "sub" go one level below the normal heading: 3 instead of 2 in a
  // class with chapters, 4 instead of 3 in one without.
  int level = chapters ? (sub ? 3 : 2) : (sub ? 4 : 3);
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  // Only the headings biblatex puts in the contents are headings a contents update
  // collects; the others keep the unlisted style (or tocbibind lists them).
  int outline = HeadingOutlineLevel(level);
  bool listed = heading.find("bibintoc") != std::string::npos || heading.find("bibnumbered") != std::string::npos;
  fprintRTF("{%s", listed ? HeadingParagraphStyle(outline).c_str()
                          : ContentsHeadingStyle(ContentsEntry::Bibliography, outline).c_str());
  // Set apart as the \section* or \chapter* (or the level below) that carries it.
  bool chapter = chapters && !sub;
  // A chapter uses the class's skip alone; a section takes the larger of that and the pending
  // space, so the two do not add up.
  int before = chapter ? ClassSkip(Skip::ChapterBefore)
                       : std::max(TakeSpaceBefore(), ClassSkip(sub ? Skip::SubsectionBefore : Skip::SectionBefore));
  int after = ClassSkip(chapter ? Skip::ChapterAfter : sub ? Skip::SubsectionAfter : Skip::SectionAfter);
  fprintRTF("%s", ParagraphSpacing(before, after).c_str());
  CmdStartParagraph(0);
  fprintRTF(sub ? "\\fs24\\b " : "\\fs28\\b ");
  if (title)
    ConvertString(*title);
  else
    ConvertBabelName(g_document_type == DOC_ARTICLE ? "REFNAME" : "BIBNAME");
  CmdEndParagraph(0);
  fprintRTF("}");
}

// The filters are combined: an entry must pass each one that is given, and an option left out
// excludes nothing.
bool Selected(const BblEntry& e, const std::string& options) {
  std::string type = OptionValue(options, "type"), nottype = OptionValue(options, "nottype");
  if (!type.empty() && e.type != type) return false;
  if (!nottype.empty() && e.type == nottype) return false;
  auto has_keyword = [&](const std::string& k) {
    for (const std::string& w : e.keywords)
      if (w == k) return true;
    return false;
  };
  std::string keyword = OptionValue(options, "keyword"), notkeyword = OptionValue(options, "notkeyword");
  if (!keyword.empty() && !has_keyword(keyword)) return false;
  if (!notkeyword.empty() && has_keyword(notkeyword)) return false;
  std::string category = OptionValue(options, "category"), notcategory = OptionValue(options, "notcategory");
  // Indexing with an unknown category creates an empty set, so category= then selects no entry and
  // notcategory= excludes none.
  if (!category.empty() && !categories[category].count(e.key)) return false;
  if (!notcategory.empty() && categories[notcategory].count(e.key)) return false;
  std::string segment = OptionValue(options, "segment");
  if (!segment.empty()) {
    // An entry belongs to the segment of its first citation. One that has no citation recorded
    // matches no segment.
    auto it = first_segment.find(e.key);
    if (it == first_segment.end() || it->second != std::atoi(segment.c_str())) return false;
  }
  return true;
}

void WriteEntry(const BblEntry& e, const BblEntry* previous) {
  CmdEndParagraph(0);
  int saved = getLength("parindent");
  // The negative first-line indent together with \li450 makes a hanging indent, so the label
  // stands to the left of the text. The length is global and is restored once the paragraph has
  // started, or the following text would hang too.
  setLength("parindent", -450);
  CmdStartParagraph(0);
  fprintRTF("\\li450 ");
  setLength("parindent", saved);
  std::string name = CitationBookmarkName(e.key);
  if (Numbered()) {
    std::string label = CiteLabel(e, settings);
    fprintRTF("[");
    // An entry can be printed in several bibliographies, but its bookmark is written once, at the
    // first; later printings show the label as plain text.
    if (ExistsBookmark(name)) {
      ConvertString(label);
    } else {
      BeginBookmark(name);
      WriteRtfEscaped(label, RtfMode::Text);
      EndBookmark(name, label);
    }
    fprintRTF("]\\tab ");
  } else if (!ExistsBookmark(name)) {
    // There is no label to enclose, so an empty bookmark at the start of the entry serves as the
    // target of Link.
    BeginBookmark(name);
    EndBookmark(name, "");
  }
  if (e.set_members.empty()) {
    ConvertString(BiblatexEntryText(e, settings, EntryForm::Bibliography, previous));
    return;
  }
  // A set: its members' entries one after the other, each but the last ending in a
  // semicolon instead of its point; each member is a link target of its own.
  std::vector<const BblEntry*> members;
  for (const std::string& key : e.set_members) {
    const BblEntry* member = Find(key);
    // Sets do not nest, and a member is printed once.
    if (member && member->set_members.empty() && std::find(members.begin(), members.end(), member) == members.end())
      members.push_back(member);
  }
  for (size_t i = 0; i < members.size(); i++) {
    // The previous entry is null here, so a member's author list is not replaced by a dash even
    // when its neighbour has the same authors.
    std::string text = BiblatexEntryText(*members[i], settings, EntryForm::Bibliography, nullptr);
    if (i + 1 < members.size() && !text.empty() && text.back() == '.' &&
        !(text.size() >= 3 && text.compare(text.size() - 3, 2, "\\@") == 0))
      text.pop_back();
    if (i) ConvertString("; ");
    std::string member_name = CitationBookmarkName(members[i]->key);
    if (!ExistsBookmark(member_name)) {
      BeginBookmark(member_name);
      EndBookmark(member_name, "");
    }
    if (settings.subentry && Numbered()) ConvertString(std::string("(") + static_cast<char>('a' + i % 26) + ") ");
    ConvertString(text);
  }
}

void LoadIfNeeded() {
  if (loaded) return;
  // Set before the call, so a return to this function while the file is being read ends at once.
  loaded = true;
  // The biblio module reads the .bbl and hands it over.
  BibliographyWillEnclose("", "");
}

}  // namespace

void CmdPrintBiblatexBibliography(int) { PrintBiblatexEntries(getBracketParam().value_or("")); }

void PrintBiblatexEntries(const std::string& options) {
  LoadIfNeeded();
  int section = refsection;
  if (std::string s = OptionValue(options, "section"); !s.empty()) section = std::atoi(s.c_str());
  BblSection* data = Section(section);
  // Data without a section 0 still gives a bibliography for the main document, from the first
  // section. Another section that is not found leads to the message below.
  if (!data && section == 0 && !sections.empty()) data = &sections.front();
  if (!data || data->entries.empty()) {
    diagnostics(1, "Cannot open bibliography file.  Create %s using BibTeX", g_bbl_name ? g_bbl_name->c_str() : "");
    return;
  }
  std::string heading = OptionValue(options, "heading");
  if (heading.empty()) heading = "bibliography";
  std::string title = OptionValue(options, "title");
  WriteHeading(heading, title.empty() ? std::nullopt : std::optional<std::string>(title));
  // Advances only over entries that are printed. One left out by a filter or by skipbib must not
  // decide about the dash, since the reader does not see it above the next entry.
  const BblEntry* previous = nullptr;
  for (const BblEntry& e : data->entries) {
    if (!Selected(e, options)) continue;
    // A set's members are printed in the set's entry.
    if (auto skip = e.options.find("skipbib"); skip != e.options.end() && skip->second == "true") continue;
    WriteEntry(e, previous);
    previous = &e;
  }
  CmdEndParagraph(0);
}

void CmdPrintShorthands(int) {
  std::string options = getBracketParam().value_or("");
  // The option was read first, so it is consumed even when there is no data and nothing is
  // printed.
  if (!BiblatexActive()) return;
  BblSection* data = Section(refsection);
  if (!data && !sections.empty()) data = &sections.front();
  if (!data || data->shorthands.empty()) return;
  std::string title = OptionValue(options, "title");
  // Without a title= option the heading is the bibliography language's word for the list. The name
  // "biblist" also lets \defbibheading supply the heading's code.
  WriteHeading("biblist", title.empty() ? std::optional<std::string>(BibString("shorthands", settings)) : title);
  for (const std::string& key : data->shorthands) {
    const BblEntry* e = Find(key);
    if (!e) continue;
    CmdEndParagraph(0);
    int saved = getLength("parindent");
    setLength("parindent", -450);
    CmdStartParagraph(0);
    fprintRTF("\\li450 {\\b ");
    ConvertString(FieldOf(*e, "shorthand"));
    fprintRTF("}\\tab ");
    setLength("parindent", saved);
    ConvertString(BiblatexEntryText(*e, settings, EntryForm::Full, nullptr));
  }
  CmdEndParagraph(0);
}

void CmdPrintBibheading(int) {
  std::string options = getBracketParam().value_or("");
  std::string heading = OptionValue(options, "heading");
  std::string title = OptionValue(options, "title");
  WriteHeading(heading.empty() ? "bibliography" : heading,
               title.empty() ? std::nullopt : std::optional<std::string>(title));
}

void CmdDefbibheading(int) {
  std::string name = Trimmed(getBraceParam());
  std::optional<std::string> title = getBracketParam();
  std::string code = getBraceParam();
  (void)title;  // the default title is the language's, as for the standard headings
  // Defining a name again replaces its code. WriteHeading looks it up when the heading is printed,
  // so the definition in force at that moment counts.
  headings[name] = code;
}

void CmdExecuteBibliographyOptions(int) {
  getBracketParam();  // the entry types the options are for
  ApplyBiblatexOptions(getBraceParam(), &settings);
}

void CmdRefsection(int code) {
  int kind = code & 0xff;
  if (code & ON) {
    if (kind == BLX_REFSECTION) {
      getBracketParam();
      refsection++;
      // Segments are counted within their section, so a new one starts again at 0.
      refsegment = 0;
    } else {
      refsegment++;
    }
  } else if (kind == BLX_REFSECTION) {
    // the end of the environment: the document's own section again
    refsection = 0;
  }
}

void CmdAddtocategory(int) {
  std::string category = Trimmed(getBraceParam());
  // Adds to what earlier commands put in the category; a key given twice is kept once.
  for (const std::string& k : Keys(getBraceParam())) categories[category].insert(k);
}

// Returns the module to its state before any document. Because loaded is cleared as well, the next
// use asks for the .bbl again, and pointers obtained from Find are invalid from here on.
void ResetBiblatexCite() {
  active = loaded = false;
  settings = BiblatexSettings();
  sections.clear();
  index_by_section.clear();
  refsection = refsegment = 0;
  first_segment.clear();
  cited.clear();
  warned.clear();
  categories.clear();
  headings.clear();
  ends_with_point = inside_parens = false;
}
