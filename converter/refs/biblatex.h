#pragma once
// biblatex's bibliography data: the .bbl file that biber writes holds each entry as
// fields, names and lists, not as text; the text comes from the style. This module
// reads that data and writes entries and citation parts as the standard styles and
// their common relatives print them, as LaTeX source for the converter.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct BblName {
  std::string family, given, prefix, suffix;
  std::string familyi, giveni;  // the initials, as biber spells them
  int uniquename = 0;           // un=: 1 the initials, 2 the given name tell it apart
};
struct BblNameList {
  std::vector<BblName> names;
  bool more = false;   // "and others" in the data
  int uniquelist = 0;  // ul=: names a citation shows to tell the list apart
};
struct BblEntry {
  std::string key, type;
  std::map<std::string, std::string> options;  // per-entry option overrides
  std::map<std::string, BblNameList> names;
  std::map<std::string, std::vector<std::string>> lists;
  std::set<std::string> more_lists;
  std::map<std::string, std::string> fields;
  std::map<std::string, std::string> verbs;  // url, doi, eprint: written as they stand
  std::vector<std::string> keywords;
  std::vector<std::string> set_members;  // a set entry's members (\set{a,b})
  std::string inset;                     // a member's set
  int set_index = 0;                     // a member's place in its set, from 1
  int number = 0;                        // the label number within its reference section
  int section = 0;
};
struct BblSection {
  int number = 0;
  std::vector<BblEntry> entries;        // in the order of the first data list
  std::vector<std::string> shorthands;  // the keys of the shorthand list, in its order
};
// Reads biber's .bbl text. Returns the sections; sets *cut_off when an entry lacks its
// end (the entries before it are kept).
std::vector<BblSection> ParseBiblatexBbl(const std::string& text, bool* cut_off);

enum class BibLabel { Number, Alpha, None };
enum class CiteFamily { Numeric, Alphabetic, AuthorYear, AuthorTitle, Verbose };
// The entry layouts: biblatex's standard one and those of the styles with their own.
enum class BibLayout { Standard, Ieee, Apa, AcmNumeric, AcmAuthorYear };
struct BiblatexSettings {
  std::string bibstyle = "numeric", citestyle = "numeric";
  BibLabel label = BibLabel::Number;
  CiteFamily cite = CiteFamily::Numeric;
  bool compress = false;          // numeric-comp: [1-3]
  bool date_after_names = false;  // author-year: "Name (1994)."
  bool inverted_first = false;    // "Family, Given" for the first name in the list
  bool dashed = false;            // a repeated author list as a dash
  int maxbibnames = 3, minbibnames = 1, maxcitenames = 3, mincitenames = 1;
  bool giveninits = false;
  bool isbn = true, url = true, doi = true, eprint = true;
  bool german = false;     // the language of the bibliography's words
  bool in_parens = false;  // an entry inside a parenthetical citation: (a [b])
  BibLayout layout = BibLayout::Standard;
  bool cite_ampersand = false;   // "Lamarr & Antheil" inside parentheses
  bool cite_name_comma = false;  // "Goossens et al., 1994"
  bool cite_brackets = false;    // author-year citations in brackets: [Knuth 1973]
  bool subentry = false;         // a set's members cited and listed with letters: [4a]
};
// Reads a biblatex option list (\usepackage[...]{biblatex}, \ExecuteBibliographyOptions)
// into the settings; a style= option sets the style's defaults first.
void ApplyBiblatexOptions(const std::string& options, BiblatexSettings* s);

enum class EntryForm { Bibliography, Full };
// The entry as the style prints it, as LaTeX text; previous is the entry printed just
// before (for the dash of a repeated author list), or null.
std::string BiblatexEntryText(const BblEntry& e, const BiblatexSettings& s, EntryForm form, const BblEntry* previous);

// Parts of citations, as LaTeX text.
std::string CiteNames(const BblEntry& e, const BiblatexSettings& s, bool capital);
std::string CiteYear(const BblEntry& e);  // labelyear with its extradate letter
std::string CiteDate(const BblEntry& e, const BiblatexSettings& s);
std::string CiteTitle(const BblEntry& e, bool full);
std::string CiteLabel(const BblEntry& e, const BiblatexSettings& s);  // [1] or [Knu84] without brackets
std::string CiteUrl(const BblEntry& e);
// A field, list or name list as \citefield, \citelist and \citename print it.
std::string CiteFieldText(const BblEntry& e, const std::string& field, const BiblatexSettings& s);
// A postnote as biblatex prints it: a page number gets "p.", a range "pp." and an en
// dash; other text stays.
std::string PostnoteText(const std::string& note, const BiblatexSettings& s);
std::string VolumeText(const std::string& volume, const std::string& pages, const BiblatexSettings& s);
// The language's bibliography word for a key ("andothers", "page"), capitalised on request.
std::string BibString(const std::string& key, const BiblatexSettings& s, bool capital = false);
