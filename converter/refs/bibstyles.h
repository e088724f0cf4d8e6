#pragma once
// The helpers of BibTeX styles whose packages define them (apacite, jurabib, chicago,
// harvard, the AAS classes, bibgerm): the .bbl's entries with the helpers replaced by
// the text the packages print (rows of bibstyles.cfg), and the citation commands these
// packages bring.

#include <optional>
#include <string>
#include <vector>

// How a style's own citation command prints.
enum class StyleCite {
  Paren,        // \cite: (Author, Year)
  Text,         // \citeA, \citeN, \citeasnoun: Author (Year)
  NoParen,      // \citeNP: Author, Year
  Year,         // \citeyear: (Year)
  YearNoParen,  // \citeyearNP
  Full,         // \fullcite: all authors, in brackets
  Author,       // \citeauthor
  Possessive,   // \possessivecite: Author's (Year)
  Field,        // jurabib's \citefield{field}{key}
  FootFull,     // \footfullcite: the whole entry in a footnote
};

// Remembers a package that brings its own citations and bibliography helpers.
void NoteBibStylePackage(const std::string& package);
// Whether such a package is in force: its citations are written here.
bool BibStyleCitations();
// Whether the style's entries print no label of their own.
bool BibStyleEntriesUnlabelled();
// The .bbl text with harvard's \harvarditem read as the \bibitem it is.
std::string BblItemsAsBibitems(const std::string& text);
// text with the helpers of bibstyles.cfg replaced by their text; a helper nobody
// defines is reported once and keeps only its last argument's text.
std::string RewriteStyleHelpers(const std::string& text);
// The entries (from one \bibitem to the next) with the braces they leave open
// closed at their end, reported once under the name shown.
std::string CloseOpenEntries(const std::string& entries, const std::string& shown);
// Writes the citation of keys in the style's own form.
void WriteStyleCite(const std::vector<std::string>& keys, const std::optional<std::string>& pre,
                    const std::optional<std::string>& post, StyleCite kind);

// The style's own citation commands; code is a StyleCite.
void CmdStyleCite(int code);

void ResetBibStyles();  // for tests
