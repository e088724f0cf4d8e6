#pragma once
// Citations in the styles of plain LaTeX, natbib and biblatex, and the bibliography:
// the .bbl file, the thebibliography environment and biblatex's \printbibliography.

#include <optional>
#include <string>

enum class CiteCommand {
  Cite,  // \cite: the plain bracketed form, or natbib's/biblatex's own \cite
  Citep,
  Citet,
  Citealp,
  Citealt,
  Citeauthor,
  Citeyear,
  Citeyearpar,
  Citenum,
  Parencite,
  Textcite,
  Autocite,
  Footcite,
  Supercite,
  Citetalias,  // natbib's alias of a work (\defcitealias), bare or in brackets
  Citepalias,
};

// Remembers natbib and biblatex and the options that choose their style.
void NoteCitationPackage(const std::string& package, const std::optional<std::string>& options);
// Writes the citation of a comma-separated key list with its optional notes.
void WriteCite(const std::string& keys, const std::optional<std::string>& prenote,
               const std::optional<std::string>& postnote, CiteCommand command, bool starred = false);
// Whether the bibliography, when it comes, encloses shown in the key's bookmark.
bool BibliographyWillEnclose(const std::string& key, const std::string& shown);

void CmdCite(int code);
void CmdCites(int code);
void CmdNoCite(int code);
void CmdBibliography(int code);
void CmdThebibliography(int code);
void CmdBibitem(int code);
void CmdNewblock(int code);
void CmdNatexlab(int code);
// natbib's \defcitealias{key}{alias}.
void CmdDefCitealias(int code);
// natbib's \citetext{text}: the text in the citation brackets.
void CmdCitetext(int code);
void CmdPrintBibliography(int code);

void ResetBiblio();  // for tests
